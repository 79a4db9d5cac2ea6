#pragma once

// Free of JUCE and of the standard library on purpose: the per-level sources include it and
// are compiled with that level's instruction-set flags, so any inline function they pulled
// in could be emitted with instructions that lower levels lack.
namespace orvo::VectorMath
{
    /** The instruction-set levels a kernel is built for, from the lowest to the best. */
    enum class InstructionSet
    {
        sse2 = 0,
        sse3,
        ssse3,
        sse41,
        sse42,
        avx
    };

    static constexpr int numInstructionSets = 6;

    /** One level's versions of the three kernels (the range as its two bounds). */
    struct Kernels
    {
        void (*pow2) (float* data, int size) noexcept;
        void (*log2Normalised) (float* data, int size) noexcept;
        void (*applyGammaAndRange) (float* data, int size, float start, float end, float gamma) noexcept;
    };

    namespace levels
    {
        extern const Kernels sse2Kernels;
        extern const Kernels sse3Kernels;
        extern const Kernels ssse3Kernels;
        extern const Kernels sse41Kernels;
        extern const Kernels sse42Kernels;
        extern const Kernels avxKernels;

        // SSSE3 adds nothing the exp2 approximation uses, so its level shares this one.
        void sse2Pow2 (float* data, int size) noexcept;
    }
}
