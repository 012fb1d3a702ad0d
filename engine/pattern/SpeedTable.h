#pragma once

#include <array>

// Playback speeds, indexed by the "speed" parameter. Steps run at the factor times the host's
// tempo; sections and chain slots always run on the host's own bars.
namespace Dravo
{
struct Speed
{
    float factor;
    const char* text;
};

inline constexpr std::array<Speed, 5> speedTable {
    { { 0.5f, "1/8" }, { 0.75f, "1/8T" }, { 1.0f, "1/16" }, { 1.5f, "1/16T" }, { 2.0f, "1/32" } }
};
} // namespace Dravo
