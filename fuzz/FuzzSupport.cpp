#include "fuzz/FuzzSupport.h"

#include "kit/platform/Utf8Text.h"
#include "tests/support/TemporaryHome.h"

#include <sanitizer/asan_interface.h>
#include <sanitizer/ubsan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace DravoFuzz
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// A transport that plays from wherever the fuzz target puts it.
class FuzzPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        info.setPpqPosition (ppq);
        info.setTimeInSamples ((juce::int64) (ppq * 60.0 / bpm * sampleRate));
        return info;
    }

    double bpm = 120.0, ppq = 0.0;
    bool playing = true;
};

struct Instance
{
    Instance()
    {
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        midi.ensureSize (64 * 1024);
        processor.getStateInformation (state);
    }

    ~Instance() { processor.releaseResources(); }

    void playBlock()
    {
        midi.clear();
        processor.processBlock (audio, midi);
        if (playHead.playing)
            playHead.ppq += blockSize / sampleRate * playHead.bpm / 60.0;
    }

    DravoAudioProcessor processor;
    FuzzPlayHead playHead;
    juce::AudioBuffer<float> audio { 2, blockSize };
    juce::MidiBuffer midi;
    juce::MemoryBlock state;
};

std::unique_ptr<DravoTest::TemporaryHome>& homeHolder()
{
    static std::unique_ptr<DravoTest::TemporaryHome> home;
    return home;
}

Instance& instance()
{
    usePrivateHome();
    static Instance shared;
    return shared;
}
} // namespace

void usePrivateHome()
{
    auto& home = homeHolder();
    if (home == nullptr)
        home = std::make_unique<DravoTest::TemporaryHome>();
}

juce::String textOf (const uint8_t* data, size_t size) { return zavrok::utf8ToString (reinterpret_cast<const char*> (data), size); }

void writeFile (const juce::File& file, const uint8_t* data, size_t size)
{
    // Not File::replaceWithData, which deletes the file instead of writing zero bytes.
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.failedToOpen() || ! out.write (data, size) || (out.flush(), out.getStatus().failed()))
        fail ("could not write a fuzz input file", file.getFullPathName());
}

DravoAudioProcessor& sharedProcessor() { return instance().processor; }

const juce::MemoryBlock& initialState() { return instance().state; }

void restoreInitialState()
{
    auto& shared = instance();
    shared.processor.setStateInformation (shared.state.getData(), (int) shared.state.getSize());
}

void playFromStart (int numBlocks)
{
    auto& shared = instance();
    shared.playHead.ppq = 0.0;
    shared.playHead.playing = true;
    for (int i = 0; i < numBlocks; ++i)
        shared.playBlock();

    // One stopped block: the notes still sounding get their note-offs.
    shared.playHead.playing = false;
    shared.playBlock();
}

void fail (const char* what, const juce::String& detail)
{
    std::fprintf (stderr, "==dravo-fuzz== %s\n%s\n", what, detail.toRawUTF8());
    std::fflush (stderr);
    std::abort();
}
} // namespace DravoFuzz

// Defaults of the sanitizers for every run of a target, the script's or a reproducer's by hand.
// New memory is filled with 'A' rather than ASan's 0xbe: JUCE's UTF-8 reader takes 0xbe for a
// continuation byte and steps back over it, so a parser that runs past a string's terminator
// would stop in the fill instead of reaching the red zone, and report nothing, or only when the
// heap happens to hold other bytes there.
extern "C" const char* __asan_default_options() { return "malloc_fill_byte=65:max_malloc_fill_size=1048576:detect_leaks=1"; }

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
