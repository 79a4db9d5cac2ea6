#pragma once

#include "engine/processors/modulators/TimeVariantModulator.h"
#include "lattix/core/hosts/HardcodedSwappableEffect.h"

namespace orvo
{

//==============================================================================
/** A monophonic modulator whose values a compiled DSP network writes: once per block the
    network gets one channel of control-rate values, cleared to 0, and what it leaves there is
    the modulator's output. The network must have exactly one channel; its parameters are the
    module's attributes from index 0.
*/
class HardcodedTimeVariantModulator  : public TimeVariantModulator,
                                       public HardcodedSwappableEffect
{
public:
    static juce::Identifier getClassType()                  { return "Hardcoded Timevariant Modulator"; }

    HardcodedTimeVariantModulator (MainController* mc, const juce::String& id, int modulationMode);
    ~HardcodedTimeVariantModulator() override;

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "HardcodedTimeVariantModulator"; }
    juce::String getDescription() const override            { return "Atime variant modulator wrapper around a compiled DSP network"; }

    Processor* getChildProcessor (int) override             { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override              { return 0; }

    float getAttribute (int index) const override           { return getHardcodedAttribute (index); }
    void applyAttribute (int index, float newValue) override { setHardcodedAttribute (index, newValue); }

    juce::StringArray getFixedParameterIds() const override { return { "Type", "Bypassed", "ID", "Network", "Intensity" }; }

    /** True exactly when a network with one channel runs. */
    bool checkHardcodedChannelCount() override;

    /** Prepares the node at the control rate: an eighth of the rate and block size, 1 channel. */
    juce::Result prepareOpaqueNode (lattix::OpaqueNode* node) override;

    void prepareToPlay (double newSampleRate, int samplesPerBlock) override;

    /** Passes a copy of the event to the network. Audio thread. */
    void handleEvent (const OrvoEvent& e) override;

    /** The network writes the values of the range. Audio thread. */
    void calculateBlock (int startSample, int numSamples) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

protected:
    Processor& asProcessor() noexcept override              { return *this; }
    juce::Array<juce::Identifier>& getAttributeIds() noexcept override  { return parameterNames; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HardcodedTimeVariantModulator)
};

} // namespace orvo
