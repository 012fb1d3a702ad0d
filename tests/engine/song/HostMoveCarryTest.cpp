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
