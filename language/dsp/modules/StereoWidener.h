#pragma once

#include "language/dsp/modules/Allpass.h"
#include "language/dsp/modules/MidSideEncoder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace orvo::ScriptingDsp
{

/** "stereo": three allpasses with slowly modulated coefficients that decorrelate the
    channels, then a mid/side width stage. Mono blocks pass unchanged.
*/
class StereoWidener  : public NamedModule<2>
{
public:
    enum Parameters { Width, PseudoStereoAmount, numParameters };

    StereoWidener();

    int getNumParameters() const override           { return numParameters; }
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    float width = 0.5f, pseudoStereoAmount = 0.0f;
    std::array<float, 6> baseValues {};
    float modulationDepth = 0.0f;
    double sampleRate = 44100.0, elapsedTime = 0.0;
    Allpass allpasses[3];
    MidSideEncoder encoder;
};

} // namespace orvo::ScriptingDsp
