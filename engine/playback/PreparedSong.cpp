/*
 * Answers the audio thread's questions about a prepared song's sections by reading the shared
 * chains. Each query treats a null chains pointer or an out-of-range index as a fixed fallback
 * (one section, length 0, 4 beats, null, -1 or id 0) rather than failing. locateSectionAtBeat maps
 * a host beat onto the looping tiling of section lengths. getPatternAtBeat resolves a beat within
 * one section to a chain slot from the slots' repeat counts.
 */
#include "engine/playback/PreparedSong.h"

#include <algorithm>
#include <cmath>

namespace Dravo
{
// An empty section list still counts as one section, as the live model does.
int PreparedSong::getNumSections() const { return chains == nullptr ? 1 : std::max (1, (int) chains->sections.size()); }

int PreparedSong::getChainLength (int section) const
{
    if (chains == nullptr || section < 0 || section >= (int) chains->sections.size())
        return 0;
    return (int) chains->sections[(size_t) section].slots.size();
}

double PreparedSong::getSectionLengthInBeats (int section) const
{
    if (chains == nullptr || section < 0 || section >= (int) chains->sections.size())
        return 4.0;
    return chains->sections[(size_t) section].lengthInBeats;
}

bool PreparedSong::locateSectionAtBeat (double beat, SectionLocation& location) const
{
    if (chains == nullptr || chains->sections.empty() || ! std::isfinite (beat))
        return false;

    const auto& sections = chains->sections;
    double total = 0.0;
    for (const auto& section : sections)
    {
        // One unusable length rejects the whole song, since the tiling would leave some beats in
        // no section.
        if (! std::isfinite (section.lengthInBeats) || section.lengthInBeats <= 0.0)
            return false;
        total += section.lengthInBeats;
    }
    if (! std::isfinite (total) || total <= 0.0)
        return false;

    // Example: lengths 4 and 8 give total 12; beat -2 yields fmod -2, shifted to 10; 4 + 8 > 10
    // picks section 1 with start -2 - 10 + 4 = -8 and offset 6.
    double m = std::fmod (beat, total);
    if (m < 0.0)
        m += total;

    double start = 0.0;
    const int last = (int) sections.size() - 1;
    for (int i = 0; i <= last; ++i)
    {
        const double length = sections[(size_t) i].lengthInBeats;
        // The last section takes any position left past the summed starts by rounding.
        if (start + length > m || i == last)
        {
            location = { i, beat - m + start, m - start };
            return true;
        }
        start += length;
    }
    return false;
}

SongMode::ChainPosition PreparedSong::getPatternAtBeat (int section, double beat) const
{
    if (chains == nullptr || section < 0 || section >= (int) chains->sections.size())
        return {};

    const auto& chosen = chains->sections[(size_t) section];
    // The lambda holds the section by reference, so it is valid only during this call.
    return SongMode::findChainPosition ((int) chosen.slots.size(), chosen.lengthInBeats, beat,
                                        [&chosen] (int slot) { return chosen.slots[(size_t) slot].repeatCount; });
}

const PreparedSong::Knobs* PreparedSong::findKnobs (int section) const
{
    if (chains == nullptr || section < 0 || section >= (int) chains->sections.size())
        return nullptr;
    return &chains->sections[(size_t) section].knobs;
}

int PreparedSong::findSection (std::uint64_t id) const
{
    // Id 0 is what idOf reports for an out-of-range index, so it never names a section.
    if (chains == nullptr || id == 0)
        return -1;
    for (size_t i = 0; i < chains->sections.size(); ++i)
        if (chains->sections[i].id == id)
            return (int) i;
    return -1;
}

std::uint64_t PreparedSong::idOf (int section) const
{
    if (chains == nullptr || section < 0 || section >= (int) chains->sections.size())
        return 0;
    return chains->sections[(size_t) section].id;
}

const PreparedSong::Slot* PreparedSong::findSlot (int section, int slot) const
{
    if (chains == nullptr || section < 0 || section >= (int) chains->sections.size())
        return nullptr;
    const auto& slots = chains->sections[(size_t) section].slots;
    if (slot < 0 || slot >= (int) slots.size())
        return nullptr;
    return &slots[(size_t) slot];
}
} // namespace Dravo
