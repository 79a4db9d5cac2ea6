/*
 * Compares the texts for pan, frequency and gain values with tables that sit on the rounding and
 * unit limits.
 */
#include "engine/modules/effects/EffectValueTexts.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace effect_value_text_tests
{

TEST (EffectValueTexts, PanFrequencyAndDecibelTextsByTable)
{
    struct PanCase { float pan; const char* text; };
    // Pan is rounded first, so 0.4 becomes the centre and 35.6 reads 36; the sign picks L or R.
    const PanCase pans[] = { { 0.0f, "C" }, { 0.4f, "C" }, { -20.0f, "20 L" }, { 35.6f, "36 R" }, { -100.0f, "100 L" } };

    for (const auto& c : pans)
        EXPECT_EQ (EffectValueTexts::getPanText (c.pan), juce::String (c.text)) << c.pan;

    struct FrequencyCase { float hz; const char* text; };
    // One decimal is shown below 30 Hz and again from 1000 Hz on, in kHz.
    const FrequencyCase frequencies[] = { { 20.0f, "20.0 Hz" }, { 29.94f, "29.9 Hz" }, { 30.0f, "30 Hz" },
                                          { 440.4f, "440 Hz" }, { 999.4f, "999 Hz" }, { 1000.0f, "1.0 kHz" },
                                          { 20000.0f, "20.0 kHz" } };

    for (const auto& c : frequencies)
        EXPECT_EQ (EffectValueTexts::getFrequencyText (c.hz), juce::String (c.text)) << c.hz;

    struct GainCase { float gain; const char* text; };
    // A gain of 1.0e-6 is -120 dB and shows the floor of -100, as zero does.
    const GainCase gains[] = { { 1.0f, "0.0 dB" }, { 0.5f, "-6.0 dB" }, { 0.0f, "-100.0 dB" }, { 1.0e-6f, "-100.0 dB" } };

    for (const auto& c : gains)
        EXPECT_EQ (EffectValueTexts::getDecibelText (c.gain), juce::String (c.text)) << c.gain;
}

} // namespace effect_value_text_tests
} // namespace orvo
