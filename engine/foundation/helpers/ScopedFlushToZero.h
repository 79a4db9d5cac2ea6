#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

#if JUCE_INTEL
 #include <xmmintrin.h>
#endif

namespace orvo
{

/** Switches the calling thread's processor to flush denormal floats to zero for the life of
    the guard, and restores what it found when it ends, so guards nest.

    The main controller's audio core wraps every block in one. It costs a register read and
    write on each side and touches no memory, so it is safe on the audio thread.
*/
class ScopedFlushToZero
{
public:
    /** The control-register bits set: flush to zero (bit 15) and denormals are zero (bit 6). */
    static constexpr std::uint32_t flushToZeroBits = 0x8040u;

    ScopedFlushToZero() noexcept
    {
       #if JUCE_INTEL
        savedControlRegister = _mm_getcsr();
        _mm_setcsr (savedControlRegister | flushToZeroBits);
       #endif
    }

    ~ScopedFlushToZero() noexcept
    {
       #if JUCE_INTEL
        _mm_setcsr (savedControlRegister);
       #endif
    }

private:
    std::uint32_t savedControlRegister = 0;

    JUCE_DECLARE_NON_COPYABLE (ScopedFlushToZero)
};

} // namespace orvo
