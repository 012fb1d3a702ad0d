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

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using DravoTest::userPattern;

namespace
{
namespace Actions = UserPatternActions;

// "name|category" of every entry of the stored file, in order.
juce::StringArray storedEntries()
{
    // Anything whose parse is not a JSON array, such as an empty read or broken text, adds
    // nothing, so a case that expects no stored entries compares against an empty list instead of
    // failing here.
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
    // Each element is written out again by the JSON writer, so two lists compare element by
    // element regardless of the spacing, line breaks or position the file gave them.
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
    // The raw bytes, not a parse of them, so a byte-order mark, layout or bytes that are not UTF-8
    // count when a test checks that the file stayed as it was.
    Dravo::getUserPatternsFile().loadFileAsData (bytes);
    return bytes;
}

// The identity the window takes from the browser for the first user pattern listed with exactly
// that name and category.
Actions::Identity listed (const SessionModel& model, const juce::String& name, const juce::String& category)
{
    // The comparison is juce::String equality, which is case-sensitive, so "GROOVE" and "Groove"
    // in the same category each find their own entry; the first index that also yields an identity
    // wins.
    for (int i = 0; i < (int) model.patternLibrary.size(); ++i)
        if (model.isUserPattern (i) && juce::String (model.patternLibrary[(size_t) i].name) == name
            && juce::String (model.patternLibrary[(size_t) i].section) == category)
            if (const auto identity = Actions::identify (model, i))
                return *identity;
    // A non-fatal failure, so the test goes on and the action under test receives a
    // default-constructed identity.
    ADD_FAILURE() << "not listed: " << name << "|" << category;
    return {};
}

juce::StringArray libraryUserEntries (const SessionModel& model)
{
    // Built in library order with the same "name|category" form as storedEntries, so a test can
    // compare what the model lists with what the file holds using a single expected list.
    juce::StringArray entries;
    for (int i = 0; i < (int) model.patternLibrary.size(); ++i)
        if (model.isUserPattern (i))
            entries.add (juce::String (model.patternLibrary[(size_t) i].name) + "|"
                         + juce::String (model.patternLibrary[(size_t) i].section));
    return entries;
}

Dravo::PatternData slotPattern()
{
    // Two instrument rows and a repeat count of 2, so a test can tell the slot's steps and repeats
    // from those of the entry that a save overwrites.
    Dravo::PatternData pattern;
    pattern.name = "Slot Groove";
    pattern.section = "House";
    pattern.instruments[0] = "x...x...x...x...";
    pattern.instruments[1] = "....x.......x...";
    pattern.repeatCount = 2;
    return pattern;
}

// Two user entries, each in a different category, as the starting file for most cases.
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
    // In order: blanks refused with the file untouched; outer spaces trimmed before appending; a
    // match on both name and category, ignoring case, overwritten in place with the typed
    // spelling; a name one byte past maxReadNameBytes refused; the same name in another category
    // appended as a new pattern.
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
        // A fresh home for every case, so each one starts from the same two-entry file and no case
        // sees an earlier case's write.
        DravoTest::ModelInHome h (twoPatterns);
        const auto outcome = Actions::save (*h.model, slotPattern(), c.name, c.category);
        EXPECT_EQ (outcome.status, c.status);
        EXPECT_EQ (outcome.succeeded, c.succeeded);
        // The outcome's colour follows success alone: one ARGB value for every success and another
        // for every refusal.
        EXPECT_EQ (outcome.colour.getARGB(), c.succeeded ? 0xff8bd5cau : 0xfff5a97fu);
        EXPECT_EQ (storedEntries(), c.stored);
        EXPECT_EQ (libraryUserEntries (*h.model), c.stored) << "the library is reloaded";

        if (c.succeeded)
        {
            // libraryIndex must point at the saved pattern in the reloaded library; the steps and
            // repeat count read there must be the slot's, not the old entry's.
            ASSERT_GE (outcome.libraryIndex, 0);
            const auto& saved = h.model->patternLibrary[(size_t) outcome.libraryIndex];
            EXPECT_TRUE (h.model->isUserPattern (outcome.libraryIndex));
            EXPECT_EQ (saved.instruments, slotPattern().instruments) << "the slot's steps are stored";
            EXPECT_EQ (saved.repeatCount, 2);

            // Built after the save, this model reads the shared home from scratch, so it shows
            // only what actually reached the file.
            SessionModel second; // another instance of the same user
            EXPECT_EQ (libraryUserEntries (second), c.stored);
        }
    }
}

TEST (UserPatternActions, SavingIntoAMissingFileCreatesIt)
{
    DravoTest::ModelInHome h;
    // A fresh home with no argument starts with no user patterns file at all.
    ASSERT_FALSE (Dravo::getUserPatternsFile().exists());
    const auto outcome = Actions::save (*h.model, slotPattern(), "First", "User");
    EXPECT_TRUE (outcome.succeeded);
    EXPECT_EQ (storedEntries(), juce::StringArray ("First|User"));
    // User patterns are listed after the factory ones, so the first and only user pattern sits at
    // index factoryCount.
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
    // Each case makes the file unreadable in its own way; the reason in the status begins with
    // why.
    const Case cases[] = {
        { "broken JSON", [] (const juce::File& f) { f.replaceWithText ("[{\"name\":\"Late Night\",\"section\":\"House\""); },
          "user_patterns.json is not valid JSON (" },
        { "an object, not a list", [] (const juce::File& f) { f.replaceWithText ("{\"name\":\"Late Night\"}"); },
          "user_patterns.json does not hold a JSON list" },
        { "deep nesting", [] (const juce::File& f) { f.replaceWithText (juce::String::repeatedString ("[", 100000)); },
          "user_patterns.json is not valid JSON (JSON is nested too deeply)" },
        { "a byte-order mark before broken JSON",
          [] (const juce::File& f) {
              // The three bytes of the byte-order mark, then "[{}", which never closes its array.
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
              // One byte past the reader's size limit, so the size check alone refuses the file,
              // whatever its contents.
              out.writeRepeatedByte (' ', Dravo::maxUserPatternsFileBytes + 1);
          },
          "user_patterns.json is larger than 32 MB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DravoTest::ModelInHome h;
        const auto file = Dravo::getUserPatternsFile();
        // A fresh home may lack the folder, and the file can only be written once the folder
        // exists.
        file.getParentDirectory().createDirectory();
        c.make (file);
        // Taken after the file is broken, so the final check shows that none of the three refused
        // actions wrote anything.
        const auto before = storedBytes();

        // As listed before another program broke the file.
        const Actions::Identity late { "Late Night", "House", { 0, "Late Night", "House" } };
        const auto saved = Actions::save (*h.model, slotPattern(), "Groove", "User");
        // startsWith, because for broken JSON the parser's own message follows the opening
        // parenthesis and is not pinned here.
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
    // The status quotes a long name by its first 40 characters followed by "...".
    const auto shownLong = "\"" + longText.substring (0, 40) + "...\"";
    juce::StringArray manyTags;
    // The bound is inclusive, giving maxPatternTags + 1 distinct tags, one more than the reader
    // keeps.
    for (int i = 0; i <= (int) Dravo::maxPatternTags; ++i)
        manyTags.add ("\"tag " + juce::String (i) + "\"");
    const auto late = userPattern ("Late Night", "House");
    struct Case
    {
        const char* what;
        juce::String entries;
        juce::String why;
    };
    // Each case pairs a readable "Late Night" with an entry that the reader must shorten; the
    // expected reason names the first such entry by its 1-based position.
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
        // The whole array is the only content, so the entries' positions are the same as their
        // order in c.entries.
        DravoTest::ModelInHome h ("[" + c.entries + "]");
        const auto before = storedBytes();

        std::vector<Dravo::PatternData> patterns;
        // cut means the reader did list entries but shortened or dropped texts, which a rewrite of
        // the file would lose.
        EXPECT_EQ (Dravo::readUserPatterns (patterns), Dravo::UserPatternsRead::cut);
        // The model lists exactly what the reader returned, shortened entries included.
        EXPECT_EQ (libraryUserEntries (*h.model).size(), (int) patterns.size()) << "listed, cut where shown";
        EXPECT_TRUE (libraryUserEntries (*h.model).contains ("Late Night|House"));

        // Taken from the library, so the refusals below come from the cut file and not from an
        // unknown identity.
        const auto identity = listed (*h.model, "Late Night", "House");
        // Even a save onto the untouched "Late Night" is refused, and with the cut entry's reason,
        // because rewriting the file would store the shortened texts.
        EXPECT_EQ (Actions::save (*h.model, slotPattern(), "Groove", "User").status, "Status: Could not save user pattern - " + c.why);
        EXPECT_EQ (Actions::save (*h.model, slotPattern(), "Late Night", "House").status, "Status: Could not save user pattern - " + c.why);
        EXPECT_EQ (Actions::rename (*h.model, identity, "Night", "House").status, "Status: Could not rename user pattern - " + c.why);
        EXPECT_EQ (Actions::remove (*h.model, identity).status, "Status: Could not delete user pattern - " + c.why);

        // All four refusals together leave every byte in place, so the long texts survive whole
        // for whatever program wrote them.
        EXPECT_TRUE (storedBytes() == before) << "the file stays as it was, every text whole";
    }
}

// Texts and tags the reader leaves out without losing anything: blank and repeated tags, white
// space beyond the limit. Such a file is written as usual, and the entry stays as it was.
TEST (UserPatternActions, AFileThatLosesNothingIsWrittenAsUsual)
{
    // Exactly maxReadNameBytes, which the reader keeps whole; the cut cases above use one byte
    // more.
    const auto longText = juce::String::repeatedString ("x", (int) Dravo::maxReadNameBytes);
    juce::StringArray sixtyFour;
    // Exactly maxPatternTags distinct tags, the most the reader keeps.
    for (int i = 0; i < (int) Dravo::maxPatternTags; ++i)
        sixtyFour.add ("\"tag " + juce::String (i) + "\"");
    const auto tags = sixtyFour.joinIntoString (",");
    // Every case is at a limit or past it only with text that carries nothing: a repeated or blank
    // 65th tag, a repeat among ten tags, or trailing spaces after a name at the limit.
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
        // ok rather than cut: dropping a repeated or blank tag, or spaces beyond the limit, loses
        // nothing, so writing is allowed.
        EXPECT_EQ (Dravo::readUserPatterns (patterns), Dravo::UserPatternsRead::ok);

        const auto outcome = Actions::save (*h.model, slotPattern(), "Groove", "User");
        EXPECT_EQ (outcome.status, "Status: User pattern saved - Groove");
        const auto after = storedElements();
        // The original entry plus the appended "Groove".
        ASSERT_EQ (after.size(), 2);
        // Compared after rewriting both, so the original entry still holds its repeated tags or
        // trailing spaces as it did.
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
    // The stored order for every refused case: a refused rename writes nothing.
    const juce::StringArray unchanged { "Late Night|House", "Kick Study|User", "Dawn|House" };
    // A rename that succeeds stays at its place in the file; one onto another pattern's name,
    // matched ignoring case on both name and category, is refused and names the pattern already
    // saved in its stored spelling.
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
        // Every case renames a pattern from "House", so the category is fixed here.
        const auto old = listed (*h.model, c.oldName, "House");
        const auto outcome = Actions::rename (*h.model, old, c.name, c.category);
        EXPECT_EQ (outcome.status, c.status);
        EXPECT_EQ (storedEntries(), c.stored);
        EXPECT_EQ (libraryUserEntries (*h.model), c.stored);
        // Only a success has a libraryIndex to check; the name found there is the typed one with
        // its outer spaces trimmed.
        if (outcome.succeeded)
        {
            EXPECT_EQ (outcome.colour.getARGB(), 0xff8bd5cau);
            EXPECT_EQ (juce::String (h.model->patternLibrary[(size_t) outcome.libraryIndex].name), c.name.trim());
        }
    }
}

TEST (UserPatternActions, DeletingRemovesOnlyTheOneChosenAndSaysWhich)
{
    // The first two entries differ only in letter case, to show that a delete goes by the exact
    // name and category.
    const juce::String file = "[" + userPattern ("Late Night", "House") + "," + userPattern ("late night", "house") + ","
        + userPattern ("Kick Study", "User") + "]";
    DravoTest::ModelInHome h (file);
    // The first user entry, "Late Night", sits just after the factory patterns.
    const int first = DravoTest::ModelInHome::factoryCount();

    const auto identity = Actions::identify (*h.model, first);
    ASSERT_TRUE (identity.has_value());
    EXPECT_EQ (identity->name, "Late Night");
    EXPECT_EQ (identity->category, "House");
    // The confirmation text quotes the identity's stored name.
    EXPECT_EQ (Actions::deleteQuestion (*identity), "Delete \"Late Night\" from saved patterns?");

    const auto outcome = Actions::remove (*h.model, *identity);
    EXPECT_EQ (outcome.status, "Status: User pattern deleted - Late Night");
    EXPECT_EQ (outcome.colour.getARGB(), 0xff8bd5cau);
    const juce::StringArray rest { "late night|house", "Kick Study|User" };
    EXPECT_EQ (storedEntries(), rest) << "the pattern alike only when case is ignored stays";
    EXPECT_EQ (libraryUserEntries (*h.model), rest);

    // The same identity again: its entry has gone, so the action is refused with that reason and
    // the file is left as it was.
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

    // A second instance that deletes "Late Night" from the shared file, while h's library still
    // lists it in first place.
    SessionModel other;
    ASSERT_TRUE (Actions::remove (other, listed (other, "Late Night", "House")).succeeded);
    // "Dawn" is now first instead of second, and is still found by its exact name and category.
    EXPECT_EQ (Actions::rename (*h.model, dawn, "Dusk", "House").status, "Status: User pattern renamed - Dusk") << "moved up one";
    EXPECT_EQ (Actions::rename (*h.model, late, "Night", "House").status,
               "Status: Could not rename user pattern - \"Late Night\" is no longer in user_patterns.json");

    // Written straight to the file, unknown to h's library: two entries match "Odd" in "User"
    // exactly.
    DravoTest::writeUserPatternsFile ("[" + userPattern ("Dusk", "House") + "," + userPattern ("Odd", "User") + ","
                                      + userPattern ("Odd", "User") + "]");
    // Recorded at place 0, which now holds "Dusk", so neither twin is at its place and the action
    // cannot tell which one is meant.
    const auto twin = Actions::Identity { "Odd", "User", { 0, "Odd", "User" } };
    EXPECT_EQ (Actions::remove (*h.model, twin).status,
               "Status: Could not delete user pattern - user_patterns.json changed since \"Odd\" was listed");
    // The refusal wrote nothing: both twins are still there.
    EXPECT_EQ (storedEntries(), juce::StringArray ({ "Dusk|House", "Odd|User", "Odd|User" }));
}

// An entry the reader skips or a member or row it does not know stays in the file as it was, in
// its place, whatever another entry's save, rename or delete does; a changed entry keeps its
// members that patterns do not have.
TEST (UserPatternActions, ASaveRenameOrDeleteChangesOnlyItsOwnEntry)
{
    // Six elements: one without a category, a bare number, one with a blank name, "Groove" with an
    // author and an unknown row, "GROOVE", and one with surrogate escapes and an extra member. The
    // library lists only the last three.
    const juce::String file = R"([{"name":"Odd Chances","instruments":{"BD":"x..."},"probabilities":{"BD":[33,100,100,100]}},)"
                              R"(42,{"name":"  ","section":"House","instruments":{"BD":"x"}},)"
                              R"({"name":"Groove","section":"House","author":"Ana","instruments":{"BD":"x...","ZZ":"x.x."}},)"
                              R"({"name":"GROOVE","section":"House","instruments":{"SN":"x..."}},)"
                              R"({"name":"Drum \ud83e\udd41","section":"Astral","instruments":{"BD":"x"},"mood":"\ud83c\udfb5 \u00e9"}])";
    // The instruments a saved or replaced entry should get, in the same written form that
    // storedElements uses.
    const auto slotInstruments = zavrok::jsonText (Dravo::PatternData::toVar (slotPattern(), true)["instruments"], true, 15);
    const auto drum = juce::String::fromUTF8 ("Drum \xf0\x9f\xa5\x81");

    struct Case
    {
        const char* what;
        std::function<Actions::Outcome (SessionModel&)> action;
        juce::String status;
        // For example { 0, 1, 2, -1, 4, 5 } means that element 3 was rewritten and every other
        // element is still the original at that place.
        std::vector<int> kept; // per element after the change: the original element it is, or -1
        std::function<void (const juce::var&)> checkChanged;
    };
    // Case-insensitive matching makes "groove" in "house" overwrite "Groove", the first entry
    // alike, and not "GROOVE"; renames and deletes find their entry by exact name.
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
        // Only three of the six elements are listed; the other three are skipped by the reader yet
        // must stay in the file.
        ASSERT_EQ (libraryUserEntries (*h.model),
                   juce::StringArray (juce::String ("Groove|House"), juce::String ("GROOVE|House"), drum + "|Astral"));

        const auto outcome = c.action (*h.model);
        EXPECT_EQ (outcome.status, c.status);
        const auto after = storedElements();
        ASSERT_EQ (after.size(), (int) c.kept.size());
        // Parsed again so that checkChanged can look into the rewritten element's members.
        const auto json = zavrok::parseJsonSafely (Dravo::getUserPatternsFile().loadFileAsString());
        for (int i = 0; i < after.size(); ++i)
        {
            // A kept element must equal the original at the position given, which also proves the
            // order was kept.
            if (c.kept[(size_t) i] >= 0)
                EXPECT_EQ (after[i], original[c.kept[(size_t) i]]) << "element " << i << " as it was";
            else
                c.checkChanged (json[i]);
        }
        // containsAnyOf matches either character, so the file may hold neither a carriage return
        // nor a line feed.
        EXPECT_FALSE (Dravo::getUserPatternsFile().loadFileAsString().containsAnyOf ("\r\n")) << "one line";
    }
}

namespace
{
// A user patterns file built from its pieces, so that a test knows where each element lies.
struct FileLayout
{
    const char* what;
    // May start with a byte-order mark, so offsets are in bytes and not in characters.
    std::string head; // up to the first element: a byte-order mark, '[' and white space
    std::vector<std::string> elements;
    std::string separator; // between two elements
    std::string tail; // from the end of the last element
    // Parallel to elements: the same count and order.
    std::vector<const char*> listed; // the name of each element the library lists, "" for one it skips

    std::string text() const
    {
        // For example the compact layout gives "[" + First + "," + Odd + "," + Last + "]".
        std::string all = head;
        for (size_t i = 0; i < elements.size(); ++i)
            all += (i == 0 ? "" : separator) + elements[i];
        return all + tail;
    }
    size_t startOf (size_t element) const
    {
        // Counted in bytes: in the compact layout element 1 starts at 1 + size(First) + 1, after
        // the "[" and the first comma.
        size_t start = head.size();
        for (size_t i = 0; i < element; ++i)
            start += elements[i].size() + separator.size();
        return start;
    }
    // One past the element's last byte, so the suffix after it starts here.
    size_t endOf (size_t element) const { return startOf (element) + elements[element].size(); }
};

// A user pattern in "Mine" as bytes, which need not be UTF-8.
std::string pattern (const std::string& name, const std::string& extraMembers = {})
{
    // Concatenated and not escaped, so a name or extra member can carry any bytes, including ones
    // that are not valid UTF-8.
    return R"({"name":")" + name + R"(","section":"Mine","instruments":{"BD":"x...x...x...x..."})" + extraMembers + "}";
}

std::string storedText()
{
    const auto bytes = storedBytes();
    // Read straight from the bytes, so bytes that are not UTF-8 reach the comparison unchanged.
    return bytes.isEmpty() ? std::string() : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

// A model in a fresh home whose file holds exactly these bytes.
struct ModelOverBytes : DravoTest::ModelInHome
{
    explicit ModelOverBytes (const std::string& bytes)
    {
        // The helper sets the file up first; the raw bytes then replace its contents, so the file
        // holds exactly these bytes, and the model reloads to list them.
        DravoTest::writeUserPatternsFile ({});
        EXPECT_TRUE (Dravo::getUserPatternsFile().replaceWithData (bytes.data(), bytes.size()));
        model->reloadPatternLibrary();
    }
};

// Only white space and at most `commas` commas.
bool isSeparator (const std::string& text, int commas)
{
    // Each comma uses up one of the allowed commas, and any byte other than a space, tab, CR or LF
    // fails. With one comma allowed, ", " passes and ",," fails; an empty text always passes.
    for (const char c : text)
        if (c == ',' ? --commas < 0 : ! (c == ' ' || c == '\t' || c == '\r' || c == '\n'))
            return false;
    return true;
}

// Decodes the bytes as UTF-8 before parsing.
juce::var parsed (const std::string& text) { return zavrok::parseJsonSafely (juce::String::fromUTF8 (text.data(), (int) text.size())); }

// Long and odd numbers, negative zero and escapes that a parse and rewrite would not give back
// byte for byte, plus an infinity that JSON cannot write.
const std::string odd = pattern ("Odd",
                                 R"(,"stamp": 1734200000123.4567, "ratio":0.30000000000000004,"big":12345678901234567890,)"
                                 R"( "zero": -0, "mark": "\ud800", "pair":"\ud83e\udd41\u00E9\/", "far": 1e999)");

// Each layout varies the spacing, line breaks, byte-order mark, skipped entries or invalid bytes
// around the entries, or is empty, so every action is checked against formats another program
// could write.
const FileLayout layouts[] = {
    { "compact", "[", { pattern ("First"), odd, pattern ("Last") }, ",", "]", { "First", "Odd", "Last" } },
    { "pretty with CR LF", "[\r\n  ", { pattern ("First"), odd, pattern ("Last") }, ",\r\n  ", "\r\n]\r\n", { "First", "Odd", "Last" } },
    { "tabs, a space before each comma",
      "[\n\t",
      { odd, pattern ("Middle"), pattern ("Last") },
      " ,\n\t",
      "\n]",
      { "Odd", "Middle", "Last" } },
    { "a byte-order mark", "\xef\xbb\xbf[ ", { pattern ("First"), pattern ("Last") }, ", ", " ]", { "First", "Last" } },
    { "entries the reader skips",
      "[",
      { "42", pattern ("First"), R"({"name":"  ","section":"Mine"})",
        R"({"name":"Chances","instruments":{"BD":"x"},"probabilities":{"BD":[300]}})", pattern ("Last"), "null" },
      ",",
      "]",
      { "", "First", "", "", "Last", "" } },
    { "bytes that are not UTF-8 in another entry",
      "[",
      { pattern ("First", ",\"junk\":\"\xff\xc3(\xed\xa0\x80\""), pattern ("Middle"), pattern ("Last", ",\"more\":\"\xf8\"") },
      ",",
      "]\n",
      { "First", "Middle", "Last" } },
    { "one entry, pretty", "[\n    ", { odd }, ",\n    ", "\n]", { "Odd" } },
    { "empty", "[]", {}, ",", "", {} },
    { "empty with white space", "[ \r\n ", {}, ",", "]\r\n", {} },
};
} // namespace

// Another program's entries keep their numbers, escapes and layout whatever a save, rename or delete
// of another entry does: each replaces, inserts or removes the text of its own entry (a delete with
// one separator) and the file reads back.
TEST (UserPatternActions, EveryByteOutsideTheChangedEntryStays)
{
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.what);
        // The whole file as bytes; each action below starts again from these.
        const auto original = layout.text();
        ASSERT_EQ (layout.listed.size(), layout.elements.size());

        // Only the elements the library lists; readBack expects these names in this order.
        std::vector<std::string> listedNames;
        for (const auto* name : layout.listed)
            if (*name != '\0')
                listedNames.push_back (name);

        // After any action the file must still read as ok and list exactly the expected names in
        // order.
        auto readBack = [&] (std::vector<std::string> expected) {
            std::vector<Dravo::PatternData> patterns;
            EXPECT_EQ (Dravo::readUserPatterns (patterns), Dravo::UserPatternsRead::ok);
            std::vector<std::string> names;
            for (const auto& p : patterns)
                names.push_back (p.name);
            EXPECT_EQ (names, expected);
        };

        // A new pattern goes after the last element with the file's separator, or into the empty array.
        {
            SCOPED_TRACE ("a new pattern");
            ModelOverBytes h (original);
            EXPECT_EQ (Actions::save (*h.model, slotPattern(), "Fresh", "Mine").status, "Status: User pattern saved - Fresh");
            const auto after = storedText();
            // The insertion point: just after "[" in an empty array (in "[]" that is offset 1),
            // otherwise the end of the last element, before the tail.
            const auto at = layout.elements.empty() ? layout.head.find ('[') + 1 : layout.endOf (layout.elements.size() - 1);
            ASSERT_GT (after.size(), original.size());
            EXPECT_EQ (after.substr (0, at), original.substr (0, at));
            // Everything added sits at one place: the bytes before it and the bytes after it must
            // match the original.
            const auto added = after.size() - original.size();
            EXPECT_EQ (after.substr (at + added), original.substr (at));
            const auto inserted = after.substr (at, added);
            const auto entryStart = inserted.find ('{');
            ASSERT_NE (entryStart, std::string::npos);
            // Before the new entry there may be only white space and one comma, or no comma at all
            // in an empty array.
            EXPECT_TRUE (isSeparator (inserted.substr (0, entryStart), layout.elements.empty() ? 0 : 1)) << inserted;
            EXPECT_EQ (parsed (inserted.substr (entryStart))["name"].toString(), "Fresh");
            auto names = listedNames;
            names.push_back ("Fresh");
            readBack (names);
        }

        for (size_t k = 0; k < layout.elements.size(); ++k)
        {
            const juce::String name (layout.listed[k]);
            // A skipped element has no identity, so nothing is saved over it, renamed or deleted.
            if (name.isEmpty())
                continue;
            SCOPED_TRACE ("entry " + std::to_string (k) + " " + name.toStdString());
            // The bytes before and after this element, which every save over it or rename must
            // leave as they were.
            const auto prefix = original.substr (0, layout.startOf (k)), suffix = original.substr (layout.endOf (k));

            // Saved over and renamed: the entry's own text is new, every byte around it as it was.
            for (const bool rename : { false, true })
            {
                SCOPED_TRACE (rename ? "renamed" : "saved over");
                ModelOverBytes h (original);
                const auto outcome = rename ? Actions::rename (*h.model, listed (*h.model, name, "Mine"), name + " 2", "Mine")
                                            : Actions::save (*h.model, slotPattern(), name, "Mine");
                // The odd entry holds an infinity, so rewriting it would change its contents: the
                // action is refused and the file is left as it was.
                if (layout.elements[k] == odd)
                {
                    // Its infinity would be written as null.
                    EXPECT_FALSE (outcome.succeeded);
                    EXPECT_TRUE (outcome.status.endsWith ("\"Odd\" holds a number JSON cannot write back")) << outcome.status;
                    EXPECT_EQ (storedText(), original);
                    continue;
                }
                EXPECT_TRUE (outcome.succeeded) << outcome.status;
                const auto after = storedText();
                // The new entry may be longer or shorter than the old one, but the prefix and
                // suffix must both still be there.
                ASSERT_GE (after.size(), prefix.size() + suffix.size());
                EXPECT_EQ (after.substr (0, prefix.size()), prefix);
                EXPECT_EQ (after.substr (after.size() - suffix.size()), suffix);
                // The bytes between them must parse as the rewritten entry on its own.
                const auto entry = parsed (after.substr (prefix.size(), after.size() - prefix.size() - suffix.size()));
                EXPECT_EQ (entry["name"].toString(), rename ? name + " 2" : name);
                auto names = listedNames;
                if (rename)
                    std::replace (names.begin(), names.end(), name.toStdString(), (name + " 2").toStdString());
                readBack (names);
            }

            // Deleted: the entry goes with one separator and nothing else.
            {
                SCOPED_TRACE ("deleted");
                ModelOverBytes h (original);
                EXPECT_EQ (Actions::remove (*h.model, listed (*h.model, name, "Mine")).status, "Status: User pattern deleted - " + name);
                const auto after = storedText();
                ASSERT_LT (after.size(), original.size());
                // Length of the common leading part; the removed stretch starts at or before the
                // first byte that differs.
                size_t same = 0;
                while (same < after.size() && after[same] == original[same])
                    ++same;
                const auto removed = original.size() - after.size();
                // The stretch may start before the entry, at the separator before it, but never
                // after it. Deleting Last from the compact layout removes the comma before it, so
                // it starts there.
                const auto from = std::min (same, layout.startOf (k));
                // After removing one run of `removed` bytes from `from`, the rest of the file must
                // match exactly.
                EXPECT_EQ (after.substr (from), original.substr (from + removed)) << "only one stretch is removed";
                ASSERT_LE (from, layout.startOf (k));
                ASSERT_GE (from + removed, layout.endOf (k)) << "the whole entry";
                // The removed bytes outside the entry itself, on whichever side they lie.
                const auto around = original.substr (from, layout.startOf (k) - from)
                    + original.substr (layout.endOf (k), from + removed - layout.endOf (k));
                // At most one comma goes with the entry, and none when it was the only one, since
                // an array of one element has no comma.
                EXPECT_TRUE (isSeparator (around, layout.elements.size() == 1 ? 0 : 1)) << around;
                auto names = listedNames;
                names.erase (std::find (names.begin(), names.end(), name.toStdString()));
                readBack (names);
            }
        }
    }
}

// A file may hold two patterns alike but for letter case or outer spaces (written by another tool
// or an older version): a save replaces the one with exactly its name, whichever comes first, and
// the question before it names that one.
TEST (UserPatternActions, TheExactNameWinsOverOneAlikeInCaseOrSpaces)
{
    struct Case
    {
        const char* first;
        const char* second;
        const char* saved; // typed into the dialog
        int replaced; // the entry written over
        const char* stored; // its name, as the question shows it
    };
    // The exact name wins wherever it lies; outer spaces typed in the dialog are trimmed before
    // the match, and with no exact match the first entry alike ignoring case is replaced.
    const Case cases[] = {
        { "Groove", "groove", "groove", 1, "groove" },     { "groove", "Groove", "groove", 0, "groove" },
        { " Padded ", "Padded", "Padded", 1, "Padded" },   { "Padded", " Padded ", "Padded", 0, "Padded" },
        { " Padded ", "Padded", " Padded ", 1, "Padded" }, { "Groove", "groove", "GROOVE", 0, "Groove" }, // none exact: the first alike
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.first) + "|" + c.second + " saving " + c.saved);
        const std::vector<std::string> entries { pattern (c.first), pattern (c.second) };
        // The line feed between the entries must stay where it is in whichever entry is kept.
        const auto original = "[" + entries[0] + ",\n" + entries[1] + "]";
        ModelOverBytes h (original);

        // patternSavedUnder reads the file for the name the question will show: the stored
        // spelling of the entry that the save would replace.
        EXPECT_EQ (Actions::patternSavedUnder (c.saved, "Mine"), std::optional<juce::String> (c.stored));
        EXPECT_TRUE (Actions::save (*h.model, slotPattern(), c.saved, "Mine").succeeded);

        const auto after = parsed (storedText());
        ASSERT_EQ (after.size(), 2);
        // With two entries, the one not replaced is the other index.
        const int kept = 1 - c.replaced;
        EXPECT_EQ (zavrok::jsonText (after[kept], true, 15), zavrok::jsonText (parsed (entries[(size_t) kept]), true, 15))
            << "the other pattern stays";
        // The replaced entry takes the typed name, trimmed, and the slot's rows.
        EXPECT_EQ (after[c.replaced]["name"].toString(), juce::String (c.saved).trim());
        EXPECT_EQ (zavrok::jsonText (after[c.replaced]["instruments"], true, 15),
                   zavrok::jsonText (Dravo::PatternData::toVar (slotPattern(), true)["instruments"], true, 15));
    }
}

// JSON has no form for an infinity: writing the entry that holds one would put null in its place,
// so a save over it or its rename is refused and says which entry holds it; other entries are
// written without touching it, and it can be deleted.
TEST (UserPatternActions, ANumberJsonCannotWriteBackRefusesTheRewriteOfItsEntryAndNamesIt)
{
    // 1e999 is beyond double range, so it parses as an infinity, which JSON has no text for.
    DravoTest::ModelInHome h ("[" + userPattern ("Late Night", "House") + "," + userPattern ("Far", "User", ",\"tempo\":1e999") + "]");
    const auto before = storedBytes();
    // "far" matches "Far" ignoring case, so the save would rewrite that entry and is refused with
    // its 1-based position and stored name.
    EXPECT_EQ (Actions::save (*h.model, slotPattern(), "far", "User").status,
               "Status: Could not save user pattern - entry 2 \"Far\" holds a number JSON cannot write back");
    EXPECT_EQ (Actions::rename (*h.model, listed (*h.model, "Far", "User"), "Near", "User").status,
               "Status: Could not rename user pattern - entry 2 \"Far\" holds a number JSON cannot write back");
    EXPECT_TRUE (storedBytes() == before);

    // These rewrites leave the other entry's bytes as they were, so they are allowed.
    EXPECT_TRUE (Actions::save (*h.model, slotPattern(), "Groove", "User").succeeded);
    EXPECT_TRUE (Actions::rename (*h.model, listed (*h.model, "Late Night", "House"), "Night", "House").succeeded);
    EXPECT_TRUE (storedText().find (R"("tempo":1e999})") != std::string::npos) << "kept as it was written";
    // The rename keeps its place; the save appends.
    EXPECT_EQ (storedEntries(), juce::StringArray ({ "Night|House", "Far|User", "Groove|User" }));

    // Deleting removes the entry's text without writing its number again, so it works.
    EXPECT_TRUE (Actions::remove (*h.model, listed (*h.model, "Far", "User")).succeeded);
    EXPECT_EQ (storedEntries(), juce::StringArray ({ "Night|House", "Groove|User" }));
}

TEST (UserPatternActions, TheNameInUseQuestionMatchesAsTheSaveDoes)
{
    {
        DravoTest::ModelInHome h;
        // With no file nothing is in use, so a save would create the file.
        EXPECT_FALSE (Actions::isNameInUse ("Late Night", "House")) << "no file";
    }
    // A listed entry, one with a blank name and one the reader skips; storedEntries still counts
    // all three, since it reads the raw file.
    DravoTest::ModelInHome h ("[" + userPattern ("Late Night", "House") + "," + userPattern ("  ", "User")
                              + R"(,{"name":"Skipped","section":"User","instruments":{"BD":"x"},"probabilities":{"BD":[3]}}])");
    struct Case
    {
        juce::String name, category;
        bool inUse;
    };
    // The question trims and ignores case on both name and category; a skipped entry is not in use
    // even when it matches, so a save of it appends.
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
        // In use means the save overwrote and the count stayed the same; otherwise it appended one
        // entry.
        EXPECT_EQ (storedEntries().size(), c.inUse ? before : before + 1) << "the save does as the question said";
        // Puts back the three-entry file so every case starts from the same contents.
        DravoTest::writeUserPatternsFile ("[" + userPattern ("Late Night", "House") + "," + userPattern ("  ", "User")
                                          + R"(,{"name":"Skipped","section":"User","instruments":{"BD":"x"},"probabilities":{"BD":[3]}}])");
    }
}

TEST (UserPatternActions, AnotherInstanceSeesTheChangeWhenItNextLooks)
{
    DravoTest::ModelInHome h (twoPatterns);
    // Listed its library before any change, so only a reload shows what h's model wrote.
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
        // True once, after the file changed since this instance last read it.
        EXPECT_TRUE (Actions::reloadIfChangedElsewhere (other));
        EXPECT_EQ (libraryUserEntries (other), step.seen);
        EXPECT_FALSE (Actions::reloadIfChangedElsewhere (other)) << "nothing new the second time";
        // The instance that wrote the change has already reloaded after its own write, so it sees
        // nothing new.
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
            // Makes the lock wait 100 ms, so each refusal arrives quickly.
            DravoTest::ShortLockWait shortWait (std::chrono::milliseconds (100));
            // Holds the user patterns lock as another process would, for the rest of this block.
            DravoTest::LockHeldElsewhere holder (Dravo::userPatternsLockName);
            ASSERT_TRUE (holder.isHolding());
            const auto refused = c.change (*h.model);
            EXPECT_FALSE (refused.succeeded);
            // Every kind of change gives the same status while the lock is held elsewhere.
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
    // 40 saves per process, with unique names, so a lost update shows as a missing entry.
    constexpr int savesPerProcess = 40;
    DravoTest::ModelInHome h;
    pid_t children[2] {};
    for (int i = 0; i < 2; ++i)
    {
        // The child inherits the test's home, so both processes save into one file.
        children[i] = ::fork();
        ASSERT_GE (children[i], 0);
        if (children[i] == 0)
        {
            // Each child builds its own model, as a separate plug-in process would.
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
        // Waits for each child; a child's exit status is 0 only if every one of its saves
        // succeeded.
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "every save reported success";
    }

    const auto stored = storedEntries();
    // 80 entries: every save from both processes, none written over by the other.
    EXPECT_EQ (stored.size(), 2 * savesPerProcess);
    for (const char* prefix : { "A ", "B " })
        for (int n = 0; n < savesPerProcess; ++n)
            EXPECT_TRUE (stored.contains (prefix + juce::String (n) + "|User")) << prefix << n;
    // The folder holds only the user patterns file, so no temporary file from a save was left
    // behind.
    EXPECT_EQ (Dravo::getUserPatternsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 1)
        << "no temporary file is left";
}
