#pragma once

#include "engine/sampler/streaming/SampleLoader.h"
#include "engine/sampler/stretch/timestretch_holder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <limits>

namespace orvo
{

/** Plays one StreamingSamplerSound at a pitch: takes the samples of each block from its
    SampleLoader and resamples them with a four-point cubic (Catmull-Rom) interpolation
    into the output.

    The sampler's voice owns one per microphone position, sets the pitch factor before the
    note starts and hands over the scratch buffers its voices share (they render one after
    another). Everything here runs on the audio thread and neither allocates, locks nor waits
    once the scratch buffers are prepared.
*/
class StreamingSamplerVoice  : public juce::SynthesiserVoice
{
public:
    /** The pitch factor is capped here while a sound streams, so that a block never needs
        more than its share of the loader's buffers.
    */
    static constexpr double maxStreamingPitch = 8.0;

    /** Without streaming buffers the voice plays only sounds loaded whole until its loader is
        given them (setStreamingBuffersNeeded).
    */
    explicit StreamingSamplerVoice (SampleThreadPool* pool, bool needsStreamingBuffers = true);
    ~StreamingSamplerVoice() override;

    bool canPlaySound (juce::SynthesiserSound*) override    { return true; }

    //==============================================================================
    void setVoiceIndex (int newIndex) noexcept              { voiceIndex = newIndex; }

    /** The owner's voice-reset hook. Told (true, index) when a stretching voice hands its
        latency skip to the loading thread, (false, index) when the skip is done there, and
        (false, index) when the disk could not keep up and the voice stopped.
    */
    void setVoiceResetCallback (std::function<void (bool, int)> f)  { voiceResetCallback = std::move (f); }

    /** The sampler's scratch buffers, shared by all its voices. */
    void setTemporaryVoiceBuffers (pemra::PemraSampleBuffer* newTempBuffer, juce::AudioBuffer<float>* newStretchBuffer) noexcept
    {
        tempBuffer = newTempBuffer;
        stretchBuffer = newStretchBuffer;
    }

    pemra::PemraSampleBuffer* getTemporaryVoiceBuffer() noexcept    { return tempBuffer; }

    /** The owner's queue of the lines its next voices read: the interpolation fetches a few
        of them per pass while it renders. Null: none.
    */
    void setPrefetchQueue (PrefetchQueue* queue) noexcept          { prefetchQueue = queue; }

    /** A buffer the owner's voices share for turning a block's 16-bit source into floats when
        they render (they render one after another), so that it stays in the cache instead of
        each voice writing a buffer of its own; null: the voice's own. The loading thread's
        latency skip always uses the voice's own. Size it with getConversionBufferSize().
    */
    void setSharedConversionBuffer (juce::AudioBuffer<float>* shared);

    /** The samples a conversion buffer holds for blocks of that size: a voice's own and a
        shared one alike, so that sharing grows no buffer on the audio thread.
    */
    static int getConversionBufferSize (int blockSize) noexcept;

    /** The samples of the voice's own conversion buffer (0 while the shared one serves it). */
    int getOwnConversionBufferSize() const noexcept     { return conversionBuffer.getNumSamples(); }

    /** Where in the sample the next note starts, from sampleStart. */
    void setSampleStartModValue (int newValue) noexcept     { sampleStartModValue = newValue; }

    /** Per-sample steps of the next block (already multiplied by the pitch factor), or null
        for the constant pitch; with steps the owner sets sourceSamples to their sum.
    */
    void setPitchData (const float* newPitchData) noexcept  { pitchData = newPitchData; }

    /** The pitch factor of the next note: globalPitchFactor x 2^((note - root) / 12), capped
        at 8 unless the sound is held in memory. Call before startNote.
    */
    void setPitchFactor (int midiNote, int rootNote, StreamingSamplerSound* sound, double globalPitchFactor);

    /** The samples a scratch buffer holds beyond a block's share: the fraction of the start
        position and the interpolation's two neighbours past the last position, with room.
    */
    static constexpr int interpolationMargin = 6;

    /** Grows a buffer to blockSize x factor samples plus the margin (and clears it) when it
        is shorter.
    */
    static void ensureBufferSize (pemra::PemraSampleBuffer& buffer, int blockSize, double factor);

    /** The loader's buffers hold at least 8 blocks. */
    void prepareToPlay (double sampleRate, int blockSize);

    void setLoaderBufferSize (int newBufferSize)            { loader.setBufferSize (newBufferSize); }
    void setStreamingBufferDataType (bool shouldBeFloat)    { loader.setStreamingBufferDataType (shouldBeFloat); }
    void setStreamingBuffersNeeded (bool shouldHaveBuffers) { loader.setStreamingBuffersNeeded (shouldHaveBuffers); }
    void setRunSynchronously (bool shouldRunSynchronously)  { loader.setRunSynchronously (shouldRunSynchronously); }

    StreamingSamplerSound* getLoadedSound() const noexcept  { return loader.getLoadedSound(); }
    SampleLoader& getLoader() noexcept                      { return loader; }

    /** Asks the cache for one step of what the next block reads, as the synth's voices do:
        step 0 the members (reading none of them), then the loader's sound and buffer, then
        the source samples. Audio thread.
    */
    void prefetchBlockData (int step, PrefetchQueue& queue) const noexcept;

    //==============================================================================
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override;

    /** Ends the note at once; there is no tail here. */
    void stopNote (float velocity, bool allowTailOff) override;

    void pitchWheelMoved (int) override                     {}
    void controllerMoved (int, int) override                {}

    /** Writes numSamples samples into the output's first two channels from startSample. */
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;

    /** Forgets the note and gives the sound back. While the loading thread skips the
        latency, the reset waits for the skip's end and the voice stays silent until then.
    */
    void resetVoice();

    /** Jumps the playing note to the position (in samples from the playback start) at its
        next block, as the tempo syncer asks. False, with the note playing on, while the
        loader still reads, the latency is skipped or the release portion fades in or plays;
        the caller asks again at a later block. Audio thread.
    */
    bool seek (double position);

    /** Whether a seek would be taken now; the voices of several positions jump only together. */
    /** True while a jump's target is still being read: the voice then waits there, silent. */
    bool isWaitingForJumpTarget() const noexcept;

    /** Holds back the engine start after a jump for another block, so that several voices
        that jumped together (the positions of one note) start together.
    */
    void holdJumpStart (bool shouldHold) noexcept           { jumpStartHeld = shouldHold; }

    bool canSeek() const noexcept;

    /** The sampler asks for a jump to the release portion at the next block. */
    void requestReleaseStart() noexcept                     { releaseStartRequested = 1; }
    bool isReleaseStartRequested() const noexcept           { return releaseStartRequested != 0; }

    /** Runs on the loading thread: feeds the stretch engine its latency, then tells the owner.
        Does nothing when a reset cancelled the skip before it began.
    */
    void skipLatencyOnLoadingThread();

    //==============================================================================
    /** Where the stretch engine's latency is skipped. */
    enum LatencySkipMode
    {
        skipInAudioThread = 2,
        skipOnLoadingThread = 3
    };

    /** Switches stretching on with the engine of the id (empty: the default) or off, and
        makes the voice's own scratch for the latency skip. Message thread, while the voice
        is silent.
    */
    void setStretchingEnabled (bool shouldBeEnabled, const juce::Identifier& engineId = {});

    /** Source samples per output sample while stretching, clamped to [1/16, 2] by the owner. */
    double stretchRatio = 1.0;

    /** The engine's tonality limit, 0 to 1. */
    double tonality = 0.0;

    int latencySkipMode = skipOnLoadingThread;

    //==============================================================================
    /** The source samples the next block consumes; the owner sets it with pitch data. */
    double sourceSamples = 0.0;

    /** Source samples per output sample. */
    double uptimeDelta = 1.0;

    double getVoiceUptime() const noexcept                  { return voiceUptime; }

    /** The output sample at which the last rendered range reached the sample's end and ended
        the voice, or -1. Past it the voice's source is silent, but its effects (a filter's
        ringing) would sound on until the range ends, which is wherever the host ends its
        block: the owner cuts the voice there.
    */
    int getSourceEndSample() const noexcept                 { return sourceEndSample; }

    /** True while the loading thread skips the stretch engine's latency: the position is that
        thread's until it is done, and the audio side must not read it.
    */
    bool isSkippingOnLoadingThread() const noexcept         { return skipState.load() != skipIdle; }
    double getConstantUptimeDelta() const noexcept          { return constantUptimeDelta; }
    float getReleaseGain() const noexcept                   { return releaseGain; }

private:
    void renderReleaseCrossfade (const pemra::PemraSampleBuffer*& buffer, int& index);
    void finishReleaseCrossfade();
    void applyReleaseGainOrTrackPeak (juce::AudioBuffer<float>& output, int startSample, int numSamples, bool gainApplied);
    /** Resamples from the buffer (fraction of the uptime on) into the targets with the steps,
        or the constant step without them; returns the samples written (the rest are cleared).
        numSourceSamples is what the targets consume of the buffer. The loops fetch a few of the
        queue's lines per pass (the owner's queue: only on the thread that renders the owner).
    */
    int interpolate (const pemra::PemraSampleBuffer& buffer, int index, float* left, float* right, int numSamples,
                     double numSourceSamples, const float* steps, double constantStep, bool countFromBase = false,
                     juce::AudioBuffer<float>* conversion = nullptr, PrefetchQueue* queue = nullptr);

    /** A held note's whole block from 16-bit source in one pass, converting the source as it
        goes, where the processor has the instructions and every window of the block lies
        inside the source; false (nothing written) where the block goes the general way.
    */
    bool interpolateFromInt16 (const pemra::PemraSampleBuffer& buffer, int index, int numSource, int stopIndex,
                               double blockStart, bool knowsPrevious, float* left, float* right, int numSamples,
                               PrefetchQueue* queue) noexcept;

    /** The float the conversion makes of the 16-bit source sample at the offset from the block's first. */
    float getInt16SourceSample (int offset, bool rightChannel) const noexcept;

    /** The counted positions of num samples from the count, split into indexes and fractions. */
    static void computeCountedPositions (double base, double delta, double blockStart, double firstCount, int num,
                                         int* indexes, float* fractions) noexcept;

    /** Four-point interpolation of the block's source at the indexes and fractions (rising:
        each index at least the one before).
    */
    void interpolateGroups (const int* indexes, const float* fractions, int num, float* left, float* right, bool rising) const noexcept;

    /** The position after the samples counted from the base at the base's step. */
    double getCountedPosition (juce::int64 numSamplesFromBase) const noexcept
    {
        return positionBase + (double) numSamplesFromBase * baseDelta;
    }

    /** Counts the positions from the current one at the current step. */
    void rebasePosition() noexcept;

    /** The output sample of the range whose position first lies past the sample, or -1. */
    int findSourceEnd (double startUptime, juce::int64 startCount, bool countsFromBase, juce::int64 sampleLength,
                       int startSample, int numSamples) const noexcept;

    /** Keeps the sample just before the current position from the block's source, so that
        the next block's first points see it whatever the buffers the loader hands out then.
    */
    void rememberSampleBeforePosition() noexcept;
    void forgetSampleBeforePosition() noexcept      { previousPosition = noPosition; }

    /** The first stretched block: configures the engine and skips its latency (false when
        the skip went to the loading thread).
    */
    bool startStretching (StreamingSamplerSound& sound, double pitch, bool skipOnThisThread = false);
    void skipLatency (bool waitForLock = true);

    void resetNow();

    /** Audio side, before it changes the note: true when the voice's state is its own (a
        skip still waiting is cancelled, a reset the skip left behind is done). False while
        the loading thread skips; the reset is then marked for the skip's end.
    */
    bool takeStateFromSkip();

    /** Does the reset a skip left behind; true when there was one. */
    bool applyResetAfterSkip();

    // Who owns the position, the stretch engine and the loader's read state while the
    // latency is skipped on the loading thread: that thread from the moment it takes a
    // pending skip until it is done; a reset meanwhile is marked and done by the audio side.
    enum SkipState
    {
        skipIdle,
        skipPending,
        skipRunning,
        skipRunningResetMarked,
        skipDoneResetDue
    };

    std::atomic<int> skipState { skipIdle };

    // The ratio the latency is skipped at, taken when the skip is handed over.
    double skipRatio = 1.0;

    int voiceIndex = -1;
    bool needsLatencySkip = false;
    bool latencySkipAfterJump = false;
    bool jumpStartHeld = false;
    int releaseStartRequested = 0;
    int releaseFadeLength = 0;
    double releaseFadeRemaining = 0.0;
    float releaseGain = 1.0f;
    bool playingRelease = false;
    pemra::PemraSampleBuffer* tempBuffer = nullptr;
    juce::AudioBuffer<float>* stretchBuffer = nullptr;
    PrefetchQueue* prefetchQueue = nullptr;
    const float* pitchData = nullptr;
    double voiceUptime = 0.0;
    double constantUptimeDelta = 1.0;

    // With a constant step, positions are the base plus a count of samples times the step.
    double positionBase = 0.0, baseDelta = 1.0;
    juce::int64 samplesSinceBase = 0;
    int sampleStartModValue = 0;

    juce::AudioBuffer<float>* sharedConversionBuffer = nullptr;

    // The block's source (in the loader's buffer or the conversion), from its first
    // position on, and copies of the points around its two ends.
    const float* sourceLeft = nullptr;
    const float* sourceRight = nullptr;

    // In their place where the block read its 16-bit source without converting it: the
    // values and the factors the conversion would have scaled each channel's floats by.
    const juce::int16* int16Left = nullptr;
    const juce::int16* int16Right = nullptr;
    float int16LeftFactor = 1.0f, int16RightFactor = 1.0f;
    juce::int64 convertedStart = 0;
    int numConverted = 0;

    // The first position past the sample for a block that may run into its end: no output
    // sample reads from there, whatever the block's length.
    static constexpr juce::int64 noSourceEnd = std::numeric_limits<juce::int64>::max();
    juce::int64 sourceEnd = noSourceEnd;
    int sourceEndSample = -1;
    float headLeft[4] {}, headRight[4] {}, tailLeft[4] {}, tailRight[4] {};

    // The source sample at previousPosition; the interpolation takes it as the point before
    // a block's first sample, or repeats that sample when it is not the one.
    static constexpr juce::int64 noPosition = std::numeric_limits<juce::int64>::min();
    juce::int64 previousPosition = noPosition;
    float previousLeft = 0.0f, previousRight = 0.0f;

public:
    // The stretcher's engine pointer, which a block tests, closes the run of members that a
    // block reads, from stretchRatio on: the buffers and callbacks that follow are seldom
    // touched, so a block's reads fit in a few cache lines.
    /** The stretch engine. */
    timestretch_holder stretcher;

private:
    std::function<void (bool, int)> voiceResetCallback;

    /** Sizes the voice's own conversion buffer for the prepared block size while something
        reads it (no shared buffer, or stretching, whose source and latency skip use it), and
        frees it otherwise: a sampler's voices would hold 64 KiB each for nothing.
    */
    void updateOwnConversionBuffer();

    // 16-bit source data as floats for one block.
    juce::AudioBuffer<float> conversionBuffer;
    int preparedBlockSize = 0;

    // The latency skip's source samples: the voice's own, because on the loading thread the
    // owner's shared scratch may be in use by another voice.
    std::unique_ptr<pemra::PemraSampleBuffer> skipBuffer;

    SampleLoader loader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StreamingSamplerVoice)
};

} // namespace orvo
