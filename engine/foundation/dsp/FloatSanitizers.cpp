/*
 * Clears unusable float values by looking at their exponent bits, and tests values against a fixed
 * silence threshold. The array version applies the single-value rule in blocks of eight and hands
 * the remainder to sanitizeFloatNumber, so an element's result doesn't depend on its position.
 */
#include "engine/foundation/dsp/FloatSanitizers.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace orvo
{

namespace
{
    constexpr std::uint32_t floatExponentMask = 0x7F800000u;
    constexpr std::uint64_t doubleExponentMask = 0x7FF0000000000000ull;

    // The array path works on blocks of this many lanes, which the compiler maps onto
    // one or two SIMD registers.
    constexpr int sanitizeLanes = 8;

    float silenceThreshold() noexcept
    {
        static const float threshold = std::pow (10.0f, -3.0f);
        return threshold;
    }

    float negativeSilenceThreshold() noexcept
    {
        static const float threshold = -silenceThreshold();
        return threshold;
    }

    // All ones when the exponent marks a normal number, else zero.
    std::uint32_t keepMask (std::uint32_t bits) noexcept
    {
        const auto exponent = bits & floatExponentMask;
        // The bitwise & evaluates both tests without a branch. For 1.0f (0x3F800000) the mask is
        // all ones; for infinity (0x7F800000) it is zero.
        const auto isNormal = static_cast<std::uint32_t> ((exponent != 0) & (exponent != floatExponentMask));
        return 0u - isNormal;
    }
}

bool FloatSanitizers::isSilence (float x) noexcept
{
    // Both comparisons are false for NaN, so isNotSilence returns true for it.
    return negativeSilenceThreshold() < x && x < silenceThreshold();
}

bool FloatSanitizers::isNotSilence (float x) noexcept
{
    return ! isSilence (x);
}

double FloatSanitizers::sanitizeDoubleNumber (double& x) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));

    const auto exponent = bits & doubleExponentMask;

    // A zero exponent covers denormals and both zeros, so -0.0 becomes +0.0; a full one covers
    // infinities and NaN.
    if (exponent == 0 || exponent == doubleExponentMask)
        x = 0.0;

    return x;
}

void FloatSanitizers::sanitizeArray (float* data, int size) noexcept
{
    if (data == nullptr || size <= 0)
        return;

    // With 19 values, 16 go through the blocks and 3 through the loop at the end.
    const int numVectorised = (size / sanitizeLanes) * sanitizeLanes;

    for (int i = 0; i < numVectorised; i += sanitizeLanes)
    {
        std::uint32_t lanes[sanitizeLanes];
        std::memcpy (lanes, data + i, sizeof (lanes));

        for (auto& lane : lanes)
            lane &= keepMask (lane);

        std::memcpy (data + i, lanes, sizeof (lanes));
    }

    for (int i = numVectorised; i < size; ++i)
        sanitizeFloatNumber (data[i]);
}

} // namespace orvo
