#pragma once

#include <juce_core/juce_core.h>

#if JUCE_INTEL
 #include <immintrin.h>
#endif

namespace orvo
{

/** One pause of a thread that spins for another: it tells the processor the loop waits, which
    saves power and lets a second thread of the same core run, and never enters the system.
*/
struct SpinPause
{
    static inline void once() noexcept
    {
       #if JUCE_INTEL
        _mm_pause();
       #elif JUCE_ARM && defined (__aarch64__)
        asm volatile ("yield");
       #endif
    }
};

} // namespace orvo
