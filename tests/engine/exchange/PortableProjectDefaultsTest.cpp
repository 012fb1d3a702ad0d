// The portable project's defaults: what the song file may leave out passes the check, a default
// written out or left out reads as the same song and takes the writer's form, and every refusal
// names its place.
#include "engine/exchange/PortableProject.h"

#include <gtest/gtest.h>

#include <functional>

using namespace SongMode;

namespace
{
// The writer's own form: no repeat count of 1, no chances of 100, every section key written.
const char* const writtenText = R"({
  "activeSectionIndex": 1,
  "sectionPlaybackMode": "loopSection",
  "sections": [
    { "name": "Intro", "speed": 2, "humanize": 0, "drift": 0, "chaos": 0,
      "sequence": [ { "name": "Beat", "instruments": { "BD": "x...x...x...x..." } } ] },
    { "name": "Verse", "repeatCount": 2, "speed": 3, "humanize": 20, "drift": 5, "chaos": 0,
      "sequence": [
        { "name": "A", "repeatCount": 3, "instruments": { "SN": "....x.......x..." } },
        { "name": "B", "instruments": { "OH": "..a...a...a...a.", "CH": "x.x.x.x.x.x.x.x." },
          "probabilities": { "OH": [100,100,50,100,100,100,50,100,100,100,50,100,100,100,50,100] } } ] } ]
})";

const char* const hundreds = "[100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100]";

juce::var parse (const juce::String& text)
{
    juce::var result;
    EXPECT_TRUE (juce::JSON::parse (text, result).wasOk()) << text;
    return result;
}

// Dereferences without a check, so it suits only trees parsed from writtenText, where these paths
// are objects. A juce::var holding an object shares it by reference, so edits through these
// helpers change the caller's tree even though it is passed as a const var&.
juce::DynamicObject& top (const juce::var& project) { return *project.getDynamicObject(); }
// Indexes the "sections" array by 0-based position.
juce::DynamicObject& sectionAt (const juce::var& project, int index) { return *project["sections"][index].getDynamicObject(); }
// Reaches one pattern as sections[section].sequence[index] of the same shared tree.
juce::DynamicObject& patternAt (const juce::var& project, int section, int index)
{
    return *project["sections"][section]["sequence"][index].getDynamicObject();
}

// A value's text with every object's members in name order, so that two trees that differ only in
// that order compare equal (as the bridge's canonical form compares them).
juce::String sortedText (const juce::var& value)
{
    // Objects are rebuilt from their member names in sorted order, arrays keep their element
    // order, and anything else falls through to JSON's own one-line text.
    if (auto* object = value.getDynamicObject())
    {
        juce::StringArray names;
        for (const auto& property : object->getProperties())
            names.add (property.name.toString());
        // The sort does not ignore case, so names that differ only in case still sort in a fixed
        // order.
        names.sort (false);
        juce::String text = "{";
        for (const auto& name : names)
            text << juce::JSON::toString (name) << ":" << sortedText (object->getProperty (name)) << ",";
        return text + "}";
    }
    if (const auto* array = value.getArray())
    {
        juce::String text = "[";
        for (const auto& element : *array)
            text << sortedText (element) << ",";
        return text + "]";
    }
    // Scalars compare as their JSON text, so two values that print differently count as different
    // here.
    return juce::JSON::toString (value, true);
}

using Edit = std::function<void (const juce::var&)>;

// One entry of the table below: a label for SCOPED_TRACE and an edit applied in place to a freshly
// parsed copy of writtenText.
struct DefaultCase
{
    const char* what;
    Edit edit;
};

// Each is the written form with one default written out, or one optional key left out.
const DefaultCase defaultCases[] = {
    { "a section's repeatCount 1", [] (const juce::var& p) { sectionAt (p, 0).setProperty ("repeatCount", 1); } },
    { "a section's repeatCount 1.0", [] (const juce::var& p) { sectionAt (p, 0).setProperty ("repeatCount", 1.0); } },
    { "a section's repeatCount null", [] (const juce::var& p) { sectionAt (p, 0).setProperty ("repeatCount", juce::var()); } },
    { "a pattern's repeatCount 1", [] (const juce::var& p) { patternAt (p, 1, 1).setProperty ("repeatCount", 1); } },
    { "chances of 100 for a row",
      [] (const juce::var& p) {
          // Intro's only pattern has no probabilities in the written form, so this adds a BD row
          // of sixteen 100s where no chances were before.
          patternAt (p, 0, 0).setProperty ("probabilities", parse (juce::String (R"({"BD": )") + hundreds + "}"));
      } },
    { "chances of 100 beside a row of other chances",
      [] (const juce::var& p) {
          // Verse's pattern B already has an OH chance row and a CH instrument row; this adds an
          // all-100 CH chance row beside the OH one.
          p["sections"][1]["sequence"][1]["probabilities"].getDynamicObject()->setProperty ("CH", parse (hundreds));
      } },
    { "no chances at all, written as {}",
      [] (const juce::var& p) { patternAt (p, 0, 0).setProperty ("probabilities", new juce::DynamicObject()); } },
    { "the mode left out", [] (const juce::var& p) { top (p).removeProperty ("sectionPlaybackMode"); } },
    { "speed, humanize, drift and chaos left out of Intro",
      [] (const juce::var& p) {
          // Intro is written with speed 2 and 0 for the other three. For the song to read the same
          // with all four keys gone, those must be their defaults.
          for (const auto* key : { "speed", "humanize", "drift", "chaos" })
              sectionAt (p, 0).removeProperty (key);
      } },
    { "speed null", [] (const juce::var& p) { sectionAt (p, 0).setProperty ("speed", juce::var()); } },
};

// Each leaves out a key whose default the writer writes out, and says what the song then holds.
struct LeftOutCase
{
    // Label shown through SCOPED_TRACE.
    const char* what;
    // Mutates the parsed tree through its shared objects.
    Edit edit;
    // Returns true when the song read from the edited tree holds the value the left-out key
    // defaults to.
    std::function<bool (const SectionedProject&)> read;
};

// Here the writer writes the default out again: "Section 2" for the section at index 1, index 0,
// an empty pattern name, no rows, and speed 2. So matching the form has to add the keys back.
const LeftOutCase leftOutCases[] = {
    { "the index", [] (const juce::var& p) { top (p).removeProperty ("activeSectionIndex"); },
      [] (const SectionedProject& s) { return s.activeSectionIndex == 0; } },
    { "a section's name", [] (const juce::var& p) { sectionAt (p, 1).removeProperty ("name"); },
      [] (const SectionedProject& s) { return s.sections[1].name == "Section 2"; } },
    { "a pattern's name", [] (const juce::var& p) { patternAt (p, 1, 0).removeProperty ("name"); },
      [] (const SectionedProject& s) { return s.sections[1].sequence.patterns[0].name.empty(); } },
    { "a pattern's name written empty", [] (const juce::var& p) { patternAt (p, 1, 0).setProperty ("name", ""); },
      [] (const SectionedProject& s) { return s.sections[1].sequence.patterns[0].name.empty(); } },
    { "a pattern's rows", [] (const juce::var& p) { patternAt (p, 0, 0).removeProperty ("instruments"); },
      [] (const SectionedProject& s) { return s.sections[0].sequence.patterns[0].instruments.empty(); } },
    { "a pattern's rows written as {}",
      [] (const juce::var& p) { patternAt (p, 0, 0).setProperty ("instruments", new juce::DynamicObject()); },
      [] (const SectionedProject& s) { return s.sections[0].sequence.patterns[0].instruments.empty(); } },
    { "Verse's speed", [] (const juce::var& p) { sectionAt (p, 1).removeProperty ("speed"); },
      [] (const SectionedProject& s) { return s.sections[1].knobs[SongMode::speedKnob] == 2; } },
};
} // namespace

// Read, write, and match the form. A written-out default changes only the tree's text, never the
// song, and matchPortableForm brings it back to the writer's text.
TEST (PortableProjectDefaults, ADefaultWrittenOutReadsAsTheSameSongAndTakesTheWritersForm)
{
    SectionedProject written;
    juce::String error;
    // readSectionedProject fills the song and returns false with a reason in error when the tree
    // cannot be read.
    ASSERT_TRUE (readSectionedProject (written, parse (writtenText), error)) << error;
    const auto writersForm = sortedText (buildPortableProjectVar (written));
    // Every case below checks that its edit moved the text away from writersForm. That check means
    // something only if the untouched fixture equals writersForm exactly.
    ASSERT_EQ (sortedText (parse (writtenText)), writersForm) << "the test's song is in the writer's form";
    // matchPortableForm returns whether it changed the tree, so a tree already in the writer's
    // form yields false.
    EXPECT_FALSE (matchPortableForm (written, parse (writtenText))) << "the writer's form stays as it is";

    for (const auto& c : defaultCases)
    {
        SCOPED_TRACE (c.what);
        // A fresh parse for each case keeps one case's edit out of the next.
        const auto candidate = parse (writtenText);
        c.edit (candidate);
        // An empty string from the shape check means it passed.
        ASSERT_EQ (validatePortableProjectShape (candidate), "");
        SectionedProject song;
        ASSERT_TRUE (readSectionedProject (song, candidate, error)) << error;
        // Writing out the song read from the edited tree gives the writer's text, so the written
        // default changed nothing in the song.
        EXPECT_EQ (sortedText (buildPortableProjectVar (song)), writersForm) << "the same song";
        // Shows the edit really changed the tree; without it, the two expectations after it would
        // pass trivially.
        EXPECT_NE (sortedText (candidate), writersForm);
        // The match reports a change and rewrites the candidate in place, so the next line
        // compares the edited tree itself.
        EXPECT_TRUE (matchPortableForm (song, candidate));
        EXPECT_EQ (sortedText (candidate), writersForm);
    }
}

// A key left out still passes the shape check. After matching, the tree holds the writer's text
// for the song it reads as.
TEST (PortableProjectDefaults, WhatTheSongFileLeavesOutPassesAndIsWrittenOutAsRead)
{
    for (const auto& c : leftOutCases)
    {
        SCOPED_TRACE (c.what);
        const auto candidate = parse (writtenText);
        c.edit (candidate);
        ASSERT_EQ (validatePortableProjectShape (candidate), "");
        SectionedProject song;
        juce::String error;
        ASSERT_TRUE (readSectionedProject (song, candidate, error)) << error;
        // The song holds the default the left-out key stands for, such as "Section 2" for the
        // second section.
        EXPECT_TRUE (c.read (song));
        // The result goes unchecked here; the lines after it check what the match did to the tree.
        matchPortableForm (song, candidate);
        // Matching has written the left-out default back in, so the tree now equals the writer's
        // output for that song.
        EXPECT_EQ (sortedText (candidate), sortedText (buildPortableProjectVar (song)));
        EXPECT_EQ (validatePortableProjectShape (candidate), "") << "the written-out form passes too";
        // A second match finds nothing to change, so matching twice leaves the tree as it was
        // after once.
        EXPECT_FALSE (matchPortableForm (song, candidate)) << "and stays";
    }
}

// The form is only matched where the tree holds what the check passed; other trees, and a song that
// is not the one read from the tree, are left without harm.
TEST (PortableProjectDefaults, MatchingTheFormOfHostileTreesNeverCrashes)
{
    SectionedProject song;
    juce::String error;
    // This song is read from writtenText, so it is not the one behind any of the trees below.
    ASSERT_TRUE (readSectionedProject (song, parse (writtenText), error)) << error;

    // Trees that are not objects at all: null, a number and a string.
    juce::Array<juce::var> trees { juce::var(), juce::var (3), juce::var ("text") };
    // Each text breaks the expected shape at one level: the top, sections, a section, a sequence,
    // a pattern, or its probabilities and instruments. The last one has more sections than the
    // song.
    for (const auto* text : { "[]", "{}", R"({"sections": 4})", R"({"sections": [1, [2], null]})",
                              R"({"sections": [{"sequence": 5}, {"sequence": [7, null, {"probabilities": 3, "instruments": []}]}]})",
                              R"({"sections": [{}, {}, {}, {}]})" })
        trees.add (parse (text));
    for (const auto& tree : trees)
    {
        SCOPED_TRACE (juce::JSON::toString (tree, true));
        // There are no expectations here; returning normally is the whole check.
        matchPortableForm (song, tree);
        // A default song has no sections at all, so it cannot line up with any tree.
        matchPortableForm (SectionedProject(), tree);
    }
}

// validatePortableProjectShape gives only the short message. describePortableProjectProblem adds
// the JSON path and the value found there, and for unknown keys the allowed names. Sections are
// counted from 1 in the text but indexed from 0 in the path.
TEST (PortableProjectDefaults, ARefusalNamesItsPlace)
{
    const struct
    {
        const char* what;
        Edit edit;
        const char* message;
    } cases[] = {
        { "a chance of 33", [] (const juce::var& p) { p["sections"][1]["sequence"][1]["probabilities"]["OH"].getArray()->set (2, 33); },
          "Chance must be an integer from 0 to 100 in steps of 5. sections[1].sequence[1].probabilities.OH[2] is 33." },
        { "an unknown top key", [] (const juce::var& p) { top (p).setProperty ("tempo", 120); },
          "Portable Dravo project contains unsupported fields tempo is 120; allowed: activeSectionIndex, sectionPlaybackMode, sections." },
        { "an unknown section key", [] (const juce::var& p) { sectionAt (p, 1).setProperty ("tags", 1); },
          "Dravo section 2 contains unsupported fields sections[1].tags is 1; allowed: name, speed, humanize, drift, chaos, sequence, "
          "repeatCount." },
        { "a section that is text", [] (const juce::var& p) { p["sections"].getArray()->set (1, "Verse"); },
          "Dravo section 2 contains unsupported fields sections[1] is \"Verse\"; allowed: name, speed, humanize, drift, chaos, "
          "sequence, repeatCount." },
        { "an unknown pattern key", [] (const juce::var& p) { patternAt (p, 1, 0).setProperty ("section", "Rock"); },
          "Dravo pattern contains unsupported fields sections[1].sequence[0].section is \"Rock\"; allowed: name, instruments, "
          "repeatCount, probabilities." },
        { "a speed of 2.0", [] (const juce::var& p) { sectionAt (p, 0).setProperty ("speed", 2.0); },
          "speed must be an integer from 0 to 4. sections[0].speed is 2.0." },
        { "an index past the end", [] (const juce::var& p) { top (p).setProperty ("activeSectionIndex", 2); },
          "Portable Dravo activeSectionIndex is invalid activeSectionIndex is 2." },
        { "a blank pattern name", [] (const juce::var& p) { patternAt (p, 0, 0).setProperty ("name", "  "); },
          "Each Dravo pattern requires a valid name sections[0].sequence[0].name is \"  \"; a pattern name is a text that is not "
          "blank, of at most 256 bytes." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto candidate = parse (writtenText);
        c.edit (candidate);
        // Holds the short message, such as "speed must be an integer from 0 to 4.", which the
        // description builds on.
        const auto fixed = validatePortableProjectShape (candidate);
        // A fatal assert, so the description is asked for only on a tree the check refused.
        ASSERT_NE (fixed, "");
        EXPECT_EQ (describePortableProjectProblem (candidate, fixed), c.message);
    }
}

// findRoutingKey returns an empty string when no routing key is found. Otherwise it names one key
// with its path and value, and shows an object value as {...}.
TEST (PortableProjectDefaults, TheFirstRoutingKeyIsNamedWithItsPlace)
{
    const struct
    {
        const char* json;
        // An empty message marks a tree with no routing key.
        const char* message; // empty: none
    } cases[] = {
        { R"({"octaveOffset": 0})", "Portable Dravo projects cannot change output routing octaveOffset is 0." },
        { R"({"sections": [{"sequence": [{"name": "a"}, {"note_layers": {"BD": [36]}}]}]})",
          "Portable Dravo projects cannot change output routing sections[0].sequence[1].note_layers is {...}." },
        { R"({"a": {"b": [1, {"c": {"deviceProfile": null}}]}, "midi_channels": 2})",
          "Portable Dravo projects cannot change output routing midi_channels is 2." },
        { R"({"a": {"b": [1, {"c": {"deviceProfile": "x"}}]}})",
          "Portable Dravo projects cannot change output routing a.b[1].c.deviceProfile is \"x\"." },
        { R"({"name": "octaveOffset"})", "" },
    };
    // In the third case the top-level midi_channels is named even though "a", listed first, holds
    // a deviceProfile deeper down. The last case shows that a routing name used as a value is not
    // found.
    for (const auto& c : cases)
    {
        EXPECT_EQ (findRoutingKey (parse (c.json)), c.message) << c.json;
        // containsRoutingKeys must find a key exactly when findRoutingKey names one.
        EXPECT_EQ (containsRoutingKeys (parse (c.json)), juce::String (c.message).isNotEmpty()) << "the same search";
    }
}
