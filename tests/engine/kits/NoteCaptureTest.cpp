/*
 * Tests note-learn capture, which works on one atomic 64-bit word. arm stores a new token shifted
 * left 8 bits with a low byte of 1, and captureLearnNote puts the first complete note-on of a MIDI
 * block into the low byte as note + 2. take or cancel with the current token returns the word to
 * idle: the token kept, with a low byte of 0. A call with an older token changes nothing, so only
 * the newest arm can take its note. Tokens count up, skip 0 when they wrap, and capturing
 * allocates no memory.
 */
#include "engine/kits/NoteCapture.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Dravo;

namespace
{
using Bytes = std::vector<uint8_t>;

juce::MidiBuffer bufferOf (const std::vector<Bytes>& messages)
{
    juce::MidiBuffer midi;
    int sample = 0;
    for (const auto& bytes : messages)
        midi.addEvent (bytes.data(), (int) bytes.size(), sample++);
    return midi;
}

Bytes noteOn (int note, int velocity = 100, int channel = 1)
{
    // Channels count from 1, so channel 16 sets the status low nibble to 15.
    return { static_cast<uint8_t> (0x90 | (channel - 1)), static_cast<uint8_t> (note), static_cast<uint8_t> (velocity) };
}

// An idle word holds the token in the upper bits and a low byte of 0.
uint64_t idleWord (uint64_t token) { return token << 8; }
} // namespace

TEST (NoteCapture, ArmedWordCapturesTheFirstNoteOnAndIsTakenOnce)
{
    std::atomic<uint64_t> word { 0 };
    const auto token = NoteCapture::arm (word);
    // A zero word holds token 0, so the first arm gives token 1.
    EXPECT_EQ (token, 1u);
    EXPECT_EQ (word.load(), (token << 8) | 1);

    EXPECT_FALSE (NoteCapture::take (word, token).has_value()); // armed, nothing yet

    // Only the first note-on, 40, is captured; 45 in the same block is ignored.
    EXPECT_TRUE (NoteCapture::captureLearnNote (word, bufferOf ({ noteOn (40), noteOn (45) })));
    // Note 40 is stored as 40 + 2 = 42, which keeps every note above the idle value 0 and the
    // armed value 1.
    EXPECT_EQ (word.load(), (token << 8) | 42);

    // Later blocks do not overwrite a captured note.
    EXPECT_FALSE (NoteCapture::captureLearnNote (word, bufferOf ({ noteOn (50) })));

    EXPECT_EQ (NoteCapture::take (word, token), std::optional<int> (40));
    // Taking resets the word to idle but keeps the token, so a second take finds nothing.
    EXPECT_EQ (word.load(), idleWord (token));
    EXPECT_FALSE (NoteCapture::take (word, token).has_value());

    // An idle word ignores note-ons.
    EXPECT_FALSE (NoteCapture::captureLearnNote (word, bufferOf ({ noteOn (60) })));
    EXPECT_EQ (word.load(), idleWord (token));
}

TEST (NoteCapture, OnlyCompleteNoteOnsAreCaptured)
{
    struct Case
    {
        const char* name;
        std::vector<Bytes> block;
        std::optional<int> captured;
    };
    // Only a three-byte note-on with data bytes up to 127 and a velocity above 0 is captured. Note
    // 0 and channel 16 are both accepted.
    const Case cases[] = {
        { "empty block", {}, std::nullopt },
        { "velocity 0", { noteOn (40, 0) }, std::nullopt },
        { "note-off", { { 0x80, 40, 100 } }, std::nullopt },
        { "two bytes", { { 0x90, 40 } }, std::nullopt },
        { "note above 127", { { 0x90, 0xC0, 100 } }, std::nullopt },
        { "velocity above 127", { { 0x90, 40, 0x80 } }, std::nullopt },
        { "controller", { { 0xB0, 40, 100 } }, std::nullopt },
        { "skips what comes first", { noteOn (40, 0), { 0xB0, 1, 2 }, noteOn (41) }, 41 },
        { "any channel", { noteOn (127, 1, 16) }, 127 },
        { "note 0", { noteOn (0, 127) }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::atomic<uint64_t> word { 0 };
        const auto token = NoteCapture::arm (word);
        // The return value says whether a note was stored, and take then yields exactly that note.
        EXPECT_EQ (NoteCapture::captureLearnNote (word, bufferOf (c.block)), c.captured.has_value());
        EXPECT_EQ (NoteCapture::take (word, token), c.captured);
    }
}

TEST (NoteCapture, OnlyTheNewestTokenTakesOrCancels)
{
    std::atomic<uint64_t> word { 0 };
    const auto first = NoteCapture::arm (word);
    const auto second = NoteCapture::arm (word);
    EXPECT_EQ (second, first + 1);

    NoteCapture::captureLearnNote (word, bufferOf ({ noteOn (36) }));
    const auto captured = word.load();

    // A stale token and the never-issued token 0 can neither take nor cancel, and the captured
    // word stays as it was.
    EXPECT_FALSE (NoteCapture::take (word, first).has_value());
    NoteCapture::cancel (word, first);
    NoteCapture::cancel (word, 0);
    EXPECT_FALSE (NoteCapture::take (word, 0).has_value());
    EXPECT_EQ (word.load(), captured);

    EXPECT_EQ (NoteCapture::take (word, second), std::optional<int> (36));
}

TEST (NoteCapture, CancelEndsAnArmedOrCapturedWord)
{
    for (const bool capture : { false, true })
    {
        SCOPED_TRACE (capture ? "captured" : "armed");
        std::atomic<uint64_t> word { 0 };
        const auto token = NoteCapture::arm (word);
        if (capture)
            NoteCapture::captureLearnNote (word, bufferOf ({ noteOn (38) }));

        NoteCapture::cancel (word, token);
        EXPECT_EQ (word.load(), idleWord (token));
        EXPECT_FALSE (NoteCapture::take (word, token).has_value());
        EXPECT_FALSE (NoteCapture::captureLearnNote (word, bufferOf ({ noteOn (39) })));

        // Arming again continues the token count.
        EXPECT_EQ (NoteCapture::arm (word), token + 1);
    }
}

TEST (NoteCapture, TokensSkipZeroWhenTheyWrap)
{
    // The word starts idle at the largest token, so the next arm wraps to 1 rather than 0.
    std::atomic<uint64_t> word { idleWord (NoteCapture::tokenMask) };
    EXPECT_EQ (NoteCapture::arm (word), 1u);
    EXPECT_EQ (word.load(), (uint64_t { 1 } << 8) | 1);

    // A captured note under token 0 (never armed that way) is not given to token 0.
    word = 2 + 40;
    EXPECT_FALSE (NoteCapture::take (word, 0).has_value());
    EXPECT_EQ (word.load(), 42u);
}

TEST (NoteCapture, CapturingAllocatesNothing)
{
    // The buffer is built before counting starts, so only capture, arm and take are measured.
    const auto block = bufferOf ({ noteOn (40, 0), noteOn (45) });
    std::atomic<uint64_t> word { 0 };

    DravoTest::ScopedAllocationCounter counter;
    for (int i = 0; i < 100; ++i)
    {
        // At the top of each pass the word is idle or already holds a capture, so this call stores
        // nothing.
        NoteCapture::captureLearnNote (word, block); // idle or captured: nothing to do
        const auto token = NoteCapture::arm (word);
        NoteCapture::captureLearnNote (word, block);
        NoteCapture::take (word, token);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}
