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
