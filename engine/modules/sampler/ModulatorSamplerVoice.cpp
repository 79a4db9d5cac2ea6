#include "engine/modules/sampler/ModulatorSamplerVoice.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/foundation/helpers/CachePrefetch.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/modules/sampler/ComplexGroupManager.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/sampler/sampler/EnvelopeTable.h"

#include <cmath>
#include <limits>

namespace orvo
{

namespace
{
// A gain envelope that moves less than this over a block is applied as a constant.
constexpr float envelopeRampThreshold = 0.001f;

//==============================================================================
/*  Everything the voices ask of the sampler, in one place. */
namespace SamplerAccess
{
    ModulatorSampler* findSampler (ModulatorSynth* owner)
    {
        auto* s = dynamic_cast<ModulatorSampler*> (owner);
        jassert (s != nullptr);
        return s;
    }

    SampleThreadPool* getThreadPool (ModulatorSampler& s)
    {
        return s.getMainController()->getSampleManager().getGlobalSampleThreadPool();
    }

    bool isPitchTrackingEnabled (const ModulatorSampler& s)     { return s.isPitchTrackingEnabled(); }
    bool isCrossfadeGroupsEnabled (const ModulatorSampler& s)   { return s.isUsingCrossfadeGroups(); }

    /** The crossfade gain with crossfade groups on, else the round-robin group gain. */
    float getGroupGain (const ModulatorSampler& s)              { return s.getCurrentGroupGain(); }

    int getTimestretchMode (const ModulatorSampler& s)          { return s.getAppliedTimestretchOptions().mode; }

    /** The ratio for the voice: the tempo-synced ratio of its own tempo entry, or the fixed one. */
    double getTimestretchRatioForVoice (const ModulatorSampler& s, int voiceIndex)
    {
        return s.getCurrentTimestretchRatio (voiceIndex);
    }

    /** The position the tempo syncer moved the voice to and has not had taken yet. */
    bool getTempoSyncedJump (ModulatorSampler& s, int voiceIndex, double& position)
    {
        if (! juce::isPositiveAndBelow (voiceIndex, 256))
            return false;

        const auto& state = s.getTimestretch().getTempoSyncer().getVoiceState (voiceIndex);
        position = (double) state.position;
        return state.resync != 0;
    }

    void takeTempoSyncedJump (ModulatorSampler& s, int voiceIndex)
    {
        s.getTimestretch().getTempoSyncer().getVoiceState (voiceIndex).resync = 0;
    }

    /** Fills the voice's tempo entry from the sound it starts (tempo-synced mode). */
    void startTempoSyncedVoice (ModulatorSampler& s, int voiceIndex, const ModulatorSamplerSound& sound)
    {
        s.getTimestretch().startVoice (voiceIndex, sound, s.getAppliedTimestretchOptions());
    }

    /** The sampler shows where its last started voice plays: 0..1 of the sample (counted
        from its end when reversed), wrapped into the loop.
    */
    void updatePlaybackPosition (ModulatorSampler& s, const StreamingSamplerVoice& v)
    {
        auto* sound = v.getLoadedSound();

        if (sound == nullptr || sound->getSampleLength() <= 0)
            return;

        auto position = v.getVoiceUptime();
        const auto loopEnd = (double) (sound->getLoopEnd() - sound->getSampleStart());
        const auto loopLength = (double) sound->getLoopLength();

        if (sound->isLoopEnabled() && loopLength > 0.0 && position > loopEnd)
            position = loopEnd - loopLength + std::fmod (position - loopEnd, loopLength);

        auto normalised = juce::jlimit (0.0, 1.0, position / (double) sound->getSampleLength());

        if (sound->isReversed())
            normalised = 1.0 - normalised;

        s.setPlaybackPosition (normalised);
    }

    void clearDisplay (ModulatorSampler& s, int noteNumber)     { s.clearDisplayForVoice (noteNumber); }

    int getPreloadSizeForLazyLoad (const ModulatorSampler& s)  { return s.getEffectivePreloadSize(); }

    void refreshMemoryUsage (ModulatorSampler& s)              { s.updateMemoryFigure (true); }

    pemra::PemraSampleBuffer* getTemporaryVoiceBuffer (ModulatorSampler& s)    { return s.getTemporaryVoiceBuffer(); }
    juce::AudioBuffer<float>* getStretchBuffer (ModulatorSampler& s)           { return &s.getStretchBuffer(); }

    /** The sample-start value of a starting voice: the "Sample Start" chain's voice-start value
        while the chain is active, else minus the note's start offset.
    */
    float getSampleStartValue (const ModulatorSampler& s, int voiceIndex, const OrvoEvent& noteOn)
    {
        if (auto* chain = s.getSampleStartChain())
            if (! chain->isBypassed() && chain->hasActiveVoiceStartMods())
                return chain->getVoiceStartValue (voiceIndex);

        return -(float) noteOn.getStartOffset();
    }
}

//==============================================================================
/*  Envelope tables: the sound's gain, pitch and low-pass curves over the voice's position,
    counted from the sample start. The sound answers neutral values while a table changes.
*/
namespace EnvelopeTables
{
    /** The pitch table's factor at the position (1: none). */
    double getPitchFactor (const ModulatorSamplerSound& sound, double position)
    {
        return (double) sound.getEnvelopeValue (ModulatorSamplerSound::EnvelopeTable::Pitch, position);
    }

    /** The gain table's values at both positions; false when the sound has none. */
    bool getGains (const ModulatorSamplerSound& sound, double oldPosition, double newPosition, float& g1, float& g2)
    {
        if (! sound.hasEnvelope (ModulatorSamplerSound::EnvelopeTable::Gain))
            return false;

        g1 = sound.getEnvelopeValue (ModulatorSamplerSound::EnvelopeTable::Gain, oldPosition);
        g2 = sound.getEnvelopeValue (ModulatorSamplerSound::EnvelopeTable::Gain, newPosition);
        return true;
    }

    /** The sampler's low-pass bank when the sound has a low-pass table, else null. */
    EnvelopeFilterBank* getLowPass (ModulatorSampler& s, const ModulatorSamplerSound& sound)
    {
        auto* bank = s.getEnvelopeFilter();
        return bank != nullptr && sound.hasEnvelope (ModulatorSamplerSound::EnvelopeTable::LowPass) ? bank : nullptr;
    }

    /** Clears the voice's low-pass state at a note start, so that no earlier note rings on. */
    void resetLowPass (ModulatorSampler& s, const ModulatorSamplerSound& sound, int voiceIndex)
    {
        if (auto* bank = getLowPass (s, sound))
            bank->reset (voiceIndex);
    }

    /** Filters the voice's range with the low-pass table's frequency at the position. */
    void applyLowPass (ModulatorSampler& s, const ModulatorSamplerSound& sound, int voiceIndex, juce::AudioBuffer<float>& buffer,
                       int startSample, int numSamples, double position)
    {
        if (auto* bank = getLowPass (s, sound))
            bank->process (voiceIndex, sound.getEnvelopeValue (ModulatorSamplerSound::EnvelopeTable::LowPass, position),
                           buffer, startSample, numSamples);
    }
}

} // namespace

//==============================================================================
ModulatorSamplerVoice::PlayFromPurger::PlayFromPurger (ModulatorSamplerVoice& voiceToStart)
    : SampleThreadPool::Job ("Play from purge"),
      voice (voiceToStart)
{
}

ModulatorSamplerVoice::PlayFromPurger::~PlayFromPurger()
{
    detachFromPool();
}

void ModulatorSamplerVoice::PlayFromPurger::start (int noteNumber, float noteVelocity)
{
    pendingNote = noteNumber;
    pendingVelocity = noteVelocity;
    startPending = true;
    voice.preloadReady = false;
    voice.waitingForPreload = true;
    queueIfIdle();
}

void ModulatorSamplerVoice::PlayFromPurger::queueIfIdle()
{
    // A run dropped from the queue (a deferred change drops every queued job) leaves its
    // stop request and nothing queued: a note still waiting for it is queued again.
    if (! startPending && voice.waitingForPreload.load() && shouldExit() && ! isQueued() && ! isInHand()
         && ! voice.preloadReady.load())
    {
        pendingNote = note;
        pendingVelocity = velocity;
        startPending = true;
    }

    // A run for an earlier note may still be in hand: its fields are not touched until it
    // is over, and this note is queued at a later block.
    if (! startPending || isQueued() || isInHand())
        return;

    startPending = false;
    note = pendingNote;
    velocity = pendingVelocity;
    sound = voice.currentSound;

    // What an earlier run reported is not about this note.
    voice.preloadReady = false;

    // A stop request left by the pool when it dropped an earlier run would make every run of
    // this note give up at once and ask to run again, for ever.
    resetJob();

    if (voice.isNonRealtime())
    {
        runJob();
        return;
    }

    // A full queue leaves the voice silent until it is reset.
    if (auto* threadPool = SamplerAccess::getThreadPool (*voice.sampler))
        threadPool->addJob (this);
}

SampleThreadPool::Job::JobStatus ModulatorSamplerVoice::PlayFromPurger::runJob()
{
    if (sound == nullptr)
        return jobHasFinished;

    const auto preloadSize = SamplerAccess::getPreloadSizeForLazyLoad (*voice.sampler);

    for (int i = 0; i < sound->getNumMicPositions(); ++i)
    {
        if (shouldExit())
            return jobNeedsRunningAgain;

        if (auto* mic = sound->getMicPosition (i))
            mic->setPreloadSize (preloadSize);
    }

    SamplerAccess::refreshMemoryUsage (*voice.sampler);

    // The audio thread starts the voice at its next block, so that only it touches the
    // streaming voice.
    sound = nullptr;
    voice.preloadReady = true;
    return jobHasFinished;
}

ORVO_AUDIO_HOT_PATH void ModulatorSamplerVoice::startWhenPreloaded()
{
    if (! waitingForPreload.load() || playFromPurger == nullptr)
        return;

    playFromPurger->queueIfIdle();

    if (playFromPurger->isStartPending() || ! preloadReady.exchange (false))
        return;

    beginVoicePlayback (playFromPurger->getNoteNumber(), playFromPurger->getVelocity());
    storeBaseUptimeDelta();
    waitingForPreload = false;
}

//==============================================================================
ModulatorSamplerVoice::ModulatorSamplerVoice (ModulatorSynth* ownerSynth)
    : ModulatorSynthVoice (ownerSynth),
      sampler (SamplerAccess::findSampler (ownerSynth)),
      streamingVoice (SamplerAccess::getThreadPool (*sampler), false)
{
    initialiseStreamingVoice (streamingVoice);
}

ModulatorSamplerVoice::~ModulatorSamplerVoice()
{
    // The job reaches into the streaming voice: it must not run once that is going.
    if (playFromPurger != nullptr)
        playFromPurger->detachFromPool();
}

void ModulatorSamplerVoice::initialiseStreamingVoice (StreamingSamplerVoice& v)
{
    v.setTemporaryVoiceBuffers (SamplerAccess::getTemporaryVoiceBuffer (*sampler), SamplerAccess::getStretchBuffer (*sampler));
    v.setPrefetchQueue (&sampler->getPrefetchQueue());
    v.setVoiceIndex (getVoiceIndex());

    // The loader tells the sampler when it stops the voice for lack of data, so that the
    // voice's envelopes stop with it.
    v.setVoiceResetCallback ([s = sampler] (bool flag, int index) { s->resetVoiceHook (flag, index); });
}

//==============================================================================
void ModulatorSamplerVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int pitchWheel)
{
    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, s, pitchWheel);

    currentSound = dynamic_cast<ModulatorSamplerSound*> (s);
    isFirstBlock = true;
    sampleStartModValue = SamplerAccess::getSampleStartValue (*sampler, getVoiceIndex(), getCurrentOrvoEvent());

    // Editors compare it with their sound; they never read the voice itself.
    sampler->setLastStartedSound (currentSound.get());

    if (currentSound == nullptr)
        return;

    // For the waveform's start marker: a negative value counts the samples to skip instead.
    if (auto* first = currentSound->getMicPosition (0))
    {
        const auto range = (double) first->getSampleStartModulation();
        const auto offset = sampleStartModValue >= 0.0f ? (double) sampleStartModValue
                                                       : (range > 0.0 ? -(double) sampleStartModValue / range : 0.0);
        sampler->setSampleStartOffset (juce::jlimit (0.0, 1.0, offset));
    }

    velocityGain = currentSound->getVelocityCrossfadeGain (juce::roundToInt (velocity * 127.0f));

    const auto noteNumber = midiNoteNumber + getTransposeAmount();

    if (playFromPurger != nullptr && currentSound->hasUnloadedActiveMic())
    {
        playFromPurger->start (noteNumber, velocity);
        startWhenPreloaded();
    }
    else
    {
        beginVoicePlayback (noteNumber, velocity);
    }

    // a script may set the mode of all voices meanwhile: only this note's own setting goes
    int disallowedForThisNote = releaseStartDisallowedForThisNote;
    releaseStartMode.compare_exchange_strong (disallowedForThisNote, releaseStartAllowed, std::memory_order_relaxed);

    updateTimestretchRatio (true);

    EnvelopeTables::resetLowPass (*sampler, *currentSound, getVoiceIndex());
}

int ModulatorSamplerVoice::getStartOffset (float value, int range) noexcept
{
    // A NaN from a modulator would become a start far before the sample.
    if (std::isnan (value) || range <= 0)
        return 0;

    // In double: a float holds a long sample's range only to 24 bits.
    if (value >= 0.0f)
        return (int) ((double) range * (double) juce::jmin (1.0f, value));

    return (int) juce::jmin (-(double) value, (double) range);
}

int ModulatorSamplerVoice::applyStartOffsetCorrection (int startOffset, int correction, int sampleLength) noexcept
{
    if (correction == 0)
        return startOffset;

    const auto corrected = (juce::int64) startOffset - (juce::int64) correction;
    return (int) juce::jlimit<juce::int64> (0, juce::jmax (0, sampleLength - 1), corrected);
}

int ModulatorSamplerVoice::getMissingGroupStartOffset (double groupStartOffset, float value, int range,
                                                       int startOffset, int startLimit) noexcept
{
    if (! (groupStartOffset >= 1.0))
        return 0;

    const auto wanted = (juce::int64) juce::jmin (groupStartOffset, (double) std::numeric_limits<int>::max());

    // A negative value is minus the event's start offset, which holds the group's; a sample
    // start chain's value (0 or above) leaves the event's offset out altogether.
    auto missing = wanted;

    if (value < 0.0f)
    {
        const auto total = (juce::int64) juce::jmin (-(double) value, (double) std::numeric_limits<int>::max());
        missing = juce::jlimit ((juce::int64) 0, wanted, total - (juce::int64) juce::jmin ((juce::int64) range, total));
    }

    return (int) juce::jlimit ((juce::int64) 0, juce::jmax ((juce::int64) 0, (juce::int64) startLimit - startOffset), missing);
}

int ModulatorSamplerVoice::getStartOffsetForSound() const
{
    auto* first = currentSound->getMicPosition (0);
    return getStartOffset (sampleStartModValue, first != nullptr ? first->getSampleStartModulation() : 0);
}

double ModulatorSamplerVoice::getSanitisedGlobalPitchFactor() const
{
    // A factor that is not a positive number (a NaN from a script's transposition, say) would
    // send the streaming voice's reads anywhere.
    const auto factor = sampler->getMainController()->getGlobalPitchFactor();
    return std::isfinite (factor) && factor > 0.0 ? factor : 1.0;
}

int ModulatorSamplerVoice::getRootNoteForPlayback (int noteNumber) const
{
    return SamplerAccess::isPitchTrackingEnabled (*sampler) ? currentSound->getRootNote() : noteNumber;
}

void ModulatorSamplerVoice::beginVoicePlayback (int noteNumber, float velocity)
{
    auto* sound = currentSound.get();
    auto* first = sound != nullptr ? sound->getMicPosition (0) : nullptr;

    if (first == nullptr)
        return;

    const auto globalPitch = getSanitisedGlobalPitchFactor();

    // The collector's layers may move the start back. It is applied before the streaming
    // voice starts, so that its loader reads from the corrected position too.
    auto startOffset = getStartOffsetForSound();

    if (auto* collector = sampler->getSoundCollector())
    {
        // A start inside the preload buffer can be played at once; a longer jump needs the
        // whole sample in memory.
        const auto startLimit = (first->isEntireSampleLoaded() ? first->getSampleLength() : first->getPreloadBuffer().getNumSamples()) - 1;
        const auto groupOffset = collector->getVoiceStartData (getCurrentOrvoEvent(), sound).startOffsetAdd;

        startOffset += getMissingGroupStartOffset (groupOffset, sampleStartModValue, first->getSampleStartModulation(),
                                                   startOffset, startLimit);
        startOffset = juce::jmin (applyStartOffsetCorrection (startOffset, collector->getStartOffsetCorrection (this), first->getSampleLength()),
                                  juce::jmax (0, startLimit));
    }

    streamingVoice.setSampleStartModValue (startOffset);
    streamingVoice.setPitchFactor (noteNumber, getRootNoteForPlayback (noteNumber), first, globalPitch);
    streamingVoice.startNote (noteNumber, velocity, first, -1);

    uptime = streamingVoice.getVoiceUptime();
    uptimeDelta = streamingVoice.getConstantUptimeDelta();
    isActive = true;
}

ORVO_AUDIO_HOT_PATH void ModulatorSamplerVoice::updateTimestretchRatio (bool voiceStarts)
{
    switch ((TimestretchOptions::Mode) SamplerAccess::getTimestretchMode (*sampler))
    {
        // In the time-variant mode the sampler also gives every playing voice its ratio at
        // the start of each block.
        case TimestretchOptions::Mode::VoiceStart:
        case TimestretchOptions::Mode::TimeVariant:
            if (voiceStarts)
                setTimestretchRatio (SamplerAccess::getTimestretchRatioForVoice (*sampler, getVoiceIndex()));
            break;

        case TimestretchOptions::Mode::TempoSynced:
            if (voiceStarts && currentSound != nullptr)
                SamplerAccess::startTempoSyncedVoice (*sampler, getVoiceIndex(), *currentSound);
            else if (! voiceStarts)
                followTempoSyncedPosition();

            setTimestretchRatio (SamplerAccess::getTimestretchRatioForVoice (*sampler, getVoiceIndex()));
            break;

        case TimestretchOptions::Mode::Disabled:
        case TimestretchOptions::Mode::numModes:
        default:
            break;
    }
}

void ModulatorSamplerVoice::followTempoSyncedPosition()
{
    double position = 0.0;

    if (! SamplerAccess::getTempoSyncedJump (*sampler, getVoiceIndex(), position))
        return;

    // A jump the streaming voices can't make yet stays asked for until a later block.
    if (seekStreamingVoices (position))
        SamplerAccess::takeTempoSyncedJump (*sampler, getVoiceIndex());
}

bool ModulatorSamplerVoice::seekStreamingVoices (double position)
{
    if (! streamingVoice.seek (position))
        return false;

    uptime = streamingVoice.getVoiceUptime();
    return true;
}

//==============================================================================
ORVO_AUDIO_HOT_PATH const float* ModulatorSamplerVoice::computePitchValues (int startSample, int numSamples, double& advance, double& constantStep)
{
    uptimeDelta *= currentSound->getPitchFactor() * EnvelopeTables::getPitchFactor (*currentSound, uptime);

    // A modulator's NaN or infinity would send the streaming voice's reads anywhere: the
    // block plays at the note's own pitch instead.
    if (! (std::isfinite (uptimeDelta) && uptimeDelta >= 0.0))
        uptimeDelta = baseUptimeDelta;

    // The sound's pitch and the modulation are held at the streaming limit too: a block
    // never needs more source samples than the scratch buffers hold.
    auto* first = currentSound->getMicPosition (0);
    const auto streams = first != nullptr && ! first->isEntireSampleLoaded();
    const auto maxAdvance = numSamples * StreamingSamplerVoice::maxStreamingPitch;

    if (streams)
        uptimeDelta = juce::jmin (uptimeDelta, StreamingSamplerVoice::maxStreamingPitch);

    // The synth computed this voice's values for the block: scaling them in place is safe.
    auto* values = const_cast<float*> (getOwnerSynth()->getPitchValues());

    // Values that stay put over the block are one step: the voice then counts its positions
    // instead of summing the steps.
    const auto stretches = (TimestretchOptions::Mode) SamplerAccess::getTimestretchMode (*sampler) != TimestretchOptions::Mode::Disabled;

    if (values != nullptr && numSamples > 0 && ! stretches)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (values + startSample, numSamples);

        if (range.getStart() == range.getEnd() && range.getStart() > 0.0f)
        {
            constantStep = uptimeDelta * (double) range.getStart();

            if (streams)
                constantStep = juce::jmin (constantStep, StreamingSamplerVoice::maxStreamingPitch);

            advance = numSamples * constantStep;
            return nullptr;
        }
    }

    if (values != nullptr)
    {
        juce::FloatVectorOperations::multiply (values + startSample, (float) uptimeDelta, numSamples);

        advance = 0.0;

        for (int i = 0; i < numSamples; ++i)
            advance += (double) values[startSample + i];

        if (streams && advance > maxAdvance)
        {
            juce::FloatVectorOperations::multiply (values + startSample, (float) (maxAdvance / advance), numSamples);
            advance = 0.0;

            for (int i = 0; i < numSamples; ++i)
                advance += (double) values[startSample + i];
        }

        if (std::isfinite (advance))
            return values;
    }

    constantStep = uptimeDelta;
    advance = numSamples * uptimeDelta;
    return nullptr;
}

ORVO_AUDIO_HOT_PATH void ModulatorSamplerVoice::computeBlock (int startSample, int numSamples)
{
    auto* sound = currentSound.get();

    // A shared buffer holds the previous voice's block: the cleared flag a full clear left
    // on this voice's view must not turn the range clears below into nothing.
    if (usesSharedVoiceBuffer && voiceBuffer.hasBeenCleared())
        voiceBuffer.getWritePointer (0);

    // The streaming voice writes its two channels of the range, silence included.
    for (int c = 2; c < voiceBuffer.getNumChannels(); ++c)
        voiceBuffer.clear (c, startSample, numSamples);

    auto clearVoiceBuffer = [&]
    {
        for (int c = 0; c < juce::jmin (2, voiceBuffer.getNumChannels()); ++c)
            voiceBuffer.clear (c, startSample, numSamples);
    };

    startWhenPreloaded();

    if (waitingForPreload.load() || sound == nullptr)
    {
        clearVoiceBuffer();
        return;
    }

    if (streamingVoice.getLoadedSound() == nullptr)
    {
        clearVoiceBuffer();
        sampler->getMainController()->getDebugLogger().logStreamingFailure (uptime);
        return;
    }

    updateTimestretchRatio (false);

    double advance = 0.0, constantStep = uptimeDelta;
    const auto* pitchValues = computePitchValues (startSample, numSamples, advance, constantStep);

    streamingVoice.setPitchData (pitchValues);
    streamingVoice.uptimeDelta = constantStep;
    streamingVoice.sourceSamples = advance;
    streamingVoice.renderNextBlock (voiceBuffer, startSample, numSamples);

    auto& logger = sampler->getMainController()->getDebugLogger();
    logger.checkAudioBuffer (sampler, DebugLogger::SampleRendering, true, voiceBuffer.getReadPointer (0, startSample), numSamples);
    logger.checkAudioBuffer (sampler, DebugLogger::SampleRendering, false, voiceBuffer.getReadPointer (1, startSample), numSamples);

    // The block came out silent and the position belongs to the loading thread for now.
    if (streamingVoice.isSkippingOnLoadingThread())
        return;

    if (streamingVoice.getVoiceUptime() < 0.0)
    {
        uptime = streamingVoice.getVoiceUptime();
        return;
    }

    const auto oldUptime = uptime;
    uptime = streamingVoice.getVoiceUptime();

    applyGains (startSample, numSamples, applyGainEnvelope (startSample, numSamples, oldUptime));
    isFirstBlock = false;

    applyLowPassEnvelope (startSample, numSamples, oldUptime);

    getOwnerSynth()->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);

    // The sample ended inside the range and the voice ends with it: a voice filter's ringing
    // on the silence after the end is cut where the sample ended, not where the host's block
    // happens to end.
    if (const auto end = streamingVoice.getSourceEndSample(); end >= startSample && end < startSample + numSamples)
        for (int c = 0; c < voiceBuffer.getNumChannels(); ++c)
            voiceBuffer.clear (c, end, startSample + numSamples - end);

    if (sampler->isLastStartedVoice (this))
        updateDisplayPosition (streamingVoice);
}

ORVO_AUDIO_HOT_PATH float ModulatorSamplerVoice::applyGainEnvelope (int startSample, int numSamples, double oldUptime)
{
    float g1 = 1.0f, g2 = 1.0f;

    if (! EnvelopeTables::getGains (*currentSound, oldUptime, uptime, g1, g2))
        return 1.0f;

    if (std::abs (g2 - g1) < envelopeRampThreshold)
        return g1;

    for (int c = 0; c < voiceBuffer.getNumChannels(); ++c)
        voiceBuffer.applyGainRamp (c, startSample, numSamples, g1, g2);

    return 1.0f;
}

ORVO_AUDIO_HOT_PATH void ModulatorSamplerVoice::applyLowPassEnvelope (int startSample, int numSamples, double oldUptime)
{
    EnvelopeTables::applyLowPass (*sampler, *currentSound, getVoiceIndex(), voiceBuffer, startSample, numSamples, oldUptime);
}

ORVO_AUDIO_HOT_PATH void ModulatorSamplerVoice::applyGains (int startSample, int numSamples, float envelopeFactor)
{
    const auto numChannels = voiceBuffer.getNumChannels();

    // The values start at the range's first sample.
    auto multiplyAll = [&] (const float* values)
    {
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (voiceBuffer.getWritePointer (c, startSample), values, numSamples);
    };

    auto* synth = getOwnerSynth();
    auto constantGain = 1.0f;

    if (const auto* gainValues = synth->getVoiceGainValues())
        multiplyAll (gainValues + startSample);
    else
        constantGain = synth->getConstantVoiceGain();

    auto* groupManager = sampler->getGroupManager();

    if (SamplerAccess::isCrossfadeGroupsEnabled (*sampler))
    {
        // With a group manager "RRGroup" holds the whole bitmask: the table is the TableFade layer's value.
        const auto tableIndex = groupManager != nullptr ? (int) groupManager->getTableFadeValue (currentSound->getBitmask()) - 1
                                                        : (int) currentSound->getGroupValue() - 1;

        if (const auto* fadeValues = sampler->computeGroupFadeValues (getVoiceIndex(), startSample, numSamples, tableIndex))
            multiplyAll (fadeValues);
    }

    if (groupManager != nullptr)
    {
        if (const auto* groupGains = groupManager->computeGroupGain (getCurrentOrvoEvent(), getVoiceIndex(), startSample, numSamples,
                                                                     currentSound->getBitmask(), isFirstBlock))
            multiplyAll (groupGains);
        else
            constantGain *= groupManager->getLastGroupGain();
    }

    constantGain *= envelopeFactor
                  * SamplerAccess::getGroupGain (*sampler)
                  * currentSound->getGainFactor()
                  * currentSound->getNormalizationGain()
                  * velocityGain;

    const float sideGains[2] = { constantGain * currentSound->getBalanceGain (false),
                                 constantGain * currentSound->getBalanceGain (true) };

    for (int c = 0; c < numChannels; ++c)
        if (sideGains[c % 2] != 1.0f)
            juce::FloatVectorOperations::multiply (voiceBuffer.getWritePointer (c, startSample), sideGains[c % 2], numSamples);
}

//==============================================================================
ORVO_AUDIO_HOT_PATH void ModulatorSamplerVoice::checkRelease()
{
    // A stream that ended (or that the disk could not feed) ends the voice.
    if (! waitingForPreload.load() && streamingVoice.getLoadedSound() == nullptr)
        resetVoice();
    else
        ModulatorSynthVoice::checkRelease();
}

ORVO_AUDIO_HOT_PATH void ModulatorSamplerVoice::prefetchBlockData (int step, PrefetchQueue& queue) const noexcept
{
    if (step == 0)
    {
        // The streaming voice and its loader live inside this object: the lines between the
        // members a block reads hold buffers and callbacks it doesn't.
        prefetchVoiceState (queue);
        queue.between (&sampler, &usesSharedVoiceBuffer + 1);
    }
    else if (step == 1)
    {
        // The sound's pitch, gain and tables are read first thing in the block, and with
        // hundreds of voices none of it is still in the cache from the last block.
        if (currentSound != nullptr)
            currentSound->prefetchForPlayback (queue);
    }
    else if (step == 2 && currentSound != nullptr)
    {
        currentSound->prefetchMicPositions (queue);
    }

    prefetchStreamingVoices (step, queue);
}

void ModulatorSamplerVoice::resetVoice()
{
    if (sampler->isLastStartedVoice (this))
        SamplerAccess::clearDisplay (*sampler, getCurrentOrvoEvent().getNoteNumber() + getTransposeAmount());

    isFirstBlock = true;
    streamingVoice.resetVoice();

    // A run still queued or in hand for this note loads its sound and is then ignored.
    if (playFromPurger != nullptr)
        playFromPurger->cancelPendingStart();

    waitingForPreload = false;
    preloadReady = false;
    currentSound = nullptr;
    ModulatorSynthVoice::resetVoice();
}

juce::Range<int> ModulatorSamplerVoice::getLoopOfCurrentSound() const noexcept
{
    if (auto* sound = currentSound.get())
        if (auto* first = sound->getMicPosition (0))
            if (first->isLoopEnabled())
                return { first->getLoopStart(), first->getLoopEnd() };

    return {};
}

void ModulatorSamplerVoice::prepareToPlay (double sampleRate, int blockSize)
{
    ModulatorSynthVoice::prepareToPlay (sampleRate, blockSize);
    streamingVoice.prepareToPlay (sampleRate, blockSize);

    if (blockSize > 0 && canShareVoiceBuffer() && voiceBuffer.getNumChannels() == 2)
        useSharedVoiceBuffer (sampler->getSharedVoiceBuffer (blockSize));

    if (blockSize > 0)
        streamingVoice.setSharedConversionBuffer (&sampler->getSharedConversionBuffer (blockSize));
}

void ModulatorSamplerVoice::useSharedVoiceBuffer (juce::AudioBuffer<float>& shared) noexcept
{
    voiceBuffer.setDataToReferTo (shared.getArrayOfWritePointers(), shared.getNumChannels(), shared.getNumSamples());
    usesSharedVoiceBuffer = true;
}

//==============================================================================
void ModulatorSamplerVoice::handleReleaseStart()
{
    if (releaseStartMode == releaseStartAllowed)
        requestReleaseStartIfBefore (streamingVoice);
}

void ModulatorSamplerVoice::requestReleaseStartIfBefore (StreamingSamplerVoice& v)
{
    if (auto* sound = v.getLoadedSound())
    {
        const auto position = juce::roundToInt (v.getVoiceUptime());

        // A voice that passed the release start without looping plays on.
        if (position < sound->getReleaseStart() - sound->getSampleStart()
            || (sound->isLoopEnabled() && position > sound->getLoopStart() - sound->getSampleStart()))
            v.requestReleaseStart();
    }
}

void ModulatorSamplerVoice::updateDisplayPosition (const StreamingSamplerVoice& v)
{
    // Also after an older voice became the last started one, when the newest stopped.
    sampler->setLastStartedSound (currentSound.get());
    SamplerAccess::updatePlaybackPosition (*sampler, v);
}

void ModulatorSamplerVoice::setNonRealtime (bool shouldBeNonRealtime)
{
    nonRealtime = shouldBeNonRealtime;
    streamingVoice.setRunSynchronously (shouldBeNonRealtime);
}

void ModulatorSamplerVoice::setStreamBufferSize (int newBufferSize)
{
    streamingVoice.setLoaderBufferSize (newBufferSize);
}

void ModulatorSamplerVoice::setStreamingBuffersNeeded (bool shouldHaveBuffers)
{
    streamingVoice.setStreamingBuffersNeeded (shouldHaveBuffers);
}

int ModulatorSamplerVoice::getStreamBufferSize() const
{
    return const_cast<StreamingSamplerVoice&> (streamingVoice).getLoader().getBufferSize();
}

double ModulatorSamplerVoice::readDiskLoad()
{
    return (double) streamingVoice.getLoader().getDiskUsage();
}

void ModulatorSamplerVoice::setStreamingSampleFormat (bool isFloat)
{
    // The sampler replaces its scratch buffer when the kind changes.
    streamingVoice.setTemporaryVoiceBuffers (SamplerAccess::getTemporaryVoiceBuffer (*sampler), SamplerAccess::getStretchBuffer (*sampler));
    streamingVoice.setStreamingBufferDataType (isFloat);
}

void ModulatorSamplerVoice::setTimestretchOptions (const TimestretchOptions& options)
{
    streamingVoice.setStretchingEnabled (options.isEnabled(), options.preferredEngine.isEmpty() ? juce::Identifier()
                                                                                                : juce::Identifier (options.preferredEngine));
    streamingVoice.latencySkipMode = options.skipLatency ? StreamingSamplerVoice::skipInAudioThread
                                                         : StreamingSamplerVoice::skipOnLoadingThread;
    streamingVoice.tonality = juce::jlimit (0.0, 1.0, options.tonality);
}

void ModulatorSamplerVoice::setTimestretchRatio (double newRatio)
{
    streamingVoice.stretchRatio = limitTimestretchRatio (newRatio);
}

void ModulatorSamplerVoice::setPlayFromPurgeEnabled (bool shouldBeEnabled)
{
    if (shouldBeEnabled && playFromPurger == nullptr)
        playFromPurger = std::make_unique<PlayFromPurger> (*this);
    else if (! shouldBeEnabled)
        playFromPurger.reset();
}

} // namespace orvo
