#pragma once

#include <algorithm>
#include <cmath>

namespace RNBO
{

/** One channel of the tape saturation: an input gain, an asymmetric square-root shaper whose
    curve follows the drive and the blend, a DC-blocking high-pass inside the shaper, an output
    gain and a second DC blocker. The four settings are read once per block.
*/
class TapeSaturator
{
public:
    float inputDb = 0.0f, drive = 0.0f, blendOffset = 0.0f, outputDb = 0.0f;

    /** The root of the magnitude, 0 within 1e-9 of 0. */
    static float rootOfMagnitude (float v) noexcept
    {
        if (v > 1e-9f)
            return std::sqrt (v);

        if (v < -1e-9f)
            return std::sqrt (-v);

        return 0.0f;
    }

    static float divideOrZero (float a, float b) noexcept      { return b != 0.0f ? a / b : 0.0f; }

    /** The curve's constants for the settings of this block. */
    void updateBlockConstants (double sampleRate) noexcept
    {
        gIn = (float) std::pow (10.0, (double) std::clamp (inputDb, -48.0f, 48.0f) * 0.05);
        gOut = (float) std::pow (10.0, (double) std::clamp (outputDb, -24.0f, 12.0f) * 0.05);

        const double l = drive > 10.0f ? 10.0 : std::max (0.1, (double) drive);
        const double m = l != 0.0 ? 12.0 / l : 0.0;
        const double k = (double) std::clamp (blendOffset, -10.0f, 10.0f);
        const double t = (10.5 - k) != 0.0 ? m / (10.5 - k) : 0.0;
        const auto w = (float) (t * 780.0 / 33.0);
        const double rateTerm = 0.1 * sampleRate;
        R = (rateTerm + 1.0) != 0.0 ? (float) (rateTerm / (rateTerm + 1.0)) : 0.0f;

        const auto mf = (float) m;
        const auto v = 2.0f * mf * mf - 1.0f;
        const auto s = rootOfMagnitude (v);
        K = 1.0f + s;
        c1 = (2.0f - K) * 0.5f;
        c2 = (mf * mf - K + 1.0f) * 0.5f;
        const auto q = divideOrZero (K, rootOfMagnitude (2.0f * s - 2.0f * mf * mf));
        const auto u = q * q + 1.0f;
        nOff = divideOrZero (-w, rootOfMagnitude (u));
        p = divideOrZero (2.0f * q * w, rootOfMagnitude (u));
        r = divideOrZero (w * w, u);
        g = divideOrZero (2.0f, 2.0f * nOff + rootOfMagnitude (2.0f * p + 4.0f * r - 1.0f) + 1.0f);

        // c1 is -sqrt (c2) only up to rounding: the residue would turn silence into a faint
        // offset, so the positive branch is taken back by its value at 0
        zeroOffset = g * (rootOfMagnitude (c2) + c1);
    }

    /** The shaper alone, before the high-pass. */
    float shape (float X) const noexcept
    {
        if (X >= 0.0f)
            return g * (rootOfMagnitude ((K - X) * X + c2) + c1) - zeroOffset;

        return -g * (rootOfMagnitude (r - (X + p) * X) + nOff);
    }

    void process (const float* input, float* wet, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto Y = shape (gIn * input[i]);
            const auto H = std::max (R * (Y - x1 + y1), -1.0f);
            x1 = std::abs (Y) > 1e-9f ? Y : 0.0f;
            y1 = std::abs (H) > 1e-9f ? H : 0.0f;
            const auto Z = H * gOut;
            const auto O = (float) ((double) (Z - z1) + 0.9997 * (double) o1);
            z1 = Z;
            o1 = O;
            wet[i] = O;
            last = Y;
        }

        // an input that overflows the shaper leaves an infinity in the blockers, and from it a
        // NaN that the second blocker's feedback would keep for good
        if (! (std::isfinite (x1) && std::isfinite (y1) && std::isfinite (last) && std::isfinite (z1) && std::isfinite (o1)))
            clearState();
    }

    void clearShaper() noexcept                 { x1 = y1 = last = 0.0f; }
    void clearOutputBlocker() noexcept          { z1 = o1 = 0.0f; }

    /** Forgets the signal heard so far: both blockers start again from silence. */
    void clearState() noexcept                  { clearShaper(); clearOutputBlocker(); }

private:
    float gIn = 1.0f, gOut = 1.0f, R = 0.0f, zeroOffset = 0.0f, K = 0.0f, c1 = 0.0f, c2 = 0.0f, nOff = 0.0f, p = 0.0f, r = 0.0f, g = 0.0f;
    float x1 = 0.0f, y1 = 0.0f, last = 0.0f, z1 = 0.0f, o1 = 0.0f;
};

} // namespace RNBO
