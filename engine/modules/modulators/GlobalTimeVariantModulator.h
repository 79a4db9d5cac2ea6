#pragma once

#include "engine/modules/modulators/GlobalModulator.h"
#include "engine/processors/modulators/TimeVariantModulator.h"

namespace orvo
{

/** A time-variant modulator that passes on, block by block, the values that a time-variant
    modulator of a global modulator container (an LFO) computed for the same block.
*/
class GlobalTimeVariantModulator  : public TimeVariantModulator,
                                    public GlobalModulator
{
public:
    GlobalTimeVariantModulator (MainController* mc, const juce::String& id, int modulationMode);
    ~GlobalTimeVariantModulator() override;

    static juce::Identifier getClassType()                     { return "GlobalTimeVariantModulator"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Global Time Variant Modulator"; }
    juce::String getDescription() const override               { return "A modulator that connects to a global TimeVariantModulator (eg. LFO)."; }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    Processor* getChildProcessor (int) override                { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }
    float getAttribute (int) const override                    { return 0.0f; }
    void applyAttribute (int, float) override                  {}
    void handleEvent (const OrvoEvent&) override               {}

    /** Connects a pending source first, then prepares the base. */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    /** Copies the source's values of the range; 1 without a source. Audio thread. */
    void calculateBlock (int startSample, int numSamples) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalTimeVariantModulator)
};

} // namespace orvo
