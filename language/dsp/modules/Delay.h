#pragma once

#include "engine/modules/dsp/DelayLine.h"
#include "language/dsp/DspBaseObject.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo::ScriptingDsp
{

/** "delay": one delay line per channel (up to 65535 samples, time changes cross-faded over
    1024 samples), delaying each channel in place by parameter 0 in samples.
*/
class Delay  : public DspBaseObject
{
public:
    Delay();

    int getNumParameters() const override           { return 1; }
    float getParameter (int) const override         { return delayTime; }
    void setParameter (int, float newValue) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    float delayTime = 0.0f;
    DelayLine<65536> left, right;
};

} // namespace orvo::ScriptingDsp
