// The densest song a musician can write (six rows of nine-fold ratchets at "1/32"), played
// through the built VST3 at the fastest tempo in blocks from 64 to 65,536 samples, with incoming
// MIDI passed through. JUCE 7's VST3 wrapper hands the host the first 2,048 events of a block and
// drops the rest; here every block stays below that, no note-off is lost, and the song keeps
// playing however many notes it has played before, or however many incoming notes never ended.
#include "HostedPluginTest.h"
#include "HostedSongState.h"

#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

namespace
{
juce::String denseSong()
{
    const juce::String ratchets = juce::String::repeatedString ("9", 16);
    juce::String rows;
    for (const char* row : { "BD", "SN", "D1", "D2", "CH", "OH" })
        rows << (rows.isEmpty() ? "" : ", ") << "\"" << row << "\": \"" << ratchets << "\"";
    return R"({"sections": [{"name": "Dense", "sequence": [{"name": "Ratchets", "instruments": {)" + rows + "}}]}]}";
}

constexpr double sampleRate = 48000.0, tempo = 999.0;
constexpr int rows = 6, hitsPerBeat = 8 * 9; // steps of an eighth at "1/32", nine hits each
constexpr int wrapperLimit = 2048;
// Incoming MIDI the host sends: a polyphonic aftertouch (no note, no parameter in JUCE's VST3
// mapping) every this many samples, on channel 1, which the song does not play on.
constexpr int incomingEvery = 128;

struct BlockCase
{
    int blockSize;
    int blocks;
    bool playsEveryHit; // each block's hits, their note-offs and the incoming MIDI fit the limit
};

std::string describeCase (const testing::TestParamInfo<BlockCase>& info) { return "Blocks" + std::to_string (info.param.blockSize); }

class PluginEventLimitTest : public HostedPluginTest, public testing::WithParamInterface<BlockCase>
{};

// What the host received, followed note by note: a note-on of a sounding note or a note-off of a
// silent one means the wrapper dropped an event; a note sounding past its next hit means a
// note-off reached the host late.
struct NoteFollower
{
    std::map<std::pair<int, int>, juce::int64> soundingSince; // (channel, note) -> note-on's sample
    std::ostringstream faults;
    int faultCount = 0;
    juce::int64 noteOns = 0;

    void fault (const std::string& text)
    {
        if (++faultCount <= 10)
            faults << text << "\n";
    }

    void follow (const HostedMidiEvent& event, double longestNote)
    {
        const auto& message = event.message;
        if (! message.isNoteOnOrOff())
            return;
        const std::pair<int, int> key { message.getChannel(), message.getNoteNumber() };
        const auto at = event.samplePosition;
        const auto sounding = soundingSince.find (key);
        if (message.isNoteOn())
        {
            ++noteOns;
            if (sounding != soundingSince.end())
                fault ("note " + std::to_string (key.second) + " struck at " + std::to_string (at) + " while it sounds since "
                       + std::to_string (sounding->second));
            soundingSince[key] = at;
            return;
        }
        if (sounding == soundingSince.end())
        {
            fault ("note-off of silent note " + std::to_string (key.second) + " at " + std::to_string (at));
            return;
        }
        if ((double) (at - sounding->second) > longestNote)
            fault ("note " + std::to_string (key.second) + " sounded from " + std::to_string (sounding->second) + " to "
                   + std::to_string (at) + ", past its next hit");
        soundingSince.erase (sounding);
    }
};
} // namespace

// Every block reaches the host whole: fewer than 2,048 events (a block of 2,048 is one the wrapper
// may have cut), every incoming event passed through, every note-on ended by the note's next hit
// (whether that hit's note-on is played or left out) and nothing sounding after the transport
// stops. Every block plays notes, the first as much as the last after tens of thousands: the
// count of notes a block may play starts afresh with each block. A block short enough to hold
// every hit within the limit plays every hit; a longer one plays its first hits (the latest are
// the ones left out).
TEST_P (PluginEventLimitTest, ADenseSongAtTheFastestTempoLosesNoNoteOffAndKeepsPlaying)
{
    const auto [blockSize, blocks, playsEveryHit] = GetParam();
    const auto host = loadDravo (sampleRate, blockSize);
    ASSERT_NE (host, nullptr);
    host->setState (hostStateWithSong (denseSong()));
    ASSERT_TRUE (host->setParameterNormalised ("speed", 1.0f)); // "1/32", the last of five speeds
    host->getTransport().setTempo (tempo);

    const auto runLength = (juce::int64) blockSize * blocks;
    int incoming = 0;
    for (juce::int64 at = incomingEvery / 2; at < runLength; at += incomingEvery, ++incoming)
        host->scheduleIncomingMidi (juce::MidiMessage::aftertouchChange (1, 60, incoming % 128), at);

    const double samplesPerBeat = sampleRate * 60.0 / tempo, hitGap = samplesPerBeat / hitsPerBeat;
    // A note's hits lie hitGap apart, each rounded to a sample.
    const double longestNote = std::ceil (hitGap) + 1.0;
    NoteFollower notes;
    int passedThrough = 0, largestBlock = 0;
    std::vector<int> blocksWithoutNotes, blocksStartingLate;
    for (int block = 0; block < blocks; ++block)
    {
        const auto first = host->getOutputEvents().size();
        const auto noteOnsBefore = notes.noteOns;
        const auto blockStart = host->getProcessedSamples();
        host->processBlock (blockSize);
        const auto& events = host->getOutputEvents();
        juce::int64 firstNoteOn = -1;
        for (auto i = first; i < events.size(); ++i)
        {
            notes.follow (events[i], longestNote);
            passedThrough += events[i].message.isAftertouch() ? 1 : 0;
            if (events[i].message.isNoteOn() && firstNoteOn < 0)
                firstNoteOn = events[i].samplePosition;
        }
        largestBlock = std::max (largestBlock, (int) (events.size() - first));
        if (notes.noteOns == noteOnsBefore)
            blocksWithoutNotes.push_back (block);
        if (firstNoteOn < 0 || (double) (firstNoteOn - blockStart) > longestNote)
            blocksStartingLate.push_back (block);
    }

    host->getTransport().setPlaying (false);
    const auto beforeStop = host->getOutputEvents().size();
    host->processBlock (blockSize);
    for (auto i = beforeStop; i < host->getOutputEvents().size(); ++i)
        notes.follow (host->getOutputEvents()[i], longestNote);

    EXPECT_LT (largestBlock, wrapperLimit);
    EXPECT_EQ (notes.faultCount, 0) << notes.faults.str();
    EXPECT_TRUE (notes.soundingSince.empty()) << notes.soundingSince.size() << " notes sound after the transport stopped";
    EXPECT_EQ (passedThrough, incoming);
    EXPECT_TRUE (blocksWithoutNotes.empty()) << blocksWithoutNotes.size() << " blocks play no note, the first "
                                             << blocksWithoutNotes.front() << " of " << blocks;
    EXPECT_TRUE (blocksStartingLate.empty()) << blocksStartingLate.size() << " blocks do not play their first hits, the first "
                                             << blocksStartingLate.front() << " of " << blocks;
    if (playsEveryHit)
    {
        EXPECT_NEAR ((double) notes.noteOns, rows * std::ceil ((double) runLength / hitGap), rows)
            << "the hits of " << runLength << " samples";
    }
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, PluginEventLimitTest,
                          testing::Values (BlockCase { 64, 3000, true }, BlockCase { 512, 400, true }, BlockCase { 4096, 48, true },
                                           BlockCase { 16384, 12, false }, BlockCase { 65536, 8, false }),
                          describeCase);

namespace
{
// Six rows struck on every step: at "1/32" and 90 bpm a step lasts 4,000 samples at 48 kHz, so
// the eighth block of 512 ends the six notes struck at sample 0 and strikes them again at 4,000.
juce::String everyStepSong()
{
    juce::String rows;
    for (const char* row : { "BD", "SN", "D1", "D2", "CH", "OH" })
        rows << (rows.isEmpty() ? "" : ", ") << "\"" << row << "\": \"xxxxxxxxxxxxxxxx\"";
    return R"({"sections": [{"name": "Steps", "sequence": [{"name": "Every step", "instruments": {)" + rows + "}}]}]}";
}

constexpr int floodChannel = 16;

struct FloodCase
{
    const char* name;
    int noteOns;
    bool pairs; // each note-on's note-off comes in the same block, after all the note-ons
    bool bypassed;
    int spread; // the note-ons lie on the block's first this many samples
};

void PrintTo (const FloodCase& flood, std::ostream* out) { *out << flood.name; }

std::string describeFlood (const testing::TestParamInfo<FloodCase>& info) { return info.param.name; }

class PluginMidiFloodTest : public HostedPluginTest, public testing::WithParamInterface<FloodCase>
{};

// What reaches the host, note by note: a note struck twice needs two note-offs, as the receiver
// counts them.
struct SoundingNotes
{
    std::map<std::pair<int, int>, int> counts;
    void follow (const juce::MidiMessage& message)
    {
        if (! message.isNoteOnOrOff())
            return;
        auto& count = counts[{ message.getChannel(), message.getNoteNumber() }];
        count = std::max (0, count + (message.isNoteOn() ? 1 : -1));
    }
    std::string stillOn() const
    {
        std::string text;
        for (const auto& [key, count] : counts)
            if (count > 0)
                text += "channel " + std::to_string (key.first) + " note " + std::to_string (key.second) + " x" + std::to_string (count)
                    + "\n";
        return text;
    }
};
} // namespace

// A flood of incoming notes in the block where the song ends and strikes its notes, then the
// transport stops and the notes coming in are released: no block hands the host more than it
// takes, and no note stays on, the plug-in's or one passed through. The flood passes through as
// far as the room for its note-offs allows.
TEST_P (PluginMidiFloodTest, NoNoteStaysOnAfterAFloodOfIncomingNotes)
{
    const auto [name, noteOns, pairs, bypassed, spread] = GetParam();
    constexpr int blockSize = 512;
    const auto host = loadDravo (48000.0, blockSize);
    ASSERT_NE (host, nullptr);
    host->setState (hostStateWithSong (everyStepSong()));
    ASSERT_TRUE (host->setParameterNormalised ("speed", 1.0f)); // "1/32"
    host->getTransport().setTempo (90.0);
    host->getTransport().setPlaying (true);
    host->getTransport().moveTo (0.0);

    SoundingNotes sounding;
    int largestBlock = 0, passedNoteOns = 0;
    const auto play = [&] (const juce::MidiBuffer& incoming) {
        const auto first = host->getOutputEvents().size();
        host->processBlock (blockSize, incoming);
        const auto& events = host->getOutputEvents();
        largestBlock = std::max (largestBlock, (int) (events.size() - first));
        for (auto i = first; i < events.size(); ++i)
        {
            sounding.follow (events[i].message);
            passedNoteOns += events[i].message.getChannel() == floodChannel && events[i].message.isNoteOn() ? 1 : 0;
        }
    };

    for (int block = 0; block < 7; ++block)
        play ({});
    ASSERT_EQ (sounding.stillOn().empty(), false) << "the song plays";

    if (bypassed)
    {
        auto* bypass = host->getPlugin()->getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        bypass->setValueNotifyingHost (1.0f);
    }

    juce::MidiBuffer flood, releases;
    for (int i = 0; i < noteOns; ++i)
    {
        const int note = i % 128;
        flood.addEvent (juce::MidiMessage::noteOn (floodChannel, note, (juce::uint8) 100), i * spread / noteOns);
        (pairs ? flood : releases).addEvent (juce::MidiMessage::noteOff (floodChannel, note), (pairs ? 300 : 0) + i * 200 / noteOns);
    }
    play (flood);
    EXPECT_GT (passedNoteOns, 0) << "the flood passes through";

    host->getTransport().setPlaying (false);
    play ({});
    play (releases);
    play ({});

    EXPECT_LE (largestBlock, wrapperLimit);
    EXPECT_TRUE (sounding.stillOn().empty()) << sounding.stillOn();
}

INSTANTIATE_TEST_SUITE_P (
    Floods, PluginMidiFloodTest,
    testing::Values (FloodCase { "NoteOns2042", 2042, false, false, 400 }, FloodCase { "NoteOns2043", 2043, false, false, 400 },
                     FloodCase { "NoteOns2048", 2048, false, false, 400 }, FloodCase { "Pairs1024", 1024, true, false, 200 },
                     FloodCase { "BypassedNoteOns2048", 2048, false, true, 1 }, FloodCase { "BypassedPairs1024", 1024, true, true, 200 }),
    describeFlood);

namespace
{
struct UnendedCase
{
    const char* name;
    int channel;
    bool allKeys; // the note-ons walk through the 128 keys; else they all strike key 36
    bool noteOffs; // each block also ends the note of the block before
};

void PrintTo (const UnendedCase& c, std::ostream* out) { *out << c.name; }

std::string describeUnended (const testing::TestParamInfo<UnendedCase>& info) { return info.param.name; }

class PluginUnendedNotesTest : public HostedPluginTest, public testing::WithParamInterface<UnendedCase>
{};

// (channel, note, sample) of a note-on.
using NoteOns = std::vector<std::tuple<int, int, juce::int64>>;
} // namespace

// A pad that sends note-ons alone, into a stopped transport for 2,000 blocks; then the dense song
// plays 40 blocks of 512 samples at 120 bpm, the host prepares again and it plays 40 more. Each
// incoming note passes, and the song plays every note-on it plays without the incoming notes, in
// both runs. Where the note-offs come, each passes, the last one in the song's first block.
TEST_P (PluginUnendedNotesTest, IncomingNotesThatNeverEndLeaveTheSongItsNotes)
{
    const auto c = GetParam();
    constexpr int blockSize = 512, padBlocks = 2000, songBlocks = 40;
    const auto padNote = [&] (int block) { return c.allKeys ? block % 128 : 36; };

    struct Run
    {
        NoteOns song[2];
        int padNoteOns = 0, padNoteOffs = 0;
        bool lastNoteOffPassed = false;
    };
    const auto play = [&] (bool withPad) {
        Run run;
        const auto host = loadDravo (48000.0, blockSize);
        if (host == nullptr)
            return run;
        host->setState (hostStateWithSong (denseSong()));
        EXPECT_TRUE (host->setParameterNormalised ("speed", 1.0f)); // "1/32"
        host->getTransport().setTempo (120.0);
        host->getTransport().setPlaying (false);
        for (int block = 0; block < padBlocks; ++block)
        {
            juce::MidiBuffer incoming;
            if (withPad && c.noteOffs && block > 0)
                incoming.addEvent (juce::MidiMessage::noteOff (c.channel, padNote (block - 1)), 0);
            if (withPad)
                incoming.addEvent (juce::MidiMessage::noteOn (c.channel, padNote (block), (juce::uint8) 100), 1);
            host->processBlock (blockSize, incoming);
        }
        for (const auto& event : host->getOutputEvents())
        {
            run.padNoteOns += event.message.isNoteOn() ? 1 : 0;
            run.padNoteOffs += event.message.isNoteOff() ? 1 : 0;
        }

        host->getTransport().moveTo (0.0);
        host->getTransport().setPlaying (true);
        for (int pass = 0; pass < 2; ++pass)
        {
            if (pass == 1)
            {
                // As a DAW restarts its audio engine: JUCE's hosting skips a prepare of an active
                // instance at the same rate and block size.
                host->getPlugin()->releaseResources();
                EXPECT_TRUE (host->prepare (48000.0, blockSize).wasOk());
            }
            host->clearOutputEvents();
            juce::MidiBuffer lastNoteOff;
            if (pass == 0 && withPad && c.noteOffs)
                lastNoteOff.addEvent (juce::MidiMessage::noteOff (c.channel, padNote (padBlocks - 1)), 0);
            const auto songStart = host->getProcessedSamples();
            host->processBlock (blockSize, lastNoteOff);
            for (int block = 1; block < songBlocks; ++block)
                host->processBlock (blockSize);
            for (const auto& event : host->getOutputEvents())
            {
                const auto& message = event.message;
                if (message.isNoteOn())
                    run.song[pass].emplace_back (message.getChannel(), message.getNoteNumber(), event.samplePosition);
                else if (message.isNoteOff() && message.getChannel() == c.channel && message.getNoteNumber() == padNote (padBlocks - 1)
                         && event.samplePosition == songStart)
                    run.lastNoteOffPassed = true;
            }
        }
        return run;
    };

    const auto alone = play (false);
    ASSERT_GT (alone.song[0].size(), 300u) << "the dense song plays";
    ASSERT_GT (alone.song[1].size(), 300u) << "the dense song plays after the host prepared";

    const auto withPad = play (true);
    EXPECT_EQ (withPad.padNoteOns, padBlocks) << "every incoming note-on passes";
    EXPECT_EQ (withPad.song[0].size(), alone.song[0].size()) << "the song's note-ons after the incoming notes";
    EXPECT_EQ (withPad.song[0], alone.song[0]);
    EXPECT_EQ (withPad.song[1].size(), alone.song[1].size()) << "the song's note-ons after the host prepared";
    EXPECT_EQ (withPad.song[1], alone.song[1]);
    if (c.noteOffs)
    {
        EXPECT_EQ (withPad.padNoteOffs, padBlocks - 1) << "every incoming note-off passes";
        EXPECT_TRUE (withPad.lastNoteOffPassed) << "the last note-off passes in the song's first block";
    }
}

INSTANTIATE_TEST_SUITE_P (Pads, PluginUnendedNotesTest,
                          testing::Values (UnendedCase { "Channel16Key36", 16, false, false },
                                           UnendedCase { "Channel1AllKeys", 1, true, false },
                                           UnendedCase { "Channel16WithNoteOffs", 16, true, true }),
                          describeUnended);

namespace
{
enum class Forgetting
{
    nothing,
    transportStop,
    prepareToPlay
};

struct ForgetCase
{
    const char* name;
    Forgetting what;
};

void PrintTo (const ForgetCase& c, std::ostream* out) { *out << c.name; }

std::string describeForget (const testing::TestParamInfo<ForgetCase>& info) { return info.param.name; }

class PluginForgottenNotesTest : public HostedPluginTest, public testing::WithParamInterface<ForgetCase>
{};
} // namespace

// A thousand incoming notes on 1,000 keys, passed on while the song plays, keep room for their
// note-offs: a block of 1,800 polyphonic aftertouch messages (which JUCE's VST3 hosting passes as
// they are) finds only what is left. A stop or the host's
// prepare forgets the notes, and the whole block passes. Whatever came between, their note-offs
// still pass when they come.
TEST_P (PluginForgottenNotesTest, AStopOrAPrepareForgetsIncomingNotesThatNeverEnded)
{
    const auto c = GetParam();
    constexpr int blockSize = 512, held = 1000, floodSize = 1800;
    const auto host = loadDravo (48000.0, blockSize);
    ASSERT_NE (host, nullptr);
    host->setState (hostStateWithSong (
        R"({"sections": [{"name": "Rest", "sequence": [{"name": "Rest", "instruments": {"BD": "................"}}]}]})"));
    host->getTransport().setPlaying (true);
    host->getTransport().moveTo (0.0);

    const auto keyOf = [] (int i) { return std::pair<int, int> { 1 + i / 128, i % 128 }; };
    for (int i = 0; i < held; ++i)
    {
        juce::MidiBuffer incoming;
        incoming.addEvent (juce::MidiMessage::noteOn (keyOf (i).first, keyOf (i).second, (juce::uint8) 100), 0);
        host->processBlock (blockSize, incoming);
    }
    int passedNoteOns = 0;
    for (const auto& event : host->getOutputEvents())
        passedNoteOns += event.message.isNoteOn() ? 1 : 0;
    ASSERT_EQ (passedNoteOns, held);

    if (c.what == Forgetting::transportStop)
    {
        host->getTransport().setPlaying (false);
        host->processBlock (blockSize);
    }
    else if (c.what == Forgetting::prepareToPlay)
    {
        host->getPlugin()->releaseResources();
        ASSERT_TRUE (host->prepare (48000.0, blockSize).wasOk());
    }

    const auto passedOf = [&] (const juce::MidiBuffer& incoming, const std::function<bool (const juce::MidiMessage&)>& counts) {
        host->clearOutputEvents();
        host->processBlock (blockSize, incoming);
        int passed = 0;
        for (const auto& event : host->getOutputEvents())
            passed += counts (event.message) ? 1 : 0;
        return passed;
    };

    juce::MidiBuffer flood;
    for (int i = 0; i < floodSize; ++i)
        flood.addEvent (juce::MidiMessage::aftertouchChange (16, 60, i % 128), i * blockSize / floodSize);
    const int passedFlood = passedOf (flood, [] (const auto& message) { return message.isAftertouch(); });
    if (c.what == Forgetting::nothing)
        EXPECT_LT (passedFlood, floodSize) << "the notes keep room for their note-offs";
    else
        EXPECT_EQ (passedFlood, floodSize) << "the forgotten notes keep no room";

    juce::MidiBuffer releases;
    for (int i = 0; i < held; ++i)
        releases.addEvent (juce::MidiMessage::noteOff (keyOf (i).first, keyOf (i).second), i * blockSize / held);
    EXPECT_EQ (passedOf (releases, [] (const auto& message) { return message.isNoteOff(); }), held) << "their note-offs pass";
}

INSTANTIATE_TEST_SUITE_P (Forgetting, PluginForgottenNotesTest,
                          testing::Values (ForgetCase { "Nothing", Forgetting::nothing },
                                           ForgetCase { "TransportStop", Forgetting::transportStop },
                                           ForgetCase { "PrepareToPlay", Forgetting::prepareToPlay }),
                          describeForget);
