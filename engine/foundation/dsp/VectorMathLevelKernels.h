#pragma once

// The body of one instruction-set level of the vector kernels. Only the per-level sources
// include it, each after defining:
//   ORVO_VECTOR_LEVEL_NAMESPACE  a namespace name of its own for xsimd in that source
//   ORVO_VECTOR_LEVEL_ARCH       the xsimd architecture of the level (sse2, avx, ...)
//
// Each level source is compiled with its own instruction-set flags. xsimd's templates are
// inline, and the linker keeps only one copy of an inline function: if a copy built for AVX
// were kept for the SSE2 kernels, they would fault on a processor without AVX. Renaming the
// xsimd namespace per level gives every level its own copies. For the same reason nothing
// else with inline functions (JUCE, standard templates) is used here.

#if ! defined (ORVO_VECTOR_LEVEL_NAMESPACE) || ! defined (ORVO_VECTOR_LEVEL_ARCH)
 #error "Define the level's namespace and architecture before including this file"
#endif

#define xsimd ORVO_VECTOR_LEVEL_NAMESPACE
#include <xsimd/xsimd.hpp>
#undef xsimd

#include <math.h>

#include "engine/foundation/dsp/VectorMathKernels.h"

namespace
{
    namespace simd = ORVO_VECTOR_LEVEL_NAMESPACE;
    using Batch = simd::batch<float, simd::ORVO_VECTOR_LEVEL_ARCH>;

    constexpr int lanes = (int) Batch::size;

    // The elements that fill whole registers; the rest go through the library functions.
    int vectorisedCount (int size) noexcept
    {
        return size > 0 ? (size / lanes) * lanes : 0;
    }

    [[maybe_unused]] void kernelPow2 (float* data, int size) noexcept
    {
        const int numVectorised = vectorisedCount (size);
        const Batch upperLimit (127.0f), lowerLimit (-127.0f), infinity (__builtin_inff()), zero (0.0f);

        for (int i = 0; i < numVectorised; i += lanes)
        {
            const auto x = Batch::load_unaligned (data + i);
            auto result = simd::exp2 (x);
            result = simd::select (x >= upperLimit, infinity, result);
            result = simd::select (x <= lowerLimit, zero, result);
            result.store_unaligned (data + i);
        }

        for (int i = numVectorised; i < size; ++i)
            data[i] = ::exp2f (data[i]);
    }

    void kernelLog2Normalised (float* data, int size) noexcept
    {
        const int numVectorised = vectorisedCount (size);
        const Batch half (0.5f);

        for (int i = 0; i < numVectorised; i += lanes)
        {
            const auto x = Batch::load_unaligned (data + i);
            (half * simd::log2 (x) + half).store_unaligned (data + i);
        }

        for (int i = numVectorised; i < size; ++i)
            data[i] = 0.5f * ::log2f (data[i]) + 0.5f;
    }

    void kernelApplyGammaAndRange (float* data, int size, float start, float end, float gamma) noexcept
    {
        const int numVectorised = vectorisedCount (size);
        const float delta = end - start;
        const Batch deltaBatch (delta), startBatch (start);

        if (gamma == 1.0f)
        {
            for (int i = 0; i < numVectorised; i += lanes)
                (Batch::load_unaligned (data + i) * deltaBatch + startBatch).store_unaligned (data + i);

            for (int i = numVectorised; i < size; ++i)
                data[i] = data[i] * delta + start;

            return;
        }

        const float exponent = 1.0f / gamma;
        const Batch exponentBatch (exponent), zero (0.0f), one (1.0f);

        for (int i = 0; i < numVectorised; i += lanes)
        {
            auto x = Batch::load_unaligned (data + i);
            x = simd::select (x > one, one, x);
            x = simd::select (x >= zero, x, zero); // also turns NaN into 0
            x = simd::exp (simd::log (x) * exponentBatch);
            (x * deltaBatch + startBatch).store_unaligned (data + i);
        }

        for (int i = numVectorised; i < size; ++i)
        {
            float x = data[i];
            x = x > 1.0f ? 1.0f : x;
            x = x >= 0.0f ? x : 0.0f;
            x = ::expf (::logf (x) * exponent);
            data[i] = x * delta + start;
        }
    }
}
