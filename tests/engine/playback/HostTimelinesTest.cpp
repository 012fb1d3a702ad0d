// Whether a block continues the previous one, holds or jumps must depend on the host's positions
// (and its loop), never on how the host cut its blocks. Each timeline here (blocks of 1 to 16,384
// samples, positions rounded or not, tempo ramps reported or not, held blocks, loops split or
// not, stops, relocations, bypass) is played as the host cuts it and again on the same sample
// clock in blocks of at most 32 samples at exact positions: the same note-ons, at the same
// samples where neither rounding nor a ramp is involved, and every note-on ended once.
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/ParameterIds.h"

#include "tests/support/PlaybackHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using DravoTest::Harness;
using DravoTest::Message;
using DravoTest::patternWith;
using DravoTest::sectionWith;

constexpr int largestBlock = 16384;
constexpr int exactPiece = 32;
constexpr double hostGrid = 1.0 / 1920.0;

struct HostBlock
{
    int samples = 0;
    double ppq = 0.0, bpm = 120.0;
    bool playing = true, bypassed = false, looping = false;
    double loopStart = 0.0, loopEnd = 0.0;
};

struct Timeline
{
    double rate = 48000.0;
    std::vector<HostBlock> host, exact;
    bool rounded = false, ramps = false, bypasses = false;
    std::string story; // what the host did, for a failure's message
};

// Builds a host's timeline block by block and, beside it, the same sample clock cut into pieces
// of at most 32 samples (the odd rest first) whose positions and tempos are exact.
class TimelineBuilder
{
public:
    TimelineBuilder (double rate, double bpm, double ppq, bool rounded) : bpm (bpm), position (ppq)
    {
        timeline.rate = rate;
        timeline.rounded = rounded;
        say ("at " + std::to_string (ppq) + (rounded ? " rounded" : "") + ", " + std::to_string (bpm) + " bpm");
    }

    // Plays n samples, the tempo moving linearly to endBpm within them; the host reports the tempo
    // at the block's start, or reportedBpm when one is given (a stale ramp).
    void play (int n, double endBpm = 0.0, double reportedBpm = 0.0)
    {
        if (endBpm <= 0.0)
            endBpm = bpm;
        if (endBpm != bpm)
            timeline.ramps = true;
        say ("play " + std::to_string (n) + (endBpm != bpm ? " to " + std::to_string (endBpm) + " bpm" : "")
             + (reportedBpm > 0.0 ? " reported at " + std::to_string (reportedBpm) : ""));

        while (n > 0)
        {
            int length = n;
            // A host that splits its blocks at the loop end.
            const double perSample = bpm / (60.0 * timeline.rate);
            if (looping && splits && position < loopEnd && position + n * perSample >= loopEnd)
                length = std::max (1, std::min (n, (int) std::lround ((loopEnd - position) / perSample)));
            moving (length, bpm + (endBpm - bpm) * length / n, reportedBpm, false);
            n -= length;
        }
    }

    // The host reports the previous block's position again for a block.
    void hold (int n)
    {
        say ("hold " + std::to_string (n));
        auto block = timeline.host.back();
        block.samples = n;
        timeline.host.push_back (block);
        auto piece = timeline.exact.back();
        forEachPiece (n, [&] (int, int size) {
            piece.samples = size;
            timeline.exact.push_back (piece);
        });
    }

    void stop (int n)
    {
        say ("stop " + std::to_string (n));
        HostBlock block { n, reported (position), bpm, false };
        timeline.host.push_back (block);
        forEachPiece (n, [&] (int, int size) {
            block.samples = size;
            block.ppq = position;
            timeline.exact.push_back (block);
        });
    }

    void bypass (int n)
    {
        say ("bypass " + std::to_string (n));
        timeline.bypasses = true;
        moving (n, bpm, 0.0, true);
    }

    void relocate (double ppq)
    {
        say ("to " + std::to_string (ppq));
        position = ppq;
    }

    void loop (double start, double end, bool hostSplits)
    {
        say ("loop " + std::to_string (start) + " to " + std::to_string (end) + (hostSplits ? " split" : " not split"));
        looping = true;
        splits = hostSplits;
        loopStart = start;
        loopEnd = end;
    }

    void endLoop()
    {
        say ("loop off");
        looping = false;
    }

    // The end plays on steadily for half a second, so that whatever a ramp left is settled.
    Timeline finished()
    {
        for (int i = 0; i < 24; ++i)
            play (1000);
        return timeline;
    }

    double at() const { return position; }
    double tempo() const { return bpm; }
    bool isLooping() const { return looping; }

    Timeline timeline;

private:
    void say (const std::string& text)
    {
        if (timeline.story.size() < 1500)
            timeline.story += text + "; ";
        else if (timeline.story.back() != '.')
            timeline.story += "...";
    }

    double reported (double ppq) const { return timeline.rounded ? std::round (ppq / hostGrid) * hostGrid : ppq; }

    // The position t samples into a block starting at the current position whose tempo moves
    // linearly from bpm to endBpm over n samples. A loop whose end the host does not split at
    // wraps on the sample nearest to its end (loops play at a steady tempo).
    double positionAfter (double t, int n, double endBpm) const
    {
        if (looping && ! splits && position < loopEnd)
        {
            const double perSample = bpm / (60.0 * timeline.rate);
            double from = position;
            for (int wraps = 0; wraps < 1000; ++wraps)
            {
                const auto toEnd = (double) std::max<long> (1, std::lround ((loopEnd - from) / perSample));
                if (t < toEnd)
                    break;
                t -= toEnd;
                from = loopStart;
            }
            return from + t * perSample;
        }
        return position + (bpm * t + 0.5 * (endBpm - bpm) * t * t / n) / (60.0 * timeline.rate);
    }

    void moving (int n, double endBpm, double reportedBpm, bool bypassed)
    {
        HostBlock block { n, reported (position), reportedBpm > 0.0 ? reportedBpm : bpm, true, bypassed, looping, loopStart, loopEnd };
        timeline.host.push_back (block);
        forEachPiece (n, [&] (int first, int size) {
            block.samples = size;
            block.ppq = positionAfter (first, n, endBpm);
            block.bpm = bpm + (endBpm - bpm) * first / n;
            timeline.exact.push_back (block);
        });
        // A block the host ended at the loop end, give or take half a sample.
        const bool wraps
            = looping && splits && position < loopEnd && positionAfter (n, n, endBpm) >= loopEnd - 0.6 * endBpm / (60.0 * timeline.rate);
        position = wraps ? loopStart : positionAfter (n, n, endBpm);
        bpm = endBpm;
    }

    template <typename Each>
    static void forEachPiece (int n, Each each)
    {
        int first = 0;
        if (const int rest = n % exactPiece; rest > 0)
        {
            each (0, rest);
            first = rest;
        }
        for (; first < n; first += exactPiece)
            each (first, exactPiece);
    }

    double bpm, position;
    bool looping = false, splits = false;
    double loopStart = 0.0, loopEnd = 0.0;
};

// One section of two patterns: kick on the quarters and the closed hat on every sixteenth, then a
// bar that adds snares on 2 and 4. Under Auto-Advance the song loops through it.
SongMode::SectionedProject song()
{
    SongMode::SectionedProject project;
    project.sections = {
        sectionWith ("A",
                     { patternWith ("quarters", { { 0, "x...x...x...x..." }, { 4, "xxxxxxxxxxxxxxxx" } }),
                       patternWith ("snares", { { 0, "x...x...x...x..." }, { 1, "....x.......x..." }, { 4, "xxxxxxxxxxxxxxxx" } }) }),
    };
    return project;
}

std::vector<Message> playThrough (const std::vector<HostBlock>& blocks, double rate, bool autoAdvance)
{
    Harness h (rate, largestBlock);
    h.processor->liveModel.setSectionedProject (song());
    h.selectSection (autoAdvance ? 1 : 0);

    std::vector<Message> messages;
    auto take = [&] (int numSamples) {
        for (const auto meta : h.midi)
        {
            const auto m = meta.getMessage();
            if (m.isNoteOnOrOff())
                messages.emplace_back (h.samplesPlayed + meta.samplePosition, m.isNoteOn(), m.getChannel(), m.getNoteNumber(),
                                       m.getVelocity());
        }
        h.samplesPlayed += numSamples;
    };

    for (const auto& block : blocks)
    {
        h.playHead.ppq = block.ppq;
        h.playHead.bpm = block.bpm;
        h.playHead.playing = block.playing;
        h.playHead.looping = block.looping;
        h.playHead.loopStart = block.loopStart;
        h.playHead.loopEnd = block.loopEnd;
        h.audio.setSize (2, block.samples, false, false, true);
        h.midi.clear();
        if (block.bypassed)
            h.processor->processBlockBypassed (h.audio, h.midi);
        else
            h.processor->processBlock (h.audio, h.midi);
        take (block.samples);
    }

    // The host stops: what still sounds ends.
    h.playHead.playing = false;
    h.audio.setSize (2, 1, false, false, true);
    h.midi.clear();
    h.processor->processBlock (h.audio, h.midi);
    take (1);
    return messages;
}

std::string describe (const std::vector<Message>& messages, size_t from, size_t count = 8)
{
    std::ostringstream text;
    for (size_t i = from; i < std::min (messages.size(), from + count); ++i)
        text << "  [" << i << "] " << std::get<0> (messages[i]) << (std::get<1> (messages[i]) ? " on " : " off ")
             << std::get<3> (messages[i]) << "\n";
    return text.str();
}

std::map<int, int> noteOnCounts (const std::vector<Message>& messages, juce::int64 before)
{
    std::map<int, int> counts;
    for (const auto& m : messages)
        if (std::get<1> (m) && std::get<0> (m) < before)
            ++counts[std::get<3> (m)];
    return counts;
}

// Where the run is cut for counting: a ramp leaves the clock off the host's positions by up to
// the host's rounding, so a hit on the run's last samples may fall past its end; the count stops
// a little before, away from any hit.
juce::int64 countedUntil (const std::vector<Message>& exact, juce::int64 total)
{
    auto cut = total - 3000;
    for (bool near = true; near;)
    {
        near = false;
        for (const auto& m : exact)
            near = near || std::abs (std::get<0> (m) - cut) < 100;
        if (near)
            cut -= 150;
    }
    return cut;
}

// Every note-on is ended exactly once, before the same note starts again.
void expectEveryNoteEndedOnce (const std::vector<Message>& messages, const char* which)
{
    std::map<std::pair<int, int>, bool> sounding;
    for (size_t i = 0; i < messages.size(); ++i)
    {
        const auto key = std::make_pair (std::get<2> (messages[i]), std::get<3> (messages[i]));
        const bool on = std::get<1> (messages[i]);
        if (on)
            ASSERT_FALSE (sounding[key]) << which << ": note " << key.second << " struck again without its note-off\n"
                                         << describe (messages, i >= 4 ? i - 4 : 0);
        else
            ASSERT_TRUE (sounding[key]) << which << ": note-off of note " << key.second << " that does not sound\n"
                                        << describe (messages, i >= 4 ? i - 4 : 0);
        sounding[key] = on;
    }
    for (const auto& [key, on] : sounding)
        EXPECT_FALSE (on) << which << ": note " << key.second << " never ended";
}

void expectSameAsExact (const Timeline& timeline, bool autoAdvance)
{
    SCOPED_TRACE (timeline.story + (autoAdvance ? " Auto-Advance" : " one section"));
    const auto played = playThrough (timeline.host, timeline.rate, autoAdvance);
    const auto exact = playThrough (timeline.exact, timeline.rate, autoAdvance);

    expectEveryNoteEndedOnce (played, "as the host cut it");
    expectEveryNoteEndedOnce (exact, "at exact positions");
    juce::int64 total = 0;
    for (const auto& block : timeline.host)
        total += block.samples;
    const auto cut = countedUntil (exact, total);
    EXPECT_EQ (noteOnCounts (played, cut), noteOnCounts (exact, cut));

    // Rounded positions play at the exact samples too, but for a start after bypass, whose
    // rounded position the plug-in has nothing to put right with.
    if (timeline.ramps || (timeline.rounded && timeline.bypasses))
        return;
    size_t first = 0;
    while (first < std::min (played.size(), exact.size()) && played[first] == exact[first])
        ++first;
    EXPECT_TRUE (first == played.size() && first == exact.size())
        << played.size() << " messages as the host cut it, " << exact.size() << " at exact positions; first difference at message " << first
        << "\nas the host cut it:\n"
        << describe (played, first >= 3 ? first - 3 : 0) << "at exact positions:\n"
        << describe (exact, first >= 3 ? first - 3 : 0);
}

// The shortest runs that went wrong, kept as cases (48 kHz, 120 bpm unless said otherwise).
struct ShortCase
{
    const char* name;
    Timeline (*build)();
    // What the case must play besides playing as at exact positions: a note-on of the note at or
    // after the sample and before the end (0: nothing more).
    int note = 0;
    juce::int64 from = 0, until = 0;
};

const ShortCase shortCases[] = {
    { "a held block longer than the one before",
      [] {
          TimelineBuilder b (48000.0, 120.0, 0.0, false);
          b.play (512);
          b.hold (8192);
          b.play (8192);
          return b.finished();
      } },
    { "a short block after an overlap",
      [] {
          TimelineBuilder b (48000.0, 120.0, 0.0, false);
          b.play (4096);
          b.relocate (b.at() - 500.0 / 24000.0);
          b.play (156);
          b.play (4096);
          return b.finished();
      } },
    { "a tempo ramp inside a large block",
      [] {
          TimelineBuilder b (48000.0, 120.0, 0.1, false);
          b.play (16384, 96.0);
          b.play (64);
          b.play (4096);
          return b.finished();
      } },
    { "a large block 58 samples after a small one",
      [] {
          TimelineBuilder b (48000.0, 120.0, 0.2460833, false);
          b.play (64);
          b.relocate (b.at() + 58.0 / 24000.0);
          b.play (4096);
          return b.finished();
      },
      42, 64, 65 }, // the hat at 0.25, in the gap the second block leaves, plays at its first sample
    { "a relocation a fifth of a beat on after large blocks",
      [] {
          TimelineBuilder b (48000.0, 120.0, 0.0, false);
          for (int i = 0; i < 8; ++i)
              b.play (16384);
          b.relocate (5.67);
          b.play (16384);
          b.play (16384);
          return b.finished();
      },
      38, 8 * 16384, 10 * 16384 }, // the second slot's snare on beat 7: the chain plays on
    { "a tempo rising by half within a block at 44.1 kHz",
      [] {
          TimelineBuilder b (44100.0, 120.0, 0.0, false);
          b.play (16384);
          b.play (16384, 180.0);
          b.play (16384);
          b.play (16384);
          return b.finished();
      } },
    { "a held block at rounded positions",
      [] {
          TimelineBuilder b (48000.0, 120.0, 0.0, true);
          b.play (700);
          b.hold (3000);
          b.hold (100);
          b.play (12000);
          return b.finished();
      } },
    { "a stale ramp from 120 to 80 bpm in blocks of 4096",
      [] {
          TimelineBuilder b (48000.0, 120.0, 0.0, true);
          for (int i = 0; i < 60; ++i)
              b.play (4096, 120.0 - 40.0 * (i + 1) / 60.0, 120.0);
          return b.finished();
      } },
};

// A small deterministic generator, the same on every platform.
class Random
{
public:
    explicit Random (uint64_t seed) : state (seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    double unit() { return (double) (next() >> 11) / 9007199254740992.0; }
    int between (int low, int high) { return low + (int) (next() % (uint64_t) (high - low + 1)); }
    bool chance (double p) { return unit() < p; }
    // Log-uniform: small blocks as likely as large ones.
    int blockSize (int largest) { return std::max (1, std::min (largest, (int) std::exp (unit() * std::log ((double) largest + 1.0)))); }

private:
    uint64_t state;
};

// A position on the host's grid (so that a relocation lands where a rounding host puts it).
double onGrid (double ppq) { return std::round (ppq / hostGrid) * hostGrid; }

Timeline randomTimeline (uint64_t seed)
{
    Random random (seed);
    const double rate = random.chance (0.5) ? 48000.0 : 44100.0;
    TimelineBuilder b (rate, 100.0 + 20.0 * random.between (0, 5), onGrid (random.chance (0.3) ? -random.unit() : 4.0 * random.unit()),
                       random.chance (0.5));
    const int largest = random.chance (0.3) ? 512 : largestBlock;
    const auto total = (juce::int64) (rate * 6.0);
    juce::int64 done = 0;
    int lastMoving = 0; // samples of the previous block if it moved the music, else 0

    while (done < total)
    {
        const int kind = random.between (0, 19);
        int n = random.blockSize (largest);

        if (kind <= 9 || b.isLooping())
        {
            if (b.isLooping() && random.chance (0.1))
                b.endLoop();
            for (int blocks = random.between (1, 12); blocks > 0 && done < total; --blocks, done += n)
            {
                n = random.blockSize (largest);
                b.play (n);
                lastMoving = n;
            }
            continue;
        }

        if (kind <= 11) // a ramp over a second or more, its tempo reported or not
        {
            const double target = 100.0 + 100.0 * random.unit();
            const double reported = random.chance (0.5) ? b.tempo() : 0.0;
            const double from = b.tempo();
            const int blocks = std::max (1, (int) (rate * (1.0 + random.unit()) / std::max (n, 64)));
            for (int i = 1; i <= blocks; ++i, done += std::max (n, 64))
                b.play (std::max (n, 64), from + (target - from) * i / blocks, reported);
            // A ramp's last block is placed by the tempo the host reported at its start: the block
            // after it settles what that left, which a relocation there would drop.
            b.play (std::max (n, 64));
            b.play (std::max (n, 64));
            lastMoving = std::max (n, 64);
        }
        else if (kind == 12) // a host holds for a few blocks of any size
        {
            // Only after a block that moved the music by more than a host's rounding: after a
            // shorter one, a position reported again cannot be told from rounding.
            if (lastMoving < 64)
                continue;
            for (int blocks = random.between (1, 3); blocks > 0; --blocks, done += n)
            {
                n = random.blockSize (largest);
                b.hold (n);
            }
            lastMoving = 0;
        }
        else if (kind == 13) // a stop, then a start elsewhere
        {
            b.stop (n);
            b.relocate (onGrid (8.0 * random.unit()));
            done += n;
            lastMoving = 0;
        }
        else if (kind == 14) // a relocation far away (further than any block's motion)
        {
            const double distance = 3.0 + 8.0 * random.unit();
            b.relocate (onGrid (b.at() + (random.chance (0.5) || b.at() < distance ? distance : -distance)));
        }
        else if (kind == 15) // a nudge of under a fifth of a beat, either way
            b.relocate (onGrid (b.at() + 0.4 * (random.unit() - 0.5)));
        else if (kind == 16)
        {
            b.bypass (n);
            done += n;
            lastMoving = 0;
        }
        else if (kind <= 18) // a loop around the position, its ends on samples (a host whose
        { // positions are rounded reports the loop start rounded where it splits)
            const double perSample = b.tempo() / (60.0 * rate);
            const double samples = std::round ((0.5 + 3.5 * random.unit()) / perSample);
            const double start = b.at() - std::round (0.25 * samples) * perSample;
            b.loop (start, start + samples * perSample, ! b.timeline.rounded && random.chance (0.5));
        }
    }
    return b.finished();
}
} // namespace

TEST (HostTimelines, TheShortestFailuresPlayAsAtExactPositions)
{
    for (const auto& c : shortCases)
    {
        SCOPED_TRACE (c.name);
        for (const bool autoAdvance : { false, true })
        {
            const auto timeline = c.build();
            expectSameAsExact (timeline, autoAdvance);
            if (c.note == 0)
                continue;
            const auto played = playThrough (timeline.host, timeline.rate, autoAdvance);
            EXPECT_TRUE (std::any_of (played.begin(), played.end(),
                                      [&c] (const Message& m) {
                                          return std::get<1> (m) && std::get<3> (m) == c.note && std::get<0> (m) >= c.from
                                              && std::get<0> (m) < c.until;
                                      }))
                << "note " << c.note << " between samples " << c.from << " and " << c.until;
        }
    }
}

TEST (HostTimelines, RandomHostTimelinesPlayAsAtExactPositions)
{
    for (uint64_t seed = 1; seed <= 120; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        expectSameAsExact (randomTimeline (seed), seed % 2 == 0);
        if (HasFailure())
            break; // the first failing timeline says enough
    }
}
