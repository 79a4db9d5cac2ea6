#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>

namespace lattix::faders
{

/** The fade curves of the crossfader, chosen at run time by a mode index into getModes().
    The mode can be changed from the message thread while audio runs: it is an atomic int and
    getFadeValue() neither allocates nor locks.
*/
struct dynamic
{
    enum Mode { Switch = 0, Linear, Overlap, Squared, RMS, Cosine, CosineHalf, Harmonics, Threshold, numModes };

    static juce::StringArray getModes()
    {
        return { "Switch", "Linear", "Overlap", "Squared", "RMS", "Cosine", "Cosine Half", "Harmonics", "Threshold" };
    }

    /** Selects the mode by its name (case-sensitive); a name that is no mode gives -1, which
        sends 0 to every output, as the editor shows it.
    */
    void setMode (const juce::String& name)
    {
        mode.store (getModes().indexOf (name), std::memory_order_relaxed);
    }

    int getModeIndex() const noexcept       { return mode.load (std::memory_order_relaxed); }

    /** The gain of output i of n at the input value v. */
    double getFadeValue (int i, int n, double v) const noexcept
    {
        if (n <= 0 || ! std::isfinite (v))
            return 0.0;

        switch (getModeIndex())
        {
            case Switch:
            {
                const auto selected = juce::jlimit (0, n - 1, (int) ((double) n * v));
                return i == selected ? 1.0 : 0.0;
            }
            case Linear:        return linear (i, n, v);
            case Overlap:       return overlap (i, n, v);
            case Squared:       { const auto l = linear (i, n, v); return l * l; }
            case RMS:           return std::sqrt (linear (i, n, v));
            case Cosine:        return (1.0 - std::cos (juce::MathConstants<double>::pi * linear (i, n, v))) * 0.5;
            case CosineHalf:    return std::sin (linear (i, n, v) * juce::MathConstants<double>::halfPi);
            case Harmonics:     return v * (double) (i + 1);
            case Threshold:     return v >= (double) i / (double) n ? 1.0 : 0.0;
            default:            return 0.0;
        }
    }

    static double linear (int i, int n, double v) noexcept
    {
        if (n == 1)
            return juce::jlimit (0.0, 1.0, 1.0 - v);

        return juce::jlimit (0.0, 1.0, 1.0 - std::abs ((double) i - v * (double) (n - 1)));
    }

    /** Two or three outputs only: the first falls from full over the first 1/(n-1) of the
        input (3 - 3v with three), the second rises over it and then stays full; a third
        output and every output of four or more stay at 0, as the editor draws them.
    */
    static double overlap (int i, int n, double v) noexcept
    {
        auto limited = [] (double x) { return juce::jlimit (0.0, 1.0, x); };

        if (i == 0 && (n == 2 || n == 3))
            return limited ((double) n * (1.0 - v));

        if (i == 1 && (n == 2 || n == 3))
            return limited ((double) n * v);

        if (i == 1 && n == 4)
            return limited (1.0 - 4.0 * std::abs (v + 0.66));

        return 0.0;
    }

    std::atomic<int> mode { Linear };
};

} // namespace lattix::faders
