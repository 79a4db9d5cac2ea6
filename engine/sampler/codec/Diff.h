#pragma once

#include "engine/sampler/codec/BitCompressors.h"

namespace pemra
{

/** The differential coding of one cycle: every fourth sample (plus the samples n-4 and
    n-1) is stored as an anchor, the others as the error of an interpolation between the
    anchors. Encoder and decoder use the same upsampling, so the coding is lossless.
    n is a power of two of at least 4 (the encoder uses 32 or more).
*/
namespace Diff
{
    /** n / 4 + 1 */
    int getNumAnchors (int numSamples) noexcept;

    /** n - n / 4 - 1 */
    int getNumErrors (int numSamples) noexcept;

    /** anchors = samples 4k for 4k < n - 4, then samples n - 4 and n - 1. */
    void createAnchors (juce::int16* anchors, const juce::int16* samples, int numSamples) noexcept;

    /** Upsamples the anchors to n values (the interpolation both sides share). */
    void upsampleAnchors (juce::int16* destination, const juce::int16* anchors, int numSamples) noexcept;

    /** errors = upsampled - samples at the error positions (4k+1..4k+3 for 4k < n - 4,
        then n - 3 and n - 2), in 16-bit wrap-around.
    */
    void createErrorSignal (juce::int16* errors, const juce::int16* upsampled, const juce::int16* samples, int numSamples) noexcept;

    /** Subtracts the errors from the upsampled values at the error positions. */
    void applyErrorSignal (juce::int16* upsampled, const juce::int16* errors, int numSamples) noexcept;

    /** Overwrites the non-anchor samples with the size estimate's interpolation. */
    void interpolateInPlace (juce::int16* data, int numSamples) noexcept;

    /** The minimal width of interpolated - original over all n samples; workBuffer may be
        interpolated itself.
    */
    juce::uint8 estimateErrorWidth (const juce::int16* interpolated, const juce::int16* original,
                                    juce::int16* workBuffer, int numSamples) noexcept;

    /** The estimated bytes of the cycle coded differentially; the anchors are counted at
        the width of the whole cycle. workBuffer needs room for n values.
    */
    int getByteAmountForDiff (const BitCompressors::WidthTable& table, const juce::int16* cycle, int numSamples,
                              juce::uint8 cycleWidth, juce::int16* workBuffer) noexcept;
}

} // namespace pemra
