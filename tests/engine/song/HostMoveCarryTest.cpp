// The section that plays carried through an assistant's change that inserts, removes or moves
// sections but leaves the active index as it read it.

#include "engine/song/HostMoveCarry.h"

#include "tests/support/SongText.h"

#include <gtest/gtest.h>

using namespace SongMode;

using DravoTest::songFromText;

TEST (PlayingSectionAfterChange, FollowsTheSectionThatPlaysWhereTheIndexWasLeftAsRead)
{
    const struct
    {
        const char *what, *read, *sent;
        int playing; // -1: the candidate keeps its index
    } cases[] = {
        { "a section inserted at the front", "A:a|*B:b|C:c", "N:n|*A:a|B:b|C:c", 2 },
        { "a section removed before it", "A:a|B:b|*C:c|D:d", "B:b|C:c|*D:d", 1 },
        { "it moved to the front", "A:a|B:b|*C:c", "C:c|A:a|*B:b", 0 },
        { "the others moved around it", "A:a|*B:b|C:c", "C:c|*A:a|B:b", 2 },
        { "it moved and was renamed, its chain the only one of its kind", "A:a|*B:b|C:c", "B2:b|*A:a|C:c", 0 },
        { "it moved and its chain changed, its name the only one", "A:a|*B:b|C:c", "B:z|*A:a|C:c", 0 },
        { "one of two alike, a section inserted before both", "X:x|*X:x", "N:n|*X:x|X:x", 2 },
        { "nothing moved", "A:a|*B:b|C:c", "A:a|*B:b|C:c", -1 },
        { "only its chain changed", "A:a|*B:b|C:c", "A:a|*B:z|C:c", -1 },
        { "a section added after it", "A:a|*B:b", "A:a|*B:b|C:c", -1 },
        { "it was removed: the one now in its place plays", "A:a|*B:b|C:c", "A:a|*C:c", -1 },
        { "the assistant chose another index", "A:a|*B:b|C:c", "N:n|A:a|B:b|*C:c", -1 },
        { "the song advances", "~A:a|*B:b|C:c", "~N:n|*A:a|B:b|C:c", -1 },
        { "the assistant makes it advance", "A:a|*B:b|C:c", "~N:n|*A:a|B:b|C:c", -1 },
        { "the assistant makes it loop", "~A:a|*B:b|C:c", "N:n|*A:a|B:b|C:c", -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto found = playingSectionAfterChange (songFromText (c.read), songFromText (c.sent));
        EXPECT_EQ (found.value_or (-1), c.playing);
    }
}

// The host's choice of a section carried into a kept song (a step of the undo history, the
// baseline): where the kept song had the section chosen before, or, when the host ends
// Auto-Advance, wherever the window followed the playhead in it, it has the chosen one.
TEST (CarryHostMove, TheHostsChoiceOfASectionReachesTheKeptSong)
{
    const struct
    {
        const char *what, *before, *after, *kept;
        int active; // the kept song's afterwards
        bool advances;
    } cases[] = {
        { "looping, the kept song on the section left", "A:a|*B:b|C:c", "A:a|B:b|*C:c", "A:a|*B:b|C:c", 2, false },
        { "looping, the kept song on another section", "A:a|*B:b|C:c", "A:a|B:b|*C:c", "*A:a|B:b|C:c", 0, false },
        { "Auto-Advance ended, the kept song followed the playhead elsewhere", "~A:a|*B:b|C:c", "*A:a|B:b|C:c", "~A:a|B:b|*C:c", 0, false },
        { "Auto-Advance ended on the section shown, the kept song followed the playhead elsewhere", "~A:a|*B:b|C:c", "A:a|*B:b|C:c",
          "~A:a|B:b|*C:c", 1, false },
        { "Auto-Advance ended, the kept song looping on its own section", "~A:a|*B:b|C:c", "*A:a|B:b|C:c", "A:a|B:b|*C:c", 2, false },
        { "Auto-Advance chosen", "A:a|*B:b|C:c", "~A:a|*B:b|C:c", "A:a|*B:b|C:c", 1, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto kept = songFromText (c.kept);
        carryHostMove (songFromText (c.before), songFromText (c.after), kept);
        EXPECT_EQ (kept.activeSectionIndex, c.active);
        EXPECT_EQ (kept.sectionPlaybackMode == advanceSections, c.advances);
    }
}

// A section is found by its id, whatever it holds and wherever it stands: a renamed section with
// another's chain is still itself, and a copy is another section.
TEST (PairSectionsByIdentity, FindsEachSectionByItsIdNotByWhatItHolds)
{
    auto song = songFromText ("A:a|*B:b|C:c");
    song.normalise();
    auto kept = song;
    // Moved, and made to look like one another: by what they hold, A would be found at the front.
    std::swap (kept.sections[0], kept.sections[2]);
    kept.sections[0].name = "A";
    kept.sections[0].sequence = song.sections[0].sequence;
    kept.sections[2].name = "C";
    EXPECT_EQ (pairSectionsByIdentity (song, kept), (std::vector<int> { 2, 1, 0 }));

    auto withCopy = song;
    withCopy.sections.insert (withCopy.sections.begin() + 2, withCopy.sections[1]);
    withCopy.normalise();
    EXPECT_NE (withCopy.sections[2].id, withCopy.sections[1].id) << "a copy gets an id of its own";
    EXPECT_EQ (withCopy.sections[1].id, song.sections[1].id) << "the first keeps it";
    EXPECT_EQ (pairSectionsByIdentity (song, withCopy), (std::vector<int> { 0, 1, -1, 2 }));
}

// A song read from outside (no ids) takes the ids of the sections it stands for, found by what
// they hold; a section it added gets a new one.
TEST (AdoptSectionIds, ASongFromOutsideTakesTheIdsOfTheSectionsItStandsFor)
{
    auto live = songFromText ("A:a|*B:b|C:c");
    live.normalise();
    auto sent = songFromText ("C2:c|N:n|A:a|*B:b");
    adoptSectionIds (live, sent);
    EXPECT_EQ (sent.sections[0].id, live.sections[2].id) << "renamed, found by its chain";
    EXPECT_EQ (sent.sections[2].id, live.sections[0].id);
    EXPECT_EQ (sent.sections[3].id, live.sections[1].id);
    for (const auto& section : live.sections)
        EXPECT_NE (sent.sections[1].id, section.id) << "the added section is another";
    EXPECT_NE (sent.sections[1].id, 0u);
}
