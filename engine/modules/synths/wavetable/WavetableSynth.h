#pragma once

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/ui/WaveformComponent.h"
#include "engine/modules/synths/wavetable/ResynthesisOptions.h"
#include "engine/modules/synths/wavetable/WavetablePostFXProcessor.h"
#include "engine/modules/synths/wavetable/WavetableResynthesis.h"
#include "engine/modules/synths/wavetable/WavetableSound.h"
#include "engine/modules/synths/wavetable/WavetableSynthVoice.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/project/expansions/ExpansionHandler.h"

#include <vector>

namespace orvo
{

//==============================================================================
/** A two-dimensional wavetable synthesiser: every voice plays a cycle of a wavetable set
    at the note's pitch and morphs through the set's tables by a table index that an
    attribute and two modulation chains drive; a third chain bends the phase.

    Its sets come from a bank (a ".vwt" file of the audio-files folder or an entry of the
    "wavetables.vwm" map) or from the audio file it holds. Loading runs on the sample-loading
    thread while the kill-state handler keeps the voices silent. Sets that come from outside
    are checked first: a bad set is dropped with a console message.
*/
class WavetableSynth  : public ModulatorSynth,
                        public WaveformComponent::Broadcaster,
                        public ExpansionHandler::Listener,
                        public ComplexDataUIUpdaterBase::EventListener
{
public:
    /** The attribute indexes after the base's. */
    enum SpecialParameters
    {
        HqMode = ModulatorSynth::numModulatorSynthParameters,
        LoadedBankIndex,
        TableIndexValue,
        RefreshMipmap,
        BendValue,
        numWavetableSynthParameters
    };

    /** The child indexes of the three chains after the base's four. */
    enum WavetableChains
    {
        TableIndexModulation = ModulatorSynth::numInternalChains,
        TableIndexBipolarModulation,
        PhaseBendBipolarModulation,
        numWavetableChains
    };

    /** The bank index that builds the sets from the audio file. */
    static constexpr int resynthesisBankIndex = 900000;

    /** The length of the table-index and bend ramps. */
    static constexpr double smoothingMilliseconds = 80.0;

    /** A linear ramp towards a target, stepped once per call of its reader. */
    struct LinearSmoother
    {
        /** Ramps to the target over the steps set by setNumSteps(), or jumps there without steps. */
        void setTarget (float newTarget) noexcept;

        /** Sets the ramp length; no ramp runs afterwards until the next target. */
        void setNumSteps (int newNumSteps) noexcept;

        /** Jumps to the target and stops the ramp. */
        void jumpToTarget() noexcept                { current = target; step = 0.0f; remainingSteps = 0; }

        /** The current value; then one step of the ramp. */
        float next() noexcept;

        float current = 0.0f, target = 0.0f, step = 0.0f, stepFactor = 0.0f;
        int numSteps = 0, remainingSteps = 0;
    };

    /** One wavetable of the map: its name and where its tree lies after the data start. */
    struct MapEntry
    {
        juce::String name;
        juce::int64 offset = 0;
        juce::int64 length = 0;
    };

    WavetableSynth (MainController* mc, const juce::String& id, int numVoices);
    ~WavetableSynth() override;

    juce::Identifier getType() const override       { return "WavetableSynth"; }
    juce::String getName() const override           { return "Wavetable Synthesiser"; }
    juce::String getDescription() const override    { return "A two-dimensional wavetable synthesiser."; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    //==============================================================================
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void applyAttribute (int index, float newValue) override;

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override          { return numWavetableChains; }
    int getNumOwnChains() const override                { return numWavetableChains; }

    /** Gives every set the playback rate and both ramps their length (80 ms). */
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** The base state, then "HqMode", "LoadedBankIndex", the audio file (bank 900000 only),
        "TableIndexValue", "RefreshMipMap" and "BendValue".
    */
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    //==============================================================================
    /** The table index of a sample of the block (0..1, reversal applied); steps the ramp.
        Audio thread.
    */
    float getTableIndexValue (int sampleIndex) noexcept;

    /** The phase bend of a sample of the block (-1..1); steps the ramp. Audio thread. */
    float getPhaseBendValue (int sampleIndex) noexcept;

    /** The displayed table index with the reversal applied. */
    float getDisplayTableIndex() const noexcept;

    /** Called by the most recent voice after each block with the set it played. Audio thread. */
    void setDisplayTableIndex (float newIndex, WavetableSound* playedSet) noexcept;

    float getReverse() const noexcept                   { return reverse.load (std::memory_order_relaxed); }

    /** Counts the voices that play, for the threads that set the table index. Audio thread. */
    void setVoicePlaying (bool isPlaying) noexcept      { numPlayingVoices.fetch_add (isPlaying ? 1 : -1, std::memory_order_relaxed); }
    bool isHqModeEnabled() const noexcept               { return hqMode; }
    int getBankIndex() const noexcept                   { return loadedBankIndex; }
    const LinearSmoother& getTableIndexSmoother() const noexcept    { return tableIndexSmoother; }
    LinearSmoother& getTableIndexSmoother() noexcept    { return tableIndexSmoother; }

    /** Takes the latest table index and bend targets into the ramps. Audio thread. */
    void applyPendingTargets() noexcept;

    /** A note start: the table index jumps to its latest target. Audio thread. */
    void jumpTableIndexToTarget() noexcept              { applyPendingTargets(); tableIndexSmoother.jumpToTarget(); }

    /** The current sets; the voices search them for a set switch. Audio thread. */
    int getNumWavetableSounds() const noexcept          { return sounds.size(); }
    WavetableSound* getWavetableSound (int index) const noexcept;

    /** The root notes of the sets in their order, read under the display lock, as the loading
        thread replaces the sets under it. Not for the audio thread.
    */
    juce::Array<int> getWavetableRootNotes() const;

    /** The set at the index, held, or null when there is none; safe while the loading thread
        replaces the sets. Not on the audio thread.
    */
    WavetableSound::Ptr getWavetableSoundForDisplay (int index) const;

    /** A copy of the table of the set the most recent voice plays at the displayed index
        (the set may be released by the loading thread right after). Not on the audio thread.
    */
    void getWaveformTableValues (int displayIndex, float const** tableValues, int& numValues, float& normalizeValue) override;

    //==============================================================================
    /** The map file: the current expansion's "wavetables.vwm" when it exists, else the project's. */
    juce::File getWavetableMonolith() const;

    /** The names of the banks, numbered from 1 in this order. */
    juce::StringArray getWavetableList() const;

    /** Stores the index and has the bank loaded on the sample-loading thread, the voices
        killed first. Nothing happens for the current index unless forced or 900000.
    */
    void setBankIndex (int index, bool forceReload);

    /** Replaces the sounds by the valid sets of the tree; a bad set is dropped with a
        console message. Not on the audio thread.
    */
    void loadWavetableFromValueTree (const juce::ValueTree& wavetableTree);

    /** The tree of the loaded wavetable. */
    juce::ValueTree getCurrentWavetableData() const;

    /** The audio file that bank 900000 builds the sets from. */
    MultiChannelAudioBuffer& getAudioFile() noexcept    { return *audioFile; }

    //==============================================================================
    /** The options of the next resynthesis (loading an audio file or setting bank 900000). */
    ResynthesisOptions getResynthesisOptions() const;
    void setResynthesisOptions (const ResynthesisOptions& newOptions);

    /** Keeps resynthesis results as ".tmp" files in the folder; optionally deletes the ones
        that are there. An empty or missing folder switches the cache off.
    */
    void setResynthesisCacheDirectory (const juce::File& folder, bool clearCache);

    /** The cache file of the current audio file and options (there or not). */
    juce::File getResynthesisCacheFile() const;

    /** The cache form of the last resynthesis result. */
    juce::MemoryBlock getLastResynthesisResult() const;

    /** Forgets the handler wherever the options name it: a handler that goes away calls this
        first, so that the loading thread never reports to it while it is destroyed.
    */
    void removeResynthesisErrorHandler (WeakErrorHandler* handler);

    //==============================================================================
    using PostFXProcessor = WavetablePostFXProcessor;

    /** Swaps the steps in under the synth's lock, then rebuilds the sets from the current
        wavetable data through them on the sample-loading thread, the voices killed first.
        The old steps are released after the lock is left.
    */
    void setPostFXProcessors (std::vector<PostFXProcessor> newSteps);

    /** A copy of the current steps. */
    std::vector<PostFXProcessor> getPostFXProcessors() const;

    /** Decodes the current wavetable data again into the sets, through the current steps.
        Sample-loading thread, voices killed.
    */
    void rebuildWavetables();

    /** Hears each table of a resynthesis before the sets are built from them. */
    class ResynthesisListener
    {
    public:
        virtual ~ResynthesisListener() = default;

        /** Table i of n, at position i / (n - 1) in the file (0 for a single table). Called on
            the sample-loading thread, under the synth's listener lock.
        */
        virtual void resynthesisTableExtracted (const juce::AudioBuffer<float>& table, double position) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (ResynthesisListener)
    };

    void addResynthesisListener (ResynthesisListener* l);

    /** Waits for a call in progress: once this returns the listener is never called again. */
    void removeResynthesisListener (ResynthesisListener* l);

    /** Hears the error of a failed resynthesis instead of the console, unless the options
        name a handler. Loading thread.
    */
    void setResynthesisErrorHandler (std::function<void (const juce::String&)> handler)    { resynthesisErrorHandler = std::move (handler); }

    //==============================================================================
    /** True when the header's name (deciphered with the key when the header says it is
        enciphered) is the product name. Fails with the reason in the error text otherwise.
    */
    static bool readMapHeader (juce::InputStream& input, const juce::String& productName,
                               const juce::String& key, juce::String* errorMessage = nullptr);

    /** The entries of the map; none when the header does not match. The stream stays after
        the entry list (before the ignored int64).
    */
    static juce::Array<MapEntry> readMapEntries (juce::InputStream& input, const juce::String& productName,
                                                 const juce::String& key, juce::String* errorMessage = nullptr);

    /** Writes the enciphered flag and the header name (enciphered when the key is not empty). */
    static void writeMapHeader (juce::OutputStream& output, const juce::String& productName, const juce::String& key);

    /** The bank names from the map when it exists, else of the "*.vwt" files in the folder. */
    static juce::StringArray listWavetables (const juce::File& mapFile, const juce::File& audioFilesFolder,
                                             const juce::String& productName, const juce::String& key,
                                             juce::String* errorMessage = nullptr);

    /** The wavetable tree of the bank (numbered from 1), or an invalid tree. */
    static juce::ValueTree readBank (int bankIndex, const juce::File& mapFile, const juce::File& audioFilesFolder,
                                     const juce::String& productName, const juce::String& key,
                                     juce::String* errorMessage = nullptr);

    /** The wavetable tree of the bank (numbered from 1) in a map stream, or an invalid tree. */
    static juce::ValueTree readMapWavetable (juce::InputStream& input, int bankIndex, const juce::String& productName,
                                             const juce::String& key, juce::String* errorMessage = nullptr);

    /** The wavetable tree of the bytes of a ".vwt" file, or an invalid tree. */
    static juce::ValueTree readWavetableData (const void* data, size_t numBytes);

    //==============================================================================
    void expansionLoaded (Expansion* currentExpansion) override;
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;

private:
    /** Gives the ramp its new target now (before preparation) or through the audio thread. */
    static void handOverTarget (LinearSmoother& smoother, const std::atomic<float>& target, std::atomic<bool>& pending) noexcept;

    /** Loads the bank of the index; sample-loading thread, voices killed. */
    void loadWavetableInternal();

    /** Builds the sets from the audio file (bank 900000). */
    juce::Result resynthesise();

    /** Removes every sound; the old sets are released here, not on the audio thread. */
    void clearWavetableSounds();

    void postMessage (const juce::String& text);

    /** Tells the options' handler, else the handler function, else the console. */
    void reportResynthesisError (const juce::String& text);
    juce::File getAudioFilesFolder() const;

    /** The cached result of the file reference and the options in the folder, if there is one. */
    static bool readResynthesisCache (const juce::File& folder, const juce::String& reference,
                                      const ResynthesisOptions& options, ResynthesisResult& result);

    /** The cache file of the file reference and the options in the folder. */
    static juce::File getResynthesisCacheFile (const juce::File& folder, const juce::String& reference,
                                               const ResynthesisOptions& options);

    juce::ValueTree currentWavetableData;

    // Scripts change the options and the cache folder while the loading thread resynthesises.
    juce::CriticalSection resynthesisSettingsLock;
    ResynthesisOptions resynthesisOptions;
    juce::File cacheDirectory;
    juce::MemoryBlock lastResynthesisResult;
    std::function<void (const juce::String&)> resynthesisErrorHandler;

    // Added and removed by scripts while the loading thread hands tables on.
    juce::CriticalSection resynthesisListenerLock;
    juce::Array<juce::WeakReference<ResynthesisListener>> resynthesisListeners;

    /** Hands each table of the result to the listeners in order. Loading thread. */
    void sendTablesToResynthesisListeners (const ResynthesisResult& result);

    // The steps every set goes through after it is decoded; replaced by scripts while the
    // loading thread builds sets.
    juce::CriticalSection postFXLock;
    std::vector<PostFXProcessor> postFXProcessors;
    MultiChannelAudioBuffer::Ptr audioFile;

    std::atomic<float> displayTableIndex { 1.0f };

    // The set the display copies from. The loading thread clears it and releases the replaced
    // sets under the display lock, so a set the display reads stays alive while it copies. The
    // lock also guards the current wavetable tree, which the loading thread replaces.
    std::atomic<WavetableSound*> displaySound { nullptr };
    juce::CriticalSection displayLock;
    std::vector<float> displayTable;

    // The ramps belong to the audio thread; other threads hand it new targets.
    LinearSmoother tableIndexSmoother, bendSmoother;
    std::atomic<float> tableIndexTarget { 0.0f }, bendTarget { 0.0f };
    std::atomic<bool> tableIndexTargetPending { false }, bendTargetPending { false };
    std::atomic<float> reverse { 0.0f };
    std::atomic<int> numPlayingVoices { 0 };
    std::atomic<int> loadedBankIndex { 0 };

    // The length of the audio file the sets were built from, for the position the audio
    // thread shows in it.
    std::atomic<int> resynthesisSourceLength { 0 };
    bool hqMode = true;
    bool refreshMipmap = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavetableSynth)
};

} // namespace orvo
