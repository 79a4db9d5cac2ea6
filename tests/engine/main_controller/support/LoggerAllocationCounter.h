#pragma once

namespace orvo::testing
{

/** Counts the calls of the global operator new made by the current thread during its
    lifetime. The counting operator new lives in one test-only translation unit of this test
    executable; a test executable may replace operator new only once, so other tests that
    need counting use this class too.
*/
class LoggerAllocationCounter
{
public:
    LoggerAllocationCounter() noexcept;
    ~LoggerAllocationCounter() noexcept;

    int getNumAllocations() const noexcept;

    /** False where a sanitizer's runtime owns operator new (ThreadSanitizer's), so that the
        counting one is not built in and every count reads 0.
    */
    static bool canCount() noexcept;

private:
    int startCount;
};

} // namespace orvo::testing
