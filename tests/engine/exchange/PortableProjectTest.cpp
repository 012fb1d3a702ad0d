/*
 * Tests for the portable song exchange, in four groups. The writer turns a SectionedProject into a
 * JSON tree with fixed key order, clamped values and defaults omitted, and writesAs must agree
 * with a comparison of canonical texts. The shape check returns an empty string or the fixed
 * message for the first problem it meets, and row strings are counted step by step. The routing
 * helpers find, strip and collect output-routing data. Each table case starts from a fresh parse
 * of validProjectText or a freshly built song and makes one edit, so each expected result belongs
 * to one change.
 */
#include "engine/exchange/PortableProject.h"
#include "kit/mcp/McpJsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace SongMode;

namespace
{
// A row of sixteen steps with no hits, the length the shape check demands of every row.
const char* const sixteenDots = "................";

// Parses JSON and fails the current test without stopping it on bad text, printing that text.
juce::var parse (const juce::String& text)
{
    juce::var result;
    EXPECT_TRUE (juce::JSON::parse (text, result).wasOk()) << text;
    return result;
}

// Uses JSON's one-line form, with ", " and ": " separators; the expected strings below are written
// in that form.
juce::String oneLine (const juce::var& value) { return juce::JSON::toString (value, true); }

// Rows are keyed by instrument index. A repeat count of 1 is the one the writer leaves out.
Dravo::PatternData patternWith (const std::string& name, std::map<int, std::string> rows, int repeatCount = 1)
{
    Dravo::PatternData pattern;
    pattern.name = name;
    pattern.instruments = std::move (rows);
    pattern.repeatCount = repeatCount;
    return pattern;
}

// Sets only the name and the patterns; the knobs and repeat count keep their defaults.
Section sectionWith (const juce::String& name, std::vector<Dravo::PatternData> patterns)
{
    Section section;
    section.name = name;
    section.sequence.patterns = std::move (patterns);
    return section;
}

// Two sections, the second with two patterns; every optional key present somewhere.
const char* const validProjectText = R"({
  "activeSectionIndex": 1,
  "sectionPlaybackMode": "advanceSections",
  "sections": [
    { "name": "Intro", "speed": 2, "humanize": 10, "drift": 0, "chaos": 5,
      "sequence": [ { "name": "Beat", "instruments": { "BD": "x...x...x...x..." } } ] },
    { "name": "Verse", "repeatCount": 2, "speed": 4, "humanize": 0, "drift": 100, "chaos": 0,
      "sequence": [
        { "name": "A", "repeatCount": 3, "instruments": { "SN": "....x.......x...", "CH": "x[xx]x2............" } },
        { "name": "B", "instruments": { "OH": "..a...a...a...a." },
          "probabilities": { "OH": [100,100,50,100,100,100,50,100,100,100,50,100,100,100,50,100] } } ] } ]
})";

// These helpers dereference without a check, so they are only for trees parsed from
// validProjectText.
juce::DynamicObject& projectObject (juce::var& project) { return *project.getDynamicObject(); }
juce::DynamicObject& sectionAt (juce::var& project, int index) { return *project["sections"][index].getDynamicObject(); }
juce::DynamicObject& patternAt (juce::var& project, int section, int index)
{
    return *project["sections"][section]["sequence"][index].getDynamicObject();
}
// The instruments object of one pattern, edited in place.
juce::DynamicObject& rowsOf (juce::var& project, int section, int index)
{
    return *project["sections"][section]["sequence"][index]["instruments"].getDynamicObject();
}

// Copies of a var holding an object share that object, so the array holds the same section or
// pattern count times. That is enough for checks that only read it.
juce::var arrayOf (int count, const juce::var& element)
{
    juce::Array<juce::var> array;
    for (int i = 0; i < count; ++i)
        array.add (element);
    return array;
}
} // namespace

TEST (PortableProjectWriter, WritesKeysInOrderAndOmitsDefaults)
{
    SectionedProject project;
    // Row index 1 comes out as SN. Row 7 has no name in the written form and is left out, along
    // with its steps.
    auto withChances = patternWith ("Chancy", { { 1, "x...x...x...x..." }, { 7, "x..." } }, 2);
    // Sixteen chances of 50, one per step, which differ from the default of 100 and so are
    // written.
    withChances.probabilities[1] = std::vector<int> (16, 50);
    // Neither section nor tags appears in the written form.
    withChances.section = "Category";
    withChances.tags = { "tag" };
    project.sections = { sectionWith ("A", { patternWith ("Empty", {}) }), sectionWith ("B", { withChances }) };
    project.sections[1].repeatCount = 3;
    // Speed 9 is written as 4, the top of its range.
    project.sections[1].knobs[SongMode::speedKnob] = 9;
    // Index 7 with two sections is written as 1, the last valid index.
    project.activeSectionIndex = 7;
    project.sectionPlaybackMode = advanceSections;

    const auto written = buildPortableProjectVar (project);

    // The pattern with no rows gets a BD row of sixteen dots. A repeat count of 1 is left out
    // while 3 and 2 are written. The keys come out in a fixed order: index, mode, sections; then
    // name, repeatCount, the four knobs, sequence; then name, repeatCount, instruments,
    // probabilities.
    EXPECT_EQ (
        oneLine (written),
        R"({"activeSectionIndex": 1, "sectionPlaybackMode": "advanceSections", "sections": [)"
        R"({"name": "A", "speed": 2, "humanize": 0, "drift": 0, "chaos": 0, "sequence": [{"name": "Empty", "instruments": {"BD": "................"}}]}, )"
        R"({"name": "B", "repeatCount": 3, "speed": 4, "humanize": 0, "drift": 0, "chaos": 0, "sequence": [{"name": "Chancy", "repeatCount": 2, )"
        R"("instruments": {"SN": "x...x...x...x..."}, "probabilities": {"SN": [50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50]}}]}]})");
}

// writesAs stands in for writing the song out and comparing canonical texts (the MCP bridge's
// check of an applied change): it must agree with that comparison, and never say "the same" for
// a tree the writer would not give.
TEST (PortableProjectWriter, WritesAsAgreesWithTheWrittenText)
{
    SectionedProject song;
    // Row 4's string counts as 16 steps: x, [xx], x, 2 and twelve dots.
    auto chancy = patternWith ("Chancy \xc3\xa9", { { 1, "x...x...x...x..." }, { 4, "x[xx]x2............" }, { 7, "x..." } }, 2);
    chancy.probabilities[1] = std::vector<int> (16, 50);
    chancy.probabilities[9] = std::vector<int> (16, 5); // a row the writer leaves out
    // Routing data, which the writer leaves out.
    chancy.noteLayers[1] = { 38 };
    song.sections = { sectionWith ("A", { patternWith ("Empty", {}), patternWith ("", { { 0, "x..............." } }) }),
                      sectionWith ("B \xe2\x99\xaa", { chancy }) };
    song.sections[1].repeatCount = 3;
    song.sections[1].knobs[SongMode::speedKnob] = 9.0f;
    // 0.125 is written as humanize 13.
    song.sections[1].knobs[SongMode::humanizeKnob] = 0.125f;
    // Index 7 is clamped to 1 when written, so only a tree with index 1 matches.
    song.activeSectionIndex = 7;
    song.sectionPlaybackMode = advanceSections;

    // The canonical writer must not refuse any tree built here; its text is what the expectations
    // compare.
    const auto canonicalText = [] (const juce::var& tree) {
        juce::String text;
        EXPECT_EQ (zavrok::McpJsonWriter::makeCanonical (tree, text), zavrok::McpJsonWriter::Refusal::none);
        return text;
    };
    // The reference text the unchanged tree must reproduce.
    const auto written = canonicalText (buildPortableProjectVar (song));
    // These lambdas hand back pointers into the tree, so the case edits land in it.
    const auto section = [] (juce::var& tree, int index) { return tree["sections"][index].getDynamicObject(); };
    const auto pattern = [] (juce::var& tree, int s, int p) { return tree["sections"][s]["sequence"][p].getDynamicObject(); };

    const struct
    {
        const char* what;
        std::function<void (juce::var&)> change;
        bool same;
    } cases[] = {
        { "as written", [] (juce::var&) {}, true },
        { "active index", [] (juce::var& t) { t.getDynamicObject()->setProperty ("activeSectionIndex", 0); }, false },
        { "active index as text", [] (juce::var& t) { t.getDynamicObject()->setProperty ("activeSectionIndex", "1"); }, false },
        { "mode", [] (juce::var& t) { t.getDynamicObject()->setProperty ("sectionPlaybackMode", "loopSection"); }, false },
        { "an extra top key", [] (juce::var& t) { t.getDynamicObject()->setProperty ("extra", 1); }, false },
        { "mode left out", [] (juce::var& t) { t.getDynamicObject()->removeProperty ("sectionPlaybackMode"); }, false },
        { "a section name", [&] (juce::var& t) { section (t, 1)->setProperty ("name", "B"); }, false },
        { "a section's repeat count of 1 written", [&] (juce::var& t) { section (t, 0)->setProperty ("repeatCount", 1); }, false },
        { "a section's repeat count left out", [&] (juce::var& t) { section (t, 1)->removeProperty ("repeatCount"); }, false },
        { "speed", [&] (juce::var& t) { section (t, 1)->setProperty ("speed", 3); }, false },
        { "humanize", [&] (juce::var& t) { section (t, 1)->setProperty ("humanize", 12); }, false },
        { "humanize as a fraction", [&] (juce::var& t) { section (t, 1)->setProperty ("humanize", 13.5); }, false },
        { "a section without its sequence", [&] (juce::var& t) { section (t, 0)->removeProperty ("sequence"); }, false },
        { "a pattern fewer", [&] (juce::var& t) { t["sections"][0]["sequence"].getArray()->remove (1); }, false },
        { "a pattern name", [&] (juce::var& t) { pattern (t, 0, 0)->setProperty ("name", "Full"); }, false },
        { "a pattern name left out", [&] (juce::var& t) { pattern (t, 0, 1)->removeProperty ("name"); }, false },
        { "a pattern's repeat count of 1 written", [&] (juce::var& t) { pattern (t, 0, 0)->setProperty ("repeatCount", 1); }, false },
        { "a pattern's repeat count", [&] (juce::var& t) { pattern (t, 1, 0)->setProperty ("repeatCount", 3); }, false },
        { "a step",
          [&] (juce::var& t) { t["sections"][1]["sequence"][0]["instruments"].getDynamicObject()->setProperty ("SN", "x..............."); },
          false },
        { "an extra row",
          [&] (juce::var& t) { t["sections"][1]["sequence"][0]["instruments"].getDynamicObject()->setProperty ("OH", "x..............."); },
          false },
        { "the empty pattern's row",
          [&] (juce::var& t) { t["sections"][0]["sequence"][0]["instruments"].getDynamicObject()->setProperty ("BD", "x..............."); },
          false },
        { "the empty pattern without rows",
          [&] (juce::var& t) { pattern (t, 0, 0)->setProperty ("instruments", new juce::DynamicObject()); }, false },
        { "a chance", [&] (juce::var& t) { t["sections"][1]["sequence"][0]["probabilities"]["SN"].getArray()->set (3, 55); }, false },
        { "chances of 100 written", [&] (juce::var& t) { pattern (t, 0, 0)->setProperty ("probabilities", new juce::DynamicObject()); },
          false },
        { "chances left out", [&] (juce::var& t) { pattern (t, 1, 0)->removeProperty ("probabilities"); }, false },
        { "a chance row more",
          [&] (juce::var& t) {
              // Copies SN's chance array under D2, which is not a row of that pattern in the
              // written tree.
              t["sections"][1]["sequence"][0]["probabilities"].getDynamicObject()->setProperty (
                  "D2", t["sections"][1]["sequence"][0]["probabilities"]["SN"]);
          },
          false },
        { "routing added", [&] (juce::var& t) { pattern (t, 1, 0)->setProperty ("note_layers", new juce::DynamicObject()); }, false },
    };

    // Each case first confirms that its edit changes the canonical text exactly when same is
    // false, then requires writesAs to give the same answer. A written-out default such as a
    // repeat count of 1 therefore counts as not the same, even though it reads as the same song.
    for (const auto& c : cases)
    {
        // Every case edits a fresh tree from the writer.
        auto tree = buildPortableProjectVar (song);
        c.change (tree);
        const auto text = canonicalText (tree);
        EXPECT_EQ (text == written, c.same) << c.what;
        EXPECT_EQ (writesAs (song, tree), c.same) << c.what;
    }
    // A null tree and an array are never the writer's form.
    EXPECT_FALSE (writesAs (song, juce::var()));
    EXPECT_FALSE (writesAs (song, parse ("[]")));
    // A default song matches its own written tree, empty sections and all.
    EXPECT_TRUE (writesAs (SectionedProject(), buildPortableProjectVar (SectionedProject())));
}

TEST (PortableProjectWriter, EmptyProjectAndLoopModeAndNegativeIndex)
{
    // With no sections, the index is written as -1. The result fails the shape check, which
    // requires 1 to 32 sections.
    SectionedProject empty;
    EXPECT_EQ (oneLine (buildPortableProjectVar (empty)),
               R"({"activeSectionIndex": -1, "sectionPlaybackMode": "loopSection", "sections": []})");
    EXPECT_EQ (validatePortableProjectShape (buildPortableProjectVar (empty)), "Portable Dravo projects require 1 to 32 sections");

    SectionedProject negative;
    negative.sections = { sectionWith ("A", { patternWith ("p", { { 0, sixteenDots } }) }) };
    negative.activeSectionIndex = -4;
    // 7 names no known mode, so loopSection is written.
    negative.sectionPlaybackMode = 7;
    const auto written = buildPortableProjectVar (negative);
    // A negative index is written as 0.
    EXPECT_EQ ((int) written["activeSectionIndex"], 0);
    EXPECT_EQ (written["sectionPlaybackMode"].toString(), "loopSection");
}

// The knobs are stored as fractions and written as whole percentages. 0.125 gives 12.5, rounded up
// to 13; -0.2 clamps to 0; 1.7 clamps to 100; 0.994 gives 99.4, rounded to 99; and NaN gives 0.
TEST (PortableProjectWriter, PercentagesRoundHalfAwayFromZeroAndClamp)
{
    const struct
    {
        float stored;
        int written;
    } cases[]
        = { { 0.125f, 13 }, { -0.2f, 0 }, { 1.7f, 100 }, { 0.5f, 50 }, { 0.994f, 99 }, { std::numeric_limits<float>::quiet_NaN(), 0 } };

    for (const auto& c : cases)
    {
        SectionedProject project;
        project.sections = { sectionWith ("A", {}) };
        project.sections[0].knobs[SongMode::humanizeKnob] = c.stored;
        project.sections[0].knobs[SongMode::driftKnob] = c.stored;
        project.sections[0].knobs[SongMode::chaosKnob] = c.stored;
        const auto section = buildPortableProjectVar (project)["sections"][0];
        EXPECT_EQ ((int) section["humanize"], c.written) << c.stored;
        EXPECT_EQ ((int) section["drift"], c.written) << c.stored;
        EXPECT_EQ ((int) section["chaos"], c.written) << c.stored;
        // The value must be an int, not a double; the shape check refuses 2.0 where it wants an
        // integer.
        EXPECT_TRUE (section["humanize"].isInt());
    }
}

TEST (PortableProjectWriter, LeavesRoutingOutAndStepStringsUnchanged)
{
    // Rows of 32 steps and of one step are written as they are, with no padding or trimming.
    auto pattern = patternWith ("Long", { { 0, std::string (32, 'x') }, { 5, "x" } });
    pattern.noteLayers[0] = { 36, 35 };
    pattern.noteMappings[0] = 36;
    pattern.clockDivisions[0] = 2;
    SectionedProject project;
    project.sections = { sectionWith ("A", { pattern }) };

    const auto written = buildPortableProjectVar (project);

    // The note layers, mappings and clock divisions set above do not reach the written tree.
    EXPECT_FALSE (containsRoutingKeys (written));
    EXPECT_EQ (written["sections"][0]["sequence"][0]["instruments"]["BD"].toString(), juce::String (std::string (32, 'x')));
    // Row index 5 is written under OH.
    EXPECT_EQ (written["sections"][0]["sequence"][0]["instruments"]["OH"].toString(), "x");
    // Because the rows are left unchanged, the written tree fails the check for exactly 16 steps.
    EXPECT_EQ (validatePortableProjectShape (written), "Each Dravo instrument row must contain exactly 16 valid steps");
}

TEST (PortableProjectWriter, PatternNamesAreWrittenFromUtf8)
{
    SectionedProject project;
    // The literal is split in two because a \x escape would otherwise take the following hex digit
    // "c" into itself.
    project.sections = { sectionWith (juce::String::fromUTF8 ("S\xc3\xa9"
                                                              "ction"),
                                      { patternWith ("Gr\xc3\xbcn \xe2\x99\xaa", { { 0, sixteenDots } }) }) };

    const auto written = buildPortableProjectVar (project);

    EXPECT_EQ (written["sections"][0]["sequence"][0]["name"].toString(), juce::String::fromUTF8 ("Gr\xc3\xbcn \xe2\x99\xaa"));
    EXPECT_EQ (written["sections"][0]["name"].toString(),
               juce::String::fromUTF8 ("S\xc3\xa9"
                                       "ction"));
    EXPECT_EQ (validatePortableProjectShape (written), "");
}

TEST (StrictRowSteps, CountsTokensAndRefusesAnythingElse)
{
    const struct
    {
        std::string steps;
        int expected;
    } cases[] = {
        { "", 0 },
        { "................", 16 },
        { "xXaAgG.23456789", 15 },
        { "[xx]", 1 },
        { "x[xx]x", 3 },
        { "[.xXaAgGxx]", 1 }, // nine characters in a group
        { "[.xXaAgGxxx]", -1 }, // ten
        { "[]", -1 },
        { "[x2]", -1 }, // digits break a group
        { "[x", -1 },
        { "x]", -1 },
        { "[[x]]", -1 },
        { "1", -1 },
        { "0", -1 },
        { "x x", -1 },
        { "b", -1 },
        { std::string (256, '.'), 256 },
        { std::string (257, '.'), -1 },
        { "x\xc3\xa9", -1 }, // a non-ASCII character
        { "x\xff\xfe", -1 }, // bytes that are no UTF-8 at all
        { std::string ("x\0x", 3), -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Dravo::countStrictRowSteps (c.steps), c.expected) << c.steps;
}

TEST (PortableProjectShape, ExporterFormPasses)
{
    EXPECT_EQ (validatePortableProjectShape (parse (validProjectText)), "");

    auto withoutOptional = parse (validProjectText);
    // Each edit here stays within the check: the mode left out, a section repeat count of 1
    // written, and a pattern repeat count given as the double 2.0.
    projectObject (withoutOptional).removeProperty ("sectionPlaybackMode");
    sectionAt (withoutOptional, 1).setProperty ("repeatCount", 1);
    patternAt (withoutOptional, 1, 0).setProperty ("repeatCount", 2.0);
    EXPECT_EQ (validatePortableProjectShape (withoutOptional), "");
}

// Every message of the shape check, each from the smallest change to a valid project.
TEST (PortableProjectShape, EachInvalidCaseGivesItsMessage)
{
    using Edit = std::function<void (juce::var&)>;
    // The same message covers a name that is not text, blank, padded or over 256 bytes, and Init
    // as the first section's name.
    const char* const sectionName
        = "Each Dravo section requires a canonical name without surrounding whitespace; the first section cannot be named Init";
    const char* const rowMessage = "Each Dravo instrument row must contain exactly 16 valid steps";
    const char* const instrumentMessage = "Dravo instrument must be BD, SN, D1, D2, CH, or OH";

    const struct
    {
        const char* what;
        Edit edit;
        const char* message;
    } cases[] = {
        { "not an object", [] (juce::var& p) { p = arrayOf (1, p); }, "Portable Dravo project contains unsupported fields" },
        { "unknown top key", [] (juce::var& p) { projectObject (p).setProperty ("tempo", 120); },
          "Portable Dravo project contains unsupported fields" },
        { "top key in lower case", [] (juce::var& p) { projectObject (p).setProperty ("Sections", 1); },
          "Portable Dravo project contains unsupported fields" },
        { "sections missing", [] (juce::var& p) { projectObject (p).removeProperty ("sections"); },
          "Portable Dravo projects require 1 to 32 sections" },
        { "sections empty", [] (juce::var& p) { projectObject (p).setProperty ("sections", juce::Array<juce::var>()); },
          "Portable Dravo projects require 1 to 32 sections" },
        { "sections an object",
          [] (juce::var& p) {
              // Replaces the sections array with an object, which counts as no sections at all.
              const auto first = p["sections"][0];
              projectObject (p).setProperty ("sections", first);
          },
          "Portable Dravo projects require 1 to 32 sections" },
        { "33 sections", [] (juce::var& p) { projectObject (p).setProperty ("sections", arrayOf (33, p["sections"][0])); },
          "Portable Dravo projects require 1 to 32 sections" },
        { "index 1.0", [] (juce::var& p) { projectObject (p).setProperty ("activeSectionIndex", 1.0); },
          "Portable Dravo activeSectionIndex is invalid" },
        { "index a string", [] (juce::var& p) { projectObject (p).setProperty ("activeSectionIndex", "1"); },
          "Portable Dravo activeSectionIndex is invalid" },
        { "index a boolean", [] (juce::var& p) { projectObject (p).setProperty ("activeSectionIndex", true); },
          "Portable Dravo activeSectionIndex is invalid" },
        { "index -1", [] (juce::var& p) { projectObject (p).setProperty ("activeSectionIndex", -1); },
          "Portable Dravo activeSectionIndex is invalid" },
        { "index past the end", [] (juce::var& p) { projectObject (p).setProperty ("activeSectionIndex", 2); },
          "Portable Dravo activeSectionIndex is invalid" },
        { "index huge", [] (juce::var& p) { projectObject (p).setProperty ("activeSectionIndex", (juce::int64) 1 << 40); },
          "Portable Dravo activeSectionIndex is invalid" },
        { "mode in wrong case", [] (juce::var& p) { projectObject (p).setProperty ("sectionPlaybackMode", "LoopSection"); },
          "Portable Dravo sectionPlaybackMode is invalid" },
        { "mode a number", [] (juce::var& p) { projectObject (p).setProperty ("sectionPlaybackMode", 1); },
          "Portable Dravo sectionPlaybackMode is invalid" },
        { "section not an object", [] (juce::var& p) { p["sections"].getArray()->set (1, "Verse"); },
          "Dravo section 2 contains unsupported fields" },
        { "section with tags before a bad name",
          [] (juce::var& p) {
              // With an unknown key, a padded name and a repeat count of 0 together, the
              // unknown-key message wins, so keys are checked before values.
              sectionAt (p, 1).setProperty ("tags", juce::Array<juce::var>());
              sectionAt (p, 1).setProperty ("name", " x");
              sectionAt (p, 1).setProperty ("repeatCount", 0);
          },
          "Dravo section 2 contains unsupported fields" },
        { "third section with tags",
          [] (juce::var& p) {
              // clone gives a separate object, so the tags land only on the new third section and
              // not on section 0 as well. The message counts sections from 1.
              p["sections"].getArray()->add (p["sections"][0].clone());
              sectionAt (p, 2).setProperty ("tags", 1);
          },
          "Dravo section 3 contains unsupported fields" },
        { "section repeat 0", [] (juce::var& p) { sectionAt (p, 0).setProperty ("repeatCount", 0); },
          "Section repeatCount must be an integer from 1 to 8" },
        { "section repeat 9", [] (juce::var& p) { sectionAt (p, 0).setProperty ("repeatCount", 9); },
          "Section repeatCount must be an integer from 1 to 8" },
        { "section repeat 2.5", [] (juce::var& p) { sectionAt (p, 0).setProperty ("repeatCount", 2.5); },
          "Section repeatCount must be an integer from 1 to 8" },
        { "section repeat a string", [] (juce::var& p) { sectionAt (p, 0).setProperty ("repeatCount", "2"); },
          "Section repeatCount must be an integer from 1 to 8" },
        { "section repeat a boolean", [] (juce::var& p) { sectionAt (p, 0).setProperty ("repeatCount", true); },
          "Section repeatCount must be an integer from 1 to 8" },
        { "section name a number", [] (juce::var& p) { sectionAt (p, 1).setProperty ("name", 3); }, sectionName },
        { "section name blank", [] (juce::var& p) { sectionAt (p, 1).setProperty ("name", "   "); }, sectionName },
        { "section name leading space", [] (juce::var& p) { sectionAt (p, 1).setProperty ("name", " Verse"); }, sectionName },
        { "section name trailing space", [] (juce::var& p) { sectionAt (p, 1).setProperty ("name", "Verse "); }, sectionName },
        { "section name 257 bytes", [] (juce::var& p) { sectionAt (p, 1).setProperty ("name", juce::String::repeatedString ("a", 257)); },
          sectionName },
        { "section name 129 two-byte characters",
          [] (juce::var& p) {
              // 129 characters of two bytes each make 258 bytes, so the limit counts bytes, not
              // characters.
              sectionAt (p, 1).setProperty ("name", juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 129));
          },
          sectionName },
        { "first section Init", [] (juce::var& p) { sectionAt (p, 0).setProperty ("name", "Init"); }, sectionName },
        { "speed 5", [] (juce::var& p) { sectionAt (p, 0).setProperty ("speed", 5); }, "speed must be an integer from 0 to 4." },
        { "speed 2.0", [] (juce::var& p) { sectionAt (p, 0).setProperty ("speed", 2.0); }, "speed must be an integer from 0 to 4." },
        { "speed -1", [] (juce::var& p) { sectionAt (p, 0).setProperty ("speed", -1); }, "speed must be an integer from 0 to 4." },
        { "humanize 101", [] (juce::var& p) { sectionAt (p, 0).setProperty ("humanize", 101); },
          "humanize must be an integer from 0 to 100." },
        { "drift a string", [] (juce::var& p) { sectionAt (p, 0).setProperty ("drift", "5"); }, "drift must be an integer from 0 to 100." },
        { "sequence missing", [] (juce::var& p) { sectionAt (p, 0).removeProperty ("sequence"); },
          "Each Dravo section requires 1 to 16 patterns" },
        { "sequence empty", [] (juce::var& p) { sectionAt (p, 0).setProperty ("sequence", juce::Array<juce::var>()); },
          "Each Dravo section requires 1 to 16 patterns" },
        { "17 patterns", [] (juce::var& p) { sectionAt (p, 0).setProperty ("sequence", arrayOf (17, p["sections"][0]["sequence"][0])); },
          "Each Dravo section requires 1 to 16 patterns" },
        { "pattern with section key", [] (juce::var& p) { patternAt (p, 1, 1).setProperty ("section", "Rock"); },
          "Dravo pattern contains unsupported fields" },
        { "pattern not an object", [] (juce::var& p) { p["sections"][1]["sequence"].getArray()->set (0, 4); },
          "Dravo pattern contains unsupported fields" },
        { "pattern repeat 9", [] (juce::var& p) { patternAt (p, 1, 0).setProperty ("repeatCount", 9); },
          "Pattern repeatCount must be an integer from 1 to 8" },
        { "pattern repeat 2.5", [] (juce::var& p) { patternAt (p, 1, 0).setProperty ("repeatCount", 2.5); },
          "Pattern repeatCount must be an integer from 1 to 8" },
        { "pattern name blank", [] (juce::var& p) { patternAt (p, 1, 0).setProperty ("name", " \t "); },
          "Each Dravo pattern requires a valid name" },
        { "pattern name 257 bytes",
          [] (juce::var& p) { patternAt (p, 1, 0).setProperty ("name", juce::String::repeatedString ("b", 257)); },
          "Each Dravo pattern requires a valid name" },
        { "probabilities not an object", [] (juce::var& p) { patternAt (p, 1, 1).setProperty ("probabilities", 5); },
          "probabilities must be an instrument object." },
        { "probabilities for a missing row",
          [] (juce::var& p) {
              // BD is not a row of that pattern, which holds only OH.
              patternAt (p, 1, 1).setProperty ("probabilities",
                                               parse (R"({"BD": [100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100]})"));
          },
          "probabilities must name an existing canonical instrument row." },
        { "probabilities too short", [] (juce::var& p) { patternAt (p, 1, 1).setProperty ("probabilities", parse (R"({"OH": [100]})")); },
          "probabilities must contain one percentage per step." },
        { "chance 52", [] (juce::var& p) { p["sections"][1]["sequence"][1]["probabilities"]["OH"].getArray()->set (0, 52); },
          "Chance must be an integer from 0 to 100 in steps of 5." },
        { "chances before rows",
          [] (juce::var& p) {
              // Both the row and its chances are bad, and the chances message comes out, so
              // chances are checked before rows.
              patternAt (p, 1, 1).setProperty ("instruments", parse (R"({"OH": "bad"})"));
              patternAt (p, 1, 1).setProperty ("probabilities", parse (R"({"OH": [1]})"));
          },
          "probabilities must contain one percentage per step." },
        { "instruments an array", [] (juce::var& p) { patternAt (p, 1, 0).setProperty ("instruments", arrayOf (1, sixteenDots)); },
          "Each Dravo pattern requires instrument rows" },
        { "row key in lower case", [] (juce::var& p) { rowsOf (p, 1, 0).setProperty ("bd", sixteenDots); }, instrumentMessage },
        { "alias row key", [] (juce::var& p) { rowsOf (p, 1, 0).setProperty ("CL", sixteenDots); }, instrumentMessage },
        { "row of 15 steps", [] (juce::var& p) { rowsOf (p, 1, 0).setProperty ("SN", "..............."); }, rowMessage },
        { "row of 32 steps", [] (juce::var& p) { rowsOf (p, 1, 0).setProperty ("SN", juce::String::repeatedString (".", 32)); },
          rowMessage },
        { "row a number", [] (juce::var& p) { rowsOf (p, 1, 0).setProperty ("SN", 16); }, rowMessage },
        { "row with a space", [] (juce::var& p) { rowsOf (p, 1, 0).setProperty ("SN", "....x....... ..."); }, rowMessage },
        { "row of 257 bytes", [] (juce::var& p) { rowsOf (p, 1, 0).setProperty ("SN", juce::String::repeatedString (".", 257)); },
          rowMessage },
    };

    // A fresh parse per case keeps each edit apart.
    for (const auto& c : cases)
    {
        auto project = parse (validProjectText);
        c.edit (project);
        EXPECT_EQ (validatePortableProjectShape (project), c.message) << c.what;
    }
}

TEST (PortableProjectShape, NamesThatPass)
{
    const struct
    {
        const char* what;
        std::function<void (juce::var&)> edit;
    } cases[] = {
        { "second section Init", [] (juce::var& p) { sectionAt (p, 1).setProperty ("name", "Init"); } },
        { "first section init in lower case", [] (juce::var& p) { sectionAt (p, 0).setProperty ("name", "init"); } },
        { "section name of 256 bytes",
          [] (juce::var& p) { sectionAt (p, 0).setProperty ("name", juce::String::repeatedString ("a", 256)); } },
        { "pattern name with surrounding spaces", [] (juce::var& p) { patternAt (p, 1, 0).setProperty ("name", "  A  "); } },
        { "pattern name of 128 two-byte characters",
          [] (juce::var& p) {
              // 128 two-byte characters make exactly 256 bytes, the largest name that passes.
              patternAt (p, 1, 0).setProperty ("name", juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 128));
          } },
        { "rows in any order",
          [] (juce::var& p) {
              patternAt (p, 1, 0).setProperty ("instruments", parse (R"({"OH": "a...............", "BD": "x..............."})"));
          } },
        { "32 sections and 16 patterns",
          [] (juce::var& p) {
              // The sequence of 16 patterns is set on the object that sections[0] shares, so the
              // reinstated first section carries it.
              sectionAt (p, 0).setProperty ("sequence", arrayOf (16, p["sections"][0]["sequence"][0]));
              // 31 copies of Verse with the same name pass, and index 1 stays valid.
              auto sections = arrayOf (32, p["sections"][1]);
              // The first slot keeps Intro, whose sequence now has 16 patterns.
              sections.getArray()->set (0, p["sections"][0]);
              projectObject (p).setProperty ("sections", sections);
          } },
    };

    for (const auto& c : cases)
    {
        auto project = parse (validProjectText);
        c.edit (project);
        EXPECT_EQ (validatePortableProjectShape (project), "") << c.what;
    }
}

// Neither check writes into the tree it is given, even when it refuses it.
TEST (PortableProjectShape, ChecksDoNotChangeTheCandidate)
{
    auto project = parse (validProjectText);
    sectionAt (project, 1).setProperty ("name", " Verse ");
    // A one-line text snapshot taken before the checks run.
    const auto before = oneLine (project);
    EXPECT_NE (validatePortableProjectShape (project), "");
    EXPECT_FALSE (containsRoutingKeys (project));
    EXPECT_EQ (oneLine (project), before);
}

// Keys must match the allowed names exactly, case included. An empty object passes, and anything
// that is not an object fails.
TEST (PortableProjectHelpers, HasOnlyAllowedKeys)
{
    const juce::StringArray allowed { "a", "b" };
    EXPECT_TRUE (hasOnlyAllowedKeys (parse (R"({"a": 1, "b": 2})"), allowed));
    EXPECT_TRUE (hasOnlyAllowedKeys (parse ("{}"), allowed));
    EXPECT_FALSE (hasOnlyAllowedKeys (parse (R"({"a": 1, "B": 2})"), allowed));
    EXPECT_FALSE (hasOnlyAllowedKeys (parse ("[1]"), allowed));
    EXPECT_FALSE (hasOnlyAllowedKeys (juce::var ("a"), allowed));
    EXPECT_FALSE (hasOnlyAllowedKeys (juce::var(), allowed));
}

// The result is empty only for an int property from 0 to maximum inclusive. A double, text, a
// boolean, a negative number or a missing key all give the same message.
TEST (PortableProjectHelpers, MakeIntegerRangeError)
{
    const auto object
        = parse (R"({"zero": 0, "four": 4, "five": 5, "big": 4000000000, "real": 2.0, "text": "2", "flag": true, "minus": -1})");
    const struct
    {
        const char* property;
        juce::int64 maximum;
        const char* expected;
    } cases[] = {
        { "zero", 4, "" },
        { "four", 4, "" },
        { "five", 4, "five must be an integer from 0 to 4." },
        { "big", 5000000000LL, "" },
        { "big", 100, "big must be an integer from 0 to 100." },
        { "real", 4, "real must be an integer from 0 to 4." },
        { "text", 4, "text must be an integer from 0 to 4." },
        { "flag", 4, "flag must be an integer from 0 to 4." },
        { "minus", 4, "minus must be an integer from 0 to 4." },
        { "missing", 100, "missing must be an integer from 0 to 100." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (makeIntegerRangeError (object, c.property, c.maximum), c.expected) << c.property;

    // A value that is not an object gives the message too.
    EXPECT_EQ (makeIntegerRangeError (juce::var (3), "speed", 4), "speed must be an integer from 0 to 4.");
}

// Routing names are found as keys at any depth, inside arrays too, with exact case, whatever their
// values. The same names used as values, or spelled in another case, are not found.
TEST (PortableProjectHelpers, ContainsRoutingKeysAtAnyDepth)
{
    const struct
    {
        const char* json;
        bool expected;
    } cases[] = {
        { R"({"octaveOffset": 0})", true },
        { R"({"a": {"b": [1, {"c": {"deviceProfile": null}}]}})", true },
        { R"([[{"x": 1}], [{"midi_channels": {}}]])", true },
        { R"({"unknown": {"note_layers": []}})", true },
        { R"({"sections": [{"sequence": [{"clock_divisions": {}}]}]})", true },
        { R"({"note_mappings": 1, "deviceProfileId": "x"})", true },
        { R"({"name": "octaveOffset", "list": ["deviceProfile", "note_layers"]})", false },
        { R"({"OctaveOffset": 1, "note-layers": 2})", false },
        { R"([])", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (containsRoutingKeys (parse (c.json)), c.expected) << c.json;

    EXPECT_FALSE (containsRoutingKeys (juce::var ("octaveOffset")));
    EXPECT_FALSE (containsRoutingKeys (juce::var()));
    // The valid fixture holds no routing, which the shape tests rely on.
    EXPECT_FALSE (containsRoutingKeys (parse (validProjectText)));
}

// stripRouting clears note layers, note mappings and clock divisions. It keeps the name, rows,
// repeat count and probabilities, and works on a single pattern, a chain or a whole project.
TEST (PortableProjectRouting, StripRoutingKeepsMusicalContent)
{
    auto pattern = patternWith ("p", { { 0, "x..." } }, 3);
    pattern.probabilities[0] = std::vector<int> (16, 50);
    pattern.noteLayers[0] = { 36 };
    pattern.noteMappings[0] = 36;
    pattern.clockDivisions[0] = 1;
    auto expected = patternWith ("p", { { 0, "x..." } }, 3);
    expected.probabilities = pattern.probabilities;

    auto single = pattern;
    stripRouting (single);
    EXPECT_EQ (single, expected);

    SongChain chain;
    chain.patterns = { pattern, pattern };
    stripRouting (chain);
    EXPECT_EQ (chain.patterns[0], expected);
    EXPECT_EQ (chain.patterns[1], expected);

    SectionedProject project;
    project.sections = { sectionWith ("A", { pattern }), sectionWith ("B", { pattern, pattern }) };
    stripRouting (project);
    for (const auto& section : project.sections)
        for (const auto& stripped : section.sequence.patterns)
            EXPECT_EQ (stripped, expected);
}

// For each instrument index, collectRoutingNotes appends the layer notes first and then the mapped
// note. It keeps whatever the map already holds, such as the 1 at index 0.
TEST (PortableProjectRouting, CollectRoutingNotesAppendsLayersThenMappings)
{
    Dravo::PatternData pattern;
    pattern.noteLayers = { { 0, { 36, 35 } } };
    pattern.noteMappings = { { 0, 39 }, { 2, 41 } };

    RoutingNotes notes { { 0, { 1 } } };
    collectRoutingNotes (pattern, notes);
    EXPECT_EQ (notes, (RoutingNotes { { 0, { 1, 36, 35, 39 } }, { 2, { 41 } } }));

    Dravo::PatternData other;
    other.noteLayers = { { 2, { 41 } }, { 1, { 38 } } };
    SectionedProject project;
    // The project is walked in section and pattern order. A's pattern adds 36, 35, 39 at 0 and 41
    // at 2; B's other adds 41 at 2 and 38 at 1; and B's pattern repeats A's, leaving index 2 with
    // 41 three times.
    project.sections = { sectionWith ("A", { pattern }), sectionWith ("B", { other, pattern }) };
    RoutingNotes all;
    collectRoutingNotes (project, all);
    EXPECT_EQ (all, (RoutingNotes { { 0, { 36, 35, 39, 36, 35, 39 } }, { 1, { 38 } }, { 2, { 41, 41, 41 } } }));
}
