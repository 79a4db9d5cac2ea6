#pragma once

#include "engine/processors/modulator_chain/ExtraModulatorRuntimeTargetSource.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"
#include "engine/processors/synths/VoiceResetter.h"
#include "lattix/core/hosts/HardcodedSwappableEffect.h"
#include "lattix/core/hosts/NetworkVoiceList.h"

namespace orvo
{

//==============================================================================
/** A sound generator whose voices a compiled DSP network renders: each voice runs the network
    with its own voice index, so the network's per-voice state does the synthesis. The
    generator's four attributes come first, the network's parameters after them; two extra
    modulation chains sit beside the gain and pitch chains.
*/
class HardcodedSynthesiser  : public ModulatorSynth,
                              public HardcodedSwappableEffect,
                              public kurn::Types::VoiceResetter
{
public:
    static juce::Identifier getClassType()                  { return "HardcodedSynth"; }

    enum ExtraChains { firstExtraChain = 2, secondExtraChain };

    /** A voice the network renders; it starts in the network at its first block. */
    class Voice  : public ModulatorSynthVoice
    {
    public:
        explicit Voice (HardcodedSynthesiser* owner);

        /** Audio thread: the network renders the voice, then the voice gain and the
            polyphonic effects follow. Without a network (or with a channel mismatch) the
            voice stays silent.
        */
        void computeBlock (int startSample, int numSamples) override;
        void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int pitchWheel) override;
        void resetVoice() override;

        /** Gives the voice buffer one channel per routed channel of the host. */
        void prepareToPlay (double sampleRate, int blockSize) override;

    private:
        HardcodedSynthesiser* synth;
        bool startPending = false;
    };

    /** The one sound; it applies to every note, channel and velocity. */
    class Sound  : public juce::SynthesiserSound
    {
    public:
        bool appliesToNote (int) override       { return true; }
        bool appliesToChannel (int) override    { return true; }
    };

    HardcodedSynthesiser (MainController* mc, const juce::String& id, int numVoices);
    ~HardcodedSynthesiser() override;

    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Hardcoded Synthesiser"; }
    juce::String getDescription() const override            { return "A polyphonic synthesiser that uses a compiled network as sound generator."; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override;

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;

    juce::StringArray getFixedParameterIds() const override
    {
        return { "Type", "Bypassed", "ID", "Network", "Gain", "Balance", "VoiceLimit", "KillFadeTime", "IconColour" };
    }

    int getParameterOffset() const override                 { return numModulatorSynthParameters; }

    /** The chains Extra1 and Extra2 drive the network's first two modulation slots. */
    std::vector<ModulatorChain::ChainSlot>* getModulationChains() noexcept override   { return &getChainSlots(); }
    int getModulationSlotIndex (int modulationSlot) const noexcept override            { return modulationSlot + firstExtraChain; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    /** Note-ons start voices; other events reach the network voices they belong to. */
    void handleEventBeforeVoices (const OrvoEvent& e) override;

    int getNumActiveVoices() const override                 { return voices.getNumVoices(); }
    void connectionChanged() override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

    //==============================================================================
    void onVoiceReset (bool allVoices, int voiceIndex) override;
    bool shouldResetVoices() const override                 { return true; }

protected:
    void applyAttribute (int index, float newValue) override;

    Processor& asProcessor() noexcept override              { return *this; }
    juce::Array<juce::Identifier>& getAttributeIds() noexcept override  { return parameterNames; }
    void networkChanged() override;

private:
    NetworkVoiceList voices;
    ModulatorChain::ExtraModulatorRuntimeTargetSource extraModulatorSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HardcodedSynthesiser)
};

} // namespace orvo
