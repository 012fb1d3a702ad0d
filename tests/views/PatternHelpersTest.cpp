// The pattern helpers decide whether an edit really changed a pattern and which library pattern a
// chain entry came from: a wrong answer marks untouched songs as edited, or loses the library link.
#include "views/PatternHelpers.h"

#include "engine/session/SessionModel.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// The category is stored in the pattern's section field. Rows are keyed by instrument index, and
// every other field keeps its default.
Dravo::PatternData pattern (const std::string& name, const std::string& category, std::map<int, std::string> rows = {})
{
    Dravo::PatternData p;
    p.name = name;
    p.section = category;
    p.instruments = std::move (rows);
    return p;
}

struct PatternHelpers : public ::testing::Test
{
    // Declared before model, so it is constructed first and destroyed last.
    DravoTest::TemporaryHome home;
    SessionModel model; // the factory kits and patterns; "gm_standard" active
};
} // namespace

TEST_F (PatternHelpers, TheInitPatternIsNamedInitInBasicPatternsAndMapsToItsOwnIndex)
{
    // The Init pattern carries no rows, tags, chances, divisions, layers or mappings.
    const auto init = makeInitPattern();
    EXPECT_EQ (init.name, "Init");
    EXPECT_EQ (init.section, "Basic Patterns");
    EXPECT_TRUE (init.instruments.empty() && init.tags.empty() && init.probabilities.empty() && init.clockDivisions.empty()
                 && init.noteLayers.empty() && init.noteMappings.empty());
    EXPECT_EQ (init.repeatCount, 1);
    EXPECT_TRUE (isInitPattern (init));
    // Init maps to -2, not to a library position. This is the same -2 that PatternChoice::apply
    // takes for the Init entry.
    EXPECT_EQ (findLibraryPatternIndex (model, init), -2);
}

TEST_F (PatternHelpers, EmptyAndInitAreDecidedByTheHitsAndTheTrimmedExactNames)
{
    struct Case
    {
        const char* what;
        Dravo::PatternData p;
        bool empty, init;
    };
    // A silent row with chances, a note layer and a tag is still empty and still Init, because
    // only hits decide emptiness.
    auto withChancesAndLayers = pattern ("Init", "Basic Patterns", { { 0, "................" } });
    withChancesAndLayers.probabilities[0] = std::vector<int> (16, 50);
    withChancesAndLayers.noteLayers[0] = { 35 };
    withChancesAndLayers.tags = { "x" };

    // Emptiness depends only on hits, and 'x', 'g', 'a', ratchet digits and bracketed steps all
    // count. Init additionally needs the trimmed name "Init" and category "Basic Patterns" with
    // exact case.
    const Case cases[] = {
        { "no rows", pattern ("Init", "Basic Patterns"), true, true },
        { "blanks around the texts", pattern ("  Init\t", "Basic Patterns "), true, true },
        { "16 silent steps", pattern ("Init", "Basic Patterns", { { 2, "................" } }), true, true },
        { "settings but no hit", withChancesAndLayers, true, true },
        { "lower-case name", pattern ("init", "Basic Patterns"), true, false },
        { "other category", pattern ("Init", "Basic patterns"), true, false },
        { "one hit", pattern ("Init", "Basic Patterns", { { 0, "x..............." } }), false, false },
        { "a ghost hit", pattern ("Init", "Basic Patterns", { { 5, "...g" } }), false, false },
        { "a ratchet digit", pattern ("Init", "Basic Patterns", { { 0, "...3............" } }), false, false },
        { "a bracketed step", pattern ("Init", "Basic Patterns", { { 0, "..[xa]" } }), false, false },
        { "a hit on step 32", pattern ("Init", "Basic Patterns", { { 0, std::string (31, '.') + "a" } }), false, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isPatternEmpty (c.p), c.empty) << c.what;
        EXPECT_EQ (isInitPattern (c.p), c.init) << c.what;
    }
}

TEST_F (PatternHelpers, EqualityIsWhatIsHeardNotHowItIsWritten)
{
    const auto base = pattern ("Groove", "Rock", { { 0, "x...x..........." }, { 1, "....x.......x..." } });
    // Returns an edited copy; base stays unchanged for every case.
    const auto changed = [&base] (auto edit) {
        auto p = base;
        edit (p);
        return p;
    };

    struct Case
    {
        const char* what;
        Dravo::PatternData other;
        bool equal;
    };
    // These all sound the same: tags, trimmed blanks, trailing dots, silent or chance-100 rows, a
    // lone sub-hit, sub-hits under a silent step, clock division 2, and the GM default kick 36
    // written as a mapping or layer.
    const Case cases[] = {
        { "itself", base, true },
        { "other tags", changed ([] (auto& p) {
              p.tags = { "fast", "live" };
          }),
          true },
        { "blanks around name and category", changed ([] (auto& p) {
              p.name = " Groove ";
              p.section = "Rock\n";
          }),
          true },
        { "trailing empty steps", changed ([] (auto& p) { p.instruments[0] = "x...x" + std::string (27, '.'); }), true },
        { "a missing silent row", changed ([] (auto& p) { p.instruments[3] = "................"; }), true },
        { "a missing row with chances of 100", changed ([] (auto& p) {
              // A silent row whose chances are all 100 compares as if the row were absent.
              p.instruments[3] = "................";
              p.probabilities[3] = std::vector<int> (16, 100);
          }),
          true },
        { "a single sub-hit that repeats the step", changed ([] (auto& p) { p.instruments[0] = "[x]...x..........."; }), true },
        { "sub-hits of a silent step", changed ([] (auto& p) { p.instruments[0] = "x...x...[.x]......."; }), true },
        { "clock division 1/16 written out", changed ([] (auto& p) { p.clockDivisions[4] = 2; }), true },
        { "the kit's default kick written as a mapping", changed ([] (auto& p) { p.noteMappings[0] = 36; }), true },
        { "a kick layer of the kit's default", changed ([] (auto& p) { p.noteLayers[0] = { 36 }; }), true },

        { "another name case", changed ([] (auto& p) { p.name = "groove"; }), false },
        { "another category", changed ([] (auto& p) { p.section = "Pop"; }), false },
        { "another repeat count", changed ([] (auto& p) { p.repeatCount = 2; }), false },
        { "one more hit", changed ([] (auto& p) { p.instruments[0] = "x...x...x......."; }), false },
        { "a louder hit", changed ([] (auto& p) { p.instruments[0] = "a...x..........."; }), false },
        { "a hit past the other's length", changed ([] (auto& p) { p.instruments[0] = "x...x" + std::string (15, '.') + "x"; }), false },
        { "a missing row with a chance below 100", changed ([] (auto& p) {
              // A chance of 50 on step 2 makes this row differ even though it has no hits, since
              // chances count on their own.
              p.instruments[3] = "................";
              p.probabilities[3] = { 100, 100, 50 };
          }),
          false },
        { "a chance on a hit", changed ([] (auto& p) { p.probabilities[0] = { 75 }; }), false },
        { "a two-hit ratchet", changed ([] (auto& p) { p.instruments[0] = "2...x..........."; }), false },
        { "another ratchet velocity", changed ([] (auto& p) { p.instruments[0] = "[xg]...x..........."; }), false },
        { "another clock division", changed ([] (auto& p) { p.clockDivisions[0] = 3; }), false },
        { "another kick note", changed ([] (auto& p) { p.noteMappings[0] = 35; }), false },
        { "a second kick note", changed ([] (auto& p) {
              // Adding note 35 beside the default 36 changes the set of notes the row plays.
              p.noteLayers[0] = { 36, 35 };
          }),
          false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (patternsEqual (base, c.other, model), c.equal) << c.what;
        // Both argument orders are checked, so a one-sided comparison cannot pass.
        EXPECT_EQ (patternsEqual (c.other, base, model), c.equal) << c.what << " (swapped)";
    }

    // Tags alone make the records differ, not the patterns.
    EXPECT_FALSE (cases[1].other == base);
}

TEST_F (PatternHelpers, ANoteMappingEqualsTheDefaultOfTheActiveKitOnly)
{
    const auto plain = pattern ("Kick", "Test", { { 0, "x..............." } });
    auto mapped = plain;
    // Maps the kick explicitly to the note that the GM kit already uses for it.
    mapped.noteMappings[0] = 36;

    EXPECT_TRUE (patternsEqual (plain, mapped, model)) << "the GM kick is 36";
    EXPECT_EQ (getRowNoteSet (plain, 0, model), std::vector<int> ({ 36 }));

    // After switching kits, the default kick is 60, so the same mapping of 36 now changes the
    // sound. Equality depends on the model's active kit.
    ASSERT_TRUE (model.activateProfile ("multi_channel"));
    EXPECT_EQ (getRowNoteSet (plain, 0, model), std::vector<int> ({ 60 }));
    EXPECT_FALSE (patternsEqual (plain, mapped, model)) << "this kit's kick is 60";
}

TEST_F (PatternHelpers, RowNoteSetsPreferLayersThenMappingsThenTheKitDefaults)
{
    auto p = pattern ("Notes", "Test");
    // Sorted and de-duplicated, this becomes 38, 40, and the layer wins over the mapping of 37 on
    // the same row.
    p.noteLayers[1] = { 40, 38, 40 };
    p.noteMappings[1] = 37;
    p.noteMappings[2] = 45;
    p.noteLayers[3] = {}; // an empty layer does not count

    EXPECT_EQ (getRowNoteSet (p, 1, model), std::vector<int> ({ 38, 40 }));
    EXPECT_EQ (getRowNoteSet (p, 2, model), std::vector<int> ({ 45 }));
    // Row 3 has only an empty layer, so it falls back to the kit's default note.
    EXPECT_EQ (getRowNoteSet (p, 3, model), std::vector<int> ({ model.getInstrumentNote (3) }));
    // Sorts ascending, drops repeats and keeps negative values.
    EXPECT_EQ (sortedUniqueNotes ({ 5, 1, 5, -3, 1 }), std::vector<int> ({ -3, 1, 5 }));
    EXPECT_TRUE (sortedUniqueNotes ({}).empty());
}

TEST_F (PatternHelpers, RowsCompareChancesAcrossTheLongerRowAndSubHitsOnlyWhereTheyAreHeard)
{
    // Two default rows are equal.
    Dravo::InstrumentRow a, b;
    EXPECT_TRUE (rowsEqual (a, b));

    // Only the length differs; the extra steps stay at their defaults.
    b.stepCount = 32; // the empty tail of a longer row
    EXPECT_TRUE (rowsEqual (a, b));
    b.chance[20] = 50; // a chance past a's length still counts
    EXPECT_FALSE (rowsEqual (a, b));
    b.chance[20] = 100;

    a.velocity[20] = 110; // a hit beyond a's own length is never heard
    EXPECT_TRUE (rowsEqual (a, b));

    a.subHits[3] = { 90, 90 }; // sub-hits of a silent step
    EXPECT_TRUE (rowsEqual (a, b));

    // Nonsense lengths from a hostile caller stay inside the 32 steps.
    a.stepCount = 1000;
    // With a's length held to 32, its velocity of 110 on step 20 is heard, while b has no hit
    // there, so the rows differ.
    b.stepCount = -5;
    EXPECT_FALSE (rowsEqual (a, b));
}

TEST_F (PatternHelpers, APatternRowIsTheParsedRowWithItsChancesOrTheDefaultRow)
{
    // Short step text still gives a 16-step row. 'x' parses to velocity 110 and 'g' to 70.
    auto p = pattern ("Rows", "Test", { { 0, "x.g" } });
    p.probabilities[0] = { 50, 100, 25 };
    p.probabilities[2] = { 5, 5, 5 }; // no step string for row 2

    // The row's chances are copied step by step from its probabilities.
    const auto zero = getPatternRow (p, 0);
    EXPECT_EQ (zero.velocity[0], 110);
    EXPECT_EQ (zero.velocity[2], 70);
    EXPECT_EQ (zero.chance[0], 50);
    EXPECT_EQ (zero.chance[2], 25);
    EXPECT_EQ (zero.stepCount, 16);

    // Without step text the row's probabilities are ignored, so every chance stays 100.
    const auto missing = getPatternRow (p, 2);
    EXPECT_EQ (missing.stepCount, 16);
    for (int step = 0; step < Dravo::maxRowSteps; ++step)
    {
        EXPECT_EQ (missing.velocity[step], 0);
        EXPECT_EQ (missing.chance[step], 100) << "a missing row keeps its default chances";
        EXPECT_TRUE (missing.subHits[step].empty());
    }
}

TEST_F (PatternHelpers, LibraryLookupByTrimmedExactNameAndCategory)
{
    // The lookups below need the factory library to be loaded.
    ASSERT_FALSE (model.patternLibrary.empty());
    int backbeat = -1;
    // Finds Backbeat in Basic Patterns by exact name and category.
    for (size_t i = 0; i < model.patternLibrary.size() && backbeat < 0; ++i)
        if (model.patternLibrary[i].name == "Backbeat" && model.patternLibrary[i].section == "Basic Patterns")
            backbeat = (int) i;
    ASSERT_GE (backbeat, 0) << "the factory library holds Backbeat";

    // Other hits and no tags still map back to Backbeat, since the lookup matches only the trimmed
    // name and category.
    auto edited = model.patternLibrary[(size_t) backbeat];
    edited.instruments[0] = "a.a.a.a.a.a.a.a.";
    edited.tags.clear();

    auto initWithAHit = pattern ("Init", "Basic Patterns", { { 0, "x" } });

    struct Case
    {
        const char* what;
        Dravo::PatternData p;
        int index;
    };
    // Matching trims outer whitespace and is otherwise exact. Case changes, a blank name, an empty
    // category or an extra byte after the name all give -1.
    const Case cases[] = {
        { "the factory pattern", model.patternLibrary[(size_t) backbeat], backbeat },
        { "blanks around it", pattern (" Backbeat ", "Basic Patterns\t"), backbeat },
        { "an edited copy", edited, backbeat },
        { "the name in lower case", pattern ("backbeat", "Basic Patterns"), -1 },
        { "the category in lower case", pattern ("Backbeat", "basic patterns"), -1 },
        { "an unknown name", pattern ("No Such Pattern", "Basic Patterns"), -1 },
        { "a blank name", pattern ("   ", "Basic Patterns"), -1 },
        { "an empty category", pattern ("Backbeat", ""), -1 },
        { "invalid UTF-8", pattern ("Backbeat\xff", "Basic Patterns"), -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (findLibraryPatternIndex (model, c.p), c.index) << c.what;

    // "Init" with a hit is not the Init pattern: it is looked up like any other pattern.
    int initInLibrary = -1;
    // The library's own Init pattern if it has one, else -1. A pattern with a hit is not Init, so
    // it goes through the normal lookup instead of giving -2.
    for (size_t i = 0; i < model.patternLibrary.size() && initInLibrary < 0; ++i)
        if (model.patternLibrary[i].name == "Init" && model.patternLibrary[i].section == "Basic Patterns")
            initInLibrary = (int) i;
    EXPECT_EQ (findLibraryPatternIndex (model, initWithAHit), initInLibrary);
}

TEST_F (PatternHelpers, TrimmedEqualityKeepsCaseAndEveryInnerByte)
{
    struct Case
    {
        std::string a, b;
        bool equal;
    };
    // Only outer whitespace is trimmed. Case and inner bytes are compared exactly, and two blank
    // strings are equal because both trim to empty.
    const Case cases[] = {
        { " Verse\t", "Verse", true }, { "Verse", "verse", false },
        { "Ver se", "Verse", false },  { "", "  ", true },
        { "\xff", "\xfe", false },     { "Caf\xc3\xa9 ", "Caf\xc3\xa9", true },
    };
    // Multi-byte text keeps its inner bytes intact, so only the trailing blank is dropped before
    // comparing.
    for (const auto& c : cases)
        EXPECT_EQ (trimmedEquals (c.a, c.b), c.equal) << c.a << " | " << c.b;
}
