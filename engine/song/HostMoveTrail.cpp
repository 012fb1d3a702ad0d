#include "engine/song/HostMoveTrail.h"

#include "engine/song/HostMoveCarry.h"

#include <algorithm>

namespace SongMode
{
namespace
{
void addOnce (std::vector<int>& values, int value)
{
    if (std::find (values.begin(), values.end(), value) == values.end())
        values.push_back (value);
}

bool holds (const std::vector<int>& values, int value) { return std::find (values.begin(), values.end(), value) != values.end(); }

// The kept value, when it is one the trail saw and not the song's now, takes the song's.
template <typename Value>
bool carryKnob (const std::vector<int>& seen, int keptSeen, int liveSeen, const Value& live, Value& kept)
{
    if (keptSeen == liveSeen || ! holds (seen, keptSeen))
        return false;
    kept = live;
    return true;
}
} // namespace

void HostMoveTrail::startFrom (const SectionedProject& song, juce::uint64 editCount)
{
    started = true;
    count = editCount;
    modes.clear();
    actives.clear();
    sections.assign (song.sections.size(), Knobs {});
    take (song);
}

void HostMoveTrail::take (const SectionedProject& song)
{
    addOnce (modes, song.sectionPlaybackMode);
    addOnce (actives, song.clampedActiveSectionIndex());
    for (size_t i = 0; i < sections.size() && i < song.sections.size(); ++i)
    {
        const auto& section = song.sections[i];
        auto& knobs = sections[i];
        addOnce (knobs.speeds, section.speed);
        addOnce (knobs.humanizes, toPercent (section.humanize));
        addOnce (knobs.drifts, toPercent (section.drift));
        addOnce (knobs.chaoses, toPercent (section.chaos));
    }
}

void HostMoveTrail::add (const SectionedProject& before, const SectionedProject& after, juce::uint64 editCount)
{
    if (! holdsMovesSince (editCount) || before.sections.size() != sections.size())
        startFrom (before, editCount);
    if (after.sections.size() != sections.size())
        startFrom (after, editCount);
    take (after);
}

bool HostMoveTrail::carryInto (const SectionedProject& live, SectionedProject& into, bool activeAsRead, juce::uint64 editCount) const
{
    const bool moved = holdsMovesSince (editCount) && sections.size() == live.sections.size();
    bool changed = false;

    if (moved && into.sectionPlaybackMode != live.sectionPlaybackMode && holds (modes, into.sectionPlaybackMode))
    {
        into.sectionPlaybackMode = live.sectionPlaybackMode;
        changed = true;
    }

    const auto partners = pairSectionsByIdentity (live, into);
    if (moved)
    {
        for (size_t k = 0; k < into.sections.size(); ++k)
        {
            const int i = partners[k];
            if (i < 0)
                continue;
            const auto& now = live.sections[(size_t) i];
            const auto& seen = sections[(size_t) i];
            auto& kept = into.sections[k];
            changed = carryKnob (seen.speeds, kept.speed, now.speed, now.speed, kept.speed) || changed;
            changed
                = carryKnob (seen.humanizes, toPercent (kept.humanize), toPercent (now.humanize), now.humanize, kept.humanize) || changed;
            changed = carryKnob (seen.drifts, toPercent (kept.drift), toPercent (now.drift), now.drift, kept.drift) || changed;
            changed = carryKnob (seen.chaoses, toPercent (kept.chaos), toPercent (now.chaos), now.chaos, kept.chaos) || changed;
        }
    }

    // A change of mode is the assistant's own choice of what plays.
    if (into.sectionPlaybackMode != live.sectionPlaybackMode || into.sections.empty())
        return changed;
    const int playing = live.clampedActiveSectionIndex();
    int placeNow = -1;
    for (size_t k = 0; k < partners.size(); ++k)
        if (partners[k] == playing)
            placeNow = (int) k;

    int wanted = into.activeSectionIndex;
    if (activeAsRead)
    {
        // Under Auto-Advance the index is only where the window looks: kept, within the song.
        const bool asRead = moved ? holds (actives, into.activeSectionIndex) : into.activeSectionIndex == playing;
        const int clamped = juce::jlimit (0, (int) into.sections.size() - 1, into.activeSectionIndex);
        if (asRead)
            wanted = placeNow >= 0 && live.sectionPlaybackMode == loopSection ? placeNow : clamped;
    }
    else if (moved && placeNow >= 0)
    {
        const int keptActive = into.clampedActiveSectionIndex();
        const int was = keptActive >= 0 ? partners[(size_t) keptActive] : -1;
        if (was >= 0 && was != playing && holds (actives, was))
            wanted = placeNow;
    }

    if (wanted == into.activeSectionIndex)
        return changed;
    into.activeSectionIndex = wanted;
    return true;
}
} // namespace SongMode
