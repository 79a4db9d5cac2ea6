/*
 * Keeps a streamed sound's loop ready to play and fills buffers with its samples, looped,
 * crossfaded or straight through for a release. A changed loop setting leads to rebuildLoopData(),
 * which unrolls the loop into the preload, copies a short loop to memory or leaves a long one on
 * disk, then blends the crossfade into those copies. Fill requests are split at the loop's end by
 * fillSampleBufferLocked(), and fillPart() takes each straight run from the crossfade, the file or
 * the preload. The setters and the fills share one lock, so a fill never sees half-changed loop
 * data.
 */
#include "engine/sampler/streaming/StreamingSamplerSound.h"
#include "engine/foundation/helpers/AudioHotPath.h"

namespace orvo
{

namespace
{
    // Loops up to this length are copied into memory once and never read from the disk again.
    constexpr int maxSmallLoopLength = 8191;

    // The two limits are reciprocal, 1/32 and 32. They apply where the crossfade is built;
    // setCrossfadeGamma() stores the value as given.
    constexpr float minimumCrossfadeGamma = 0.03125f;
    constexpr float maximumCrossfadeGamma = 32.0f;

    /** Copies the sound's own data into a voice's buffer. A monolith keeps 16-bit data, which
        goes into a float buffer converted (normalisation included) as voices convert it.
    */
    void copyIntoTarget (pemra::PemraSampleBuffer& target, int destinationStart,
                         const pemra::PemraSampleBuffer& source, int sourceStart, int numSamples)
    {
        // Only 16-bit data going into a float buffer needs converting. Every other pairing is left
        // to the buffer's own copy.
        if (! target.isFloatingPoint() || source.isFloatingPoint())
        {
            target.copyFrom (source, destinationStart, sourceStart, numSamples);
            return;
        }

        // The conversion writes through raw pointers, so the count is first cut to what both
        // buffers hold. A start past either end makes it negative and nothing is copied.
        numSamples = juce::jmin (numSamples, target.getNumSamples() - destinationStart, source.getNumSamples() - sourceStart);

        if (numSamples <= 0 || destinationStart < 0 || sourceStart < 0)
            return;

        auto& floats = target.getFloatBuffer();
        float* destinations[2] = {};
        const auto numDestinations = juce::jmin (2, floats.getNumChannels());

        for (int i = 0; i < numDestinations; ++i)
            destinations[i] = floats.getWritePointer (i, destinationStart);

        source.copyToFloat (destinations, numDestinations, sourceStart, numSamples);
    }
}

//==============================================================================
void StreamingSamplerSound::setLoopEnabled (bool shouldBeEnabled)
{
    const juce::ScopedLock sl (lock);

    // Rebuilding may read from the disk, so an unchanged value stops here.
    if (shouldBeEnabled == loopEnabled)
        return;

    loopEnabled = shouldBeEnabled;

    if (loopEnabled)
    {
        if (loopStart < sampleStart)
            loopStart = sampleStart;
        else if (loopEnd > sampleEnd)
            loopEnd = sampleEnd;
    }

    rebuildLoopData();
}

void StreamingSamplerSound::setLoopStart (int newLoopStart)
{
    const juce::ScopedLock sl (lock);

    // The clamp comes before the comparison, so a request below the sample's start that lands on
    // the current value costs no reload. A start past the loop's end is accepted:
    // rebuildLoopData() then moves the end up to it, which leaves an empty loop.
    newLoopStart = juce::jmax (newLoopStart, sampleStart);

    if (newLoopStart == loopStart)
        return;

    loopStart = newLoopStart;
    rebuildLoopData();
}

void StreamingSamplerSound::setLoopEnd (int newLoopEnd)
{
    const juce::ScopedLock sl (lock);

    newLoopEnd = juce::jmin (newLoopEnd, sampleEnd);

    if (newLoopEnd == loopEnd)
        return;

    loopEnd = newLoopEnd;
    rebuildLoopData();
}

void StreamingSamplerSound::setLoopCrossfade (int newCrossfadeLength)
{
    const juce::ScopedLock sl (lock);

    if (newCrossfadeLength == crossfadeLength)
        return;

    // Stored as asked, even when too long for the loop. calculateCrossfadeArea() limits it at each
    // use, so the full length takes effect again once the loop has room for it.
    crossfadeLength = newCrossfadeLength;
    rebuildLoopData();
}

void StreamingSamplerSound::setCrossfadeGamma (float newGamma)
{
    const juce::ScopedLock sl (lock);

    if (newGamma == crossfadeGamma)
        return;

    crossfadeGamma = newGamma;

    // Without a crossfade the gamma shapes nothing, and the next rebuild with one picks up the
    // stored value.
    if (crossfadeLength != 0)
        rebuildLoopData();
}

void StreamingSamplerSound::setReversed (bool shouldBeReversed)
{
    const juce::ScopedLock sl (lock);

    if (shouldBeReversed == sourceFile.reversed)
        return;

    sourceFile.reversed = shouldBeReversed;
    // The preload is read again in the new direction before the loop is rebuilt, because
    // rebuildLoopData() measures the preload and may write the crossfade into it.
    setPreloadSize (preloadSize, true);
    rebuildLoopData();
}

int StreamingSamplerSound::getLoopStart (bool reversedView) const noexcept
{
    // Mirrors the loop at the sample's end, so start and end swap roles. With sampleEnd at 1000, a
    // loop from 200 to 600 runs from 400 to 800 in the reversed view and keeps its length.
    return reversedView ? sampleEnd - loopEnd : loopStart;
}

ORVO_AUDIO_HOT_PATH int StreamingSamplerSound::getLoopEnd (bool reversedView) const noexcept
{
    return reversedView ? sampleEnd - loopStart : loopEnd;
}

//==============================================================================
juce::Range<int> StreamingSamplerSound::calculateCrossfadeArea() const noexcept
{
    const auto end = getPlayLoopEnd();
    const auto loopStartFromPlaybackStart = getPlayLoopStart() - getPlaybackStart();
    // The fade-in uses the audio just before the loop's start, so the fade can be no longer than
    // what lies between the playback start and the loop, nor longer than the loop itself. With a
    // playback start of 0, a loop from 1000 to 5000 and a crossfade of 2000, the length is 1000
    // and the area 4000 to 5000.
    const auto length = juce::jlimit (0, juce::jmax (0, loopEnd - loopStart), juce::jmin (crossfadeLength, loopStartFromPlaybackStart));

    return { end - length, end };
}

void StreamingSamplerSound::rebuildLoopData()
{
    if (delayPreloadInitialisation)
        return;

    // The setters already hold this lock. JUCE's critical section is re-entrant, so taking it
    // again on the same thread does not block.
    const juce::ScopedLock sl (lock);

    // This must come before the clamping below, which would otherwise cut the loop's end to an end
    // not known yet. A length hint of 0 means none, and the file's own length is used.
    if (! isSampleEndKnown() && loopEnabled)
    {
        sourceFile.openFileHandles();
        sampleEnd = (int) (sourceFile.lengthHint != 0 ? sourceFile.lengthHint : sourceFile.fileLength.load());
    }

    loopStart = juce::jmax (loopStart, sampleStart);
    // An end below the start gives an empty loop, never a negative length.
    loopEnd = loopEnd < loopStart ? loopStart : juce::jmin (loopEnd, sampleEnd);

    crossfadeArea = calculateCrossfadeArea();

    if (loopEnabled)
    {
        // Reversed, the loop's end in playing order is sampleEnd - loopStart, so that is how far
        // the preload has to reach.
        const bool preloadHoldsLoop = sourceFile.reversed ? preloadBuffer->getNumSamples() >= sampleEnd - loopStart
                                                          : preloadBuffer->getNumSamples() - sampleStart >= loopEnd;

        // With the sample's start and the loop's end both 0, even an empty preload passes the test
        // above, so its size is checked too.
        const bool unrollsIntoPreload = preloadHoldsLoop && preloadBuffer->getNumSamples() > 0;

        // A preload that holds an earlier loop is read again as well; the reload unrolls
        // the loop only where it fits.
        if (unrollsIntoPreload || preloadHoldsLoopData)
            setPreloadSize (preloadSize, true);

        if (unrollsIntoPreload)
        {
            // The preload already contains the repeats, so a separate copy would only cost memory.
            smallLoopBuffer.reset();
        }
        else if (loopEnd - loopStart > maxSmallLoopLength)
        {
            smallLoopBuffer.reset();
        }
        else if (loopEnd > loopStart && hasActiveState())
        {
            const ScopedFileHandle handle (*this);
            smallLoopBuffer = createEmptyBuffer (loopEnd - loopStart);
            sourceFile.readFromDisk (*smallLoopBuffer, 0, loopEnd - loopStart, getPlayLoopStart(), true);
        }

        // This comes last because the blend is written over the preload and the small loop copy,
        // which must be in their final form. With a length of 0 an earlier loopBuffer may remain,
        // but the crossfade area is empty and fillPart() ignores it.
        if (crossfadeLength != 0)
        {
            rebuildCrossfadeBuffer();
            copyCrossfadeIntoPreload();
        }
    }
    else if (sampleEnd - loopStart < internalPreloadSize || preloadHoldsLoopData)
    {
        // Repeats or a crossfade written into the preload would still be heard with the loop off,
        // so the plain data is read again.
        smallLoopBuffer.reset();
        setPreloadSize (preloadSize, true);
    }
}

void StreamingSamplerSound::rebuildCrossfadeBuffer()
{
    crossfadeArea = calculateCrossfadeArea();

    const auto length = crossfadeArea.getLength();
    const auto fadeOutStart = crossfadeArea.getStart();
    // The fade-in is the stretch that leads up to the loop's start. With a loop from 1000 to 5000
    // and a length of 500, 4500 to 5000 fades out while 500 to 1000 fades in, so the blend ends on
    // the audio just before 1000 and the jump back is continuous.
    const auto fadeInStart = getPlayLoopStart() - length;

    if (! loopEnabled || fadeInStart < 0 || length == 0 || ! hasActiveState())
    {
        loopBuffer.reset();
        updatePreloadMemory();
        return;
    }

    loopBuffer = std::make_unique<pemra::PemraSampleBuffer> (! isMonolithic(), 2, length);
    updatePreloadMemory();
    pemra::PemraSampleBuffer fadeOut (! isMonolithic(), 2, length);
    loopBuffer->clear();
    fadeOut.clear();

    const auto gamma = juce::jlimit (minimumCrossfadeGamma, maximumCrossfadeGamma, crossfadeGamma);
    const ScopedFileHandle handle (*this);

    sourceFile.readFromDisk (*loopBuffer, 0, length, fadeInStart, false);
    // Both parts are turned into plain values before they are ramped and added, since each read
    // may carry normalisation amounts of its own.
    loopBuffer->applyNormalisation (false);
    sourceFile.readFromDisk (fadeOut, 0, length, fadeOutStart, false);
    fadeOut.applyNormalisation (false);

    for (int c = 0; c < 2; ++c)
    {
        StreamingHelpers::applyGainRampWithGamma (*loopBuffer, c, 0, length, 0.0f, 1.0f, gamma);
        StreamingHelpers::applyGainRampWithGamma (fadeOut, c, 0, length, 1.0f, 0.0f, gamma);
    }

    loopBuffer->addFrom (fadeOut, 0, 0, length);
}

void StreamingSamplerSound::copyCrossfadeIntoPreload()
{
    if (crossfadeArea.isEmpty() || loopBuffer == nullptr || ! loopEnabled)
        return;

    const auto areaLength = crossfadeArea.getLength();
    const auto loopLength = loopEnd - loopStart;
    const auto preloadLength = preloadBuffer->getNumSamples();
    // The area's start as an index into the preload, whose first sample is the playback start.
    const auto p = crossfadeArea.getStart() - getPlaybackStart();

    if (juce::isPositiveAndBelow (p, preloadLength) && ! hasReleaseStart() && loopLength > 0)
    {
        // The crossfade holds plain values, so the preload must hold them too before the two are
        // joined.
        preloadBuffer->applyNormalisation (false);
        // Tells the next rebuildLoopData() that the preload no longer matches the file and has to
        // be read again.
        preloadHoldsLoopData = true;

        // The preload holds the loop several times over, so the blend goes into every pass. With p
        // at 4500, a loop of 4000, an area of 500 and a preload of 8700, it is written at 4500
        // and, cut to 200 samples, at 8500.
        for (int pos = p; pos < preloadLength; pos += loopLength)
            preloadBuffer->copyFrom (*loopBuffer, pos, 0, juce::jmin (areaLength, preloadLength - pos));
    }

    if (smallLoopBuffer != nullptr)
    {
        // The area ends where the loop ends, so the two are aligned at their last samples: a copy
        // of 4000 samples with an area of 500 is overwritten from 3500 on.
        const auto smallLength = smallLoopBuffer->getNumSamples();
        const auto numToCopy = juce::jmin (areaLength, smallLength);
        smallLoopBuffer->copyFrom (*loopBuffer, smallLength - numToCopy, areaLength - numToCopy, numToCopy);
    }
}

int StreamingSamplerSound::getNumPreloadSamplesToPlay() const noexcept
{
    const auto length = preloadBuffer->getNumSamples();

    // A reversed sound unrolls its loop into the preload whatever the release start.
    if (! loopEnabled || loopEnd <= loopStart || ! hasReleaseStart() || sourceFile.reversed)
        return length;

    // With a release start, a forward preload runs straight on past the loop's end, so looped
    // playback must leave it where the crossfade or the jump begins. With an area starting at 4500
    // and a playback start of 0, a preload of 8192 gives 4500 samples and one of 3000 gives all
    // 3000.
    const auto leaveAt = (crossfadeArea.isEmpty() ? getPlayLoopEnd() : crossfadeArea.getStart()) - getPlaybackStart();
    return juce::jlimit (0, length, leaveAt);
}

//==============================================================================
void StreamingSamplerSound::fillSampleBuffer (pemra::PemraSampleBuffer& target, int numSamples, int position, bool releaseMode)
{
    const juce::ScopedLock sl (lock);
    fillSampleBufferLocked (target, numSamples, position, releaseMode);
}

bool StreamingSamplerSound::fillSampleBufferIfUnlocked (pemra::PemraSampleBuffer& target, int numSamples, int position, bool releaseMode)
{
    // Does not wait for a rebuild that holds the lock. On false the target is untouched, so the
    // caller has to deal with the missing samples itself.
    const juce::ScopedTryLock sl (lock);

    if (! sl.isLocked())
        return false;

    fillSampleBufferLocked (target, numSamples, position, releaseMode);
    return true;
}

void StreamingSamplerSound::fillSampleBufferLocked (pemra::PemraSampleBuffer& target, int numSamples, int position, bool releaseMode)
{
    // The whole target's ranges go, also where the fill is shorter: past the fill they
    // describe nothing, and a scratch filled block after block would pile them up (and grow
    // their list, which allocates on the audio thread).
    target.clearNormalisation ({ 0, target.getNumSamples() });

    if (sourceFile.voiceCount.load() <= 0 && ! entireSampleLoaded)
        return;

    // Requests count from the playback start; from here on positions are in the same terms as the
    // loop's bounds.
    const auto pos = position + getPlaybackStart();
    const auto loopStartPos = getPlayLoopStart();
    const auto loopEndPos = getPlayLoopEnd();
    const auto loopLength = loopEndPos - loopStartPos;

    if (loopEnabled && loopLength > 0 && pos + numSamples > loopEndPos && ! releaseMode)
    {
        // How far into the loop the request starts; negative when it starts before the loop.
        const auto h = pos < loopStartPos ? pos - loopStartPos : (pos - loopStartPos) % loopLength;

        if (smallLoopBuffer != nullptr)
        {
            // For a loop from 1000 to 1400 and 1000 samples from 900, this takes 100 samples of
            // lead-in, the first pass of 400, one whole pass of 400 in the loop below, and the
            // last 100 from the loop's start. The crossfade is already part of the small copy.
            int offset = 0, inLoop = h;

            if (h < 0)
            {
                offset = juce::jmin (loopStartPos - pos, numSamples);
                fillPart (target, 0, offset, pos, false);
                inLoop = 0;
            }

            auto numToCopy = juce::jmin (loopLength - inLoop, numSamples - offset);
            copyIntoTarget (target, offset, *smallLoopBuffer, inLoop, numToCopy);
            offset += numToCopy;

            while (numSamples - offset > loopLength)
            {
                copyIntoTarget (target, offset, *smallLoopBuffer, 0, loopLength);
                offset += loopLength;
            }

            copyIntoTarget (target, offset, *smallLoopBuffer, 0, numSamples - offset);
            return;
        }

        // A request that starts on a loop boundary after the first pass (h is 0) starts at
        // the loop's start, not at its own position past the loop's end.
        const auto toEnd = loopLength - h;
        const auto wrapped = h < 0 ? pos : loopStartPos + h;

        if (numSamples > loopLength || h + numSamples > loopLength)
        {
            // Before the loop h is negative, so toEnd covers the lead-in and the first pass
            // together. With a loop from 1000 to 11000, a request for 1000 samples at 20500 has h
            // at 9500: 500 samples come from 10500 and the other 500 from 1000.
            fillPart (target, 0, toEnd, wrapped, false);
            auto offset = toEnd;

            while (numSamples - offset > loopLength)
            {
                fillPart (target, offset, loopLength, loopStartPos, false);
                offset += loopLength;
            }

            fillPart (target, offset, numSamples - offset, loopStartPos, false);
        }
        else
        {
            // Past the loop's end in playing time, but within a single pass once wrapped: with the
            // same loop, position 12000 reads from 2000.
            fillPart (target, 0, numSamples, wrapped, false);
        }

        return;
    }

    auto numToFill = numSamples;

    if (releaseMode)
    {
        const auto playEnd = sourceFile.reversed ? sampleEnd - sampleStart : sampleEnd;
        // A release plays to the sample's end without looping. With playEnd at 48000, a request
        // for 512 samples at 47800 is filled with 200 and the remaining 312 are cleared; past the
        // end the count is 0.
        numToFill = juce::jlimit (0, numSamples, playEnd - pos);
        target.clearRange (numToFill, numSamples - numToFill);
    }

    fillPart (target, 0, numToFill, pos, releaseMode);
}

void StreamingSamplerSound::fillPart (pemra::PemraSampleBuffer& target, int destinationOffset, int numSamples, int position, bool releaseMode)
{
    if (numSamples <= 0)
        return;

    const juce::Range<int> part (position, position + numSamples);

    if (loopEnabled && loopBuffer != nullptr && ! crossfadeArea.isEmpty() && crossfadeArea.intersects (part))
    {
        const auto numBefore = juce::jmax (0, crossfadeArea.getStart() - position);

        // The part before the area ends exactly where the area starts, so this call no longer
        // meets the crossfade and recurses only once.
        fillPart (target, destinationOffset, numBefore, position, releaseMode);

        if (releaseMode)
            return;

        const auto startInFade = juce::jmax (0, position - crossfadeArea.getStart());
        // For an area from 4500 to 5000 and a part from 4400 to 4800, 100 samples come first and
        // then 300 from the start of the blend. Looped requests are split at the loop's end, where
        // the area ends too, so none of their samples are left over after it.
        const auto numToCopy = juce::jmin (crossfadeArea.getLength(), numSamples - numBefore, loopBuffer->getNumSamples() - startInFade);
        copyIntoTarget (target, destinationOffset + numBefore, *loopBuffer, startInFade, numToCopy);
        return;
    }

    // A sound held in memory is read on the audio thread and never goes to the file.
    if (! entireSampleLoaded && position + numSamples >= internalPreloadSize)
    {
        sourceFile.readFromDisk (target, destinationOffset, numSamples, position, true);
        return;
    }

    const auto index = position - getPlaybackStart();

    if (index >= 0 && index + numSamples <= preloadBuffer->getNumSamples())
        copyIntoTarget (target, destinationOffset, *preloadBuffer, index, numSamples);
    else
        target.clear();
}

//==============================================================================
void StreamingSamplerSound::rebuildReleaseStartData()
{
    if (! hasReleaseStart() || ! hasActiveState())
    {
        releaseStartData.reset();
        return;
    }

    if (releaseStartOptions == nullptr)
        releaseStartOptions = new StreamingHelpers::ReleaseStartOptions();

    const auto& options = *releaseStartOptions;
    // A sound held in memory has a preload as long as itself, so a fixed base is used instead. The
    // 4096 samples past the fade matter because the voice stops mixing near the end of this data:
    // a fade of 6000 with a base of 8192 gives 10096.
    const auto base = entireSampleLoaded ? 8192 : preloadBuffer->getNumSamples();
    const auto length = juce::jmax (base, options.releaseFadeTime + 4096);

    auto data = std::make_unique<ReleaseStartData> (! isMonolithic(), length);
    data->buffer.clear();
    sourceFile.readFromDisk (data->buffer, 0, length, releaseStart, false);
    // The voice mixes this data into plain note data, so the normalisation amounts are taken out
    // here.
    data->buffer.applyNormalisation (false);

    // The release peak is measured over the fade only. The voice divides the note's tracked peak
    // by it to match the release's level.
    const auto fadeTime = juce::jmin (options.releaseFadeTime, length);
    const bool isFloat = data->buffer.isFloatingPoint();

    // 16-bit data gives no peak, and only the signs of its samples count for the crossings.
    if (options.gainMatchingMode == StreamingHelpers::ReleaseStartOptions::GainMatchingMode::Volume && isFloat)
        data->releasePeak = data->buffer.getFloatBuffer().getMagnitude (0, fadeTime);

    if (options.useAscendingZeroCrossing)
    {
        const auto valueAt = [&data, isFloat] (int i)
        {
            return isFloat ? data->buffer.getFloatBuffer().getSample (0, i)
                           : (float) static_cast<const juce::int16*> (data->buffer.getReadPointer (0))[i] / 32767.0f;
        };

        // Each rising crossing is stored with the highest level since the one before it: -0.2,
        // -0.5, 0.3 adds index 2 with a peak of 0.5. Starting from 0 keeps the first sample from
        // counting as a crossing.
        float previous = 0.0f, peak = 0.0f;

        for (int i = 0; i < length; ++i)
        {
            const auto v = valueAt (i);

            if (previous < 0.0f && v > 0.0f)
            {
                data->zeroCrossings.add ({ i, peak });
                peak = 0.0f;
            }

            peak = juce::jmax (peak, std::abs (v));
            previous = v;
        }
    }

    // The fade-in is applied last, so that the peak and the crossings describe the release at its
    // full level.
    for (int c = 0; c < 2; ++c)
        StreamingHelpers::applyGainRampWithGamma (data->buffer, c, 0, fadeTime, 0.0f, 1.0f, options.fadeGamma);

    releaseStartData = std::move (data);
}

} // namespace orvo
