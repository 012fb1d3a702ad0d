// The host's Bypass through the built VST3: JUCE's wrapper then calls processBlockBypassed
// instead of processBlock, so notes that sound when bypass begins must end there, or they hold
// until bypass ends.
#include "HostedPluginTest.h"

#include <map>
#include <set>
#include <string>

namespace
{
constexpr juce::int64 samplesPerStep = 6000; // a sixteenth at 120 bpm and 48 kHz

std::string describe (const std::vector<HostedMidiEvent>& events)
{
    std::string text;
    for (const auto& event : events)
        text += std::to_string (event.samplePosition) + ": " + event.message.getDescription().toStdString() + "\n";
    return text;
}

// The notes that are on after the events, as (channel, note).
std::set<std::pair<int, int>> soundingAfter (const std::vector<HostedMidiEvent>& events)
{
    std::set<std::pair<int, int>> sounding;
    for (const auto& event : events)
    {
        const auto key = std::make_pair (event.message.getChannel(), event.message.getNoteNumber());
        if (event.message.isNoteOn())
            sounding.insert (key);
        else if (event.message.isNoteOff())
            sounding.erase (key);
    }
    return sounding;
}

// The note-ons of each note, at their samples.
std::map<int, std::vector<juce::int64>> noteOnsByNote (const std::vector<HostedMidiEvent>& events)
{
    std::map<int, std::vector<juce::int64>> ons;
    for (const auto& event : events)
        if (event.message.isNoteOn())
            ons[event.message.getNoteNumber()].push_back (event.samplePosition);
    return ons;
}

class PluginBypassTest : public HostedPluginTest
{
protected:
    void setBypass (HeadlessPluginHost& host, bool on)
    {
        auto* bypass = host.getPlugin()->getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        bypass->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    // After bypass ends at the transport's position, playing on from there: the kick on each beat
    // and the hat on each step, each once, the first at the resume sample when that lies on a step.
    static void expectStepsOnceFrom (const std::vector<HostedMidiEvent>& events, juce::int64 resumeSample, double resumeBeat)
    {
        const auto ons = noteOnsByNote (events);
        ASSERT_EQ (ons.count (42), 1u) << describe (events);
        const auto& hats = ons.at (42);
        const auto firstStep = (juce::int64) std::ceil (resumeBeat * 4.0 - 1.0e-9);
        const auto firstHat = resumeSample + (juce::int64) std::llround (((double) firstStep / 4.0 - resumeBeat) * 24000.0);
        ASSERT_FALSE (hats.empty());
        EXPECT_NEAR ((double) hats.front(), (double) firstHat, 1.0) << describe (events);
        for (size_t i = 1; i < hats.size(); ++i)
            EXPECT_NEAR ((double) (hats[i] - hats[i - 1]), (double) samplesPerStep, 1.0) << "hat " << i << "\n" << describe (events);
    }
};

// Bypassed while the beat plays: the first bypassed block ends the kick and hat that sound, a
// note coming in while bypassed passes through and nothing else comes out, and when bypass ends the
// beat goes on from where the transport is, no step played twice.
TEST_F (PluginBypassTest, WhilePlayingTheFirstBypassedBlockEndsSoundingNotes)
{
    const auto host = loadDravoWithABeat();
    ASSERT_NE (host, nullptr);
    host->getTransport().setPlaying (true);
    host->getTransport().moveTo (0.0);
    host->processSamples (24000 + 1000); // the kick and hat of beat 1 sound
    const auto before = host->getOutputEvents();
    ASSERT_EQ (soundingAfter (before).size(), 2u) << describe (before);

    setBypass (*host, true);
    host->clearOutputEvents();
    const auto bypassStart = host->getProcessedSamples();
    host->processBlock (512);
    auto all = before;
    for (const auto& event : host->getOutputEvents())
    {
        EXPECT_TRUE (event.message.isNoteOff()) << describe (host->getOutputEvents());
        EXPECT_LT (event.samplePosition, bypassStart + 512);
        all.push_back (event);
    }
    EXPECT_TRUE (soundingAfter (all).empty()) << describe (host->getOutputEvents());

    host->clearOutputEvents();
    const auto incomingAt = host->getProcessedSamples() + 700;
    host->scheduleIncomingMidi (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 90), incomingAt);
    host->processSamples (2 * 24000);
    ASSERT_EQ (host->getOutputEvents().size(), 1u) << describe (host->getOutputEvents());
    EXPECT_EQ (host->getOutputEvents().front().samplePosition, incomingAt);
    EXPECT_EQ (host->getOutputEvents().front().message.getNoteNumber(), 60);

    setBypass (*host, false);
    host->clearOutputEvents();
    const auto resumeSample = host->getProcessedSamples();
    const double resumeBeat = host->getTransport().getPpqPosition();
    host->processSamples (2 * 24000);
    expectStepsOnceFrom (host->getOutputEvents(), resumeSample, resumeBeat);
    EXPECT_EQ (noteOnsByNote (host->getOutputEvents())[36].size(), 2u) << describe (host->getOutputEvents());
}

// Bypassed while stopped: incoming MIDI passes through untouched; the transport starts while
// bypassed and nothing plays; bypass ends on a bar line and the bar's first kick plays once, at
// once.
TEST_F (PluginBypassTest, WhileStoppedMidiPassesAndPlaybackStartsCleanWhenBypassEnds)
{
    const auto host = loadDravoWithABeat();
    ASSERT_NE (host, nullptr);
    host->getTransport().setPlaying (false);
    host->processSamples (2048);

    setBypass (*host, true);
    host->clearOutputEvents();
    const auto incomingAt = host->getProcessedSamples() + 100;
    host->scheduleIncomingMidi (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), incomingAt);
    host->scheduleIncomingMidi (juce::MidiMessage::noteOff (10, 36), incomingAt + 600);
    host->processSamples (2048);
    host->getTransport().setPlaying (true);
    host->processSamples (24000);
    ASSERT_EQ (host->getOutputEvents().size(), 2u) << describe (host->getOutputEvents());
    EXPECT_EQ (host->getOutputEvents()[0].samplePosition, incomingAt);
    EXPECT_EQ (host->getOutputEvents()[1].samplePosition, incomingAt + 600);

    host->getTransport().moveTo (4.0);
    setBypass (*host, false);
    host->clearOutputEvents();
    const auto resumeSample = host->getProcessedSamples();
    host->processSamples (24000);
    expectStepsOnceFrom (host->getOutputEvents(), resumeSample, 4.0);
    const auto kicks = noteOnsByNote (host->getOutputEvents())[36];
    ASSERT_EQ (kicks.size(), 1u) << describe (host->getOutputEvents());
    EXPECT_EQ (kicks.front(), resumeSample);
}
} // namespace
