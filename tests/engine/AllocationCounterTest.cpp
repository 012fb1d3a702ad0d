// The zero-allocation tests of the audio thread are only as good as the counter they use: JUCE's
// containers allocate with malloc and realloc, not with operator new, and each of these must show.
#include "tests/support/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Keeps the optimiser from dropping an allocation whose result is never read.
void escape (const void* p) { asm volatile("" : : "g"(p) : "memory"); }

struct AllocatingCase
{
    const char* name;
    std::function<void()> run; // run inside the counted scope
};

const std::vector<AllocatingCase>& allocatingCases()
{
    static const std::vector<AllocatingCase> cases {
        { "juce::Array growth",
          [] {
              juce::Array<int> values;
              for (int i = 0; i < 100; ++i)
                  values.add (i);
              escape (values.getRawDataPointer());
          } },
        { "juce::HeapBlock malloc",
          [] {
              juce::HeapBlock<char> block (256);
              escape (block.get());
          } },
        { "juce::HeapBlock calloc",
          [] {
              juce::HeapBlock<char> block (256, true);
              escape (block.get());
          } },
        { "juce::MidiBuffer growth",
          [] {
              juce::MidiBuffer midi;
              for (int i = 0; i < 200; ++i)
                  midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), i);
              escape (midi.data.begin());
          } },
        { "std::vector growth",
          [] {
              std::vector<int> values;
              values.push_back (1);
              escape (values.data());
          } },
        { "posix_memalign",
          [] {
              void* p = nullptr;
              if (posix_memalign (&p, 64, 128) == 0)
                  escape (p);
              std::free (p);
          } },
        { "aligned_alloc",
          [] {
              void* p = std::aligned_alloc (64, 128);
              escape (p);
              std::free (p);
          } },
        { "aligned operator new",
          [] {
              struct alignas (64) Wide
              {
                  char bytes[64];
              };
              auto wide = std::make_unique<Wide>();
              escape (wide.get());
          } },
    };
    return cases;
}
} // namespace

TEST (AllocationCounter, CountsEveryAllocatorEntryOfContainersAndPlainCalls)
{
    for (const auto& c : allocatingCases())
    {
        DravoTest::ScopedAllocationCounter counter;
        c.run();
        EXPECT_GE (counter.allocations(), 1u) << c.name;
    }
}

// Growing or releasing a block that was allocated before the scope opened still enters the
// allocator, as a per-block juce::Array::add or a buffer freed on the audio thread would.
TEST (AllocationCounter, CountsReallocationAndReleaseOfEarlierBlocks)
{
    juce::HeapBlock<char> block (16);
    auto* early = static_cast<char*> (std::malloc (16));
    escape (early);
    {
        DravoTest::ScopedAllocationCounter counter;
        block.realloc (1 << 20);
        escape (block.get());
        EXPECT_EQ (counter.allocations(), 1u) << "realloc";
    }
    {
        DravoTest::ScopedAllocationCounter counter;
        std::free (early);
        EXPECT_EQ (counter.allocations(), 1u) << "free";
    }
}

TEST (AllocationCounter, CountsNothingWithoutAllocation)
{
    std::vector<int> reserved;
    reserved.reserve (64);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    DravoTest::ScopedAllocationCounter counter;
    for (int i = 0; i < 64; ++i)
        reserved.push_back (i);
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
    std::free (nullptr);
    EXPECT_EQ (counter.allocations(), 0u);
}

TEST (AllocationCounter, CountsOnlyTheCurrentThread)
{
    std::atomic<bool> go { false }, done { false };
    std::thread other ([&] {
        while (! go.load())
            std::this_thread::yield();
        for (int i = 0; i < 100; ++i)
            escape (std::make_unique<int> (i).get());
        done.store (true);
    });

    {
        DravoTest::ScopedAllocationCounter counter;
        go.store (true);
        while (! done.load())
            std::this_thread::yield();
        EXPECT_EQ (counter.allocations(), 0u);
    }
    other.join();
}
