#pragma once

#include "engine/foundation/helpers/PrefetchQueue.h"
#include "engine/foundation/helpers/LargePageArena.h"
#include "engine/processors/modulators/Modulator.h"

namespace orvo
{

/** The base of modulators that render one block of control-rate values per voice and block
    (simple, AHDSR, table and script envelopes, ...), with per-voice state, an optional
    monophonic mode and a count of held notes.

    A monophonic envelope computes its block once with the first voice rendered in a block;
    every other voice of that block reuses those values.
*/
class EnvelopeModulator  : public Modulator,
                           public VoiceModulation,
                           public TimeModulation
{
public:
    enum Parameters
    {
        Monophonic = 0,
        Retrigger,
        numParameters
    };

    /** The per-voice state record of an envelope; each type derives its own. The records
        live in the large-page arena, beside the voices that read them every block.
    */
    struct ModulatorState  : public LargePageArena::Allocated
    {
        explicit ModulatorState (int voice) : voiceIndex (voice) {}
        virtual ~ModulatorState() = default;

        int voiceIndex;

        JUCE_LEAK_DETECTOR (ModulatorState)
    };

    /** The MIDI notes held while the envelope runs monophonic. */
    struct HeldNoteSet
    {
        static constexpr int numNotes = 128;

        void noteOn (int noteNumber) noexcept;
        void noteOff (int noteNumber) noexcept;
        void clear() noexcept;
        int getNumPressedKeys() const noexcept      { return count; }

    private:
        bool notes[numNotes] = {};

        // Wide enough for all 128 notes at once (a signed byte would wrap at the last one).
        int16_t count = 0;
    };

    //==============================================================================
    EnvelopeModulator (MainController* mc, const juce::String& processorId, int voiceAmount, int modulationMode);
    ~EnvelopeModulator() override;

    /** Keeps the held notes while monophonic; an AllNotesOff stops every voice. Audio thread;
        every envelope type calls this base part.
    */
    void handleEvent (const OrvoEvent& e) override;

    /** True while the voice's envelope has not ended. */
    virtual bool isPlaying (int voiceIndex) const = 0;

    virtual void reset (int voiceIndex);

    /** A new per-voice state. */
    virtual ModulatorState* createState (int voiceIndex) const = 0;

    /** Computes (or, for a monophonic envelope, reuses) the voice's block and folds it into
        the target. Audio thread: no allocation, no locks.
    */
    void render (int voiceIndex, float* target, float* scratch, int startSample, int numSamples);

    /** Computes the monophonic block of the range (as voice 0) and folds it into the target.
        The chain's monophonic pass runs once per range before any voice, so there is nothing
        to reuse yet: the first voices of the last block say nothing about this range.
    */
    void renderMonophonic (float* target, float* scratch, int startSample, int numSamples);

    /** True, with the value, when every value of the voice's next block is that one value
        and computing the block changes nothing (a held sustain): the chain then folds one
        value instead of a block. False for a monophonic envelope, whose block other voices
        reuse. Audio thread.
    */
    bool getConstantBlockValue (int voiceIndex, float& value) const noexcept
    {
        return ! monophonic && getHeldConstantValue (voiceIndex, value);
    }

    /** Asks the cache for the voice's state, which its next block reads. Changes nothing. */
    void prefetchVoiceState (int voiceIndex, PrefetchQueue& queue) const noexcept
    {
        if (juce::isPositiveAndBelow (voiceIndex, states.size()))
            queue.range (states.getUnchecked (voiceIndex), CachePrefetch::lineSize);
    }

    /** True when the flag is set or the envelope was made for one voice. */
    bool isMonophonic() const noexcept      { return monophonic || getVoiceCount() == 1; }
    int getNumPressedKeys() const noexcept  { return heldNotes.getNumPressedKeys(); }
    bool shouldRetrigger() const noexcept   { return retrigger; }

    //==============================================================================
    float getAttribute (int parameterIndex) const override;
    float getDefaultValue (int parameterIndex) const override;
    int getNumChildProcessors() const override      { return 0; }
    void prepareToPlay (double newSampleRate, int samplesPerBlock) override;
    juce::Path getIcon() const override;
    void resetVoiceHook (bool flag, int voiceIndex) override;

    /** Returns 1; each type starts its state itself. */
    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;

    bool shouldUpdateDisplay() const override;
    Processor* getProcessor() override      { return this; }

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

protected:
    void applyAttribute (int parameterIndex, float newValue) override;

    /** See getConstantBlockValue(): types whose state can hold still say so here. */
    virtual bool getHeldConstantValue (int /*voiceIndex*/, float& /*value*/) const noexcept  { return false; }

    juce::OwnedArray<ModulatorState> states;
    std::unique_ptr<ModulatorState> monophonicState;
    bool monophonic = false;
    bool retrigger = true;
    HeldNoteSet heldNotes;
    juce::AudioBuffer<float> monophonicValues;

private:
    /** True when this render must copy the block the first voice computed. */
    bool shouldReuseMonophonicValues (int voiceIndex) const;

    /** Computes the voice's block, keeps it as the monophonic block when asked, and folds it
        into the target.
    */
    void computeBlock (int voiceIndex, float* target, float* scratch, int startSample, int numSamples, bool keepMonophonicValues);

    /** Lets the parent chain re-sort this envelope, with the voices killed first. */
    void notifyParentChainOfMonophonicChange();

    JUCE_DECLARE_WEAK_REFERENCEABLE (EnvelopeModulator)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeModulator)
};

} // namespace orvo
