#pragma once

#include "language/dsp/modules/NamedModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo::ScriptingDsp
{

/** "ms_encoder": a mid/side width control; width 1 leaves the signal unchanged, 0 makes it
    mono. Mono blocks pass unchanged.
*/
class MidSideEncoder  : public NamedModule<1>
{
public:
    MidSideEncoder();

    int getNumParameters() const override           { return 1; }
    float getParameter (int index) const override   { return index == 0 ? width : 0.0f; }
    void setParameter (int index, float newValue) override;
    void prepareToPlay (double, int) override       {}
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    float width = 1.0f;
};

} // namespace orvo::ScriptingDsp
