#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while a scope is open. The test program
// that includes AllocationCounter.cpp replaces the global operator new to do the counting.
namespace DravoTest
{
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    size_t allocations() const;

private:
    size_t startCount;
};
} // namespace DravoTest
