// What a host's moves since the song's last edit put into a project an assistant read before them
// (or one the MCP bridge kept): the section the host chose and the knobs it moved, wherever the
// project still holds a value the song had meanwhile.

#include "engine/song/HostMoveTrail.h"

#include "tests/support/SongText.h"

#include <gtest/gtest.h>

using namespace SongMode;

using DravoTest::songFromText;

namespace
{
constexpr juce::uint64 edits = 7;

// The host moves the song "A|*B|C|D" (B playing, humanize 0 everywhere): it chooses C, then D,
// and sets D's humanize to 50 %. Gives the trail and the song it left.
SectionedProject movedByTheHost (HostMoveTrail& trail)
{
    auto song = songFromText ("A:a|*B:b|C:c|D:d");
    for (const int chosen : { 2, 3 })
    {
        auto next = song;
        next.activeSectionIndex = chosen;
        trail.add (song, next, edits);
        song = next;
    }
    auto next = song;
    next.sections[3].knobs[SongMode::humanizeKnob] = 0.5f;
    trail.add (song, next, edits);
    return next;
}
} // namespace

TEST (HostMoveTrail, AnAssistantsCandidateKeepsWhatTheHostMovedSinceItRead)
{
    const struct
    {
        const char *what, *sent;
        int active, dHumanize; // afterwards, in `sent`'s places; D's humanize in %
    } cases[] = {
        { "read while B played", "A:a|*B:b|C:c|D:d", 3, 50 },
        { "read while C played", "A:a|B:b|*C:c|D:d", 3, 50 },
        { "read while D played, renamed A", "X:a|B:b|C:c|*D:d", 3, 50 },
        { "B removed, the index left as read", "A:a|C:c|D:d", 2, 50 },
        { "A chosen by the assistant", "*A:a|B:b|C:c|D:d", 0, 50 },
        { "D moved to the front", "D:d|A:a|*B:b|C:c", 0, 50 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostMoveTrail trail;
        const auto live = movedByTheHost (trail);
        auto sent = songFromText (c.sent);
        if (juce::String (c.what).contains ("index left as read"))
            sent.activeSectionIndex = 3; // beyond its three sections
        trail.carryInto (live, sent, true, edits);
        EXPECT_EQ (sent.activeSectionIndex, c.active);
        for (const auto& section : sent.sections)
        {
            if (section.name == "D")
            {
                EXPECT_EQ (toPercent (section.knobs[SongMode::humanizeKnob]), c.dHumanize);
            }
        }
    }
}

TEST (HostMoveTrail, AKnobTheAssistantSetItselfStays)
{
    HostMoveTrail trail;
    const auto live = movedByTheHost (trail);
    auto sent = songFromText ("A:a|*B:b|C:c|D:d");
    sent.sections[3].knobs[SongMode::humanizeKnob] = 0.3f;
    sent.sections[1].knobs[SongMode::speedKnob] = 4;
    EXPECT_TRUE (trail.carryInto (live, sent, true, edits));
    EXPECT_EQ (toPercent (sent.sections[3].knobs[SongMode::humanizeKnob]), 30);
    EXPECT_EQ (sent.sections[1].knobs[SongMode::speedKnob], 4);
    EXPECT_EQ (sent.activeSectionIndex, 3);
}

// A project the bridge kept (a rollback's base) holds the section the host chose before: by what
// it is, not by its place, it gets the one chosen now.
TEST (HostMoveTrail, AKeptProjectFollowsTheHostsChoiceByIdentity)
{
    HostMoveTrail trail;
    const auto live = movedByTheHost (trail);
    auto kept = songFromText ("A:a|N:n|*B:b|C:c|D:d");
    EXPECT_TRUE (trail.carryInto (live, kept, false, edits));
    EXPECT_EQ (kept.activeSectionIndex, 4);
    EXPECT_EQ (toPercent (kept.sections[4].knobs[SongMode::humanizeKnob]), 50);

    auto chosenElsewhere = songFromText ("*A:a|B:b|C:c|D:d");
    trail.carryInto (live, chosenElsewhere, false, edits);
    EXPECT_EQ (chosenElsewhere.activeSectionIndex, 0) << "A was never the host's";
}

// An edit since the moves: the trail belongs to an older song and carries nothing; a candidate's
// index left as read still follows the section that plays.
TEST (HostMoveTrail, AnEditEndsTheTrail)
{
    HostMoveTrail trail;
    const auto live = movedByTheHost (trail);
    EXPECT_FALSE (trail.holdsMovesSince (edits + 1));

    auto sent = songFromText ("A:a|*B:b|C:c|D:d");
    EXPECT_FALSE (trail.carryInto (live, sent, true, edits + 1));
    EXPECT_EQ (sent.activeSectionIndex, 1);
    EXPECT_EQ (toPercent (sent.sections[3].knobs[SongMode::humanizeKnob]), 0);

    auto removed = songFromText ("A:a|C:c|*D:d");
    removed.activeSectionIndex = 3;
    EXPECT_TRUE (trail.carryInto (live, removed, true, edits + 1));
    EXPECT_EQ (removed.activeSectionIndex, 2);
}

// With reads noted, a candidate stems from the read it agrees with most: what it holds as that read
// showed it takes the host's moves since; what it changed stays, also a value the song held before
// the host moved (the host chose C, then D, and set D's humanize to 50 %).
TEST (HostMoveTrail, ACandidateKeepsWhatItChangedSinceTheReadItStemsFrom)
{
    const struct
    {
        const char* what;
        bool readBefore, readAfter; // reads noted before the first move, after the last
        const char* sent;
        float dSent; // D's humanize in `sent`
        int active, dHumanize;
    } cases[] = {
        { "read after the moves, B chosen back", false, true, "A:a|*B:b|C:c|D:d", 0.5f, 1, 50 },
        { "read after the moves, D's humanize set back to 0", false, true, "A:a|B:b|C:c|*D:d", 0.0f, 3, 0 },
        { "read before and after, renamed from the first", true, true, "X:a|*B:b|C:c|D:d", 0.0f, 3, 50 },
        { "read before and after, renamed from the last", true, true, "X:a|B:b|C:c|*D:d", 0.5f, 3, 50 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostMoveTrail trail;
        if (c.readBefore)
            trail.noteRead (songFromText ("A:a|*B:b|C:c|D:d"), edits);
        const auto live = movedByTheHost (trail);
        if (c.readAfter)
            trail.noteRead (live, edits);
        auto sent = songFromText (c.sent);
        sent.sections[3].knobs[SongMode::humanizeKnob] = c.dSent;
        trail.carryInto (live, sent, true, edits);
        EXPECT_EQ (sent.activeSectionIndex, c.active);
        EXPECT_EQ (toPercent (sent.sections[3].knobs[SongMode::humanizeKnob]), c.dHumanize);
    }
}

// The mode an assistant sets back after the host's Auto-Advance, read after that choice, is its own.
TEST (HostMoveTrail, AModeChosenAfterTheReadStays)
{
    HostMoveTrail trail;
    auto song = songFromText ("A:a|*B:b|C:c|D:d");
    auto advancing = song;
    advancing.sectionPlaybackMode = advanceSections;
    trail.add (song, advancing, edits);
    trail.noteRead (advancing, edits);

    auto sent = song; // looping again, as the assistant chose
    EXPECT_FALSE (trail.carryInto (advancing, sent, true, edits));
    EXPECT_EQ (sent.sectionPlaybackMode, loopSection);

    HostMoveTrail unread;
    unread.add (song, advancing, edits);
    auto kept = song;
    EXPECT_TRUE (unread.carryInto (advancing, kept, true, edits)) << "without a read, a value the trail saw counts as read";
    EXPECT_EQ (kept.sectionPlaybackMode, advanceSections);
}

// A transaction's candidate, settled after the host chose C, is committed after the host chose D
// and set D's humanize: what it held as the song held it at its settle takes the moves since; the
// section it chose itself (A, which played before the host's first move) stays.
TEST (HostMoveTrail, ACommittedCandidateKeepsWhatItChoseAtItsSettle)
{
    HostMoveTrail trail;
    auto song = songFromText ("*A:a|B:b|C:c|D:d");
    auto atSettle = song;
    atSettle.activeSectionIndex = 2;
    trail.add (song, atSettle, edits);
    trail.noteSettled (atSettle, edits);
    auto live = atSettle;
    live.activeSectionIndex = 3;
    live.sections[3].knobs[SongMode::humanizeKnob] = 0.5f;
    trail.add (atSettle, live, edits);

    for (const int chosen : { 0, 2 })
    {
        SCOPED_TRACE (chosen == 0 ? "A, chosen by the assistant" : "C, as it played at the settle");
        auto candidate = songFromText ("X:a|B:b|C:c|D:d");
        candidate.activeSectionIndex = chosen;
        trail.carryInto (live, candidate, false, edits, true);
        EXPECT_EQ (candidate.activeSectionIndex, chosen == 0 ? 0 : 3);
        EXPECT_EQ (toPercent (candidate.sections[3].knobs[SongMode::humanizeKnob]), 50);

        auto kept = songFromText ("X:a|B:b|C:c|D:d");
        kept.activeSectionIndex = chosen;
        trail.carryInto (live, kept, false, edits);
        EXPECT_EQ (kept.activeSectionIndex, 3) << "a project the bridge kept takes every section the host had chosen";
    }
}
