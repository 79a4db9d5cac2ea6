/*
 * On Intel processors, checks through the SSE control register and through real multiplications
 * that the scope turns flushing on and puts the register back.
 */
#include "engine/foundation/helpers/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#if JUCE_INTEL

using orvo::ScopedFlushToZero;

namespace
{
    // The volatile operands keep the compiler from working out the product itself, where the
    // register would have no effect.
    float multiplyOpaquely (float a, float b)
    {
        volatile float x = a, y = b;
        return x * y;
    }

    // Below the smallest normal float, about 1.18e-38, but not zero.
    constexpr float denormal = 1.0e-39f;
}

TEST (ScopedFlushToZero, FlushesDenormalsWhileItLives)
{
    const auto original = _mm_getcsr();
    // Starts with the bits cleared, in case the thread already had them set.
    _mm_setcsr (original & ~ScopedFlushToZero::flushToZeroBits);
    EXPECT_NE (multiplyOpaquely (denormal, 1.0f), 0.0f);

    {
        const ScopedFlushToZero ftz;
        EXPECT_EQ (_mm_getcsr() & ScopedFlushToZero::flushToZeroBits, ScopedFlushToZero::flushToZeroBits);
        EXPECT_EQ (multiplyOpaquely (denormal, 1.0f), 0.0f);
    }

    EXPECT_NE (multiplyOpaquely (denormal, 1.0f), 0.0f);
    _mm_setcsr (original);
}

TEST (ScopedFlushToZero, RestoresExactlyTheRegisterItFound)
{
    const auto original = _mm_getcsr();

    // one starting state with only the flush-to-zero bit set already, one with neither
    for (const auto start : { (original & ~ScopedFlushToZero::flushToZeroBits) | 0x8000u,
                              original & ~ScopedFlushToZero::flushToZeroBits })
    {
        _mm_setcsr (start);

        {
            const ScopedFlushToZero outer;

            {
                const ScopedFlushToZero inner;
            }

            // The inner scope found the bits set and must leave them so, or flushing would end
            // early for the outer one.
            EXPECT_EQ (_mm_getcsr(), start | ScopedFlushToZero::flushToZeroBits);
        }

        EXPECT_EQ (_mm_getcsr(), start);
    }

    _mm_setcsr (original);
}

#endif
