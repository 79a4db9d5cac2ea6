#pragma once

#include "engine/foundation/events/OrvoEventBuffer.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/routing/RoutableProcessor.h"

#include <atomic>
#include <memory>
#include <vector>

namespace orvo
{

class MidiProcessorChain;
class EffectProcessorChain;

//==============================================================================
/** The base of every sound generator: so far only the start of it that the processor model
    relies on.

    It owns its four internal chains in a fixed child order (the MIDI processor chain, the
    gain and pitch modulator chains, the effect chain), its routing matrix and the event
    buffer of the current block, runs the block's events through its MIDI chain, tells its
    chains about voice starts, note-offs and voice ends, and keeps the first-voice flag of
    every voice. Voices, audio rendering and the generator's own attributes are built on top
    of this start.
*/
class ModulatorSynth  : public Processor,
                        public RoutableProcessor
{
public:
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

    /** Prepares the internal chains with the generator. */
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** The "Processor" tree followed by the "RoutingMatrix" child. */
    juce::ValueTree exportState() const override;

    /** Restores the "Processor" tree and the routing matrix. */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    /** The generator adapts nothing to a changed channel count yet. */
    void numSourceChannelsChanged() override            {}
    void numDestinationChannelsChanged() override       {}

    //==============================================================================
    MidiProcessorChain* getMidiProcessorChain() const noexcept      { return midiProcessorChain.get(); }
    ModulatorChain* getGainChain() const noexcept;
    ModulatorChain* getPitchChain() const noexcept;
    EffectProcessorChain* getEffectChain() const noexcept           { return effectChain.get(); }

    /** The gain and pitch chain slots, in that order. */
    std::vector<ModulatorChain::ChainSlot>& getChainSlots() noexcept    { return modChains; }

    /** The events of the current block, after the MIDI chain has processed them. */
    OrvoEventBuffer& getEventBuffer() noexcept                     { return eventBuffer; }

    /** The number of voices currently playing. */
    virtual int getNumActiveVoices() const                         { return numActiveVoices.load(); }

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

protected:
    /** Maintained by the voice management. */
    std::atomic<int> numActiveVoices { 0 };

private:
    OrvoEventBuffer eventBuffer;

    std::unique_ptr<MidiProcessorChain> midiProcessorChain;
    std::vector<ModulatorChain::ChainSlot> modChains;
    std::unique_ptr<EffectProcessorChain> effectChain;

    bool firstVoiceFlags[maxVoices] = {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorSynth)
};

} // namespace orvo
