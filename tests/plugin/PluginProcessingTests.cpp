#include "HostedPluginTest.h"

#include <cstring>
#include <tuple>

namespace
{
// Sample rate, block size, transport playing.
using ProcessingCase = std::tuple<double, int, bool>;

// Messages at the edges of blocks and of the run, two on one sample, every channel range, the
// extremes of note numbers and velocities, note-offs with and without velocity.
std::vector<HostedMidiEvent> makeIncomingEvents (int blockSize, juce::int64 runLength)
{
    using juce::MidiMessage;
    return {
        { 0, MidiMessage::noteOn (10, 36, (juce::uint8) 100) },
        { 0, MidiMessage::noteOn (1, 0, (juce::uint8) 1) },
        { blockSize - 1, MidiMessage::noteOff (10, 36, (juce::uint8) 0) },
        { blockSize, MidiMessage::noteOn (16, 127, (juce::uint8) 127) },
        { 3 * blockSize + 7, MidiMessage::noteOff (1, 0, (juce::uint8) 64) },
        { runLength / 2 + 1, MidiMessage::noteOn (5, 64, (juce::uint8) 80) },
        { runLength - 1, MidiMessage::noteOff (5, 64, (juce::uint8) 0) },
        { runLength - 1, MidiMessage::noteOff (16, 127, (juce::uint8) 127) },
    };
}

bool isSameEvent (const HostedMidiEvent& a, const HostedMidiEvent& b)
{
    return a.samplePosition == b.samplePosition && a.message.getRawDataSize() == b.message.getRawDataSize()
        && std::memcmp (a.message.getRawData(), b.message.getRawData(), (size_t) a.message.getRawDataSize()) == 0;
}

std::string describe (const std::vector<HostedMidiEvent>& events)
{
    std::string text;
    for (const auto& event : events)
        text += std::to_string (event.samplePosition) + ": " + event.message.getDescription().toStdString() + "\n";

    return text;
}

// True when every incoming event appears in the output, in order, at its own sample.
bool containsInOrder (const std::vector<HostedMidiEvent>& output, const std::vector<HostedMidiEvent>& incoming)
{
    size_t found = 0;
    for (const auto& event : output)
        if (found < incoming.size() && isSameEvent (event, incoming[found]))
            ++found;

    return found == incoming.size();
}

class PluginProcessingTest : public HostedPluginTest, public ::testing::WithParamInterface<ProcessingCase>
{};

// With the transport stopped the plug-in has nothing of its own to play, so what comes out must be
// exactly what went in. While playing it may add its own notes, but must still pass everything on
// at the sample it arrived. Either way the audio output stays silent.
TEST_P (PluginProcessingTest, StaysSilentAndPassesIncomingMidiThroughAtItsSamplePositions)
{
    const auto [sampleRate, blockSize, playing] = GetParam();
    const auto runLength = (juce::int64) sampleRate / 2;

    const auto host = loadDravo (sampleRate, blockSize);
    ASSERT_NE (host, nullptr);

    host->getTransport().setPlaying (playing);
    const auto incoming = makeIncomingEvents (blockSize, runLength);
    for (const auto& event : incoming)
        host->scheduleIncomingMidi (event.message, event.samplePosition);

    host->processSamples (runLength);

    const auto& output = host->getOutputEvents();
    EXPECT_EQ (host->getProcessedSamples(), runLength);
    EXPECT_EQ (host->getOutputPeak(), 0.0f);

    if (playing)
    {
        EXPECT_TRUE (containsInOrder (output, incoming)) << "output:\n" << describe (output);
        return;
    }

    ASSERT_EQ (output.size(), incoming.size()) << "output:\n" << describe (output);
    for (size_t i = 0; i < output.size(); ++i)
        EXPECT_TRUE (isSameEvent (output[i], incoming[i])) << "event " << i << ", output:\n" << describe (output);
}

std::string caseName (const ::testing::TestParamInfo<ProcessingCase>& info)
{
    const auto [sampleRate, blockSize, playing] = info.param;
    return std::to_string ((int) sampleRate) + "Hz_block" + std::to_string (blockSize) + (playing ? "_playing" : "_stopped");
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlockSizes, PluginProcessingTest,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0), ::testing::Values (64, 100, 512, 1024),
                                              ::testing::Bool()),
                          caseName);

using MidiFileExportTest = HostedPluginTest;

// The Standard MIDI File the host writes from the plug-in's output: format 1, 960 ticks per
// quarter note, the tempo and 4/4 in the first track, the messages at their ticks in the second.
TEST_F (MidiFileExportTest, ExportsThePluginsMidiOutputAsAStandardMidiFileWithTicksAtTheTempo)
{
    const auto host = loadDravo (48000.0, 512);
    ASSERT_NE (host, nullptr);
    host->getTransport().setTempo (90.0); // 32000 samples per quarter note, 33.33 per tick

    struct Expected
    {
        juce::int64 sample;
        int tick;
    };
    const Expected positions[] = { { 0, 0 }, { 16, 0 }, { 17, 1 }, { 16000, 480 }, { 32000, 960 }, { 95999, 2880 } };

    for (const auto& position : positions)
        host->scheduleIncomingMidi (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), position.sample);

    host->getTransport().setPlaying (false);
    host->processSamples (96000);

    const auto file = getHomeFolder().getChildFile ("out.mid");
    ASSERT_TRUE (host->writeMidiFile (file).wasOk());

    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    int fileType = -1;
    ASSERT_TRUE (midi.readFrom (stream, false, &fileType));

    EXPECT_EQ (fileType, 1);
    EXPECT_EQ (midi.getTimeFormat(), 960);
    ASSERT_EQ (midi.getNumTracks(), 2);

    juce::MidiMessageSequence tempos;
    midi.findAllTempoEvents (tempos);
    ASSERT_EQ (tempos.getNumEvents(), 1);
    EXPECT_NEAR (tempos.getEventPointer (0)->message.getTempoSecondsPerQuarterNote(), 60.0 / 90.0, 1.0e-6); // whole microseconds

    juce::MidiMessageSequence signatures;
    midi.findAllTimeSigEvents (signatures);
    ASSERT_EQ (signatures.getNumEvents(), 1);
    int numerator = 0;
    int denominator = 0;
    signatures.getEventPointer (0)->message.getTimeSignatureInfo (numerator, denominator);
    EXPECT_EQ (numerator, 4);
    EXPECT_EQ (denominator, 4);

    const auto& notes = *midi.getTrack (1);
    std::vector<int> noteTicks;
    for (const auto* event : notes)
        if (event->message.isNoteOn())
            noteTicks.push_back (juce::roundToInt (event->message.getTimeStamp()));

    std::vector<int> expectedTicks;
    for (const auto& position : positions)
        expectedTicks.push_back (position.tick);

    EXPECT_EQ (noteTicks, expectedTicks);
}
} // namespace
