// Every row of the section knobs' table, through every path that holds, writes, compares, checks or
// moves a knob: a new row is covered here without a test of its own.

#include "engine/processor/DravoAudioProcessor.h"
#include "engine/song/AssistantChangeCarry.h"
#include "engine/song/HostMoveCarry.h"
#include "engine/song/HostMoveTrail.h"
#include "engine/song/SectionKnobs.h"
#include "engine/song/SongModel.h"

#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <limits>

using namespace SongMode;

namespace
{
// A value of the knob other than its default, whole as a file stores it: the top of a stepped
// knob's range (or 0 when that is its default), an amount of 37 %.
float otherValue (size_t k)
{
    const auto& row = sectionKnobs[k];
    if (! row.wholeSteps)
        return 0.37f;
    return row.defaultValue == row.maximum ? 0.0f : row.maximum;
}

SectionedProject twoSections()
{
    SectionedProject song;
    song.sections.resize (2);
    song.sections[0].name = "Verse";
    song.sections[1].name = "Chorus";
    for (auto& section : song.sections)
        section.sequence.patterns.emplace_back();
    song.normalise();
    return song;
}

juce::var parse (const juce::String& text)
{
    juce::var result;
    EXPECT_TRUE (juce::JSON::parse (text, result).wasOk()) << text;
    return result;
}
} // namespace

TEST (SectionKnobs, TheTableIsConsistent)
{
    for (size_t k = 0; k < numSectionKnobs; ++k)
    {
        const auto& row = sectionKnobs[k];
        SCOPED_TRACE (row.id);
        EXPECT_GT (row.maximum, 0.0f);
        EXPECT_GE (row.defaultValue, 0.0f);
        EXPECT_LE (row.defaultValue, row.maximum);
        EXPECT_EQ (clampedKnobValue (k, row.defaultValue), row.defaultValue);
        EXPECT_EQ (Section().knobs[k], row.defaultValue) << "a new section holds the default";
        for (size_t other = 0; other < k; ++other)
            EXPECT_STRNE (row.id, sectionKnobs[other].id);
    }
}

// Out of range, a section keeps the nearest end; NaN is the default; a stepped knob is whole.
TEST (SectionKnobs, ANormalisedSongHoldsEachKnobInItsRange)
{
    for (size_t k = 0; k < numSectionKnobs; ++k)
    {
        const auto& row = sectionKnobs[k];
        SCOPED_TRACE (row.id);
        const struct
        {
            float stored, normalised;
        } cases[] = {
            { -3.0f, 0.0f },
            { row.maximum + 5.0f, row.maximum },
            { std::numeric_limits<float>::quiet_NaN(), row.defaultValue },
            { std::numeric_limits<float>::infinity(), row.maximum },
            { row.wholeSteps ? 1.4f : 0.5f, row.wholeSteps ? 1.0f : 0.5f },
        };
        for (const auto& c : cases)
        {
            auto song = twoSections();
            song.sections[1].knobs[k] = c.stored;
            song.normalise();
            EXPECT_EQ (song.sections[1].knobs[k], c.normalised) << "stored " << c.stored;
            EXPECT_EQ (song.sections[0].knobs, Section().knobs) << "the other section keeps its own";
        }
    }
}

// One knob changed alone makes another section, goes into the song's JSON under its key as its
// stored number, and comes back from it; the others stay at their defaults.
TEST (SectionKnobs, EachKnobAloneIsAChangeThatTheSongJsonKeeps)
{
    for (size_t k = 0; k < numSectionKnobs; ++k)
    {
        const auto& row = sectionKnobs[k];
        SCOPED_TRACE (row.id);
        auto song = twoSections();
        const auto before = song;
        song.sections[1].setKnob (k, otherValue (k));
        EXPECT_NE (song.sections[1], before.sections[1]);
        EXPECT_NE (song, before);
        EXPECT_NE (song.sections[1].storedKnobs(), before.sections[1].storedKnobs());

        const auto text = song.toJson (false);
        const auto tree = parse (text);
        const auto stored = storedKnobValue (k, otherValue (k));
        EXPECT_EQ ((int) tree["sections"][1][juce::Identifier (row.id)], stored) << text;
        EXPECT_EQ ((int) tree["sections"][0][juce::Identifier (row.id)], storedKnobValue (k, row.defaultValue)) << text;

        SectionedProject read;
        juce::String error;
        ASSERT_TRUE (parseSectionedProject (read, text, error)) << error;
        EXPECT_EQ (read, song) << text;
        EXPECT_EQ (read.toJson (false), text) << "the text comes back byte for byte";

        // Missing, the knob is its default.
        tree["sections"][1].getDynamicObject()->removeProperty (row.id);
        ASSERT_TRUE (readSectionedProject (read, tree, error)) << error;
        EXPECT_EQ (read.sections[1].knobs[k], row.defaultValue);
    }
}

// The portable project takes each knob's whole numbers up to its top and refuses the next one,
// naming the knob.
TEST (SectionKnobs, ThePortableProjectChecksEachKnobsRange)
{
    DravoTest::TemporaryHome home;
    DravoAudioProcessor processor;
    for (size_t k = 0; k < numSectionKnobs; ++k)
    {
        const auto& row = sectionKnobs[k];
        SCOPED_TRACE (row.id);
        const int top = storedKnobValue (k, row.maximum);
        auto project = processor.exportPortableProject();
        auto section = project["sections"][0];
        section.getDynamicObject()->setProperty (row.id, top);
        EXPECT_TRUE (DravoAudioProcessor::validatePortableProject (project).wasOk());

        section.getDynamicObject()->setProperty (row.id, top + 1);
        const auto refused = DravoAudioProcessor::validatePortableProject (project);
        ASSERT_FALSE (refused.wasOk());
        EXPECT_TRUE (refused.getErrorMessage().contains (juce::String (row.id) + " must be an integer from 0 to " + juce::String (top)))
            << refused.getErrorMessage();
    }
}

// Each knob is a host parameter with the knob's range and default, listed at its place among the
// first ones; a project applied with another value of it moves it, and only it.
TEST (SectionKnobs, EachKnobIsAHostParameterThatAnAppliedProjectMoves)
{
    DravoTest::TemporaryHome home;
    DravoAudioProcessor processor;
    const auto& listed = processor.getParameters();
    for (size_t k = 0; k < numSectionKnobs; ++k)
    {
        const auto& row = sectionKnobs[k];
        SCOPED_TRACE (row.id);
        auto* parameter = processor.parameters.getParameter (row.id);
        ASSERT_NE (parameter, nullptr);
        const auto& range = processor.parameters.getParameterRange (row.id);
        EXPECT_EQ (range.start, 0.0f);
        EXPECT_EQ (range.end, row.maximum);
        EXPECT_EQ (range.interval, row.interval);
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue);
        ASSERT_LT ((size_t) row.hostPlace, (size_t) listed.size());
        EXPECT_EQ (listed[row.hostPlace], parameter) << "hosts list it at its place";
    }

    for (size_t k = 0; k < numSectionKnobs; ++k)
    {
        const auto& row = sectionKnobs[k];
        SCOPED_TRACE (row.id);
        auto project = processor.exportPortableProject();
        std::array<float, numSectionKnobs> shown {};
        for (size_t other = 0; other < numSectionKnobs; ++other)
            shown[other] = processor.parameters.getParameter (sectionKnobs[other].id)->getValue();

        const int stored = storedKnobValue (k, otherValue (k));
        project["sections"][0].getDynamicObject()->setProperty (row.id, stored);
        project.getDynamicObject()->setProperty ("activeSectionIndex", 0);
        ASSERT_TRUE (processor.applyPortableProject (project, DravoAudioProcessor::ProjectApply::assistantChange).wasOk());

        for (size_t other = 0; other < numSectionKnobs; ++other)
        {
            auto* parameter = processor.parameters.getParameter (sectionKnobs[other].id);
            if (other == k)
                EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getValue()), otherValue (k)) << "the knob moves";
            else
                EXPECT_EQ (parameter->getValue(), shown[other]) << sectionKnobs[other].id << " stays";
        }
        EXPECT_EQ ((int) processor.exportPortableProject()["sections"][0][juce::Identifier (row.id)], stored);

        // Back to the default for the next row.
        project["sections"][0].getDynamicObject()->setProperty (row.id, storedKnobValue (k, row.defaultValue));
        ASSERT_TRUE (processor.applyPortableProject (project, DravoAudioProcessor::ProjectApply::assistantChange).wasOk());
    }
}

// A change of one knob alone is carried into a song kept beside (the Revert baseline, an undo
// step) by an assistant's change and by a host's move; what the kept song changed itself stays.
TEST (SectionKnobs, EachKnobAloneIsCarriedByAnAssistantsChangeAndAHostsMove)
{
    for (size_t k = 0; k < numSectionKnobs; ++k)
    {
        SCOPED_TRACE (sectionKnobs[k].id);
        const auto before = twoSections();
        auto after = before;
        after.sections[1].setKnob (k, otherValue (k));

        auto kept = before;
        kept.sections[0].name = "Kept";
        auto carried = kept;
        carryAssistantChange (before, after, carried);
        EXPECT_EQ (carried.sections[1].knobs[k], otherValue (k)) << "the assistant's change";
        EXPECT_EQ (carried.sections[0].name, "Kept");

        carried = kept;
        carryHostMove (before, after, carried);
        EXPECT_EQ (carried.sections[1].knobs[k], otherValue (k)) << "the host's move";
        EXPECT_EQ (carried.sections[0].name, "Kept");

        // A candidate read before the move, unchanged there, takes the song's value now.
        HostMoveTrail trail;
        trail.add (before, after, 1);
        auto candidate = before;
        EXPECT_TRUE (trail.carryInto (after, candidate, true, 1));
        EXPECT_EQ (candidate.sections[1].knobs[k], otherValue (k)) << "the trail's carry";
    }
}
