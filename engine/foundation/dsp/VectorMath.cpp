// A name of its own, so that no copy of xsimd built with other flags can stand in for this one.
#define xsimd orvo_xsimd_detection
#include <xsimd/xsimd.hpp>
#undef xsimd

#include "engine/foundation/dsp/VectorMath.h"

#include <atomic>

namespace orvo::VectorMath
{

namespace
{
    // xsimd 8.1 reads the AVX bit from the wrong CPUID leaf and never asks whether the
    // operating system saves the AVX registers, so AVX is asked of the compiler's runtime,
    // which checks both.
    bool processorHasAvx() noexcept
    {
       #if defined (__GNUC__) || defined (__clang__)
        return __builtin_cpu_supports ("avx") != 0;
       #else
        return false;
       #endif
    }

    // The compiler's runtime also asks whether the operating system saves the AVX-512 registers.
    bool processorHasAvx512() noexcept
    {
       #if defined (__GNUC__) || defined (__clang__)
        return __builtin_cpu_supports ("avx512f") != 0;
       #else
        return false;
       #endif
    }

    bool processorHasFma() noexcept
    {
       #if defined (__GNUC__) || defined (__clang__)
        return __builtin_cpu_supports ("fma") != 0 && __builtin_cpu_supports ("avx") != 0;
       #else
        return false;
       #endif
    }

    // The byte and word instructions, with the 128- and 256-bit forms of AVX-512's masked ones.
    bool processorHasAvx512BwVl() noexcept
    {
       #if defined (__GNUC__) || defined (__clang__)
        return __builtin_cpu_supports ("avx512bw") != 0 && __builtin_cpu_supports ("avx512vl") != 0;
       #else
        return false;
       #endif
    }

    struct DetectedLevels
    {
        DetectedLevels() noexcept
        {
            const auto found = orvo_xsimd_detection::available_architectures();

            supported[(int) InstructionSet::sse2] = found.sse2;
            supported[(int) InstructionSet::sse3] = found.sse3;
            supported[(int) InstructionSet::ssse3] = found.ssse3;
            supported[(int) InstructionSet::sse41] = found.sse4_1;
            supported[(int) InstructionSet::sse42] = found.sse4_2;
            supported[(int) InstructionSet::avx] = processorHasAvx();

            // Every x86-64 processor has SSE2, the lowest level built.
            supported[(int) InstructionSet::sse2] = true;

            for (int i = numInstructionSets; --i >= 0;)
            {
                if (supported[i])
                {
                    best = (InstructionSet) i;
                    break;
                }
            }
        }

        bool supported[numInstructionSets] = {};
        InstructionSet best = InstructionSet::sse2;
    };

    const DetectedLevels& getDetectedLevels() noexcept
    {
        static const DetectedLevels detected;
        return detected;
    }

    const Kernels& getSelectedKernels() noexcept
    {
        static const Kernels& selected = getKernels (getSelectedInstructionSet());
        return selected;
    }

    std::atomic<bool> avxPathsEnabled { true };

    // Detected when the program starts, so that the audio thread never waits for it.
    const bool avxPathsSupported = isSupported (InstructionSet::avx);
    const bool avx512PathsSupported = avxPathsSupported && processorHasAvx512();
    const bool avx512BwVlPathsSupported = avx512PathsSupported && processorHasAvx512BwVl();
    const bool fmaPathsSupported = processorHasFma();
}

bool isSupported (InstructionSet level) noexcept
{
    const auto index = (int) level;
    return index >= 0 && index < numInstructionSets && getDetectedLevels().supported[index];
}

InstructionSet getSelectedInstructionSet() noexcept
{
    return getDetectedLevels().best;
}

const Kernels& getKernels (InstructionSet level) noexcept
{
    switch (level)
    {
        case InstructionSet::avx:   return levels::avxKernels;
        case InstructionSet::sse42: return levels::sse42Kernels;
        case InstructionSet::sse41: return levels::sse41Kernels;
        case InstructionSet::ssse3: return levels::ssse3Kernels;
        case InstructionSet::sse3:  return levels::sse3Kernels;
        case InstructionSet::sse2:
        default:                    return levels::sse2Kernels;
    }
}

bool useAvxPaths() noexcept
{
    return avxPathsSupported && avxPathsEnabled.load (std::memory_order_relaxed);
}

bool useFmaPaths() noexcept
{
    return fmaPathsSupported;
}

bool useAvx512Paths() noexcept
{
    return avx512PathsSupported && avxPathsEnabled.load (std::memory_order_relaxed);
}

bool useAvx512BwVlPaths() noexcept
{
    return avx512BwVlPathsSupported && avxPathsEnabled.load (std::memory_order_relaxed);
}

void setAvxPathsEnabled (bool shouldBeEnabled) noexcept
{
    avxPathsEnabled.store (shouldBeEnabled, std::memory_order_relaxed);
}

//==============================================================================
void pow2 (float* data, int size) noexcept
{
    getSelectedKernels().pow2 (data, size);
}

void log2Normalised (float* data, int size) noexcept
{
    getSelectedKernels().log2Normalised (data, size);
}

void applyGammaAndRange (float* data, int size, juce::Range<float> outputRange, float gamma) noexcept
{
    getSelectedKernels().applyGammaAndRange (data, size, outputRange.getStart(), outputRange.getEnd(), gamma);
}

} // namespace orvo::VectorMath
