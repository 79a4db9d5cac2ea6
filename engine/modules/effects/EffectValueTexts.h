#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** Short texts for the modulation values that the effects' internal chains show. */
struct EffectValueTexts
{
    /** "C" for 0 (after rounding), else the rounded magnitude followed by " L" or " R". */
    static juce::String getPanText (float pan)
    {
        const auto n = juce::roundToInt (pan);

        if (n == 0)
            return "C";

        return juce::String (std::abs (n)) + (n < 0 ? " L" : " R");
    }

    /** Below 30 Hz with one decimal, below 1 kHz as a whole number of Hz, from 1 kHz on in kHz
        with one decimal.
    */
    static juce::String getFrequencyText (float hz)
    {
        if (hz < 30.0f)
            return juce::String (hz, 1) + " Hz";

        if (hz < 1000.0f)
            return juce::String (juce::roundToInt (hz)) + " Hz";

        return juce::String (hz / 1000.0f, 1) + " kHz";
    }

    /** The level in dB with one decimal; -100 for a gain of 0 or a level below -100 dB. */
    static juce::String getDecibelText (float gain)
    {
        const auto db = gain > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (gain)) : -100.0f;
        return juce::String (db, 1) + " dB";
    }
};

} // namespace orvo
