#pragma once

#include <array>
#include <cmath>
#include <cstddef>

// The knobs a section keeps of its own and the host can move: one row each. A section holds their
// values in one array in this order (SongMode::Section::knobs), and every path that plays, moves,
// stores, shows or compares them loops over this table, so that a knob is one row here.
// Values are in the parameter's own units: Speed a step of the speed table, the others 0..1.
namespace SongMode
{
inline constexpr int maxSpeedIndex = 4;
inline constexpr int defaultSpeedIndex = 2;

struct SectionKnob
{
    const char* id; // the host parameter's id (hosts store automation under it) and the song JSON's key
    const char* label; // the parameter's name; the window's caption in capitals
    float maximum; // the range starts at 0
    float interval; // the smallest step the parameter takes
    float defaultValue;
    // A whole step, which files hold as it is and hosts show by name (Speed). Otherwise an amount
    // 0..1 that files hold in whole percents.
    bool wholeSteps;
    int hostPlace; // where hosts list the parameter; the knobs come first among the parameters
    const char* hoverText; // the window's status line over the knob
};

inline constexpr std::array<SectionKnob, 4> sectionKnobs { {
    { "speed", "Speed", (float) maxSpeedIndex, 1.0f, (float) defaultSpeedIndex, true, 3,
      "Section Speed: Microtonic-style divisions from 1/8 to 1/32" },
    { "humanize", "Humanize", 1.0f, 0.01f, 0.0f, false, 0, "Humanize: Push/pull notes off grid to create static mechanical swing" },
    { "drift", "Drift", 1.0f, 0.01f, 0.0f, false, 1, "Analogue Drift: Brownian modulation of timing and velocity across loop iterations" },
    { "chaos", "Chaos", 1.0f, 0.01f, 0.0f, false, 2,
      "Realtime Chaos: probability of dropping hits and rolling calm notes across loop iterations" },
} };

inline constexpr size_t numSectionKnobs = sectionKnobs.size();

// The rows' places, for the code that gives a knob its own meaning (the renderer, the readouts).
inline constexpr size_t speedKnob = 0, humanizeKnob = 1, driftKnob = 2, chaosKnob = 3;

// A value per knob, in the table's order.
using SectionKnobValues = std::array<float, numSectionKnobs>;

constexpr SectionKnobValues defaultKnobValues()
{
    SectionKnobValues values {};
    for (size_t k = 0; k < numSectionKnobs; ++k)
        values[k] = sectionKnobs[k].defaultValue;
    return values;
}

// The knob listed at `place` by the hosts.
constexpr size_t knobAtHostPlace (int place)
{
    for (size_t k = 0; k < numSectionKnobs; ++k)
        if (sectionKnobs[k].hostPlace == place)
            return k;
    return numSectionKnobs;
}

constexpr bool hostPlacesAreDistinct()
{
    for (int place = 0; place < (int) numSectionKnobs; ++place)
        if (knobAtHostPlace (place) == numSectionKnobs)
            return false;
    return true;
}
static_assert (hostPlacesAreDistinct(), "each knob has a place of its own among the first parameters");

// The value as a section holds it: within the range, whole for a stepped knob; NaN gives the default.
inline float clampedKnobValue (size_t knob, float value)
{
    const auto& row = sectionKnobs[knob];
    if (std::isnan (value))
        return row.defaultValue;
    const float within = std::fmin (row.maximum, std::fmax (0.0f, value));
    return row.wholeSteps ? (float) std::lround (within) : within;
}

// The whole number files hold for the value: the step, or the amount in percents rounded half away
// from zero. Two values with the same stored number are the same to a file, a host state and an
// undo step.
inline int storedKnobValue (size_t knob, float value)
{
    const float clamped = clampedKnobValue (knob, value);
    return sectionKnobs[knob].wholeSteps ? (int) clamped : (int) std::round (clamped * 100.0f);
}
} // namespace SongMode
