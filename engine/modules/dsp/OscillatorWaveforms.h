#pragma once

#include <cmath>

namespace orvo
{

//==============================================================================
/** The voice data that the per-sample waveform functions read and advance: the phase in table
    units (2048 per cycle), the step per sample at multiplier 1, the pitch factor and a phase
    offset in table units.
*/
struct OscillatorVoiceData
{
    double uptime = 0.0;
    double uptimeDelta = 0.0;
    double multiplier = 1.0;
    double phaseOffset = 0.0;
};

//==============================================================================
/** The per-sample waveforms of the oscillator node and the compiled networks: a table sine and
    a saw, square and triangle with short band-limiting corrections at their corners (two-sample
    polynomial step and ramp residuals), so that low notes alias far below the signal.

    Each tick function returns the sample at the voice's uptime plus its phase offset and then
    advances the uptime by uptimeDelta x multiplier. The corrections use dt = uptimeDelta / 2048,
    which the multiplier does not enter. Everything is inline and allocation-free.
*/
struct OscillatorWaveforms
{
    /** The sine table's length: one cycle. */
    static constexpr int tableSize = 2048;

    //==============================================================================
    /** The step residual at phase t (0 ... 1) for a step size dt: non-zero only within dt of
        the edge.
    */
    static double polyBlep (double t, double dt) noexcept
    {
        if (t < dt)
        {
            const auto x = t / dt - 1.0;
            return -x * x;
        }

        if (t > 1.0 - dt)
        {
            const auto x = (t - 1.0) / dt + 1.0;
            return x * x;
        }

        return 0.0;
    }

    /** The ramp (corner) residual at phase s (0 ... 1) for a step size dt. */
    static double polyBlamp (double s, double dt) noexcept
    {
        if (s < dt)
        {
            const auto x = s / dt - 1.0;
            return -x * x * x / 3.0;
        }

        if (s > 1.0 - dt)
        {
            const auto x = (s - 1.0) / dt + 1.0;
            return x * x * x / 3.0;
        }

        return 0.0;
    }

    static double fractionalPart (double x) noexcept        { return x - std::floor (x); }

    //==============================================================================
    // The shapes at a phase t (0 ... 1) with the correction width dt.

    static double sawAt (double t, double dt) noexcept
    {
        return 2.0 * t - 1.0 - polyBlep (t, dt);
    }

    static double squareAt (double t, double dt) noexcept
    {
        const auto naive = t < 0.5 ? 1.0 : -1.0;
        return naive + polyBlep (t, dt) - polyBlep (fractionalPart (t + 0.5), dt);
    }

    static double triangleAt (double t, double dt) noexcept
    {
        auto c = 4.0 * t;

        if (c >= 3.0)
            c -= 4.0;
        else if (c > 1.0)
            c = 2.0 - c;

        return c + 4.0 * dt * (polyBlamp (fractionalPart (t + 0.25), dt) - polyBlamp (fractionalPart (t + 0.75), dt));
    }

    /** The table read with linear interpolation at the position u (in table units, any sign). */
    static double sineAt (const float* table, double u) noexcept
    {
        const auto whole = std::floor (u);
        const auto r = u - whole;
        // past the 64-bit range (a runaway frequency) the conversion would be undefined
        const auto inRange = std::abs (whole) < 4.0e18 ? whole : std::fmod (whole, (double) tableSize);
        const auto i = (int) ((long long) inRange & (tableSize - 1));
        return (1.0 - r) * (double) table[i] + r * (double) table[(i + 1) & (tableSize - 1)];
    }

    //==============================================================================
    // Per-sample ticks: the value at uptime + offset, then one step. Audio thread.

    static double tickSine (OscillatorVoiceData& d, const float* table) noexcept
    {
        const auto v = sineAt (table, d.uptime + d.phaseOffset);
        advance (d);
        return v;
    }

    static double tickSaw (OscillatorVoiceData& d) noexcept
    {
        const auto v = sawAt (phaseOf (d), correctionWidth (d));
        advance (d);
        return v;
    }

    static double tickSquare (OscillatorVoiceData& d) noexcept
    {
        const auto v = squareAt (phaseOf (d), correctionWidth (d));
        advance (d);
        return v;
    }

    static double tickTriangle (OscillatorVoiceData& d) noexcept
    {
        const auto v = triangleAt (phaseOf (d), correctionWidth (d));
        advance (d);
        return v;
    }

private:
    static double phaseOf (const OscillatorVoiceData& d) noexcept
    {
        return fractionalPart ((d.uptime + d.phaseOffset) / (double) tableSize);
    }

    static double correctionWidth (const OscillatorVoiceData& d) noexcept
    {
        return d.uptimeDelta / (double) tableSize;
    }

    static void advance (OscillatorVoiceData& d) noexcept
    {
        d.uptime += d.uptimeDelta * d.multiplier;
    }
};

} // namespace orvo
