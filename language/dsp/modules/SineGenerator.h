#pragma once

#include "language/dsp/modules/LinearSmoother.h"
#include "language/dsp/modules/NamedModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo::ScriptingDsp
{

/** "sine": adds a sine to the block, its frequency gliding over "GlideTime" seconds and its
    amplitude ramped over 20 ms; in stereo both channels get the same tone.
*/
class SineGenerator  : public NamedModule<5>
{
public:
    enum Parameters { ResetPhase, Frequency, Phase, Amplitude, GlideTime, numParameters };

    SineGenerator();

    int getNumParameters() const override           { return numParameters; }
    float getParameter (int) const override         { return -1.0f; }
    void setParameter (int index, float newValue) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    double sampleRate = 0.0, frequency = 220.0, glideTime = 0.0;
    double phaseOffset = 0.0, accumulator = 0.0;
    LinearSmoother<float> amplitude;
    LinearSmoother<double> increment;
};

} // namespace orvo::ScriptingDsp
