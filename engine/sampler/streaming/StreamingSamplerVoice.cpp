#include "engine/sampler/streaming/StreamingSamplerVoice.h"

#include <type_traits>

namespace orvo
{

namespace
{
    // The latency at the largest ratio of 2 with the default engine blocks, with room.
    constexpr int maxLatencySkip = 8192;
}

StreamingSamplerVoice::StreamingSamplerVoice (SampleThreadPool* poolToUse)
    : loader (poolToUse)
{
}

StreamingSamplerVoice::~StreamingSamplerVoice()
{
    loader.reset();
}

//==============================================================================
void StreamingSamplerVoice::setPitchFactor (int midiNote, int rootNote, StreamingSamplerSound* sound, double globalPitchFactor)
{
    if (midiNote == rootNote)
        uptimeDelta = globalPitchFactor;
    else
        uptimeDelta = globalPitchFactor * std::pow (2.0, (midiNote - rootNote) / 12.0);

    if (sound != nullptr && ! sound->isEntireSampleLoaded())
        uptimeDelta = juce::jmin (uptimeDelta, maxStreamingPitch);
}

void StreamingSamplerVoice::ensureBufferSize (pemra::PemraSampleBuffer& buffer, int blockSize, double factor)
{
    // Beside the block's source samples, a block reads from a fractional position and needs
    // the interpolation's next neighbour, with room to spare.
    const auto needed = juce::roundToInt (blockSize * factor) + interpolationMargin;

    if (buffer.getNumSamples() < needed)
    {
        buffer.setSize (buffer.getNumChannels(), needed);
        buffer.clear();
    }
}

void StreamingSamplerVoice::prepareToPlay (double sampleRate, int blockSize)
{
    if (sampleRate == -1.0)
        return;

    loader.setMinimumBufferSize (blockSize * 8);
    setCurrentPlaybackSampleRate (sampleRate);

    // Room for a block at the largest pitch or a latency skip, plus the interpolation's neighbours.
    conversionBuffer.setSize (2, juce::jmax ((int) (blockSize * maxStreamingPitch), maxLatencySkip) + 2 * interpolationMargin);
}

//==============================================================================
void StreamingSamplerVoice::startNote (int, float, juce::SynthesiserSound* s, int)
{
    auto* sound = dynamic_cast<StreamingSamplerSound*> (s);

    // Configuring takes the holder's lock: a voice that doesn't stretch never does it, and a
    // stretching voice does it where its latency is skipped.
    if (sound == nullptr || sound->getSampleLength() <= 0)
    {
        releaseStartRequested = 0;
        releaseFadeRemaining = 0.0;
        voiceUptime = 0.0;
        loader.reset();
        clearCurrentNote();
        return;
    }

    loader.startNote (sound, sampleStartModValue);

    voiceUptime = sampleStartModValue;
    uptimeDelta = sound->getSampleRate() / getSampleRate() * uptimeDelta;

    if (! sound->isEntireSampleLoaded())
        uptimeDelta = juce::jmin (uptimeDelta, maxStreamingPitch);

    constantUptimeDelta = uptimeDelta;
    rebasePosition();
    forgetSampleBeforePosition();
    playingRelease = false;
    releaseStartRequested = 0;
    releaseFadeLength = 0;
    releaseFadeRemaining = 0.0;
    releaseGain = 1.0f;
    needsLatencySkip = stretcher.isEnabled();
}

void StreamingSamplerVoice::stopNote (float, bool)
{
    // The loader gives the sound back first: clearing the note may drop the last reference.
    loader.reset();
    clearCurrentNote();
}

void StreamingSamplerVoice::resetVoice()
{
    playingRelease = false;
    releaseStartRequested = 0;
    releaseFadeLength = 0;
    releaseFadeRemaining = 0.0;
    releaseGain = 1.0f;
    voiceUptime = 0.0;
    uptimeDelta = 0.0;
    forgetSampleBeforePosition();
    loader.reset();
    clearCurrentNote();
}

//==============================================================================
void StreamingSamplerVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (pitchData == nullptr)
        sourceSamples = numSamples * uptimeDelta;

    if (voiceUptime < 0.0)
    {
        if (sourceSamples + voiceUptime <= 0.0)
        {
            voiceUptime += sourceSamples;
            return;
        }

        // The silent part of the block first, then the sample from its start.
        const auto numSilent = juce::jlimit (0, numSamples, juce::roundToInt (sourceSamples + voiceUptime));
        startSample += numSilent;
        numSamples -= numSilent;
        sourceSamples += voiceUptime;
        voiceUptime = 0.0;

        if (numSamples <= 0)
            return;
    }

    auto* sound = loader.getLoadedSound();

    if (sound == nullptr || tempBuffer == nullptr)
    {
        resetVoice();
        return;
    }

    const bool stretching = stretcher.isEnabled() && stretchBuffer != nullptr;

    if (stretching)
    {
        sourceSamples = numSamples * stretchRatio;
        const auto pitch = pitchData != nullptr ? (double) pitchData[startSample] * uptimeDelta : uptimeDelta;

        if (needsLatencySkip)
        {
            needsLatencySkip = false;

            if (! startStretching (*sound, pitch))
            {
                if (voiceResetCallback)
                    voiceResetCallback (true, voiceIndex);
            }

            if (loader.getLoadedSound() == nullptr)
                return;
        }
        else
        {
            stretcher.setTransposeSemitones (12.0 * std::log2 (pitch), tonality);
        }

        // The loading thread is feeding the engine: nothing to play yet.
        if (loader.isSkipPending())
            return;
    }

    // A constant step counts the position from a base, so that every sample's position is
    // the same whatever the lengths of the blocks before it.
    const bool countsFromBase = pitchData == nullptr && ! stretching;

    if (countsFromBase && (uptimeDelta != baseDelta || voiceUptime != getCountedPosition (samplesSinceBase)))
        rebasePosition();

    const auto needed = (voiceUptime - std::floor (voiceUptime)) + sourceSamples;

    if (needed + 4.0 >= tempBuffer->getNumSamples())
    {
        // Only when the owner prepared too little room: this allocates.
        tempBuffer->setSize (tempBuffer->getNumChannels(), juce::roundToInt ((needed + 4.0) * 1.5));
        tempBuffer->clear();
    }

    auto [buffer, index] = loader.getBuffer (*tempBuffer, sourceSamples);

    const bool releaseActive = releaseStartRequested != 0 || releaseFadeRemaining > 0.0;
    const bool wasPlayingRelease = playingRelease;
    bool gainApplied = false;

    if (releaseActive)
    {
        renderReleaseCrossfade (buffer, index);
        gainApplied = releaseGain != 1.0f;
    }

    if (stretching)
    {
        // The engine changes the pitch; the source is read at its own speed.
        const auto numSource = juce::jmin (juce::roundToInt (sourceSamples), stretchBuffer->getNumSamples());
        interpolate (*buffer, index, stretchBuffer->getWritePointer (0), stretchBuffer->getWritePointer (1), numSource, nullptr, 1.0);
    }
    else
    {
        auto* left = output.getWritePointer (0, startSample);
        auto* right = output.getNumChannels() > 1 ? output.getWritePointer (1, startSample) : nullptr;
        interpolate (*buffer, index, left, right, numSamples, pitchData != nullptr ? pitchData + startSample : nullptr, uptimeDelta,
                     countsFromBase && ! releaseActive);
    }

    if (releaseActive)
        finishReleaseCrossfade();

    applyReleaseGainOrTrackPeak (output, startSample, numSamples, gainApplied);

    // A release jump has moved the position: the next block counts from there.
    if (countsFromBase && ! releaseActive)
    {
        samplesSinceBase += numSamples;
        voiceUptime = getCountedPosition (samplesSinceBase);
    }
    else
    {
        voiceUptime += sourceSamples;
    }

    // After a jump to the release portion the block's source lies elsewhere.
    if (playingRelease != wasPlayingRelease)
        forgetSampleBeforePosition();
    else
        rememberSampleBeforePosition();

    if (stretching)
    {
        const float* input[] = { stretchBuffer->getReadPointer (0), stretchBuffer->getReadPointer (1) };
        float* out[] = { output.getWritePointer (0, startSample), output.getWritePointer (output.getNumChannels() > 1 ? 1 : 0, startSample) };
        stretcher.process (input, juce::roundToInt (sourceSamples), out, numSamples);

        if (! sound->isStereo() && output.getNumChannels() > 1)
            output.copyFrom (1, startSample, output, 0, startSample, numSamples);
    }

    if (loader.advanceReadIndex (voiceUptime))
    {
        const bool loops = sound->isLoopEnabled() && sound->getLoopLength() > 0;
        const bool inRelease = playingRelease;
        const bool goesOn = (loops && ! inRelease) || (int) voiceUptime < sound->getSampleLength();

        if (! goesOn || (inRelease && voiceUptime > sound->getSampleLength()))
            resetVoice();
    }
    else
    {
        // The disk did not keep up: this block is silent and the voice ends.
        for (int c = 0; c < output.getNumChannels(); ++c)
            output.clear (c, startSample, numSamples);

        resetVoice();

        if (voiceResetCallback)
            voiceResetCallback (false, voiceIndex);
    }
}

void StreamingSamplerVoice::rebasePosition() noexcept
{
    positionBase = voiceUptime;
    baseDelta = uptimeDelta;
    samplesSinceBase = 0;
}

int StreamingSamplerVoice::interpolate (const pemra::PemraSampleBuffer& buffer, int index, float* left, float* right, int numSamples,
                                        const float* steps, double constantStep, bool countFromBase)
{
    const auto fraction = voiceUptime - std::floor (voiceUptime);
    const auto available = buffer.getNumSamples() - index;
    const auto blockStart = std::floor (voiceUptime);

    numConverted = 0;
    convertedStart = (juce::int64) blockStart;

    if (available < 2)
    {
        juce::FloatVectorOperations::clear (left, numSamples);

        if (right != nullptr)
            juce::FloatVectorOperations::clear (right, numSamples);

        return 0;
    }

    // The block's source goes into float scratch once, with the point before its first
    // sample in front, so that the per-sample loop reads four points without a branch.
    auto numToConvert = juce::jmin (available, (int) std::ceil (fraction + sourceSamples) + 3);

    if (numToConvert + 2 > conversionBuffer.getNumSamples())
    {
        // Only for a sound held in memory at a pitch above the streaming cap: this allocates.
        conversionBuffer.setSize (2, (numToConvert + 2) * 3 / 2, false, false, true);
    }

    float* l = conversionBuffer.getWritePointer (0) + 1;
    float* r = conversionBuffer.getWritePointer (1) + 1;

    if (buffer.isFloatingPoint())
    {
        juce::FloatVectorOperations::copy (l, static_cast<const float*> (buffer.getReadPointer (0, index)), numToConvert);
        juce::FloatVectorOperations::copy (r, static_cast<const float*> (buffer.getReadPointer (1, index)), numToConvert);
    }
    else
    {
        // 16-bit data is turned into floats with its normalisation.
        float* destinations[] = { l, r };
        buffer.copyToFloat (destinations, 2, index, numToConvert);
    }

    numConverted = numToConvert;

    // Before the block: the sample the previous block left when it is the one before this
    // position, else the first sample again (as at the start of a note).
    const bool knowsPrevious = previousPosition == convertedStart - 1;
    l[-1] = knowsPrevious ? previousLeft : l[0];
    r[-1] = knowsPrevious ? previousRight : r[0];
    l[numToConvert] = l[numToConvert - 1];
    r[numToConvert] = r[numToConvert - 1];

    const auto lastIndex = numToConvert - 1;
    const auto base = positionBase;
    const auto delta = baseDelta;
    const auto baseCount = samplesSinceBase;

    // Catmull-Rom through s[-1], s[0], s[1], s[2] at f between s[0] and s[1].
    auto cubic = [] (const float* s, float f) noexcept
    {
        const auto a = s[-1], b = s[0], c = s[1], d = s[2];
        const auto c1 = 0.5f * (c - a);
        const auto c2 = a - 2.5f * b + 2.0f * c - 0.5f * d;
        const auto c3 = 0.5f * (d - a) + 1.5f * (b - c);
        return ((c3 * f + c2) * f + c1) * f + b;
    };

    // One loop per way of stepping and channel count, so that the per-sample path has no
    // branch but its end test (the hottest loop of a playing sampler).
    auto run = [&] (auto counted, auto stepped, auto stereo)
    {
        auto p = fraction;
        int n = 0;

        for (; n < numSamples; ++n)
        {
            // Each position from the base: exact after the subtraction of the whole start.
            if constexpr (decltype (counted)::value)
                p = (base + (double) (baseCount + n) * delta) - blockStart;

            const auto k = (int) p;

            if (k >= lastIndex)
                break;

            const auto f = (float) (p - k);
            left[n] = cubic (l + k, f);

            if constexpr (decltype (stereo)::value)
                right[n] = cubic (r + k, f);

            if constexpr (! decltype (counted)::value)
                p += decltype (stepped)::value ? (double) steps[n] : constantStep;
        }

        return n;
    };

    using Yes = std::true_type;
    using No = std::false_type;

    const auto i = right != nullptr ? (countFromBase ? run (Yes(), No(), Yes()) : steps != nullptr ? run (No(), Yes(), Yes()) : run (No(), No(), Yes()))
                                    : (countFromBase ? run (Yes(), No(), No())  : steps != nullptr ? run (No(), Yes(), No())  : run (No(), No(), No()));

    // Whatever the buffer could not supply stays silent.
    if (i < numSamples)
    {
        juce::FloatVectorOperations::clear (left + i, numSamples - i);

        if (right != nullptr)
            juce::FloatVectorOperations::clear (right + i, numSamples - i);
    }

    return i;
}

void StreamingSamplerVoice::rememberSampleBeforePosition() noexcept
{
    if (voiceUptime < 0.0 || numConverted <= 0)
    {
        forgetSampleBeforePosition();
        return;
    }

    const auto position = (juce::int64) std::floor (voiceUptime) - 1;
    const auto offset = position - convertedStart;

    // Index -1 of the scratch is the point the block itself took as the one before.
    if (offset < -1 || offset >= numConverted)
    {
        forgetSampleBeforePosition();
        return;
    }

    previousLeft = conversionBuffer.getSample (0, (int) offset + 1);
    previousRight = conversionBuffer.getSample (1, (int) offset + 1);
    previousPosition = position;
}

//==============================================================================
void StreamingSamplerVoice::renderReleaseCrossfade (const pemra::PemraSampleBuffer*& buffer, int& index)
{
    auto* sound = loader.getLoadedSound();
    auto* data = sound->getReleaseStartData();
    auto options = sound->getReleaseStartOptions();

    if (data == nullptr || options == nullptr)
    {
        releaseStartRequested = 0;
        releaseFadeRemaining = 0.0;
        return;
    }

    if (releaseStartRequested != 0)
    {
        releaseGain = 1.0f;

        if (options->gainMatchingMode == StreamingHelpers::ReleaseStartOptions::GainMatchingMode::Volume && data->releasePeak > 0.0f)
            releaseGain = juce::jlimit (0.0f, 4.0f, data->trackedPeak / data->releasePeak);

        releaseFadeLength = juce::jmax (0, options->releaseFadeTime);
        releaseFadeRemaining = releaseFadeLength;
        releaseStartRequested = 0;
    }

    if (releaseFadeLength <= 0)
        return;

    const auto fraction = voiceUptime - std::floor (voiceUptime);
    const auto needed = juce::jmin ((int) std::ceil (fraction + sourceSamples) + 3, tempBuffer->getNumSamples());

    if (buffer != tempBuffer)
    {
        tempBuffer->clearNormalisation ({ 0, tempBuffer->getNumSamples() });
        tempBuffer->copyFrom (*buffer, 0, index, juce::jmin (needed, buffer->getNumSamples() - index));
        buffer = tempBuffer;
        index = 0;
    }

    const auto startGain = (float) (juce::jmax (0.0, releaseFadeRemaining) / releaseFadeLength);
    const auto endGain = (float) juce::jmax (0.0, (releaseFadeRemaining - needed) / releaseFadeLength);

    for (int c = 0; c < 2; ++c)
        StreamingHelpers::applyGainRampWithGamma (*tempBuffer, c, 0, needed, startGain, endGain, options->fadeGamma);

    const auto start = releaseFadeLength - (int) releaseFadeRemaining;
    const auto numToMix = juce::jmin (needed, data->buffer.getNumSamples() - start - needed);

    if (numToMix > 0 && tempBuffer->isFloatingPoint() == data->buffer.isFloatingPoint())
        tempBuffer->addFrom (data->buffer, 0, start, numToMix, releaseGain);
}

void StreamingSamplerVoice::finishReleaseCrossfade()
{
    auto* sound = loader.getLoadedSound();

    if (sound == nullptr || sound->getReleaseStartData() == nullptr || playingRelease)
        return;

    // A fade time of 0 jumps at the end of the block that asked for it.
    if (releaseFadeLength > 0)
    {
        releaseFadeRemaining -= (voiceUptime - std::floor (voiceUptime)) + sourceSamples;

        if (releaseFadeRemaining > 0.0)
            return;
    }

    const auto overshoot = -juce::jmin (0.0, releaseFadeRemaining);

    // The block's source count is added back at its end.
    voiceUptime = (sound->getReleaseStart() - sound->getSampleStart()) + releaseFadeLength + overshoot - sourceSamples;
    releaseFadeRemaining = 0.0;
    playingRelease = true;
    loader.setReleaseJumpPending();
}

void StreamingSamplerVoice::applyReleaseGainOrTrackPeak (juce::AudioBuffer<float>& output, int startSample, int numSamples, bool gainApplied)
{
    auto* sound = loader.getLoadedSound();
    auto* data = sound != nullptr ? sound->getReleaseStartData() : nullptr;

    if (releaseGain == 1.0f || gainApplied)
    {
        if (data != nullptr)
        {
            const auto peak = output.getMagnitude (0, startSample, numSamples);
            const auto smoothing = sound->getReleaseStartOptions() != nullptr ? sound->getReleaseStartOptions()->peakSmoothing : 0.96f;

            if (peak > data->trackedPeak)
                data->trackedPeak = peak;
            else
                data->trackedPeak = data->trackedPeak * (1.0f - smoothing) + peak * smoothing;
        }

        return;
    }

    for (int c = 0; c < output.getNumChannels(); ++c)
    {
        if (releaseGain == 0.0f)
            output.clear (c, startSample, numSamples);
        else
            output.applyGain (c, startSample, numSamples, releaseGain);
    }
}

} // namespace orvo

namespace orvo
{

//==============================================================================
bool StreamingSamplerVoice::startStretching (StreamingSamplerSound& sound, double pitch)
{
    stretcher.setResampleBuffer (1.0, nullptr, 0);
    stretcher.setTransposeSemitones (12.0 * std::log2 (pitch), tonality);

    // The audio thread only tries the holder's lock (the engine already holds two channels, so
    // configuring allocates nothing): refused, the engine keeps its previous channels and the
    // note starts without the skip.
    if (latencySkipMode == skipInAudioThread || loader.isRunningSynchronously())
    {
        stretcher.configure (sound.isStereo() ? 2 : 1, sound.getSampleRate(), false);
        skipLatency (false);
        return true;
    }

    if (latencySkipMode == skipOnLoadingThread)
    {
        loader.setVoiceToSkip (this);
        return false;
    }

    stretcher.configure (sound.isStereo() ? 2 : 1, sound.getSampleRate(), false);
    stretcher.reset (false);
    return true;
}

void StreamingSamplerVoice::setStretchingEnabled (bool shouldBeEnabled, const juce::Identifier& engineId)
{
    stretcher.setEnabled (shouldBeEnabled, engineId);

    // Sized for stereo here, so that no note start on the audio thread grows the engine.
    if (shouldBeEnabled)
        stretcher.configure (2, getSampleRate() > 0.0 ? getSampleRate() : 44100.0);

    if (shouldBeEnabled && tempBuffer != nullptr)
        skipBuffer = std::make_unique<pemra::PemraSampleBuffer> (tempBuffer->isFloatingPoint(), 2, maxLatencySkip + 16);
}

void StreamingSamplerVoice::skipLatency (bool waitForLock)
{
    float scratch[2][maxLatencySkip];

    auto& scratchSource = skipBuffer != nullptr ? *skipBuffer : *tempBuffer;
    const auto n = juce::jmin ((double) maxLatencySkip - 2.0, stretcher.getLatency (stretchRatio));
    auto [buffer, index] = loader.getBuffer (scratchSource, n);

    const auto savedSourceSamples = sourceSamples;
    sourceSamples = n;
    interpolate (*buffer, index, scratch[0], scratch[1], (int) n, nullptr, 1.0);
    sourceSamples = savedSourceSamples;

    const float* input[] = { scratch[0], scratch[1] };
    voiceUptime += stretcher.skipLatency (input, stretchRatio, waitForLock);
    rememberSampleBeforePosition();

    if (! loader.advanceReadIndex (voiceUptime))
        resetVoice();
}

void StreamingSamplerVoice::skipLatencyOnLoadingThread()
{
    if (auto* sound = loader.getLoadedSound())
        stretcher.configure (sound->isStereo() ? 2 : 1, sound->getSampleRate());

    skipLatency();

    if (voiceResetCallback)
        voiceResetCallback (false, voiceIndex);
}

} // namespace orvo
