// A knob the host moves beside an assistant's change of the whole song: the audio thread plays the
// move before the message thread takes it, and the assistant's song changes the section list. The
// song, the parameter and the saved state agree afterwards.
#include "engine/processor/DravoAudioProcessor.h"

#include "tests/support/InstanceWithBridge.h"
#include "tests/support/PlaybackHarness.h"

#include <gtest/gtest.h>

namespace
{
using DravoTest::Harness;
using DravoTest::patternWith;
using DravoTest::sectionWith;

constexpr float moved = 0.3f;

float humanizeOf (const juce::var& project, int section) { return (float) project["sections"][section]["humanize"] / 100.0f; }

juce::var hatsSection (int number)
{
    auto* rows = new juce::DynamicObject();
    rows->setProperty ("CH", "x.x.x.x.x.x.x.x.");
    auto* pattern = new juce::DynamicObject();
    pattern->setProperty ("name", "hats " + juce::String (number));
    pattern->setProperty ("instruments", juce::var (rows));
    auto* section = new juce::DynamicObject();
    section->setProperty ("name", "Hats " + juce::String (number));
    section->setProperty ("humanize", 0);
    section->setProperty ("sequence", juce::Array<juce::var> { juce::var (pattern) });
    return juce::var (section);
}

// Kicks (playing, chosen by "Section") and Snares; the host then moves Humanize and a block plays
// it before the message thread looks.
void playKicksAndMoveHumanize (Harness& h, const std::function<void()>& beforeTheMove = {})
{
    SongMode::SectionedProject song;
    song.sections = { sectionWith ("Kicks", { patternWith ("kicks", { { 0, "x...x...x...x..." } }) }),
                      sectionWith ("Snares", { patternWith ("snares", { { 1, "x...x...x...x..." } }) }) };
    h.processor->liveModel.setSectionedProject (song);
    h.selectSection (0);
    h.play (512, 256);
    if (beforeTheMove)
        beforeTheMove();
    h.setParameter ("humanize", moved);
    h.play (256, 256);
}

float humanizeParameter (Harness& h)
{
    auto* humanize = h.processor->parameters.getParameter ("humanize");
    return humanize->convertFrom0to1 (humanize->getValue());
}

float savedHumanize (Harness& h, int section)
{
    juce::MemoryBlock state;
    h.processor->getStateInformation (state);
    Harness reloaded;
    reloaded.processor->setStateInformation (state.getData(), (int) state.getSize());
    return humanizeOf (reloaded.processor->exportPortableProject(), section);
}
} // namespace

// The assistant read the song before the move: its change keeps the move where it leaves the
// playing section as read, or sets the knob to its own section's value and tells the host.
TEST (HostMoveBesideAssistant, AMoveAfterTheAssistantReadLandsInTheSongThatFollows)
{
    for (const bool replaced : { false, true })
    {
        SCOPED_TRACE (replaced ? "a song of other sections" : "a section added before the playing one");
        Harness h;
        DravoTest::BridgeRequests bridge { *h.processor };
        juce::var read;
        playKicksAndMoveHumanize (h, [&] {
            h.processor->mcpBridge->timerCallback();
            read = bridge.send ("get_json");
        });

        auto candidate = juce::JSON::parse (juce::JSON::toString (read["project"]));
        auto* sections = candidate["sections"].getArray();
        ASSERT_NE (sections, nullptr);
        if (replaced)
        {
            sections->clear();
            for (int i = 0; i < 32; ++i)
                sections->add (hatsSection (i));
        }
        else
            sections->insert (0, hatsSection (0));
        const auto written
            = bridge.send ("set_json", { { "project", candidate }, { "expectedRevision", read["revision"] }, { "changeId", "c" } });
        ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
        h.play (256, 256);
        h.processor->followHostMoves();

        const int playing = replaced ? 0 : 1;
        const auto exported = h.processor->exportPortableProject();
        EXPECT_FLOAT_EQ (humanizeOf (exported, playing), humanizeParameter (h)) << "the song and the parameter";
        EXPECT_FLOAT_EQ (savedHumanize (h, playing), humanizeParameter (h)) << "the save and the parameter";
        if (! replaced)
        {
            EXPECT_EQ (exported["sections"][playing]["name"].toString(), "Kicks");
            EXPECT_FLOAT_EQ (humanizeParameter (h), moved) << "the host's move stands";
        }
    }
}

// The move reaches the message thread only after the change is applied (the host moved while the
// assistant's song was being read in): it goes into its section wherever that stands in the new
// song, never dropped while the parameter and the audio thread keep it.
TEST (HostMoveBesideAssistant, AMovePlayedDuringTheChangeGoesIntoItsSectionByIdentity)
{
    Harness h;
    playKicksAndMoveHumanize (h);

    auto candidate = h.processor->exportPortableProject();
    auto* sections = candidate["sections"].getArray();
    ASSERT_NE (sections, nullptr);
    sections->getReference (0).getDynamicObject()->setProperty ("humanize", 0);
    for (int i = 0; i < 30; ++i)
        sections->add (hatsSection (i));
    ASSERT_TRUE (h.processor->applyPortableProject (candidate, DravoAudioProcessor::ProjectApply::assistantChange).wasOk());
    h.play (256, 256);
    h.processor->followHostMoves();

    EXPECT_FLOAT_EQ (humanizeParameter (h), moved);
    EXPECT_FLOAT_EQ (humanizeOf (h.processor->exportPortableProject(), 0), moved) << "the song holds what the parameter and the audio play";
    EXPECT_FLOAT_EQ (savedHumanize (h, 0), moved);
}
