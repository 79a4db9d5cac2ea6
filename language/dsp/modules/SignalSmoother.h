#pragma once

#include "language/dsp/modules/OnePoleSmoother.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo::ScriptingDsp
{

/** "smoother": a one-pole smoother per channel, its time in ms set by parameter 0; 0 passes
    the signal unchanged.
*/
class SignalSmoother  : public DspBaseObject
{
public:
    int getNumParameters() const override           { return 1; }
    float getParameter (int) const override         { return smoothingTime; }
    void setParameter (int, float newValue) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    float smoothingTime = 0.0f;
    OnePoleSmoother left, right;
};

} // namespace orvo::ScriptingDsp
