#pragma once

#include "engine/foundation/notification/LockfreeAsyncUpdater.h"
#include "engine/foundation/notification/SuspendableTimer.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/main_controller/SafeFunctionCall.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/services/NonRealtimeProcessor.h"
#include "engine/modules/sampler/SamplerTimestretch.h"
#include "engine/modules/sampler/TimestretchOptions.h"
#include "engine/processors/base/LookupTableProcessor.h"
#include "engine/processors/documentation/ProcessorDocumentation.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/project/pools/ModulatorSamplerSoundPool.h"
#include "engine/project/pools/PooledFileReference.h"
#include "engine/sampler/codec/PemraSampleBuffer.h"
#include "engine/sampler/sampler/EnvelopeFilterBank.h"
#include "engine/sampler/sampler/ModulatorSamplerSound.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

namespace orvo
{

class SampleMap;
class ModulatorSamplerVoice;
class ComplexGroupManager;

//==============================================================================
/** The disk-streaming sampler: a sound generator whose sounds are the samples of one sample
    map and whose voices stream them from their preload buffers and then from disk.

    It owns the sample map, the microphone-position records, the shared scratch buffers of
    its voices and the group-selection state that decides which sounds a note-on starts
    (round robin, group masks, crossfade groups, repeat modes). Every change of its sounds,
    voices or streaming buffers runs through killAllVoicesAndCall(), on the sample-loading
    thread once the voices are silent.
*/
class ModulatorSampler  : public ModulatorSynth,
                          public LookupTableProcessor,
                          public SuspendableTimer::Manager,
                          public NonRealtimeProcessor,
                          public ModulatorSamplerSoundPool::ReloadableSampler,
                          public MainController::SampleManager::StreamingSampler
{
public:
    /** The attribute indexes after the base's. */
    enum Parameters
    {
        PreloadSize = ModulatorSynth::numModulatorSynthParameters,
        BufferSize,
        VoiceAmount,
        RRGroupAmount,
        SamplerRepeatMode,
        PitchTracking,
        OneShot,
        CrossfadeGroups,
        Purged,
        Reversed,
        UseStaticMatrix,
        LowPassEnvelopeOrder,
        Timestretching,
        numModulatorSamplerParameters
    };

    /** The child indexes of the two chains that follow the base's four. */
    enum SamplerChains
    {
        SampleStartModulation = ModulatorSynth::numInternalChains,
        CrossFadeModulation,
        numSamplerChains
    };

    /** What a new note-on does to the voices that already play its note number. */
    enum class RepeatMode
    {
        KillNote = 0,           ///< the older voice fades out fast
        NoteOff,                ///< the older voice gets a note-off
        DoNothing,              ///< the older voice plays on
        KillSecondOldestNote    ///< only the most recent older voice plays on
    };

    /** The kind of processor change sent when sounds, voices or buffers changed. */
    static constexpr int soundsChanged = 4;

    static constexpr int maxVoiceAmount = 256;
    static constexpr int maxMicPositions = 8;
    static constexpr int numCrossfadeTables = 8;
    static constexpr int maxGroups = 64;
    static constexpr int maxGroupGains = 256;     ///< one per possible "RRGroup" value
    static constexpr int maxEventGroupEntries = 64;
    static constexpr int defaultPreloadSize = 8192;
    static constexpr int defaultBufferSize = 4096;
    static constexpr int minVoiceLimit = 2;

    //==============================================================================
    /** One microphone position: whether it plays, its gain and its name. */
    struct ChannelData  : public RestorableObject
    {
        /** A "channelData" tree: "enabled", "level" in decibels (-100 for silence), "suffix". */
        juce::ValueTree exportState() const override;

        /** Reads the three properties; a level of -100 dB or less restores as gain 0. */
        void restoreState (const juce::ValueTree& previouslyExportedState) override;

        std::atomic<bool> enabled { true };     // read by the loading and audio threads
        float level = 1.0f;
        juce::String suffix;
    };

    /** Which groups may play: a mask of groups 0..63, or the current round-robin group. */
    struct GroupState
    {
        /** Sets or clears bit group (0..63); other indexes are ignored. */
        void setBit (int group, bool shouldBeSet) noexcept;
        bool isBitSet (int group) const noexcept;
        bool isMaskClear() const noexcept       { return mask == 0; }

        std::uint64_t mask = 0;
        bool roundRobin = true;
        std::uint8_t numActiveGroups = 0;
        std::uint8_t currentGroup = 1;
    };

    /** The group state that a script set for one note-on, keyed by its event id. */
    struct EventGroupEntry
    {
        std::uint16_t eventId = 0;
        GroupState state;
    };

    /** Holds back the refreshes that deleting sounds causes until the outermost guard ends,
        so that a series of deletions refreshes once.
    */
    class UpdateDeferral
    {
    public:
        explicit UpdateDeferral (ModulatorSampler* s);
        ~UpdateDeferral();

    private:
        juce::WeakReference<ModulatorSampler> sampler;
        bool previousValue = false;

        JUCE_DECLARE_NON_COPYABLE (UpdateDeferral)
    };

    /** Walks the sounds under the read side of the sound lock, taken by a single attempt.
        While another thread writes, it yields nothing (the writer itself sees every sound).
        Any thread; audio-thread safe.
    */
    class SoundIterator
    {
    public:
        explicit SoundIterator (const ModulatorSampler* s);
        ~SoundIterator();

        /** The next sound, or null at the end. */
        ModulatorSamplerSound* getNextSound() noexcept;

        /** Whether the iteration sees the sounds at all. */
        bool canIterate() const noexcept        { return sampler != nullptr; }

        void reset() noexcept                   { index = 0; }

    private:
        const ModulatorSampler* sampler = nullptr;
        bool heldReadCount = false;
        int index = 0;

        JUCE_DECLARE_NON_COPYABLE (SoundIterator)
    };

    /** Applies the enabled flags of the microphone positions to every sound on the message
        thread: a disabled position unloads its samples, an enabled one loads them again.
    */
    class AsyncPurger  : public LockfreeAsyncUpdater,
                         private juce::Timer
    {
    public:
        /** The wait between two looks at a sound pool that is busy loading. */
        static constexpr int busyPoolRetryMs = 100;

        explicit AsyncPurger (ModulatorSampler& s)  : sampler (s) {}
        ~AsyncPurger() override                     { stopTimer(); }

        /** Applies the positions, or waits while the map's sound pool is loading. */
        void handleAsyncUpdate() override;

    private:
        void timerCallback() override;

        ModulatorSampler& sampler;
    };

    /** The sound collector that sorts the sounds by round-robin group. */
    class GroupedRoundRobinCollector;

    /** The module's reference text. */
    class Documentation  : public ProcessorDocumentation
    {
    public:
        Documentation();
    };

    //==============================================================================
    ModulatorSampler (MainController* mc, const juce::String& id, int numVoices);
    ~ModulatorSampler() override;

    juce::Identifier getType() const override       { return getClassType(); }
    static juce::Identifier getClassType()          { return "StreamingSampler"; }
    juce::String getName() const override           { return "Sampler"; }
    juce::String getDescription() const override    { return "The main sampler class of ORVO."; }
    juce::Colour getColour() const override         { return juce::Colour (0xff884b29).brighter(); }

    ProcessorDocumentation* createDocumentation() const override;
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    //==============================================================================
    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override      { return numSamplerChains; }
    int getNumOwnChains() const override            { return numSamplerChains; }

    ModulatorChain* getSampleStartChain() const noexcept;
    ModulatorChain* getCrossFadeChain() const noexcept;

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void applyAttribute (int index, float newValue) override;

    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    void onSuspendStateChanged (bool isSuspended) override;
    void nonRealtimeModeChanged (bool isNonRealtime) override;

    //==============================================================================
    /** Runs a change of the sounds, voices or streaming buffers: at once on the calling thread
        when that is the sample-loading thread (or the scripting thread, unless restricted)
        and it holds the sample lock or the sampler is not live; otherwise on the
        sample-loading thread after the kill-state handler has killed the voices. Answers
        whether it ran before returning.
    */
    bool killAllVoicesAndCall (const SafeFunctionCall::Function& f, bool restrictToSampleLoadingThread = true);

    /** Queues the function behind the sampler's deferred functions that still wait, or runs
        it now (answering true) when none wait.
    */
    bool runBehindQueuedJobs (const SafeFunctionCall::Function& f);

    //==============================================================================
    SampleMap* getSampleMap() const noexcept        { return sampleMap.get(); }

    /** Every iteration over the sounds reads it; loads and clears write it. */
    SpinReadWriteLock& getSoundLock() const noexcept    { return soundLock; }

    /** Set for the duration of a load, a clear or the destructor. */
    bool isBusy() const noexcept                    { return busy.load(); }
    void setBusy (bool isNowBusy) noexcept          { busy.store (isNowBusy); }

    /** Set by UpdateDeferral; sound deletions then skip their refreshes. */
    bool isDelayingUpdates() const noexcept         { return delayUpdates; }

    /** Loads a map from the sample-map pool unless it is the one loaded; on the calling thread. */
    void loadSampleMap (const PooledFileReference& reference);

    /** Deferred: clears the sampler and loads the current map's reference again. */
    void reloadSampleMap() override;

    /** Deferred (sample-loading or scripting thread): loads a copy of the tree. */
    void loadSampleMapFromValueTree (const juce::ValueTree& tree);

    /** Under the busy flag and the sound write lock: deletes the sounds and clears the map. */
    void clearSampleMap (dispatch::DispatchType notification);

    /** Resets the voices and removes every sound under the sound write lock and the sample lock. */
    void deleteAllSounds();

    /** Resets the voices that play the sound at the index and removes it. */
    void deleteSound (int index);

    /** Adds a sound under the sound write lock and the sample lock (the sample map builds them). */
    void addSamplerSound (ModulatorSamplerSound* sound);

    /** The sound at the index, null outside the sounds. */
    ModulatorSamplerSound* getSamplerSound (int index) const noexcept;

    //==============================================================================
    /** Rebuilds the voices for the amount (at most 256); deferred. */
    void applyVoiceCount (int newVoiceAmount);

    /** The voice limit as set, at least 2; the synthesiser gets it times the group factor. */
    void setVoiceLimit (int newVoiceLimit) override;

    /** Sets the number of microphone positions (1..8), rewires the matrix, rebuilds voices. */
    void setMicPositionCount (int numPositions);

    /** Sets the position count from the names and names each position. */
    void setMicPositionNames (const juce::StringArray& names);

    int getNumMicPositions() const noexcept         { return numMicPositions.load(); }

    /** The record of the position; an index outside the positions answers position 0. */
    const ChannelData& getChannelData (int index) const noexcept;

    /** Switches a position (0..7) on or off; the samples follow asynchronously. */
    void setMicEnabled (int index, bool shouldBeEnabled);

    /** Purges the samples of every disabled position and unpurges the others, then preloads
        again. Called by the AsyncPurger.
    */
    void applyMicPurges();

    //==============================================================================
    int getPreloadSize() const noexcept             { return preloadSize.load(); }
    int getBufferSize() const noexcept              { return bufferSize.load(); }
    int getPreloadScaleFactor() const noexcept      { return preloadScaleFactor.load(); }

    /** The samples each sample keeps in memory: the preload size times the scale factor, but
        at least one host block, so that a streamed note never outruns its preload before the
        first read from disk; -1 (the whole sample) stays -1.
    */
    int getEffectivePreloadSize() const noexcept;

    /** The preload scale factor the sample manager's disk mode sets (1 or 2); a change
        preloads again and resizes the streaming buffers, deferred.
    */
    void setPreloadMultiplier (int newFactor) override;

    /** Preloads every sound, deferred, when a preload was asked for while the sample manager
        held preloading back.
    */
    void runPendingPreload() override;

    bool isPitchTrackingEnabled() const noexcept    { return pitchTracking.load(); }
    bool isOneShot() const noexcept                 { return oneShot.load(); }
    bool isUsingCrossfadeGroups() const noexcept    { return crossfadeGroups.load(); }
    bool isUsingStaticMatrix() const noexcept       { return useStaticMatrix; }
    bool isPurged() const noexcept                  { return purged.load(); }
    bool isLazyLoading() const noexcept             { return lazyLoad.load(); }
    bool isReversed() const noexcept                { return reversed.load(); }
    RepeatMode getRepeatMode() const noexcept       { return (RepeatMode) repeatMode.load(); }

    /** Purges or restores every sound; deferred unless told otherwise. */
    void setPurged (bool shouldBePurged, bool deferred = true);

    /** Lazy loading: samples stay purged until a voice starts them. */
    void setLazyLoad (bool shouldLoadLazily, bool deferred = true);

    /** Plays every sound reversed or forward; deferred, and only when it changes. */
    void setReversed (bool shouldBeReversed);

    /** Sets the preload size; deferred, nothing for 0 or the current size. */
    void setPreloadSize (int newPreloadSize);

    /** Re-preloads every sound on the sample-loading thread (only marks it pending while the
        sample manager holds preloading back).
    */
    void reapplyPreloadSizes();

    /** Preloads every sample with the current size (purging disabled microphone positions);
        false when a sample failed or the thread must exit. Sample-loading thread.
    */
    bool preloadEverySound();

    bool isPreloadPending() const noexcept          { return preloadPending.load(); }

    //==============================================================================
    juce::String getSampleMapReferenceString() const override;

    /** Resets every voice and gives it the streaming buffer size, or no streaming buffers
        while every sound is loaded whole. Sample-loading thread.
    */
    void resizeStreamingBuffers();

    /** True while lazy loading or while a sound in use isn't loaded whole. */
    bool anySoundStreams() const;

    /** Refreshes the shared scratch buffers and the memory figure. */
    void updateMemoryFigure (bool fast = false);

    std::int64_t getMemoryUsage() const noexcept    { return memoryUsage.load(); }

    /** 100 x the sum of the voices' disk-usage values since the last call, which this call
        resets: the voices' largest shares of time spent reading from disk, as a percentage.
    */
    double readDiskLoad();

    /** The usage in mebibytes with two decimals followed by "MB", e.g. "12.50MB". */
    juce::String getMemoryUsageText() const;

    /** The voices' shared render buffer (float or 16-bit, like the samples' data). It is
        replaced when the data type changes; the voices are then given the new one.
    */
    pemra::PemraSampleBuffer* getTemporaryVoiceBuffer() noexcept    { return temporaryVoiceBuffer.get(); }
    bool isTemporaryBufferFloat() const noexcept    { return temporaryBufferIsFloat; }

    /** The voices' second shared work buffer (time stretching). */
    juce::AudioBuffer<float>& getStretchBuffer() noexcept    { return stretchBuffer; }

    /** The two-channel buffer the single-position voices render into, one after another, so
        that a voice's block stays in the cache until it is mixed instead of each voice
        writing a buffer of its own. Grown to the block size when shorter (this allocates),
        and the voices that render into it are pointed at the new one. Called where the
        voices are prepared, while the audio is locked out.
    */
    juce::AudioBuffer<float>& getSharedVoiceBuffer (int blockSize);

    /** The buffer in which the voices, one after another, turn a block's 16-bit source into
        floats: one that stays in the cache instead of one per voice. Grown for blocks of that
        size when shorter (this allocates); the voices take a pointer to the buffer itself,
        which stays. Called where the voices are prepared, while the audio is locked out.
    */
    juce::AudioBuffer<float>& getSharedConversionBuffer (int blockSize);

    //==============================================================================
    const TimestretchOptions& getTimestretchOptions() const noexcept    { return timestretchOptions; }

    /** The options the voices play with: changed only while the audio is suspended, so the
        audio thread reads these, never the ones a setter is writing.
    */
    const TimestretchOptions& getAppliedTimestretchOptions() const noexcept    { return appliedTimestretchOptions; }

    /** Copies the options; deferred, the tempo syncer follows the mode and every voice gets them. */
    void setTimestretchOptions (const TimestretchOptions& newOptions);

    /** Sets the options with another mode, when it differs. */
    void setTimestretchMode (int newMode);

    /** The ratio of the voice (-1: the first): 1 when disabled, the tempo-synced ratio or the fixed one. */
    double getCurrentTimestretchRatio (int voiceIndex = -1) const noexcept;

    /** Stores the fixed ratio clamped to 1/16 .. 2 and answers it. */
    double setTimestretchRatio (double newRatio) noexcept;

    SamplerTimestretch& getTimestretch() noexcept   { return timestretch; }

    //==============================================================================
    // Group selection. The setters are script calls, normally made on the audio thread.

    /** False when group exceeds the group amount. With eventId -1 the current group becomes
        group, otherwise a per-event entry is added.
    */
    bool setActiveGroup (int groupIndex, int eventId = -1);

    /** Enables or disables one group of the mask (-1: all); answers whether group does not
        exceed the group amount (the change is made either way). With an event id the change
        starts from that note-on's own state (a new default one, or the one that calls for the
        same event just before built) and is kept as the state that note-on plays.
    */
    bool setMultiGroupIndex (int groupIndex, bool enabled, int eventId = -1);

    /** One value per note number, -1 meaning unset, as scripts keep them in a list. */
    using GroupIndexValues = std::array<std::int8_t, 128>;

    /** Sets the mask from the values of groups 0..63: -1 clears the group's bit (round robin
        comes back when the mask is then empty), any other value sets it (round robin off).
        The active-group count becomes the number of set values among all 128. An event id
        makes it the state of that note-on, as setMultiGroupIndex() does.
    */
    void setMultiGroupIndices (const GroupIndexValues& values, int eventId = -1);

    /** Stores the gain of a group (-1: the current one); gains of missing groups are dropped. */
    void setRRGroupVolume (int groupIndex, float newGain);

    /** Whether every note-on advances the current group (on by default). */
    void enableRoundRobin (bool shouldAdvance) noexcept    { roundRobinAdvance = shouldAdvance; }
    bool isRoundRobinAdvancing() const noexcept     { return roundRobinAdvance; }

    int getActiveRRGroup() const noexcept           { return currentGroupState.currentGroup; }
    const GroupState& getCurrentGroupState() const noexcept    { return currentGroupState; }
    int getActiveRRGroupForEventId (int eventId) const noexcept;

    /** The group amount with crossfade groups on, else the active-group count (at least 1). */
    int getNumActiveGroups() const noexcept;

    /** At least 1; stops the notes, grows the gains and re-applies the voice limit. With
        crossfade groups on, groups beyond the crossfade tables stay silent.
    */
    void setRRGroupAmount (int newGroupAmount);
    int getRRGroupAmount() const noexcept           { return rrGroupAmount.load(); }

    /** Sets "RRGroupAmount" from the largest "RRGroup" of the sounds. */
    void updateGroupAmountFromSounds();

    /** Allows or forbids release starts (eventId -1: every voice). */
    bool setAllowReleaseStart (int eventId, bool shouldBeAllowed);

    /** Gives every voice the release-start setting of the last call for all voices, read
        beside the walk (see setAllowReleaseStart()).
    */
    void applyReleaseStartSettingToVoices();

    /** On when a sound's first microphone sample has release-start data. */
    void updateReleaseStartAvailability();
    bool isReleaseStartAvailable() const noexcept   { return releaseStartAvailable.load(); }

    /** Rebuilds the note x velocity map of the highest groups. */
    void refreshRRMap();

    /** The highest group mapped at the note and velocity; -1 beyond 127. */
    int getRRGroupsForMessage (int noteNumber, int velocity) const noexcept;

    /** Whether any sound plays the note. */
    bool isNoteNumberMapped (int noteNumber) const;

    /** Installs (or removes) the collector that sorts the sounds by round-robin group, so
        that a note-on tests only the sounds of the current group. Any other collector is
        replaced. Takes the audio lock.
    */
    void setSortByRRGroup (bool shouldSort);
    bool isSortedByRRGroup() const noexcept;

    /** Installs (or removes) the complex group manager as the sound collector, initialised
        with this sampler. Any other collector is replaced. Takes the audio lock.
    */
    void enableGroupManager (bool shouldBeEnabled);

    /** The complex group manager when it is the collector, else null. */
    ComplexGroupManager* getGroupManager() const noexcept;

    /** The gain table of the crossfade group (0..7), null for any other index. */
    Table* getCrossfadeTable (int index) const noexcept;

    /** The voice's crossfade gain for the block: per-sample values (returned) or a constant,
        stored for getCrossfadeGain(). A group without a crossfade table gives the constant 0.
        Audio thread.
    */
    const float* computeGroupFadeValues (int voiceIndex, int startSample, int numSamples, int groupIndex);

    /** The constant crossfade gain of the last computeGroupFadeValues() call. */
    float getCrossfadeGain() const noexcept         { return currentCrossfadeGain; }

    /** The gain a voice takes from its group: the crossfade gain with crossfade groups on
        (1 while the "Group Fade" chain is inactive), else the current group's gain when group
        gains are in use (0 beyond the gains), else 1. Audio thread.
    */
    float getCurrentGroupGain() const noexcept;

    /** The "Group Fade" chain's display record over its whole range (0..1) while crossfade
        groups are on; nothing otherwise. Message thread, for editors.
    */
    std::optional<ModulationDisplayValue> getCrossfadeModulationValues() const;

    /** Whether a sound group may be used with crossfade groups on (1..8). */
    static bool isValidCrossfadeGroup (int groupIndex) noexcept  { return groupIndex >= 1 && groupIndex <= numCrossfadeTables; }

    //==============================================================================
    /** Replaces the low-pass filter bank that the sounds' low-pass envelopes drive with a new
        one (one active stage), prepared when the sample rate is known. Called where a sound
        with a low-pass envelope is added, while the voices are killed.
    */
    void createEnvelopeFilter();

    /** Creates the filter bank when the sound has a low-pass envelope and there is none yet:
        as the sound is added, or when it gets its table later. Not for the audio thread.
    */
    void createEnvelopeFilterIfNeeded (const ModulatorSamplerSound& sound);

    /** The filter bank of the low-pass envelopes; null until a sound asks for one. The voices
        run their buffers through it. Audio thread.
    */
    EnvelopeFilterBank* getEnvelopeFilter() const noexcept  { return envelopeFilter.get(); }

    /** The active stages of the low-pass envelope filter: "LowPassEnvelopeOrder" (6 dB per
        octave per stage) kept within 1..5.
    */
    int getNumEnvelopeFilterStages() const noexcept;

    //==============================================================================
    /** Auditions one microphone position of a sound (an index beyond the positions takes the
        last) through the main controller's preview player: the file from the offset to its
        end, at the sound's pitch, with its pan, normalisation, volume and loop. The file is
        read on the sample-loading thread. The sound already auditioned does nothing; null
        stops the preview.
    */
    void setPreviewSound (ModulatorSamplerSound* sound, int micIndex, int startOffset = 0);
    ModulatorSamplerSound* getPreviewSound() const noexcept    { return previewSound.get(); }

    //==============================================================================
    // Display state, written on the audio thread and read by editors.

    std::uint8_t getHeldKeyVelocity (int noteNumber) const noexcept;
    double getPlaybackPosition() const noexcept     { return playbackPosition.load(); }
    void setPlaybackPosition (double newPosition) noexcept  { playbackPosition.store (newPosition); }

    /** Where the most recently started voice began inside its sound's sample-start modulation
        range, 0 to 1; -1 until a voice started. Written by the audio thread; a value that is
        not finite (a modulator may give one, and clamping keeps it) is stored as 0.
    */
    double getSampleStartOffset() const noexcept    { return sampleStartOffset.load(); }
    void setSampleStartOffset (double newOffset) noexcept  { sampleStartOffset.store (std::isfinite (newOffset) ? newOffset : 0.0); }

    /** The sound the most recently started voice plays, null when it plays none. Only an
        address to compare with a sound held elsewhere: it may be gone by the time it is read.
        Written by the audio thread.
    */
    const ModulatorSamplerSound* getLastStartedSound() const noexcept  { return lastStartedSound.load(); }
    void setLastStartedSound (const ModulatorSamplerSound* s) noexcept  { lastStartedSound.store (s); }

    /** Clears the display of a voice that resets (its note with transpose). Audio thread. */
    void clearDisplayForVoice (int noteNumberWithTranspose);

    int getDisplaySelection (const juce::Identifier& id) const noexcept;
    void toggleDisplaySelection (const juce::Identifier& id, int value) noexcept;

    //==============================================================================
    // Overridden note handling (audio thread).

    int getNumActiveVoices() const override;
    void renderSynthBlock (juce::AudioBuffer<float>& outputBuffer, const OrvoEventBuffer& inputEvents) override;
    void handleEventBeforeVoices (const OrvoEvent& e) override;
    bool soundAppliesToEvent (juce::SynthesiserSound* sound, int midiChannel, int noteNumber, float velocity) override;
    void noteOffForEvent (const OrvoEvent& e) override;
    void handleSustainPedal (int midiChannel, bool isDown) override;

    /** The repeat mode: called for every voice that plays the note of a new note-on. */
    void markVoiceForKilling (ModulatorSynthVoice* v) override;

private:
    friend class UpdateDeferral;
    friend class SoundIterator;

    void rebuildVoices (int amount, int numPositions);
    void refreshVoiceLimit();
    void updateHeldKeyDisplay (const OrvoEvent& e);
    void consumeEventGroupTable() noexcept;
    /** Writes the entry and answers the slot it went to. */
    int addEventGroupEntry (int eventId, const GroupState& state) noexcept;

    /** With an event id other than -1 the current group state starts from that note-on's
        entry: the last entry when it is already this event's (calls in a row build one
        selection), else a new default entry. Answers the entry's slot, -1 for the current
        state alone.
    */
    int startEventGroupChange (int eventId) noexcept;

    /** Stores the changed current state into the note-on's entry, or the note-on would play
        the state the entry started with.
    */
    void finishEventGroupChange (int slot) noexcept;

    float lookupCrossfadeTable (int tableIndex, float position) const noexcept;

    /** Lets the active voices that the predicate picks (pedals up) jump to their release
        start when their sound has one. Audio thread.
    */
    template <typename Predicate>
    void jumpToReleaseStart (Predicate&& shouldJump);

    //==============================================================================
    std::unique_ptr<SampleMap> sampleMap;
    mutable SpinReadWriteLock soundLock;
    std::atomic<bool> busy { false };
    bool delayUpdates = false;

    // Set by the callers and read by the deferred changes on the loading thread.
    std::atomic<int> preloadSize { defaultPreloadSize };
    std::atomic<int> bufferSize { defaultBufferSize };
    int voiceAmount = 0;
    std::atomic<int> rrGroupAmount { 1 };
    std::atomic<int> repeatMode { (int) RepeatMode::KillSecondOldestNote };
    std::atomic<bool> pitchTracking { true };
    std::atomic<bool> oneShot { false };
    std::atomic<bool> crossfadeGroups { false };
    std::atomic<bool> purged { false };
    std::atomic<bool> reversed { false };
    std::atomic<bool> requestedPurged { false };      // the last value asked for; the flags follow when the change has run
    std::atomic<bool> requestedReversed { false };
    bool useStaticMatrix = false;
    std::atomic<int> lowPassEnvelopeOrder { 0 };
    int voiceLimitSetting = 64;

    std::atomic<int> preloadScaleFactor { 1 };
    std::atomic<bool> lazyLoad { false };
    std::atomic<bool> preloadPending { false };
    std::atomic<bool> voicesHaveStreamingBuffers { false };
    std::atomic<std::int64_t> memoryUsage { 0 };
    std::unique_ptr<pemra::PemraSampleBuffer> temporaryVoiceBuffer;
    bool temporaryBufferIsFloat = true;
    juce::AudioBuffer<float> stretchBuffer;
    juce::AudioBuffer<float> sharedVoiceBuffer { 2, 0 };
    juce::AudioBuffer<float> sharedConversionBuffer { 2, 0 };

    GroupState currentGroupState;
    bool roundRobinAdvance = true;
    std::array<EventGroupEntry, maxEventGroupEntries> eventGroupTable {};
    int numEventGroupEntries = 0;
    // Fixed storage: the count only grows, and the audio thread reads while it does.
    std::array<std::atomic<float>, maxGroupGains> groupGains {};
    std::atomic<int> numGroupGains { 1 };
    std::atomic<bool> groupGainsInUse { false };
    std::atomic<bool> releaseStartAvailable { false };
    // The setting for every voice: voices made by a rebuild start with it.
    std::atomic<bool> releaseStartAllowedForAll { true };
    std::array<std::array<std::uint8_t, 128>, 128> rrMap {};
    float currentCrossfadeGain = 1.0f;

    std::atomic<int> numMicPositions { 1 };
    std::array<ChannelData, maxMicPositions> channelData;

    AsyncPurger asyncPurger { *this };
    TimestretchOptions timestretchOptions, appliedTimestretchOptions;
    SamplerTimestretch timestretch;

    ModulatorSamplerSound::Ptr previewSound;
    std::unique_ptr<EnvelopeFilterBank> envelopeFilter;

    std::array<std::atomic<std::uint8_t>, 128> heldKeyVelocities {};
    std::atomic<double> playbackPosition { -1.0 };
    std::atomic<double> sampleStartOffset { -1.0 };
    std::atomic<const ModulatorSamplerSound*> lastStartedSound { nullptr };
    std::atomic<int> lastDisplayedGroup { 1 };
    int velocityDisplaySelection = -1;
    int groupDisplaySelection = -1;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModulatorSampler)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorSampler)
};

} // namespace orvo
