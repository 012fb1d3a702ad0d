/*
 * Exercises the pattern JSON reader and writer through PatternData::fromVar, PatternData::toVar,
 * validatePatternProbabilities, validateAllPatternProbabilities and readRepeatCount. Most tests
 * parse literal JSON with the guarded parser, read it into PatternData, and check the row map,
 * note routing, chances, repeat count and metadata that result. Writer tests compare the exact
 * serialised text. Round-trip tests feed the writer's output back to the reader and expect an
 * equal PatternData. A final test feeds deeply nested and wrongly typed input and expects no
 * chances and a repeat count of 1.
 */
#include "engine/pattern/PatternData.h"
#include "engine/pattern/PatternJson.h"

#include "kit/platform/SafeJson.h"

#include <gtest/gtest.h>

using namespace Dravo;

namespace
{
// A void parse result is flagged as a non-fatal failure tagged with the input, and the void var is
// still returned so the caller's read goes on.
juce::var json (const char* text)
{
    auto value = zavrok::parseJsonSafely (juce::String::fromUTF8 (text));
    EXPECT_FALSE (value.isVoid()) << text;
    return value;
}

PatternData read (const char* text) { return PatternData::fromVar (json (text)); }

// Builds n rest dots to pad expected rows; for example, dots (12) pads a 4-step row to 16 steps.
std::string dots (int n) { return std::string ((size_t) n, '.'); }

// Renders a JSON array of sixteen copies of percent, one chance per step of a 16-step row; for
// example, sixteen (50) gives [50,50,...] with 16 entries.
juce::String sixteen (int percent)
{
    juce::StringArray values;
    for (int i = 0; i < 16; ++i)
        values.add (juce::String (percent));
    return "[" + values.joinIntoString (",") + "]";
}
} // namespace

TEST (PatternJson, RowsNamedTwiceMergeStepByStep)
{
    struct Case
    {
        const char* json;
        std::string row1;
    };
    // Each case names row 1 twice, once as SN and once by the CL alias. In the first case, x...
    // and ..x. combine step by step into x.x., and 12 dots then pad the row to 16 steps. In the
    // second case, SN's a step stands over CL's x.
    const Case cases[] = {
        { R"({"instruments":{"SN":"x...","CL":"..x."}})", "x.x." + dots (12) },
        { R"({"instruments":{"SN":"a...","CL":"x..."}})", "a" + dots (15) },
        { R"({"instruments":{"SN":"x...","CL":"x[xx]"}})", "x2" + dots (14) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        const auto pattern = read (c.json);
        EXPECT_EQ (pattern.instruments.at (1), c.row1);
        EXPECT_EQ (pattern.noteMappings.at (1), 39); // "CL" implies the clap
    }
}

// Blanks inside BD's text are removed, so x.x. x.x. becomes eight steps, and the row stays at
// eight steps rather than being padded to 16. The keys xx and lower-case bd give no row, and a row
// given by its code gets no note mapping.
TEST (PatternJson, RowTextLosesBlanksButIsNotPadded)
{
    const auto pattern = read (R"({"instruments":{"BD":"x.x. x.x.","xx":"x","bd":"x"}})");
    ASSERT_EQ (pattern.instruments.size(), 1u);
    EXPECT_EQ (pattern.instruments.at (0), "x.x.x.x.");
    EXPECT_TRUE (pattern.noteMappings.empty());
}

TEST (PatternJson, RoutingKeysAndTheirPrecedence)
{
    // Only BD survives. Its 1/8T is stored as 5, the numeric 2 for SN gives no entry, and ZZ names
    // no row.
    const auto divisions = read (R"({"clock_divisions":{"BD":"1/8T","SN":2,"ZZ":"1/4"}})");
    EXPECT_EQ (divisions.clockDivisions, (std::map<int, int> { { 0, 5 } }));

    // 200 and -1 are dropped from BD's layer, the empty SN layer gives no entry, and the first
    // kept note, 36, becomes BD's mapping.
    const auto layers = read (R"({"note_layers":{"BD":[36,200,-1,38],"SN":[]}})");
    EXPECT_EQ (layers.noteLayers, (std::map<int, std::vector<int>> { { 0, { 36, 38 } } }));
    EXPECT_EQ (layers.noteMappings, (std::map<int, int> { { 0, 36 } }));

    // A mapping given alone also yields a one-note layer holding that note.
    const auto mappingOnly = read (R"({"note_mappings":{"SN":40}})");
    EXPECT_EQ (mappingOnly.noteLayers.at (1), std::vector<int> { 40 });
    EXPECT_EQ (mappingOnly.noteMappings.at (1), 40);

    // When both keys are present, each is kept as written: the layer's first note, 38, does not
    // replace the explicit mapping of 40.
    const auto both = read (R"({"note_layers":{"SN":[38,39]},"note_mappings":{"SN":40}})");
    EXPECT_EQ (both.noteLayers.at (1), (std::vector<int> { 38, 39 }));
    EXPECT_EQ (both.noteMappings.at (1), 40);

    // An alias's note gives way to the first note layer.
    const auto aliasAndLayer = read (R"({"instruments":{"CL":"x"},"note_layers":{"SN":[40,38]}})");
    EXPECT_EQ (aliasAndLayer.noteMappings.at (1), 40);
}

TEST (PatternJson, ChancesAreKeptOnlyWhenValidAndNotAllHundred)
{
    // A row whose sixteen chances are all 100 is dropped from probabilities entirely.
    const auto allHundred = read (("{\"instruments\":{\"BD\":\"x\"},\"probabilities\":{\"BD\":" + sixteen (100) + "}}").toRawUTF8());
    EXPECT_TRUE (allHundred.probabilities.empty());

    const auto fifty = read (("{\"instruments\":{\"BD\":\"x\"},\"probabilities\":{\"BD\":" + sixteen (50) + "}}").toRawUTF8());
    EXPECT_EQ (fifty.probabilities.at (0), std::vector<int> (16, 50));

    // One bad entry drops every chance of the pattern, but not its rows.
    const auto aliasKey = read (
        ("{\"instruments\":{\"BD\":\"x\",\"SN\":\"x\"},\"probabilities\":{\"BD\":" + sixteen (50) + ",\"CL\":" + sixteen (50) + "}}")
            .toRawUTF8());
    // CL is an alias rather than a canonical row code, so that key voids the whole probabilities
    // map, while both instrument rows stay.
    EXPECT_TRUE (aliasKey.probabilities.empty());
    EXPECT_EQ (aliasKey.instruments.size(), 2u);
}

// Each case pairs an input with the exact message the validator returns. An empty message means
// accepted, and that includes input with no probabilities key and a root that is an array.
TEST (PatternJson, ChanceValidatorMessages)
{
    const juce::String rowUnknown = "probabilities must name an existing canonical instrument row.";
    const juce::String wrongLength = "probabilities must contain one percentage per step.";
    const juce::String badChance = "Chance must be an integer from 0 to 100 in steps of 5.";

    // Builds a pattern whose single BD row has the given step text and the given chances.
    auto withChances = [] (const juce::String& steps, const juce::String& chances) {
        return "{\"instruments\":{\"BD\":\"" + steps + "\"},\"probabilities\":{\"BD\":" + chances + "}}";
    };
    auto repeated = [] (const char* value, int count) {
        juce::StringArray values;
        for (int i = 0; i < count; ++i)
            values.add (value);
        return "[" + values.joinIntoString (",") + "]";
    };

    struct Case
    {
        juce::String json;
        juce::String message;
    };
    // The length rule is shown by the numbers: a 1-step row takes 16 chances and a 20-step row
    // takes 20. A 40-step row is accepted with 32 chances but refused with 40. Values are refused
    // when they are 50.0 (not an integer), 52 (not a step of 5), 105 or -5 (out of range), or the
    // string "50". A CL key is refused even when a CL row is present.
    const Case cases[] = {
        { "{\"instruments\":{}}", "" },
        { "[1,2]", "" },
        { "{\"probabilities\":[]}", "probabilities must be an instrument object." },
        { "{\"probabilities\":{\"BD\":[]}}", rowUnknown },
        { "{\"instruments\":{\"SN\":\"x\"},\"probabilities\":{\"BD\":[]}}", rowUnknown },
        { "{\"instruments\":{\"CL\":\"x\"},\"probabilities\":{\"CL\":[]}}", rowUnknown },
        { withChances ("x", repeated ("50", 16)), "" },
        { withChances ("x", repeated ("50", 15)), wrongLength },
        { withChances (juce::String::repeatedString ("x", 20), repeated ("50", 20)), "" },
        { withChances (juce::String::repeatedString ("x", 40), repeated ("50", 32)), "" },
        { withChances (juce::String::repeatedString ("x", 40), repeated ("50", 40)), wrongLength },
        { withChances ("x x", repeated ("0", 16)), "" },
        { withChances ("x", "{}"), wrongLength },
        { withChances ("x", repeated ("50.0", 16)), badChance },
        { withChances ("x", repeated ("52", 16)), badChance },
        { withChances ("x", repeated ("105", 16)), badChance },
        { withChances ("x", repeated ("-5", 16)), badChance },
        { withChances ("x", repeated ("\"50\"", 16)), badChance },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        EXPECT_EQ (validatePatternProbabilities (json (c.json.toRawUTF8())), c.message);
    }
}

// The bad pattern sits two arrays deep, under sections and then sequence, and has one chance for a
// one-step row. A tree with no probabilities at all yields an empty message.
TEST (PatternJson, TreeValidatorFindsBadChancesAnywhere)
{
    const auto tree = json (R"({"sections":[{"sequence":[{"instruments":{"BD":"x"}},
                                {"instruments":{"BD":"x"},"probabilities":{"BD":[1]}}]}]})");
    EXPECT_EQ (validateAllPatternProbabilities (tree), "probabilities must contain one percentage per step.");
    EXPECT_EQ (validateAllPatternProbabilities (json (R"({"a":[{"b":{}}]})")), "");
}

// Void reads as the default of 1. Whole numbers from 1 to 8 are accepted whether stored as int,
// int64 or double. Fractions, strings, booleans, 0, 9 and infinity are refused, and count is still
// set to 1 on each refusal.
TEST (PatternJson, RepeatCounts)
{
    struct Case
    {
        juce::var value;
        bool valid;
        int count;
    };
    const Case cases[] = {
        { juce::var(), true, 1 },       { juce::var (3.0), true, 3 },
        { juce::var (8), true, 8 },     { juce::var ((juce::int64) 2), true, 2 },
        { juce::var (2.5), false, 1 },  { juce::var ("3"), false, 1 },
        { juce::var (true), false, 1 }, { juce::var (0), false, 1 },
        { juce::var (9), false, 1 },    { juce::var (std::numeric_limits<double>::infinity()), false, 1 },
    };
    for (const auto& c : cases)
    {
        // The -1 sentinel shows whether readRepeatCount writes count on every path, including
        // refusals.
        int count = -1;
        EXPECT_EQ (readRepeatCount (c.value, count), c.valid) << c.value.toString();
        EXPECT_EQ (count, c.count) << c.value.toString();
    }

    // A JSON null reads as the default of 1.
    EXPECT_EQ (read (R"({"repeatCount":null})").repeatCount, 1);
    EXPECT_EQ (read (R"({"repeatCount":4})").repeatCount, 4);
}

TEST (PatternJson, NamesAndTags)
{
    // A numeric name and a numeric tag become text. Tags are trimmed, and tags that are blank or
    // repeat an earlier tag after trimming are dropped.
    const auto pattern = read (R"({"name":12,"section":"Funk","tags":[" groove","groove ","", "  ", "fill", 7]})");
    EXPECT_EQ (pattern.name, "12");
    EXPECT_EQ (pattern.section, "Funk");
    EXPECT_EQ (pattern.tags, (std::vector<std::string> { "groove", "fill", "7" }));

    const std::string drum = "\xf0\x9f\xa5\x81";
    const auto text = "{\"name\":\"Caf\\u00e9 \\u2014 " + drum + "\"}";
    EXPECT_EQ (read (text.c_str()).name, "Caf\xc3\xa9 \xe2\x80\x94 " + drum);
}

TEST (PatternJson, WriterEmitsKeysInOrderUnderTheirConditions)
{
    PatternData pattern;
    pattern.name = "Beat";
    pattern.section = "Rock";
    // Rows are set out of index order, and the expected text writes them by index; row 9 does not
    // appear in the output at all.
    pattern.instruments = { { 1, "..x." }, { 0, "x..." }, { 9, "x" } };
    pattern.probabilities[1] = std::vector<int> (16, 50);

    // Keys come out in the order name, section, instruments, probabilities. Section, tags,
    // repeatCount and the routing keys appear only when set.
    const auto written = juce::JSON::toString (PatternData::toVar (pattern, true), true);
    EXPECT_EQ (written,
               R"({"name": "Beat", "section": "Rock", "instruments": {"BD": "x...", "SN": "..x."}, )"
               R"("probabilities": {"SN": [50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50]}})");

    PatternData bare;
    // An empty pattern still writes a name and an empty instruments object.
    EXPECT_EQ (juce::JSON::toString (PatternData::toVar (bare, true), true), R"({"name": "", "instruments": {}})");

    PatternData routed;
    // The expected text writes repeatCount 12 as 8 and clock division 42 as 1/16.
    routed.repeatCount = 12;
    routed.tags = { "t" };
    routed.noteLayers[0] = { 36, 35 };
    routed.noteMappings[0] = 36;
    routed.clockDivisions = { { 0, 5 }, { 1, 42 } };
    EXPECT_EQ (juce::JSON::toString (PatternData::toVar (routed, true), true),
               R"({"repeatCount": 8, "name": "", "tags": ["t"], "instruments": {}, "note_layers": {"BD": [36, 35]}, )"
               R"("note_mappings": {"BD": 36}, "clock_divisions": {"BD": "1/8T", "SN": "1/16"}})");
    // With the flag false, note_layers is left out but note_mappings is still written.
    EXPECT_EQ (juce::JSON::toString (PatternData::toVar (routed, false), true),
               R"({"repeatCount": 8, "name": "", "tags": ["t"], "instruments": {}, )"
               R"("note_mappings": {"BD": 36}, "clock_divisions": {"BD": "1/8T", "SN": "1/16"}})");
}

TEST (PatternJson, WrittenPatternsReadBackEqual)
{
    PatternData pattern;
    pattern.name = "Groove \xc3\xa9";
    pattern.section = "Funk";
    pattern.tags = { "Kick and Snare", "Legendary" };
    // Covers bracketed steps, step symbols other than x, a 20-step row of g, a non-ASCII name, and
    // every optional field, all of which must compare equal after reading back.
    pattern.instruments = { { 0, "x..x[xg]..3" + dots (8) }, { 4, std::string (20, 'g') } };
    pattern.probabilities[0] = std::vector<int> (16, 75);
    pattern.noteLayers[4] = { 42, 82 };
    pattern.noteMappings[4] = 42;
    pattern.clockDivisions[0] = 3;
    pattern.repeatCount = 3;

    const auto text = juce::JSON::toString (PatternData::toVar (pattern, true));
    EXPECT_EQ (PatternData::fromVar (zavrok::parseJsonSafely (text)), pattern);
}

// A row named by its code and by a longer alias: its chances cover the code's steps only, and the
// pattern must still be written in a form its own reader takes (found by fuzzing).
TEST (PatternJson, ChancesOfARowMergedWithALongerAliasReadBack)
{
    // CH has no steps and SH has 17, so the merged row 4 is 17 steps long.
    const auto pattern = read (R"({"instruments":{"CH":"","SH":"x................"},)"
                               R"("probabilities":{"CH":[50,50,50,50,50,50,50,50,50,50,50,50,50,50,50,50]}})");
    ASSERT_EQ (pattern.instruments.at (4), "x" + dots (16));

    // The 17th chance is 100, which gives one chance per step, so the written form passes the
    // validator.
    auto expected = std::vector<int> (16, 50);
    expected.push_back (100);
    EXPECT_EQ (pattern.probabilities.at (4), expected);

    const auto written = PatternData::toVar (pattern, true);
    EXPECT_EQ (validatePatternProbabilities (written), juce::String());
    const auto readBack = PatternData::fromVar (written);
    EXPECT_EQ (readBack.instruments, pattern.instruments);
    EXPECT_EQ (readBack.probabilities, pattern.probabilities);
}

TEST (PatternJson, HostileInputNeverCrashes)
{
    // The inputs are 200000 open brackets, 100000 nested BD objects, a row holding 100000
    // brackets, and every key given the wrong type or a huge number.
    const juce::String inputs[] = {
        juce::String::repeatedString ("[", 200000),
        "{\"instruments\":" + juce::String::repeatedString ("{\"BD\":", 100000),
        "{\"instruments\":{\"BD\":\"" + juce::String::repeatedString ("[", 100000) + "\"}}",
        "{\"instruments\":{\"BD\":{\"x\":1}},\"name\":[1],\"tags\":{},\"note_layers\":{\"BD\":[1e300,-1e300,\"x\"]},"
        "\"note_mappings\":{\"BD\":1e300},\"repeatCount\":1e300,\"probabilities\":{\"BD\":null}}",
    };
    for (const auto& text : inputs)
    {
        // Each input must read without crashing, keep no chances and keep a repeat count of 1.
        const auto parsed = zavrok::parseJsonSafely (text);
        const auto pattern = PatternData::fromVar (parsed);
        EXPECT_TRUE (pattern.probabilities.empty());
        EXPECT_EQ (pattern.repeatCount, 1);
    }
}
