#pragma once

#include "engine/foundation/events/OrvoEventBuffer.h"
#include "engine/foundation/helpers/PrefetchQueue.h"
#include "engine/foundation/threading/AudioThreadMark.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/routing/RoutableProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <bitset>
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

    /** The size of every per-voice table; voice indexes stay below it. */
    static constexpr int maxVoices = ModulatorChain::maxVoiceAmount;

    /** The capacity of the voice lists: every voice a generator can have, plus the entry
        that a saturated count writes into.
    */
    static constexpr int voiceListCapacity = maxVoices + 1;

    /** The controllers of a host's panic: All Sound Off cuts every voice, All Notes Off
        releases them.
    */
    static constexpr int allSoundOffController = 120;
    static constexpr int allNotesOffController = 123;

    /** A fixed list of voices whose count saturates at voiceListCapacity - 1, so that it holds
        every voice of a generator and never allocates on the audio thread.
    */
    struct VoiceList
    {
        /** Appends the voice unless it is listed already. */
        void insert (ModulatorSynthVoice* v) noexcept;

        /** Removes the voice; the others keep their order. */
        void remove (ModulatorSynthVoice* v) noexcept;

        bool contains (const ModulatorSynthVoice* v) const noexcept;
        void clear() noexcept                       { num.store (0, std::memory_order_relaxed); }
        int size() const noexcept                   { return num.load (std::memory_order_relaxed); }
        ModulatorSynthVoice* operator[] (int i) const noexcept  { return voices[(size_t) i]; }

    private:
        std::array<ModulatorSynthVoice*, voiceListCapacity> voices {};

        // Written by the audio thread only; the count is also read by displays on the message
        // thread (a voice counter, a filter graph asking whether voices play).
        std::atomic<int> num { 0 };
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

    /** The voice at the index, read without the synthesiser's lock: for the audio thread,
        which owns the voice array while it renders (the array changes only under the audio
        lock).
    */
    ModulatorSynthVoice* getVoiceOnAudioThread (int index) const noexcept;

    /** True for a send container, whose effects fade only their wet signal. */
    virtual bool isSendContainer() const                           { return false; }

    //==============================================================================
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
    /** The most sounds one note-on can start; the count saturates one below it. */
    static constexpr int maxSoundsToStart = 256;

    /** The capacity of the delayed-start and due-id lists; their counts saturate one below it. */
    static constexpr int maxDelayedStarts = 256;

    /** The number of synth timers a script can run. */
    static constexpr int numSynthTimers = 4;

    /** The sounds a note-on starts, in a fixed list that never allocates. */
    struct SoundList
    {
        /** Appends the sound; a full list writes past its count, so the entry is dropped
            at the next write.
        */
        void add (juce::SynthesiserSound* s) noexcept
        {
            sounds[(size_t) num] = s;
            num = juce::jmin (num + 1, maxSoundsToStart - 1);
        }

        void clear() noexcept                               { num = 0; }
        void clampSize (int maxSize) noexcept               { num = juce::jlimit (0, maxSize, num); }
        int size() const noexcept                           { return num; }
        juce::SynthesiserSound* operator[] (int i) const noexcept  { return sounds[(size_t) i]; }

    private:
        std::array<juce::SynthesiserSound*, maxSoundsToStart> sounds {};
        int num = 0;
    };

    /** How a sound starts: the event to start it with, a delay, a start offset, a fade-in,
        a fade-out point and a gain. An Empty event or a null sound means: start the sound
        with the note-on as received.
    */
    struct VoiceStartData
    {
        OrvoEvent event;
        juce::SynthesiserSound* sound = nullptr;
        double delay = 0.0;             // samples, counted from the start of the next block
        double startOffsetAdd = 0.0;    // samples added to the event's start offset
        double fadeTime = 0.0;          // fade-in seconds; 0 = none
        double stopPosition = 0.0;      // voice uptime where the voice fades out; 0 or less = none
        double gain = 1.0;
    };

    /** Chooses the sounds of a note-on and how they start (round robin, groups). */
    class SoundCollectorBase
    {
    public:
        virtual ~SoundCollectorBase() = default;

        /** The base starts the sound with the note-on as received. */
        virtual VoiceStartData getVoiceStartData (const OrvoEvent&, juce::SynthesiserSound*)   { return {}; }

        /** Sees every event before the voices do; it may mark the event as ignored. Audio thread. */
        virtual void handleEvent (OrvoEvent&)                                                   {}

        /** Samples the voice subtracts from its start position. */
        virtual int getStartOffsetCorrection (ModulatorSynthVoice*)                             { return 0; }

        virtual void collectSounds (const OrvoEvent& e, SoundList& soundsToStart) = 0;
    };

    /** Takes ownership of the collector (null: every matching sound starts) and hands back
        the previous one, so that a caller can delete it outside the locks it holds.
    */
    std::unique_ptr<SoundCollectorBase> setSoundCollector (std::unique_ptr<SoundCollectorBase> newCollector)
    {
        std::swap (soundCollector, newCollector);
        return newCollector;
    }
    SoundCollectorBase* getSoundCollector() const noexcept                      { return soundCollector.get(); }

    /** The number of voice starts that wait for their delay. */
    int getNumDelayedStarts() const noexcept            { return numDelayedStarts; }

    //==============================================================================
    /** The first timer that does not run, -1 when all run. */
    int getFreeTimerSlot() const noexcept;

    /** Starts the timer; an interval below 4 ms only stops it. Script or audio thread. */
    void startSynthTimer (int index, double intervalSeconds, int timestampOffset);
    void stopSynthTimer (int index);
    double getTimerInterval (int index) const noexcept;
    bool timerIsDue (int index, int numSamples) const noexcept;

    /** Adds the timer's events that fall into the block. Audio thread. */
    void addTimerEvents (int index, int numSamples);

    /** Renders one block of events into the internal buffer, applies gain, balance and the
        master effects and adds the result into the output through the routing matrix.
        Audio thread: no allocation, no locks.
    */
    virtual void renderSynthBlock (juce::AudioBuffer<float>& outputBuffer, const OrvoEventBuffer& inputEvents);

    /** Copies the events, runs them through the MIDI chain and aligns them to the control
        raster. Audio thread.
    */
    virtual void preprocessBuffer (const OrvoEventBuffer& inputEvents, int numSamples);

    /** On the main chain: adds MIDI start and stop events when the play head starts or stops,
        and a song-position event where a clock tick of the clock speed falls into the block.
        Audio thread.
    */
    void handleHostInfoEvents (int numSamples);

    //==============================================================================
    /* juce::Synthesiser's own note handling takes its internal lock, which blocks. These
       take none: the voices and sounds change only under the audio lock, which every render
       already holds. Audio thread.
    */

    /** Runs the note-on path for a note-on without an event id. */
    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;
    void allNotesOff (int midiChannel, bool allowTailOff) override;
    void handlePitchWheel (int midiChannel, int wheelValue) override;
    void handleController (int midiChannel, int controllerNumber, int controllerValue) override;
    void handleAftertouch (int midiChannel, int midiNoteNumber, int aftertouchValue) override;
    void handleChannelPressure (int midiChannel, int channelPressureValue) override;
    void handleSustainPedal (int midiChannel, bool isDown) override;
    void handleSostenutoPedal (int midiChannel, bool isDown) override;

    /** Handles one event at its timestamp (drops all but AllNotesOff and the lift of the
        sustain pedal while the engine is being changed). Audio thread.
    */
    virtual void handleOrvoEvent (const OrvoEvent& e);

    /** Stops nothing itself: lets the chains and the effects see the event first. Audio thread. */
    virtual void handleEventBeforeVoices (const OrvoEvent& e);

    virtual void handleNoteOn (const OrvoEvent& e);

    /** Starts a free voice for the sound (killing retriggered voices); null when none is free. */
    virtual ModulatorSynthVoice* startVoiceWithEvent (const OrvoEvent& e, juce::SynthesiserSound* sound);
    virtual void startVoice (ModulatorSynthVoice* v, juce::SynthesiserSound* sound, const OrvoEvent& e);

    /** The first inactive voice (marking retriggered voices for killing), without starting it. */
    ModulatorSynthVoice* getFreeVoice (const OrvoEvent& e);

    /** Releases the voices that play the event's id (never matched by note number). */
    virtual void noteOffForEvent (const OrvoEvent& e);

    /** Collects the sounds that apply to the note-on; returns their number. */
    virtual int gatherMatchingSounds (const OrvoEvent& e);
    virtual bool soundAppliesToEvent (juce::SynthesiserSound* sound, int midiChannel, int noteNumber, float velocity);

    /** Kills the oldest voices until more slots are free than voices are to start. */
    virtual bool enforceVoiceLimit (int numVoicesToStart);
    int killOldestVoice (bool fadeOut);
    int killVoiceAndSiblings (ModulatorSynthVoice* v, bool fadeOut);
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* sound, int midiChannel, int midiNoteNumber) const override;

    /** Flags every voice playing the note, on any channel, for killing (choke groups). */
    void killVoicesWithNoteNumber (int noteNumber);

    /** Flags every active voice for killing and starts the master effect tails. */
    virtual void killAllVoices();

    /** Fades out every active voice playing the channel (every channel for 0) with the kill
        fade. Runs on the audio thread.
    */
    void killVoicesOfChannel (int midiChannel);

    /** Resets every voice at once under the audio lock and ends the effect tails. */
    virtual void resetAllVoices();

    void renderActiveVoices (int startSample, int numSamples);
    virtual void calculateModulationValuesForVoice (ModulatorSynthVoice* v, int startSample, int numSamples);
    virtual void computeChainsBeforeVoices (int startSample, int numSamples);
    virtual void applyGainModulation (int startSample, int numSamples);
    void updateOutputPeaks (int numSamples);

    /** The left and right peaks of the last block (main synth chain only). */
    float getOutputPeak (int channel) const noexcept    { return outputPeaks[channel == 0 ? 0 : 1]; }

    /** Sets the two peaks directly (a synth group shows its children's levels this way). */
    void setOutputPeaks (float left, float right) noexcept     { outputPeaks[0] = left; outputPeaks[1] = right; }

    /** Script API: the fades of VolumeFade and PitchFade events, without an event. */
    void applyVolumeFadeToEvent (std::uint16_t eventId, int fadeTimeMilliseconds, float targetGain);
    void applyPitchFadeToEvent (std::uint16_t eventId, int fadeTimeMilliseconds, double targetPitchFactor);

    //==============================================================================
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void applyAttribute (int index, float newValue) override;

    /** Limits the voices; values below 2 give 2, the setting stays at most 256. Settings
        above 8 are scaled by the controller's voice amount multiplier.
    */
    virtual void setVoiceLimit (int newVoiceLimit);

    /** The effective limit for a setting: settings above 8 scale with the multiplier but
        never fall below 8.
    */
    static int getEffectiveVoiceLimit (int voiceLimitSetting, double multiplier) noexcept;

    int getVoiceLimit() const noexcept                  { return voiceLimit.load(); }
    int getVoiceLimitSetting() const noexcept           { return voiceLimitSetting.load(); }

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

    /** The synth whose voices play this one's sound: its group when it is in one, else itself. */
    ModulatorSynth* getPlayingSynth() noexcept;

    /** The position among the group's child synths; -1 outside a group or when not found. */
    int getIndexInGroup() const noexcept;

    /** True for a synth that neither is a group nor belongs to one. */
    bool isSoloSynth() const noexcept;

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

    /** Adds a simple envelope ("DefaultEnvelope") to the gain chain when it holds no envelope,
        so that the generator can play. Generators that need no envelope leave it empty.
    */
    virtual void ensureDefaultEnvelope();

    static constexpr const char* defaultEnvelopeId = "DefaultEnvelope";
    bool requiresGainEnvelopeToStart() const noexcept   { return requiresGainEnvelope; }

    /** False while bypassed; otherwise true when a voice plays or an effect tail rings. */
    virtual bool areVoicesActive() const;
    void setSynthBypassed (bool isBypassed) noexcept    { synthBypassed.store (isBypassed); }
    bool isSynthBypassed() const noexcept               { return synthBypassed.load(); }

    /** Script setters: a per-voice factor on the voice at that index (ignored beyond the
        voices). Called from note callbacks on the audio thread, so they look the voice up
        without the toolkit synthesiser's lock; the voices change only under the audio lock.
    */
    void setVoiceGainValue (int voiceIndex, float value);
    void setVoicePitchValue (int voiceIndex, double value);

    /** Copies pitch values into the pitch slot's scratch buffer for the voices to read. */
    void copyPitchValues (const float* values, int startSample, int numSamples) noexcept;
    void setClockSpeedExponent (int exponent) noexcept  { clockSpeedExponent = exponent; }

    /** The clock-speed exponent that switches the host clock events off. */
    static constexpr int clockOff = 4095;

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

    /** The lines of the next voices' data, queued while one voice renders: its inner loops
        fetch a few per pass. Audio thread.
    */
    PrefetchQueue& getPrefetchQueue() noexcept          { return prefetchQueue; }
    VoiceList& getPendingRemovalVoices() noexcept       { return pendingRemovalVoices; }

    /** Called by a voice that reset itself during a render pass. Audio thread. */
    void addToPendingRemoval (ModulatorSynthVoice* v) noexcept     { pendingRemovalVoices.insert (v); }

    /** Takes the voices that reset themselves off the active list. Audio thread. */
    void removePendingVoices() noexcept;

    /** The sounds that the current note-on starts; a synth group starts its children's
        voices from their lists.
    */
    SoundList& getSoundsToStart() noexcept              { return soundsToStart; }

    /** Makes the voice the most recent one and starts its index in the chains and effects,
        before the voice itself starts. Audio thread.
    */
    void prepareVoiceStart (ModulatorSynthVoice* v, const OrvoEvent& noteOn);

protected:
    void setMostRecentVoice (ModulatorSynthVoice* v) noexcept      { mostRecentVoice = v; }

    /** Calls f for every voice. The loading thread deletes and creates the voices under the
        toolkit synthesiser's lock (beside the audio lock, while the voices are killed): another
        thread walks them under that lock. The rendering thread holds the audio lock and never
        waits: it walks them as they are.
    */
    template <typename Fn>
    void forEachVoiceBesideRebuilds (Fn&& f)
    {
        if (AudioThreadMark::doesCallingThreadRenderAudio())
        {
            for (auto* v : voices)
                f (v);

            return;
        }

        const juce::ScopedLock sl (lock);

        for (auto* v : voices)
            f (v);
    }

    /** Gives every voice the factor of the current kill fade time, read beside the walk: a
        time set while the loading thread rebuilds the voices reaches the voices made after
        the setter's walk through the rebuild's own call of this once its voices are in.
    */
    void applyKillFadeFactorToVoices();

    bool pitchValuesInScratch = false;
    float midiActivity = 0.0f;
    bool killRetriggeredNote = true;
    bool requiresGainEnvelope = true;
    int clockSpeedExponent = clockOff;
    bool lastPlayState = false;

private:
    /** One step of the voice's prefetch, with its modulation state at the step that can reach it. */
    void prefetchVoice (const ModulatorSynthVoice& v, int step, PrefetchQueue& queue) const noexcept;

    void endMasterEffectTails();
    void renderRange (int startSample, int numSamples);
    void startDelayedVoices (std::uint16_t eventId);
    void applyStartData (ModulatorSynthVoice* v, const VoiceStartData& data);
    void removeDelayedStartsWithId (std::uint16_t eventId) noexcept;
    bool isDueId (std::uint16_t eventId) const noexcept;
    void resetSynthStateAfterKill (bool shouldBeBypassed);

    OrvoEventBuffer eventBuffer;

    juce::AudioBuffer<float> internalBuffer;
    juce::AudioBuffer<float> blockBuffers[2];

    VoiceList activeVoices, pendingRemovalVoices;
    PrefetchQueue prefetchQueue;
    // Editors on the message thread ask whether there is one (they never read the voice).
    std::atomic<ModulatorSynthVoice*> mostRecentVoice { nullptr };

    std::atomic<float> gain { 0.25f };
    std::atomic<float> balance { 0.0f };
    std::atomic<float> leftBalanceGain { 1.0f };
    std::atomic<float> rightBalanceGain { 1.0f };
    std::atomic<float> killFadeTime { 20.0f };
    // Set on the message thread, read by the note-ons of the audio thread.
    std::atomic<int> voiceLimitSetting { -1 };
    std::atomic<int> voiceLimit { 0 };

    juce::Colour iconColour { 0x00000000 };
    juce::BigInteger disabledChains;
    bool chainsFinalised = false;
    std::atomic<bool> synthBypassed { false };
    ModulatorSynthGroup* group = nullptr;

    std::unique_ptr<MidiProcessorChain> midiProcessorChain;
    std::vector<ModulatorChain::ChainSlot> modChains;
    std::unique_ptr<EffectProcessorChain> effectChain;

    bool firstVoiceFlags[maxVoices] = {};

    // The sustain pedal of each MIDI channel (1..16); the base class keeps its own copy
    // private and behind its lock.
    std::bitset<17> sustainPedalsDown;

    SoundList soundsToStart;
    std::unique_ptr<SoundCollectorBase> soundCollector;
    std::array<VoiceStartData, maxDelayedStarts> delayedStarts {};
    int numDelayedStarts = 0;
    std::array<std::uint16_t, maxDelayedStarts> dueIds {};
    int numDueIds = 0;
    int currentBlockSize = 0;
    std::atomic<double> timerIntervals[numSynthTimers] {};
    std::atomic<double> nextTimerTimes[numSynthTimers] {};
    std::atomic<bool> anyTimerStarted { false };
    float outputPeaks[2] = {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorSynth)
};

} // namespace orvo
