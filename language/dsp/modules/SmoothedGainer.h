#pragma once

#include "language/dsp/modules/NamedModule.h"
#include "language/dsp/modules/OnePoleSmoother.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo::ScriptingDsp
{

/** "smoothed_gainer": multiplies both channels by a gain that follows "Gain" smoothly, fast
    (a fixed 0.99 pole) or over "SmoothingTime".
*/
class SmoothedGainer  : public NamedModule<4>
{
public:
    enum Parameters { Gain, SmoothingTime, FastMode, TargetValue, numParameters };

    SmoothedGainer();

    int getNumParameters() const override           { return numParameters; }
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    float gain = 1.0f, smoothingTime = 200.0f, fastGain = 0.0f;
    bool fastMode = true;
    OnePoleSmoother smoother;
    mutable juce::SpinLock smootherLock;
};

} // namespace orvo::ScriptingDsp
