#pragma once

#include "engine/processors/base/Processor.h"
#include "engine/processors/chains/Chain.h"
#include "engine/processors/effects/EffectProcessorChainFactoryType.h"
#include "engine/processors/effects/MasterEffectProcessor.h"
#include "engine/processors/effects/MonophonicEffectProcessor.h"
#include "engine/processors/effects/VoiceEffectProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace orvo
{

//==============================================================================
/** The effects of one sound generator, kept in three lists by kind (voice, monophonic and
    master effects).

    The chain tells its effects about voices and events, runs the voice effects inside each
    voice, the monophonic effects once per block and the master effects over the generator's
    whole buffer, and keeps the master effects' tails alive when the generator is bypassed.
    Its EffectChainHandler adds, removes and moves effects; rendering reads the lists without
    locking because every change of a live chain happens under the audio lock.
*/
class EffectProcessorChain  : public Processor,
                              public Chain
{
public:
    /** The length of the master-effect tail fade in seconds. */
    static constexpr double tailLengthSeconds = 0.12;

    //==============================================================================
    /** Adds, removes and moves the effects of the chain. */
    class EffectChainHandler  : public Chain::Handler
    {
    public:
        explicit EffectChainHandler (EffectProcessorChain* handledChain);
        ~EffectChainHandler() override;

        /** Adds the effect before the sibling of the same kind (at the end without one). The
            chain takes ownership. Message, script or loading thread.
        */
        void add (Processor* newProcessor, Processor* siblingToInsertBefore) override;

        void remove (Processor* processorToBeRemoved, bool deleteProcessor = true) override;

        Processor* getProcessor (int processorIndex) override;
        const Processor* getProcessor (int processorIndex) const override;

        /** Moves a master effect by delta places (clamped); other effects don't move. */
        void moveProcessor (Processor* processorInChain, int delta) override;

        int getNumProcessors() const override;

        /** Deletes every effect at once. */
        void clear() override;

    private:
        EffectProcessorChain* chain;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectChainHandler)
    };

    //==============================================================================
    EffectProcessorChain (Processor* parentProcessor, const juce::String& id, int numVoices);
    ~EffectProcessorChain() override;

    //==============================================================================
    juce::Identifier getType() const override;
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Colour getColour() const override;

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    float getAttribute (int) const override                             { return 1.0f; }
    void applyAttribute (int, float) override                           {}

    /** Prepares every effect, grows the dry buffer and sets the tail length. */
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** Voice effects first, then monophonic, then master effects. */
    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override;

    //==============================================================================
    Processor* getParentProcessor() override                { return parentProcessor; }
    const Processor* getParentProcessor() const override    { return parentProcessor; }
    Chain::Handler* getHandler() override                   { return &handler; }
    const Chain::Handler* getHandler() const override       { return &handler; }
    void setFactoryType (std::unique_ptr<FactoryType> newFactoryType) override;
    FactoryType* getFactoryType() const override            { return factoryType.get(); }

    //==============================================================================
    // Audio thread: no allocation, no locks.

    /** Hands the event to every active effect. */
    void handleEvent (const OrvoEvent& e);

    /** Runs the voice effects (or the custom voice order) on one voice's buffer. */
    void renderVoice (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples);

    /** Computes the monophonic chains of every active voice effect. */
    void renderMonophonicChainsOfVoiceEffects (int startSample, int numSamples);

    /** The block step of every active effect (monophonic effects render here). */
    void renderNextBlock (juce::AudioSampleBuffer& buffer, int startSample, int numSamples);

    /** Runs the master effects (or the custom master order) over the generator's whole buffer
        and counts the tail fade down.
    */
    void renderMasterEffects (juce::AudioSampleBuffer& buffer);

    void startVoice (int voiceIndex, const OrvoEvent& e);
    void stopVoice (int voiceIndex);
    void resetVoice (int voiceIndex);

    //==============================================================================
    /** True while the master effects' tail fade counts down. */
    bool hasTailingMasterEffects() const noexcept           { return tailCountdown > 0; }

    /** True when an active voice effect with a tail still sounds. */
    bool hasTailingPolyEffects() const;

    /** True when a master effect with a tail, neither bypassed nor faded out, gave out sound
        in its last block. Audio thread.
    */
    bool areMasterTailsSounding() const noexcept;

    /** Fades the master effects out over the tail length when one of them has a tail;
        called by the owning generator when it is bypassed.
    */
    void startMasterEffectTails();

    /** Every master effect takes its bypass state again; the tail countdown ends. */
    void resetMasterEffectFades();

    /** Resets the fades and clears the state of every master effect with a tail. */
    void killMasterEffects();

    /** Voice effects added later copy the flag; it also makes renderNextBlock() compute the
        voice effects' monophonic chains.
    */
    void setComputeVoiceZeroInMonophonicPass (bool shouldCompute) noexcept  { computeVoiceZeroInMonophonicPass = shouldCompute; }

    /** Sets a render order for the master effects (or the voice effects) from indexes into
        that kind's list and bypasses every effect of the kind that is not in it; an empty list
        drops the custom order. Message or script thread.
    */
    void setCustomOrder (bool forMasterEffects, const juce::Array<int>& effectIndexes);

    //==============================================================================
    const juce::Array<VoiceEffectProcessor*>& getVoiceEffects() const noexcept            { return voiceEffects; }
    const juce::Array<MonophonicEffectProcessor*>& getMonophonicEffects() const noexcept  { return monophonicEffects; }
    const juce::Array<MasterEffectProcessor*>& getMasterEffects() const noexcept          { return masterEffects; }
    const juce::OwnedArray<EffectProcessor>& getAllEffects() const noexcept                { return allEffects; }

    int getTailLength() const noexcept                      { return tailLength; }
    int getTailCountdown() const noexcept                   { return tailCountdown; }
    juce::AudioSampleBuffer& getDryBuffer() noexcept        { return dryBuffer; }

private:
    friend class EffectChainHandler;

    /** The kind list of the effect without its owned pointers. */
    void removeFromLists (EffectProcessor* effect);

    bool computeVoiceZeroInMonophonicPass = false;
    int tailCountdown = -1;
    int tailLength = 22050;
    juce::AudioSampleBuffer dryBuffer { 2, 0 };

    EffectChainHandler handler;

    juce::Array<VoiceEffectProcessor*> voiceEffects;
    juce::Array<MasterEffectProcessor*> masterEffects;
    juce::Array<MonophonicEffectProcessor*> monophonicEffects;

    juce::Array<MasterEffectProcessor*> customMasterOrder;
    juce::Array<VoiceEffectProcessor*> customVoiceOrder;
    bool useCustomMasterOrder = false;
    bool useCustomVoiceOrder = false;

    juce::OwnedArray<EffectProcessor> allEffects;

    Processor* parentProcessor;
    std::unique_ptr<FactoryType> factoryType;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectProcessorChain)
};

} // namespace orvo
