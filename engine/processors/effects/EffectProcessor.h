#pragma once

#include "engine/foundation/events/OrvoEvent.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/midi/MidiProcessor.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace orvo
{

//==============================================================================
/** The base of every effect of the engine.

    Effects derive from it through one of three bases that decide where they sit in the
    signal path: VoiceEffectProcessor (once per voice), MonophonicEffectProcessor (once per
    block on the summed signal) and MasterEffectProcessor (on the whole output buffer of a
    sound generator). The base owns the effect's internal modulation chains as chain slots
    and drives them; concrete effects create their slots in their constructor, end it with
    completeChainSetup() and implement only the DSP. The EffectProcessorChain calls these
    operations.
*/
class EffectProcessor  : public Processor,
                         public dummy::DummyProfiledProcessor
{
public:
    /** The colour of every effect and of the effect chain. */
    static constexpr juce::uint32 effectColour = 0xff3a6666;

    /** Monophonic and voice effects apply their DSP in blocks of at most this many samples. */
    static constexpr int subBlockSize = 64;

    /** The silence limit before the first prepareToPlay(). */
    static constexpr int defaultSilenceLimitInBlocks = 86;

    /** Samples at or below this magnitude (10^-4.5, about -90 dB) count as silence. */
    static constexpr float silenceThreshold = 0.000031622776f;

    EffectProcessor (MainController* mc, const juce::String& id, int numVoices);
    ~EffectProcessor() override;

    //==============================================================================
    juce::Colour getColour() const override                 { return juce::Colour (effectColour); }

    /** The internal chains are the effect's children, in the order of their slots. */
    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override              { return (int) chainSlots.size(); }
    int getNumOwnChains() const override                    { return (int) chainSlots.size(); }

    /** Stores the specs, sets the silence limit to 500 ms worth of blocks, finds out whether
        the owning sound generator is a send container and prepares every slot.
    */
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    //==============================================================================
    /** Resets delay lines, reverb tails and the like; nothing in the base. */
    virtual void clearEffectState()                         {}

    /** True for effects whose output may outlast their input. */
    virtual bool hasTail() const = 0;

    /** True for effects that may skip their processing while their input stays silent. */
    virtual bool canSuspendOnSilence() const                { return false; }

    /** True while the effect skips its processing because of silence. */
    virtual bool isSuspendedNow() const                     { return false; }

    /** The block step that the effect chain calls once per block. Audio thread. */
    virtual void renderNextBlock (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) = 0;

    /** Hands the event to every slot whose chain is active. Audio thread. */
    virtual void handleEvent (const OrvoEvent& e);

    //==============================================================================
    /** Creates a chain slot for an internal modulation chain; called by concrete effects in
        their constructor, before completeChainSetup(). Returns the new slot.
    */
    ModulatorChain::ChainSlot& addChainSlot (ModulatorChain::ChainDescription description);

    /** Deletes every slot with its chain and buffers. */
    void clearChainSlots();

    /** Called at the end of every concrete effect's constructor: tells the dispatch source the
        number of parameters, fixes the slot range and links the chains to the effect.
    */
    void completeChainSetup();

    /** Computes voice 0 of every slot for the range (for master and monophonic effects).
        Audio thread.
    */
    void computeAllChains (int startSample, int numSamples);

    ModulatorChain::ChainSlot* getChainSlot (int index) noexcept;
    int getNumChainSlots() const noexcept                   { return (int) chainSlots.size(); }

    bool isTailActive() const noexcept                      { return tailActive; }
    bool isInSendContainer() const noexcept                 { return inSendContainer; }
    bool areChainsFinalised() const noexcept                { return chainsFinalised; }
    int getSilenceLimitInBlocks() const noexcept            { return silenceLimitInBlocks; }

    //==============================================================================
    /** True when the range counts as silence in every channel: channels are taken in pairs
        (a lone last one alone), samples before the first 16-byte aligned one one by one, the
        rest in groups of four whose summed magnitudes (the larger of a pair's two) stay
        within the silence threshold. A range of no samples is silent. Audio-thread safe.
    */
    static bool isSilent (const juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept;

    /** The same test on raw channel data. */
    static bool isSilent (const float* const* channels, int numChannels, int startSample, int numSamples) noexcept;

protected:
    /** Every slot, for the hosts that hand them on as a whole (the network's extra chains).
        The slots do not move once completeChainSetup() has run.
    */
    std::vector<ModulatorChain::ChainSlot>& getChainSlots() noexcept    { return chainSlots; }

    /** The first and the one-past-last slot: the range every loop over the slots walks. */
    ModulatorChain::ChainSlot* begin() noexcept             { return firstSlot; }
    ModulatorChain::ChainSlot* end() noexcept               { return lastSlot; }

    /** The effect produced sound in its last block. Written on the audio thread. */
    bool tailActive = false;

    int silenceLimitInBlocks = defaultSilenceLimitInBlocks;

private:
    std::vector<ModulatorChain::ChainSlot> chainSlots;
    ModulatorChain::ChainSlot* firstSlot = nullptr;
    ModulatorChain::ChainSlot* lastSlot = nullptr;

    bool inSendContainer = false;
    bool chainsFinalised = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectProcessor)
};

} // namespace orvo
