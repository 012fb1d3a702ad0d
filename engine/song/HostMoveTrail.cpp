/*
 * Records what a host's moves did to the song since its last edit and carries that into projects
 * read or kept before them. add() and noteRead() first compare the edit count and the section
 * count with the trail's, and start it again from the given song when either differs; startFrom()
 * and take() then fill the per-place sets of modes, active places and stored knob values.
 * noteRead() keeps the distinct states an assistant saw, and noteSettled() keeps one snapshot.
 * carryInto() pairs sections by identity and picks one reference: the closest read, the settled
 * snapshot, or, failing both, the trail's sets. Each value in `into` that the reference shows as
 * read then takes the live song's value.
 */
#include "engine/song/HostMoveTrail.h"

#include "engine/song/HostMoveCarry.h"

#include <algorithm>

namespace SongMode
{
namespace
{
// Keeps each vector as a set in first-seen order, so it grows by distinct values only and not by
// how often the host repeats them.
void addOnce (std::vector<int>& values, int value)
{
    if (std::find (values.begin(), values.end(), value) == values.end())
        values.push_back (value);
}

bool holds (const std::vector<int>& values, int value) { return std::find (values.begin(), values.end(), value) != values.end(); }

// The kept value, when it was read (as the read it stems from showed it, or without one, as the
// trail saw it) and is not the song's now, takes the song's.
template <typename Value>
bool carryKnob (const std::vector<int>& seen, const int* asRead, int keptSeen, int liveSeen, const Value& live, Value& kept)
{
    // Nothing to carry when the kept value already equals the song's, or when it was not read.
    // With a read, only that read's exact value counts as read; without one, any value the trail
    // saw does. Example: seen {20, 35}, live 35, kept 20 gives kept the live value; kept 50 is the
    // assistant's own and stays.
    if (keptSeen == liveSeen || ! (asRead != nullptr ? keptSeen == *asRead : holds (seen, keptSeen)))
        return false;
    kept = live;
    return true;
}
} // namespace

// Clears every set and every read but leaves the settled snapshot, which carryInto checks against
// its own count. One empty knob set is made per section of this song, and take() then seeds them
// with its current values.
void HostMoveTrail::startFrom (const SectionedProject& song, juce::uint64 editCount)
{
    started = true;
    anyMove = false;
    count = editCount;
    reads.clear();
    modes.clear();
    actives.clear();
    sections.assign (song.sections.size(), Knobs {});
    take (song);
}

void HostMoveTrail::take (const SectionedProject& song)
{
    addOnce (modes, song.sectionPlaybackMode);
    addOnce (actives, song.clampedActiveSectionIndex());
    // Goes by place and stops at the shorter of the two, so a song of another size only adds
    // values at the places both share.
    for (size_t i = 0; i < sections.size() && i < song.sections.size(); ++i)
    {
        const auto stored = song.sections[i].storedKnobs();
        for (size_t k = 0; k < numSectionKnobs; ++k)
            addOnce (sections[i][k], stored[k]);
    }
}

// Holds stored whole numbers (steps or percents), so two reads compare in the units files and undo
// steps use.
HostMoveTrail::Read HostMoveTrail::readOf (const SectionedProject& song)
{
    Read read;
    read.mode = song.sectionPlaybackMode;
    read.active = song.clampedActiveSectionIndex();
    read.knobs.reserve (song.sections.size());
    for (const auto& section : song.sections)
        read.knobs.push_back (section.storedKnobs());
    return read;
}

void HostMoveTrail::noteRead (const SectionedProject& song, juce::uint64 editCount)
{
    // A new count or a changed section count means the trail's places no longer fit this song, so
    // the trail starts again from it.
    if (! belongsTo (editCount) || song.sections.size() != sections.size())
        startFrom (song, editCount);
    auto read = readOf (song);
    // A state seen again moves to the back, so it counts as the latest; a new one drops the oldest
    // once maxReads are kept.
    const auto same = std::find (reads.begin(), reads.end(), read);
    if (same != reads.end())
        reads.erase (same);
    else if (reads.size() >= maxReads)
        reads.erase (reads.begin());
    reads.push_back (std::move (read));
}

const HostMoveTrail::Read* HostMoveTrail::closestRead (const SectionedProject& into, const std::vector<int>& partners) const
{
    const Read* closest = nullptr;
    int best = -1;
    for (const auto& read : reads)
    {
        // Scores one point each for mode and active place, plus one per knob of each paired
        // section whose stored value equals the read's at the partner's place. Unpaired sections
        // are skipped. With `>=` the later read wins ties, as reads are oldest first.
        int agreeing = (into.sectionPlaybackMode == read.mode ? 1 : 0) + (into.activeSectionIndex == read.active ? 1 : 0);
        for (size_t k = 0; k < into.sections.size(); ++k)
        {
            if (partners[k] < 0 || (size_t) partners[k] >= read.knobs.size())
                continue;
            const auto sent = into.sections[k].storedKnobs();
            const auto& shown = read.knobs[(size_t) partners[k]];
            for (size_t knob = 0; knob < sent.size(); ++knob)
                agreeing += sent[knob] == shown[knob] ? 1 : 0;
        }
        if (agreeing >= best)
        {
            best = agreeing;
            closest = &read;
        }
    }
    return closest;
}

void HostMoveTrail::add (const SectionedProject& before, const SectionedProject& after, juce::uint64 editCount)
{
    // If before has another size the trail restarts from before; if after's size still differs it
    // restarts again from after, and take(before) then adds only the places both share.
    if (! belongsTo (editCount) || before.sections.size() != sections.size())
        startFrom (before, editCount);
    if (after.sections.size() != sections.size())
        startFrom (after, editCount);
    take (before);
    take (after);
    // Without this flag holdsMovesSince stays false, and carryInto leaves mode and knobs as they
    // are.
    anyMove = true;
}

// Kept apart from the trail's count; carryInto uses the snapshot only when the count and section
// count still match.
void HostMoveTrail::noteSettled (const SectionedProject& song, juce::uint64 editCount)
{
    settled = readOf (song);
    settledCount = editCount;
}

bool HostMoveTrail::carryInto (const SectionedProject& live, SectionedProject& into, bool activeAsRead, juce::uint64 editCount,
                               bool settledCandidate) const
{
    // When the trail is of another edit or size, mode and knobs stay untouched, but the active
    // index below is still worked out.
    const bool moved = holdsMovesSince (editCount) && sections.size() == live.sections.size();
    bool changed = false;

    const auto partners = pairSectionsByIdentity (live, into);
    // An assistant's candidate stems from one of its reads, a kept candidate from the song at its
    // settle; a kept project from before every move.
    const Read* read = nullptr;
    // A candidate is judged by its closest read (none without reads), a settled candidate by the
    // snapshot, and anything else by the sets the trail saw.
    if (moved && activeAsRead)
        read = closestRead (into, partners);
    else if (moved && settledCandidate && settled.has_value() && settledCount == editCount && settled->knobs.size() == sections.size())
        read = &*settled;

    if (moved && into.sectionPlaybackMode != live.sectionPlaybackMode
        && (read != nullptr ? into.sectionPlaybackMode == read->mode : holds (modes, into.sectionPlaybackMode)))
    {
        into.sectionPlaybackMode = live.sectionPlaybackMode;
        changed = true;
    }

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
            const int* shown = read != nullptr ? read->knobs[(size_t) i].data() : nullptr;
            const auto keptStored = kept.storedKnobs(), nowStored = now.storedKnobs();
            for (size_t knob = 0; knob < numSectionKnobs; ++knob)
                changed = carryKnob (seen[knob], shown != nullptr ? shown + knob : nullptr, keptStored[knob], nowStored[knob],
                                     now.knobs[knob], kept.knobs[knob])
                    || changed;
        }
    }

    // A change of mode is the assistant's own choice of what plays.
    if (into.sectionPlaybackMode != live.sectionPlaybackMode || into.sections.empty())
        return changed;
    // The last place in `into` paired with the section that plays now, or -1 when `into` has none.
    const int playing = live.clampedActiveSectionIndex();
    int placeNow = -1;
    for (size_t k = 0; k < partners.size(); ++k)
        if (partners[k] == playing)
            placeNow = (int) k;

    int wanted = into.activeSectionIndex;
    if (activeAsRead)
    {
        // Under Auto-Advance the index is only where the window looks: kept, within the song.
        const bool asRead = ! moved ? into.activeSectionIndex == playing
            : read != nullptr       ? into.activeSectionIndex == read->active
                                    : holds (actives, into.activeSectionIndex);
        // Example: `into` with 3 sections and index 5 gives 2; an index of -1 gives 0.
        const int clamped = juce::jlimit (0, (int) into.sections.size() - 1, into.activeSectionIndex);
        if (asRead)
            wanted = placeNow >= 0 && live.sectionPlaybackMode == loopSection ? placeNow : clamped;
    }
    else if (moved && placeNow >= 0)
    {
        // A kept project whose active section was one the host chose during the trail, and which
        // no longer plays, follows to the one that plays.
        const int keptActive = into.clampedActiveSectionIndex();
        const int was = keptActive >= 0 ? partners[(size_t) keptActive] : -1;
        if (was >= 0 && was != playing && (read != nullptr ? was == read->active : holds (actives, was)))
            wanted = placeNow;
    }

    // True whenever the index moved, even when nothing else changed.
    if (wanted == into.activeSectionIndex)
        return changed;
    into.activeSectionIndex = wanted;
    return true;
}
} // namespace SongMode
