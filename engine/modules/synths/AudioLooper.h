#pragma once

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/main_controller/tempo/TempoListener.h"
#include "engine/modules/stretch/stretch_player.h"
#include "engine/processors/base/AudioSampleProcessor.h"
#include "engine/processors/base/DeferredAttribute.h"
#include "engine/processors/documentation/ProcessorDocumentation.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"
#include "engine/sampler/stretch/timestretch_holder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace orvo
{

/** The sound of the audio loop player: applies to every note. */
class AudioLooperSound  : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override       { return true; }
    bool appliesToChannel (int) override    { return true; }
};

//==============================================================================
/** A voice of the audio loop player: reads its owner's audio file from the start of the
    range, resampled and interpolated, or, tempo-synced, through its own time-stretch engine.
*/
class AudioLooperVoice  : public ModulatorSynthVoice
{
public:
    /** The tonality limit the stretch engine gets with the transpose factor. */
    static constexpr double stretchTonalityLimit = 0.17;

    /** A synced voice hands its engine runs of this many output samples, counted from the
        note's start, and keeps what its block doesn't take for the next one: the engine
        places its analyses by the input and output of each call, so runs that followed the
        host's blocks would make the sound depend on the host's block size.
    */
    static constexpr int syncedRunSize = 64;

    explicit AudioLooperVoice (ModulatorSynth* ownerSynth);
    ~AudioLooperVoice() override;

    /** Picks the start (with the random start range) and the step; a synced voice feeds its
        engine the latency first. Audio thread.
    */
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheel) override;

    /** Audio thread: under the audio file's read lock, no allocation. */
    void computeBlock (int startSample, int numSamples) override;

    timestretch_holder& getStretcher() noexcept     { return stretcher; }
    double getVoiceUptime() const noexcept          { return uptime; }
    double getUptimeDelta() const noexcept          { return uptimeDelta; }

private:
    void renderSynced (const juce::AudioSampleBuffer& audio, int startSample, int numSamples);
    void renderSyncedRun (const juce::AudioSampleBuffer& audio, double pitchAtStart);
    bool renderResampled (const juce::AudioSampleBuffer& audio, int startSample, int numSamples);

    timestretch_holder stretcher { false };
    juce::Random random;

    juce::AudioSampleBuffer syncedRun { 2, syncedRunSize };
    int syncedRunRead = syncedRunSize;      ///< the run's samples already played; all: none left

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioLooperVoice)
};

//==============================================================================
/** A sound generator that plays one audio file for every note: once or looping over the
    file's loop range, forwards or reversed, optionally pitched by the key and optionally
    stretched so that the whole range lasts a fixed number of quarter notes at the host tempo.
*/
class AudioLooper  : public ModulatorSynth,
                     public AudioSampleProcessor,
                     public TempoListener,
                     public MultiChannelAudioBuffer::Listener
{
public:
    using TempoSyncer = lattix::core::stretch_player<1>::tempo_syncer;

    /** The attribute indexes after the base's. */
    enum SpecialParameters
    {
        SyncMode = ModulatorSynth::numModulatorSynthParameters,
        LoopEnabled,
        PitchTracking,
        RootNote,
        SampleStartMod,
        Reversed,
        numAudioLooperParameters
    };

    /** The value of SyncMode that plays without the host tempo. */
    static constexpr int unsynced = 1;

    /** The most file samples a synced voice feeds its engine per output sample: the syncer's
        fastest ratio times the file's rate over the synth's, limited so that a file of an
        absurd rate can't ask for an absurd scratch.
    */
    static constexpr double maxInputPerOutput = 16.0;

    /** Samples per channel of the scratch that gathers a synced voice's input; the engine's
        latency at the largest input per output (2048 + 2048 x 16 samples) fits.
    */
    static constexpr int minScratchSize = 36864;

    /** The reference text of the loop player. */
    class Documentation  : public ProcessorDocumentation
    {
    public:
        Documentation();
    };

    AudioLooper (MainController* mc, const juce::String& id, int numVoices);
    ~AudioLooper() override;

    juce::Identifier getType() const override       { return "AudioLooper"; }
    juce::String getName() const override           { return "Audio Loop Player"; }
    juce::String getDescription() const override    { return "Plays a single audio sample."; }

    ProcessorDocumentation* createDocumentation() const override;
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void applyAttribute (int index, float newValue) override;

    /** The base preparation, then the sync values for the new rate and block size. */
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** The base state, the six looper attributes, then the audio file and its ranges. */
    juce::ValueTree exportState() const override;

    /** The base state, the audio file, then the six attributes; a missing key gives 0. */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    //==============================================================================
    /** 1 plays unsynced; 2 to 9 loop over 1, 2, 4, 8, 16, 32, 48 or 64 quarters; any other
        value over 1 quarter. Not for the audio thread.
    */
    void setSyncMode (int newSyncMode);
    int getSyncMode() const noexcept                { return syncMode; }

    /** Recomputes the loop's own tempo, prepares the voices' stretch engines for the file and
        switches them on or off with the sync mode. Not for the audio thread.
    */
    void refreshSync();

    /** The first key whose band holds the frequency, or -1 (keys 0 to 125). */
    static int getKeyForFrequency (double hz) noexcept;

    /** The loop length in quarters of a sync mode. */
    static double getQuartersForSyncMode (int mode) noexcept;

    /** Re-applies the sync mode. It is not registered: only the syncer follows the tempo. */
    void onTempoChange (double newTempo) override;

    /** Refreshes the sync values; with pitch tracking on, also sets the root note to the key
        of the file's detected pitch (nothing when no pitch is found).
    */
    void bufferWasLoaded() override;
    void bufferWasModified() override;

    //==============================================================================
    TempoSyncer& getSyncer() noexcept               { return syncer; }
    const TempoSyncer& getSyncer() const noexcept   { return syncer; }

    bool isLoopEnabled() const noexcept             { return loopEnabled; }
    bool isReversed() const noexcept                { return reversed; }
    bool isPitchTrackingEnabled() const noexcept    { return pitchTracking; }
    int getRootNote() const noexcept                { return rootNote; }
    int getSampleStartMod() const noexcept          { return sampleStartMod; }

    /** Two channels of at least minScratchSize samples for the voices' synced input; the
        voices use it one after another on the audio thread.
    */
    juce::AudioSampleBuffer& getScratchBuffer() noexcept    { return scratch; }

    /** The synth's sample rate / the file's. */
    double getResampleRatio() const noexcept        { return resampleRatio; }

    /** File samples per output sample of a synced voice at the syncer's ratio: the stretch
        engine runs at the file's rate and writes at the synth's, so the file's own duration
        and pitch survive a rate that differs from the synth's.
    */
    double getInputPerOutput (double syncRatio) const noexcept
    {
        return juce::jlimit (0.0, maxInputPerOutput, syncRatio / resampleRatio);
    }

private:
    TempoSyncer syncer;
    double loopLengthInQuarters = 0.0;

    // Set on the message thread while the voices read them on the audio thread.
    std::atomic<int> syncMode { unsynced };         // the mode the voices play
    DeferredAttribute syncModeSetting;              // the mode last set, perhaps still waiting
    std::atomic<bool> loopEnabled { false };
    std::atomic<bool> reversed { false };
    std::atomic<bool> pitchTracking { false };
    std::atomic<int> rootNote { 64 };
    std::atomic<int> sampleStartMod { 0 };

    double resampleRatio = 1.0;
    juce::AudioSampleBuffer scratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioLooper)
};

} // namespace orvo
