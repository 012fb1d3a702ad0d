#pragma once

#include "engine/processor/DravoAudioProcessor.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// libFuzzer's entry points, which every target defines (Initialize where it needs one).
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

// What the fuzz targets share: a private home for everything they write, one plug-in instance per
// process and a host transport to play it with. Every target runs on one thread (libFuzzer's).
namespace DravoFuzz
{
// Points HOME, XDG_CONFIG_HOME and TMPDIR at a fresh folder for the rest of the process (removed
// at a normal exit). Call it before anything reads a per-user path; later calls do nothing.
void usePrivateHome();

// The fuzz input as the readers of outside text see it: invalid UTF-8 as U+FFFD, a zero byte
// ending the text.
juce::String textOf (const uint8_t* data, size_t size);

// Writes the bytes as the whole file, making its folders first.
void writeFile (const juce::File& file, const uint8_t* data, size_t size);

// The instance every input of this process is handed to, prepared at 48 kHz with blocks of 512
// and a playing transport. Created on first use, after usePrivateHome.
DravoAudioProcessor& sharedProcessor();

// The state the shared instance had when it was made. Restoring it before each input makes a
// finding depend on its input rather than on the inputs before it; what a state cannot express
// stays, such as the "Saved MIDI" note variants earlier states added to the factory kits.
const juce::MemoryBlock& initialState();
void restoreInitialState();

// Plays the instance from the start of the host's time line for a few blocks, so that what a
// reader let in also reaches the renderer.
void playFromStart (int numBlocks);

// Reports a broken promise of a reader and aborts, which libFuzzer records as a crash.
[[noreturn]] void fail (const char* what, const juce::String& detail = {});
} // namespace DravoFuzz
