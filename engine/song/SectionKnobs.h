#pragma once

#include "engine/song/SongModel.h"

#include <algorithm>
#include <array>
#include <cmath>

// The four knobs a section keeps of its own and the host can move: one entry each, read by every
// path that plays, moves, stores or compares them (the host parameters, the prepared song, the
// host's moves stored into the song), so that they cannot disagree on a range or a rounding.
// Values are in the parameter's own units: Speed a step of the speed table, the others 0..1.
namespace SongMode
{
struct SectionKnob
{
    const char* parameterId; // the host parameter's id; hosts store automation under it
    const char* label;
    float maximum; // the range starts at 0
    float interval; // the smallest step the parameter takes
    float defaultValue;
    float (*read) (const Section&); // the section's stored value, clamped into the range
    void (*write) (Section&, float); // a value in the range, rounded as the section stores it
};

inline constexpr size_t numSectionKnobs = 4;

inline float clampedAmount (float value) { return std::isfinite (value) ? std::fmin (1.0f, std::fmax (0.0f, value)) : 0.0f; }

inline const std::array<SectionKnob, numSectionKnobs> sectionKnobs { {
    { "speed", "Speed", (float) maxSpeedIndex, 1.0f, (float) defaultSpeedIndex,
      [] (const Section& s) { return (float) std::clamp (s.speed, 0, maxSpeedIndex); },
      [] (Section& s, float v) {
          s.speed = std::isfinite (v) ? (int) std::lround (std::fmin ((float) maxSpeedIndex, std::fmax (0.0f, v))) : defaultSpeedIndex;
      } },
    { "humanize", "Humanize", 1.0f, 0.01f, 0.0f, [] (const Section& s) { return clampedAmount (s.humanize); },
      [] (Section& s, float v) { s.humanize = clampedAmount (v); } },
    { "drift", "Drift", 1.0f, 0.01f, 0.0f, [] (const Section& s) { return clampedAmount (s.drift); },
      [] (Section& s, float v) { s.drift = clampedAmount (v); } },
    { "chaos", "Chaos", 1.0f, 0.01f, 0.0f, [] (const Section& s) { return clampedAmount (s.chaos); },
      [] (Section& s, float v) { s.chaos = clampedAmount (v); } },
} };

// The entries' places in the table.
inline constexpr size_t speedKnob = 0, humanizeKnob = 1, driftKnob = 2, chaosKnob = 3;
} // namespace SongMode
