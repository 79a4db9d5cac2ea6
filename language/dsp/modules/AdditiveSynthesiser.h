#pragma once

#include "language/dsp/DspBaseObject.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace orvo::ScriptingDsp
{

/** "additive_synth": six harmonics of a fixed phase step of 0.03 rad per sample, their gains
    smoothed per sample; replaces channel 0 and copies it to channel 1.
*/
class AdditiveSynthesiser  : public DspBaseObject
{
public:
    static constexpr int numHarmonics = 6;

    int getNumParameters() const override           { return numHarmonics; }
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;
    void prepareToPlay (double, int) override       {}
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    std::array<float, numHarmonics> targets {}, gains {};
    float phase = 0.0f;
    static constexpr float phaseStep = 0.03f;
};

} // namespace orvo::ScriptingDsp
