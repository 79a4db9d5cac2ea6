#pragma once

#include "engine/foundation/helpers/LargePageArena.h"
#include "engine/sampler/streaming/SampleThreadPool.h"
#include "engine/sampler/streaming/StreamingSamplerSound.h"

#include <atomic>

namespace orvo
{

class StreamingSamplerVoice;

/** Streams one voice's sound from disk through two buffers.

    The voice first plays the sound's preload buffer while the loader reads the next stretch
    into one of its own buffers on the sample-loading thread; whenever the voice's position
    leaves the buffer it reads from, the buffers swap and the next stretch is asked for. The
    audio thread never waits: a block that needs samples still being read gets silence for
    them, and a request that finds the previous one still queued fails, which ends the voice.
*/
class SampleLoader  : public SampleThreadPool::Job
{
public:
    /** The buffers' length when nothing else is asked for. */
    static constexpr int defaultBufferSize = 4096;

    /** A loader made without streaming buffers takes them only once it is told it needs them
        (setStreamingBuffersNeeded): an owner whose sounds are all held in memory never has them.
    */
    explicit SampleLoader (SampleThreadPool* pool, bool needsStreamingBuffers = true);
    ~SampleLoader() override;

    /** Gives the sound's file back once the voice lets go of it, after any read in progress. */
    class Unmapper  : public SampleThreadPool::Job
    {
    public:
        explicit Unmapper (SampleLoader& parentLoader) : SampleThreadPool::Job ("Unmapper"), parent (parentLoader) {}

        void setSound (StreamingSamplerSound* s)    { sound = s; }

        /** Only while the unmapper is neither queued nor in hand. */
        bool hasSound() const noexcept              { return sound != nullptr; }
        JobStatus runJob() override;

        /** Guards the loader's buffer sizes and kinds. */
        juce::CriticalSection lock;

    private:
        StreamingSamplerSound::Ptr sound;
        SampleLoader& parent;
    };

    //==============================================================================
    /** Message thread, while no note plays. */
    void setBufferSize (int newBufferSize);

    /** From the voice's preparation: 8 blocks. */
    void setMinimumBufferSize (int newMinimumSize);

    /** Message or loading thread, while no note plays: float or 16-bit streaming buffers. */
    void setStreamingBufferDataType (bool shouldBeFloat);

    /** Message or loading thread, while no note plays: whether the loader holds its two
        streaming buffers. Without them a sound that isn't loaded whole can't be started.
    */
    void setStreamingBuffersNeeded (bool shouldHaveBuffers);
    bool hasStreamingBuffers() const noexcept           { return b1.getNumSamples() > 0; }

    int getBufferSize() const noexcept                  { return b1.getNumSamples(); }

    /** True when both streaming buffers keep their samples in the large-page arena. */
    bool buffersLieInLargePageArena() const noexcept;
    size_t getMemoryUsage() const noexcept              { return (size_t) b1.getNumSamples() * sizeof (float); }

    /** Offline rendering: requests run at once on the caller's thread. */
    void setRunSynchronously (bool shouldRunSynchronously) noexcept   { runSynchronously = shouldRunSynchronously; }

    //==============================================================================
    /** Audio thread: starts playing the sound from the offset (from the playback start).
        False, with nothing started, for a sound that streams while the loader has no
        streaming buffers.
    */
    bool startNote (StreamingSamplerSound* soundToPlay, int startOffset);

    /** Audio thread: the samples the voice needs for this block, either straight from a
        buffer or stitched into the temporary buffer. Returns the buffer and the index of the
        sample at the voice's (whole) position.
    */
    std::pair<const pemra::PemraSampleBuffer*, int> getBuffer (pemra::PemraSampleBuffer& tempBuffer, double sourceSamples);

    /** Audio thread: moves reading to the voice position (from the playback start) for a
        jump of the voice. Inside the preload the samples are there at once; beyond it the
        stretch from the position is read first and blocks get silence until it is in. False,
        and nothing changes, while a read is still asked for or running.
    */
    bool seek (double uptime);

    /** Whether a seek would be taken now (the loading thread only makes a refused one possible
        later, never a possible one refused). Audio thread.
    */
    bool canSeek() const noexcept;

    /** True while the stretch that the last seek asked for is still being read. Audio thread. */
    bool isReadingSeekTarget() const noexcept           { return seekPending && (isRequestPending() || isReadingFromDisk.load()); }

    /** True while a read of numSamples from the position would meet samples not read yet: the
        seek's stretch, or the one after it that the read runs into. Audio thread.
    */
    bool isReadingFor (double numSamples) const noexcept;

    /** Once the seek's stretch is in, asks for the one after it (as the next read would), so
        that a read longer than one stretch can wait for it. Audio thread.
    */
    void askForTheStretchAfterTheSeek();

    /** Audio thread: moves to the voice's new position; false when the next stretch could not
        be asked for in time (the voice must stop).
    */
    bool advanceReadIndex (double uptime);

    /** Audio thread: ends the note and gives the file back. */
    void reset();

    /** Audio thread, after advanceReadIndex(): notes where the next block's source samples
        lie, so that prefetchNextRead() can ask for them without reading the buffers.
    */
    void noteNextRead (double sourceSamples) noexcept;

    /** Audio thread: asks the cache for the source samples noted last. A prefetch never
        faults, so a stretch the loading thread has moved on from costs only the fetch.
    */
    void prefetchNextRead (PrefetchQueue& queue) const noexcept;

    /** Audio thread: asks the cache for the members a block reads, without reading any. */
    void prefetchMembers (PrefetchQueue& queue) const noexcept;

    /** Audio thread: asks the cache for the sound and the buffer the next block reads from. */
    void prefetchSoundAndBuffer (PrefetchQueue& queue) const noexcept;

    /** The largest share of time spent reading since the last call (then 0 again). */
    float getDiskUsage() noexcept                       { return diskUsage.exchange (0.0f); }

    StreamingSamplerSound* getLoadedSound() const noexcept  { return sound.load(); }

    /** The voice has finished its release crossfade: reading moves to the release data. */
    void setReleaseJumpPending() noexcept               { releaseJumpPending = true; releaseMode = 1; }

    /** The voice whose latency skip the next run performs (null: none). */
    void setVoiceToSkip (StreamingSamplerVoice* voice);
    bool isSkipPending() const noexcept                 { return voiceToSkip.load() != nullptr; }

    /** Loading thread: the voice's skip is over or cancelled (a newer hand-over stays). */
    void finishSkip (StreamingSamplerVoice* voice) noexcept     { voiceToSkip.compare_exchange_strong (voice, nullptr); }
    bool isRunningSynchronously() const noexcept        { return runSynchronously; }

    /** How many requests failed because the previous one was still waiting. */
    int getNumFailedRequests() const noexcept           { return numFailedRequests.load(); }

    /** How many blocks got silence because the read they needed was still under way. */
    int getNumLateReads() const noexcept                { return numLateReads.load(); }

    JobStatus runJob() override;

private:
    bool requestNewData();
    void requestFirstChunk();
    void refreshBufferSizes();

    /** Moves the samples of the two buffers (float or 16-bit) into the large-page arena,
        where they are not already there (nothing when the arena has none).
    */
    void placeBuffersInArena();
    void readNextChunk();

    /** How far the voice may read in the buffer before it moves on. */
    int getReadableLength (const pemra::PemraSampleBuffer& read) const noexcept;

    /** A seek's stretch has been read: play it and ask for the next one. */
    void finishSeek();

    // From a seek beyond the preload until its stretch is read into b1. Audio thread only.
    bool seekPending = false;

    std::atomic<int> releaseMode { 0 };
    std::atomic<bool> releaseJumpPending { false };
    bool runSynchronously = false;
    std::atomic<StreamingSamplerVoice*> voiceToSkip { nullptr };
    std::atomic<bool> isReadingFromDisk { false };
    double readIndexDouble = 0.0;
    double readBufferStart = 0.0;
    std::atomic<StreamingSamplerSound*> sound { nullptr };
    int bufferSize = defaultBufferSize;
    int minimumBufferSize = 0;
    bool streamingBuffersNeeded = true;
    std::atomic<int> positionInSampleFile { 0 };
    bool isReadingFromPreloadBuffer = false;
    int preloadPlayLength = 0;
    bool entireSampleIsLoaded = false;
    std::atomic<bool> voiceCounterWasIncreased { false };
    std::atomic<pemra::PemraSampleBuffer*> readBuffer { nullptr }, writeBuffer { nullptr };
    const char* nextRead[2] = { nullptr, nullptr };
    size_t nextReadBytes = 0;
    std::atomic<float> diskUsage { 0.0f };
    double lastCallToRequestData = 0.0;
    SampleThreadPool* backgroundPool;
    std::atomic<bool> cancelled { false };
    std::atomic<int> numFailedRequests { 0 }, numLateReads { 0 };

    // Requests made and requests whose run is over: the pool's queued flag can't tell, as a
    // note may queue the loader while a run of the previous note is still in hand.
    std::atomic<juce::uint32> numRequests { 0 }, numRequestsServed { 0 };
    bool isRequestPending() const noexcept              { return numRequests.load() != numRequestsServed.load(); }

    // The larger members go after the state a block reads, so that the state fills few
    // cache lines.
    Unmapper unmapper { *this };

    // Declared before the buffers, which may refer to them, so that they go after them.
    LargePageArena::Block b1Memory, b2Memory;
    pemra::PemraSampleBuffer b1 { true, 2, 0 }, b2 { true, 2, 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleLoader)
};

} // namespace orvo
