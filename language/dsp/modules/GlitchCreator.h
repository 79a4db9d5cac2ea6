#pragma once

#include "language/dsp/modules/NamedModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo::ScriptingDsp
{

/** "glitch_creator": now and then injects huge, infinite or NaN samples to test the engine's
    sanitising; setting "SlowParameter" is deliberately slow.
*/
class GlitchCreator  : public NamedModule<2>
{
public:
    GlitchCreator();

    int getNumParameters() const override           { return 2; }
    float getParameter (int) const override         { return -1.0f; }
    void setParameter (int index, float newValue) override;
    void prepareToPlay (double, int) override       {}
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    bool enabled = true;
    juce::Random random;
    juce::HeapBlock<float> table;
    static constexpr int tableSize = 8192;
};

} // namespace orvo::ScriptingDsp
