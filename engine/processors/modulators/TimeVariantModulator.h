#pragma once

#include "engine/processors/modulators/Modulator.h"

namespace orvo
{

/** The base of monophonic modulators that render one block of control-rate values per audio
    block for the whole sound generator (LFO, MIDI controller, pitch wheel, macro control, ...).
*/
class TimeVariantModulator  : public Modulator,
                              public TimeModulation
{
public:
    TimeVariantModulator (MainController* mc, const juce::String& processorId, int modulationMode);
    ~TimeVariantModulator() override;

    /** Computes the block into the scratch memory and folds it into the target; the last value
        becomes the target's value at startSample. Audio thread: no allocation, no locks.
    */
    void render (float* target, float* scratch, int startSample, int numSamples);

    /** The target's value at the start of the last rendered range. */
    float getLastValue() const noexcept     { return lastValue; }

    //==============================================================================
    void prepareToPlay (double newSampleRate, int samplesPerBlock) override;
    juce::Path getIcon() const override;
    Processor* getProcessor() override      { return this; }

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

protected:
    float lastValue;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeVariantModulator)
};

} // namespace orvo
