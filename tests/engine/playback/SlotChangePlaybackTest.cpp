// A song whose chain slot changes every bar, played under Auto-Advance and in manual following,
// with the kit, note layers, channels, octave, mutes, section requests and a host state changed
// while it plays. The MIDI of every run, with the section and slot published after each block,
// was recorded once into tests/data/playback; each run must give exactly that, sample for sample. Setting DRAVO_RECORD_PLAYBACK=1 writes
// the files anew instead of comparing (only ever from a build whose MIDI is known to be right).
#include "engine/processor/ParameterIds.h"

#include "tests/support/PlaybackHarness.h"
#include "tests/support/RecordedPlayback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace
{
using DravoTest::Harness;
using DravoTest::Message;
using DravoTest::patternWith;
using DravoTest::sectionWith;

Dravo::PatternData withChances (Dravo::PatternData pattern, int row, std::vector<int> chances)
{
    pattern.probabilities[row] = std::move (chances);
    return pattern;
}

std::vector<int> alternating (int low, int high, int count)
{
    std::vector<int> chances;
    for (int i = 0; i < count; ++i)
        chances.push_back (i % 2 == 0 ? high : low);
    return chances;
}

// Intro: four slots of one bar, each taking its notes another way (its own note layers, a note
// mapping, the live model's layers); Verse: two slots, the section played twice; Break: a slot
// of two bars and an empty pattern. Eleven bars in all.
SongMode::SectionedProject slotChangeSong()
{
    auto layered = patternWith ("Layered", { { 0, "x...x...x...x..." }, { 1, "....x.......x..." }, { 4, "x.x.x.x.x.x.x.x." } });
    layered.noteLayers[1] = { 38, 40 };
    layered = withChances (layered, 4, alternating (60, 100, 16));

    auto mapped = patternWith ("Mapped", { { 0, "x..x..x.x..x..x." }, { 2, "......x.......3." }, { 5, "..x...x...x...x." } });
    mapped.noteMappings[0] = 35;
    mapped.noteMappings[5] = 46;

    const auto followsLive
        = patternWith ("Follows live", { { 1, "....x.......x..[xgx]" }, { 3, "x.......x......." }, { 4, "xxxxxxxxxxxxxxxx" } });
    const auto longRows = patternWith ("Long rows", { { 0, "x...x...x...x...x...x..." }, { 4, "x.g.x.g.x.g.x.g.x.g." } });

    auto verseA = patternWith ("Verse A", { { 0, "x.......x.x....." }, { 1, "....a.......a..." }, { 4, "x.x.x.x.x.x.x.x." } });
    verseA.noteLayers[4] = { 42, 44 };
    const auto verseB
        = patternWith ("Verse B", { { 0, "x..x..x..x..x..x..x..x..x..x..x.." }, { 1, "....x.......x..." }, { 5, "..a...a...a...a." } });

    auto breakdown = patternWith ("Break", { { 0, "x..............." }, { 2, "x.x.x.x.3.3.3.3." }, { 3, "[xx]...[xgxg]..." } }, 2);
    breakdown = withChances (breakdown, 2, std::vector<int> (16, 70));
    const auto empty = patternWith ("Empty", {});

    SongMode::SectionedProject song;
    song.sections = { sectionWith ("Intro", { layered, mapped, followsLive, longRows }), sectionWith ("Verse", { verseA, verseB }, 2),
                      sectionWith ("Break", { breakdown, empty }) };
    return song;
}

// A second song, handed over in a host state while the first plays.
SongMode::SectionedProject restoredSong()
{
    auto groove = patternWith ("Groove", { { 0, "x.....x...x....." }, { 1, "....x.......x..." }, { 4, "x3x3x3x3" } });
    groove.noteLayers[0] = { 35 };
    const auto toms = patternWith ("Toms", { { 2, "x.x.x.x.x.x.x.x." }, { 3, ".x.x.x.x.x.x.x.x" }, { 5, "a..............." } });

    SongMode::SectionedProject song;
    song.sections = { sectionWith ("A", { groove, toms }), sectionWith ("B", { toms, groove, groove }) };
    return song;
}

juce::MemoryBlock stateHoldingRestoredSong()
{
    DravoTest::TemporaryHome home;
    DravoAudioProcessor source;
    source.activateDeviceProfile ("multi_channel", false, false);
    source.liveModel.setSectionedProject (restoredSong());
    source.liveModel.setOctaveOffset (-1);
    source.sectionParameter->setValue (1.0f); // Auto-Advance
    juce::MemoryBlock block;
    source.getStateInformation (block);
    return block;
}

using Change = std::function<void (Harness&)>;

// A change made between two blocks, at the first block that starts at or after the bar.
struct TimedChange
{
    double bar;
    Change apply;
};

// The editor's way: change the live model, then ask the audio thread to load its slot again.
Change asEditor (std::function<void (DravoAudioProcessor&)> change)
{
    return [change] (Harness& h) {
        change (*h.processor);
        h.processor->playheadSlot.store (-1);
    };
}

Change setParameter (const char* id, float value)
{
    return [id, value] (Harness& h) { h.setParameter (id, value); };
}

std::vector<TimedChange> kitAndControlChanges()
{
    return {
        { 2.5, [] (Harness& h) { h.processor->liveModel.setOctaveOffset (1); } },
        { 3.3, setParameter (Dravo::ParameterIds::muteCH, 1.0f) },
        { 4.6, setParameter (Dravo::ParameterIds::muteCH, 0.0f) },
        { 5.2, asEditor ([] (DravoAudioProcessor& p) { p.activateDeviceProfile ("tr8s", false, false); }) },
        { 6.4,
          [] (Harness& h) {
              h.processor->liveModel.setInstrumentChannels ({ { 1, 5 } });
          } },
        { 7.1, asEditor ([] (DravoAudioProcessor& p) { p.liveModel.setInstrumentNote (0, 35); }) },
        { 8.3, [] (Harness& h) { h.processor->liveModel.setOctaveOffset (0); } },
        { 9.6, asEditor ([] (DravoAudioProcessor& p) { p.activateDeviceProfile ("multi_channel", false, false); }) },
    };
}

struct Scenario
{
    const char* name;
    int sectionIndex; // 3: Auto-Advance
    std::vector<TimedChange> changes;
};

std::vector<Scenario> scenarios()
{
    auto manual = kitAndControlChanges();
    manual.push_back ({ 2.2, [] (Harness& h) { h.queueSection (2); } });
    manual.push_back ({ 5.5, [] (Harness& h) { h.processor->requestedPlaybackMode.store (1); } });
    manual.push_back ({ 10.3, [] (Harness& h) { h.selectSection (1); } });

    std::vector<TimedChange> stateLoad {
        { 3.7,
          [] (Harness& h) {
              const auto state = stateHoldingRestoredSong();
              h.processor->setStateInformation (state.getData(), (int) state.getSize());
          } },
        { 6.2, asEditor ([] (DravoAudioProcessor& p) { p.liveModel.setInstrumentNote (1, 40); }) },
    };

    return { { "auto_advance", 3, kitAndControlChanges() }, { "manual_following", 0, manual }, { "state_load", 3, stateLoad } };
}

struct Run
{
    const Scenario* scenario;
    double rate;
    double bpm;
    int speed;
    int blockSize;

    std::string fileName() const
    {
        return std::string (scenario->name) + "_" + std::to_string ((int) rate) + "_speed" + std::to_string (speed) + "_block"
            + std::to_string (blockSize) + ".txt";
    }
};

constexpr double barsPlayed = 14.0;
constexpr int changeGrid = 1024; // every block size played divides it: changes land on one sample in every run

juce::int64 sampleOfBar (double bar, double rate, double bpm)
{
    const auto samples = (juce::int64) (bar * 4.0 * 60.0 / bpm * rate);
    return samples / changeGrid * changeGrid;
}

void appendMessages (const std::vector<Message>& messages, std::string& text)
{
    for (const auto& [sample, on, channel, note, velocity] : messages)
        text += std::to_string (sample) + (on ? " on " : " off ") + std::to_string (channel) + " " + std::to_string (note) + " "
            + std::to_string (velocity) + "\n";
}

// One line per MIDI message, and one line whenever the section and slot that the processor
// publishes differ after a block from what they were after the block before.
std::string play (const Run& run)
{
    Harness h (run.rate);
    h.playHead.bpm = run.bpm;
    h.processor->liveModel.setSectionedProject (slotChangeSong());
    h.processor->liveModel.setInstrumentNote (1, 40); // the live layers differ from the kit's defaults
    h.setParameter (Dravo::ParameterIds::speed, (float) run.speed);
    h.setParameter (Dravo::ParameterIds::humanize, 0.3f);
    h.setParameter (Dravo::ParameterIds::drift, 0.25f);
    h.setParameter (Dravo::ParameterIds::chaos, 0.3f);
    h.selectSection (run.scenario->sectionIndex);

    auto changes = run.scenario->changes;
    std::sort (changes.begin(), changes.end(), [] (const TimedChange& a, const TimedChange& b) { return a.bar < b.bar; });
    size_t nextChange = 0;

    std::string text;
    std::pair<int, int> published { -1, -1 };
    const auto total = sampleOfBar (barsPlayed, run.rate, run.bpm);
    while (h.samplesPlayed < total)
    {
        while (nextChange < changes.size() && sampleOfBar (changes[nextChange].bar, run.rate, run.bpm) <= h.samplesPlayed)
            changes[nextChange++].apply (h);

        const auto blockStart = h.samplesPlayed;
        std::vector<Message> messages;
        h.playBlock ((int) std::min<juce::int64> (run.blockSize, total - h.samplesPlayed), messages);
        appendMessages (messages, text);

        const std::pair<int, int> now { h.processor->playheadSection.load(), h.processor->playheadSlot.load() };
        if (now != published)
            text += std::to_string (blockStart) + " playing " + std::to_string (now.first) + " " + std::to_string (now.second) + "\n";
        published = now;
    }
    return text;
}

juce::File recordedFile (const Run& run)
{
    return juce::File (DRAVO_TEST_DATA_DIR).getChildFile ("playback").getChildFile (run.fileName());
}

bool recording()
{
    const char* flag = std::getenv ("DRAVO_RECORD_PLAYBACK");
    return flag != nullptr && std::string (flag) == "1";
}

// Both rates, the smallest, a usual and the largest block size, and every speed at least once.
std::vector<Run> runs (const std::vector<Scenario>& all)
{
    struct Rate
    {
        double rate;
        double bpm;
    }; // tempos that put every step on a whole sample
    std::vector<Run> result;
    int speed = 0;
    for (const auto& scenario : all)
        for (const auto rate : { Rate { 48000.0, 120.0 }, Rate { 44100.0, 126.0 } })
            for (int blockSize : { 64, 512, 1024 })
                result.push_back ({ &scenario, rate.rate, rate.bpm, speed++ % 5, blockSize });
    return result;
}
} // namespace

TEST (SlotChangePlayback, PlaysTheRecordedMidiSampleForSample)
{
    const auto all = scenarios();
    for (const auto& run : runs (all))
    {
        SCOPED_TRACE (run.fileName());
        const auto text = play (run);
        const auto file = recordedFile (run);

        if (recording())
        {
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
            continue;
        }

        DravoTest::expectPlayedAsRecorded (text, file, 100);
    }
    if (recording())
        GTEST_SKIP() << "recorded";
}

// What a slot plays follows the kit and the song from the block after they change, without
// waiting for the slot to change or for the editor to ask: a song of one slot would otherwise
// keep the old notes for as long as it plays.
TEST (SlotChangePlayback, KitAndSongChangesReachThePlayingSlotAtTheNextBlock)
{
    Harness h;
    auto snares = patternWith ("Snares", { { 1, "x.x.x.x.x.x.x.x." } }); // a hit every 12000 samples
    snares.noteLayers[1] = { 40 };
    SongMode::SectionedProject song;
    song.sections = { sectionWith ("Only", { snares }) };
    h.processor->liveModel.setSectionedProject (song);

    const auto notesPlayed = [&h] (juce::int64 numSamples) {
        std::vector<int> notes;
        for (const auto& [sample, on, channel, note, velocity] : h.play (numSamples, 512))
            if (on)
                notes.push_back (note);
        return notes;
    };

    EXPECT_EQ (notesPlayed (24000), (std::vector<int> { 40, 40 })) << "Elec Snare of the default kit";

    // The TR-8S offers 40 as its second snare sound, not its default: the pattern's layer holds.
    ASSERT_TRUE (h.processor->activateDeviceProfile ("tr8s", false, false));
    EXPECT_EQ (notesPlayed (24000), (std::vector<int> { 40, 40 }));

    snares.noteLayers[1] = { 38 };
    song.sections = { sectionWith ("Only", { snares }) };
    h.processor->liveModel.setSectionedProject (song);
    EXPECT_EQ (notesPlayed (24000), (std::vector<int> { 38, 38 }));
    EXPECT_EQ (h.processor->playheadSlot.load(), 0);
}
