/*
 * Tests for the song model's value rules and its two JSON readers and writers: clamping by
 * normalise, the chain's sixteen-entry cap, section lengths, percent and display-name rounding,
 * and the error text each reader gives. The small builders below make patterns and sections with
 * known names and repeat counts, so each expected number can be traced to what the test set. Every
 * failing-read case first fills the output with a "kept" entry and checks it is still there
 * afterwards, so a refused text never replaces what was held. The writer tests parse their own
 * output back and compare it whole with the source.
 */
#include "engine/song/SongModel.h"

#include <gtest/gtest.h>

using namespace SongMode;

namespace
{
// Gives a one-instrument pattern whose first instrument holds "x..." (the writer shows it under
// "BD"), so patterns differ only by name and repeat count.
Dravo::PatternData patternNamed (const std::string& name, int repeatCount = 1)
{
    Dravo::PatternData pattern;
    pattern.name = name;
    pattern.instruments[0] = "x...";
    pattern.repeatCount = repeatCount;
    return pattern;
}

Section sectionNamed (const juce::String& name)
{
    Section section;
    section.name = name;
    return section;
}

// Joins count copies of one JSON entry with commas, to build arrays longer than the readers keep.
juce::String entries (int count, const juce::String& entry)
{
    juce::StringArray list;
    for (int i = 0; i < count; ++i)
        list.add (entry);
    return list.joinIntoString (",");
}
} // namespace

TEST (SongModel, NormaliseClampsEverythingButModeChainsAndOtherNames)
{
    // With no sections at all, normalise adds one default section named "Section 1", and an active
    // index of 5 falls back to 0.
    SectionedProject empty;
    empty.activeSectionIndex = 5;
    empty.normalise();
    ASSERT_EQ (empty.sections.size(), 1u);
    EXPECT_EQ (empty.sections[0], Section());
    EXPECT_EQ (empty.sections[0].name, "Section 1");
    EXPECT_EQ (empty.activeSectionIndex, 0);

    SectionedProject project;
    // The first name, " Init " with its blanks, comes out as "Section 1", while the exact "Init"
    // and the lowercase "init" below keep their names.
    project.sections = { sectionNamed (" Init "), sectionNamed ("Init"), sectionNamed ("B") };
    // Repeat counts are kept between 1 and 8 (0 becomes 1, 12 becomes 8), speed between 0 and 4,
    // and the amount knobs between 0 and 1, while 0.25 is already in range and stays.
    project.sections[0].repeatCount = 0;
    project.sections[1].repeatCount = 12;
    project.sections[1].knobs[SongMode::speedKnob] = 9;
    project.sections[2].knobs[SongMode::speedKnob] = -2;
    project.sections[2].knobs[SongMode::humanizeKnob] = 1.5f;
    project.sections[2].knobs[SongMode::driftKnob] = -0.5f;
    project.sections[2].knobs[SongMode::chaosKnob] = 0.25f;
    project.sections[2].sequence.patterns = { patternNamed ("a", 9), patternNamed ("b", -1) };
    project.activeSectionIndex = 7;
    // Normalise leaves the playback mode as it is, even a value that no reader would accept.
    project.sectionPlaybackMode = 5;
    project.normalise();

    EXPECT_EQ (project.sections[0].name, "Section 1");
    EXPECT_EQ (project.sections[1].name, "Init");
    EXPECT_EQ (project.sections[0].repeatCount, 1);
    EXPECT_EQ (project.sections[1].repeatCount, 8);
    EXPECT_EQ (project.sections[1].knobs[SongMode::speedKnob], 4);
    EXPECT_EQ (project.sections[2].knobs[SongMode::speedKnob], 0);
    EXPECT_EQ (project.sections[2].knobs[SongMode::humanizeKnob], 1.0f);
    EXPECT_EQ (project.sections[2].knobs[SongMode::driftKnob], 0.0f);
    EXPECT_EQ (project.sections[2].knobs[SongMode::chaosKnob], 0.25f);
    EXPECT_EQ (project.sections[2].sequence.patterns[0].repeatCount, 8);
    EXPECT_EQ (project.sections[2].sequence.patterns[1].repeatCount, 1);
    EXPECT_EQ (project.activeSectionIndex, 2);
    EXPECT_EQ (project.sectionPlaybackMode, 5);

    SectionedProject lowerCase;
    lowerCase.sections = { sectionNamed ("init") };
    lowerCase.activeSectionIndex = -3;
    lowerCase.normalise();
    EXPECT_EQ (lowerCase.sections[0].name, "init");
    EXPECT_EQ (lowerCase.activeSectionIndex, 0);
}

TEST (SongModel, ClampedActiveIndexLeavesTheProjectAlone)
{
    SectionedProject project;
    // With no sections there is no index to clamp to, so the result is -1.
    EXPECT_EQ (project.clampedActiveSectionIndex(), -1);
    project.sections.resize (3);
    // Each stored index is clamped to the three sections (-4 to 0, 7 to 2), but only in the
    // returned value: the field itself is never rewritten.
    for (auto [stored, clamped] : { std::pair { -4, 0 }, { 1, 1 }, { 7, 2 } })
    {
        project.activeSectionIndex = stored;
        EXPECT_EQ (project.clampedActiveSectionIndex(), clamped);
        EXPECT_EQ (project.activeSectionIndex, stored);
    }
}

TEST (SongModel, ChainAppendSkipsRepeatsAndStopsAtSixteen)
{
    SongChain chain;
    chain.append (patternNamed ("a"));
    // A pattern equal to the one just before it is skipped, while "a" after "b" is kept because
    // only neighbours are compared.
    chain.append (patternNamed ("a"));
    EXPECT_EQ (chain.patterns.size(), 1u);
    chain.append (patternNamed ("b"));
    chain.append (patternNamed ("a"));
    EXPECT_EQ (chain.patterns.size(), 3u);

    // Three patterns are held, so only 13 of the 20 fit before the cap of 16, and the last kept is
    // p12.
    for (int i = 0; i < 20; ++i)
        chain.append (patternNamed ("p" + std::to_string (i)));
    EXPECT_EQ (chain.patterns.size(), 16u);
    EXPECT_EQ (chain.patterns.back().name, "p12");
}

TEST (SongModel, SectionLengthAndPercent)
{
    Section section;
    section.repeatCount = 2;
    section.sequence.patterns = { patternNamed ("a", 1), patternNamed ("b", 3), patternNamed ("c", 0) };
    // 40 beats matches five plays of a four-beat pattern (1 + 3, with the repeat of 0 counted as
    // 1), played twice.
    EXPECT_EQ (sectionLengthInBeats (section), 40.0);

    Section empty;
    empty.repeatCount = 3;
    EXPECT_EQ (sectionLengthInBeats (empty), 12.0);
    empty.repeatCount = 20;
    // A repeat count of 20 is taken as 8, giving 32 beats rather than 80.
    EXPECT_EQ (sectionLengthInBeats (empty), 32.0);

    // Percents round to the nearest whole number (0.125 gives 13) and are held between 0 and 100;
    // NaN gives 0.
    for (auto [amount, percent] : { std::pair { 0.0f, 0 }, { 0.125f, 13 }, { 0.333f, 33 }, { 1.5f, 100 }, { -1.0f, 0 } })
        EXPECT_EQ (toPercent (amount), percent) << amount;
    EXPECT_EQ (toPercent (std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST (SongModel, DisplayNamesAreSafeForFiles)
{
    // The colon and the slash are removed, and a blank name, or a negative index, falls back to a
    // numbered name counted from 1.
    EXPECT_EQ (sectionDisplayName ("Intro: A/B", 0), "Intro AB");
    EXPECT_EQ (sectionDisplayName ("  ", 2), "Section 3");
    EXPECT_EQ (sectionDisplayName ("", -5), "Section 1");
}

TEST (SongJson, ChainReaderErrors)
{
    const juce::String pattern = R"({"name":"p","instruments":{"BD":"x"}})";
    struct Case
    {
        juce::String text;
        juce::String error;
    };
    // Any root that is not a JSON object or array, and text nested 100000 arrays deep, is reported
    // as a syntax error; an array root gets its own message.
    const Case cases[] = {
        { "", "Invalid JSON syntax." },
        { "{", "Invalid JSON syntax." },
        { "42", "Invalid JSON syntax." },
        { "\"text\"", "Invalid JSON syntax." },
        { juce::String::repeatedString ("[", 100000), "Invalid JSON syntax." },
        { "[]", "Root JSON must be an object." },
        { "{}", "Missing or invalid 'sequence' array." },
        { R"({"sequence":{}})", "Missing or invalid 'sequence' array." },
        { R"({"sequence":[1]})", "Sequence array must contain full pattern objects." },
        { R"({"sequence":[[]]})", "Sequence array must contain full pattern objects." },
        { R"({"sequence":[{"repeatCount":2.5}]})", "Pattern repeatCount must be an integer from 1 to 8." },
        { R"({"sequence":[{"repeatCount":"2"}]})", "Pattern repeatCount must be an integer from 1 to 8." },
        { R"({"sequence":[{"repeatCount":true}]})", "Pattern repeatCount must be an integer from 1 to 8." },
        { R"({"sequence":[{"repeatCount":0}]})", "Pattern repeatCount must be an integer from 1 to 8." },
        { R"({"sequence":[{"repeatCount":9}]})", "Pattern repeatCount must be an integer from 1 to 8." },
        { R"({"sequence":[{"instruments":{"BD":"x"},"probabilities":{"BD":[1]}}]})",
          "probabilities must contain one percentage per step." },
    };

    for (const auto& c : cases)
    {
        SongChain out;
        // Filled before the read, so a refused text must leave this one pattern in place.
        out.patterns = { patternNamed ("kept") };
        juce::String error;
        EXPECT_FALSE (parseSongChain (out, c.text, error)) << c.text.substring (0, 60);
        EXPECT_EQ (error, c.error) << c.text.substring (0, 60);
        ASSERT_EQ (out.patterns.size(), 1u);
        EXPECT_EQ (out.patterns[0].name, "kept");
    }
}

TEST (SongJson, ChainReaderTakesTheFirstSixteenEntries)
{
    const juce::String pattern = R"({"name":"p","repeatCount":2.0,"instruments":{"BD":"x"}})";
    // Only the first sixteen entries are read, so the numbers, string and array after them are
    // never checked and the read still succeeds.
    const auto text = "{\"sequence\":[" + entries (16, pattern) + ",1,2,\"x\",[]]}";

    SongChain chain;
    juce::String error;
    ASSERT_TRUE (parseSongChain (chain, text, error)) << error;
    ASSERT_EQ (chain.patterns.size(), 16u); // equal neighbours all stay
    // A whole number written as 2.0 is taken as the integer 2, while 2.5 in the error cases is
    // refused.
    EXPECT_EQ (chain.patterns[0].repeatCount, 2);

    SongChain empty;
    empty.patterns = { patternNamed ("gone") };
    // A successful read replaces the whole chain, and a null repeat count is read as 1.
    ASSERT_TRUE (parseSongChain (empty, R"({"sequence":[{"repeatCount":null}]})", error));
    ASSERT_EQ (empty.patterns.size(), 1u);
    EXPECT_EQ (empty.patterns[0].repeatCount, 1);
}

TEST (SongJson, ChainWriterRoundTrips)
{
    SongChain chain;
    // Note layers and a note mapping are set so the round trip must also carry these maps.
    auto layered = patternNamed ("layered", 3);
    layered.noteLayers[0] = { 36, 35 };
    layered.noteMappings[0] = 36;
    chain.append (layered);
    chain.append (patternNamed ("plain"));

    const auto text = chain.toJson();
    EXPECT_TRUE (text.contains ("\n")) << "multi-line layout";
    EXPECT_TRUE (text.contains ("note_layers"));

    SongChain back;
    juce::String error;
    ASSERT_TRUE (parseSongChain (back, text, error)) << error;
    EXPECT_EQ (back, chain);
}

TEST (SongJson, SectionsReaderErrors)
{
    struct Case
    {
        juce::String text;
        juce::String error;
    };
    // The mode must be one of its exact words, not a number or a different case, and a missing
    // sequence, a non-object entry or a wrong pattern field in any section refuses the whole text.
    const Case cases[] = {
        { "nonsense", "Invalid JSON syntax." },
        { "[{}]", "Root JSON must be an object." },
        { R"({"sectionPlaybackMode":"LoopSection","sections":[]})", "Unknown sectionPlaybackMode." },
        { R"({"sectionPlaybackMode":1,"sections":[]})", "Unknown sectionPlaybackMode." },
        { R"({"sections":{}})", "Missing or invalid 'sections' array." },
        { R"({})", "Missing or invalid 'sections' array." },
        { R"({"sections":[1]})", "Sections array must contain objects." },
        { R"({"sections":[{"repeatCount":0,"sequence":[]}]})", "Section repeatCount must be an integer from 1 to 8." },
        { R"({"sections":[{"repeatCount":"3","sequence":[]}]})", "Section repeatCount must be an integer from 1 to 8." },
        { R"({"sections":[{"name":"A"}]})", "Section sequence must be an array." },
        { R"({"sections":[{"sequence":[3]}]})", "Section sequence must contain pattern objects." },
        { R"({"sections":[{"sequence":[{"repeatCount":1.5}]}]})", "Pattern repeatCount must be an integer from 1 to 8." },
        { R"({"sections":[{"sequence":[{"probabilities":7}]}]})", "probabilities must be an instrument object." },
    };

    for (const auto& c : cases)
    {
        SectionedProject out;
        out.sections = { sectionNamed ("kept") };
        juce::String error;
        EXPECT_FALSE (parseSectionedProject (out, c.text, error)) << c.text;
        EXPECT_EQ (error, c.error) << c.text;
        ASSERT_EQ (out.sections.size(), 1u);
        EXPECT_EQ (out.sections[0].name, "kept");
    }
}

TEST (SongJson, SectionsReaderConvertsAndClamps)
{
    // The values test each conversion: fractional index and speed, percents outside 0 to 100, a
    // blank and a numeric name, a null knob and a sequence of 18 entries.
    const juce::String text = R"({
        "activeSectionIndex": 1.9,
        "sectionPlaybackMode": "advanceSections",
        "sections": [
            {"name": " Verse ", "repeatCount": 2.0, "speed": 2.5, "humanize": 150, "drift": -5, "chaos": 12.5, "sequence": []},
            {"name": "   ", "speed": -1, "sequence": [{"name": "p", "instruments": {"SN": "x"}}]},
            {"name": 7, "speed": 7, "humanize": null, "sequence": [)"
        + entries (18, "{}") + R"(]}
        ]})";

    SectionedProject project;
    juce::String error;
    ASSERT_TRUE (parseSectionedProject (project, text, error)) << error;
    ASSERT_EQ (project.sections.size(), 3u);
    // The index 1.9 is cut to 1, while the speed of 2.5 below becomes 3.
    EXPECT_EQ (project.activeSectionIndex, 1);
    EXPECT_EQ (project.sectionPlaybackMode, advanceSections);

    const auto& verse = project.sections[0];
    EXPECT_EQ (verse.name, "Verse");
    EXPECT_EQ (verse.repeatCount, 2);
    EXPECT_EQ (verse.knobs[SongMode::speedKnob], 3);
    // Knobs are read as percents, so 150 is held at 1.0, -5 at 0 and 12.5 as 0.125.
    EXPECT_EQ (verse.knobs[SongMode::humanizeKnob], 1.0f);
    EXPECT_EQ (verse.knobs[SongMode::driftKnob], 0.0f);
    EXPECT_FLOAT_EQ (verse.knobs[SongMode::chaosKnob], 0.125f);

    EXPECT_EQ (project.sections[1].name, "Section 2");
    EXPECT_EQ (project.sections[1].knobs[SongMode::speedKnob], 0);
    EXPECT_EQ (project.sections[1].sequence.patterns.size(), 1u);
    EXPECT_EQ (project.sections[2].name, "7");
    EXPECT_EQ (project.sections[2].knobs[SongMode::speedKnob], 4);
    // Of the eighteen empty pattern objects only the first sixteen are kept.
    EXPECT_EQ (project.sections[2].sequence.patterns.size(), 16u);

    SectionedProject none;
    // An empty sections array still yields one default section, and a null mode means looping.
    ASSERT_TRUE (parseSectionedProject (none, R"({"sections":[],"sectionPlaybackMode":null})", error));
    ASSERT_EQ (none.sections.size(), 1u);
    EXPECT_EQ (none.sections[0].name, "Section 1");
    EXPECT_EQ (none.sectionPlaybackMode, loopSection);
}

TEST (SongJson, SectionsWriterKeyOrderAndRoundTrip)
{
    SectionedProject project;
    project.sections = { sectionNamed ("Intro"), sectionNamed ("Verse") };
    project.sections[0].knobs[SongMode::humanizeKnob] = 0.254f;
    project.sections[0].sequence.append (patternNamed ("a", 2));
    project.sections[1].repeatCount = 3;
    project.sections[1].knobs[SongMode::speedKnob] = 4;
    project.sections[1].knobs[SongMode::chaosKnob] = 0.5f;
    auto layered = patternNamed ("b");
    layered.noteLayers[1] = { 38, 40 };
    layered.noteMappings[1] = 38;
    project.sections[1].sequence.append (layered);
    project.activeSectionIndex = 1;
    project.sectionPlaybackMode = advanceSections;
    project.normalise();

    // Re-serialising on one line turns the writer's layout into a single string, so key order and
    // every value can be compared at once.
    const auto compact = juce::JSON::toString (juce::JSON::parse (project.toJson (false)), true);
    // Keys come out in a fixed order; a repeat count of 1 is left out, the speed and every knob
    // are always written, and knob amounts appear as whole percents (0.254 as 25).
    EXPECT_EQ (compact,
               R"({"activeSectionIndex": 1, "sectionPlaybackMode": "advanceSections", "sections": [)"
               R"({"name": "Intro", "speed": 2, "humanize": 25, "drift": 0, "chaos": 0, "sequence": [)"
               R"({"repeatCount": 2, "name": "a", "instruments": {"BD": "x..."}}]}, )"
               R"({"name": "Verse", "repeatCount": 3, "speed": 4, "humanize": 0, "drift": 0, "chaos": 50, "sequence": [)"
               R"({"name": "b", "instruments": {"BD": "x..."}, "note_mappings": {"SN": 38}}]}]})");

    SectionedProject back;
    juce::String error;
    ASSERT_TRUE (parseSectionedProject (back, project.toJson (true), error)) << error;
    project.sections[0].knobs[SongMode::humanizeKnob] = 0.25f; // kept to the nearest percent
    EXPECT_EQ (back, project);
}

TEST (SongJson, PlaybackModeWords)
{
    struct Case
    {
        juce::var value;
        bool accepted;
        int mode;
    };
    // A missing value counts as looping; only the exact words are accepted, and any other case,
    // trailing blank, number or boolean is refused.
    const Case cases[] = {
        { juce::var(), true, 0 },    { "loopSection", true, 0 },       { "advanceSections", true, 1 },
        { "LoopSection", false, 9 }, { "advanceSections ", false, 9 }, { 1, false, 9 },
        { true, false, 9 },
    };
    for (const auto& c : cases)
    {
        // Starting from 9, the expected 9 on every refused case shows a refused value leaves the
        // mode unchanged.
        int mode = 9;
        EXPECT_EQ (parseSectionPlaybackMode (c.value, mode), c.accepted) << c.value.toString();
        EXPECT_EQ (mode, c.mode) << c.value.toString();
    }
}
