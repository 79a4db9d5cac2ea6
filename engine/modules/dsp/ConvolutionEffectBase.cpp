/*
 * Turns an impulse into a pair of partitioned convolvers and mixes their output with the dry
 * signal in place. Setting changes and prepareToPlay() lead to prepareImpulse(), which does the
 * slow work on a private copy and takes swapLock for writing just to exchange the pairs. The audio
 * path tries the same lock for reading and never waits for it. Convolvers move from current to
 * old, where they are faded out, and from there to the background thread's delete list or the
 * retired pair, so the audio callback need not free them. prepareToPlay() must have sized the
 * scratch buffers before processBlock() can do its work.
 */
#include "engine/modules/dsp/ConvolutionEffectBase.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/modules/filters/SimpleOnePoleSubType.h"

namespace orvo
{

namespace
{
    // The high cut's coefficients are updated once per this many samples rather than for each
    // sample.
    constexpr int highCutChunkSize = 64;
    constexpr double crossfadeSeconds = 0.02;
    constexpr int wetFadeMs = 60;
    constexpr int maxSilenceSamples = 2048;
    // The 60 in this text has to follow maxImpulseSeconds if that limit changes.
    const char* const impulseTooLongMessage = "The impulse is refused: at this sample rate it would last longer than 60 seconds";
}

//==============================================================================
void ConvolutionEffectBase::SmoothedGain::apply (float** channels, int numChannels, int numSamples) noexcept
{
    // A fixed one-pole: the smoothing time is kept for the owner only.
    const auto t = target.load();

    for (int i = 0; i < numSamples; ++i)
    {
        // Advanced once per sample frame, outside the channel loop, so that both channels get the
        // same gain. A step to a new target covers 99 % of its distance in about 459 samples
        // (0.99^459 is about 0.01), whatever the sample rate.
        current = 0.99f * current + 0.00999999f * t;

        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= current;
    }
}

//==============================================================================
ConvolutionEffectBase::ConvolutionEffectBase()
    : convolverLeft (new MultithreadedConvolver()),
      convolverRight (new MultithreadedConvolver())
{
}

ConvolutionEffectBase::~ConvolutionEffectBase()
{
    // Comes first so that no queued preparation can run on an object whose convolvers are already
    // gone.
    cancelPendingUpdate();

    {
        SpinReadWriteLock::ScopedWriteLock sl (swapLock);
        convolverLeft = nullptr;
        convolverRight = nullptr;
        oldConvolverLeft = nullptr;
        oldConvolverRight = nullptr;
        retiredConvolverLeft = nullptr;
        retiredConvolverRight = nullptr;
    }

    wetBuffer.setSize (0, 0);
    fadeBuffer.setSize (0, 0);
    backgroundThread.stopThread (-1);
}

//==============================================================================
void ConvolutionEffectBase::prepareToPlay (double newSampleRate, int newBlockSize)
{
    // The buffers grow but never shrink: after 512, a block size of 256 keeps 512 samples of room.
    // processBlock() takes its piece length from wetBuffer, so the three buffers must keep the
    // same size.
    if (wetBuffer.getNumSamples() < newBlockSize)
    {
        wetBuffer.setSize (2, newBlockSize);
        fadeBuffer.setSize (2, newBlockSize);
        inputScratch.setSize (2, newBlockSize);
        wetBuffer.clear();
        fadeBuffer.clear();
        inputScratch.clear();
    }

    blockSize = newBlockSize;

    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;
        // The crossfade position runs from 0 to 1: at 48 kHz it takes 48000 * 0.02 = 960 samples,
        // a step of 1/960 each.
        crossfadeStep = sampleRate > 0.0 ? (float) (1.0 / (sampleRate * crossfadeSeconds)) : 0.001f;

        for (auto& l : predelayLines)
            l.setSampleRate (sampleRate);

        // The lines hold the delay in samples: a time set at the old rate is converted again.
        setPredelay (predelayMs);
    }

    prepared = sampleRate > 0.0;

    if (prepared)
    {
        // The preparation below covers whatever a queued reload would have done. It is needed even
        // at an unchanged rate, because the head partition follows the block size.
        cancelPendingUpdate();
        prepareImpulse();
    }
}

void ConvolutionEffectBase::reset()
{
    // Without this jump the one-poles would glide from the old gains after a restart.
    wetGain.current = wetGain.target;
    dryGain.current = dryGain.target;
    // A pending ramped restart is dropped.
    rampUpRequested = false;

    if (predelayMs > 0.0f)
        for (auto& l : predelayLines)
            l.clear();

    // The convolvers may be in exchange: they are cleared when the lock is free.
    SpinReadWriteLock::ScopedTryReadLock sl (swapLock);

    if (sl.isHeld())
    {
        convolverLeft->clearBuffers();
        convolverRight->clearBuffers();
    }
}

void ConvolutionEffectBase::setProcessInput (bool shouldProcess)
{
    // The flag alone is stored here; the fade state belongs to the audio thread, which compares
    // the flag with wetEnabled in switchWetPath().
    wetRequested.store (shouldProcess);
}

// Called at the start of a block under the read lock. Repeating the present state returns early,
// so a running fade is not restarted by each block.
void ConvolutionEffectBase::switchWetPath (bool shouldProcess) noexcept
{
    if (shouldProcess == wetEnabled)
        return;

    wetEnabled = shouldProcess;

    // While the wet path is off the convolvers are not fed, so their history is stale. The next
    // piece clears it and ramps the input up.
    if (shouldProcess)
        rampUpRequested = true;

    fadeActive = true;
    fadeIn = shouldProcess;
    fadeCounter = 0;
}

void ConvolutionEffectBase::setPredelay (float newPredelayMs)
{
    predelayMs = newPredelayMs;

    for (auto& l : predelayLines)
        l.setDelayTimeSeconds (newPredelayMs / 1000.0);
}

void ConvolutionEffectBase::requestReload (ReloadType type)
{
    if (! prepared)
        return;

    // Several asynchronous requests before the message loop runs collapse into one preparation.
    // With no message manager nothing would deliver the update, so the work is done right here.
    if (type != ReloadType::synchronous && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        triggerAsyncUpdate();
        return;
    }

    // Drops an older queued request, which would otherwise prepare the same impulse a second time.
    cancelPendingUpdate();
    prepareImpulse();
}

void ConvolutionEffectBase::setHiCut (double newHiCut)
{
    hiCut = newHiCut;
    requestReload (ReloadType::asynchronous);
}

void ConvolutionEffectBase::setUseBackgroundThread (bool shouldUseThread)
{
    useBackgroundThread = shouldUseThread;

    SpinReadWriteLock::ScopedWriteLock sl (swapLock);
    pointConvolversAtThread();
}

void ConvolutionEffectBase::nonRealtimeModeChanged (bool isNonRealtime)
{
    nonRealtime = isNonRealtime;

    SpinReadWriteLock::ScopedReadLock sl (swapLock);
    pointConvolversAtThread();
}

// Both callers hold swapLock, which keeps the pair from being exchanged during the loop. The
// outgoing pair of a crossfade keeps the thread it was given.
void ConvolutionEffectBase::pointConvolversAtThread() noexcept
{
    auto* t = (useBackgroundThread && ! nonRealtime) ? &backgroundThread : nullptr;

    for (auto* c : { convolverLeft.get(), convolverRight.get() })
        if (c != nullptr)
            c->setThread (t);
}

// The pointer does not own the convolver: a later preparation can move it out of the current pair.
// Any channel other than 0 yields the right one.
const MultithreadedConvolver* ConvolutionEffectBase::getCurrentConvolver (int channel) const noexcept
{
    return channel == 0 ? convolverLeft.get() : convolverRight.get();
}

//==============================================================================
void ConvolutionEffectBase::handleAsyncUpdate()
{
    prepareImpulse();
}

void ConvolutionEffectBase::waitForIdleBackgroundThread() const
{
    // An audio thread that hands over tail blocks as fast as they are worked keeps the thread
    // busy whenever it is looked at: having passed its idle point since counts as idle.
    const auto idlePoints = backgroundThread.getNumIdlePoints();

    // Blocks the caller in steps of 1 ms. prepareImpulse() calls this before it takes swapLock for
    // writing, so that audio is not shut out during the wait.
    while (backgroundThread.getIsBusy() != 0 && backgroundThread.getNumIdlePoints() == idlePoints)
        juce::Thread::sleep (1);
}

void ConvolutionEffectBase::prepareImpulse()
{
    if (convolverLeft == nullptr)
        return;

    auto& data = getImpulseBufferBase();
    juce::AudioSampleBuffer copy;
    double fileSampleRate = 0.0;

    {
        // The data lock is held for the copy alone; resampling and filtering then work on the copy
        // without blocking other users of the file.
        SpinReadWriteLock::ScopedReadLock sl (data.getDataLock());
        copy.makeCopyOf (data.getBuffer());
        fileSampleRate = data.getSampleRate();
    }

    // A 44.1 kHz file at 48 kHz gives 48000 / 44100 = 1.088, so 44100 samples become 48000. An
    // unknown file rate (0) counts as the processing rate.
    const auto ratio = fileSampleRate > 0.0 ? sampleRate / fileSampleRate : 1.0;
    const auto resampledLength = (double) copy.getNumSamples() * ratio;

    // A file that claims an absurdly low sample rate would be stretched into an impulse of
    // hours: it is refused, and the wet path stays silent as with no file.
    const auto tooLong = resampledLength > maxImpulseSeconds * juce::jmax (sampleRate, 1.0);
    impulseError = tooLong ? impulseTooLongMessage : juce::String();

    if (copy.getNumChannels() == 0 || copy.getNumSamples() == 0 || tooLong)
    {
        // With no usable impulse the current pair is emptied in place, without a crossfade.
        waitForIdleBackgroundThread();
        SpinReadWriteLock::ScopedWriteLock sl (swapLock);
        convolverLeft->reset();
        convolverRight->reset();
        return;
    }

    const auto length = juce::roundToInt (resampledLength);

    if (length <= 0)
        return;

    juce::AudioSampleBuffer impulse (2, length);

    for (int c = 0; c < 2; ++c)
    {
        // A mono file feeds both sides, as min (1, 0) is 0; channels after the second are not
        // read.
        const auto* source = copy.getReadPointer (juce::jmin (c, copy.getNumChannels() - 1));

        if (ratio == 1.0)
        {
            impulse.copyFrom (c, 0, source, length);
        }
        else
        {
            juce::LagrangeInterpolator interpolator;
            interpolator.reset();
            // The interpolator wants source samples per output sample, the inverse of ratio: 0.919
            // for 44.1 to 48 kHz.
            interpolator.process (1.0 / ratio, source, impulse.getWritePointer (c), length, copy.getNumSamples(), 0);

            // Resampled to ratio times as many samples, the impulse would sum to ratio times
            // its energy: the wet level is kept the same at every host rate.
            impulse.applyGain (c, 0, length, (float) (1.0 / ratio));
        }
    }

    if (dampingGain != 1.0f)
    {
        for (int i = 0; i < length; ++i)
        {
            // The gain starts at 1 and falls exponentially towards dampingGain. With 0.5 it is
            // about 0.57 halfway and 0.51 at the end, since exp (-4) leaves 0.018 of the
            // difference.
            const auto g = dampingGain + (1.0f - dampingGain) * std::exp (-4.0f * (float) i / (float) length);

            for (int c = 0; c < 2; ++c)
                impulse.getWritePointer (c)[i] *= g;
        }
    }

    if (hiCut < 20000.0)
    {
        // Two one-poles in series whose cutoff falls from 20 kHz at the impulse's start
        // towards the high cut.
        SimpleOnePoleSubType filters[2];
        const auto h = hiCut / 20000.0;
        const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;

        for (auto& f : filters)
        {
            f.setMode (SimpleOnePoleSubType::LP);
            f.reset (2);
        }

        // The filters live outside this loop, so their state carries over from chunk to chunk and
        // the moving cutoff leaves no seams.
        for (int k = 0; k < length; k += highCutChunkSize)
        {
            // For a high cut of 5000 Hz, h is 0.25: the cutoff is 20000 Hz at k = 0, about 5290 Hz
            // halfway and about 5020 Hz at the end.
            const auto cutoff = juce::jlimit (20.0, 20000.0, 20.0 + 19980.0 * (h + (1.0 - h) * std::exp (-8.0 * k / length)));
            const auto n = juce::jmin (highCutChunkSize, length - k);

            for (auto& f : filters)
            {
                f.updateCoefficients (rate, cutoff, 1.0, 1.0);
                f.processSamples (impulse, k, n);
            }
        }
    }

    for (int c = 0; c < 2; ++c)
    {
        auto* d = impulse.getWritePointer (c);
        FloatSanitizers::sanitizeArray (d, length);

        // Adding and taking away 0.1 in single precision flushes what is left of tiny values.
        for (int i = 0; i < length; ++i)
        {
            // Near 0.1 a float resolves steps of about 7.5e-9, so anything below half of that
            // becomes exactly 0. The volatile keeps the compiler from cancelling the addition
            // against the subtraction.
            volatile float shifted = 0.1f + d[i];
            d[i] = shifted - 0.1f;
        }
    }

    const auto headSize = juce::nextPowerOfTwo (juce::jmax (1, blockSize));
    // A block of 480 gives a head of 512. An impulse of 1000 samples then gets a tail of 512,
    // while one of 96000 would ask for 131072 and is held at 8192.
    const auto tailSize = juce::jmin (maxTailBlockSize, juce::jmax (headSize, juce::nextPowerOfTwo (juce::jmax (1, length - headSize))));

    MultithreadedConvolver::Ptr newPair[2];
    std::vector<float> silence ((size_t) juce::jmin (length, maxSilenceSamples), 0.0f), sink (silence.size());

    for (int c = 0; c < 2; ++c)
    {
        newPair[c] = new MultithreadedConvolver();
        newPair[c]->reset();
        newPair[c]->init (headSize, tailSize, impulse.getReadPointer (c), length);
        newPair[c]->clearBuffers();
        // The first process() call of a new convolver happens here on silence, not in the audio
        // callback. No lock is needed yet, as the audio thread cannot see the new pair.
        newPair[c]->process (silence.data(), sink.data(), (int) silence.size());
        newPair[c]->setThread ((useBackgroundThread && ! nonRealtime) ? &backgroundThread : nullptr);
    }

    waitForIdleBackgroundThread();

    // What the audio thread handed back is released here as well, so that quick reloads
    // don't fill the list while the thread sleeps.
    backgroundThread.releasePendingDeletes();
    // Declared before the lock, hence destroyed after it: the convolvers taken over here are
    // released once swapLock is free again.
    MultithreadedConvolver::Ptr leftOver[2];

    SpinReadWriteLock::ScopedWriteLock sl (swapLock);
    leftOver[0] = std::move (retiredConvolverLeft);
    leftOver[1] = std::move (retiredConvolverRight);
    // A crossfade still under way is cut short: its outgoing pair goes to the delete list, and the
    // pair that was fading in becomes the outgoing one.
    backgroundThread.addPendingDelete (oldConvolverLeft, true);
    backgroundThread.addPendingDelete (oldConvolverRight, true);
    oldConvolverLeft = std::move (convolverLeft);
    oldConvolverRight = std::move (convolverRight);
    convolverLeft = std::move (newPair[0]);
    convolverRight = std::move (newPair[1]);
    // Reset under the same lock as the exchange, so the audio thread never meets the new pair with
    // an old position.
    crossfadePosition = 0.0f;
}

void ConvolutionEffectBase::retireConvolvers (MultithreadedConvolver::Ptr& left, MultithreadedConvolver::Ptr& right) noexcept
{
    // Deleted on the background thread or by the next preparation, never here: what the full
    // list refuses waits in the retired pair. That pair is empty whenever a crossfade ends,
    // as each crossfade starts with a preparation that takes it.
    for (auto* c : { &left, &right })
    {
        auto& retired = (c == &left) ? retiredConvolverLeft : retiredConvolverRight;

        // When processBlock() passes the retired pair itself, a refusal leaves the pointer where
        // it is for the next attempt. For an outgoing pair the swap moves the pointer without
        // releasing anything.
        if (! backgroundThread.addPendingDelete (*c, false) && c != &retired)
        {
            jassert (retired == nullptr);
            std::swap (retired, *c);
        }
    }
}

//==============================================================================
void ConvolutionEffectBase::processBlock (float** channels, int numChannels, int numSamples)
{
    SpinReadWriteLock::ScopedTryReadLock sl (swapLock);

    if (! sl.isHeld() || numChannels <= 0)
        return;

    // Channels after the second are left as they came.
    numChannels = juce::jmin (numChannels, 2);

    for (int c = 0; c < numChannels; ++c)
        FloatSanitizers::sanitizeArray (channels[c], numSamples);

    isProcessing.store (true);
    switchWetPath (wetRequested.load());

    if (retiredConvolverLeft != nullptr || retiredConvolverRight != nullptr)
        retireConvolvers (retiredConvolverLeft, retiredConvolverRight);

    // A block longer than the prepared one goes through in pieces.
    for (int offset = 0; offset < numSamples;)
    {
        // With room for 512 samples, a block of 1200 runs as 512, 512 and 176. Before the buffers
        // are sized n is 0, and the break below prevents an endless loop.
        const auto n = juce::jmin (numSamples - offset, wetBuffer.getNumSamples());

        if (n <= 0)
            break;

        float* part[2] = { channels[0] + offset, numChannels > 1 ? channels[1] + offset : nullptr };
        processConvolvers (part, numChannels, n);
        offset += n;
    }

    isProcessing.store (false);
}

void ConvolutionEffectBase::processConvolvers (float** channels, int numChannels, int numSamples) noexcept
{
    // Once the fade-out has ended the convolvers rest and the dry gain is all that is applied.
    if (! wetEnabled && ! fadeActive)
    {
        dryGain.apply (channels, numChannels, numSamples);
        return;
    }

    MultithreadedConvolver* current[2] = { convolverLeft.get(), convolverRight.get() };

    if (rampUpRequested)
    {
        wetBuffer.clear();

        for (int c = 0; c < numChannels; ++c)
        {
            current[c]->clearBuffers();
            auto* scaled = inputScratch.getWritePointer (c);

            // The input rises linearly from 0 across this one piece, so the cleared convolvers
            // don't start on a hard edge. A pending crossfade waits meanwhile: its position is not
            // advanced here.
            for (int i = 0; i < numSamples; ++i)
                scaled[i] = channels[c][i] * (float) i / (float) numSamples;

            current[c]->process (scaled, wetBuffer.getWritePointer (c), numSamples);
        }

        rampUpRequested = false;
    }
    else if (oldConvolverLeft != nullptr)
    {
        MultithreadedConvolver* outgoing[2] = { oldConvolverLeft.get(), oldConvolverRight.get() };

        for (int c = 0; c < numChannels; ++c)
        {
            auto* scaled = inputScratch.getWritePointer (c);
            // A copy for each channel, so that both start at the same position; the shared one
            // moves on in the mixing loop below.
            auto t = crossfadePosition;

            for (int i = 0; i < numSamples; ++i)
            {
                const auto clamped = juce::jlimit (0.0f, 1.0f, t);
                // The new pair has no history, so its input is faded in, whereas the old pair gets
                // the full input and has its output faded out. At t = 0.5 both factors are 0.25.
                scaled[i] = channels[c][i] * clamped * clamped;
                t += crossfadeStep;
            }

            current[c]->process (scaled, wetBuffer.getWritePointer (c), numSamples);
            outgoing[c]->process (channels[c], fadeBuffer.getWritePointer (c), numSamples);
        }

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = juce::jlimit (0.0f, 1.0f, crossfadePosition);
            const auto g = (1.0f - t) * (1.0f - t);

            for (int c = 0; c < numChannels; ++c)
                wetBuffer.getWritePointer (c)[i] += g * fadeBuffer.getReadPointer (c)[i];

            crossfadePosition += crossfadeStep;
        }

        if (crossfadePosition >= 1.0f)
            retireConvolvers (oldConvolverLeft, oldConvolverRight);
    }
    else
    {
        for (int c = 0; c < numChannels; ++c)
            current[c]->process (channels[c], wetBuffer.getWritePointer (c), numSamples);
    }

    // Must follow the convolution, which reads the unscaled input from these same channels.
    dryGain.apply (channels, numChannels, numSamples);

    if (fadeActive)
    {
        // At 48 kHz this is 48000 * 60 / 1000 = 2880 samples.
        const auto fadeLength = juce::jmax (1, (int) sampleRate * wetFadeMs / 1000);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = juce::jlimit (0.0f, 1.0f, (float) fadeCounter / (float) fadeLength);
            // Halfway, g * g is 0.25: a fade-in stands at 0.25 and a fade-out at 0.75 of the wet
            // level. Clamping g holds the end value for samples past the fade's end within a
            // piece.
            const auto gain = 0.5f * wetGainLinear * (fadeIn ? g * g : 1.0f - g * g);

            for (int c = 0; c < numChannels; ++c)
                channels[c][i] += gain * wetBuffer.getReadPointer (c)[i];

            ++fadeCounter;
        }

        if (fadeCounter >= fadeLength)
            fadeActive = false;

        // The wet signal has already been mixed in; going on would add it a second time.
        return;
    }

    float* wet[2] = { wetBuffer.getWritePointer (0), wetBuffer.getWritePointer (1) };

    if (predelayMs != 0.0f)
        for (int c = 0; c < numChannels; ++c)
            predelayLines[(size_t) c].processBlock (wet[c], numSamples);

    wetGain.apply (wet, numChannels, numSamples);

    // The factor 0.5 matches the one in the fade above, so the wet level agrees when the fade
    // hands over to this path.
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::addWithMultiply (channels[c], wet[c], 0.5f, numSamples);
}

} // namespace orvo
