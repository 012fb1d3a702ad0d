/*
 * Checks the factory pattern list, which is embedded as JSON binary data, and what
 * loadFactoryPatterns makes of it. It covers the raw JSON's shape and keys, that the loader keeps
 * each entry as written, names, the order and sizes of the twenty categories, the step-text
 * grammar via an independent splitter compared with parseInstrumentRow, the tag rules, and musical
 * traits of named grooves and of whole categories. factory() loads once and is shared by every
 * test, and the hit helpers read rows through getInstrumentRow. Counts such as 204 entries and 39
 * tagged are literals, so adding or removing a pattern means updating them.
 */
#include "engine/pattern/DrumTables.h"
#include "engine/pattern/PatternData.h"
#include "engine/pattern/PatternLibrary.h"

#include <DravoBinaryData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace Dravo;

namespace
{
// The raw JSON array, the loaded list and the set of distinct names must all have this many
// entries.
constexpr size_t factoryCount = 204;
// Every factory row is exactly one bar of 16 steps; steps 0, 4, 8 and 12 are the four beats.
constexpr int barSteps = 16;

// These two strings are the only tag values a factory pattern may carry; "Legendary" is also a
// category name.
const char* const kickAndSnareTag = "Kick and Snare";
const char* const legendaryTag = "Legendary";

// The categories in the order of their first appearance, with their sizes.
const std::pair<std::string, int> categoryCounts[] = {
    { "Basic Patterns", 4 },
    { "Legendary", 23 },
    { "Breakbeats", 18 },
    { "Tribal and World", 18 },
    { "Disco", 17 },
    { "House", 16 },
    { "Electro and Synthwave", 14 },
    { "Funk and Soul", 4 },
    { "Techno", 13 },
    { "Industrial", 8 },
    { "Dark Ambient", 6 },
    { "Ambient and Cinematic", 4 },
    { "Drum and Bass", 8 },
    { "Hip Hop and Trap", 12 },
    { "Reggae and Dub", 8 },
    { "Rock and Pop", 5 },
    { "Pattern Studies", 4 },
    { "Drum Rolls", 4 },
    { "Endings", 2 },
    { "Glitch and IDM", 16 },
};

// The function-local static loads the list on first use and keeps it for the whole run, so named()
// can hand out references into it.
const std::vector<PatternData>& factory()
{
    static const auto patterns = loadFactoryPatterns();
    return patterns;
}

// The explicit size means the embedded bytes need no terminator.
juce::String resourceText() { return juce::String::fromUTF8 (DravoBinaryData::patterns_json, DravoBinaryData::patterns_jsonSize); }

// Parsing goes through juce::JSON directly, not the loader, so the raw file can be checked against
// the loader's result. A parse failure is recorded, but the var is still returned, which is why
// callers assert its type and size.
juce::var rawList()
{
    juce::var list;
    const auto result = juce::JSON::parse (resourceText(), list);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return list;
}

// This is a linear search by exact name. When nothing matches, it records a failure and returns a
// static empty pattern, so the caller still gets a valid reference and the test continues.
const PatternData& named (const std::string& name)
{
    static const PatternData missing;
    for (const auto& pattern : factory())
        if (pattern.name == name)
            return pattern;
    ADD_FAILURE() << "no factory pattern named " << name;
    return missing;
}

int rowOf (const std::string& code) { return instrumentTokens.at (code); }

// The row is parsed on every call; a hit is any positive velocity at the step.
bool hitsAt (const PatternData& pattern, int row, int step) { return pattern.getInstrumentRow (row).velocity[step] > 0; }

// Only rows present in the pattern are checked.
bool anyRowHitsAt (const PatternData& pattern, int step)
{
    for (const auto& entry : pattern.instruments)
        if (hitsAt (pattern, entry.first, step))
            return true;
    return false;
}

// Sum of every hit's velocity at a step over all rows, ratchet sub-hits counted one by one.
int loudnessAt (const PatternData& pattern, int step)
{
    int sum = 0;
    for (const auto& entry : pattern.instruments)
    {
        const auto row = pattern.getInstrumentRow (entry.first);
        // A plain step adds its velocity, while a ratchet step adds only its sub-hits. A "3"
        // therefore contributes 330 rather than 110.
        if (row.subHits[step].empty())
            sum += row.velocity[step];
        for (const auto velocity : row.subHits[step])
            sum += velocity;
    }
    return sum;
}

// This counts hit row-steps over one bar. Two rows hitting on the same step count 2, and a ratchet
// step counts 1.
int countHits (const PatternData& pattern)
{
    int hits = 0;
    for (int step = 0; step < barSteps; ++step)
        for (const auto& entry : pattern.instruments)
            hits += hitsAt (pattern, entry.first, step) ? 1 : 0;
    return hits;
}

// A ratchet means at least one step with more than one sub-hit; a single sub-hit does not count.
bool hasRatchet (const PatternData& pattern, int row)
{
    const auto parsed = pattern.getInstrumentRow (row);
    return std::any_of (std::begin (parsed.subHits), std::end (parsed.subHits), [] (const auto& hits) { return hits.size() > 1; });
}

// Maps 'g' to 70, 'x' to 110 and 'a' to 127, and '.' or any other character to 0. The comparison
// with parseInstrumentRow later requires the engine to use these same values.
int velocityOf (char symbol)
{
    switch (symbol)
    {
    case 'g':
        return 70;
    case 'x':
        return 110;
    case 'a':
        return 127;
    default:
        return 0;
    }
}

// One step of the text as the factory list may write it: its velocity and its sub-hits.
struct ExpectedStep
{
    int velocity = 0;
    // This stays empty for a plain step, which is what parseInstrumentRow must also report.
    std::vector<int> subHits;
};

// The steps of a row written only with '.', 'g', 'x', 'a', the ratchets '3' and '4' and bracket
// groups of '.', 'g', 'x' and 'a'; nothing when the text uses anything else.
std::optional<std::vector<ExpectedStep>> splitSteps (const std::string& text)
{
    std::vector<ExpectedStep> steps;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        ExpectedStep step;
        if (c == '[')
        {
            // The search starts at the bracket itself, and a group with no closing bracket or
            // nothing inside ("[]") makes the whole row invalid.
            const auto close = text.find (']', i);
            if (close == std::string::npos || close == i + 1)
                return std::nullopt;
            for (size_t k = i + 1; k < close; ++k)
            {
                // A nested '[' or a digit inside a group falls outside ".gxa" and rejects the row.
                if (std::string (".gxa").find (text[k]) == std::string::npos)
                    return std::nullopt;
                step.subHits.push_back (velocityOf (text[k]));
            }
            // A group's step velocity is its first sub-hit, so "[gx]" gives velocity 70 with
            // sub-hits {70, 110}.
            step.velocity = step.subHits.front();
            // Jumping to the closing bracket lets the loop's increment resume just after the
            // group, so the group counts as one step.
            i = close;
        }
        else if (c == '3' || c == '4')
        {
            step.velocity = 110;
            // For example, "4" gives velocity 110 and four sub-hits of 110.
            step.subHits.assign ((size_t) (c - '0'), 110);
        }
        else if (std::string (".gxa").find (c) != std::string::npos)
        {
            step.velocity = velocityOf (c);
        }
        else
        {
            return std::nullopt;
        }
        steps.push_back (step);
    }
    return steps;
}
} // namespace

TEST (FactoryPatterns, ResourceIsAnArrayOfPatternObjectsWithOnlyTheFactoryKeys)
{
    const auto text = resourceText();
    // The embedded bytes must be valid UTF-8, and the text must use LF line endings only.
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (DravoBinaryData::patterns_json, DravoBinaryData::patterns_jsonSize));
    EXPECT_FALSE (text.containsChar ('\r'));

    const auto list = rawList();
    ASSERT_TRUE (list.isArray());
    ASSERT_EQ ((size_t) list.size(), factoryCount);

    // Every entry has exactly these keys, and "tags" is the only optional one.
    const std::set<juce::String> plainKeys { "name", "section", "instruments" };
    const std::set<juce::String> taggedKeys { "name", "section", "tags", "instruments" };
    int tagged = 0;
    for (const auto& entry : *list.getArray())
    {
        auto* object = entry.getDynamicObject();
        ASSERT_NE (object, nullptr);
        SCOPED_TRACE (entry["name"].toString());

        std::set<juce::String> keys;
        for (const auto& property : object->getProperties())
            keys.insert (property.name.toString());
        EXPECT_TRUE (keys == plainKeys || keys == taggedKeys);
        tagged += keys == taggedKeys ? 1 : 0;

        EXPECT_TRUE (entry["name"].isString());
        EXPECT_TRUE (entry["section"].isString());
        if (keys == taggedKeys)
        {
            const auto& tags = entry["tags"];
            ASSERT_TRUE (tags.isArray());
            ASSERT_EQ (tags.size(), 1);
            // A tagged entry carries exactly one tag, and it must be one of the two allowed
            // values.
            EXPECT_TRUE (tags[0] == juce::var (kickAndSnareTag) || tags[0] == juce::var (legendaryTag)) << tags[0].toString();
        }

        auto* rows = entry["instruments"].getDynamicObject();
        ASSERT_NE (rows, nullptr);
        const auto rowCount = rows->getProperties().size();
        EXPECT_GE (rowCount, 1);
        EXPECT_LE (rowCount, numInstrumentRows);
        for (const auto& property : rows->getProperties())
        {
            const auto code = property.name.toString().toStdString();
            const auto token = instrumentTokens.find (code);
            ASSERT_NE (token, instrumentTokens.end()) << code;
            // The row key must be the canonical code. An alias such as "LT" is found in the token
            // table, but its row's code is "D1", so it fails here.
            EXPECT_EQ (instrumentCode (token->second), code) << "not a canonical row code";
            EXPECT_TRUE (property.value.isString()) << code;
        }
    }
    // 39 is the 29 kick-and-snare patterns plus the 10 legendary ones counted further down.
    EXPECT_EQ (tagged, 39);
}

TEST (FactoryPatterns, ReaderKeepsEveryEntryAsWritten)
{
    const auto list = rawList();
    const auto& patterns = factory();
    ASSERT_EQ (patterns.size(), factoryCount);
    ASSERT_EQ ((size_t) list.size(), factoryCount);

    // Comparing index by index also checks that the loader keeps the file order.
    for (size_t i = 0; i < factoryCount; ++i)
    {
        const auto& raw = list[(int) i];
        const auto& pattern = patterns[i];
        SCOPED_TRACE (pattern.name);

        EXPECT_EQ (juce::String (pattern.name), raw["name"].toString());
        EXPECT_EQ (juce::String (pattern.section), raw["section"].toString());
        EXPECT_EQ (pattern.tags.size(), (size_t) raw["tags"].size());
        // The loader fills only name, section, tags and instruments; the other fields keep their
        // defaults of one repeat and empty collections.
        EXPECT_EQ (pattern.repeatCount, 1);
        EXPECT_TRUE (pattern.probabilities.empty());
        EXPECT_TRUE (pattern.clockDivisions.empty());
        EXPECT_TRUE (pattern.noteLayers.empty());
        EXPECT_TRUE (pattern.noteMappings.empty());

        auto* rows = raw["instruments"].getDynamicObject();
        ASSERT_NE (rows, nullptr);
        EXPECT_EQ (pattern.instruments.size(), (size_t) rows->getProperties().size());
        for (const auto& property : rows->getProperties())
        {
            const auto row = pattern.instruments.find (rowOf (property.name.toString().toStdString()));
            ASSERT_NE (row, pattern.instruments.end());
            // Row text is stored exactly as written, without normalising.
            EXPECT_EQ (juce::String (row->second), property.value.toString());
        }
    }
}

TEST (FactoryPatterns, NamesAreDistinctAndNoneIsInit)
{
    std::set<std::string> names;
    for (const auto& pattern : factory())
    {
        EXPECT_FALSE (pattern.name.empty());
        EXPECT_EQ (juce::String (pattern.name).trim(), juce::String (pattern.name));
        EXPECT_NE (pattern.name, initPatternName);
        // Names are compared in lower case, so "Backbeat" and "backbeat" would count as a repeat.
        EXPECT_TRUE (names.insert (juce::String (pattern.name).toLowerCase().toStdString()).second) << "repeated: " << pattern.name;
    }
    EXPECT_EQ (names.size(), factoryCount);
}

TEST (FactoryPatterns, CategoriesHaveTheirSizesAndOrder)
{
    std::vector<std::string> firstSeen;
    std::map<std::string, int> sizes;
    std::vector<std::string> runs;
    for (const auto& pattern : factory())
    {
        // The post-increment returns 0 only the first time a section is seen, which records the
        // order of first appearance.
        if (sizes[pattern.section]++ == 0)
            firstSeen.push_back (pattern.section);
        // A run is a stretch of consecutive patterns in the same section; a section that comes
        // back later starts a new run.
        if (runs.empty() || runs.back() != pattern.section)
            runs.push_back (pattern.section);
    }

    // The table's twenty sizes add up to 204, so equal category counts and matching sizes mean
    // every pattern belongs to one of these categories.
    ASSERT_EQ (firstSeen.size(), std::size (categoryCounts));
    for (size_t i = 0; i < firstSeen.size(); ++i)
    {
        const auto& [category, count] = categoryCounts[i];
        EXPECT_EQ (firstSeen[i], category) << "category number " << i;
        EXPECT_EQ (sizes[category], count) << category;
    }

    // Twenty categories in thirty runs: ten of them come back once, later in the list.
    EXPECT_EQ (runs.size(), 30u);
    std::map<std::string, int> runsPerCategory;
    for (const auto& run : runs)
        ++runsPerCategory[run];
    int split = 0;
    for (const auto& [category, count] : runsPerCategory)
    {
        // No category is split into more than two runs. Twenty categories plus ten second runs
        // give the thirty runs counted above.
        EXPECT_LE (count, 2) << category;
        split += count == 2 ? 1 : 0;
    }
    EXPECT_EQ (split, 10);
}

TEST (FactoryPatterns, ListOpensWithTheBasicPatterns)
{
    const auto& patterns = factory();
    ASSERT_GE (patterns.size(), 4u);

    std::set<std::string> openers;
    // The first four patterns are the whole Basic Patterns category, which has 4 entries. The
    // three named patterns must be among them in any order, and the fifth pattern must belong to
    // another category.
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (patterns[i].section, basicPatternsCategory) << patterns[i].name;
        openers.insert (patterns[i].name);
    }
    for (const auto* name : { "Four on the Floor", "Backbeat", "Half-Time" })
        EXPECT_EQ (openers.count (name), 1u) << name;
    EXPECT_NE (patterns[4].section, basicPatternsCategory);
}

TEST (FactoryPatterns, EveryRowIsOneBarOfTheFactoryStepCharacters)
{
    for (const auto& pattern : factory())
    {
        SCOPED_TRACE (pattern.name);
        EXPECT_GE (pattern.instruments.size(), 1u);
        EXPECT_LE (pattern.instruments.size(), (size_t) numInstrumentRows);

        for (const auto& [row, text] : pattern.instruments)
        {
            SCOPED_TRACE (instrumentCode (row) + " " + text);
            EXPECT_FALSE (instrumentCode (row).empty());

            // The splitter must accept the text and find exactly 16 steps; otherwise the row uses
            // characters or groups outside the factory grammar.
            const auto steps = splitSteps (text);
            ASSERT_TRUE (steps.has_value()) << "characters outside the factory set";
            ASSERT_EQ (steps->size(), (size_t) barSteps);

            // The engine's reader sees the same bar: same velocities, same ratchets.
            const auto parsed = parseInstrumentRow (text);
            EXPECT_EQ (parsed.stepCount, barSteps);
            bool anyHit = false;
            // Steps past the bar, up to maxRowSteps, must read back as the default: velocity 0 and
            // no sub-hits.
            for (int step = 0; step < maxRowSteps; ++step)
            {
                const auto expected = step < barSteps ? (*steps)[(size_t) step] : ExpectedStep {};
                EXPECT_EQ (parsed.velocity[step], expected.velocity) << "step " << step;
                EXPECT_EQ (parsed.subHits[step], expected.subHits) << "step " << step;
                anyHit = anyHit || parsed.velocity[step] > 0;
            }
            // Each row has at least one hit, so no pattern lists a silent instrument.
            EXPECT_TRUE (anyHit) << "a row without a hit";
        }
    }
}

TEST (FactoryPatterns, TagsMarkKickAndSnarePatternsAndFamousGrooves)
{
    int kickAndSnare = 0;
    int legendary = 0;
    const std::set<int> kickAndSnareRows { rowOf ("BD"), rowOf ("SN") };
    for (const auto& pattern : factory())
    {
        SCOPED_TRACE (pattern.name);
        std::set<int> rows;
        for (const auto& entry : pattern.instruments)
            rows.insert (entry.first);

        // Tags are compared as whole vectors, so a pattern carrying both tags would match neither.
        const bool isKickAndSnare = pattern.tags == std::vector<std::string> { kickAndSnareTag };
        const bool isLegendary = pattern.tags == std::vector<std::string> { legendaryTag };
        EXPECT_TRUE (pattern.tags.empty() || isKickAndSnare || isLegendary);

        // A pattern carries the tag exactly when it plays nothing but the kick and the snare.
        EXPECT_EQ (isKickAndSnare, rows == kickAndSnareRows);
        if (isLegendary)
        {
            // Only patterns in the Legendary category may carry the tag; the category has 23
            // patterns, and 10 are tagged.
            EXPECT_EQ (pattern.section, legendaryTag);
        }

        kickAndSnare += isKickAndSnare ? 1 : 0;
        legendary += isLegendary ? 1 : 0;
    }
    EXPECT_EQ (kickAndSnare, 29);
    EXPECT_EQ (legendary, 10);

    // These ten names, together with the count of 10 above, mean the legendary tag is on exactly
    // these patterns.
    for (const auto* name : { "Amen Break", "Funky Drummer", "Levee Breaks", "Billie Jean Groove", "Impeach the President", "Apache Break",
                              "Think Break", "Rosanna Shuffle", "Purdie Shuffle", "Cold Sweat" })
        EXPECT_EQ (named (name).tags, std::vector<std::string> { legendaryTag }) << name;
}

TEST (FactoryPatterns, NamedGroovesPlayTheirDefiningHits)
{
    struct Case
    {
        const char* name;
        const char* row; // empty: every row
        std::vector<int> hits; // steps that must sound
        std::vector<int> rests; // steps that must stay silent
    };
    // Steps index the 16-step bar. Hits must sound and rests must stay silent; One Drop's empty
    // row means no row at all may play on step 0.
    const Case cases[] = {
        { "Four on the Floor", "BD", { 0, 4, 8, 12 }, {} },
        { "Backbeat", "SN", { 4, 12 }, { 0, 8 } },
        { "Half-Time", "SN", { 8 }, { 4, 12 } },
        { "Boom Chick", "BD", { 0, 8 }, { 4, 12 } },
        { "Amen Break", "SN", { 4, 12 }, {} },
        { "Billie Jean Groove", "BD", { 0, 8 }, { 4, 12 } },
        { "Rosanna Shuffle", "SN", { 8 }, { 4, 12 } },
        { "One Drop", "BD", { 8 }, {} },
        { "One Drop", "D2", { 8 }, {} },
        { "One Drop", "", {}, { 0 } },
        { "Steppers", "BD", { 0, 4, 8, 12 }, {} },
        { "Dembow", "SN", { 3, 6, 11, 14 }, { 4, 12 } },
        { "Skate Punk", "SN", { 2, 6, 10, 14 }, { 4, 12 } },
        { "Motown Stomp", "SN", { 0, 4, 8, 12 }, {} },
        { "Son Clave 3-2", "D2", { 0, 3, 6, 10, 12 }, { 2, 4, 8, 14 } },
        { "Bossa Nova", "BD", { 0, 3, 4, 7, 8, 11, 12, 15 }, {} },
        { "Displaced Backbeat", "SN", { 5, 13 }, { 4, 12 } },
        { "Three Over Four", "BD", { 0, 3, 6, 9, 12, 15 }, { 4, 8 } },
        { "Garage Two-Step", "BD", { 0, 10 }, { 4, 8 } },
        { "Motorik", "CH", { 0, 2, 4, 6, 8, 10, 12, 14 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.name) + " " + c.row);
        const auto& pattern = named (c.name);
        const bool allRows = std::string (c.row).empty();
        if (! allRows)
        {
            // The row must exist before its steps are read.
            ASSERT_EQ (pattern.instruments.count (rowOf (c.row)), 1u);
        }
        for (const auto step : c.hits)
            EXPECT_TRUE (allRows ? anyRowHitsAt (pattern, step) : hitsAt (pattern, rowOf (c.row), step)) << "step " << step;
        for (const auto step : c.rests)
            EXPECT_FALSE (allRows ? anyRowHitsAt (pattern, step) : hitsAt (pattern, rowOf (c.row), step)) << "step " << step;
    }

    // Nothing ever plays two sounds at once in the linear groove.
    const auto& linear = named ("Linear Funk");
    // Linear Funk allows at most one sounding row per step.
    for (int step = 0; step < barSteps; ++step)
    {
        int sounding = 0;
        for (const auto& entry : linear.instruments)
            sounding += hitsAt (linear, entry.first, step) ? 1 : 0;
        EXPECT_LE (sounding, 1) << "step " << step;
    }
}

TEST (FactoryPatterns, CategoriesKeepTheirStyle)
{
    // The beats are the quarter notes of the bar, and the off-beats are the eighths between them.
    const int beats[] = { 0, 4, 8, 12 };
    const int offBeats[] = { 2, 6, 10, 14 };
    const auto bd = rowOf ("BD"), sn = rowOf ("SN"), ch = rowOf ("CH"), oh = rowOf ("OH");

    for (const auto& pattern : factory())
    {
        SCOPED_TRACE (pattern.section + ": " + pattern.name);
        const auto& category = pattern.section;

        if (category == "House")
        {
            for (const auto step : beats)
                EXPECT_TRUE (hitsAt (pattern, bd, step)) << "kick on step " << step;
        }
        // House and Disco need an open hat on every off-beat, and House also needs the kick on
        // every beat.
        if (category == "House" || category == "Disco")
        {
            for (const auto step : offBeats)
                EXPECT_TRUE (hitsAt (pattern, oh, step)) << "open hat on step " << step;
        }
        if (category == "Drum and Bass")
        {
            // The Drum and Bass kick lands on steps 0 and 10, and the snare on 4 and 12.
            EXPECT_TRUE (hitsAt (pattern, bd, 0));
            EXPECT_TRUE (hitsAt (pattern, bd, 10));
            EXPECT_TRUE (hitsAt (pattern, sn, 4));
            EXPECT_TRUE (hitsAt (pattern, sn, 12));
            EXPECT_FALSE (hitsAt (pattern, bd, 4) || hitsAt (pattern, bd, 12)) << "the kick leaves the backbeat alone";
        }
        if (category == "Dark Ambient" || category == "Ambient and Cinematic")
        {
            // Ambient patterns stay sparse, with at most 12 hit row-steps in the bar and no
            // ratchets.
            EXPECT_LE (countHits (pattern), 12) << "too busy to be ambient";
            for (const auto& entry : pattern.instruments)
                EXPECT_FALSE (hasRatchet (pattern, entry.first));
        }
        // Only Hip Hop and Trap patterns whose name contains "Trap" must roll the closed hat.
        if (category == "Hip Hop and Trap" && juce::String (pattern.name).contains ("Trap"))
        {
            EXPECT_TRUE (hasRatchet (pattern, ch)) << "trap hats roll";
        }
        if (category == "Drum Rolls")
        {
            bool ratchet = false;
            for (const auto& entry : pattern.instruments)
                ratchet = ratchet || hasRatchet (pattern, entry.first);
            EXPECT_TRUE (ratchet);

            int opening = 0, closing = 0, peak = 0;
            for (int step = 0; step < 4; ++step)
                opening += loudnessAt (pattern, step);
            for (int step = barSteps - 4; step < barSteps; ++step)
                closing += loudnessAt (pattern, step);
            for (const auto& entry : pattern.instruments)
            {
                const auto row = pattern.getInstrumentRow (entry.first);
                for (int step = barSteps / 2; step < barSteps; ++step)
                    for (const auto velocity : row.subHits[step].empty() ? std::vector<int> { row.velocity[step] } : row.subHits[step])
                        peak = std::max (peak, velocity);
            }
            // The last four steps must be more than 1.5 times as loud as the first four; for
            // example, an opening of 400 needs a closing above 600.
            EXPECT_GT (2 * closing, 3 * opening) << "a roll builds up";
            EXPECT_EQ (peak, 127) << "a roll ends on accents";
        }
        if (category == "Endings")
        {
            // lastHit stays -1 for a silent bar, and the assertion below stops the test before -1
            // could be used as a step index.
            int lastHit = -1;
            for (int step = 0; step < barSteps; ++step)
                if (anyRowHitsAt (pattern, step))
                    lastHit = step;
            ASSERT_GE (lastHit, 0);
            // The last hit must fall on step 8 to 12, which leaves at least steps 13 to 15 silent.
            EXPECT_LE (lastHit, barSteps - 4) << "the bar ends in silence";
            EXPECT_GE (lastHit, barSteps / 2) << "a fill comes first";

            int accents = 0;
            for (const auto& entry : pattern.instruments)
                accents += pattern.getInstrumentRow (entry.first).velocity[lastHit] == 127 ? 1 : 0;
            EXPECT_GE (accents, 2) << "the last hit is a crash of accents";
            EXPECT_TRUE (hitsAt (pattern, oh, lastHit)) << "the cymbal rings out the end";
        }
    }
}
