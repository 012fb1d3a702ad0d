// Playback through the built VST3 where a host or a song pushes the plug-in to its edges: a step
// string from outside with absurdly many sub-hits, a host that prepares again while playing, and
// one that loops without splitting its blocks at the loop end.
#include "HostedPluginTest.h"
#include "HostedSongState.h"

namespace
{
juce::String oneKickSong (const juce::String& kickSteps)
{
    return R"({"sections": [{"name": "Verse", "sequence": [{"name": "Beat", "instruments": {"BD": ")" + kickSteps + R"("}}]}]})";
}

std::string describe (const std::vector<HostedMidiEvent>& events)
{
    std::string text;
    for (const auto& event : events)
        text += std::to_string (event.samplePosition) + ": " + event.message.getDescription().toStdString() + "\n";
    return text;
}

using PluginPlaybackBoundsTest = HostedPluginTest;

// A song in a host state whose first kick step holds 200,000 sub-hits plays it as 64, one every
// 6000 / 64 samples (a step at 120 bpm and 48 kHz is 6000 samples), and the next bar starts again.
TEST_F (PluginPlaybackBoundsTest, AStepOfTwoHundredThousandSubHitsPlaysSixtyFour)
{
    const auto host = loadDravo (48000.0, 512);
    ASSERT_NE (host, nullptr);
    host->setState (hostStateWithSong (oneKickSong ("[" + juce::String::repeatedString ("x", 200000) + "]...............")));

    host->processSamples (96000 + 6000); // one bar and the next bar's first step
    std::vector<juce::int64> noteOns;
    for (const auto& event : host->getOutputEvents())
        if (event.message.isNoteOn())
            noteOns.push_back (event.samplePosition);

    ASSERT_EQ (noteOns.size(), 128u) << describe (host->getOutputEvents());
    for (size_t j = 0; j < 128; ++j)
        EXPECT_NEAR ((double) noteOns[j], (double) (j / 64) * 96000.0 + (double) (j % 64) * 6000.0 / 64.0, 1.0) << "sub-hit " << j;
}

// A host that changes rate and block size while a note sounds (JUCE's VST3 host deactivates,
// sets up and activates the plug-in again) gets that note's note-off at sample 0 of the first
// block after, and the song plays on at the new rate.
TEST_F (PluginPlaybackBoundsTest, PreparingAgainWhilePlayingEndsTheSoundingNote)
{
    const auto host = loadDravo (48000.0, 512);
    ASSERT_NE (host, nullptr);
    host->setState (hostStateWithSong (oneKickSong ("x...............")));

    host->processSamples (4 * 512);
    ASSERT_EQ (host->getOutputEvents().size(), 1u) << describe (host->getOutputEvents());
    ASSERT_TRUE (host->getOutputEvents().front().message.isNoteOn());
    const auto prepareAt = host->getProcessedSamples();

    ASSERT_TRUE (host->prepare (44100.0, 256).wasOk());
    host->clearOutputEvents();
    host->processBlock (256);

    const auto& ended = host->getOutputEvents();
    ASSERT_EQ (ended.size(), 1u) << describe (ended);
    EXPECT_EQ (ended.front().samplePosition, prepareAt);
    EXPECT_TRUE (ended.front().message.isNoteOff());
    EXPECT_EQ (ended.front().message.getChannel(), 10);
    EXPECT_EQ (ended.front().message.getNoteNumber(), 36);

    // Up to the next bar's kick nothing else is sent (the note ended once); that kick plays at the
    // new rate.
    host->clearOutputEvents();
    const auto from = host->getProcessedSamples();
    const auto nextBar = (4.0 - host->getTransport().getPpqPosition()) * host->getTransport().getSamplesPerBeat();
    host->processSamples ((juce::int64) nextBar + 256);
    const auto& after = host->getOutputEvents();
    ASSERT_EQ (after.size(), 1u) << describe (after);
    EXPECT_TRUE (after[0].message.isNoteOn());
    EXPECT_NEAR ((double) after[0].samplePosition, (double) from + nextBar, 1.0);
}

// A host that loops the first two beats and reports the loop, but does not split a block at the
// loop end: the block after one that crosses it reports the wrapped position.
class WrappingPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (true);
        info.setPpqPosition (ppq);
        info.setIsLooping (true);
        info.setLoopPoints (LoopPoints { 0.0, 2.0 });
        return info;
    }

    double ppq = 0.0;
};

// The loop points reach the plug-in through the VST3 wrapper, and every pass plays the kick on
// its first step, also where the wrap falls inside a block.
TEST_F (PluginPlaybackBoundsTest, AHostLoopEndingInsideABlockPlaysEveryDownbeat)
{
    const int blockSize = 16384;
    const auto host = loadDravo (48000.0, blockSize);
    ASSERT_NE (host, nullptr);
    host->setState (hostStateWithSong (oneKickSong ("x...............")));
    WrappingPlayHead playHead;
    host->getPlugin()->setPlayHead (&playHead);

    for (int block = 0; block < 18; ++block) // 294,912 samples: six passes of 48,000 and a part
    {
        host->processBlock (blockSize);
        playHead.ppq += blockSize / 24000.0;
        if (playHead.ppq >= 2.0)
            playHead.ppq -= 2.0;
    }
    host->getPlugin()->setPlayHead (&host->getTransport());

    std::vector<juce::int64> kicks;
    for (const auto& event : host->getOutputEvents())
        if (event.message.isNoteOn())
            kicks.push_back (event.samplePosition);
    ASSERT_EQ (kicks.size(), 7u) << describe (host->getOutputEvents());
    for (size_t pass = 0; pass < kicks.size(); ++pass)
        EXPECT_EQ (kicks[pass], (juce::int64) pass * 48000) << describe (host->getOutputEvents());
}

// A host that rounds every block's position to 1/1920 beat, as Ardour does, at 120 bpm.
class RoundingPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (true);
        info.setTimeInSamples (samples);
        info.setPpqPosition (std::round ((double) samples / 24000.0 * 1920.0) / 1920.0);
        return info;
    }

    juce::int64 samples = 0;
};

// Automation that changes the Section or Mute Kick with the block on each bar line acts from that
// bar's downbeat when the host rounds its positions: the block before the bar line (reported up
// to 6 samples late) never plays the downbeat early with the old value.
TEST_F (PluginPlaybackBoundsTest, PerBarAutomationActsFromTheDownbeatAtRoundedPositions)
{
    // One section per drum: kicks (36), snares (38), open hats (46), closed hats (42), every beat.
    const juce::String fourSections = R"({"sectionPlaybackMode":"loopSection","activeSectionIndex":0,"sections":[)"
                                      R"({"name":"Intro","sequence":[{"name":"i","instruments":{"BD":"x...x...x...x..."}}]},)"
                                      R"({"name":"Verse","sequence":[{"name":"v","instruments":{"SN":"x...x...x...x..."}}]},)"
                                      R"({"name":"Chorus","sequence":[{"name":"c","instruments":{"OH":"x...x...x...x..."}}]},)"
                                      R"({"name":"Outro","sequence":[{"name":"o","instruments":{"CH":"x...x...x...x..."}}]}]})";

    struct Case
    {
        const char* name;
        juce::String song;
        const char* parameter;
        float values[4]; // by bar
        int drums[4]; // the drum each bar's downbeat plays, 0 none
    };
    const Case cases[] = {
        { "Section per bar", fourSections, "activeChainSlot", { 0.0f, 1.0f / 32.0f, 2.0f / 32.0f, 3.0f / 32.0f }, { 36, 38, 46, 42 } },
        { "Mute Kick per bar", oneKickSong ("x...x...x...x..."), "muteBD", { 0.0f, 1.0f, 0.0f, 1.0f }, { 36, 0, 36, 0 } },
    };

    for (const auto& c : cases)
    {
        for (const int blockSize : { 64, 256 })
        {
            SCOPED_TRACE (juce::String (c.name) + ", blocks of " + juce::String (blockSize));
            const auto host = loadDravo (48000.0, blockSize);
            ASSERT_NE (host, nullptr);
            host->setState (hostStateWithSong (c.song));
            RoundingPlayHead playHead;
            host->getPlugin()->setPlayHead (&playHead);

            for (; playHead.samples < 4 * samplesPerBar; playHead.samples += blockSize)
            {
                if (playHead.samples % samplesPerBar == 0)
                {
                    ASSERT_TRUE (host->setParameterNormalised (c.parameter, c.values[playHead.samples / samplesPerBar]));
                }
                host->processBlock (blockSize);
            }
            host->getPlugin()->setPlayHead (&host->getTransport());

            int onDownbeats = 0;
            for (const auto& event : host->getOutputEvents())
            {
                if (! event.message.isNoteOn())
                    continue;
                // Every hit on a beat, at its exact sample.
                EXPECT_EQ (event.samplePosition % 24000, 0) << describe (host->getOutputEvents());
                if (event.samplePosition % samplesPerBar == 0)
                {
                    EXPECT_EQ (event.message.getNoteNumber(), c.drums[event.samplePosition / samplesPerBar]) << event.samplePosition;
                    ++onDownbeats;
                }
            }
            int expected = 0;
            for (const int drum : c.drums)
                expected += drum != 0 ? 1 : 0;
            EXPECT_EQ (onDownbeats, expected) << describe (host->getOutputEvents());
        }
    }
}
} // namespace
