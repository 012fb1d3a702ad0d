// Pairing the sections (or entries) of the song with the written ones they stand for, by what
// they hold: each rule in turn, the same place first, every written item paired at most once.

#include "editor/WrittenSongPairing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Items are "name:content"; the rules pair the same item, then the same name.
std::vector<int> pair (const std::vector<std::string>& now, const std::vector<std::string>& written)
{
    const auto nameOf = [] (const std::string& item) { return item.substr (0, item.find (':')); };
    return WrittenSongPairing::pairWithWritten (
        (int) now.size(), (int) written.size(),
        { [&] (int i, int w) { return now[(size_t) i] == written[(size_t) w]; },
          [&] (int i, int w) { return nameOf (now[(size_t) i]) == nameOf (written[(size_t) w]); } });
}

TEST (WrittenSongPairingTest, EachItemFindsTheWrittenItemItStandsForWhereverItIsNow)
{
    const std::vector<std::string> written { "Outro:o", "Bridge:b", "Intro:i" };
    const struct
    {
        const char* name;
        std::vector<std::string> now;
        std::vector<int> partners;
    } cases[] = {
        { "unchanged", written, { 0, 1, 2 } },
        { "the first deleted", { "Bridge:b", "Intro:i" }, { 1, 2 } },
        { "the first moved behind the last", { "Bridge:b", "Intro:i", "Outro:o" }, { 1, 2, 0 } },
        { "the middle duplicated: the copy is new", { "Outro:o", "Bridge:b", "Bridge:b", "Intro:i" }, { 0, 1, -1, 2 } },
        { "an edited section keeps its name's partner", { "Bridge:B", "Intro:i" }, { 1, 2 } },
        { "an edited copy never takes the original's partner", { "Outro:o", "Bridge:b", "Bridge:B", "Intro:i" }, { 0, 1, -1, 2 } },
        { "a new section", { "Outro:o", "Verse:v", "Bridge:b", "Intro:i" }, { 0, -1, 1, 2 } },
        { "a second copy of a section is new", { "Intro:i", "Intro:i" }, { 2, -1 } },
        { "nothing left", {}, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (pair (c.now, written), c.partners) << c.name;

    EXPECT_EQ (pair ({ "A:x", "A:x" }, { "A:x", "A:x" }), (std::vector<int> { 0, 1 })) << "the same place first";
    EXPECT_EQ (pair ({ "A:y", "A:x" }, { "A:x", "A:y" }), (std::vector<int> { 1, 0 })) << "an unchanged partner before a named one";
    EXPECT_EQ (pair ({ "A:x" }, {}), (std::vector<int> { -1 })) << "a song written empty";
}
} // namespace
