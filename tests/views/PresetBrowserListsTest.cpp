// The pattern browser's lists, built from a session model in a temporary home whose
// "user_patterns.json" the test writes: categories from the library's categories and tags in byte
// order, the Init entry, user patterns under their category and under "User", the recent list,
// and the category choices offered when a user pattern is named.
#include "views/PresetBrowserLists.h"

#include "engine/pattern/PatternLibrary.h"
#include "engine/session/SessionModel.h"
#include "kit/platform/Utf8Text.h"
#include "tests/views/PatternLibraryHome.h"

#include <gtest/gtest.h>

#include <algorithm>

using DravoTest::userPattern;

namespace
{
// Expected category names for the factory library alone, in byte order rather than alphabetical
// order: "Drum Rolls" sorts before "Drum and Bass" because 'R' (0x52) is below 'a' (0x61). There
// is no "User" entry because no user pattern file is written.
const juce::StringArray factoryCategoryNames {
    "Ambient and Cinematic",
    "Basic Patterns",
    "Breakbeats",
    "Dark Ambient",
    "Disco",
    "Drum Rolls",
    "Drum and Bass",
    "Electro and Synthwave",
    "Endings",
    "Funk and Soul",
    "Glitch and IDM",
    "Hip Hop and Trap",
    "House",
    "Industrial",
    "Kick and Snare",
    "Legendary",
    "Pattern Studies",
    "Reggae and Dub",
    "Rock and Pop",
    "Techno",
    "Tribal and World",
};

// Keeps the builder's order, so comparing against an expected array also checks the order.
juce::StringArray namesOf (const std::vector<PresetCategory>& categories)
{
    juce::StringArray names;
    for (const auto& category : categories)
        names.add (category.name);
    return names;
}

// Returns the first category whose name matches exactly, case included, or null. The pointer
// points into the caller's vector and is valid only while that vector lives.
const PresetCategory* find (const std::vector<PresetCategory>& categories, const juce::String& name)
{
    for (const auto& category : categories)
        if (category.name == name)
            return &category;
    return nullptr;
}

} // namespace

TEST (PresetBrowserLists, TheFactoryLibraryGivesItsCategoriesAndTagsInByteOrderWithInitFirst)
{
    // No JSON is given, so the model holds only the factory library.
    DravoTest::ModelInHome h;
    const auto categories = buildPresetCategories (*h.model);
    EXPECT_EQ (namesOf (categories), factoryCategoryNames);

    const auto* basic = find (categories, "Basic Patterns");
    ASSERT_NE (basic, nullptr);
    ASSERT_EQ (basic->patterns.size(), 5u);
    // The Init entry carries library index -2, which is not a position in the library vector.
    EXPECT_EQ (basic->patterns[0].libraryIndex, -2);
    EXPECT_EQ (basic->patterns[0].name, "Init / Empty");
    EXPECT_EQ (basic->patterns[0].category, "Basic Patterns");
    EXPECT_FALSE (basic->patterns[0].isUserPattern);

    // Every entry of a category belongs to it by its own category or a tag, and every library
    // pattern is listed under its own category.
    const auto& library = h.model->patternLibrary;
    // One counter per library pattern, counting how often it appears under a category equal to its
    // own section. The check below expects exactly one for each.
    std::vector<int> timesListedUnderOwnCategory (library.size(), 0);
    for (const auto& category : categories)
        for (const auto& entry : category.patterns)
        {
            EXPECT_EQ (entry.category, category.name);
            EXPECT_FALSE (entry.isUserPattern);
            // Entries with a negative index, such as Init at -2, have no library pattern to
            // compare against.
            if (entry.libraryIndex < 0)
                continue;
            const auto& pattern = library[(size_t) entry.libraryIndex];
            EXPECT_EQ (entry.name, zavrok::utf8ToString (pattern.name));
            // Matching trims and ignores case, so a section " house " would still belong to
            // "House".
            const bool byCategory = zavrok::utf8ToString (pattern.section).trim().equalsIgnoreCase (category.name);
            const bool byTag = std::any_of (pattern.tags.begin(), pattern.tags.end(), [&] (const std::string& tag) {
                return zavrok::utf8ToString (tag).trim().equalsIgnoreCase (category.name);
            });
            EXPECT_TRUE (byCategory || byTag) << entry.name << " in " << category.name;
            // Only listings by the pattern's own section are counted. A tag equal to the section
            // makes byCategory true as well, so a pattern listed twice under its own category
            // would count 2.
            if (byCategory)
                ++timesListedUnderOwnCategory[(size_t) entry.libraryIndex];
        }
    // Fails if any pattern is missing from its own category (count 0) or appears there twice
    // (count 2).
    EXPECT_TRUE (std::all_of (timesListedUnderOwnCategory.begin(), timesListedUnderOwnCategory.end(), [] (int n) { return n == 1; }));

    const auto* tagged = find (categories, "Kick and Snare");
    ASSERT_NE (tagged, nullptr);
    EXPECT_FALSE (tagged->patterns.empty());
}

TEST (PresetBrowserLists, UserPatternsAreListedUnderTheirCategoryWithTheBadgeAndUnderUser)
{
    struct Case
    {
        const char* what;
        juce::String file;
        juce::StringArray expectedIn; // categories that list the first user pattern
        juce::StringArray expectedNotIn; // categories that do not exist or do not list it
    };
    // The blank category "  " trims to nothing and falls back to User. " house " checks trimming
    // and case-blind matching without creating an untrimmed category. "Hous" checks that names
    // match whole, not by prefix.
    const Case cases[] = {
        { "a factory category", "[" + userPattern ("Late Night", "House") + "]", { "House", "User" }, {} },
        { "the category User", "[" + userPattern ("Mine", "User") + "]", { "User" }, {} },
        { "a blank category becomes User", "[" + userPattern ("Blank", "  ") + "]", { "User" }, {} },
        { "a new category of its own", "[" + userPattern ("Zouk Groove", "Zouk") + "]", { "Zouk", "User" }, {} },
        { "a category in other case with blanks around it",
          "[" + userPattern ("Lower", " house ") + "]",
          { "House", "User" },
          { " house " } },
        { "a tag becomes a category, the tag User does not",
          "[" + userPattern ("Tagged", "User", ",\"tags\":[\"Fills\",\"User\"]") + "]",
          { "Fills", "User" },
          {} },
        { "a tag in other case with blanks around it joins that category and becomes one of its own",
          "[" + userPattern ("Odd Beat", "Zouk", ",\"tags\":[\" TECHNO \",\"odd\"]") + "]",
          { "Zouk", "Techno", "TECHNO", "odd", "User" },
          { " TECHNO " } },
        { "a category that only begins like another, or the pattern's name, lists it nowhere else",
          "[" + userPattern ("House", "Hous") + "]",
          { "Hous", "User" },
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DravoTest::ModelInHome h (c.file);
        // User patterns follow the factory patterns in the library, so the first user pattern's
        // index equals the factory count. The assert confirms the model treats that index as a
        // user pattern.
        const int userIndex = h.factoryCount();
        ASSERT_TRUE (h.model->isUserPattern (userIndex));
        const auto categories = buildPresetCategories (*h.model);
        const auto names = namesOf (categories);

        // Every case holds a user pattern, so the list is never empty here and User exists.
        EXPECT_EQ (names[names.size() - 1], "User") << "User comes last";
        auto sortedWithoutUser = names;
        sortedWithoutUser.removeString ("User");
        auto expectedOrder = sortedWithoutUser;
        // Comparing raw UTF-8 bytes puts capitals before lower case: in the TECHNO case, "TECHNO"
        // comes before "Techno".
        std::sort (expectedOrder.begin(), expectedOrder.end(),
                   [] (const juce::String& a, const juce::String& b) { return std::string (a.toRawUTF8()) < std::string (b.toRawUTF8()); });
        EXPECT_EQ (sortedWithoutUser, expectedOrder);

        for (const auto& name : c.expectedIn)
        {
            const auto* category = find (categories, name);
            ASSERT_NE (category, nullptr) << name;
            const auto listed = std::count_if (category->patterns.begin(), category->patterns.end(), [&] (const PresetBrowserEntry& e) {
                // The entry must be the user pattern, flagged as one, and labelled with the
                // category it is listed under.
                return e.libraryIndex == userIndex && e.isUserPattern && e.category == name;
            });
            EXPECT_EQ (listed, 1) << name;
        }
        int listings = 0;
        for (const auto& category : categories)
            for (const auto& entry : category.patterns)
                listings += entry.libraryIndex == userIndex ? 1 : 0;
        // Counting every listing of the index across all categories proves it sits in no category
        // outside expectedIn, and in none twice.
        EXPECT_EQ (listings, c.expectedIn.size()) << "listed nowhere else";
        for (const auto& name : c.expectedNotIn)
            EXPECT_EQ (find (categories, name), nullptr) << name;
    }
}

TEST (PresetBrowserLists, NoUserPatternsMeansNoUserCategory)
{
    // An empty array still writes a file, but it yields no user patterns.
    DravoTest::ModelInHome h ("[]");
    EXPECT_FALSE (namesOf (buildPresetCategories (*h.model)).contains ("User"));
}

TEST (PresetBrowserLists, RecentEntriesSkipIndicesOutsideTheLibraryAndRepeats)
{
    DravoTest::ModelInHome h ("[" + userPattern ("Late Night", "House") + "]");
    const int user = h.factoryCount();
    const int size = user + 1;
    const auto& library = h.model->patternLibrary;

    // Traced: 3 is kept; -2 (Init) and -1 are not library positions; user is kept; size and size +
    // 40 lie past the end; the second 3 is a repeat; 0 is kept. The result is 3, user, 0, in
    // first-seen order.
    const auto recent = collectRecentPatterns (*h.model, { 3, -2, user, size, 3, -1, 0, size + 40 });
    ASSERT_EQ (recent.size(), 3u);
    const int expected[] = { 3, user, 0 };
    for (size_t i = 0; i < recent.size(); ++i)
    {
        const auto& pattern = library[(size_t) expected[i]];
        EXPECT_EQ (recent[i].libraryIndex, expected[i]);
        EXPECT_EQ (recent[i].name, zavrok::utf8ToString (pattern.name));
        // The label is the pattern's own section, not a recent-list name.
        EXPECT_EQ (recent[i].category, zavrok::utf8ToString (pattern.section)) << "listed under the pattern's own category";
        EXPECT_EQ (recent[i].isUserPattern, expected[i] == user);
    }
    EXPECT_TRUE (collectRecentPatterns (*h.model, {}).empty());
}

TEST (PresetBrowserLists, CategoryChoicesStartWithTheCurrentTextThenUserThenTheLibrarysOnce)
{
    // A user pattern with category "house" makes the library's categories hold both "House" and
    // "house".
    DravoTest::ModelInHome h ("[" + userPattern ("Lower", "house") + "]");
    juce::StringArray libraryCategories;
    for (const auto& category : h.model->getPatternCategories())
        libraryCategories.add (zavrok::utf8ToString (category));
    ASSERT_TRUE (libraryCategories.contains ("House"));
    ASSERT_TRUE (libraryCategories.contains ("house"));

    struct Case
    {
        juce::String current;
        juce::StringArray start;
    };
    // "  house " trims to "house" followed by "User". Empty or blank text gives only "User".
    // "user" equals "User" ignoring case, so only the typed spelling is kept.
    const Case cases[] = {
        { "  house ", { "house", "User" } }, { "", { "User" } }, { "   ", { "User" } }, { "user", { "user" } },
        { "Zouk", { "Zouk", "User" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.current);
        const auto choices = getUserCategoryChoices (*h.model, c.current);
        for (int i = 0; i < c.start.size(); ++i)
            EXPECT_EQ (choices[i], c.start[i]);

        // The expected list is the start of the case, then each library category trimmed and added
        // only if no entry already equals it ignoring case. So "House" is dropped because "house"
        // is already there.
        juce::StringArray expected = c.start;
        for (const auto& category : libraryCategories)
        {
            bool present = false;
            for (const auto& e : expected)
                present = present || e.equalsIgnoreCase (category.trim());
            if (! present)
                expected.add (category.trim());
        }
        EXPECT_EQ (choices, expected);
    }
}

TEST (PresetBrowserLists, AddUniqueCategoryChoiceTrimsAndIgnoresCase)
{
    juce::StringArray choices;
    // " Dub " trims to "Dub"; "dub" and "DUB" repeat it ignoring case; "" and "  " are blank and
    // skipped. "Dubstep" only begins like "Dub", so it is kept.
    for (const auto* text : { " Dub ", "dub", "", "  ", "Dubstep", "DUB" })
        addUniqueCategoryChoice (choices, text);
    EXPECT_EQ (choices, juce::StringArray ("Dub", "Dubstep"));
}

TEST (PresetBrowserLists, ManyUserCategoriesEachListTheirOwnPatternsOnce)
{
    juce::StringArray entries;
    // 2000 patterns over 500 sets, where i % 500 picks the set. Every third pattern also carries
    // the lower-case tag "set N" and the tag "Odd Tag".
    for (int i = 0; i < 2000; ++i)
        entries.add (userPattern ("Groove " + juce::String (i), "Set " + juce::String (i % 500),
                                  i % 3 == 0 ? ",\"tags\":[\"set " + juce::String (i % 500) + "\",\"Odd Tag\"]" : juce::String()));
    DravoTest::ModelInHome h ("[" + entries.joinIntoString (",") + "]");
    const int first = DravoTest::ModelInHome::factoryCount();

    const auto categories = buildPresetCategories (*h.model);
    const auto* odd = find (categories, "Odd Tag");
    ASSERT_NE (odd, nullptr);
    // The multiples of 3 from 0 to 1999 are 0, 3, ..., 1998, which makes 667 patterns.
    EXPECT_EQ (odd->patterns.size(), 667u);

    for (const int set : { 0, 1, 499 })
    {
        SCOPED_TRACE (set);
        const auto* category = find (categories, "Set " + juce::String (set));
        ASSERT_NE (category, nullptr);
        // Set N holds i = N, N+500, N+1000 and N+1500. A "set N" tag on any of them matches the
        // category ignoring case, but must not add a second listing.
        ASSERT_EQ (category->patterns.size(), 4u) << "a tag naming its own category in other case does not list a pattern twice";
        for (size_t k = 0; k < 4; ++k)
        {
            // Entries follow ascending library index; for set 1 they are first+1, first+501,
            // first+1001 and first+1501.
            EXPECT_EQ (category->patterns[k].libraryIndex, first + set + 500 * (int) k) << "ascending library order";
            EXPECT_TRUE (category->patterns[k].isUserPattern);
        }
        // 500 leaves remainder 2 when divided by 3, so N, N+500 and N+1000 cover all three
        // remainders. The condition therefore holds for every set, and the lower-case category
        // always exists.
        EXPECT_EQ (find (categories, "set " + juce::String (set)) != nullptr, set % 3 == 0 || (set + 500) % 3 == 0 || (set + 1000) % 3 == 0)
            << "the tag in lower case is a category of its own, listing the same patterns";
    }
    // User lists every one of the 2000 user patterns.
    EXPECT_EQ (find (categories, "User")->patterns.size(), 2000u);
}
