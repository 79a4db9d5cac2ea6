#include "engine/modules/sampler/ModulatorSamplerVoice.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/processors/effects/EffectProcessorChain.h"

namespace orvo
{

MultiMicModulatorSamplerVoice::MultiMicModulatorSamplerVoice (ModulatorSynth* ownerSynth, int numPositions)
    : ModulatorSamplerVoice (ownerSynth)
{
    auto* pool = sampler->getMainController()->getSampleManager().getGlobalSampleThreadPool();

    for (int i = 0; i < juce::jmax (1, numPositions); ++i)
    {
        auto* v = streamingVoices.add (new StreamingSamplerVoice (pool, false));
        initialiseStreamingVoice (*v);

        if (sampler->getSampleRate() > 0.0)
            v->prepareToPlay (sampler->getSampleRate(), sampler->getBlockSize());

        v->setLoaderBufferSize (sampler->getBufferSize());
    }
}

MultiMicModulatorSamplerVoice::~MultiMicModulatorSamplerVoice() = default;

//==============================================================================
void MultiMicModulatorSamplerVoice::beginVoicePlayback (int noteNumber, float velocity)
{
    auto* sound = currentSound.get();

    if (sound == nullptr || sound->getMicPosition (0) == nullptr)
        return;

    const auto globalPitch = getSanitisedGlobalPitchFactor();
    const auto startOffset = getStartOffsetForSound();
    const auto rootNote = getRootNoteForPlayback (noteNumber);

    // A group's start offset is taken whole here too (a legato splice's phase); each position
    // adds it as far as its own preload reaches.
    auto* collector = sampler->getSoundCollector();
    const auto groupOffset = collector != nullptr ? collector->getVoiceStartData (getCurrentOrvoEvent(), sound).startOffsetAdd : 0.0;

    for (int i = 0; i < streamingVoices.size(); ++i)
    {
        auto* mic = sound->getMicPosition (i);

        if (mic == nullptr || ! mic->hasActiveState() || sound->isMicPurged (i))
            continue;

        auto* v = streamingVoices.getUnchecked (i);
        const auto startLimit = (mic->isEntireSampleLoaded() ? mic->getSampleLength() : mic->getPreloadBuffer().getNumSamples()) - 1;
        v->setSampleStartModValue (startOffset + getMissingGroupStartOffset (groupOffset, sampleStartModValue,
                                                                             sound->getMicPosition (0)->getSampleStartModulation(),
                                                                             startOffset, startLimit));
        v->setPitchFactor (noteNumber, rootNote, mic, globalPitch);
        v->startNote (noteNumber, velocity, mic, -1);

        uptime = v->getVoiceUptime();
        uptimeDelta = v->getConstantUptimeDelta();
    }

    isActive = true;
}

void MultiMicModulatorSamplerVoice::computeBlock (int startSample, int numSamples)
{
    auto* sound = currentSound.get();

    for (int c = 0; c < voiceBuffer.getNumChannels(); ++c)
        voiceBuffer.clear (c, startSample, numSamples);

    startWhenPreloaded();

    if (waitingForPreload.load() || sound == nullptr || ! hasStreamingVoicePlaying())
        return;

    updateTimestretchRatio (false);

    double advance = 0.0, constantStep = uptimeDelta;
    const auto* pitchValues = computePitchValues (startSample, numSamples, advance, constantStep);

    // The last position that rendered the range, even if its sample ended in it: the range
    // still gets the voice's gains and effects up to that end.
    StreamingSamplerVoice* lastPlaying = nullptr;
    int sourceEnd = -1;
    bool anyGoesOn = false;

    // After a jump every position starts its stretch once all targets are read: in step.
    bool anyWaitsForJump = false;

    for (auto* v : streamingVoices)
        anyWaitsForJump = anyWaitsForJump || (v->getLoadedSound() != nullptr && v->isWaitingForJumpTarget());

    for (auto* v : streamingVoices)
        v->holdJumpStart (anyWaitsForJump);

    for (int i = 0; i < streamingVoices.size(); ++i)
    {
        auto* v = streamingVoices.getUnchecked (i);

        if (v->getLoadedSound() == nullptr || 2 * i + 1 >= voiceBuffer.getNumChannels())
            continue;

        // A view of the position's channel pair; two channels fit the buffer's own pointer
        // space, so this allocates nothing.
        juce::AudioBuffer<float> pair (voiceBuffer.getArrayOfWritePointers() + 2 * i, 2, voiceBuffer.getNumSamples());

        v->setPitchData (pitchValues);
        v->uptimeDelta = constantStep;
        v->sourceSamples = advance;
        v->renderNextBlock (pair, startSample, numSamples);
        lastPlaying = v;

        if (v->getLoadedSound() != nullptr)
            anyGoesOn = true;
        else
            sourceEnd = juce::jmax (sourceEnd, v->getSourceEndSample());
    }

    if (lastPlaying == nullptr)
        return;

    // The positions came out silent and their read state belongs to the loading thread for now.
    for (auto* v : streamingVoices)
        if (v->isSkippingOnLoadingThread())
            return;

    if (lastPlaying->getVoiceUptime() < 0.0)
    {
        uptime = lastPlaying->getVoiceUptime();
        return;
    }

    const auto oldUptime = uptime;
    uptime = lastPlaying->getVoiceUptime();

    applyGains (startSample, numSamples, applyGainEnvelope (startSample, numSamples, oldUptime));
    applyLowPassEnvelope (startSample, numSamples, oldUptime);

    getOwnerSynth()->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);

    // Every position's sample ended inside the range and the voice ends with the last of them:
    // a voice filter's ringing on the silence after it is cut there, not where the host's
    // block happens to end.
    if (! anyGoesOn && sourceEnd >= startSample && sourceEnd < startSample + numSamples)
        for (int c = 0; c < voiceBuffer.getNumChannels(); ++c)
            voiceBuffer.clear (c, sourceEnd, startSample + numSamples - sourceEnd);

    if (sampler->isLastStartedVoice (this))
        updateDisplayPosition (*streamingVoices.getFirst());
}

bool MultiMicModulatorSamplerVoice::seekStreamingVoices (double position)
{
    // The positions play one recording: one that can't jump yet holds the others back, so
    // that they never drift apart.
    bool anyPlaying = false;

    for (auto* v : streamingVoices)
    {
        if (v->getLoadedSound() == nullptr)
            continue;

        if (! v->canSeek())
            return false;

        anyPlaying = true;
    }

    if (! anyPlaying)
        return false;

    for (auto* v : streamingVoices)
        if (v->getLoadedSound() != nullptr && v->seek (position))
            uptime = v->getVoiceUptime();

    return true;
}

bool MultiMicModulatorSamplerVoice::hasStreamingVoicePlaying() const noexcept
{
    for (auto* v : streamingVoices)
        if (v->getLoadedSound() != nullptr)
            return true;

    return false;
}

//==============================================================================
void MultiMicModulatorSamplerVoice::checkRelease()
{
    if (! waitingForPreload.load() && ! hasStreamingVoicePlaying())
        resetVoice();
    else
        ModulatorSynthVoice::checkRelease();
}

void MultiMicModulatorSamplerVoice::resetVoice()
{
    for (auto* v : streamingVoices)
        v->resetVoice();

    ModulatorSamplerVoice::resetVoice();
}

void MultiMicModulatorSamplerVoice::prepareToPlay (double sampleRate, int blockSize)
{
    const auto numChannels = 2 * streamingVoices.size();

    if (blockSize > 0 && (voiceBuffer.getNumChannels() != numChannels || voiceBuffer.getNumSamples() < blockSize))
    {
        voiceBuffer.setSize (numChannels, juce::jmax (blockSize, voiceBuffer.getNumSamples()));
        voiceBuffer.clear();
    }

    ModulatorSamplerVoice::prepareToPlay (sampleRate, blockSize);

    for (auto* v : streamingVoices)
    {
        v->prepareToPlay (sampleRate, blockSize);

        if (blockSize > 0)
            v->setSharedConversionBuffer (&sampler->getSharedConversionBuffer (blockSize));
    }
}

//==============================================================================
void MultiMicModulatorSamplerVoice::handleReleaseStart()
{
    if (releaseStartMode != releaseStartAllowed)
        return;

    for (auto* v : streamingVoices)
        requestReleaseStartIfBefore (*v);
}

void MultiMicModulatorSamplerVoice::setNonRealtime (bool shouldBeNonRealtime)
{
    // Offline, a lazily loaded note loads at once here too: queued, it would miss its start.
    nonRealtime = shouldBeNonRealtime;

    for (auto* v : streamingVoices)
        v->setRunSynchronously (shouldBeNonRealtime);
}

void MultiMicModulatorSamplerVoice::setStreamBufferSize (int newBufferSize)
{
    for (auto* v : streamingVoices)
        v->setLoaderBufferSize (newBufferSize);
}

void MultiMicModulatorSamplerVoice::setStreamingBuffersNeeded (bool shouldHaveBuffers)
{
    for (auto* v : streamingVoices)
        v->setStreamingBuffersNeeded (shouldHaveBuffers);
}

int MultiMicModulatorSamplerVoice::getStreamBufferSize() const
{
    return streamingVoices.getFirst()->getLoader().getBufferSize();
}

double MultiMicModulatorSamplerVoice::readDiskLoad()
{
    double sum = 0.0;

    for (auto* v : streamingVoices)
        sum += (double) v->getLoader().getDiskUsage();

    return sum;
}

void MultiMicModulatorSamplerVoice::setStreamingSampleFormat (bool isFloat)
{
    ModulatorSamplerVoice::setStreamingSampleFormat (isFloat);

    for (auto* v : streamingVoices)
    {
        v->setTemporaryVoiceBuffers (sampler->getTemporaryVoiceBuffer(), &sampler->getStretchBuffer());
        v->setStreamingBufferDataType (isFloat);
    }
}

void MultiMicModulatorSamplerVoice::setTimestretchOptions (const TimestretchOptions& options)
{
    // The positions always stretch with the default engine.
    for (auto* v : streamingVoices)
    {
        v->setStretchingEnabled (options.isEnabled());
        v->latencySkipMode = options.skipLatency ? StreamingSamplerVoice::skipInAudioThread
                                                 : StreamingSamplerVoice::skipOnLoadingThread;
        v->tonality = juce::jlimit (0.0, 1.0, options.tonality);
    }
}

void MultiMicModulatorSamplerVoice::setTimestretchRatio (double newRatio)
{
    for (auto* v : streamingVoices)
        v->stretchRatio = limitTimestretchRatio (newRatio);
}

void MultiMicModulatorSamplerVoice::prefetchStreamingVoices (int step, PrefetchQueue& queue) const noexcept
{
    // Each position streams through a voice of its own; the base's one stays unused.
    for (auto* v : streamingVoices)
        v->prefetchBlockData (step, queue);
}

} // namespace orvo
