// Swing and drift move hits away from their steps; a hit must sound at its moved time whatever
// block size the host plays with, or a groove played live at a small buffer differs from the
// same song exported at a large one. Driven block by block like a host.
#include "engine/playback/RenderHashes.h"
#include "engine/processor/ParameterIds.h"

#include "tests/support/PlaybackHarness.h"
#include "tests/support/RecordedPlayback.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace
{
using DravoTest::Harness;
using DravoTest::Message;
using DravoTest::patternWith;
using DravoTest::sectionWith;

std::vector<juce::int64> noteOnSamples (const std::vector<Message>& messages, int note)
{
    std::vector<juce::int64> samples;
    for (const auto& [sample, on, channel, played, velocity] : messages)
        if (on && played == note)
            samples.push_back (sample);
    return samples;
}

// Plays the blocks of a host up to the sample: a block the host cuts short there ends there.
void playUntil (Harness& h, juce::int64 sample, int blockSize, std::vector<Message>& messages)
{
    while (h.samplesPlayed < sample)
        h.playBlock ((int) std::min<juce::int64> (blockSize, sample - h.samplesPlayed), messages);
}

// Every note that starts ends exactly once: a note-on while the same note sounds, or a note-off
// of a silent note, is a doubled or lost hit; a note still sounding after the stop hangs.
void expectEveryNoteEndsOnce (const std::vector<Message>& messages)
{
    std::map<std::pair<int, int>, int> sounding;
    for (const auto& [sample, on, channel, note, velocity] : messages)
    {
        auto& count = sounding[{ channel, note }];
        count += on ? 1 : -1;
        ASSERT_TRUE (count == 0 || count == 1) << "channel " << channel << " note " << note << " at sample " << sample;
    }
    for (const auto& [key, count] : sounding)
        EXPECT_EQ (count, 0) << "channel " << key.first << " note " << key.second << " hangs";
}

// A: one bar with ratchets and swung hi-hats on every step; B: a bar of backbeat played twice
// and a bar with a 24-step row, whose cycles do not follow the bar.
SongMode::SectionedProject grooveSong()
{
    auto triplets = patternWith ("triplets", { { 0, "x..3x..[xgx]x..3x.x." }, { 4, "xxxxxxxxxxxxxxxx" }, { 1, "....x.......x..g" } });
    triplets.probabilities[1] = std::vector<int> (16, 100);
    triplets.probabilities[1][4] = 50;
    triplets.probabilities[1][15] = 50;
    const auto backbeat = patternWith ("backbeat", { { 1, "....x.......x..." }, { 5, "..x...x...x...x." } }, 2);
    const auto long24 = patternWith ("long rows", { { 2, "x.x.x.x.x.x.x.x.x.x.x.x." }, { 4, "x.g.[xx].x.g.[xx].x.g." } });

    SongMode::SectionedProject song;
    song.sections = { sectionWith ("A", { triplets }), sectionWith ("B", { backbeat, long24 }) };
    song.sectionPlaybackMode = SongMode::advanceSections;
    return song;
}

struct GrooveRun
{
    double rate;
    double bpm;
    int speed;
    int section; // 2: Auto-Advance, else manual following from that section
};

// Four bars of a song of four bars (section A, then B, then the song again), a host loop back
// from bar 5 to the middle of B, two more bars and a stop.
std::vector<Message> playGroove (const GrooveRun& run, int blockSize)
{
    Harness h (run.rate, 4096);
    h.playHead.bpm = run.bpm;
    h.processor->liveModel.setSectionedProject (grooveSong());
    h.setParameter (Dravo::ParameterIds::speed, (float) run.speed);
    h.setParameter (Dravo::ParameterIds::humanize, 0.5f);
    h.setParameter (Dravo::ParameterIds::drift, 0.6f);
    h.setParameter (Dravo::ParameterIds::chaos, 0.4f);
    h.selectSection (run.section);

    const auto samplesPerBar = (juce::int64) (4.0 * 60.0 / run.bpm * run.rate);
    std::vector<Message> messages;
    h.playBlock (blockSize, messages);
    h.processor->requestedPlaybackMode.store (1); // manual following advances through the sections too
    playUntil (h, 5 * samplesPerBar, blockSize, messages);
    h.moveTo (10.0);
    playUntil (h, 7 * samplesPerBar, blockSize, messages);
    h.playHead.playing = false;
    h.playBlock (blockSize, messages);
    return messages;
}
// Two sections of two patterns: six rows of 32 steps, a ratchet of three on every even step,
// chance 50 everywhere and an accent that moves from pattern to pattern.
SongMode::SectionedProject denseSong()
{
    SongMode::SectionedProject song;
    for (int s = 0; s < 2; ++s)
    {
        std::vector<Dravo::PatternData> patterns;
        for (int p = 0; p < 2; ++p)
        {
            std::string steps;
            for (int step = 0; step < 32; ++step)
                steps += step == (s * 2 + p) * 5 ? 'a' : (step % 2 == 0 ? '3' : 'x');
            std::map<int, std::string> rows;
            for (int row = 0; row < 6; ++row)
                rows[row] = steps;
            auto pattern = patternWith ("dense " + std::to_string (s) + "-" + std::to_string (p), rows);
            for (int row = 0; row < 6; ++row)
                pattern.probabilities[row] = std::vector<int> (32, 50);
            patterns.push_back (pattern);
        }
        song.sections.push_back (sectionWith ("Section " + juce::String (s + 1), patterns));
    }
    song.sectionPlaybackMode = SongMode::advanceSections;
    return song;
}

// Eight bars of the dense song at "1/32" under Auto-Advance with humanize, drift and chaos at
// full, one line per message.
std::string playDenseGroove (double rate, double bpm, int blockSize)
{
    Harness h (rate, 4096);
    h.playHead.bpm = bpm;
    h.processor->liveModel.setSectionedProject (denseSong());
    h.setParameter (Dravo::ParameterIds::speed, 4.0f);
    h.setParameter (Dravo::ParameterIds::humanize, 1.0f);
    h.setParameter (Dravo::ParameterIds::drift, 1.0f);
    h.setParameter (Dravo::ParameterIds::chaos, 1.0f);
    h.selectSection (2);

    std::vector<Message> messages;
    playUntil (h, (juce::int64) (8.0 * 4.0 * 60.0 / bpm * rate), blockSize, messages);
    std::string text;
    for (const auto& [sample, on, channel, note, velocity] : messages)
        text += std::to_string (sample) + (on ? " on " : " off ") + std::to_string (channel) + " " + std::to_string (note) + " "
            + std::to_string (velocity) + "\n";
    return text;
}
} // namespace

// Every hit of a dense groove, drifted up to 15 ms either way across block edges, plays where it
// was recorded, at every block size: the renderer skips work for steps whose hits cannot reach a
// block, and must skip nothing that can. DRAVO_RECORD_PLAYBACK=1 writes the files anew (only ever
// from a build whose MIDI is known to be right).
TEST (GrooveTiming, ADenseGrooveAtTheFastestSpeedPlaysTheRecordedMidi)
{
    const char* flag = std::getenv ("DRAVO_RECORD_PLAYBACK");
    const bool recording = flag != nullptr && std::string (flag) == "1";
    struct Run
    {
        double rate, bpm;
        int blockSize;
    };
    for (const auto& run : { Run { 48000.0, 120.0, 512 }, Run { 48000.0, 120.0, 64 }, Run { 44100.0, 131.0, 100 },
                             Run { 44100.0, 131.0, 4096 }, Run { 96000.0, 87.0, 7 } })
    {
        const auto name = "dense_groove_" + std::to_string ((int) run.rate) + "_bpm" + std::to_string ((int) run.bpm) + "_block"
            + std::to_string (run.blockSize) + ".txt";
        SCOPED_TRACE (name);
        const auto text = playDenseGroove (run.rate, run.bpm, run.blockSize);
        const auto file = juce::File (DRAVO_TEST_DATA_DIR).getChildFile ("playback").getChildFile (name);
        if (recording)
        {
            ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
            continue;
        }
        DravoTest::expectPlayedAsRecorded (text, file, 1000);
    }
    if (recording)
        GTEST_SKIP() << "recorded";
}

// The example: Humanize 0.5 delays the hi-hat of step 1 (due at 6000 at 120 bpm and
// 48 kHz) by 0.375 of a step, to 8250, whatever the block size.
TEST (GrooveTiming, SwingDelaysTheOffBeatByTheSameSamplesAtAnyBlockSize)
{
    SongMode::SectionedProject song;
    song.sections = { sectionWith ("Hats", { patternWith ("hats", { { 4, "xxxxxxxxxxxxxxxx" } }) }) };

    for (int blockSize : { 1, 64, 256, 1024, 4096 })
    {
        Harness h (48000.0, 4096);
        h.processor->liveModel.setSectionedProject (song);
        h.setParameter (Dravo::ParameterIds::humanize, 0.5f);

        std::vector<Message> messages;
        playUntil (h, 96000, blockSize, messages);
        const auto hats = noteOnSamples (messages, 42);
        ASSERT_EQ (hats.size(), 16u) << "block " << blockSize;
        for (int step = 0; step < 16; ++step)
            EXPECT_EQ (hats[(size_t) step], step * 6000 + (step % 2 == 1 ? 2250 : 0)) << "block " << blockSize << " step " << step;
    }
}

// Drift moves a hit up to 15 ms either way; a hit moved earlier across a block's start plays in
// the block before, at its own sample.
TEST (GrooveTiming, DriftMovesHitsEarlierAndLaterAcrossBlockEdges)
{
    SongMode::SectionedProject song;
    song.sections = { sectionWith ("Hats", { patternWith ("hats", { { 4, "xxxxxxxxxxxxxxxx" } }) }) };

    for (int blockSize : { 1, 100, 512, 4096 })
    {
        Harness h (48000.0, 4096);
        h.processor->liveModel.setSectionedProject (song);
        h.setParameter (Dravo::ParameterIds::drift, 1.0f);

        std::vector<Message> messages;
        playUntil (h, 2 * 96000, blockSize, messages);
        auto hats = noteOnSamples (messages, 42);
        ASSERT_FALSE (hats.empty());
        hats.erase (hats.begin()); // step 0 is due before playback starts: it plays at once

        std::vector<juce::int64> expected;
        int earlier = 0;
        for (int M = 1; M <= 32; ++M) // step 32 belongs to the third bar, but may be drifted into the second
        {
            const float r = Dravo::RenderHashes::unitOf (Dravo::RenderHashes::singleHitDriftHash (4, M % 16, M / 16)) - 0.5f;
            const auto shift = (juce::int64) std::trunc ((double) (r * 30.0f) * 48000.0 / 1000.0);
            earlier += shift < 0 ? 1 : 0;
            if (M * 6000 + shift < 2 * 96000)
                expected.push_back (M * 6000 + shift);
        }
        EXPECT_EQ (hats, expected) << "block " << blockSize;
        EXPECT_GT (earlier, 3);
    }
}

// Humanize, drift and chaos with ratchets, chances, a section boundary, the song's own loop, a
// host loop and a stop: the same MIDI at every block size, every note ended once. 44.1 kHz at
// 120 bpm puts every odd step half-way between two samples.
TEST (GrooveTiming, SameMidiAtEveryBlockSizeAcrossSectionsLoopsAndStop)
{
    const GrooveRun runs[] = {
        { 44100.0, 120.0, 2, 2 },
        { 44100.0, 120.0, 2, 0 },
        { 48000.0, 120.0, 3, 2 },
        { 48000.0, 131.0, 4, 0 },
    };
    for (const auto& run : runs)
    {
        const auto reference = playGroove (run, 1);
        ASSERT_GT (noteOnSamples (reference, 42).size() + noteOnSamples (reference, 36).size(), 40u);
        expectEveryNoteEndsOnce (reference);

        for (int blockSize : { 3, 64, 100, 256, 1000, 4096 })
        {
            SCOPED_TRACE ("rate " + std::to_string ((int) run.rate) + " bpm " + std::to_string ((int) run.bpm) + " speed "
                          + std::to_string (run.speed) + " section " + std::to_string (run.section) + " block "
                          + std::to_string (blockSize));
            const auto messages = playGroove (run, blockSize);
            ASSERT_EQ (messages.size(), reference.size());
            EXPECT_EQ (messages, reference);
        }
    }
}

// A hit swung past its block's end waits for a later block; when the transport stops or jumps
// first, that time never comes and the hit is dropped: playback that starts again plays the
// steps of its new position and nothing left over from before.
TEST (GrooveTiming, AStopOrAJumpDropsHitsWaitingForALaterBlock)
{
    SongMode::SectionedProject song;
    song.sections = { sectionWith ("Hats", { patternWith ("hats", { { 4, "xxxxxxxxxxxxxxxx" } }) }) };

    for (const bool stop : { true, false })
    {
        SCOPED_TRACE (stop ? "stop" : "jump");
        Harness h (48000.0, 4096);
        h.processor->liveModel.setSectionedProject (song);
        h.setParameter (Dravo::ParameterIds::humanize, 1.0f); // step 1 at 6000 + 4500

        std::vector<Message> messages;
        playUntil (h, 6400, 640, messages); // step 1 is rendered and waits
        if (stop)
        {
            h.playHead.playing = false;
            messages.clear();
            h.playBlock (640, messages);
            for (const auto& message : messages)
                EXPECT_FALSE (std::get<1> (message)) << "no note starts when the transport stops";
            h.playHead.playing = true;
        }
        h.moveTo (4.0);

        const auto restart = h.samplesPlayed;
        messages.clear();
        playUntil (h, restart + 12000, 640, messages);
        std::vector<juce::int64> fromRestart;
        for (const auto sample : noteOnSamples (messages, 42))
            fromRestart.push_back (sample - restart);
        EXPECT_EQ (fromRestart, (std::vector<juce::int64> { 0, 10500 }));
    }
}
