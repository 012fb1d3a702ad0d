// Saving, renaming and deleting user patterns as the window does it, in a temporary home: the
// statuses, what "user_patterns.json" holds afterwards (every entry but the one changed as it
// was), the reloaded library, what a second instance reads, two processes saving at once, and
// files that cannot be read whole, which are refused with the reason and left byte for byte.
#include "views/UserPatternActions.h"

#include "engine/pattern/PatternJson.h"
#include "kit/platform/JsonWriting.h"
#include "kit/platform/SafeJson.h"
#include "tests/support/LockHeldElsewhere.h"
#include "tests/views/PatternLibraryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/wait.h>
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

// Each element of the stored array as one line of JSON, in order.
juce::StringArray storedElements()
{
    juce::StringArray elements;
    const auto json = zavrok::parseJsonSafely (Dravo::getUserPatternsFile().loadFileAsString());
    if (const auto* list = json.getArray())
        for (const auto& element : *list)
            elements.add (zavrok::jsonText (element, true, 15));
    return elements;
}

juce::MemoryBlock storedBytes()
{
    juce::MemoryBlock bytes;
    Dravo::getUserPatternsFile().loadFileAsData (bytes);
    return bytes;
}

// The identity the window takes from the browser for the first user pattern listed with exactly
// that name and category.
Actions::Identity listed (const SessionModel& model, const juce::String& name, const juce::String& category)
{
    for (int i = 0; i < (int) model.patternLibrary.size(); ++i)
        if (model.isUserPattern (i) && juce::String (model.patternLibrary[(size_t) i].name) == name
            && juce::String (model.patternLibrary[(size_t) i].section) == category)
            if (const auto identity = Actions::identify (model, i))
                return *identity;
    ADD_FAILURE() << "not listed: " << name << "|" << category;
    return {};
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
        { "a name longer than the reader keeps",
          juce::String::repeatedString ("x", (int) Dravo::maxReadNameBytes) + "A",
          "House",
          "Status: Could not save user pattern - the name is longer than 1024 bytes",
          false,
          { "Late Night|House", "Kick Study|User" } },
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

TEST (UserPatternActions, AFileThatCannotBeReadIsNeverWrittenOverAndTheRefusalSaysWhy)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
        juce::String why; // how the reason begins
    };
    const Case cases[] = {
        { "broken JSON", [] (const juce::File& f) { f.replaceWithText ("[{\"name\":\"Late Night\",\"section\":\"House\""); },
          "user_patterns.json is not valid JSON (" },
        { "an object, not a list", [] (const juce::File& f) { f.replaceWithText ("{\"name\":\"Late Night\"}"); },
          "user_patterns.json does not hold a JSON list" },
        { "deep nesting", [] (const juce::File& f) { f.replaceWithText (juce::String::repeatedString ("[", 100000)); },
          "user_patterns.json is not valid JSON (JSON is nested too deeply)" },
        { "a byte-order mark before broken JSON",
          [] (const juce::File& f) {
              const char bytes[] = { (char) 0xef, (char) 0xbb, (char) 0xbf, '[', '{', '}' };
              f.replaceWithData (bytes, sizeof (bytes));
          },
          "user_patterns.json is not valid JSON (" },
        { "a NaN, which JSON has no word for",
          [] (const juce::File& f) { f.replaceWithText ("[" + userPattern ("Late Night", "House", ",\"tempo\":NaN") + "]"); },
          "user_patterns.json is not valid JSON (" },
        { "larger than the reader takes",
          [] (const juce::File& f) {
              juce::FileOutputStream out (f);
              out.writeRepeatedByte (' ', Dravo::maxUserPatternsFileBytes + 1);
          },
          "user_patterns.json is larger than 32 MB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DravoTest::ModelInHome h;
        const auto file = Dravo::getUserPatternsFile();
        file.getParentDirectory().createDirectory();
        c.make (file);
        const auto before = storedBytes();

        // As listed before another program broke the file.
        const Actions::Identity late { "Late Night", "House", { 0, "Late Night", "House" } };
        const auto saved = Actions::save (*h.model, slotPattern(), "Groove", "User");
        EXPECT_TRUE (saved.status.startsWith ("Status: Could not save user pattern - " + c.why)) << saved.status;
        EXPECT_FALSE (saved.succeeded);
        const auto renamed = Actions::rename (*h.model, late, "Night", "House");
        EXPECT_TRUE (renamed.status.startsWith ("Status: Could not rename user pattern - " + c.why)) << renamed.status;
        const auto removed = Actions::remove (*h.model, late);
        EXPECT_TRUE (removed.status.startsWith ("Status: Could not delete user pattern - " + c.why)) << removed.status;
        EXPECT_EQ (removed.colour.getARGB(), 0xfff5a97fu);

        EXPECT_TRUE (storedBytes() == before) << "the file stays as it was";
    }
}

TEST (UserPatternActions, AFileWhoseTextsTheReaderCutsIsListedCutAndNeverWrittenOver)
{
    // Two names that differ only after the bytes the reader keeps, and the other texts it cuts.
    const auto longText = juce::String::repeatedString ("x", (int) Dravo::maxReadNameBytes);
    const auto shownLong = "\"" + longText.substring (0, 40) + "...\"";
    juce::StringArray manyTags;
    for (int i = 0; i <= (int) Dravo::maxPatternTags; ++i)
        manyTags.add ("\"tag " + juce::String (i) + "\"");
    const auto late = userPattern ("Late Night", "House");
    struct Case
    {
        const char* what;
        juce::String entries;
        juce::String why;
    };
    const Case cases[] = {
        { "two names alike in their first kilobyte",
          late + "," + userPattern (longText + "A", "House") + "," + userPattern (longText + "B", "House"),
          "entry 2 " + shownLong + ": its name is longer than 1024 bytes" },
        { "a category beyond a kilobyte", late + "," + userPattern ("Long Category", longText + "C"),
          "entry 2 \"Long Category\": its category is longer than 1024 bytes" },
        { "a tag beyond a kilobyte", late + "," + userPattern ("Long Tag", "House", ",\"tags\":[\"short\",\"" + longText + "T\"]"),
          "entry 2 \"Long Tag\": tag 2 is longer than 1024 bytes" },
        { "more tags than are kept", late + "," + userPattern ("Many Tags", "House", ",\"tags\":[" + manyTags.joinIntoString (",") + "]"),
          "entry 2 \"Many Tags\": it has more than 64 different tags" },
        { "the first entry cut and the last one short", userPattern (longText + "A", "House") + "," + late,
          "entry 1 " + shownLong + ": its name is longer than 1024 bytes" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DravoTest::ModelInHome h ("[" + c.entries + "]");
        const auto before = storedBytes();

        std::vector<Dravo::PatternData> patterns;
        EXPECT_EQ (Dravo::readUserPatterns (patterns), Dravo::UserPatternsRead::cut);
        EXPECT_EQ (libraryUserEntries (*h.model).size(), (int) patterns.size()) << "listed, cut where shown";
        EXPECT_TRUE (libraryUserEntries (*h.model).contains ("Late Night|House"));

        const auto identity = listed (*h.model, "Late Night", "House");
        EXPECT_EQ (Actions::save (*h.model, slotPattern(), "Groove", "User").status, "Status: Could not save user pattern - " + c.why);
        EXPECT_EQ (Actions::save (*h.model, slotPattern(), "Late Night", "House").status, "Status: Could not save user pattern - " + c.why);
        EXPECT_EQ (Actions::rename (*h.model, identity, "Night", "House").status, "Status: Could not rename user pattern - " + c.why);
        EXPECT_EQ (Actions::remove (*h.model, identity).status, "Status: Could not delete user pattern - " + c.why);

        EXPECT_TRUE (storedBytes() == before) << "the file stays as it was, every text whole";
    }
}

// Texts and tags the reader leaves out without losing anything: blank and repeated tags, white
// space beyond the limit. Such a file is written as usual, and the entry stays as it was.
TEST (UserPatternActions, AFileThatLosesNothingIsWrittenAsUsual)
{
    const auto longText = juce::String::repeatedString ("x", (int) Dravo::maxReadNameBytes);
    juce::StringArray sixtyFour;
    for (int i = 0; i < (int) Dravo::maxPatternTags; ++i)
        sixtyFour.add ("\"tag " + juce::String (i) + "\"");
    const auto tags = sixtyFour.joinIntoString (",");
    const juce::String cases[] = {
        userPattern ("Texts at the limit", longText, ",\"tags\":[\"" + longText + "\"]"),
        userPattern ("A 65th tag repeated", "House", ",\"tags\":[" + tags + ",\"tag 3\"]"),
        userPattern ("A 65th tag blank", "House", ",\"tags\":[" + tags + ",\"  \"]"),
        userPattern ("A repeat among ten", "House", ",\"tags\":[\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\",\"a\"]"),
        userPattern (longText + "   ", "House"),
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE (entry.substring (0, 60));
        DravoTest::ModelInHome h ("[" + entry + "]");
        const auto before = storedElements();
        std::vector<Dravo::PatternData> patterns;
        EXPECT_EQ (Dravo::readUserPatterns (patterns), Dravo::UserPatternsRead::ok);

        const auto outcome = Actions::save (*h.model, slotPattern(), "Groove", "User");
        EXPECT_EQ (outcome.status, "Status: User pattern saved - Groove");
        const auto after = storedElements();
        ASSERT_EQ (after.size(), 2);
        EXPECT_EQ (after[0], before[0]) << "the entry stays as it was";
    }
}

TEST (UserPatternActions, RenamingKeepsTheOrderAndNeverDropsAnotherPattern)
{
    struct Case
    {
        const char* what;
        juce::String oldName;
        juce::String name, category;
        juce::String status;
        juce::StringArray stored;
    };
    const juce::String three
        = "[" + userPattern ("Late Night", "House") + "," + userPattern ("Kick Study", "User") + "," + userPattern ("Dawn", "House") + "]";
    const juce::StringArray unchanged { "Late Night|House", "Kick Study|User", "Dawn|House" };
    const Case cases[] = {
        { "a new name",
          "Late Night",
          " Midnight ",
          "Disco",
          "Status: User pattern renamed - Midnight",
          { "Midnight|Disco", "Kick Study|User", "Dawn|House" } },
        { "its own name in other letters",
          "Dawn",
          "DAWN",
          "house",
          "Status: User pattern renamed - DAWN",
          { "Late Night|House", "Kick Study|User", "DAWN|house" } },
        { "onto another pattern's name: refused, that pattern stays", "Late Night", "dawn", "house",
          "Status: Could not rename user pattern - \"Dawn\" in \"House\" is saved already", unchanged },
        { "a blank new name", "Dawn", " ", "House", "Status: Could not rename user pattern", unchanged },
        { "a blank new category", "Dawn", "Dusk", "", "Status: Could not rename user pattern", unchanged },
        { "a category longer than the reader keeps", "Dawn", "Dusk",
          juce::String::repeatedString ("x", (int) Dravo::maxReadNameBytes) + "A",
          "Status: Could not rename user pattern - the category is longer than 1024 bytes", unchanged },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DravoTest::ModelInHome h (three);
        const auto old = listed (*h.model, c.oldName, "House");
        const auto outcome = Actions::rename (*h.model, old, c.name, c.category);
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

TEST (UserPatternActions, DeletingRemovesOnlyTheOneChosenAndSaysWhich)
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
    const juce::StringArray rest { "late night|house", "Kick Study|User" };
    EXPECT_EQ (storedEntries(), rest) << "the pattern alike only when case is ignored stays";
    EXPECT_EQ (libraryUserEntries (*h.model), rest);

    const auto again = Actions::remove (*h.model, *identity);
    EXPECT_EQ (again.status, "Status: Could not delete user pattern - \"Late Night\" is no longer in user_patterns.json");
    EXPECT_EQ (storedEntries(), rest);

    // Only user patterns with a name and a category have an identity.
    EXPECT_FALSE (Actions::identify (*h.model, 0).has_value()) << "a factory pattern";
    EXPECT_FALSE (Actions::identify (*h.model, -2).has_value());
    EXPECT_FALSE (Actions::identify (*h.model, (int) h.model->patternLibrary.size()).has_value());
}

// Another instance changed the file after this one listed it: a pattern that moved is still
// found by its exact name and category; one that went, or that has twins none of them at its
// place, is refused.
TEST (UserPatternActions, APatternChangedElsewhereIsFoundByItsExactNameOrRefused)
{
    const juce::String file = "[" + userPattern ("Late Night", "House") + "," + userPattern ("Dawn", "House") + "]";
    DravoTest::ModelInHome h (file);
    const auto dawn = listed (*h.model, "Dawn", "House");
    const auto late = listed (*h.model, "Late Night", "House");

    SessionModel other;
    ASSERT_TRUE (Actions::remove (other, listed (other, "Late Night", "House")).succeeded);
    EXPECT_EQ (Actions::rename (*h.model, dawn, "Dusk", "House").status, "Status: User pattern renamed - Dusk") << "moved up one";
    EXPECT_EQ (Actions::rename (*h.model, late, "Night", "House").status,
               "Status: Could not rename user pattern - \"Late Night\" is no longer in user_patterns.json");

    DravoTest::writeUserPatternsFile ("[" + userPattern ("Dusk", "House") + "," + userPattern ("Odd", "User") + ","
                                      + userPattern ("Odd", "User") + "]");
    const auto twin = Actions::Identity { "Odd", "User", { 0, "Odd", "User" } };
    EXPECT_EQ (Actions::remove (*h.model, twin).status,
               "Status: Could not delete user pattern - user_patterns.json changed since \"Odd\" was listed");
    EXPECT_EQ (storedEntries(), juce::StringArray ({ "Dusk|House", "Odd|User", "Odd|User" }));
}

// An entry the reader skips or a member or row it does not know stays in the file as it was, in
// its place, whatever another entry's save, rename or delete does; a changed entry keeps its
// members that patterns do not have.
TEST (UserPatternActions, ASaveRenameOrDeleteChangesOnlyItsOwnEntry)
{
    const juce::String file = R"([{"name":"Odd Chances","instruments":{"BD":"x..."},"probabilities":{"BD":[33,100,100,100]}},)"
                              R"(42,{"name":"  ","section":"House","instruments":{"BD":"x"}},)"
                              R"({"name":"Groove","section":"House","author":"Ana","instruments":{"BD":"x...","ZZ":"x.x."}},)"
                              R"({"name":"GROOVE","section":"House","instruments":{"SN":"x..."}},)"
                              R"({"name":"Drum \ud83e\udd41","section":"Astral","instruments":{"BD":"x"},"mood":"\ud83c\udfb5 \u00e9"}])";
    const auto slotInstruments = zavrok::jsonText (Dravo::PatternData::toVar (slotPattern(), true)["instruments"], true, 15);
    const auto drum = juce::String::fromUTF8 ("Drum \xf0\x9f\xa5\x81");

    struct Case
    {
        const char* what;
        std::function<Actions::Outcome (SessionModel&)> action;
        juce::String status;
        std::vector<int> kept; // per element after the change: the original element it is, or -1
        std::function<void (const juce::var&)> checkChanged;
    };
    const Case cases[] = {
        { "a new pattern is appended",
          [] (SessionModel& m) { return Actions::save (m, slotPattern(), "Fresh", "User"); },
          "Status: User pattern saved - Fresh",
          { 0, 1, 2, 3, 4, 5, -1 },
          [&] (const juce::var& e) {
              EXPECT_EQ (e["name"].toString(), "Fresh");
              EXPECT_EQ (zavrok::jsonText (e["instruments"], true, 15), slotInstruments);
          } },
        { "a save over Groove keeps its author",
          [] (SessionModel& m) { return Actions::save (m, slotPattern(), "groove", "house"); },
          "Status: User pattern saved - groove",
          { 0, 1, 2, -1, 4, 5 },
          [&] (const juce::var& e) {
              EXPECT_EQ (e["name"].toString(), "groove");
              EXPECT_EQ (e["author"].toString(), "Ana");
              EXPECT_EQ (zavrok::jsonText (e["instruments"], true, 15), slotInstruments) << "the slot's steps, not the old rows";
          } },
        { "a rename of GROOVE leaves Groove",
          [] (SessionModel& m) { return Actions::rename (m, listed (m, "GROOVE", "House"), "Groove 2", "House"); },
          "Status: User pattern renamed - Groove 2",
          { 0, 1, 2, 3, -1, 5 },
          [] (const juce::var& e) {
              EXPECT_EQ (zavrok::jsonText (e, true, 15), R"({"name": "Groove 2", "section": "House", "instruments": {"SN": "x..."}})");
          } },
        { "a rename of Groove keeps its author and its unknown row",
          [] (SessionModel& m) { return Actions::rename (m, listed (m, "Groove", "House"), "Groove 1", "Funk"); },
          "Status: User pattern renamed - Groove 1",
          { 0, 1, 2, -1, 4, 5 },
          [] (const juce::var& e) {
              EXPECT_EQ (zavrok::jsonText (e, true, 15),
                         R"({"name": "Groove 1", "section": "Funk", "author": "Ana", "instruments": {"BD": "x...", "ZZ": "x.x."}})");
          } },
        { "a delete of Groove leaves GROOVE",
          [] (SessionModel& m) { return Actions::remove (m, listed (m, "Groove", "House")); },
          "Status: User pattern deleted - Groove",
          { 0, 1, 2, 4, 5 },
          nullptr },
        { "a delete of the astral one",
          [&] (SessionModel& m) { return Actions::remove (m, listed (m, drum, "Astral")); },
          "Status: User pattern deleted - " + drum,
          { 0, 1, 2, 3, 4 },
          nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DravoTest::ModelInHome h (file);
        const auto original = storedElements();
        ASSERT_EQ (original.size(), 6);
        ASSERT_EQ (libraryUserEntries (*h.model),
                   juce::StringArray (juce::String ("Groove|House"), juce::String ("GROOVE|House"), drum + "|Astral"));

        const auto outcome = c.action (*h.model);
        EXPECT_EQ (outcome.status, c.status);
        const auto after = storedElements();
        ASSERT_EQ (after.size(), (int) c.kept.size());
        const auto json = zavrok::parseJsonSafely (Dravo::getUserPatternsFile().loadFileAsString());
        for (int i = 0; i < after.size(); ++i)
        {
            if (c.kept[(size_t) i] >= 0)
                EXPECT_EQ (after[i], original[c.kept[(size_t) i]]) << "element " << i << " as it was";
            else
                c.checkChanged (json[i]);
        }
        EXPECT_FALSE (Dravo::getUserPatternsFile().loadFileAsString().containsAnyOf ("\r\n")) << "one line";
    }
}

// JSON has no form for an infinity: writing the array back would put null in its place, so the
// rewrite is refused and says which entry holds it, until that entry itself goes.
TEST (UserPatternActions, ANumberJsonCannotWriteBackRefusesTheRewriteAndNamesItsEntry)
{
    DravoTest::ModelInHome h ("[" + userPattern ("Late Night", "House") + "," + userPattern ("Far", "User", ",\"tempo\":1e999") + "]");
    const auto before = storedBytes();
    EXPECT_EQ (Actions::save (*h.model, slotPattern(), "Groove", "User").status,
               "Status: Could not save user pattern - entry 2 \"Far\" holds a number JSON cannot write back");
    EXPECT_EQ (Actions::rename (*h.model, listed (*h.model, "Late Night", "House"), "Night", "House").status,
               "Status: Could not rename user pattern - entry 2 \"Far\" holds a number JSON cannot write back");
    EXPECT_TRUE (storedBytes() == before);

    EXPECT_TRUE (Actions::remove (*h.model, listed (*h.model, "Far", "User")).succeeded);
    EXPECT_EQ (storedEntries(), juce::StringArray ("Late Night|House"));
}

TEST (UserPatternActions, TheNameInUseQuestionMatchesAsTheSaveDoes)
{
    {
        DravoTest::ModelInHome h;
        EXPECT_FALSE (Actions::isNameInUse ("Late Night", "House")) << "no file";
    }
    DravoTest::ModelInHome h ("[" + userPattern ("Late Night", "House") + "," + userPattern ("  ", "User")
                              + R"(,{"name":"Skipped","section":"User","instruments":{"BD":"x"},"probabilities":{"BD":[3]}}])");
    struct Case
    {
        juce::String name, category;
        bool inUse;
    };
    const Case cases[] = {
        { "Late Night", "House", true },   { " late NIGHT ", " house ", true },
        { "Late Night", "Techno", false }, { "Skipped", "User", false }, // not listed: a save appends
        { "Late Nigh", "House", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name + "|" + c.category);
        EXPECT_EQ (Actions::isNameInUse (c.name, c.category), c.inUse);
        const int before = storedEntries().size();
        ASSERT_TRUE (Actions::save (*h.model, slotPattern(), c.name, c.category).succeeded);
        EXPECT_EQ (storedEntries().size(), c.inUse ? before : before + 1) << "the save does as the question said";
        DravoTest::writeUserPatternsFile ("[" + userPattern ("Late Night", "House") + "," + userPattern ("  ", "User")
                                          + R"(,{"name":"Skipped","section":"User","instruments":{"BD":"x"},"probabilities":{"BD":[3]}}])");
    }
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
          [&] { return Actions::rename (*h.model, listed (*h.model, "Groove", "Disco"), "Groove 2", "Disco"); },
          { "Late Night|House", "Kick Study|User", "Groove 2|Disco" } },
        { "a delete",
          [&] { return Actions::remove (*h.model, listed (*h.model, "Late Night", "House")); },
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

// A stopped or hung instance in another host keeps the user patterns' lock: a save, a rename and a
// delete each give up after the bounded wait with a status that names what is busy, and leave the
// file byte for byte and the library as they were; once the lock is let go, the same action works.
TEST (UserPatternActions, AnotherInstanceKeepingTheLockRefusesEveryChangeAndChangesNothing)
{
    struct Case
    {
        const char* what;
        std::function<Actions::Outcome (SessionModel&)> change;
    };
    const Case cases[] = {
        { "a save", [] (SessionModel& m) { return Actions::save (m, slotPattern(), "Groove", "Disco"); } },
        { "a rename", [] (SessionModel& m) { return Actions::rename (m, listed (m, "Late Night", "House"), "Late", "House"); } },
        { "a delete", [] (SessionModel& m) { return Actions::remove (m, listed (m, "Kick Study", "User")); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DravoTest::ModelInHome h (twoPatterns);
        const auto before = storedBytes();
        {
            DravoTest::ShortLockWait shortWait (std::chrono::milliseconds (100));
            DravoTest::LockHeldElsewhere holder (Dravo::userPatternsLockName);
            ASSERT_TRUE (holder.isHolding());
            const auto refused = c.change (*h.model);
            EXPECT_FALSE (refused.succeeded);
            EXPECT_EQ (refused.status, "Status: Another Dravo instance is saving user patterns - try again");
            EXPECT_EQ (storedBytes(), before);
            EXPECT_EQ (libraryUserEntries (*h.model), juce::StringArray ({ "Late Night|House", "Kick Study|User" }));
        }
        EXPECT_TRUE (c.change (*h.model).succeeded) << "once the other instance has let go";
    }
}

// Two hosts that run each plug-in in a process of its own, saving into one home at once: the read,
// change and write of each save runs under the user's lock, so neither writes over the other's
// newest pattern.
TEST (UserPatternActions, TwoProcessesSavingAtOnceKeepEveryPattern)
{
    constexpr int savesPerProcess = 40;
    DravoTest::ModelInHome h;
    pid_t children[2] {};
    for (int i = 0; i < 2; ++i)
    {
        children[i] = ::fork();
        ASSERT_GE (children[i], 0);
        if (children[i] == 0)
        {
            SessionModel model;
            int failures = 0;
            for (int n = 0; n < savesPerProcess; ++n)
                if (! Actions::save (model, slotPattern(), juce::String (i == 0 ? "A " : "B ") + juce::String (n), "User").succeeded)
                    ++failures;
            ::_exit (failures == 0 ? 0 : 1);
        }
    }
    for (auto child : children)
    {
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "every save reported success";
    }

    const auto stored = storedEntries();
    EXPECT_EQ (stored.size(), 2 * savesPerProcess);
    for (const char* prefix : { "A ", "B " })
        for (int n = 0; n < savesPerProcess; ++n)
            EXPECT_TRUE (stored.contains (prefix + juce::String (n) + "|User")) << prefix << n;
    EXPECT_EQ (Dravo::getUserPatternsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 1)
        << "no temporary file is left";
}
