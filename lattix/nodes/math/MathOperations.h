/*
 * Holds the arithmetic of the math nodes as structs with static functions only, so an operator can
 * be a template argument and needs no instance. Each struct offers two overloads of op, told apart
 * by their arguments: pointer, count and value for a channel, reference and value for a sample.
 * Operators that do not use the value still take it, which gives all of them one call shape. A
 * change to one overload has to be made in the other as well.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace lattix::math
{

/** The stateless operations of the math nodes: each has its node id, its description, the
    default of its "Value" parameter, a block form over one channel and a frame form over one
    sample. Both forms give the same result per sample. Audio-thread safe.
*/
struct Operations
{
    using FVO = juce::FloatVectorOperations;

// Turns the struct's name into the node id, so renaming a struct's macro argument changes the id.
// The last parameter ends in an underscore because the preprocessor would otherwise also replace
// the member name defaultValue with the number.
#define LATTIX_MATH_OP(name, desc, defaultValue_) \
    static juce::Identifier getId()          { return #name; } \
    static juce::String getDescription()     { return desc; } \
    static constexpr double defaultValue = defaultValue_;

    struct add
    {
        LATTIX_MATH_OP (add, "Adds a scalar value to the signal", 0.0)
        static void op (float* d, int n, float v) noexcept     { FVO::add (d, v, n); }
        static void op (float& x, float v) noexcept            { x += v; }
    };

    struct fill1
    {
        // The incoming samples are not read and the value has no effect.
        LATTIX_MATH_OP (fill1, "Fills the signal with a constant 1.0", 0.0)
        static void op (float* d, int n, float) noexcept       { FVO::fill (d, 1.0f, n); }
        static void op (float& x, float) noexcept              { x = 1.0f; }
    };

    struct tanh
    {
        // The value is a drive applied before the curve: with 2, a sample of 0.5 gives tanh (1),
        // about 0.76. The std:: is needed, as the bare name means the struct in here.
        LATTIX_MATH_OP (tanh, "Applies the tanh function on the signal.", 1.0)
        static void op (float* d, int n, float v) noexcept     { for (int i = 0; i < n; ++i) d[i] = std::tanh (v * d[i]); }
        static void op (float& x, float v) noexcept            { x = std::tanh (v * x); }
    };

    struct fmod
    {
        LATTIX_MATH_OP (fmod, "Calculates the floating point modulo from the signal.", 1.0)

        static void op (float* d, int n, float v) noexcept
        {
            // std::fmod by zero returns NaN, so a value of 0 leaves the signal as it is; the frame
            // form has the same guard.
            if (v == 0.0f)
                return;

            // The result keeps the sign of the sample: -1.25 with value 1 gives -0.25.
            for (int i = 0; i < n; ++i)
                d[i] = std::fmod (d[i], v);
        }

        static void op (float& x, float v) noexcept            { if (v != 0.0f) x = std::fmod (x, v); }
    };

    struct mul
    {
        LATTIX_MATH_OP (mul, "Multiplies the signal with a scalar value", 1.0)
        static void op (float* d, int n, float v) noexcept     { FVO::multiply (d, v, n); }
        static void op (float& x, float v) noexcept            { x *= v; }
    };

    struct sub
    {
        // Subtraction is done by adding the negated value: 1 with value 0.25 gives 0.75.
        LATTIX_MATH_OP (sub, "Subtracts a scalar value from the signal", 0.0)
        static void op (float* d, int n, float v) noexcept     { FVO::add (d, -v, n); }
        static void op (float& x, float v) noexcept            { x -= v; }
    };

    struct div
    {
        LATTIX_MATH_OP (div, "Divides the signal by scalar value != 0.0", 1.0)
        // a value of 0 or below silences instead of dividing by zero
        static float factor (float v) noexcept                 { return v > 0.0f ? 1.0f / v : 0.0f; }
        // Both forms take their multiplier from factor, so they treat zero and negative values
        // alike; 4 multiplies by 0.25 and -2 by 0.
        static void op (float* d, int n, float v) noexcept     { FVO::multiply (d, factor (v), n); }
        static void op (float& x, float v) noexcept            { x *= factor (v); }
    };

    struct clip
    {
        LATTIX_MATH_OP (clip, "Truncates the signal range (on both ends) using the Value as limit", 1.0)
        static void op (float* d, int n, float v) noexcept     { for (int i = 0; i < n; ++i) op (d[i], v); }
        // The upper limit is applied first, then the lower: with 0.5, a sample of -0.8 passes the
        // jmin and is raised to -0.5.
        static void op (float& x, float v) noexcept            { x = juce::jmax (-v, juce::jmin (v, x)); }
    };

    struct clear
    {
        // Assigns zero instead of scaling by it, so NaN and infinity are wiped too.
        LATTIX_MATH_OP (clear, "Clears the signal (sets it to zero).", 0.0)
        static void op (float* d, int n, float) noexcept       { FVO::fill (d, 0.0f, n); }
        static void op (float& x, float) noexcept              { x = 0.0f; }
    };

    struct sin
    {
        // The sample itself is the angle in radians, and the value is ignored: 1 gives about 0.84.
        LATTIX_MATH_OP (sin, "Applies the sin function on the signal.", 2.0)
        static void op (float* d, int n, float) noexcept       { for (int i = 0; i < n; ++i) d[i] = std::sin (d[i]); }
        static void op (float& x, float) noexcept              { x = std::sin (x); }
    };

    struct pi
    {
        LATTIX_MATH_OP (pi, "Multiplies the signal with PI (3.13)", 2.0)
        static constexpr float piFloat = 3.1415927f;
        // The value and pi are multiplied first, as in the frame form, so rounding agrees. With
        // the default 2, an input from 0 to 1 spans one full turn in radians.
        static void op (float* d, int n, float v) noexcept     { FVO::multiply (d, v * piFloat, n); }
        static void op (float& x, float v) noexcept            { x *= v * piFloat; }
    };

    struct sig2mod
    {
        LATTIX_MATH_OP (sig2mod, "Converts a -1...1 signal to a 0...1 signal.", 0.0)
        static void op (float* d, int n, float v) noexcept     { for (int i = 0; i < n; ++i) op (d[i], v); }
        // -1 gives 0, 0 gives 0.5 and 1 gives 1; nothing is clamped, so 3 gives 2.
        static void op (float& x, float) noexcept              { x = 0.5f * x + 0.5f; }
    };

    struct mod2sig
    {
        LATTIX_MATH_OP (mod2sig, "Converts a 0...1 signal to a -1...1 signal.", 0.0)
        static void op (float* d, int n, float v) noexcept     { for (int i = 0; i < n; ++i) op (d[i], v); }
        // The exact inverse mapping of sig2mod: 0.25 gives -0.5.
        static void op (float& x, float) noexcept              { x = 2.0f * x - 1.0f; }
    };

    struct rect
    {
        LATTIX_MATH_OP (rect, "Rectifies a normalised signal to 0 or 1", 0.0)
        static void op (float* d, int n, float v) noexcept     { for (int i = 0; i < n; ++i) op (d[i], v); }
        // The threshold belongs to the upper side: exactly 0.5 gives 1.
        static void op (float& x, float) noexcept              { x = x >= 0.5f ? 1.0f : 0.0f; }
    };

    struct mod_inv
    {
        // The block form must negate before adding: 0.25 becomes -0.25, then 0.75. The other order
        // would give -1.25.
        LATTIX_MATH_OP (mod_inv, "Inverts a modulation signal from 0-1 to 1-0", 0.0)
        static void op (float* d, int n, float) noexcept       { FVO::multiply (d, -1.0f, n); FVO::add (d, 1.0f, n); }
        static void op (float& x, float) noexcept              { x = 1.0f - x; }
    };

    struct inv
    {
        LATTIX_MATH_OP (inv, "Inverts the phase of a signal", 0.0)
        static void op (float* d, int n, float) noexcept       { FVO::multiply (d, -1.0f, n); }
        static void op (float& x, float) noexcept              { x = -x; }
    };

    struct abs
    {
        LATTIX_MATH_OP (abs, "Calculates the absolute signal (folds negative values).", 0.0)
        static void op (float* d, int n, float) noexcept       { FVO::abs (d, d, n); }
        // Zero takes the -1 branch and ends as negative zero, which still compares equal to 0.
        static void op (float& x, float) noexcept              { x *= x > 0.0f ? 1.0f : -1.0f; }
    };

    struct square
    {
        // The channel is both destination and source, which selects the array overload of
        // multiply, so each sample is scaled by itself.
        LATTIX_MATH_OP (square, "Multiplies the signal with itself.", 1.0)
        static void op (float* d, int n, float) noexcept       { FVO::multiply (d, d, n); }
        static void op (float& x, float) noexcept              { x *= x; }
    };

    struct sqrt
    {
        LATTIX_MATH_OP (sqrt, "Applies the sqrt function on the signal.", 1.0)
        static void op (float* d, int n, float) noexcept       { for (int i = 0; i < n; ++i) d[i] = std::sqrt (d[i]); }
        static void op (float& x, float) noexcept              { x = std::sqrt (x); }
    };

    struct pow
    {
        // Exponent 1 leaves the signal alone, 2 turns -0.5 into 0.25, and 0 gives 1 for every
        // sample, silence included.
        LATTIX_MATH_OP (pow, "Calculates the pow function of the signal with the Value as exponent.", 1.0)
        static void op (float* d, int n, float v) noexcept     { for (int i = 0; i < n; ++i) d[i] = std::pow (d[i], v); }
        static void op (float& x, float v) noexcept            { x = std::pow (x, v); }
    };

    struct intensity
    {
        // The value is the depth of the modulation: 0 gives a constant 1, 1 passes the signal, and
        // 0.25 turns 0.5 into 0.75 + 0.125 = 0.875.
        LATTIX_MATH_OP (intensity, "Applies the ORVO intensity formula to the input signal", 0.0)
        static void op (float* d, int n, float v) noexcept     { FVO::multiply (d, v, n); FVO::add (d, 1.0f - v, n); }
        static void op (float& x, float v) noexcept            { x = 1.0f - v + v * x; }
    };

#undef LATTIX_MATH_OP
};

} // namespace lattix::math
