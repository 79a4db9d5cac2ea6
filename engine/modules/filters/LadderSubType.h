/*
 * Advances four stage values per channel, one sample at a time, with a single g and res shared by
 * all channels. The inherited block and frame loops call processSample, which carries each
 * channel's stages over to its next sample. Until updateCoefficients has run, g is 0, so cleared
 * stages stay at zero and the output is silent.
 */
#pragma once

#include "PerChannelSubType.h"

#include "engine/foundation/dsp/FloatSanitizers.h"

namespace orvo
{

//==============================================================================
/** A four-pole ladder low-pass as a filter subtype: four one-pole stages with resonance
    feedback from the last stage. The gain is ignored.
*/
class LadderSubType  : public PerChannelSubType<LadderSubType>
{
public:
    static constexpr int maxChannels = 16;

    LadderSubType() = default;

    static juce::Identifier getStaticId()              { return "ladder"; }
    static juce::StringArray getModes()                { return { "LP24" }; }
    static constexpr int getFilterTypeIndex() noexcept { return 1; }

    void setMode (int newMode) noexcept                { mode = newMode; }
    int getMode() const noexcept                       { return mode; }

    void reset (int numChannels) noexcept
    {
        for (int c = 0; c < juce::jlimit (0, maxChannels, numChannels); ++c)
            stages[c] = {};
    }

    void updateCoefficients (double sampleRate, double frequency, double q, double /*gain*/) noexcept
    {
        // The ceiling of 0.8 stops the cutoff from rising further: at 48000 Hz it is reached near
        // 6112 Hz.
        g = juce::jlimit (0.0f, 0.8f, (float) (juce::MathConstants<double>::twoPi * juce::jlimit (20.0, 20000.0, frequency) / sampleRate));
        res = juce::jlimit (0.3f, 4.0f, (float) (q * 0.5));
    }

private:
    friend class PerChannelSubType<LadderSubType>;

    struct Stages
    {
        float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
    };

    float processSample (int c, float x) noexcept
    {
        // One bad input sample would stay in the stages for good.
        x = FloatSanitizers::finiteOrZero (x);

        auto& s = stages[c];
        // s4 still holds the previous sample's value here, so the feedback arrives one sample
        // late.
        auto v = (x - res * s.s4 - s.s1) * g + s.s1;
        s.s1 = v;
        v = (v - s.s2) * g + s.s2;
        s.s2 = v;
        v = (v - s.s3) * g + s.s3;
        s.s3 = v;
        v = (v - s.s4) * g + s.s4;
        s.s4 = v;
        // A constant input x settles at 2x / (1 + res): unity at res 1, 0.4x at res 4.
        return 2.0f * v;
    }

    int mode = 0;
    float g = 0.0f, res = 0.3f;
    Stages stages[maxChannels];
};

} // namespace orvo
