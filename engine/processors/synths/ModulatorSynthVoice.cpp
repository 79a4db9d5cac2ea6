#include "engine/processors/synths/ModulatorSynthVoice.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/foundation/dsp/VectorMath.h"
#include "engine/foundation/helpers/CachePrefetch.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/synths/ModulatorSynth.h"

#include <cmath>

#if JUCE_USE_SSE_INTRINSICS && (defined (__GNUC__) || defined (__clang__))
 #include <immintrin.h>
 #define ORVO_VOICE_MIX_AVX 1
#endif

namespace orvo
{

namespace
{
    constexpr float silenceThreshold = 0.001f;
    constexpr int silentGainDecibels = -100;

   #if ORVO_VOICE_MIX_AVX
    /** destination[i] += source[i], eight at a time: every voice mixes its block this way,
        and a plain add gives the same sums at any width.
    */
    __attribute__ ((target ("avx"))) ORVO_AUDIO_HOT_PATH void addWithAvx (float* destination, const float* source, int num) noexcept
    {
        int i = 0;

        for (; i + 8 <= num; i += 8)
            _mm256_storeu_ps (destination + i, _mm256_add_ps (_mm256_loadu_ps (destination + i), _mm256_loadu_ps (source + i)));

        for (; i < num; ++i)
            destination[i] += source[i];
    }
   #endif

    /** Adds the voice's channel into the output as addFrom does. */
    void mixVoiceChannel (juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& voice, int channel, int startSample, int numSamples)
    {
       #if ORVO_VOICE_MIX_AVX
        // A cleared output takes the first voice as a copy there, and a cleared voice adds nothing.
        if (VectorMath::useAvxPaths() && ! output.hasBeenCleared() && ! voice.hasBeenCleared())
        {
            addWithAvx (output.getWritePointer (channel, startSample), voice.getReadPointer (channel, startSample), numSamples);
            return;
        }
       #endif

        output.addFrom (channel, startSample, voice, channel, startSample, numSamples);
    }
}

ModulatorSynthVoice::ModulatorSynthVoice (ModulatorSynth* ownerSynth)
    : owner (ownerSynth),
      voiceIndex (ownerSynth->getNumVoices())
{
}

ModulatorSynthVoice::~ModulatorSynthVoice() = default;

//==============================================================================
void ModulatorSynthVoice::startNote (int, float, juce::SynthesiserSound*, int)
{
    shouldBeKilled = false;
    uptime = 0.0;
    uptimeDelta = 0.0;
    baseUptimeDelta = 0.0;
    released = false;
    isActive = true;
}

void ModulatorSynthVoice::stopNote (float, bool)
{
    released = true;
    owner->stopVoiceInChains (voiceIndex);
    checkRelease();
}

ORVO_AUDIO_HOT_PATH void ModulatorSynthVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (! isActive)
        return;

    computeBlock (startSample, numSamples);

    if (fadeOutPosition > 0.0 && fadeOutPosition < uptime)
    {
        if (fadeOutTime == 0.0)
        {
            gain = 0.0f;
            gainRamp.reset (0.0f);
        }
        else
        {
            gainRamp.set (0.0f, fadeOutTime, getSampleRate());
        }

        fadeOutPosition = 0.0;
        fadeOutTime = 0.0;
    }

    if (gainRamp.remainingSteps == 0)
        applyConstantGain (startSample, numSamples);
    else
        applyGainRamp (startSample, numSamples);

    applyKillFade (startSample, numSamples);

    if (! isStillSounding())
        clearAfterGainEnded (startSample, numSamples);

    const auto numChannels = juce::jmin (voiceBuffer.getNumChannels(), outputBuffer.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
        mixVoiceChannel (outputBuffer, voiceBuffer, c, startSample, numSamples);

    checkRelease();
}

ORVO_AUDIO_HOT_PATH void ModulatorSynthVoice::prefetchVoiceState (PrefetchQueue& queue) const noexcept
{
    // JUCE's base opens with the table of functions and the note; then the deltas, the uptime
    // and the voice buffer's header with its first two channel pointers (JUCE keeps up to 32
    // inside the buffer, after its sizes and the pointer to that list); then the state from
    // isActive on. The buffers' spare inline channel lists fill the lines in between.
    constexpr size_t voiceBufferHotBytes = 32 + 2 * sizeof (float*);

    queue.range (static_cast<const juce::SynthesiserVoice*> (this), CachePrefetch::lineSize);
    queue.between (&uptimeDelta, reinterpret_cast<const char*> (&voiceBuffer) + voiceBufferHotBytes);
    queue.between (&isActive, &startUptime + 1);
}

ORVO_AUDIO_HOT_PATH void ModulatorSynthVoice::applyConstantGain (int startSample, int numSamples)
{
    if (gain == 1.0f)
        return;

    // A voice faded to silence is finished: the kill fade then resets it.
    if (gain == 0.0f)
        shouldBeKilled = true;

    for (int c = 0; c < voiceBuffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::multiply (voiceBuffer.getWritePointer (c, startSample), gain, numSamples);
}

void ModulatorSynthVoice::applyGainRamp (int startSample, int numSamples)
{
    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        gain = gainRamp.advance();

        for (int c = 0; c < voiceBuffer.getNumChannels(); ++c)
            voiceBuffer.getWritePointer (c)[i] *= gain;
    }
}

void ModulatorSynthVoice::applyKillFade (int startSample, int numSamples)
{
    if (! shouldBeKilled)
        return;

    const auto factor = killFadeFactor.load (std::memory_order_relaxed);

    const auto end = startSample + numSamples;

    for (int i = startSample; i < end; ++i)
    {
        killFadeLevel *= factor;

        // Silent from here on: the voice ends with this block, and whatever it played until the
        // block's end would depend on where the host ends its blocks.
        if (std::abs (killFadeLevel) < silenceThreshold)
        {
            killFadeLevel = 0.0f;

            for (int c = 0; c < voiceBuffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::clear (voiceBuffer.getWritePointer (c, i), end - i);

            return;
        }

        for (int c = 0; c < voiceBuffer.getNumChannels(); ++c)
            voiceBuffer.getWritePointer (c)[i] *= killFadeLevel;
    }
}

ORVO_AUDIO_HOT_PATH void ModulatorSynthVoice::checkRelease()
{
    const bool isSilentKill = shouldBeKilled && std::abs (killFadeLevel) < silenceThreshold;

    if (! isSilentKill && isStillSounding())
        return;

    resetVoice();
}

bool ModulatorSynthVoice::isStillSounding() const
{
    if (auto* gainChain = owner->getGainChain())
        if (! gainChain->isBypassed() && gainChain->hasActiveEnvelopes() && gainChain->isPlaying (voiceIndex))
            return true;

    if (auto* fx = owner->getEffectChain())
        if (fx->hasTailingPolyEffects())
            return true;

    return false;
}

ORVO_AUDIO_HOT_PATH void ModulatorSynthVoice::clearAfterGainEnded (int startSample, int numSamples) noexcept
{
    // The voice ends with this range. Once its gain has fallen to zero only a voice effect's
    // ringing is left (a filter's state), and it would sound until wherever the host ends
    // its block: it is cut where the gain ended, the same sample at every block size.
    const auto end = startSample + numSamples;
    auto silentFrom = end;

    if (const auto* values = owner->getVoiceGainValues())
    {
        while (silentFrom > startSample && values[silentFrom - 1] == 0.0f)
            --silentFrom;
    }
    else if (owner->getConstantVoiceGain() == 0.0f)
    {
        silentFrom = startSample;
    }

    if (silentFrom < end)
        for (int c = 0; c < voiceBuffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::clear (voiceBuffer.getWritePointer (c, silentFrom), end - silentFrom);
}

void ModulatorSynthVoice::resetVoice()
{
    // A new sample rate stops idle voices too: only a voice that played leaves the active list.
    const auto wasActive = isActive;

    clearCurrentNote();
    owner->resetVoiceInChains (voiceIndex);

    uptimeDelta = 0.0;
    startUptime = std::numeric_limits<double>::max();
    fadeOutPosition = -1.0;
    pitchRamp.reset (1.0);
    uptime = 0.0;
    released = false;
    isActive = false;
    shouldBeKilled = false;
    killFadeLevel = 1.0f;
    fadeOutTime = 0.0;
    gainRamp.reset (1.0f);

    if (wasActive)
        owner->addToPendingRemoval (this);

    currentEvent = {};
}

void ModulatorSynthVoice::prepareToPlay (double sampleRate, int blockSize)
{
    setCurrentPlaybackSampleRate (sampleRate);

    // The buffer only grows, so that a smaller block never reallocates.
    if (blockSize > 0 && blockSize > voiceBuffer.getNumSamples())
    {
        voiceBuffer.setSize (voiceBuffer.getNumChannels(), blockSize, true, true, true);
        voiceBuffer.clear();
    }
}

//==============================================================================
void ModulatorSynthVoice::setStartEvent (const OrvoEvent& e)
{
    currentEvent = e;
    transposeAmount = e.getTransposeAmount();

    gain = e.getGain() <= silentGainDecibels ? 0.0f : juce::Decibels::decibelsToGain ((float) e.getGain(), -1000.0f);
    gainRamp.reset (gain);

    const auto semitones = e.getFineDetune() / 100.0 + e.getCoarseDetune();
    pitchFactor = semitones == 0.0 ? 1.0 : std::pow (2.0, semitones / 12.0);
    pitchRamp.reset (pitchFactor);
}

int ModulatorSynthVoice::addToStartOffset (int numSamples) noexcept
{
    const auto previous = currentEvent.getStartOffset();
    currentEvent.setStartOffset (previous + numSamples);
    return previous;
}

void ModulatorSynthVoice::setVolumeFade (double seconds, float target)
{
    if (seconds == 0.0)
    {
        gain = target;
        gainRamp.reset (target);
    }
    else
    {
        gainRamp.set (target, seconds, getSampleRate());
    }
}

void ModulatorSynthVoice::setPitchFade (double seconds, double target)
{
    if (seconds == 0.0)
    {
        pitchFactor = target;
        pitchRamp.reset (target);
    }
    else
    {
        pitchRamp.set (target, seconds, getSampleRate());
    }
}

void ModulatorSynthVoice::applyPitchFade (float* values, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        pitchFactor = pitchRamp.advance();
        values[i] *= (float) pitchFactor;
    }
}

void ModulatorSynthVoice::applyGainModulationToVoice (int startSample, int numSamples, bool monoCopy)
{
    const auto* values = owner->getVoiceGainValues();
    const auto constant = owner->getConstantVoiceGain();
    const int numChannels = monoCopy ? 1 : juce::jmin (2, voiceBuffer.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
    {
        auto* d = voiceBuffer.getWritePointer (c, startSample);

        if (values != nullptr)
            juce::FloatVectorOperations::multiply (d, values + startSample, numSamples);
        else if (constant != 1.0f)
            juce::FloatVectorOperations::multiply (d, constant, numSamples);
    }

    if (monoCopy && voiceBuffer.getNumChannels() > 1)
        voiceBuffer.copyFrom (1, startSample, voiceBuffer, 0, startSample, numSamples);
}

int ModulatorSynthVoice::getPlaybackPosition (bool wrapLoop) const noexcept
{
    const auto position = (int) uptime;

    if (! wrapLoop)
        return position;

    if (getCurrentlyPlayingSound() == nullptr)
        return 0;

    const auto loop = getLoopOfCurrentSound();

    if (loop.isEmpty() || position < loop.getEnd())
        return position;

    return loop.getStart() + (position - loop.getStart()) % loop.getLength();
}

} // namespace orvo
