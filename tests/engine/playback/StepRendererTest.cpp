#include "engine/playback/RenderHashes.h"
#include "engine/playback/StepRenderer.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <tuple>

using namespace Dravo;

namespace
{
// Rows as the transport would hand them over: parsed rows plus their notes and channels.
struct TestRows
{
    std::array<std::optional<InstrumentRow>, numInstrumentRows> parsed;
    std::array<std::vector<int>, numInstrumentRows> notes;
    std::array<int, numInstrumentRows> channels { 10, 10, 10, 10, 10, 10 };

    TestRows& set (int row, const std::string& steps, std::vector<int> rowNotes, int channel = 10)
    {
        parsed[(size_t) row] = parseInstrumentRow (steps);
        notes[(size_t) row] = std::move (rowNotes);
        channels[(size_t) row] = channel;
        return *this;
    }

    RenderRows rows() const
    {
        RenderRows result;
        for (size_t i = 0; i < parsed.size(); ++i)
            if (parsed[i].has_value())
                result[i] = { &*parsed[i], notes[i].data(), (int) notes[i].size(), channels[i] };
        return result;
    }
};

// One MIDI message at its absolute sample position: {sample, on, channel, note, velocity}.
using Message = std::tuple<int64_t, bool, int, int, int>;

// Plays consecutive blocks from a start position and collects every message. Each block starts
// where the previous one ended on the time line, as a steadily playing host reports it.
class Player
{
public:
    Player (double rate = 48000.0, double bpm = 120.0) : sampleRate (rate), tempo (bpm) { renderer.prepare(); }

    std::vector<Message> play (const TestRows& rows, double startBeat, int numBlocks, int blockSize, RenderControls controls = {})
    {
        std::vector<Message> messages;
        for (int b = 0; b < numBlocks; ++b)
            playBlock (rows.rows(), startBeat + (double) b * blockSize * tempo / (60.0 * sampleRate), blockSize, controls, samplesPlayed,
                       messages);
        return messages;
    }

    void playBlock (const RenderRows& rows, double startBeat, int blockSize, const RenderControls& controls, int64_t& blockStart,
                    std::vector<Message>& messages)
    {
        juce::MidiBuffer midi;
        renderer.beginBlock (blockSize, controls.muteMask, true, startBeat);
        renderer.renderRows (rows, { startBeat, tempo, blockSize, sampleRate }, controls);
        renderer.endUnmappedNotes (rows, controls, midi);
        renderer.writeNoteEvents (midi);
        for (const auto meta : midi)
        {
            const auto m = meta.getMessage();
            messages.emplace_back (blockStart + meta.samplePosition, m.isNoteOn(), m.getChannel(), m.getNoteNumber(), m.getVelocity());
        }
        blockStart += blockSize;
    }

    StepRenderer renderer;
    double sampleRate, tempo;
    int64_t samplesPlayed = 0;
};

using Event = std::tuple<int, int, int, int, int>; // sampleOffset, channel, note, velocity, instrument

std::vector<Event> sortedEvents (const StepRenderer& renderer)
{
    auto events = renderer.getEvents();
    std::stable_sort (events.begin(), events.end(), StepRenderer::eventOrderLess);
    std::vector<Event> result;
    for (const auto& e : events)
        result.emplace_back (e.sampleOffset, e.channel, e.note, e.velocity, e.instrument);
    return result;
}

std::vector<int64_t> noteOnSamples (const std::vector<Message>& messages)
{
    std::vector<int64_t> samples;
    for (const auto& m : messages)
        if (std::get<1> (m))
            samples.push_back (std::get<0> (m));
    return samples;
}
} // namespace

TEST (RenderHashes, MatchTheirFormulasBitForBit)
{
    using namespace RenderHashes;
    EXPECT_EQ (mixHash32 (0u), 0u);
    EXPECT_EQ (mixHash32 (1u), 0x45d9b66u);
    EXPECT_EQ (mixHash32 (0xdeadbeefu), 0xb82d8eu);

    struct Case
    {
        int i, P, C;
        uint32_t chaos, single, sub2, humanize, velocityDrift;
    };
    const Case cases[] = {
        { 0, 0, 0, 0x83f74e2cu, 0x5f89a25fu, 0x29f560eau, 0x5e7de39bu, 0x39a30959u },
        { 3, 7, 2, 0xdf47a420u, 0x815f7087u, 0x878921b7u, 0x733b5fe7u, 0x2e07675cu },
        { 5, 15, -1, 0x00e82f3bu, 0x90510ca3u, 0xacb0e40cu, 0xbda7da9eu, 0x599bf2c2u },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (chaosHash (c.i, c.P, c.C), c.chaos);
        EXPECT_EQ (singleHitDriftHash (c.i, c.P, c.C), c.single);
        EXPECT_EQ (subHitDriftHash (c.i, c.P, c.C, 2), c.sub2);
        EXPECT_EQ (velocityHumanizeHash (c.i, c.P), c.humanize);
        EXPECT_EQ (velocityDriftHash (c.i, c.P, c.C), c.velocityDrift);
    }

    EXPECT_EQ (chanceDraw (0, 0, 0), 35u);
    EXPECT_EQ (chanceDraw (37, 5, 1), 32u);
    EXPECT_EQ (chanceDraw (-3, 13, 5), 26u);
    EXPECT_EQ (chanceDraw (123456789, 4, 2), 56u);
}

// Golden blocks from an independent model of the renderer: humanize, drift and chaos with a
// cycle boundary inside the block, and ratchets, chances, swing, drift and octave at a tempo
// and position that align with nothing (each hit at the first sample at or after its time).
TEST (StepRenderer, GoldenBlocksWithEveryControl)
{
    std::vector<int> odd (16, 0);
    TestRows rows;
    rows.set (0, "xxxxxxxxxxxxxxxx", { 36 }).set (1, ".g.g.g.g.g.g.g.g", { 38 }).set (4, "aaaaaaaaaaaaaaaa", { 42 });

    StepRenderer renderer;
    renderer.prepare();
    renderer.renderRows (rows.rows(), { 3.0, 120.0, 48000, 48000.0 }, { { (float) SongMode::defaultSpeedIndex, 0.5f, 0.7f, 0.6f }, 0, 0 });
    const std::vector<Event> expectedA = {
        { 0, 10, 36, 111, 0 },     { 0, 10, 42, 108, 4 },     { 7890, 10, 38, 79, 1 },   { 7918, 10, 42, 108, 4 },
        { 8334, 10, 36, 123, 0 },  { 11538, 10, 42, 108, 4 }, { 11727, 10, 36, 113, 0 }, { 19873, 10, 38, 62, 1 },
        { 19891, 10, 42, 104, 4 }, { 20573, 10, 36, 116, 0 }, { 24118, 10, 36, 108, 0 }, { 24408, 10, 42, 108, 4 },
        { 31972, 10, 38, 64, 1 },  { 32022, 10, 42, 108, 4 }, { 32429, 10, 36, 117, 0 }, { 35686, 10, 38, 50, 1 },
        { 35902, 10, 36, 111, 0 }, { 35937, 10, 42, 108, 4 }, { 44028, 10, 36, 103, 0 }, { 44196, 10, 42, 108, 4 },
        { 44375, 10, 38, 78, 1 },
    };
    EXPECT_EQ (sortedEvents (renderer), expectedA);

    juce::MidiBuffer midi;
    renderer.writeNoteEvents (midi);
    renderer.reset();

    TestRows ratchets;
    auto row = parseInstrumentRow ("[x.g]4[x][aa].g");
    row.chance[2] = 50;
    row.chance[5] = 0;
    ratchets.parsed[2] = row;
    ratchets.notes[2] = { 45, 47 };
    ratchets.channels[2] = 3;
    renderer.renderRows (ratchets.rows(), { 7.3 * 1.5, 97.3 * 1.5, 132300, 44100.0 },
                         { { (float) SongMode::defaultSpeedIndex, 0.8f, 0.4f, 0.0f }, 0, 1 });

    const std::vector<std::pair<int, int>> expectedB = {
        // sample, velocity of both notes 57 and 59
        { 19097, 103 }, { 21896, 66 },  { 23519, 98 },   { 25485, 98 },   { 25691, 98 },   { 27554, 98 }, { 28101, 0 },
        { 32710, 127 }, { 36369, 127 }, { 41698, 0 },    { 91566, 99 },   { 94484, 62 },   { 96227, 97 }, { 97815, 97 },
        { 98519, 97 },  { 100184, 97 }, { 100662, 104 }, { 105316, 127 }, { 108706, 127 }, { 114216, 0 },
    };
    std::vector<Event> expected;
    for (const auto& [sample, velocity] : expectedB)
        for (int note : { 57, 59 })
            expected.emplace_back (sample, 3, note, velocity, 2);
    EXPECT_EQ (sortedEvents (renderer), expected);
}

TEST (StepRenderer, StepsFollowTheGlobalPositionAndAreNeverRepeated)
{
    TestRows rows;
    rows.set (0, "x...x...x...x...", { 36 }).set (1, "....x.......x...", { 38 }, 2);

    // 120 bpm at 48 kHz: a step lasts 6000 samples. Blocks of 500 split steps anywhere.
    Player player;
    const auto messages = player.play (rows, 0.0, 192, 500);
    EXPECT_EQ (noteOnSamples (messages), (std::vector<int64_t> { 0, 24000, 24000, 48000, 72000, 72000 }));

    // Starting in the middle of the bar plays what belongs to that position: step 4 at once.
    Player late;
    const auto fromBeatOne = late.play (rows, 1.0, 2, 512);
    ASSERT_GE (fromBeatOne.size(), 2u);
    EXPECT_EQ (fromBeatOne[0], (Message { 0, true, 2, 38, 110 })); // channel order within a sample
    EXPECT_EQ (fromBeatOne[1], (Message { 0, true, 10, 36, 110 }));
}

TEST (StepRenderer, RestrikesAndMergesNotesOnOneSample)
{
    TestRows rows;
    rows.set (0, "x...x...", { 36 }).set (1, "g...a...", { 36 }); // both rows on note 36, channel 10

    Player player;
    const auto messages = player.play (rows, 0.0, 2, 24000);
    const std::vector<Message> expected = {
        { 0, true, 10, 36, 110 }, // the louder of 110 and 70
        { 24000, false, 10, 36, 0 }, // struck again: off first, then on
        { 24000, true, 10, 36, 127 },
    };
    EXPECT_EQ (messages, expected);
}

TEST (StepRenderer, ChanceDecidesPerGlobalStepAndSilenceEndsTheNote)
{
    TestRows rows;
    rows.set (0, "xxxxxxxxxxxxxxxx", { 36 });
    rows.parsed[0]->chance[1] = 0;
    for (int step = 2; step < 16; ++step)
        rows.parsed[0]->chance[step] = 50;

    Player first, second;
    const auto a = first.play (rows, 0.0, 375, 256);
    const auto b = second.play (rows, 0.0, 96, 1000);
    EXPECT_EQ (a, b) << "the same position plays the same decisions, whatever the block size";

    // Step 1 never plays: the note of step 0 ends at step 1's time and nothing starts there.
    EXPECT_NE (std::find (a.begin(), a.end(), Message { 6000, false, 10, 36, 0 }), a.end());
    EXPECT_EQ (std::count_if (a.begin(), a.end(), [] (const Message& m) { return std::get<0> (m) == 6000 && std::get<1> (m); }), 0);

    // Each chance step plays exactly when its draw is below 50.
    for (int64_t M = 2; M < 16; ++M)
    {
        const bool plays = RenderHashes::chanceDraw (M, (int) M, 0) < 50u;
        const bool played = std::find (a.begin(), a.end(), Message { M * 6000, true, 10, 36, 110 }) != a.end();
        EXPECT_EQ (played, plays) << "step " << M;
    }
}

TEST (StepRenderer, ChaosBelowThresholdChangesNothingAndAtOneDropsAndFills)
{
    TestRows full, empty;
    full.set (0, "xxxxxxxxxxxxxxxx", { 36 });
    empty.set (0, "................", { 36 });

    RenderControls tiny;
    tiny.knobs[SongMode::chaosKnob] = 0.001f;
    EXPECT_EQ (Player().play (full, 0.0, 8, 12000, tiny), Player().play (full, 0.0, 8, 12000));

    RenderControls wild;
    wild.knobs[SongMode::chaosKnob] = 1.0f;
    const auto fullMessages = Player().play (full, 0.0, 8, 12000, wild);
    const auto emptyMessages = Player().play (empty, 0.0, 8, 12000, wild);

    for (int P = 0; P < 16; ++P)
    {
        const auto h = RenderHashes::chaosHash (0, P, 0);
        const float r = RenderHashes::unitOf (h);
        const auto onAt = [&] (const std::vector<Message>& ms, int velocity) {
            return std::find (ms.begin(), ms.end(), Message { P * 6000, true, 10, 36, velocity }) != ms.end();
        };
        EXPECT_EQ (onAt (fullMessages, 110), ! (r < 0.05f)) << "step " << P;
        EXPECT_EQ (onAt (emptyMessages, (int) (h % 30) + 40), r > 0.9f) << "step " << P;
    }
}

TEST (StepRenderer, SwingDelaysOddStepsAndOddSubHits)
{
    TestRows rows;
    rows.set (0, "xx2.", { 36 });
    RenderControls swing;
    swing.knobs[SongMode::humanizeKnob] = 1.0f; // 0.75 of a step (4500 samples) for odd steps, of a sub-step for odd sub-hits

    const auto samples = noteOnSamples (Player().play (rows, 0.0, 4, 6000, swing));
    EXPECT_EQ (samples, (std::vector<int64_t> { 0, 6000 + 4500, 12000, 15000 + 2250 }));

    // A hit swung past its block's end plays in the block that holds its time, at its sample.
    TestRows one;
    one.set (0, ".x", { 36 });
    Player player;
    const auto played = player.play (one, 0.25, 6, 1000, swing);
    EXPECT_EQ (noteOnSamples (played), (std::vector<int64_t> { 4500 }));
}

// A hit waiting for a later block plays there unless its row is muted first, or the transport
// jumps or stops (its time line is gone). A speed change keeps it: it is due all the same.
TEST (StepRenderer, CarriedHitsPlayLaterUnlessMutedOrFlushed)
{
    TestRows rows;
    rows.set (0, ".x", { 36 }).set (1, "..x.", { 38 });
    RenderControls swing;
    swing.knobs[SongMode::humanizeKnob] = 1.0f; // step 1 at 6000 + 4500

    // A block of 1000 samples at step 1 (sample 6000 of the line) whose window reaches step 2.
    const auto renderBlock = [&] (StepRenderer& renderer) {
        renderer.prepare();
        RenderWindow window { 0.25, 120.0, 1000, 48000.0 };
        window.toBeat = 0.6;
        renderer.beginBlock (1000, 0, true, 0.25);
        renderer.renderRows (rows.rows(), window, swing);
        EXPECT_TRUE (renderer.getEvents().empty());
        EXPECT_EQ (renderer.getNumCarriedEvents(), 2u);
    };
    // {block, note} of every event in the next twelve blocks.
    const auto nextBlocks = [] (StepRenderer& renderer, int muteMask, bool continuing) {
        std::vector<std::pair<int, int>> played;
        for (int block = 0; block < 12; ++block)
        {
            renderer.beginBlock (1000, muteMask, continuing || block > 0, 0.5);
            for (const auto& e : renderer.getEvents())
                played.emplace_back (block, e.note);
            juce::MidiBuffer midi;
            renderer.writeNoteEvents (midi);
        }
        return played;
    };
    using Played = std::vector<std::pair<int, int>>;

    StepRenderer kept;
    renderBlock (kept);
    EXPECT_EQ (nextBlocks (kept, 0, true), (Played { { 3, 36 }, { 5, 38 } })); // at 10500 and 12000

    StepRenderer afterSpeedChange;
    renderBlock (afterSpeedChange);
    EXPECT_EQ (nextBlocks (afterSpeedChange, 0, false), (Played { { 3, 36 }, { 5, 38 } }));

    StepRenderer muted;
    renderBlock (muted);
    EXPECT_EQ (nextBlocks (muted, 1, true), (Played { { 5, 38 } }));

    StepRenderer flushed;
    renderBlock (flushed);
    juce::MidiBuffer midi;
    flushed.flushPendingNoteOffs (midi);
    EXPECT_EQ (flushed.getNumCarriedEvents(), 0u);
    EXPECT_TRUE (nextBlocks (flushed, 0, true).empty());
}

TEST (StepRenderer, RatchetSubHitsWithoutVelocityAreSkipped)
{
    TestRows rows;
    rows.set (0, "[x.g]", { 36 });
    const auto messages = Player().play (rows, 0.0, 1, 6000);
    const std::vector<Message> expected = { { 0, true, 10, 36, 110 }, { 4000, false, 10, 36, 0 }, { 4000, true, 10, 36, 70 } };
    EXPECT_EQ (messages, expected);
}

TEST (StepRenderer, VelocityShapingAndNoteClamping)
{
    TestRows hats;
    hats.set (4, "xga.", { 42 }).set (5, "...x", { 46 });
    auto velocities = [] (const std::vector<Message>& ms) {
        std::vector<int> v;
        for (const auto& m : ms)
            if (std::get<1> (m))
                v.push_back (std::get<4> (m));
        return v;
    };
    EXPECT_EQ (velocities (Player().play (hats, 0.0, 1, 24000)), (std::vector<int> { 94, 60, 108, 94 }));

    TestRows edges;
    edges.set (0, "x", { 120 }).set (1, "x", { 5 }, 1);
    RenderControls up, down;
    up.octaveOffset = 2;
    down.octaveOffset = -3;
    const auto high = Player().play (edges, 0.0, 1, 512, up);
    const auto low = Player().play (edges, 0.0, 1, 512, down);
    EXPECT_EQ (std::get<3> (high[0]), 29); // channel 1 sorts first
    EXPECT_EQ (std::get<3> (high[1]), 127);
    EXPECT_EQ (std::get<3> (low[0]), 0);
    EXPECT_EQ (std::get<3> (low[1]), 84);

    // Channels outside 1 to 16 are clamped only when written.
    TestRows odd;
    odd.set (0, "x", { 36 }, 0).set (1, "x", { 38 }, 40);
    const auto clamped = Player().play (odd, 0.0, 1, 512);
    EXPECT_EQ (std::get<2> (clamped[0]), 1);
    EXPECT_EQ (std::get<2> (clamped[1]), 16);
}

TEST (StepRenderer, MutesRemapsAndFlushesEndSoundingNotesAtSampleZero)
{
    TestRows rows;
    rows.set (0, "x...............", { 36 }).set (1, "x...............", { 38, 40 });

    Player player;
    auto messages = player.play (rows, 0.0, 1, 512);
    ASSERT_EQ (player.renderer.getPendingNoteOffs().size(), 3u);

    struct Change
    {
        const char* what;
        std::function<void (TestRows&, RenderControls&)> apply;
        std::vector<Message> offs;
    };
    const Change changes[] = {
        { "mute", [] (TestRows&, RenderControls& c) { c.muteMask = 1; }, { { 512, false, 10, 36, 0 } } },
        { "new note", [] (TestRows& r, RenderControls&) { r.notes[1] = { 38 }; }, { { 512, false, 10, 40, 0 } } },
        { "channel", [] (TestRows& r, RenderControls&) { r.channels[0] = 9; }, { { 512, false, 10, 36, 0 } } },
        { "octave",
          [] (TestRows&, RenderControls& c) { c.octaveOffset = 1; },
          { { 512, false, 10, 40, 0 }, { 512, false, 10, 38, 0 }, { 512, false, 10, 36, 0 } } },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        Player p;
        p.play (rows, 0.0, 1, 512);
        TestRows changed = rows;
        RenderControls controls;
        change.apply (changed, controls);
        std::vector<Message> next;
        p.playBlock (changed.rows(), 512 * 120.0 / (60.0 * 48000.0), 512, controls, p.samplesPlayed, next);
        EXPECT_EQ (next, change.offs);
    }

    juce::MidiBuffer midi;
    player.renderer.flushPendingNoteOffs (midi);
    EXPECT_EQ (midi.getNumEvents(), 3);
    for (const auto meta : midi)
        EXPECT_TRUE (meta.getMessage().isNoteOff() && meta.samplePosition == 0);
    EXPECT_TRUE (player.renderer.getPendingNoteOffs().empty());
}

TEST (StepRenderer, NarrowedWindowsRenderOnlyTheirStepsAtTheirPlaceInTheBlock)
{
    TestRows rows;
    rows.set (0, "xxxxxxxxxxxxxxxx", { 36 });
    StepRenderer renderer;
    renderer.prepare();

    // A block of one beat (four steps) at 120 bpm, 48 kHz, split after its second step.
    RenderWindow first { 4.0, 120.0, 24000, 48000.0 };
    first.toBeat = 4.5;
    RenderWindow second = first;
    second.fromBeat = 4.5;
    second.toBeat = std::numeric_limits<double>::quiet_NaN();

    renderer.renderRows (rows.rows(), first, {});
    std::vector<int> offsets;
    for (const auto& e : renderer.getEvents())
        offsets.push_back (e.sampleOffset);
    EXPECT_EQ (offsets, (std::vector<int> { 0, 6000 }));

    juce::MidiBuffer midi;
    renderer.writeNoteEvents (midi);
    renderer.renderRows (rows.rows(), second, {});
    offsets.clear();
    for (const auto& e : renderer.getEvents())
        offsets.push_back (e.sampleOffset);
    EXPECT_EQ (offsets, (std::vector<int> { 12000, 18000 }));

    // A window that starts a hair before the block (the previous block ended there) renders a
    // step in between at the block's first sample instead of skipping it.
    renderer.writeNoteEvents (midi);
    RenderWindow late { 4.0 + 1.0e-12, 120.0, 24000, 48000.0 };
    late.fromBeat = 4.0;
    renderer.renderRows (rows.rows(), late, {});
    ASSERT_FALSE (renderer.getEvents().empty());
    EXPECT_EQ (renderer.getEvents()[0].sampleOffset, 0);
}

// Rows a prepared song hands over name themselves, and the renderer keeps what it drew from them
// for the blocks they reach after. Whatever the blocks do (any size, a jump back or ahead, other
// knobs, mutes, rows or tempo between blocks, drift reaching ahead, wider windows than it keeps
// hits for), they play exactly as the same rows drawn afresh for every block.
TEST (StepRenderer, RowsThatNameThemselvesPlayAsRowsDrawnAfresh)
{
    const std::string wide = "[" + std::string (64, 'x') + "]";
    TestRows verse, fill;
    verse.set (0, "x3x.[x.g]x2xa.x4x.x.", { 36 }).set (1, ".g.g3g.g.g.g.g.g", { 38, 40 }).set (4, "aaaa2aaaaaaa3aaaa", { 42 });
    fill.set (0, wide + wide + wide + "x...", { 36 }).set (5, "x.x.x.x.x.x.x.x.x.x.x", { 46 }, 11);
    for (int step = 0; step < maxRowSteps; step += 3)
        verse.parsed[0]->chance[step] = verse.parsed[4]->chance[step] = 50;
    verse.parsed[1]->chance[5] = 0;

    const auto named = [] (const TestRows& rows, uint64_t source) {
        auto result = rows.rows();
        for (auto& row : result)
            row.source = row.row != nullptr ? source : 0;
        return result;
    };
    const auto eventsOf = [] (const StepRenderer& renderer) {
        std::vector<Event> result;
        for (const auto& e : renderer.getEvents())
            result.emplace_back (e.sampleOffset, e.channel, e.note, e.velocity, e.instrument);
        return result;
    };
    const auto bytesOf = [] (const juce::MidiBuffer& midi) {
        std::vector<std::tuple<int, int, int, int>> result;
        for (const auto meta : midi)
            result.emplace_back (meta.samplePosition, meta.data[0], meta.data[1], meta.data[2]);
        return result;
    };

    StepRenderer kept, afresh;
    kept.prepare();
    afresh.prepare();
    std::mt19937 random (20261216);
    const auto chance = [&random] (double p) { return std::uniform_real_distribution<double> (0.0, 1.0) (random) < p; };
    const auto pick = [&random] (auto values) { return *std::next (values.begin(), (long) (random() % values.size())); };

    const double sampleRate = 48000.0;
    double tempo = 120.0, position = 0.0, lastWindowEnd = 0.0;
    bool playingFill = false, continues = false;
    uint64_t verseSource = 1;
    RenderControls controls { { (float) SongMode::defaultSpeedIndex, 0.5f, 1.0f, 0.6f }, 0, 0 };
    size_t eventsSeen = 0, blocksWithEvents = 0;

    for (int block = 0; block < 4000; ++block)
    {
        SCOPED_TRACE (block);
        if (chance (0.03))
        {
            position = std::uniform_real_distribution<double> (0.0, 96.0) (random);
            continues = false;
        }
        if (chance (0.04))
            for (size_t knob : { SongMode::humanizeKnob, SongMode::driftKnob, SongMode::chaosKnob })
                controls.knobs[knob] = pick (std::initializer_list<float> { 0.0f, 0.3f, 1.0f });
        if (chance (0.03))
            controls.muteMask = chance (0.5) ? 0 : (int) (random() % 64);
        if (chance (0.03))
            playingFill = ! playingFill;
        if (chance (0.01))
        {
            // The song changed: rows at the same place hold other steps, under another name.
            verse.parsed[1] = parseInstrumentRow (chance (0.5) ? "g.g.3..g.[gx]g.g.g" : ".g.g3g.g.g.g.g.g");
            ++verseSource;
        }
        if (chance (0.03))
            tempo = pick (std::initializer_list<double> { 90.0, 120.0, 174.0, 900.0 });
        const int numSamples = pick (std::initializer_list<int> { 1, 64, 333, 512, 512, 512, 4096 });

        const double samplesPerBeat = sampleRate * 60.0 / tempo;
        RenderWindow window { position, tempo, numSamples, sampleRate };
        const double ownEnd = position + ((double) numSamples - 1.0 + 1.0e-3) / samplesPerBeat;
        window.fromBeat = continues ? lastWindowEnd : position - 1.0e-9;
        window.aheadFrom = ownEnd;
        window.toBeat = ownEnd + tempo * StepRenderer::lookAheadSeconds (controls.knobs[SongMode::driftKnob]) / 60.0;

        const auto& rows = playingFill ? fill : verse;
        const uint64_t source = playingFill ? 1000 : verseSource;
        juce::MidiBuffer keptMidi, afreshMidi;
        for (auto* renderer : { &kept, &afresh })
        {
            auto& midi = renderer == &kept ? keptMidi : afreshMidi;
            if (! continues)
                renderer->flushPendingNoteOffs (midi);
            renderer->beginBlock (numSamples, controls.muteMask, continues, window.fromBeat);
            renderer->renderRows (named (rows, renderer == &kept ? source : 0), window, controls);
        }
        ASSERT_EQ (eventsOf (kept), eventsOf (afresh));
        ASSERT_EQ (kept.getNumCarriedEvents(), afresh.getNumCarriedEvents());
        eventsSeen += kept.getEvents().size();
        blocksWithEvents += kept.getEvents().empty() ? 0u : 1u;

        for (auto* renderer : { &kept, &afresh })
        {
            auto& midi = renderer == &kept ? keptMidi : afreshMidi;
            renderer->endUnmappedNotes (named (rows, 0), controls, midi);
            renderer->writeNoteEvents (midi);
        }
        ASSERT_EQ (bytesOf (keptMidi), bytesOf (afreshMidi));

        position += numSamples / samplesPerBeat;
        lastWindowEnd = ownEnd;
        continues = true;
    }
    // The run plays: hits in most blocks that hold a step, not an empty song.
    EXPECT_GT (eventsSeen, 3000u);
    EXPECT_GT (blocksWithEvents, 600u);
}

// The hits kept for rows that name themselves were drawn with the knobs of the block that drew
// them: a change of any knob of the table, between a block that drew steps ahead and the block
// that plays them, plays as the rows drawn afresh would.
TEST (StepRenderer, EveryKnobOfTheTableRedrawsTheKeptHits)
{
    TestRows rows;
    rows.set (0, "x.x.x.x.x.x.x.x.", { 36 }).set (1, "g.g.a.g.[xx].g.a.3", { 38 }).set (2, "xxxxxxxxxxxxxxxx", { 43 });
    rows.set (4, "aaaaaaaaaaaaaaaa", { 42 }).set (5, ".x.x.x.x.x.x.x.x", { 46 });
    for (int step = 0; step < 16; step += 2)
        rows.parsed[2]->chance[step] = 50;

    const auto named = [&rows] (uint64_t source) {
        auto result = rows.rows();
        for (auto& row : result)
            row.source = row.row != nullptr ? source : 0;
        return result;
    };
    // Two blocks of a beat at 120 bpm; the first draws the second's steps ahead.
    const auto secondBlock = [&] (StepRenderer& renderer, uint64_t source, const RenderControls& first, const RenderControls& second) {
        renderer.prepare();
        juce::MidiBuffer midi;
        RenderWindow window { 0.0, 120.0, 24000, 48000.0 };
        window.aheadFrom = 1.0;
        window.toBeat = 2.0;
        renderer.beginBlock (window.numSamples, first.muteMask, true, 0.0);
        renderer.renderRows (named (source), window, first);
        renderer.writeNoteEvents (midi);

        window = { 1.0, 120.0, 24000, 48000.0 };
        window.fromBeat = 1.0;
        renderer.beginBlock (window.numSamples, second.muteMask, true, 1.0);
        renderer.renderRows (named (source), window, second);
        std::vector<Event> events;
        for (const auto& e : renderer.getEvents())
            events.emplace_back (e.sampleOffset, e.channel, e.note, e.velocity, e.instrument);
        return events;
    };

    for (size_t knob = 0; knob < SongMode::numSectionKnobs; ++knob)
    {
        const auto& row = SongMode::sectionKnobs[knob];
        SCOPED_TRACE (row.id);
        for (const auto& [from, to] : { std::pair { row.defaultValue, row.maximum }, std::pair { row.maximum, row.defaultValue } })
        {
            RenderControls first;
            for (size_t other = 0; other < SongMode::numSectionKnobs; ++other)
                if (! SongMode::sectionKnobs[other].wholeSteps)
                    first.knobs[other] = 0.5f;
            first.knobs[knob] = from;
            auto second = first;
            second.knobs[knob] = to;

            StepRenderer kept, afresh, unchanged;
            const auto played = secondBlock (kept, 1, first, second);
            EXPECT_EQ (played, secondBlock (afresh, 0, first, second)) << from << " to " << to;
            // Speed is the clock's and the renderer plays with it as given; every other knob changes
            // the hits, so that the comparison above tells.
            if (knob != SongMode::speedKnob)
            {
                EXPECT_NE (played, secondBlock (unchanged, 0, first, first)) << from << " to " << to;
            }
        }
    }
}

TEST (StepRenderer, UnplayableWindowsRenderNothing)
{
    TestRows rows;
    rows.set (0, "xxxxxxxxxxxxxxxx", { 36 });
    const RenderWindow windows[] = {
        { std::numeric_limits<double>::quiet_NaN(), 120.0, 512, 48000.0 },
        { 0.0, std::numeric_limits<double>::infinity(), 512, 48000.0 },
        { 0.0, 0.0, 512, 48000.0 },
        { 0.0, -120.0, 512, 48000.0 },
        { 0.0, 120.0, 0, 48000.0 },
        { 0.0, 120.0, 512, 0.0 },
        { 1.0e300, 120.0, 512, 48000.0 },
        { 0.0, 1.0e12, 512, 48000.0 },
    };
    for (const auto& window : windows)
    {
        StepRenderer renderer;
        renderer.prepare();
        renderer.renderRows (rows.rows(), window, {});
        EXPECT_TRUE (renderer.getEvents().empty());
    }
}

TEST (StepRenderer, SteadyBlocksAllocateNothing)
{
    std::string dense;
    for (int step = 0; step < 32; ++step)
        dense += step % 2 == 0 ? "4" : "[axg]";
    TestRows rows;
    for (int row = 0; row < numInstrumentRows; ++row)
        rows.set (row, dense, { 36 + row, 50 + row }, row + 1);
    for (auto& parsed : rows.parsed)
        std::fill (std::begin (parsed->chance), std::end (parsed->chance), 50);
    const auto renderRows = rows.rows();
    const RenderControls controls { { (float) SongMode::defaultSpeedIndex, 1.0f, 1.0f, 1.0f }, 0, 0 };

    StepRenderer renderer;
    renderer.prepare();
    juce::MidiBuffer midi;
    midi.ensureSize (64 * 1024);

    for (int blockSize : { 64, 512, 4096 })
    {
        DravoTest::ScopedAllocationCounter counter;
        for (int block = 0; block < 200; ++block)
        {
            midi.clear();
            renderer.renderRows (renderRows, { block * 0.37, 180.0, blockSize, 44100.0 }, controls);
            renderer.endUnmappedNotes (renderRows, controls, midi);
            renderer.writeNoteEvents (midi);
        }
        EXPECT_EQ (counter.allocations(), 0u) << "block size " << blockSize;
    }
}

// Blocks of a beat whose two rows strike 72 hits, each block given a room of events: a block
// writes at most its room, a note-on only where its note-off fits too (with one for each note
// sounding when the block starts), the earliest hits' first.
// Every note-off is written: a hit whose note-on is left out still ends its note, and nothing
// is left sounding but what the last block struck.
TEST (StepRenderer, ABlockWritesWithinItsRoomAndLosesNoNoteOff)
{
    TestRows rows;
    rows.set (0, "9999999999999999", { 36 }).set (1, "9999999999999999", { 38 });
    constexpr int blockSize = 24000, hitsPerBlock = 72, hitGap = 24000 / 36 + 1;

    for (const int room : { 100000, 2048, 40, 7, 2, 1, 0, -5 })
    {
        SCOPED_TRACE ("room " + std::to_string (room));
        Player player;
        std::map<int, int64_t> soundingSince;
        for (int block = 0; block < 4; ++block)
        {
            const auto soundingBefore = (int) player.renderer.getPendingNoteOffs().size();
            player.renderer.limitBlockOutput (room);
            std::vector<Message> messages;
            const int64_t start = player.samplesPlayed;
            player.playBlock (rows.rows(), block * 1.0, blockSize, {}, player.samplesPlayed, messages);

            const auto ons = noteOnSamples (messages);
            const auto expectedOns = std::clamp ((room - soundingBefore) / 2, 0, hitsPerBlock);
            ASSERT_EQ ((int) ons.size(), expectedOns);
            EXPECT_LE ((int) messages.size(), std::max (room, soundingBefore));
            // The earliest hits play: the first expectedOns / 2 hit times, both rows struck at each.
            for (size_t k = 0; k < ons.size(); ++k)
                EXPECT_NEAR ((double) ons[k], (double) start + (double) (k / 2) * blockSize / 36.0, 1.0) << "note-on " << k;
            for (const auto& [at, on, channel, note, velocity] : messages)
            {
                const auto sounding = soundingSince.find (note);
                if (on)
                {
                    EXPECT_EQ (sounding, soundingSince.end()) << "note " << note << " struck again at " << at << " while it sounds";
                    soundingSince[note] = at;
                    continue;
                }
                ASSERT_NE (sounding, soundingSince.end()) << "note-off of silent note " << note << " at " << at;
                EXPECT_LE (at - sounding->second, hitGap) << "note " << note << " ends past its next hit";
                soundingSince.erase (sounding);
            }
        }
        EXPECT_EQ (soundingSince.size(), player.renderer.getPendingNoteOffs().size());
    }
}
