#include "engine/sampler/streaming/SampleLoader.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/foundation/helpers/CachePrefetch.h"
#include "engine/sampler/streaming/StreamingSamplerVoice.h"

#include <cstring>

namespace orvo
{

SampleLoader::SampleLoader (SampleThreadPool* poolToUse, bool needsStreamingBuffers)
    : SampleThreadPool::Job ("SampleLoader"),
      streamingBuffersNeeded (needsStreamingBuffers),
      backgroundPool (poolToUse)
{
    const juce::ScopedLock sl (unmapper.lock);
    readBuffer = &b1;
    writeBuffer = &b2;
    refreshBufferSizes();
}

SampleLoader::~SampleLoader()
{
    cancelled = true;

    // A read or an unmapper run in hand uses this object: both jobs become unreachable and
    // any run in hand ends before the members go.
    unmapper.detachFromPool();
    detachFromPool();

    // An unmapper that never ran still holds an ended note's count: give it back, or the
    // sound's file stays open with no voice to close it.
    if (unmapper.hasSound())
        unmapper.runJob();
}

//==============================================================================
void SampleLoader::setBufferSize (int newBufferSize)
{
    const juce::ScopedLock sl (unmapper.lock);
    bufferSize = newBufferSize;
    refreshBufferSizes();
}

void SampleLoader::setMinimumBufferSize (int newMinimumSize)
{
    minimumBufferSize = newMinimumSize;
    refreshBufferSizes();
}

void SampleLoader::setStreamingBuffersNeeded (bool shouldHaveBuffers)
{
    const juce::ScopedLock sl (unmapper.lock);

    if (shouldHaveBuffers == streamingBuffersNeeded)
        return;

    streamingBuffersNeeded = shouldHaveBuffers;

    if (shouldHaveBuffers)
    {
        refreshBufferSizes();
        return;
    }

    // Rebuilt empty in place, then the blocks they referred to are given back.
    const auto isFloat = b1.isFloatingPoint();
    b1.~PemraSampleBuffer();
    new (&b1) pemra::PemraSampleBuffer (isFloat, 2, 0);
    b2.~PemraSampleBuffer();
    new (&b2) pemra::PemraSampleBuffer (isFloat, 2, 0);
    b1Memory.reset();
    b2Memory.reset();

    readBuffer = &b1;
    writeBuffer = &b2;
    reset();
}

void SampleLoader::setStreamingBufferDataType (bool shouldBeFloat)
{
    if (shouldBeFloat == b1.isFloatingPoint())
        return;

    const juce::ScopedLock sl (unmapper.lock);
    const auto size = b1.getNumSamples();

    // Rebuilt in place: the buffers' addresses are what the voice's pointers hold.
    b1.~PemraSampleBuffer();
    new (&b1) pemra::PemraSampleBuffer (shouldBeFloat, 2, size);
    b2.~PemraSampleBuffer();
    new (&b2) pemra::PemraSampleBuffer (shouldBeFloat, 2, size);

    refreshBufferSizes();
    placeBuffersInArena();
}

void SampleLoader::refreshBufferSizes()
{
    if (! streamingBuffersNeeded)
        return;

    const auto size = juce::jmax (bufferSize, minimumBufferSize);

    if (b1.getNumSamples() >= size)
        return;

    b1.setSize (2, size);
    b1.clear();

    if (b2.getNumSamples() < size)
    {
        b2.setSize (2, size);
        b2.clear();
    }

    placeBuffersInArena();

    readBuffer = &b1;
    writeBuffer = &b2;
    reset();
}

bool SampleLoader::buffersLieInLargePageArena() const noexcept
{
    auto& arena = LargePageArena::getInstance();
    return b1.getNumSamples() > 0 && arena.owns (b1.getReadPointer (0)) && arena.owns (b2.getReadPointer (1));
}

void SampleLoader::placeBuffersInArena()
{
    auto place = [] (pemra::PemraSampleBuffer& b, LargePageArena::Block& memory)
    {
        const auto numChannels = b.getNumChannels();
        const auto numSamples = b.getNumSamples();

        if (numChannels < 1 || numChannels > 2 || numSamples == 0 || b.getReadPointer (0) == nullptr)
            return;

        if (memory.get() != nullptr && b.getReadPointer (0) == memory.get())
            return;

        // Each channel starts on a line of its own. The old block stays until the buffer refers to the new one.
        const auto sampleBytes = b.isFloatingPoint() ? sizeof (float) : sizeof (juce::int16);
        const auto channelBytes = LargePageArena::getBlockBytes ((size_t) numSamples * sampleBytes);
        LargePageArena::Block fresh;

        if (fresh.allocate (channelBytes * (size_t) numChannels) == nullptr)
            return;

        auto channelStart = [&] (int c) { return static_cast<char*> (fresh.get()) + (size_t) c * channelBytes; };

        if (b.isFloatingPoint())
        {
            float* channels[2] = {};

            for (int c = 0; c < numChannels; ++c)
            {
                channels[c] = reinterpret_cast<float*> (channelStart (c));
                juce::FloatVectorOperations::copy (channels[c], b.getFloatBuffer().getReadPointer (c), numSamples);
            }

            b.getFloatBuffer().setDataToReferTo (channels, numChannels, numSamples);
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
            {
                auto& channel = b.getChannel (c == 1);
                auto* data = reinterpret_cast<juce::int16*> (channelStart (c));
                std::memcpy (data, channel.getReadPointer(), (size_t) numSamples * sizeof (juce::int16));
                channel = pemra::Int16Channel (numSamples, data);
            }
        }

        memory.swap (fresh);
    };

    place (b1, b1Memory);
    place (b2, b2Memory);
}

//==============================================================================
bool SampleLoader::startNote (StreamingSamplerSound* soundToPlay, int startOffset)
{
    if (! soundToPlay->isEntireSampleLoaded() && ! hasStreamingBuffers())
        return false;

    // An unmapper dropped from the queue (a deferred change drops every queued job) still
    // holds the previous note's sound, whose count would stay raised and its file open.
    if (! unmapper.isQueued() && ! unmapper.isInHand() && unmapper.hasSound())
    {
        if (runSynchronously)
        {
            unmapper.runJob();
        }
        else if (backgroundPool != nullptr)
        {
            unmapper.resetJob();
            backgroundPool->addJob (&unmapper);
        }
    }

    diskUsage = 0.0f;
    sound = soundToPlay;
    releaseMode = 0;
    releaseJumpPending = false;

    if (auto* data = soundToPlay->getReleaseStartData())
        data->trackedPeak = 0.0f;

    readBuffer = &soundToPlay->getPreloadBuffer();
    writeBuffer = &b1;
    readIndexDouble = startOffset;
    readBufferStart = 0.0;
    isReadingFromPreloadBuffer = true;

    // A start behind the part of the preload that plays straight takes the preload as it is.
    preloadPlayLength = soundToPlay->getNumPreloadSamplesToPlay();

    if (startOffset >= preloadPlayLength)
        preloadPlayLength = soundToPlay->getPreloadBuffer().getNumSamples();

    positionInSampleFile = preloadPlayLength;
    entireSampleIsLoaded = soundToPlay->isEntireSampleLoaded();
    seekPending = false;

    if (! entireSampleIsLoaded)
        requestFirstChunk();

    return true;
}

void SampleLoader::requestFirstChunk()
{
    cancelled = false;
    ++numRequests;

    if (runSynchronously)
    {
        runJob();
        return;
    }

    // A request of the previous note that still waits in the queue reads for this note (its
    // run takes the state set above). One in hand has left the queue: this note needs its own.
    if (! isInHand() && isQueued())
        return;

    if (backgroundPool == nullptr || ! backgroundPool->addJob (this))
        numFailedRequests.fetch_add (1);
}

ORVO_AUDIO_HOT_PATH bool SampleLoader::requestNewData()
{
    cancelled = false;

    if (runSynchronously)
    {
        ++numRequests;
        runJob();
        return true;
    }

    if ((isRequestPending() || isReadingFromDisk.load()) && voiceToSkip.load() == nullptr)
    {
        // The previous read is not over: the disk does not keep up, and the buffer the voice
        // moves into may still be written. The voice stops, so the write buffer is left to
        // the read that may still fill it.
        cancelled = true;
        numFailedRequests.fetch_add (1);
        return false;
    }

    ++numRequests;

    if (backgroundPool == nullptr || ! backgroundPool->addJob (this))
    {
        // Nothing will serve this request: left open, it would hold every later one back.
        numRequestsServed = numRequests.load();
        numFailedRequests.fetch_add (1);
        return false;
    }

    return true;
}

void SampleLoader::setVoiceToSkip (StreamingSamplerVoice* voice)
{
    voiceToSkip = voice;

    if (voice != nullptr)
        requestNewData();
}

//==============================================================================
int SampleLoader::getReadableLength (const pemra::PemraSampleBuffer& read) const noexcept
{
    return isReadingFromPreloadBuffer && releaseMode.load() == 0 ? preloadPlayLength : read.getNumSamples();
}

bool SampleLoader::canSeek() const noexcept
{
    if (sound.load() == nullptr || releaseMode.load() != 0 || releaseJumpPending.load())
        return false;

    // The write buffer may still be filled: it is only given a new stretch once that is over.
    return entireSampleIsLoaded || ! (seekPending || isRequestPending() || isReadingFromDisk.load());
}

bool SampleLoader::seek (double uptime)
{
    auto* s = sound.load();

    if (uptime < 0.0 || ! canSeek())
        return false;

    if (entireSampleIsLoaded)
    {
        readBuffer = &s->getPreloadBuffer();
        readBufferStart = 0.0;
        readIndexDouble = uptime;
        isReadingFromPreloadBuffer = true;
        return true;
    }

    // A request the pool can't take leaves the note reading where it was.
    const auto* previousRead = readBuffer.load();
    const auto* previousWrite = writeBuffer.load();
    const auto previousStart = readBufferStart, previousIndex = readIndexDouble;
    const auto previousPosition = positionInSampleFile.load();
    const auto wasInPreload = isReadingFromPreloadBuffer;

    // Inside the part of the preload that plays straight, the voice plays on from there as
    // at a note start, with the first stretch behind the preload asked for again.
    if ((int) uptime + 2 < preloadPlayLength)
    {
        readBuffer = &s->getPreloadBuffer();
        writeBuffer = &b1;
        readBufferStart = 0.0;
        readIndexDouble = uptime;
        isReadingFromPreloadBuffer = true;
        positionInSampleFile = preloadPlayLength;
    }
    else
    {
        const auto start = (int) uptime;
        readBuffer = &b2;
        writeBuffer = &b1;
        readBufferStart = start;
        readIndexDouble = uptime - start;
        isReadingFromPreloadBuffer = false;
        positionInSampleFile = start;
        seekPending = true;
    }

    if (requestNewData())
        return true;

    seekPending = false;
    readBuffer = const_cast<pemra::PemraSampleBuffer*> (previousRead);
    writeBuffer = const_cast<pemra::PemraSampleBuffer*> (previousWrite);
    readBufferStart = previousStart;
    readIndexDouble = previousIndex;
    positionInSampleFile = previousPosition;
    isReadingFromPreloadBuffer = wasInPreload;

    // Nothing was queued: the loader is as it was, with its last read still good.
    cancelled = false;
    return false;
}

void SampleLoader::finishSeek()
{
    seekPending = false;
    readBuffer = &b1;
    writeBuffer = &b2;
    positionInSampleFile = (int) readBufferStart + b1.getNumSamples();
    requestNewData();
}

bool SampleLoader::isReadingFor (double numSamples) const noexcept
{
    // Until the seek's stretch is in, the one after it has not even been asked for.
    if (seekPending)
        return true;

    if (entireSampleIsLoaded)
        return false;

    const auto last = (int) (readIndexDouble + numSamples) + 2;
    return last >= getReadableLength (*readBuffer.load()) && (isRequestPending() || isReadingFromDisk.load());
}

void SampleLoader::askForTheStretchAfterTheSeek()
{
    if (seekPending && ! (isRequestPending() || isReadingFromDisk.load()))
        finishSeek();
}

ORVO_AUDIO_HOT_PATH std::pair<const pemra::PemraSampleBuffer*, int> SampleLoader::getBuffer (pemra::PemraSampleBuffer& tempBuffer, double sourceSamples)
{
    if (seekPending)
    {
        if (isRequestPending() || isReadingFromDisk.load())
        {
            // The stretch from the seek's position is still being read.
            tempBuffer.clearNormalisation ({ 0, tempBuffer.getNumSamples() });
            tempBuffer.clearRange (0, tempBuffer.getNumSamples());
            return { &tempBuffer, 0 };
        }

        finishSeek();
    }

    auto* read = readBuffer.load();
    const auto c = readIndexDouble;
    // The interpolation reads two samples past the block's last position.
    const auto last = (int) (c + sourceSamples) + 2;
    const auto r = getReadableLength (*read);

    if (entireSampleIsLoaded)
    {
        auto* s = sound.load();

        // The preload of a sound with a release start holds no unrolled loop: the sound
        // itself wraps the loop (or, after the jump, plays on to the end) from the voice's
        // position, wherever the block lies in the preload.
        if (s != nullptr && s->isLoopEnabled() && s->getLoopLength() > 0 && (s->getReleaseStart() > 0 || s->isReleaseStartAtZero()))
        {
            // While another thread changes the sound (its loop, its extent) the block is
            // silent: the audio thread doesn't wait for it.
            const auto numToFill = juce::jmin ((int) sourceSamples + 4, tempBuffer.getNumSamples());

            if (! s->fillSampleBufferIfUnlocked (tempBuffer, numToFill, (int) (readBufferStart + c), releaseMode.load() != 0))
            {
                tempBuffer.clearNormalisation ({ 0, tempBuffer.getNumSamples() });
                tempBuffer.clearRange (0, tempBuffer.getNumSamples());
            }

            return { &tempBuffer, 0 };
        }
    }

    if (last >= r)
    {
        const auto first = juce::jmax (0, (int) c);
        const auto f = juce::jmin (r - first, tempBuffer.getNumSamples());

        tempBuffer.clearNormalisation ({ 0, tempBuffer.getNumSamples() });
        tempBuffer.copyFrom (*read, 0, first, f);

        auto stillNeeded = juce::jmin ((int) std::ceil (sourceSamples - f) + 3, tempBuffer.getNumSamples() - f);
        auto* s = sound.load();

        if (stillNeeded > 0)
        {
            if (entireSampleIsLoaded)
            {
                const auto loopLength = s != nullptr && s->isLoopEnabled() ? s->getLoopLength() : 0;

                if (loopLength > 0)
                {
                    // A block longer than the loop goes round it more than once.
                    for (int offset = f; offset < f + stillNeeded; offset += loopLength)
                        tempBuffer.copyFrom (*read, offset, r - loopLength, juce::jmin (f + stillNeeded - offset, loopLength));
                }
                else
                    tempBuffer.clearRange (f, stillNeeded);
            }
            else
            {
                // The next stretch starts at the write buffer's start, wherever the rest of
                // the read buffer ended. What lies beyond it (a latency skip longer than a
                // buffer) is not read yet: it is silence, never what the scratch held before.
                auto* w = writeBuffer.load();
                const auto fromNext = juce::jmin (stillNeeded, w->getNumSamples());

                // Only a finished read may be copied: one that waits or runs gives silence.
                if (isRequestPending() || isReadingFromDisk.load())
                {
                    tempBuffer.clearRange (f, fromNext);
                    numLateReads.fetch_add (1);
                }
                else
                    tempBuffer.copyFrom (*w, f, 0, fromNext);

                tempBuffer.clearRange (f + fromNext, stillNeeded - fromNext);
            }
        }

        return { &tempBuffer, 0 };
    }

    return { read, (int) c };
}

ORVO_AUDIO_HOT_PATH void SampleLoader::noteNextRead (double sourceSamples) noexcept
{
    nextRead[0] = nextRead[1] = nullptr;
    nextReadBytes = 0;

    auto* read = readBuffer.load (std::memory_order_relaxed);

    if (read == nullptr || seekPending || read->getNumChannels() < 1)
        return;

    // From the point before the position, which the interpolation may read.
    const auto first = juce::jmax (0, (int) readIndexDouble - 1);
    const auto num = juce::jmin (read->getNumSamples() - first, (int) sourceSamples + 4);

    if (num <= 0)
        return;

    nextRead[0] = static_cast<const char*> (read->getReadPointer (0, first));
    nextRead[1] = static_cast<const char*> (read->getReadPointer (1, first));
    nextReadBytes = (size_t) num * (read->isFloatingPoint() ? sizeof (float) : sizeof (juce::int16));
}

void SampleLoader::prefetchMembers (PrefetchQueue& queue) const noexcept
{
    queue.between (&seekPending, &numRequestsServed + 1);
}

ORVO_AUDIO_HOT_PATH void SampleLoader::prefetchSoundAndBuffer (PrefetchQueue& queue) const noexcept
{
    if (auto* s = sound.load (std::memory_order_relaxed))
        s->prefetchForPlayback (queue);

    // The buffer's own members: the read goes through them to the samples.
    if (auto* read = readBuffer.load (std::memory_order_relaxed))
        read->prefetchForReading (queue);
}

void SampleLoader::prefetchNextRead (PrefetchQueue& queue) const noexcept
{
    queue.range (nextRead[0], nextReadBytes);

    // Mono data reads one channel for both sides.
    if (nextRead[1] != nextRead[0])
        queue.range (nextRead[1], nextReadBytes);
}

ORVO_AUDIO_HOT_PATH bool SampleLoader::advanceReadIndex (double uptime)
{
    auto* s = sound.load();

    if (s == nullptr)
        return true;

    // Until a seek's stretch is in, the voice moves on inside it.
    if (seekPending)
    {
        readIndexDouble = uptime - readBufferStart;
        return true;
    }

    if (releaseJumpPending.exchange (false))
    {
        if (! entireSampleIsLoaded)
        {
            if (auto* data = s->getReleaseStartData())
            {
                readBuffer = &data->buffer;
                writeBuffer = &b1;
                readBufferStart = s->getReleaseStart() - s->getSampleStart();
                readIndexDouble = uptime - readBufferStart;
                positionInSampleFile = data->buffer.getNumSamples() + (int) readBufferStart;
                isReadingFromPreloadBuffer = false;
                return requestNewData();
            }
        }

        // The release portion is counted from the playback start, not from a wrapped loop.
        readBufferStart = 0.0;
        readIndexDouble = uptime;
        return true;
    }

    readIndexDouble = uptime - readBufferStart;

    if (readIndexDouble >= getReadableLength (*readBuffer.load()))
    {
        if (! entireSampleIsLoaded)
        {
            readBufferStart = positionInSampleFile.load();
            positionInSampleFile = positionInSampleFile.load() + b1.getNumSamples();
            readIndexDouble = uptime - readBufferStart;

            if (readBuffer.load() == &b1)
            {
                readBuffer = &b2;
                writeBuffer = &b1;
            }
            else
            {
                readBuffer = &b1;
                writeBuffer = &b2;
            }

            isReadingFromPreloadBuffer = false;
            return requestNewData();
        }

        if (s->isLoopEnabled() && s->getLoopLength() > 0 && releaseMode.load() == 0)
        {
            // A block longer than the loop has gone round it more than once.
            while (readIndexDouble >= getReadableLength (*readBuffer.load()))
            {
                readBufferStart += s->getLoopLength();
                readIndexDouble = uptime - readBufferStart;
            }
        }
    }

    return true;
}

void SampleLoader::reset()
{
    releaseMode = 0;
    seekPending = false;

    if (auto* s = sound.exchange (nullptr))
    {
        // Only a count this loader raised is given back; another voice's count keeps its
        // file open.
        if (voiceCounterWasIncreased.exchange (false))
        {
            // A monolith keeps its reader open, so only the count changes: at once.
            if (s->isMonolithic())
            {
                s->decreaseVoiceCount();
            }
            else
            {
                unmapper.setSound (s);

                if (runSynchronously)
                    unmapper.runJob();
                else if (backgroundPool != nullptr)
                    backgroundPool->addJob (&unmapper);
            }
        }
    }

    diskUsage = 0.0f;

    // A request still queued stays queued (and so counted as one): it runs as cancelled, or
    // for the next note. Clearing the flag here would let that note queue the loader twice.
    cancelled = true;
}

//==============================================================================
SampleThreadPool::Job::JobStatus SampleLoader::runJob()
{
    // Every request made up to here was made with the state this run reads.
    const auto requestsSeen = numRequests.load();

    // The voice lets go of the loader itself, before it gives its state back. The skip reads
    // past the read buffer into the stretch after it: a read asked for before the skip's own
    // request is done first, or the skip would be fed silence there.
    auto* voiceThatSkips = voiceToSkip.load();

    const bool readsBeforeTheSkip = requestsSeen - numRequestsServed.load() > 1u && ! cancelled.load();

    if (voiceThatSkips != nullptr && ! readsBeforeTheSkip)
    {
        numRequestsServed = requestsSeen;
        voiceThatSkips->skipLatencyOnLoadingThread();
        return jobHasFinished;
    }

    // A second entry of the loader whose requests an earlier run served: reading again would
    // write a buffer the voice may already play.
    if (requestsSeen == numRequestsServed.load())
        return jobHasFinished;

    if (cancelled.load())
    {
        numRequestsServed = requestsSeen;
        return jobHasFinished;
    }

    const auto start = juce::Time::getMillisecondCounterHiRes() * 0.001;

    if (isReadingFromDisk.load())
        return jobNeedsRunningAgain;

    // The unmapper holds one sound: while it still has to give back the previous note's,
    // this note's count waits, or a stop before the unmapper runs would overwrite it.
    if (! voiceCounterWasIncreased.load() && unmapper.isQueued())
        return jobNeedsRunningAgain;

    isReadingFromDisk = true;
    auto* s = sound.load();

    if (s != nullptr && ! voiceCounterWasIncreased.load())
    {
        s->increaseVoiceCount();
        voiceCounterWasIncreased = true;

        // The note may have ended between the check and the raise; its reset then saw
        // nothing to give back, so give it back here.
        if (sound.load() != s && voiceCounterWasIncreased.exchange (false))
        {
            s->decreaseVoiceCount();
            s->closeFileHandle();
            s = nullptr;
        }
    }

    if (s != nullptr)
        readNextChunk();

    isReadingFromDisk = false;
    numRequestsServed = requestsSeen;

    const auto end = juce::Time::getMillisecondCounterHiRes() * 0.001;

    if (lastCallToRequestData > 0.0 && start > lastCallToRequestData)
    {
        const auto usage = (float) ((end - start) / (start - lastCallToRequestData));

        if (usage > diskUsage.load())
            diskUsage = usage;
    }

    lastCallToRequestData = start;

    if (voiceThatSkips != nullptr)
        voiceThatSkips->skipLatencyOnLoadingThread();

    return jobHasFinished;
}

void SampleLoader::readNextChunk()
{
    auto* s = sound.load();
    auto* w = writeBuffer.load();

    if (s == nullptr || w == nullptr)
        return;

    const auto n = b1.getNumSamples();
    const auto position = positionInSampleFile.load();
    const bool loops = s->isLoopEnabled() && s->getLoopLength() > 0;
    const auto length = s->getSampleLength();

    if (! loops && position + n >= length)
    {
        if (position >= length)
        {
            w->clear();
        }
        else
        {
            s->fillSampleBuffer (*w, length - position, position, releaseMode.load() != 0);
            w->clearRange (length - position, n - (length - position));
        }

        return;
    }

    s->fillSampleBuffer (*w, n, position, releaseMode.load() != 0);
}

//==============================================================================
SampleThreadPool::Job::JobStatus SampleLoader::Unmapper::runJob()
{
    if (parent.isReadingFromDisk.load())
        return jobNeedsRunningAgain;

    if (sound == nullptr)
        return jobHasFinished;

    sound->decreaseVoiceCount();
    sound->closeFileHandle();
    sound = nullptr;
    return jobHasFinished;
}

} // namespace orvo
