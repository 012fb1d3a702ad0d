#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <optional>

namespace Dravo
{
// The state block last given to the host, so that a load can tell it again in one pass over the
// bytes it is given, without writing the state anew: hosts give back what they were just given
// (Qtractor loads every state it reads). Kept with the count of change notices the host had heard
// when the block was written. Any thread; the host may read and load on threads of its own.
class GivenHostState
{
public:
    void remember (const juce::MemoryBlock& block, juce::uint64 noticeCount)
    {
        const juce::ScopedLock scoped (lock);
        bytes = block;
        notices = noticeCount;
        held = true;
    }

    // After a load the instance holds what the loaded block says, no longer what was given.
    void forget()
    {
        const juce::ScopedLock scoped (lock);
        held = false;
        bytes.reset();
    }

    // The notice count the block was written at, when the data is byte for byte the block last
    // given; nothing otherwise.
    std::optional<juce::uint64> noticesIfGiven (const void* data, size_t size) const
    {
        const juce::ScopedLock scoped (lock);
        if (! held || data == nullptr || size != bytes.getSize() || std::memcmp (data, bytes.getData(), size) != 0)
            return std::nullopt;
        return notices;
    }

private:
    juce::CriticalSection lock;
    juce::MemoryBlock bytes;
    juce::uint64 notices = 0;
    bool held = false;
};
} // namespace Dravo
