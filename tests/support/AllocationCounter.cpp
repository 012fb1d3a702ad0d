#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

// Every allocator entry point of the test program is replaced here: glibc's malloc family (which
// JUCE's HeapBlock, Array and MidiBuffer use) and the global operator new and delete. Defined in
// the executable, they also take the place of glibc's for the shared libraries it links (the
// linker exports those the libraries call), so libc's and libstdc++'s own allocations land here
// too. Each one counts itself and forwards to glibc's allocator through the __libc_* entry points
// glibc exports for replacement allocators: no dlsym, so nothing has to be resolved (or allocated)
// on the way in, and they are safe from any thread.
//
// A sanitizer brings an allocator of its own and must see every allocation, so a program built
// with one keeps the sanitizer's entry points and counts nothing (tools/run-tsan.sh runs no
// allocation test).
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define DRAVO_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define DRAVO_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace
{
// Initial-exec TLS of the executable needs no allocation on first use, so reading these from
// inside malloc cannot recurse.
__attribute__ ((tls_model ("initial-exec"))) thread_local bool counting = false;
__attribute__ ((tls_model ("initial-exec"))) thread_local size_t entryCount = 0;
} // namespace

#ifndef DRAVO_SANITIZER_ALLOCATOR
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);
    void __libc_free (void*);
}

namespace
{
void countEntry()
{
    if (counting)
        ++entryCount;
}

bool isValidAlignment (size_t alignment) { return alignment != 0 && (alignment & (alignment - 1)) == 0 && alignment % sizeof (void*) == 0; }
} // namespace

#define DRAVO_ALLOCATOR_ENTRY extern "C" __attribute__ ((visibility ("default")))

DRAVO_ALLOCATOR_ENTRY void* malloc (size_t size) noexcept
{
    countEntry();
    return __libc_malloc (size);
}

DRAVO_ALLOCATOR_ENTRY void* calloc (size_t count, size_t size) noexcept
{
    countEntry();
    return __libc_calloc (count, size);
}

DRAVO_ALLOCATOR_ENTRY void* realloc (void* p, size_t size) noexcept
{
    countEntry();
    return __libc_realloc (p, size);
}

// Releasing memory takes the allocator's locks as much as taking it does. free (nullptr) returns
// before touching the heap and is not counted.
DRAVO_ALLOCATOR_ENTRY void free (void* p) noexcept
{
    if (p != nullptr)
        countEntry();
    __libc_free (p);
}

DRAVO_ALLOCATOR_ENTRY void* memalign (size_t alignment, size_t size) noexcept
{
    countEntry();
    return __libc_memalign (alignment, size);
}

DRAVO_ALLOCATOR_ENTRY void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    countEntry();
    return __libc_memalign (alignment, size);
}

DRAVO_ALLOCATOR_ENTRY int posix_memalign (void** result, size_t alignment, size_t size) noexcept
{
    countEntry();
    if (! isValidAlignment (alignment))
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

DRAVO_ALLOCATOR_ENTRY void* valloc (size_t size) noexcept
{
    countEntry();
    return __libc_valloc (size);
}

DRAVO_ALLOCATOR_ENTRY void* pvalloc (size_t size) noexcept
{
    countEntry();
    return __libc_pvalloc (size);
}

#undef DRAVO_ALLOCATOR_ENTRY

// operator new and delete count once each, through malloc and free above.
namespace
{
void* allocateOrThrow (std::size_t size)
{
    if (void* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    void* p = nullptr;
    const auto a = std::max ((size_t) alignment, sizeof (void*));
    if (posix_memalign (&p, a, size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, std::size_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t) noexcept { free (p); }
void operator delete (void* p, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
#endif

namespace DravoTest
{
ScopedAllocationCounter::ScopedAllocationCounter() : startCount (entryCount) { counting = true; }
ScopedAllocationCounter::~ScopedAllocationCounter() { counting = false; }
size_t ScopedAllocationCounter::allocations() const { return entryCount - startCount; }
} // namespace DravoTest
