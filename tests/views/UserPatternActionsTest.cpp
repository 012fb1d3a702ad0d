// Saving, renaming and deleting user patterns as the window does it, in a temporary home: the
// statuses, what "user_patterns.json" holds afterwards, the reloaded library, what a second
// instance reads, and files that cannot be read, which are refused and left byte for byte.
#include "views/UserPatternActions.h"

#include "engine/pattern/PatternJson.h"
#include "kit/platform/SafeJson.h"
#include "tests/views/PatternLibraryHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

using DravoTest::userPattern;

namespace
{
namespace Actions = UserPatternActions;

// "name|category" of every entry of the stored file, in order.
juce::StringArray storedEntries()
{
    juce::StringArray entries;
    const auto json = zavrok::parseJsonSafely (Dravo::getUserPatternsFile().loadFileAsString());
    if (const auto* list = json.getArray())
        for (const auto& entry : *list)
            entries.add (entry["name"].toString() + "|" + entry["section"].toString());
    return entries;
}

juce::StringArray libraryUserEntries (const SessionModel& model)
{
    juce::StringArray entries;
    for (int i = 0; i < (int) model.patternLibrary.size(); ++i)
        if (model.isUserPattern (i))
            entries.add (juce::String (model.patternLibrary[(size_t) i].name) + "|"
                         + juce::String (model.patternLibrary[(size_t) i].section));
    return entries;
}

Dravo::PatternData slotPattern()
{
    Dravo::PatternData pattern;
    pattern.name = "Slot Groove";
    pattern.section = "House";
    pattern.instruments[0] = "x...x...x...x...";
    pattern.instruments[1] = "....x.......x...";
    pattern.repeatCount = 2;
    return pattern;
}

const juce::String twoPatterns = "[" + userPattern ("Late Night", "House") + "," + userPattern ("Kick Study", "User") + "]";
} // namespace

TEST (UserPatternActions, SavingRefusesBlanksAndOtherwiseStoresAppendsOrOverwrites)
{
    struct Case
    {
        const char* what;
        juce::String name, category;
        juce::String status;
        bool succeeded;
        juce::StringArray stored;
    };
    const Case cases[] = {
        { "a blank name", "  ", "House", "Status: User pattern name required", false, { "Late Night|House", "Kick Study|User" } },
        { "a blank category", "Groove", " ", "Status: User pattern category required", false, { "Late Night|House", "Kick Study|User" } },
        { "a new name is appended, trimmed",
          " Groove ",
          " Disco ",
          "Status: User pattern saved - Groove",
          true,
          { "Late Night|House", "Kick Study|User", "Groove|Disco" } },
        { "the same name and category in other case overwrites",
          "late night",
          "HOUSE",
          "Status: User pattern saved - late night",
          true,
          { "late night|HOUSE", "Kick Study|User" } },
        { "the same name in another category is another pattern",
          "Late Night",
          "Techno",
          "Status: User pattern saved - Late Night",
          true,
          { "Late Night|House", "Kick Study|User", "Late Night|Techno" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DravoTest::ModelInHome h (twoPatterns);
        const auto outcome = Actions::save (*h.model, slotPattern(), c.name, c.category);
        EXPECT_EQ (outcome.status, c.status);
        EXPECT_EQ (outcome.succeeded, c.succeeded);
        EXPECT_EQ (outcome.colour.getARGB(), c.succeeded ? 0xff8bd5cau : 0xfff5a97fu);
        EXPECT_EQ (storedEntries(), c.stored);
        EXPECT_EQ (libraryUserEntries (*h.model), c.stored) << "the library is reloaded";

        if (c.succeeded)
        {
            ASSERT_GE (outcome.libraryIndex, 0);
            const auto& saved = h.model->patternLibrary[(size_t) outcome.libraryIndex];
            EXPECT_TRUE (h.model->isUserPattern (outcome.libraryIndex));
            EXPECT_EQ (saved.instruments, slotPattern().instruments) << "the slot's steps are stored";
            EXPECT_EQ (saved.repeatCount, 2);

            SessionModel second; // another instance of the same user
            EXPECT_EQ (libraryUserEntries (second), c.stored);
        }
    }
}

TEST (UserPatternActions, SavingIntoAMissingFileCreatesIt)
{
    DravoTest::ModelInHome h;
    ASSERT_FALSE (Dravo::getUserPatternsFile().exists());
    const auto outcome = Actions::save (*h.model, slotPattern(), "First", "User");
    EXPECT_TRUE (outcome.succeeded);
    EXPECT_EQ (storedEntries(), juce::StringArray ("First|User"));
    EXPECT_EQ (outcome.libraryIndex, DravoTest::ModelInHome::factoryCount());
}

TEST (UserPatternActions, AFileThatCannotBeReadIsNeverWrittenOver)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    };
    const Case cases[] = {
        { "broken JSON", [] (const juce::File& f) { f.replaceWithText ("[{\"name\":\"Late Night\",\"section\":\"House\""); } },
        { "an object, not a list", [] (const juce::File& f) { f.replaceWithText ("{\"name\":\"Late Night\"}"); } },
        { "deep nesting", [] (const juce::File& f) { f.replaceWithText (juce::String::repeatedString ("[", 100000)); } },
        { "a byte-order mark before broken JSON",
          [] (const juce::File& f) {
              const char bytes[] = { (char) 0xef, (char) 0xbb, (char) 0xbf, '[', '{', '}' };
              f.replaceWithData (bytes, sizeof (bytes));
          } },
        { "larger than the reader takes",
          [] (const juce::File& f) {
              juce::FileOutputStream out (f);
              out.writeRepeatedByte (' ', Dravo::maxUserPatternsFileBytes + 1);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DravoTest::ModelInHome h;
        const auto file = Dravo::getUserPatternsFile();
        file.getParentDirectory().createDirectory();
        c.make (file);
        juce::MemoryBlock before;
        file.loadFileAsData (before);

        const auto saved = Actions::save (*h.model, slotPattern(), "Groove", "User");
        EXPECT_EQ (saved.status, "Status: Could not save user pattern");
        EXPECT_FALSE (saved.succeeded);
        const auto renamed = Actions::rename (*h.model, { "Late Night", "House" }, "Night", "House");
        EXPECT_EQ (renamed.status, "Status: Could not rename user pattern");
        const auto removed = Actions::remove (*h.model, { "Late Night", "House" });
        EXPECT_EQ (removed.status, "Status: Could not delete user pattern");
        EXPECT_EQ (removed.colour.getARGB(), 0xfff5a97fu);

        juce::MemoryBlock after;
        file.loadFileAsData (after);
        EXPECT_TRUE (after == before) << "the file stays as it was";
    }
}

TEST (UserPatternActions, AFileWhoseTextsTheReaderCutsIsListedCutAndNeverWrittenOver)
{
    // Two names that differ only after the bytes the reader keeps, and the other texts it cuts.
    const auto longText = juce::String::repeatedString ("x", (int) Dravo::maxReadNameBytes);
    juce::StringArray manyTags;
    for (int i = 0; i <= (int) Dravo::maxPatternTags; ++i)
        manyTags.add ("\"tag " + juce::String (i) + "\"");
    struct Case
    {
        const char* what;
        juce::String entries;
    };
    const Case cases[] = {
        { "two names alike in their first kilobyte", userPattern (longText + "A", "House") + "," + userPattern (longText + "B", "House") },
        { "a category beyond a kilobyte", userPattern ("Long Category", longText + "C") },
        { "a tag beyond a kilobyte", userPattern ("Long Tag", "House", ",\"tags\":[\"" + longText + "T\"]") },
        { "more tags than are kept", userPattern ("Many Tags", "House", ",\"tags\":[" + manyTags.joinIntoString (",") + "]") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DravoTest::ModelInHome h ("[" + userPattern ("Late Night", "House") + "," + c.entries + "]");
        const auto file = Dravo::getUserPatternsFile();
        juce::MemoryBlock before;
        file.loadFileAsData (before);

        std::vector<Dravo::PatternData> patterns;
        EXPECT_EQ (Dravo::readUserPatterns (patterns), Dravo::UserPatternsRead::cut);
        EXPECT_EQ (libraryUserEntries (*h.model).size(), (int) patterns.size()) << "listed, cut where shown";
        EXPECT_EQ (libraryUserEntries (*h.model)[0], "Late Night|House");

        EXPECT_FALSE (Actions::save (*h.model, slotPattern(), "Groove", "User").succeeded);
        EXPECT_FALSE (Actions::save (*h.model, slotPattern(), "Late Night", "House").succeeded);
        EXPECT_FALSE (Actions::rename (*h.model, { "Late Night", "House" }, "Night", "House").succeeded);
        EXPECT_EQ (Actions::remove (*h.model, { "Late Night", "House" }).status, "Status: Could not delete user pattern");

        juce::MemoryBlock after;
        file.loadFileAsData (after);
        EXPECT_TRUE (after == before) << "the file stays as it was, every text whole";
    }

    // At the limits nothing is cut, and the file is written as usual.
    DravoTest::ModelInHome h ("[" + userPattern (longText, longText) + "]");
    std::vector<Dravo::PatternData> patterns;
    EXPECT_EQ (Dravo::readUserPatterns (patterns), Dravo::UserPatternsRead::ok);
    EXPECT_TRUE (Actions::save (*h.model, slotPattern(), "Groove", "User").succeeded);
    EXPECT_EQ (storedEntries(), juce::StringArray (longText + "|" + longText, "Groove|User"));
}

TEST (UserPatternActions, RenamingKeepsTheOrderAndReplacesAPatternOfTheNewName)
{
    struct Case
    {
        const char* what;
        Actions::Identity old;
        juce::String name, category;
        juce::String status;
        juce::StringArray stored;
    };
    const juce::String three
        = "[" + userPattern ("Late Night", "House") + "," + userPattern ("Kick Study", "User") + "," + userPattern ("Dawn", "House") + "]";
    const Case cases[] = {
        { "a new name",
          { "Late Night", "House" },
          " Midnight ",
          "Disco",
          "Status: User pattern renamed - Midnight",
          { "Midnight|Disco", "Kick Study|User", "Dawn|House" } },
        { "onto an existing name, which goes",
          { "Late Night", "House" },
          "dawn",
          "house",
          "Status: User pattern renamed - dawn",
          { "dawn|house", "Kick Study|User" } },
        { "found ignoring case and blanks",
          { " kick study ", "user" },
          "Kick Study 2",
          "User",
          "Status: User pattern renamed - Kick Study 2",
          { "Late Night|House", "Kick Study 2|User", "Dawn|House" } },
        { "no such pattern",
          { "Gone", "House" },
          "Other",
          "House",
          "Status: Could not rename user pattern",
          { "Late Night|House", "Kick Study|User", "Dawn|House" } },
        { "a blank new name",
          { "Dawn", "House" },
          " ",
          "House",
          "Status: Could not rename user pattern",
          { "Late Night|House", "Kick Study|User", "Dawn|House" } },
        { "a blank new category",
          { "Dawn", "House" },
          "Dusk",
          "",
          "Status: Could not rename user pattern",
          { "Late Night|House", "Kick Study|User", "Dawn|House" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DravoTest::ModelInHome h (three);
        const auto outcome = Actions::rename (*h.model, c.old, c.name, c.category);
        EXPECT_EQ (outcome.status, c.status);
        EXPECT_EQ (storedEntries(), c.stored);
        EXPECT_EQ (libraryUserEntries (*h.model), c.stored);
        if (outcome.succeeded)
        {
            EXPECT_EQ (outcome.colour.getARGB(), 0xff8bd5cau);
            EXPECT_EQ (juce::String (h.model->patternLibrary[(size_t) outcome.libraryIndex].name), c.name.trim());
        }
    }
}

TEST (UserPatternActions, DeletingRemovesEveryMatchAndSaysWhich)
{
    const juce::String file = "[" + userPattern ("Late Night", "House") + "," + userPattern ("late night", "house") + ","
        + userPattern ("Kick Study", "User") + "]";
    DravoTest::ModelInHome h (file);
    const int first = DravoTest::ModelInHome::factoryCount();

    const auto identity = Actions::identify (*h.model, first);
    ASSERT_TRUE (identity.has_value());
    EXPECT_EQ (identity->name, "Late Night");
    EXPECT_EQ (identity->category, "House");
    EXPECT_EQ (Actions::deleteQuestion (*identity), "Delete \"Late Night\" from saved patterns?");

    const auto outcome = Actions::remove (*h.model, *identity);
    EXPECT_EQ (outcome.status, "Status: User pattern deleted - Late Night");
    EXPECT_EQ (outcome.colour.getARGB(), 0xff8bd5cau);
    EXPECT_EQ (storedEntries(), juce::StringArray ("Kick Study|User"));
    EXPECT_EQ (libraryUserEntries (*h.model), juce::StringArray ("Kick Study|User"));

    const auto again = Actions::remove (*h.model, *identity);
    EXPECT_EQ (again.status, "Status: Could not delete user pattern");
    EXPECT_EQ (storedEntries(), juce::StringArray ("Kick Study|User"));

    // Only user patterns with a name and a category have an identity.
    EXPECT_FALSE (Actions::identify (*h.model, 0).has_value()) << "a factory pattern";
    EXPECT_FALSE (Actions::identify (*h.model, -2).has_value());
    EXPECT_FALSE (Actions::identify (*h.model, (int) h.model->patternLibrary.size()).has_value());
}

TEST (UserPatternActions, AnotherInstanceSeesTheChangeWhenItNextLooks)
{
    DravoTest::ModelInHome h (twoPatterns);
    SessionModel other; // a second instance of the same user, started before the changes

    struct Step
    {
        const char* what;
        std::function<Actions::Outcome()> change;
        juce::StringArray seen;
    };
    const Step steps[] = {
        { "a save",
          [&] { return Actions::save (*h.model, slotPattern(), "Groove", "Disco"); },
          { "Late Night|House", "Kick Study|User", "Groove|Disco" } },
        { "a rename",
          [&] {
              return Actions::rename (*h.model, { "Groove", "Disco" }, "Groove 2", "Disco");
          },
          { "Late Night|House", "Kick Study|User", "Groove 2|Disco" } },
        { "a delete",
          [&] {
              return Actions::remove (*h.model, { "Late Night", "House" });
          },
          { "Kick Study|User", "Groove 2|Disco" } },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        ASSERT_TRUE (step.change().succeeded);
        EXPECT_TRUE (Actions::reloadIfChangedElsewhere (other));
        EXPECT_EQ (libraryUserEntries (other), step.seen);
        EXPECT_FALSE (Actions::reloadIfChangedElsewhere (other)) << "nothing new the second time";
        EXPECT_FALSE (Actions::reloadIfChangedElsewhere (*h.model)) << "the instance that changed it has reloaded already";
    }
}
