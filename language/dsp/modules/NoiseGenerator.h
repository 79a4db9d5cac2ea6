#pragma once

#include "language/dsp/modules/LinearSmoother.h"
#include "language/dsp/modules/NamedModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo::ScriptingDsp
{

/** "noise": uniform white noise times a ramped gain; it replaces a mono channel and is added
    to both channels of a stereo pair.
*/
class NoiseGenerator  : public NamedModule<1>
{
public:
    NoiseGenerator();

    int getNumParameters() const override           { return 1; }
    float getParameter (int) const override         { return gain.target; }
    void setParameter (int, float newValue) override { gain.setTarget (newValue); }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    LinearSmoother<float> gain;
    juce::Random random;
};

} // namespace orvo::ScriptingDsp
