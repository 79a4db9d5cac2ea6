#pragma once

#include "language/dsp/modules/NamedModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo::ScriptingDsp
{

/** "biquad": a second-order filter per channel (low pass, high pass, low and high shelf,
    peak) from the standard formulas; passes the signal until a parameter is set.
*/
class Biquad  : public NamedModule<4>
{
public:
    enum Parameters { Frequency, Q, Gain, Mode, numParameters };
    enum Modes { LowPass, HighPass, LowShelf, HighShelf, Peak, numModes };

    Biquad();

    int getNumParameters() const override           { return numParameters; }
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    /** For the current sample rate and settings; an unknown mode keeps the filters as they are. */
    void updateCoefficients();

    double sampleRate = 44100.0;
    float frequency = 20000.0f, q = 1.0f, gain = 0.0f;
    int mode = LowPass;
    bool isSet = false;
    juce::IIRFilter left, right;
};

} // namespace orvo::ScriptingDsp
