#pragma once

#include "engine/foundation/events/OrvoEventBuffer.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/routing/RoutableProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace orvo
{

class MidiProcessorChain;
class EffectProcessorChain;
class ModulatorSynthVoice;
class ModulatorSynthGroup;

//==============================================================================
/** The base of every sound generator of the module tree.

    A JUCE synthesiser owning ModulatorSynthVoices, a processor with four internal chains in a
    fixed child order (the MIDI processor chain, the gain and pitch modulator chains, the
    effect chain) and a routing matrix that maps its internal multichannel buffer onto the
    parent's channels. It keeps the attributes every generator shares (gain, balance, voice
    limit, kill fade), the event buffer of the current block, the voice lists of the render
    pass and the first-voice flag of every voice.
*/
class ModulatorSynth  : public juce::Synthesiser,
                        public Processor,
                        public RoutableProcessor
{
public:
    /** The attribute indexes of every sound generator. */
    enum Parameters
    {
        Gain = 0,
        Balance,
        VoiceLimit,
        KillFadeTime,
        numModulatorSynthParameters
    };

    /** The capacity of the voice lists; their counts saturate one below it. */
    static constexpr int voiceListCapacity = 256;

    /** A fixed list of voices whose count saturates at voiceListCapacity - 1, so that it never
        allocates on the audio thread.
    */
    struct VoiceList
    {
        /** Appends the voice unless it is listed already. */
        void insert (ModulatorSynthVoice* v) noexcept;

        /** Removes the voice by moving the last entry into its place. */
        void remove (ModulatorSynthVoice* v) noexcept;

        bool contains (const ModulatorSynthVoice* v) const noexcept;
        void clear() noexcept                       { num = 0; }
        int size() const noexcept                   { return num; }
        ModulatorSynthVoice* operator[] (int i) const noexcept  { return voices[(size_t) i]; }

    private:
        std::array<ModulatorSynthVoice*, voiceListCapacity> voices {};
        int num = 0;
    };

    /** The child indexes of the internal chains; several queries rely on this order. */
    enum InternalChains
    {
        MidiProcessorChainIndex = 0,
        GainModulation,
        PitchModulation,
        EffectChainIndex,
        numInternalChains
    };

    /** The size of every per-voice table; voice indexes stay below it. */
    static constexpr int maxVoices = ModulatorChain::maxVoiceAmount;

    /** Creates the four internal chains with this generator as their parent. */
    ModulatorSynth (MainController* mc, const juce::String& id, int numVoices);
    ~ModulatorSynth() override;

    //==============================================================================
    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override          { return numInternalChains; }
    int getNumOwnChains() const override                { return numInternalChains; }

    /** Prepares the buffers, voices and chains under the audio lock while live. */
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** The "Processor" tree followed by the "RoutingMatrix" child. */
    juce::ValueTree exportState() const override;

    /** Restores the "Processor" tree and the routing matrix. */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    /** The internal buffer and every routable effect follow the source channel count. */
    void numSourceChannelsChanged() override;

    /** Every routable effect follows the source channel count. */
    void numDestinationChannelsChanged() override;

    /** Starts or resets the effect tails, then has the kill-state handler kill the voices
        before the generator counts as bypassed on the sample-loading thread.
    */
    void setBypassed (bool shouldBeBypassed, dispatch::DispatchType dispatchType) override;

    /** Resets the effect tails and kills the voices as a bypass change would. */
    void resetSynthState();

    /** Resets the voice in the enveloped chains (flag off), then forwards the hook. */
    void resetVoiceHook (bool flag, int voiceIndex) override;

    ProcessorDocumentation* createDocumentation() const override;

    /** The colour of the default interface style (no other style exists yet). */
    juce::Colour getColour() const override             { return juce::Colour (0xff414141); }

    //==============================================================================
    MidiProcessorChain* getMidiProcessorChain() const noexcept      { return midiProcessorChain.get(); }
    ModulatorChain* getGainChain() const noexcept;
    ModulatorChain* getPitchChain() const noexcept;
    EffectProcessorChain* getEffectChain() const noexcept           { return effectChain.get(); }

    /** The gain and pitch chain slots, in that order. */
    std::vector<ModulatorChain::ChainSlot>& getChainSlots() noexcept    { return modChains; }

    /** The events of the current block, after the MIDI chain has processed them. */
    OrvoEventBuffer& getEventBuffer() noexcept                     { return eventBuffer; }

    /** Active voices minus the voices that reset themselves in the current pass. */
    virtual int getNumActiveVoices() const;

    /** True for a send container, whose effects fade only their wet signal. */
    virtual bool isSendContainer() const                           { return false; }

    //==============================================================================
    /** The event step of a block: copies the block's events, runs them through the MIDI
        chain and hands every event that is not ignored to the gain and pitch chains and the
        effect chain. Called before any voice renders. Audio thread: no allocation, no locks.
    */
    void processEventBuffer (const OrvoEventBuffer& inputEvents, int numSamples);

    /** At a voice start: starts the voice in the gain and pitch chains and the effect chain.
        Audio thread.
    */
    void startVoiceInChains (int voiceIndex, const OrvoEvent& noteOn);

    /** At a voice's note-off: stops the voice in the chains. Audio thread. */
    void stopVoiceInChains (int voiceIndex);

    /** When a voice has ended: resets the voice in the chains. Audio thread. */
    void resetVoiceInChains (int voiceIndex);

    //==============================================================================
    /** Set by the render loop before each voice of a block renders: true for the first voice
        rendered in the block, false for every later one. Audio thread.
    */
    void setVoiceIsFirstInBlock (int voiceIndex, bool isFirstVoice) noexcept;

    /** True when the voice was the first one rendered in the current block; false for other
        voices and for indexes outside the generator's voices. Monophonic envelopes read it
        to let only that voice compute the shared values. Audio thread.
    */
    bool isFirstVoiceInBlock (int voiceIndex) const noexcept;

    //==============================================================================
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void applyAttribute (int index, float newValue) override;

    /** Limits the voices; values below 2 give 2, the setting stays at most 256. */
    virtual void setVoiceLimit (int newVoiceLimit);

    /** The effective limit for a setting: settings above 8 scale with the multiplier but
        never fall below 8.
    */
    static int getEffectiveVoiceLimit (int voiceLimitSetting, double multiplier) noexcept;

    int getVoiceLimit() const noexcept                  { return voiceLimit; }
    int getVoiceLimitSetting() const noexcept           { return voiceLimitSetting; }

    /** Stores the kill fade time and gives every voice the matching per-sample factor. */
    void setKillFadeTime (float milliseconds);

    /** The per-sample factor that takes a voice to -60 dB in the given time. */
    static float getKillFadeFactor (float milliseconds, double sampleRate) noexcept;

    void setGain (float newGain) noexcept               { gain.store (newGain); }
    float getGain() const noexcept                      { return gain.load(); }

    /** Stores the balance (-1..1) and the two derived channel factors. */
    void setBalance (float newBalance) noexcept;
    float getBalance() const noexcept                   { return balance.load(); }

    /** The balance factor of channel 0 (left) or 1 (right). */
    float getBalanceGain (int channel) const noexcept;

    /** The equal-power factor of a balance of -100..100 for the left or right side. */
    static float getBalanceFactor (float balance100, bool isLeft) noexcept;

    /** Stores the colour and tells the processor's listeners. */
    void setIconColour (juce::Colour newColour);
    juce::Colour getIconColour() const noexcept         { return iconColour; }

    void setChainDisabled (int chainIndex, bool shouldBeDisabled) noexcept  { disabledChains.setBit (chainIndex, shouldBeDisabled); }
    bool isChainDisabled (int chainIndex) const noexcept                    { return disabledChains[chainIndex]; }

    /** Called by concrete generators after their own construction: clears the disabled
        chains and marks the chains as finalised.
    */
    void completeChainSetup();
    bool areChainsFinalised() const noexcept            { return chainsFinalised; }

    //==============================================================================
    /** Makes the generator a child of a synth group. */
    void setGroup (ModulatorSynthGroup* newGroup);
    ModulatorSynthGroup* getGroup() const noexcept      { return group; }
    bool isInGroup() const noexcept                     { return group != nullptr; }

    //==============================================================================
    double getSampleRate() const noexcept               { return Processor::getSampleRate(); }

    /** Removes every voice (the sampler rebuilds its voices with it). */
    void deleteAllVoices();

    /** Clears the internal buffer. */
    virtual void clearInternalBuffer()                  { internalBuffer.clear(); }
    juce::AudioBuffer<float>& getInternalBuffer() noexcept     { return internalBuffer; }

    /** Sets the voice's kill flag when retriggered notes are killed. */
    virtual void markVoiceForKilling (ModulatorSynthVoice* v);
    void setKillRetriggeredNote (bool shouldKill) noexcept  { killRetriggeredNote = shouldKill; }

    /** Whether voices may start without an envelope in the gain chain. */
    virtual bool isReadyToPlay() const                  { return true; }
    bool requiresGainEnvelopeToStart() const noexcept   { return requiresGainEnvelope; }

    /** False while bypassed; otherwise true when a voice plays or an effect tail rings. */
    virtual bool areVoicesActive() const;
    void setSynthBypassed (bool isBypassed) noexcept    { synthBypassed.store (isBypassed); }

    /** Script setters: a per-voice factor on the voice at that index (ignored beyond the
        voices).
    */
    void setVoiceGainValue (int voiceIndex, float value);
    void setVoicePitchValue (int voiceIndex, double value);

    /** Copies pitch values into the pitch slot's scratch buffer for the voices to read. */
    void copyPitchValues (const float* values, int startSample, int numSamples) noexcept;
    void setClockSpeedExponent (int exponent) noexcept  { clockSpeedExponent = exponent; }

    //==============================================================================
    /** The gain slot's per-sample values, null when the gain is constant for the block. */
    const float* getVoiceGainValues() const noexcept;
    float getConstantVoiceGain() const noexcept;

    /** The pitch values the voices read (scratch buffer or per-sample values; null when constant). */
    const float* getPitchValues() const noexcept;
    float getConstantPitchModValue() const noexcept;

    ModulatorSynthVoice* getMostRecentVoice() const noexcept   { return mostRecentVoice; }
    bool isLastStartedVoice (const ModulatorSynthVoice* v) const noexcept  { return v == mostRecentVoice; }
    float getMidiActivity() const noexcept              { return midiActivity; }
    float* getBlockBufferData() noexcept                { return blockBuffers[0].getWritePointer (0); }

    /** The voice limit plus the voices pending removal minus the active voices. */
    int getNumFreeVoices() const noexcept;

    VoiceList& getActiveVoices() noexcept               { return activeVoices; }
    VoiceList& getPendingRemovalVoices() noexcept       { return pendingRemovalVoices; }

    /** Called by a voice that reset itself during a render pass. Audio thread. */
    void addToPendingRemoval (ModulatorSynthVoice* v) noexcept     { pendingRemovalVoices.insert (v); }

protected:
    void setMostRecentVoice (ModulatorSynthVoice* v) noexcept      { mostRecentVoice = v; }

    bool pitchValuesInScratch = false;
    float midiActivity = 0.0f;
    bool killRetriggeredNote = true;
    bool requiresGainEnvelope = true;
    int clockSpeedExponent = 4095;

private:
    void applyKillFadeFactorToVoices();
    void resetSynthStateAfterKill (bool shouldBeBypassed);

    OrvoEventBuffer eventBuffer;

    juce::AudioBuffer<float> internalBuffer;
    juce::AudioBuffer<float> blockBuffers[2];

    VoiceList activeVoices, pendingRemovalVoices;
    ModulatorSynthVoice* mostRecentVoice = nullptr;

    std::atomic<float> gain { 0.25f };
    std::atomic<float> balance { 0.0f };
    std::atomic<float> leftBalanceGain { 1.0f };
    std::atomic<float> rightBalanceGain { 1.0f };
    std::atomic<float> killFadeTime { 20.0f };
    int voiceLimitSetting = -1;
    int voiceLimit = 0;

    juce::Colour iconColour { 0x00000000 };
    juce::BigInteger disabledChains;
    bool chainsFinalised = false;
    std::atomic<bool> synthBypassed { false };
    ModulatorSynthGroup* group = nullptr;

    std::unique_ptr<MidiProcessorChain> midiProcessorChain;
    std::vector<ModulatorChain::ChainSlot> modChains;
    std::unique_ptr<EffectProcessorChain> effectChain;

    bool firstVoiceFlags[maxVoices] = {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorSynth)
};

} // namespace orvo
