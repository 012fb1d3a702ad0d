#pragma once

#include <cmath>

namespace SongMode
{
// Where a position within a section falls in the section's chain.
struct ChainPosition
{
    int slot = -1;
    float slotProgress = 0.0f; // through the current repeat run of the slot's pattern
    float sectionProgress = 0.0f; // through the whole section with all its repeats
    double beatsLeftInSlot = 0.0; // host beats until the slot's repeat run ends
};

// The chain slot under a beat counted from the section's start: the section (sectionLength
// beats, all its repeats) loops, and within it the chain of numSlots slots, each lasting its
// repeat count (repeatOf (slot), already clamped to 1..8) times 4 beats. No slot (-1) for an
// empty chain or a beat that is not finite. Takes no lock and allocates nothing.
template <typename RepeatOfSlot>
ChainPosition findChainPosition (int numSlots, double sectionLength, double beat, RepeatOfSlot repeatOf)
{
    if (numSlots < 1 || ! std::isfinite (beat))
        return {};

    // A remainder of a value already within its range is that value: most blocks lie inside the
    // section and its chain, and skip the library's division.
    const auto remainder = [] (double x, double y) { return x >= 0.0 && x < y ? x : std::fmod (x, y); };
    double e = remainder (beat, sectionLength);
    if (e < 0.0)
        e += sectionLength;

    int bars = 0;
    for (int slot = 0; slot < numSlots; ++slot)
        bars += repeatOf (slot);

    double g = remainder (e, bars * 4.0);
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const double slotLength = repeatOf (slot) * 4.0;
        if (g < slotLength)
            return { slot, (float) (g / slotLength), (float) (e / sectionLength), slotLength - g };
        g -= slotLength;
    }
    return {};
}
} // namespace SongMode
