#pragma once

#include <cstddef>

// Counts the heap allocator entries (malloc, calloc, realloc, free of a non-null pointer, the
// aligned forms, new and delete) made by the current thread while a scope is open. The test
// program that includes AllocationCounter.cpp replaces those entry points to do the counting.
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
