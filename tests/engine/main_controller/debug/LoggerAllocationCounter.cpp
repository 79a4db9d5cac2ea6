#include "tests/engine/main_controller/support/LoggerAllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
    thread_local int numCountingScopes = 0;
    thread_local int numAllocations = 0;

    [[maybe_unused]] void* allocate (std::size_t size)
    {
        if (numCountingScopes > 0)
            ++numAllocations;

        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }
}

// Clang's ThreadSanitizer runtime is linked whole into the executable with its own operator
// new, so this one can't be there; no Concurrency test counts allocations.
#if defined (__has_feature)
 #if __has_feature (thread_sanitizer)
  #define ORVO_RUNTIME_OWNS_OPERATOR_NEW 1
 #endif
#endif

#ifndef ORVO_RUNTIME_OWNS_OPERATOR_NEW

void* operator new (std::size_t size)                  { return allocate (size); }
void* operator new[] (std::size_t size)                { return allocate (size); }
void operator delete (void* p) noexcept                { std::free (p); }
void operator delete[] (void* p) noexcept              { std::free (p); }

// <new> declares the sized forms only where the compiler deallocates with sizes (GCC does,
// Clang 14 by default doesn't). Undeclared, they would take this executable's hidden
// visibility, and the standard library's own sized deletes would miss them.
__attribute__ ((visibility ("default"))) void operator delete (void* p, std::size_t) noexcept   { std::free (p); }
__attribute__ ((visibility ("default"))) void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

// The standard library allocates some buffers with the non-throwing forms and frees them with
// the plain delete: those forms must come from the same allocator.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}

void operator delete (void* p, const std::nothrow_t&) noexcept     { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept   { std::free (p); }

#endif

namespace orvo::testing
{

LoggerAllocationCounter::LoggerAllocationCounter() noexcept
    : startCount (numAllocations)
{
    ++numCountingScopes;
}

LoggerAllocationCounter::~LoggerAllocationCounter() noexcept
{
    --numCountingScopes;
}

int LoggerAllocationCounter::getNumAllocations() const noexcept
{
    return numAllocations - startCount;
}

bool LoggerAllocationCounter::canCount() noexcept
{
   #ifdef ORVO_RUNTIME_OWNS_OPERATOR_NEW
    return false;
   #else
    return true;
   #endif
}

} // namespace orvo::testing
