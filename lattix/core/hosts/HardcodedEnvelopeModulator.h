#pragma once

#include "engine/processors/modulators/EnvelopeModulator.h"
#include "engine/processors/synths/VoiceResetter.h"
#include "lattix/core/hosts/HardcodedSwappableEffect.h"
#include "lattix/core/hosts/NetworkVoiceList.h"

namespace orvo
{

//==============================================================================
/** A polyphonic envelope whose values a compiled DSP network writes per voice: a voice start
    resets the network for the voice, hands it the note-on and takes one frame as the start
    value; each block the network fills one channel of control-rate values for the voice.
    The envelope's own attributes (Monophonic, Retrigger) come first, the network's after.
*/
class HardcodedEnvelopeModulator  : public EnvelopeModulator,
                                    public HardcodedSwappableEffect,
                                    public kurn::Types::VoiceResetter
{
public:
    static juce::Identifier getClassType()                  { return "Hardcoded Envelope Modulator"; }

    HardcodedEnvelopeModulator (MainController* mc, const juce::String& id, int numVoices, int modulationMode);
    ~HardcodedEnvelopeModulator() override;

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "HardcodedEnvelopeModulator"; }
    juce::String getDescription() const override            { return "A envelope modulator wrapper around a compiled DLL node"; }

    Processor* getChildProcessor (int) override             { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;

    juce::StringArray getFixedParameterIds() const override { return { "Type", "Bypassed", "ID", "Network", "Intensity", "Monophonic", "Retrigger" }; }
    int getParameterOffset() const override                 { return EnvelopeModulator::numParameters; }

    bool checkHardcodedChannelCount() override;
    juce::Result prepareOpaqueNode (lattix::OpaqueNode* node) override;
    void prepareToPlay (double newSampleRate, int samplesPerBlock) override;

    //==============================================================================
    /** Starts the voice in the network and answers its first frame. Audio thread. */
    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override                {}
    void calculateBlock (int startSample, int numSamples) override;
    void handleEvent (const OrvoEvent& e) override;
    bool isPlaying (int voiceIndex) const override          { return voices.isPlaying (voiceIndex); }
    void reset (int voiceIndex) override;
    ModulatorState* createState (int voiceIndex) const override  { return new ModulatorState (voiceIndex); }

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

    //==============================================================================
    void onVoiceReset (bool allVoices, int voiceIndex) override;
    int getNumActiveVoices() const override                 { return voices.getNumVoices(); }
    bool shouldResetVoices() const override                 { return true; }

protected:
    void applyAttribute (int index, float newValue) override;

    Processor& asProcessor() noexcept override              { return *this; }
    juce::Array<juce::Identifier>& getAttributeIds() noexcept override  { return parameterNames; }

private:
    NetworkVoiceList voices;
    OrvoEvent lastEvent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HardcodedEnvelopeModulator)
};

} // namespace orvo
