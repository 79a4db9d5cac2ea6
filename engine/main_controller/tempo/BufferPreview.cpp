/*
 * Plays one buffer at a time by copying it in under the audio lock and letting the audio callback
 * add it to the output block by block. Each start takes a new number from a request counter and
 * each stop advances it too, so a start that is still waiting can tell that it is outdated. A stop
 * only begins a fade; the mix methods carry it out and then call stopPreviewInternal(), which also
 * ends a buffer that has run out. A position of -1 and an id of 0 mean that nothing plays.
 */
#include "engine/main_controller/tempo/BufferPreview.h"
#include "engine/foundation/helpers/AudioHotPath.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/Processor.h"

namespace orvo
{

namespace
{
    bool isUsableSampleRate (double rate) noexcept
    {
        return std::isfinite (rate) && rate > 0.0 && rate <= BufferPreview::maximumSourceSampleRate;
    }
}

BufferPreview::BufferPreview (MainController& mc) noexcept
    : controller (mc)
{
}

BufferPreview::~BufferPreview() = default;

//==============================================================================
void BufferPreview::setBufferToPlay (const juce::AudioSampleBuffer& buffer, double sampleRate,
                                     PreviewFunction previewFunction, int mode, FinishCallback finish)
{
    // An unusable request still stops the current preview and voids pending starts. It reports id
    // 0, since no request number was taken for it.
    auto refuse = [&]
    {
        stopBufferToPlay();

        if (finish)
            finish (0, false);
    };

    if (buffer.getNumSamples() <= 0 || buffer.getNumChannels() <= 0)
        return refuse();

    if (! isUsableSampleRate (sampleRate))
    {
        // With the host rate as the source rate the buffer is read one sample per output sample,
        // so it plays without resampling.
        sampleRate = controller.getHostSampleRate();

        if (! isUsableSampleRate (sampleRate))
            return refuse();
    }

    const auto id = ++requestCounter;
    // The address serves only as an identity to compare in getPreviewBufferPosition(); the samples
    // are read from a copy.
    startRequest (buffer, sampleRate, std::move (previewFunction), mode, std::move (finish), id, &buffer);
}

void BufferPreview::startRequest (const juce::AudioSampleBuffer& buffer, double sampleRate, PreviewFunction previewFunction,
                                  int mode, FinishCallback finish, juce::int64 id, const void* identity)
{
    if (id != requestCounter.load())
    {
        if (finish)
            finish (id, false);

        return;
    }

    auto& killState = controller.getKillStateHandler();
    auto* mainChain = Processor::getMainSynthChainAsProcessor (&controller);

    // The thread test ends the detour: when the queued call enters this method again on the
    // loading thread, it goes on to install the buffer instead of queueing once more.
    if (buffer.getNumSamples() > maximumSamplesToInstallDirectly
         && mainChain != nullptr
         && killState.getCurrentThread() != MainController::KillStateHandler::SampleLoadingThread)
    {
        // The caller's buffer may be gone when the queued call runs, so the samples are copied
        // now. Sharing the pointer keeps copies of the lambda from copying the samples again.
        auto longBuffer = std::make_shared<juce::AudioSampleBuffer>();
        longBuffer->makeCopyOf (buffer);

        killState.killVoicesAndCall (mainChain, [this, longBuffer, sampleRate, previewFunction, mode, finish, id, identity] (Processor*)
        {
            startRequest (*longBuffer, sampleRate, previewFunction, mode, finish, id, identity);
            return SafeFunctionCall::OK;
        }, MainController::KillStateHandler::SampleLoadingThread);

        return;
    }

    // Allocating and copying happen before the lock is taken, so that the audio thread waits only
    // for a move.
    juce::AudioSampleBuffer copy;
    copy.makeCopyOf (buffer);

    juce::int64 previousId = 0;
    FinishCallback previousFinish;
    bool superseded = true;

    {
        LockHelpers::ScopedTypeLock sl (&controller, LockHelpers::AudioLock);

        // Checked again because a newer start or a stop may have come in while the samples were
        // copied. If so, the state is left untouched and superseded stays true.
        if (id == requestCounter.load())
        {
            superseded = false;
            previousId = currentId.load();
            previousFinish = std::move (finishCallback);

            position = 0.0;
            previewBuffer = std::move (copy);
            currentPreviewFunction = std::move (previewFunction);
            previewMode = mode;
            finishCallback = finish;
            currentId.store (id);
            currentIdentity.store (identity);
            integerPosition.store (0);
            previewLength.store (previewBuffer.getNumSamples());

            const auto hostRate = controller.getHostSampleRate();
            // A 96000 Hz buffer on a 48000 Hz host gives 2.0, so every second sample is stepped
            // over; 44100 Hz gives 0.91875. Without a valid host rate the step is 1.
            auto inc = (std::isfinite (hostRate) && hostRate > 0.0) ? sampleRate / hostRate : 1.0;
            increment = (std::isfinite (inc) && inc > 0.0) ? inc : 1.0;

            // The old preview may have been fading; without this reset the new one would start at
            // the reduced gain and soon be ended.
            fading = false;
            fadeGain = 1.0f;
        }
    }

    if (superseded)
    {
        if (finish)
            finish (id, false);

        return;
    }

    // The callbacks run after the lock is released, the replaced preview first. An id of 0 means
    // the earlier preview has already ended and been reported by stopPreviewInternal().
    if (previousId != 0 && previousFinish)
        previousFinish (previousId, false);

    if (finish)
        finish (id, true);

    sendPreviewState (true);
}

void BufferPreview::stopBufferToPlay()
{
    // Advanced before the lock is taken, so a start still copying its samples fails its second
    // check.
    ++requestCounter;
    bool wasFading = false;

    {
        LockHelpers::ScopedTypeLock sl (&controller, LockHelpers::AudioLock);

        if (position != -1.0)
        {
            currentPreviewFunction = nullptr;

            if (! fading)
            {
                fadeGain = 1.0f;
                fading = true;
            }
            else
            {
                // A repeated stop leaves the running fade alone instead of jumping back to full
                // gain, and tells the listeners now rather than at the end of the fade.
                wasFading = true;
            }
        }
    }

    if (wasFading)
        sendPreviewState (false);
}

ORVO_AUDIO_HOT_PATH void BufferPreview::stopPreviewInternal()
{
    // Taking the id and clearing it in one step makes sure that the finish callback hears of this
    // ending only once.
    const auto id = currentId.exchange (0);

    // mixThroughInstrument() arrives here on every block while idle, so this return keeps the
    // listeners from being told again each time.
    if (position == -1.0 && id == 0)
        return;

    position = -1.0;
    integerPosition.store (-1);
    previewLength.store (0);
    fading = false;
    fadeGain = 1.0f;

    if (id != 0 && finishCallback)
        finishCallback (id, false);

    // The caller holds the audio lock, so the list cannot change meanwhile.
    for (const auto& ref : listeners)
    {
        const juce::WeakReference<BufferPreviewListener> strong (ref);

        if (auto* l = strong.get())
            l->previewStateChanged (false, previewBuffer);
    }
}

//==============================================================================
int BufferPreview::getPreviewBufferPosition (const void* bufferIdentity) const noexcept
{
    if (bufferIdentity != nullptr && bufferIdentity != currentIdentity.load())
        return -1;

    return integerPosition.load();
}

void BufferPreview::addPreviewListener (BufferPreviewListener* listener)
{
    if (listener == nullptr)
        return;

    {
        LockHelpers::ScopedTypeLock sl (&controller, LockHelpers::AudioLock);
        listeners.addIfNotAlreadyThere (juce::WeakReference<BufferPreviewListener> (listener));
    }

    listener->previewStateChanged (integerPosition.load() != -1, previewBuffer);
}

void BufferPreview::removePreviewListener (BufferPreviewListener* listener)
{
    LockHelpers::ScopedTypeLock sl (&controller, LockHelpers::AudioLock);
    listeners.removeAllInstancesOf (juce::WeakReference<BufferPreviewListener> (listener));
}

void BufferPreview::sendPreviewState (bool isPlaying)
{
    // Called off the audio thread: a copy taken under the lock lets the calls run outside it.
    juce::Array<juce::WeakReference<BufferPreviewListener>> toNotify;

    {
        LockHelpers::ScopedTypeLock sl (&controller, LockHelpers::AudioLock);
        toNotify = listeners;
    }

    for (const auto& ref : toNotify)
        if (auto* l = ref.get())
            l->previewStateChanged (isPlaying, previewBuffer);
}

//==============================================================================
float BufferPreview::readInterpolated (int channel, int length) const noexcept
{
    // Position 10.25 gives three quarters of sample 10 plus one quarter of sample 11. The last
    // sample is its own neighbour, so nothing past the end is read. Callers must keep the position
    // from 0 to below length.
    const auto k = (int) position;
    const auto k2 = juce::jmin (k + 1, length - 1);
    const auto frac = (float) (position - k);
    const auto* src = previewBuffer.getReadPointer (channel);
    return src[k] * (1.0f - frac) + src[k2] * frac;
}

void BufferPreview::updateAfterMix (int length)
{
    // The last step can overshoot the end: from 99 in a buffer of 100 samples, a step of 2 leads
    // to 101, which is reported as 100.
    const auto played = (int) juce::jlimit (0.0, (double) length, position);
    integerPosition.store (played);

    if (currentPreviewFunction)
        currentPreviewFunction (played);

    // At a factor of 0.75 per block, a fade from full gain falls below the end gain after 25
    // blocks. The observer is called first, so it also hears the final position.
    if ((fading && fadeGain <= fadeEndGain) || position >= length)
        stopPreviewInternal();
}

ORVO_AUDIO_HOT_PATH void BufferPreview::mixThroughInstrument (juce::AudioSampleBuffer& internalBuffer, int numSamples)
{
    if (previewMode != ThroughInstrument)
        return;

    const auto length = previewLength.load();

    if (length <= 0 || position < 0.0 || position >= length)
    {
        stopPreviewInternal();
        return;
    }

    numSamples = juce::jmin (numSamples, internalBuffer.getNumSamples());
    const auto numChannels = juce::jmin (previewBuffer.getNumChannels(), internalBuffer.getNumChannels());

    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
            internalBuffer.getWritePointer (c)[i] += readInterpolated (c, length);

        position += increment;

        if (position >= length)
            break;
    }

    if (fading)
    {
        const auto oldGain = fadeGain;
        fadeGain = juce::jmax (0.0f, fadeGain * fadeFactorPerBlock);
        internalBuffer.applyGainRamp (0, numSamples, oldGain, fadeGain);
    }

    updateAfterMix (length);
}

ORVO_AUDIO_HOT_PATH void BufferPreview::mixIntoOutput (juce::AudioSampleBuffer& hostBuffer, int numSamples)
{
    if (previewMode != DirectToOutput || currentId.load() == 0)
        return;

    const auto length = previewLength.load();

    if (length <= 0 || position < 0.0 || position >= length)
    {
        stopPreviewInternal();
        return;
    }

    numSamples = juce::jmin (numSamples, hostBuffer.getNumSamples());
    const auto numChannels = juce::jmin (previewBuffer.getNumChannels(), hostBuffer.getNumChannels());

    // The gain is applied to the preview's samples alone, because the host buffer already holds
    // the instrument's output, which must not fade with them.
    const auto g0 = fading ? fadeGain : 1.0f;
    const auto g1 = fading ? juce::jmax (0.0f, g0 * fadeFactorPerBlock) : 1.0f;
    const auto rampLength = (float) juce::jmax (numSamples, 1);

    for (int i = 0; i < numSamples; ++i)
    {
        // In the first fading block of 512 samples the gain runs from 1.0 towards 0.75 and is
        // 0.875 at sample 256. The next block starts at exactly 0.75, so there is no step between
        // blocks.
        const auto gain = g0 + (g1 - g0) * (float) i / rampLength;

        for (int c = 0; c < numChannels; ++c)
            hostBuffer.getWritePointer (c)[i] += readInterpolated (c, length) * gain;

        position += increment;

        if (position >= length)
            break;
    }

    if (fading)
        fadeGain = g1;

    updateAfterMix (length);
}

} // namespace orvo
