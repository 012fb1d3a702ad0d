#pragma once

#include <cstdint>

// Every random choice of playback is a hash of the global step M, the row's step P, the
// instrument row i, the cycle C and, for ratchets, the sub-hit j, so the same song at the same
// host position always plays the same MIDI. All 32-bit arithmetic wraps on unsigned words.
namespace Dravo::RenderHashes
{
constexpr uint32_t mixHash32 (uint32_t h)
{
    h ^= h >> 16;
    h *= 0x45D9F3Bu;
    h ^= h >> 16;
    return h;
}

// A value in [0, 1).
constexpr float unitOf (uint32_t h) { return (float) (h % 10000u) / 10000.0f; }

constexpr uint32_t u32 (int64_t v) { return (uint32_t) v; }

constexpr uint32_t chaosHash (int i, int P, int32_t C)
{
    return mixHash32 ((u32 (C) * 0x501B167Cu + u32 (P) * 0x85EBCA77u) ^ (u32 (i) * 0x9E3779B1u) ^ 0xDA743B95u);
}

constexpr uint32_t singleHitDriftHash (int i, int P, int32_t C)
{
    return mixHash32 ((u32 (C) * 0x113CC999u + u32 (P) * 0x85EBCA77u) ^ (u32 (i) * 0x9E3779B1u) ^ 0xDA53D271u);
}

constexpr uint32_t subHitDriftHash (int i, int P, int32_t C, int j)
{
    return mixHash32 ((u32 (P) * 0x3B35E8A6u + u32 (j) * 0x85EBCA77u - u32 (C) * 0x3A57806Fu) ^ (u32 (i) * 0x9E3779B1u) ^ 0x5BCC6398u);
}

// Holds no cycle: a step's humanized velocity repeats in every cycle.
constexpr uint32_t velocityHumanizeHash (int i, int P)
{
    return mixHash32 (((u32 (i) * 0x9E3779B1u) ^ (u32 (P) * 0x85EBCA77u)) ^ 0xF1509602u);
}

constexpr uint32_t velocityDriftHash (int i, int P, int32_t C)
{
    return mixHash32 (((u32 (P) * 0x85EBCA77u - u32 (C) * 0x35D0B3FBu) ^ (u32 (i) * 0x9E3779B1u)) ^ 0xC745F00Bu);
}

// The chance draw, 0 to 99: SplitMix64's finaliser over the global step, step and row.
constexpr uint32_t chanceDraw (int64_t M, int P, int i)
{
    uint64_t x = (uint64_t) M + (uint64_t) (int64_t) P * uint64_t { 0xD1B54A32D192ED03u }
        + (uint64_t) (int64_t) (i + 1) * uint64_t { 0x9E3779B97F4A7C15u };
    x ^= x >> 30;
    x *= uint64_t { 0xBF58476D1CE4E5B9u };
    x ^= x >> 27;
    x *= uint64_t { 0x94D049BB133111EBu };
    x ^= x >> 31;
    return (uint32_t) (x % 100u);
}
} // namespace Dravo::RenderHashes
