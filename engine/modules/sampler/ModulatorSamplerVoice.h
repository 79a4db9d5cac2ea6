#pragma once

#include "engine/modules/sampler/TimestretchOptions.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"
#include "engine/sampler/sampler/ModulatorSamplerSound.h"
#include "engine/sampler/streaming/StreamingSamplerVoice.h"

#include <atomic>
#include <cmath>

namespace orvo
{

class ModulatorSampler;

//==============================================================================
/** A voice of the sampler: plays one ModulatorSamplerSound through a streaming voice.

    Around the streaming it computes the sample start, the pitch (pitch tracking, the sound's
    own pitch, the synth's pitch modulation) and the gains (velocity crossfade, the sound's gain,
    balance and normalisation, gain modulation, crossfade groups and round-robin group gains),
    then hands the voice to the synth's per-voice effects. The sampler creates one per voice
    when it has a single microphone position (MultiMicModulatorSamplerVoice otherwise).

    Starting, rendering and resetting run on the audio thread and neither allocate nor wait;
    the sampler's shared scratch buffers are sized before.
*/
class ModulatorSamplerVoice  : public ModulatorSynthVoice
{
public:
    /** Release starts: 0 allowed, 1 refused for every note, 2 refused for the current note only. */
    enum ReleaseStartMode
    {
        releaseStartAllowed = 0,
        releaseStartDisallowed = 1,
        releaseStartDisallowedForThisNote = 2
    };

    /** The range of the stretch ratio. */
    static constexpr double minTimestretchRatio = 0.0625;
    static constexpr double maxTimestretchRatio = 2.0;

    /** The ratio within that range; a NaN (which no clamp catches) is 1, no stretch. */
    static double limitTimestretchRatio (double ratio) noexcept
    {
        return std::isnan (ratio) ? 1.0 : juce::jlimit (minTimestretchRatio, maxTimestretchRatio, ratio);
    }

    //==============================================================================
    /** Loads the preload buffers of a purged sound on the sample-loading thread; the voice
        renders silence meanwhile and starts playing at its first block after the load. Exists
        only in lazy-load mode.
    */
    class PlayFromPurger  : public SampleThreadPool::Job
    {
    public:
        explicit PlayFromPurger (ModulatorSamplerVoice& voiceToStart);
        ~PlayFromPurger() override;

        /** Audio thread: switches the voice to waiting and queues the job (runs it at once
            while the voice renders offline).
        */
        void start (int noteNumber, float noteVelocity);

        /** Audio thread: queues the pending start once no earlier run is queued or in hand. */
        void queueIfIdle();

        bool isStartPending() const noexcept    { return startPending; }
        void cancelPendingStart() noexcept      { startPending = false; }

        JobStatus runJob() override;

        int getNoteNumber() const noexcept      { return note; }
        float getVelocity() const noexcept      { return velocity; }

    private:
        ModulatorSamplerVoice& voice;

        // Written by the audio thread only while no run is queued or in hand.
        int note = 0;
        float velocity = 0.0f;

        // The sound to load, held by the job so that a reset of the voice can't take it away.
        ModulatorSamplerSound::Ptr sound;

        // The audio thread's own: a start that waits for an earlier run to end.
        int pendingNote = 0;
        float pendingVelocity = 0.0f;
        bool startPending = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayFromPurger)
    };

    //==============================================================================
    /** The owner must be a ModulatorSampler; the voice takes its shared buffers. */
    explicit ModulatorSamplerVoice (ModulatorSynth* ownerSynth);
    ~ModulatorSamplerVoice() override;

    //==============================================================================
    /** Audio thread: takes the sound and its velocity gain, then starts the playback (or the
        lazy-load job when the sound's preload data is missing).
    */
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override;

    /** Audio thread: streams, pitches and applies the gains to the voice buffer range. */
    void computeBlock (int startSample, int numSamples) override;

    void prepareToPlay (double sampleRate, int blockSize) override;

    /** Renders into the sampler's shared voice buffer from now on (see
        ModulatorSampler::getSharedVoiceBuffer()). Message thread, while the audio is locked out.
    */
    void useSharedVoiceBuffer (juce::AudioBuffer<float>& shared) noexcept;
    bool isUsingSharedVoiceBuffer() const noexcept      { return usesSharedVoiceBuffer; }

    /** Audio thread: clears the sampler's display when this was its last voice, stops the
        streaming and returns the voice to idle.
    */
    void resetVoice() override;

    /** Resets the voice once its stream has ended, else the base's release check. */
    void checkRelease() override;
    void prefetchBlockData (int step, PrefetchQueue& queue) const noexcept override;

    /** The loop of the sound's first microphone position, when its loop is on. */
    juce::Range<int> getLoopOfCurrentSound() const noexcept override;

    //==============================================================================
    /** Audio thread: when release starts are allowed, asks the streaming voice to jump to the
        sound's release start if it has not passed it yet (or while it loops).
    */
    virtual void handleReleaseStart();

    /** The same jump, by the name the sampler's note-off handling uses. */
    void skipToReleasePoint()                                   { handleReleaseStart(); }

    /** Offline rendering: the loaders read on the calling thread. */
    virtual void setNonRealtime (bool shouldBeNonRealtime);

    /** The size of each of the loader's two streaming buffers. Loading thread, voice idle. */
    virtual void setStreamBufferSize (int newBufferSize);
    virtual int getStreamBufferSize() const;

    /** Whether the loaders hold streaming buffers (only a sound not loaded whole needs them).
        Loading thread, voice idle.
    */
    virtual void setStreamingBuffersNeeded (bool shouldHaveBuffers);

    /** The largest share of time spent reading since the last query (then 0 again). */
    virtual double readDiskLoad();

    /** Float or 16-bit streaming buffers, the kind of the sampler's scratch buffer. */
    virtual void setStreamingSampleFormat (bool isFloat);

    /** Creates or drops the stretcher and sets its latency mode and tonality. Loading thread,
        voice idle.
    */
    virtual void setTimestretchOptions (const TimestretchOptions& options);

    /** The stretch ratio, clamped to 0.0625..2. Audio thread. */
    virtual void setTimestretchRatio (double newRatio);

    /** Computes the start offset and the pitch and starts the streaming voice. Audio thread
        (a lazy-load start too: at the voice's first block after the load).
    */
    virtual void beginVoicePlayback (int noteNumber, float velocity);

    //==============================================================================
    /** Any thread (a script sets it for all voices beside the render). */
    void setReleaseStartMode (int newMode) noexcept             { releaseStartMode.store (newMode, std::memory_order_relaxed); }
    int getReleaseStartMode() const noexcept                    { return releaseStartMode.load (std::memory_order_relaxed); }

    /** Lazy-load mode: the voice gets (or drops) its job. Loading thread, voice idle. */
    void setPlayFromPurgeEnabled (bool shouldBeEnabled);
    bool isPlayFromPurgeEnabled() const noexcept                { return playFromPurger != nullptr; }

    /** True while the lazy-load job loads the sound, until the voice starts playing. */
    bool isWaitingForPreload() const noexcept                   { return waitingForPreload.load(); }

    PlayFromPurger* getPlayFromPurger() const noexcept          { return playFromPurger.get(); }

    /** The start offset in samples that a sample-start value gives with the range R. */
    static int getStartOffset (float sampleStartValue, int sampleStartModRange) noexcept;

    /** The start offset moved back by the sound collector's correction (a negative one moves
        it on), kept inside the sample: from 0 to its last sample. No correction leaves it as is.
    */
    static int applyStartOffsetCorrection (int startOffset, int correction, int sampleLength) noexcept;

    /** The part of a group's start offset (given by the collector's start record) that the
        start offset from the sample-start value s and the range R left out: an event's start
        offset only reaches as far as R, but a group's offset (a legato splice's phase) must be
        taken whole. Kept so that the start stays below the limit. 0 when nothing is missing.
    */
    static int getMissingGroupStartOffset (double groupStartOffset, float sampleStartValue, int sampleStartModRange,
                                           int startOffset, int startLimit) noexcept;

    ModulatorSamplerSound* getCurrentSamplerSound() const noexcept  { return currentSound.get(); }
    ModulatorSampler* getOwnerSampler() const noexcept          { return sampler; }
    bool isNonRealtime() const noexcept                         { return nonRealtime; }
    float getVelocityGain() const noexcept                      { return velocityGain; }

    StreamingSamplerVoice& getStreamingVoice() noexcept         { return streamingVoice; }

    /** The position of the voice in its sample, for the sampler's display. */
    double getVoiceUptime() const noexcept                      { return uptime; }

protected:
    /** The prefetch step for the streaming voices that play the sound. */
    virtual void prefetchStreamingVoices (int step, PrefetchQueue& queue) const noexcept  { streamingVoice.prefetchBlockData (step, queue); }

    /** Whether the voice renders into the sampler's shared two-channel buffer; a voice with
        more channels keeps its own.
    */
    virtual bool canShareVoiceBuffer() const noexcept   { return true; }

    /** Applies the sound's gain envelope from the old position to the voice's position: a
        ramp when it moves by 0.001 or more (answering 1), else the constant it answers.
    */
    float applyGainEnvelope (int startSample, int numSamples, double oldUptime);

    /** Multiplies the gains that both voice kinds share into the buffer's channel pairs. */
    void applyGains (int startSample, int numSamples, float envelopeFactor);

    /** Audio thread: filters every channel of the range through the sampler's low-pass bank
        at the sound's table value for the old position, when the sound has such a table.
    */
    void applyLowPassEnvelope (int startSample, int numSamples, double oldUptime);

    /** The pitch step of this block (in place on the per-sample values when they vary);
        returns the values (null for a constant step), the block's advance and its constant
        step.
    */
    const float* computePitchValues (int startSample, int numSamples, double& advance, double& constantStep);

    /** Asks the streaming voice to jump to the release start when it lies before it, or
        beyond the loop start while looping.
    */
    static void requestReleaseStartIfBefore (StreamingSamplerVoice& v);

    /** Shows the position of the streaming voice in the sampler's display. */
    void updateDisplayPosition (const StreamingSamplerVoice& v);

    /** Gives the streaming voices the sampler's stretch ratio as the mode asks: at the start,
        and at every block in the tempo-synced mode. Audio thread.
    */
    void updateTimestretchRatio (bool voiceStarts);

    /** Tempo-synced mode, at a block's start: jumps to the position the tempo syncer moved
        the voice to (after a host resync or a transport start). Audio thread.
    */
    void followTempoSyncedPosition();

    /** Moves the playing streaming voices to the position, all or none; true when they moved. */
    virtual bool seekStreamingVoices (double position);

    /** Sets up a streaming voice: the shared buffers, the index and the reset callback. */
    void initialiseStreamingVoice (StreamingSamplerVoice& v);

    int getStartOffsetForSound() const;
    int getRootNoteForPlayback (int noteNumber) const;

    /** The main controller's pitch factor, or 1 when it is not a positive number. */
    double getSanitisedGlobalPitchFactor() const;

    /** Audio thread: starts the playback once the lazy-load job has loaded the sound. */
    void startWhenPreloaded();

    ModulatorSampler* sampler;
    ModulatorSamplerSound::Ptr currentSound;
    std::atomic<int> releaseStartMode { releaseStartAllowed };
    float velocityGain = 1.0f;
    // 0..1 of the sound's "SampleStartMod" range, or minus the samples to skip.
    float sampleStartModValue = 0.0f;

    // The hand-over with the lazy-load job: waiting from the note's start until the voice
    // plays; ready once the job has loaded the sound.
    std::atomic<bool> waitingForPreload { false }, preloadReady { false };
    bool nonRealtime = false;

    // On until the voice's first rendered block: the reset argument of a group manager's
    // per-voice gain.
    bool isFirstBlock = true;

private:
    std::unique_ptr<PlayFromPurger> playFromPurger;
    bool usesSharedVoiceBuffer = false;
    StreamingSamplerVoice streamingVoice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorSamplerVoice)
};

//==============================================================================
/** The sampler's voice when its sample map has several microphone positions: one streaming
    voice per position, each rendering into its own channel pair of the voice buffer
    (channels 2i and 2i + 1 for position i), which the sampler's routing matrix mixes.

    The base's own streaming voice does not play. Audio-thread rules as for the base.
*/
class MultiMicModulatorSamplerVoice  : public ModulatorSamplerVoice
{
public:
    MultiMicModulatorSamplerVoice (ModulatorSynth* ownerSynth, int numPositions);
    ~MultiMicModulatorSamplerVoice() override;

    //==============================================================================
    void computeBlock (int startSample, int numSamples) override;

    /** Sizes the voice buffer to two channels per position, then prepares every position. */
    void prepareToPlay (double sampleRate, int blockSize) override;
    void resetVoice() override;
    void checkRelease() override;

    //==============================================================================
    void handleReleaseStart() override;
    void setNonRealtime (bool shouldBeNonRealtime) override;
    void setStreamBufferSize (int newBufferSize) override;
    int getStreamBufferSize() const override;
    void setStreamingBuffersNeeded (bool shouldHaveBuffers) override;
    double readDiskLoad() override;
    void setStreamingSampleFormat (bool isFloat) override;
    void setTimestretchOptions (const TimestretchOptions& options) override;
    void setTimestretchRatio (double newRatio) override;
    void beginVoicePlayback (int noteNumber, float velocity) override;

    int getNumMicPositions() const noexcept             { return streamingVoices.size(); }
    StreamingSamplerVoice& getStreamingVoice (int position)  { return *streamingVoices[position]; }

protected:
    bool seekStreamingVoices (double position) override;
    bool canShareVoiceBuffer() const noexcept override  { return false; }
    void prefetchStreamingVoices (int step, PrefetchQueue& queue) const noexcept override;

private:
    bool hasStreamingVoicePlaying() const noexcept;

    juce::OwnedArray<StreamingSamplerVoice> streamingVoices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiMicModulatorSamplerVoice)
};

} // namespace orvo
