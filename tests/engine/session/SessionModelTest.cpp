/*
 * Checks SessionModel's editing state for one pattern and the user pattern library it reads from
 * the per-user folder. Tests load a pattern with loadPattern or loadPatternWithBaseline, then read
 * back getLivePattern, the note layers, the rows and the added steps. The note tests follow how
 * per-choice flags turn into layers and mappings. Library tests write the user patterns file
 * inside a TemporaryHome before constructing a SessionModel, so the model's library reflects that
 * file, and then check places, deletion and saving.
 */
#include "engine/pattern/PatternLibrary.h"
#include "engine/session/SessionModel.h"

#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
// A session model on a fresh, empty per-user folder.
struct FreshModel
{
    // Declared first, so the per-user folder exists before the model is constructed.
    DravoTest::TemporaryHome home;
    SessionModel model;
};

// Two eight-step rows at instrument keys 0 and 1, with a name and section set so that tests can
// clear them.
Dravo::PatternData patternWithRows()
{
    Dravo::PatternData pattern;
    pattern.name = "Groove";
    pattern.section = "Funk";
    pattern.instruments = { { 0, "x...x..." }, { 1, "....x..." } };
    return pattern;
}
} // namespace

TEST (SessionModel, StartsWithInitInOneSection)
{
    FreshModel f;
    const auto live = f.model.getLivePattern();
    EXPECT_EQ (live.name, "Init");
    EXPECT_EQ (live.section, "Basic Patterns");
    EXPECT_TRUE (live.instruments.empty());
    EXPECT_EQ (live.repeatCount, 1);
    EXPECT_EQ (f.model.libraryIndex, -1);

    ASSERT_EQ (f.model.project.sections.size(), 1u);
    const auto& section = f.model.project.sections[0];
    EXPECT_EQ (section.name, "Section 1");
    ASSERT_EQ (section.sequence.patterns.size(), 1u);
    EXPECT_EQ (section.sequence.patterns[0].name, "Init");
    EXPECT_EQ (f.model.project.activeSectionIndex, 0);
    EXPECT_EQ (f.model.project.sectionPlaybackMode, SongMode::loopSection);
    EXPECT_EQ (f.model.profileStore.activeProfileId, "gm_standard");
    EXPECT_EQ (f.model.getActiveSectionDisplayName(), "Section 1");
}

TEST (SessionModel, LoadingNamesAndClampsAndDropsClockDivisions)
{
    FreshModel f;
    ASSERT_GT (f.model.patternLibrary.size(), 3u);
    const auto& third = f.model.patternLibrary[3];

    auto unnamed = patternWithRows();
    unnamed.name.clear();
    unnamed.section.clear();
    unnamed.repeatCount = 12;
    unnamed.clockDivisions = { { 0, 5 } };

    // Library index 3 supplies the name and section the unnamed pattern lacks; a repeat count of
    // 12 is stored as 8, and clock divisions are dropped.
    f.model.loadPatternWithBaseline (unnamed, std::nullopt, 3);
    EXPECT_EQ (f.model.patternName, third.name);
    EXPECT_EQ (f.model.patternCategory, third.section);
    EXPECT_EQ (f.model.repeatCount, 8);
    EXPECT_TRUE (f.model.clockDivisions.empty());
    EXPECT_EQ (f.model.libraryIndex, 3);

    // Without a library index, an unnamed pattern becomes "Custom Pattern" with no category, and a
    // name of "Unknown" also builds as "Custom Pattern".
    f.model.loadPattern (unnamed);
    EXPECT_EQ (f.model.patternName, "Custom Pattern");
    EXPECT_EQ (f.model.patternCategory, "");

    f.model.patternName = "Unknown";
    EXPECT_EQ (f.model.getLivePattern().name, "Custom Pattern");
}

TEST (SessionModel, NoteLayersFollowNotesAndMappings)
{
    FreshModel f;
    f.model.profileStore.activeProfileId = "no_such_profile"; // falls back to the first, General MIDI
    f.model.profileStore.profiles.clear(); // no profile at all: the fallback lists

    auto pattern = patternWithRows();
    // Each row's flags follow its list of note choices: row 1's layer {38, 40} sets the first two
    // of three flags, row 2's unknown 99 falls back to the first flag, row 0's layer {35}
    // overrides mapping 36, and row 3, with only mapping 51, sets the third of six flags.
    pattern.noteLayers = { { 1, { 38, 40 } }, { 2, { 99 } }, { 0, { 35 } } };
    pattern.noteMappings = { { 0, 36 }, { 3, 51 } };
    f.model.loadPattern (pattern);

    const auto layers = f.model.getNoteLayers();
    EXPECT_EQ (layers.at (1), (std::vector<bool> { true, true, false })); // Snare and Elec Snare
    EXPECT_EQ (layers.at (2), (std::vector<bool> { true, false, false, false, false, false })); // 99 unknown: defaults
    EXPECT_EQ (layers.at (0), (std::vector<bool> { false, true })); // the layer wins over the mapping
    EXPECT_EQ (layers.at (3), (std::vector<bool> { false, false, true, false, false, false }));

    EXPECT_EQ (f.model.getInstrumentNote (0), 35);
    f.model.setInstrumentNote (3, 200); // not a choice: nothing changes
    EXPECT_EQ (f.model.getInstrumentNote (3), 51);

    // Clearing every flag of row 3 returns it to its default note, and a row with no choices reads
    // as note 0.
    auto cleared = f.model.getNoteLayers();
    cleared[3].assign (6, false);
    f.model.setNoteLayers (cleared);
    EXPECT_EQ (f.model.getInstrumentNote (3), 47) << "no flag set: the row's default note";
    EXPECT_EQ (f.model.getInstrumentNote (9), 0);

    // The built pattern writes a row's layer as its flagged notes and its mapping as the first of
    // them, and it omits a row whose flags are all clear.
    const auto built = f.model.getLivePattern();
    EXPECT_EQ (built.noteLayers.at (1), (std::vector<int> { 38, 40 }));
    EXPECT_EQ (built.noteMappings.at (1), 38);
    EXPECT_EQ (built.noteLayers.count (3), 0u);
}

TEST (SessionModel, BuiltPatternsCarryChancesOnlyWhenNeeded)
{
    FreshModel f;
    auto pattern = patternWithRows();
    // Only row 1 has a chance below 100, so only it carries probabilities into the built pattern,
    // at its 16 steps.
    pattern.probabilities[1] = std::vector<int> (16, 100);
    pattern.probabilities[1][4] = 50;
    f.model.loadPattern (pattern);

    const auto built = f.model.getLivePattern();
    EXPECT_EQ (built.probabilities.count (0), 0u);
    ASSERT_EQ (built.probabilities.at (1).size(), 16u);
    EXPECT_EQ (built.probabilities.at (1)[4], 50);
    EXPECT_EQ (built.instruments.at (0), "x...x..........."); // written at the row's step count
}

TEST (SessionModel, RowsAndAddedSteps)
{
    FreshModel f;
    // Added steps are hits in the live pattern that the baseline lacks: row 0 gains step 2
    // (x.x.x... against x...x...), the new row 4 gains step 0, and the unchanged row 1 gets no
    // entry.
    auto baseline = patternWithRows();
    auto live = baseline;
    live.instruments[0] = "x.x.x...";
    live.instruments[4] = "x";
    f.model.loadPatternWithBaseline (live, baseline, -1);

    EXPECT_EQ (f.model.addedSteps.at (0), (std::set<int> { 2 }));
    EXPECT_EQ (f.model.addedSteps.at (4), (std::set<int> { 0 }));
    EXPECT_EQ (f.model.addedSteps.count (1), 0u);

    EXPECT_TRUE (f.model.hasInstrumentRow (0));
    EXPECT_FALSE (f.model.hasInstrumentRow (5));
    // A row the pattern lacks reads as a 16-step row with zero velocity and full chance.
    const auto absent = f.model.getInstrumentRow (5);
    EXPECT_EQ (absent.stepCount, 16);
    EXPECT_EQ (absent.velocity[0], 0);
    EXPECT_EQ (absent.chance[15], 100);
    EXPECT_EQ (f.model.getRowStepCount (5), 16);
}

TEST (SessionModel, CopyingLayersByNoteAddsSavedVariantsOnlyToFactoryKits)
{
    FreshModel f;
    // General MIDI's row 0 choices are the source; note 51 is not among them.
    SessionModel::NoteLayerMap source { { 0, { true, true } } };
    const SessionModel::RowNotes sourceNotes { { 0, { 51, 36 } } };

    // Note 51 is not among the factory kit's row 0 choices, so it is appended with a "Saved MIDI"
    // label and flagged along with 36.
    f.model.setNoteLayersFromNotes (source, sourceNotes);
    const auto& choices = f.model.getNoteChoices (0);
    ASSERT_FALSE (choices.empty());
    EXPECT_EQ (choices.back().note, 51);
    EXPECT_EQ (choices.back().label, "Saved MIDI 51");
    const auto notes = f.model.getLivePattern().noteLayers.at (0);
    EXPECT_NE (std::find (notes.begin(), notes.end(), 51), notes.end());
    EXPECT_NE (std::find (notes.begin(), notes.end(), 36), notes.end());

    // A user kit whose row 0 offers only note 36 gains no choice for 51, so the row's single flag
    // stays clear.
    DeviceProfiles::DeviceProfile user;
    user.id = "user_kit";
    user.isFactory = false;
    user.instruments[0].variants = { { 36, "Kick", true } };
    f.model.profileStore.profiles.push_back (user);
    f.model.profileStore.activeProfileId = "user_kit";
    f.model.setNoteLayersFromNotes ({ { 0, { true } } }, { { 0, { 51 } } });
    EXPECT_EQ (f.model.getNoteLayers().at (0), (std::vector<bool> { false }));
}

TEST (SessionModel, EnsureNoteChoicesResizesLayers)
{
    FreshModel f;
    // Notes 100 and 101 are not yet choices for row 2; the call adds them and widens both the live
    // and the baseline flag lists to the new count.
    f.model.ensureNoteChoices ({ { 2, { 43, 100, 101 } } });
    const auto count = f.model.getNoteChoices (2).size();
    EXPECT_EQ (f.model.getNoteLayers().at (2).size(), count);
    EXPECT_EQ (f.model.baselineNoteLayers.at (2).size(), count);
    EXPECT_EQ (f.model.getNoteChoices (2)[count - 1].note, 101);
}

TEST (PatternLibrary, UserPatternsFollowTheFactoryListAndCanBeDeleted)
{
    DravoTest::TemporaryHome home;
    const auto file = Dravo::getUserPatternsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // There are six entries: a factory name repeated, a blank name, a bad chance list, a bare
    // number, an unsectioned pattern and a case-and-space variant of the first. Only positions 0,
    // 4 and 5 load, so three user entries follow the factory ones.
    file.replaceWithText (R"([{"name":"Four on the Floor","section":"Basic Patterns","instruments":{"BD":"x"}},
                             {"name":"  ","instruments":{"BD":"x"}},
                             {"name":"Bad","instruments":{"BD":"x"},"probabilities":{"BD":[3]}},
                             7,
                             {"name":"Mine","instruments":{"SN":"x"}},
                             {"name":"four on the floor ","section":" basic patterns","instruments":{"CH":"x"}}])");

    SessionModel model;
    const int factory = (int) Dravo::loadFactoryPatterns().size();
    ASSERT_EQ ((int) model.patternLibrary.size(), factory + 3);
    EXPECT_FALSE (model.isUserPattern (factory - 1));
    EXPECT_TRUE (model.isUserPattern (factory));
    EXPECT_TRUE (model.isUserPattern (factory + 2));
    EXPECT_FALSE (model.isUserPattern (factory + 3));
    EXPECT_FALSE (model.isUserPattern (-1));
    // Mine has no section, so it is filed under User.
    EXPECT_EQ (model.patternLibrary[(size_t) factory + 1].section, "User");

    const auto categories = model.getPatternCategories();
    EXPECT_TRUE (std::is_sorted (categories.begin(), categories.end()));
    EXPECT_NE (std::find (categories.begin(), categories.end(), "User"), categories.end());

    EXPECT_FALSE (model.getUserPatternPlace (factory - 1).has_value());
    const auto first = model.getUserPatternPlace (factory);
    ASSERT_TRUE (first.has_value());
    EXPECT_EQ (first->position, 0);
    EXPECT_EQ (model.getUserPatternPlace (factory + 1)->position, 4) << "places count the entries the reader skips";
    EXPECT_EQ (model.getUserPatternPlace (factory + 1)->section, "User");

    EXPECT_TRUE (model.deleteUserPattern (*first).written); // only the one chosen goes
    ASSERT_EQ ((int) model.patternLibrary.size(), factory + 2);
    EXPECT_EQ (model.patternLibrary[(size_t) factory].name, "Mine");
    EXPECT_EQ (model.patternLibrary[(size_t) factory + 1].name, "four on the floor ") << "alike only when case is ignored";
    EXPECT_EQ (model.patternLibrary[0].name, "Four on the Floor") << "the factory list is never edited";
    EXPECT_FALSE (model.deleteUserPattern (*first).written) << "gone already";
    // A place whose position and name match no loaded entry writes nothing and leaves the library
    // as it was.
    EXPECT_FALSE (model.deleteUserPattern ({ 3, "Nothing", "User" }).written);
    EXPECT_EQ ((int) model.patternLibrary.size(), factory + 2);
}

TEST (PatternLibrary, SavedFileIsOneLineAndReadsBackEqual)
{
    DravoTest::TemporaryHome home;
    auto pattern = patternWithRows();
    // Every optional field is set, so the round trip covers chances, layers, mappings, clock
    // divisions and repeat count.
    pattern.probabilities[0] = std::vector<int> (16, 25);
    pattern.noteLayers[0] = { 36, 35 };
    pattern.noteMappings[0] = 36;
    pattern.clockDivisions[1] = 4;
    pattern.repeatCount = 2;

    ASSERT_TRUE (Dravo::saveUserPatterns ({ pattern, patternWithRows() }));
    const auto text = Dravo::getUserPatternsFile().loadFileAsString();
    // The saved JSON contains no carriage return or line feed.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_EQ (Dravo::loadUserPatterns(), (std::vector<Dravo::PatternData> { pattern, patternWithRows() }));
}

TEST (PatternLibrary, UnreadableFilesReadEmptyAndAreNeverOverwrittenByDelete)
{
    DravoTest::TemporaryHome home;
    const auto file = Dravo::getUserPatternsFile();
    file.getParentDirectory().createDirectory();

    // Three unreadable texts: an object instead of a list, text that is not JSON, and 400000
    // nested open brackets.
    for (const auto& text : { juce::String ("{\"name\":\"x\"}"), juce::String ("not json"), juce::String::repeatedString ("[", 400000) })
    {
        file.replaceWithText (text);
        std::vector<Dravo::PatternData> patterns;
        EXPECT_EQ (Dravo::readUserPatterns (patterns), Dravo::UserPatternsRead::unreadable);
        EXPECT_TRUE (Dravo::loadUserPatterns().empty());

        // A model built over an unreadable file refuses the delete and leaves the file's text
        // unchanged.
        SessionModel model;
        EXPECT_FALSE (model.deleteUserPattern ({ 0, "x", "User" }).written);
        EXPECT_EQ (file.loadFileAsString(), text);
    }
}
