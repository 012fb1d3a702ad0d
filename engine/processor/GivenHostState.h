#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>
#include <optional>
#include <vector>

namespace Dravo
{
// The state block last given to the host or loaded from it, so that a load can tell it again in
// one pass over the bytes it is given, without writing the state anew: hosts give back what they
// were just given (Qtractor loads every state it reads). Kept with what the block says of the host
// parameters, so that they can be set again without reading it, and with the count of change
// notices the host had heard when the block was written or loaded. Any thread; the host may read
// and load on threads of its own.
class GivenHostState
{
public:
    struct Parameters
    {
        juce::ValueTree state; // the parameter state as the block holds it
        int sectionChoice = 0; // the section "Section" chose, or the section count for Auto-Advance
    };

    void remember (const void* data, size_t size, juce::uint64 noticeCount, Parameters parameters)
    {
        const juce::ScopedLock scoped (lock);
        // Kept in the memory it had, with room to grow a little: a state of megabytes taken into
        // fresh memory waits for its pages one at a time.
        if (size > bytes.capacity())
            bytes.reserve (size + size / 8);
        bytes.assign (static_cast<const char*> (data), static_cast<const char*> (data) + size);
        notices = noticeCount;
        held = std::move (parameters);
    }

    // The notice count and parameters kept with the block, when the data is byte for byte that
    // block; nothing otherwise.
    std::optional<std::pair<juce::uint64, Parameters>> ifGiven (const void* data, size_t size) const
    {
        const juce::ScopedLock scoped (lock);
        if (! held.has_value() || data == nullptr || size != bytes.size() || std::memcmp (data, bytes.data(), size) != 0)
            return std::nullopt;
        return std::pair { notices, *held };
    }

private:
    juce::CriticalSection lock;
    std::vector<char> bytes;
    juce::uint64 notices = 0;
    std::optional<Parameters> held;
};
} // namespace Dravo
