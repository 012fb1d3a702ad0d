// The built VST3's audio thread never enters the allocator, whatever tempo and block size the
// host reports: its process call is driven here directly, as a host's audio thread drives it, with
// the host's side (buffers, event lists, transport) made beforehand, and the heap calls of every
// block counted from the first block on.
#include "HostedPluginTest.h"
#include "HostedSongState.h"

#include "tests/support/AllocationCounter.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace Steinberg;

// A host's event list: fixed room made beforehand, nothing allocated while a block runs.
class FixedEventList : public Vst::IEventList
{
public:
    tresult PLUGIN_API queryInterface (const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getEventCount() override { return count; }
    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= count)
            return kInvalidArgument;
        e = events[(size_t) index];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        if (count >= (int32) events.size())
            return kOutOfMemory;
        events[(size_t) count++] = e;
        return kResultOk;
    }

    void clear() { count = 0; }
    int noteOns() const
    {
        int n = 0;
        for (int32 i = 0; i < count; ++i)
            n += events[(size_t) i].type == Vst::Event::kNoteOnEvent ? 1 : 0;
        return n;
    }

private:
    std::array<Vst::Event, 4096> events {};
    int32 count = 0;
};

// Every step of every row a group of 32 hits: at 1000 bpm a block of 65,536 samples holds more
// than 17,000 of them.
juce::String denseSong()
{
    const auto row = "\"" + juce::String::repeatedString ("[" + juce::String::repeatedString ("x", 32) + "]", 16) + "\"";
    return R"({"sections": [{"name": "Verse", "sequence": [{"name": "Dense", "instruments": {"BD": )" + row + R"(, "SN": )" + row
        + R"(, "D1": )" + row + R"(, "D2": )" + row + R"(, "CH": )" + row + R"(, "OH": )" + row + "}}]}]}";
}

struct HostileTransport
{
    double tempo;
    int blockSize;
    int blocks;
    int flood = 0; // from the second block on, this many incoming notes a block: note-ons, then note-offs
};

using PluginAudioThreadHeapTest = HostedPluginTest;

// Tempos no host means (held at 1 or 999 bpm), a usual one at the largest blocks, one of
// 65,536-sample blocks at 1000 bpm, where a block holds thousands of hits, and a flood of incoming
// notes more than a block may pass on: every block, the first dense one included, makes no heap
// call inside the plug-in.
TEST_F (PluginAudioThreadHeapTest, NoBlockAllocatesWhateverTempoAndBlockSize)
{
    const HostileTransport cases[] = {
        { 120.0, 65536, 6 },  { 1000.0, 65536, 6 }, { 1.0e5, 512, 64 },  { 1.0e6, 4096, 16 },
        { 1.0e300, 4096, 8 }, { 1.0e-6, 512, 16 },  { 120.0, 64, 1600 }, { 999.0, 512, 16, 2048 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.tempo << " bpm, blocks of " << c.blockSize);
        const double sampleRate = 48000.0;
        const auto host = loadDravo (sampleRate, c.blockSize);
        ASSERT_NE (host, nullptr);
        host->setState (hostStateWithSong (denseSong()));

        struct ComponentOf : public juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = static_cast<FUnknown*> (client.getIComponentPtr()); }
            FUnknown* component = nullptr;
        } visitor;
        host->getPlugin()->getExtensions (visitor);
        auto* component = visitor.component;
        ASSERT_NE (component, nullptr);
        Vst::IAudioProcessor* processor = nullptr;
        ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor)), kResultOk);

        std::vector<float> left ((size_t) c.blockSize), right ((size_t) c.blockSize);
        float* channels[] = { left.data(), right.data() };
        Vst::AudioBusBuffers output {};
        output.numChannels = 2;
        output.channelBuffers32 = channels;
        FixedEventList incoming, outgoing;
        Vst::ProcessContext context {};
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kProjectTimeMusicValid
            | Vst::ProcessContext::kTimeSigValid;
        context.sampleRate = sampleRate;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        context.tempo = c.tempo;

        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = c.blockSize;
        data.numOutputs = 1;
        data.outputs = &output;
        data.inputEvents = &incoming;
        data.outputEvents = &outgoing;
        data.processContext = &context;

        int noteOns = 0;
        for (int block = 0; block < c.blocks; ++block)
        {
            // Each block where the reported tempo puts it (as far as a host could count).
            context.projectTimeSamples = (Vst::TSamples) block * c.blockSize;
            context.projectTimeMusic = std::fmod ((double) block * std::min (1.0e6, c.tempo * c.blockSize / (60.0 * sampleRate)), 1.0e9);
            outgoing.clear();
            incoming.clear();
            for (int i = 0; block > 0 && i < c.flood; ++i)
            {
                Vst::Event e {};
                e.sampleOffset = i * c.blockSize / c.flood;
                e.type = block % 2 == 1 ? Vst::Event::kNoteOnEvent : Vst::Event::kNoteOffEvent;
                e.noteOn.channel = 15;
                e.noteOn.pitch = (int16) (i % 128);
                e.noteOn.velocity = 0.8f;
                incoming.addEvent (e);
            }
            size_t heapCalls = 0;
            {
                DravoTest::ScopedAllocationCounter counter;
                ASSERT_EQ (processor->process (data), kResultTrue);
                heapCalls = counter.allocations();
            }
            EXPECT_EQ (heapCalls, 0u) << "block " << block;
            noteOns += outgoing.noteOns();
        }
        processor->release();
        EXPECT_GT (noteOns, 0) << "the song played";
    }
}
} // namespace
