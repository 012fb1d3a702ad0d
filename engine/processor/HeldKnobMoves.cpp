#include "engine/processor/HeldKnobMoves.h"

bool HeldKnobMoves::hold (int section, std::uint64_t sectionId, size_t knob, float value, juce::uint64 songRevision)
{
    if (! juce::isPositiveAndBelow (section, maxSections) || knob >= numKnobs)
        return false;
    auto& entry = at (section, knob);
    if (entry.stamp.load (std::memory_order_relaxed) == 0)
        ++held;
    // The stamp last: a reader that sees it sees the value and revision it stamps. A reader
    // checks the stamp again after reading them, for a move written over the one it read.
    entry.stamp.store (0, std::memory_order_release);
    entry.value.store (value, std::memory_order_release);
    entry.sectionId.store (sectionId, std::memory_order_release);
    entry.songRevision.store (songRevision, std::memory_order_release);
    entry.stamp.store (++lastStamp, std::memory_order_release);
    return true;
}

bool HeldKnobMoves::find (int section, std::uint64_t sectionId, size_t knob, float& value) const
{
    if (held == 0 || ! juce::isPositiveAndBelow (section, maxSections) || knob >= numKnobs)
        return false;
    // A move held for the section that stood at this place before the song changed is not its.
    const auto& entry = at (section, knob);
    if (entry.stamp.load (std::memory_order_relaxed) == 0 || entry.sectionId.load (std::memory_order_relaxed) != sectionId)
        return false;
    value = entry.value.load (std::memory_order_relaxed);
    return true;
}

void HeldKnobMoves::forgetStored (juce::uint64 songRevision)
{
    if (held == 0)
        return;
    for (auto& entry : entries)
    {
        const auto stamp = entry.stamp.load (std::memory_order_relaxed);
        if (stamp == 0)
            continue;
        // Until taken, a move waits whatever the song does meanwhile: the message thread finds its
        // section by identity.
        const bool stored = entry.takenStamp.load (std::memory_order_acquire) == stamp
            && entry.storedRevision.load (std::memory_order_acquire) <= songRevision;
        if (stored)
        {
            entry.stamp.store (0, std::memory_order_release);
            --held;
        }
    }
}

void HeldKnobMoves::forget (std::uint64_t sectionId, size_t knob)
{
    if (held == 0 || knob >= numKnobs)
        return;
    for (int section = 0; section < maxSections; ++section)
    {
        auto& entry = at (section, knob);
        if (entry.stamp.load (std::memory_order_relaxed) == 0 || entry.sectionId.load (std::memory_order_relaxed) != sectionId)
            continue;
        entry.stamp.store (0, std::memory_order_release);
        --held;
    }
}

bool HeldKnobMoves::hasUntaken() const
{
    for (const auto& entry : entries)
        if (const auto stamp = entry.stamp.load (std::memory_order_acquire);
            stamp != 0 && stamp != entry.takenStamp.load (std::memory_order_acquire))
            return true;
    return false;
}

std::vector<HeldKnobMoves::Move> HeldKnobMoves::untakenMoves() const
{
    std::vector<Move> moves;
    for (int section = 0; section < maxSections; ++section)
        for (size_t knob = 0; knob < numKnobs; ++knob)
        {
            const auto& entry = at (section, knob);
            const auto stamp = entry.stamp.load (std::memory_order_acquire);
            if (stamp == 0 || stamp == entry.takenStamp.load (std::memory_order_acquire))
                continue;
            const Move move { section,
                              entry.sectionId.load (std::memory_order_acquire),
                              knob,
                              entry.value.load (std::memory_order_acquire),
                              entry.songRevision.load (std::memory_order_acquire),
                              stamp };
            // Written over while read: the newer move is taken next time.
            if (entry.stamp.load (std::memory_order_acquire) == stamp)
                moves.push_back (move);
        }
    return moves;
}

void HeldKnobMoves::markTaken (const std::vector<Move>& moves, juce::uint64 songRevision)
{
    for (const auto& move : moves)
    {
        auto& entry = at (move.section, move.knob);
        entry.storedRevision.store (songRevision, std::memory_order_release);
        entry.takenStamp.store (move.stamp, std::memory_order_release);
    }
}
