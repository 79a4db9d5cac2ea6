#pragma once

#include "engine/foundation/dsp/VectorMathKernels.h"

#include <juce_core/juce_core.h>

namespace orvo
{

/** In-place array kernels of the modulation code, run on SIMD registers.

    Each kernel exists once per x86 instruction-set level; the best level the processor
    has is detected on first use and kept. The elements that do not fill a whole register
    go through the standard single-precision library functions. All kernels are
    audio-thread safe: no allocation, no locks.
*/
namespace VectorMath
{
    /** data[i] = 2^data[i]. On vector lanes inputs of 127 or more give +infinity and
        inputs of -127 or less give 0.
    */
    void pow2 (float* data, int size) noexcept;

    /** data[i] = 0.5 * log2 (data[i]) + 0.5: maps frequency ratios 0.5..2 onto 0..1. */
    void log2Normalised (float* data, int size) noexcept;

    /** Maps 0..1 values onto outputRange through a gamma curve.

        With gamma other than exactly 1, each value is clamped to 0..1 (NaN becomes 0),
        raised to 1 / gamma and mapped into the range; with gamma 1 the values are mapped
        linearly without clamping.
    */
    void applyGammaAndRange (float* data, int size, juce::Range<float> outputRange, float gamma) noexcept;

    //==============================================================================
    /** True when the processor (and, for AVX, the operating system) supports the level. */
    bool isSupported (InstructionSet level) noexcept;

    /** The level the kernels use: the best supported one, decided once. */
    InstructionSet getSelectedInstructionSet() noexcept;

    /** One level's kernels, for comparing the levels; only call those that are supported. */
    const Kernels& getKernels (InstructionSet level) noexcept;

    /** True when the AVX code written outside these kernels (the streaming voice's
        interpolation, the mixing of the voices) may run: the processor has AVX and it has
        not been switched off.
    */
    bool useAvxPaths() noexcept;

    /** True when the processor has fused multiply-add: fixed when the program starts (and not
        switched with the AVX paths), so that code choosing its form by it gives the same
        samples on every path of one machine.
    */
    bool useFmaPaths() noexcept;

    /** True when the AVX-512 code written outside these kernels may run: the processor and
        the operating system have AVX-512F and the AVX paths are on.
    */
    bool useAvx512Paths() noexcept;

    /** True where useAvx512Paths() is and the processor also has AVX-512BW and AVX-512VL. */
    bool useAvx512BwVlPaths() noexcept;

    /** Switched off, that code (and the AVX-512 code) takes the SSE paths that processors without AVX take, so
        that a test can compare the two on one machine. On by default.
    */
    void setAvxPathsEnabled (bool shouldBeEnabled) noexcept;
}

} // namespace orvo
