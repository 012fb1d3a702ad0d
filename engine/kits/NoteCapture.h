#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <optional>

// MIDI learn through one 64-bit word shared by the kit editor and the audio thread. Bits 0 to 7
// hold the state (0 idle, 1 armed, note + 2 captured), bits 8 to 63 the token of the capture that
// armed it. The word is changed only by compare-and-swap, so neither side ever waits.
namespace Dravo::NoteCapture
{
constexpr uint64_t idle = 0;
constexpr uint64_t armed = 1;
constexpr uint64_t firstCaptured = 2;
constexpr uint64_t tokenMask = (uint64_t { 1 } << 56) - 1;

// Message thread. Starts a new capture, voiding whatever was armed or captured before, and
// returns its token (never 0).
uint64_t arm (std::atomic<uint64_t>& word);

// Audio thread, every block, with the incoming MIDI. Writes the block's first note-on into an
// armed word. When the message thread changed the word meanwhile the note is not retried; the
// next block's note-on gets its chance. Returns whether a note was captured.
bool captureLearnNote (std::atomic<uint64_t>& word, const juce::MidiBuffer& incoming);

// Message thread. Gives the captured note once and leaves the word idle with the same token;
// nothing while the capture of that token is still armed, was taken or was replaced.
std::optional<int> take (std::atomic<uint64_t>& word, uint64_t token);

// Message thread. Ends the capture of that token; a capture armed since is left alone.
void cancel (std::atomic<uint64_t>& word, uint64_t token);
} // namespace Dravo::NoteCapture
