// Reads of the song and the kit that the audio thread makes every block. They take the lock for
// a short read and never copy the song, so a steady block allocates nothing.
#include "engine/SessionModel.h"

#include <cmath>

namespace
{
using Lock = juce::SpinLock::ScopedLockType;
}

int SessionModel::getChainLength (int section)
{
    const Lock scoped (lock);
    // Any out-of-range section, including -1, has a chain length of 0.
    if (section < 0 || section >= (int) project.sections.size())
        return 0;
    return (int) project.sections[(size_t) section].sequence.patterns.size();
}

double SessionModel::getSectionLengthInBeats (int section)
{
    const Lock scoped (lock);
    // An out-of-range section reports a fallback length of 4 beats rather than 0.
    if (section < 0 || section >= (int) project.sections.size())
        return 4.0;
    return SongMode::sectionLengthInBeats (project.sections[(size_t) section]);
}

bool SessionModel::locateSectionAtBeat (double beat, SectionLocation& location)
{
    const Lock scoped (lock);
    // The song is treated as a loop: the beat is wrapped into one pass of the whole song. With
    // sections of 16 and 8 beats, beat 30 wraps to 6 and falls in section 0, whose pass started at
    // beat 24, at offset 6. Beat -2 wraps to 22 and falls in section 1, with a start of -8 and an
    // offset of 6.
    if (project.sections.empty() || ! std::isfinite (beat))
        return false;

    double total = 0.0;
    for (const auto& section : project.sections)
    {
        const double length = SongMode::sectionLengthInBeats (section);
        // A single non-finite or non-positive section length fails the whole lookup, so fmod never
        // divides by zero.
        if (! std::isfinite (length) || length <= 0.0)
            return false;
        total += length;
    }
    if (! std::isfinite (total) || total <= 0.0)
        return false;

    double m = std::fmod (beat, total);
    if (m < 0.0)
        m += total;

    double start = 0.0;
    const int last = (int) project.sections.size() - 1;
    for (int i = 0; i <= last; ++i)
    {
        const double length = SongMode::sectionLengthInBeats (project.sections[(size_t) i]);
        // i == last ends the search on the final section even when rounding puts m at or just past
        // the total.
        if (start + length > m || i == last)
        {
            location = { i, beat - m + start, m - start };
            return true;
        }
        start += length;
    }
    return false;
}

std::array<int, Dravo::numInstrumentRows> SessionModel::getInstrumentChannelArray()
{
    const Lock scoped (lock);
    std::array<int, Dravo::numInstrumentRows> channels {};
    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
        channels[(size_t) row] = profileStore.getInstrumentChannel (row);
    return channels;
}

void SessionModel::setInstrumentChannelArray (const std::array<int, Dravo::numInstrumentRows>& channels)
{
    const Lock scoped (lock);
    auto* active = profileStore.findProfile (profileStore.activeProfileId);
    if (active == nullptr)
        return;

    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
    {
        const int channel = channels[(size_t) row];
        const auto mapping = active->instruments.find (row);
        // A channel outside 1..16, or a row with no mapping in the active profile, keeps its old
        // channel; with no active profile nothing changes.
        if (channel >= 1 && channel <= 16 && mapping != active->instruments.end())
            mapping->second.channel = channel;
    }
}
