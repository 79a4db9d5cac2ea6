#pragma once

#include "language/dsp/modules/LinearSmoother.h"
#include "language/dsp/modules/NamedModule.h"
#include "language/dsp/modules/OnePoleSmoother.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo::ScriptingDsp
{

/** "allpass": a first-order allpass per channel, y = s - a x, s = a y + x, the coefficients
    "DelayLeft" and "DelayRight" capped at 0.999 and ramped once per block in stereo.
*/
class Allpass  : public NamedModule<3>
{
public:
    enum Parameters { DelayLeft, DelayRight, SmoothingTime, numParameters };

    static constexpr float maxCoefficient = 0.999f;

    Allpass();

    int getNumParameters() const override           { return numParameters; }
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    static void processChannel (float* samples, int numSamples, float a, float& state) noexcept;

    float delayLeft = 0.0f, delayRight = 0.0f;
    LinearSmoother<float> leftCoefficient, rightCoefficient;
    OnePoleSmoother unusedLeft, unusedRight;
    float stateLeft = 0.0f, stateRight = 0.0f;
};

} // namespace orvo::ScriptingDsp
