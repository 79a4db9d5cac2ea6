/*
 * Runs an effect separately on each voice and tracks which voices are silent enough to skip it.
 * For a voice, the chains are computed over the whole range before the DSP runs in sub-blocks.
 * Suspension works across blocks: checkPostSuspension() counts silent outputs, and
 * checkPreSuspension() uses that count before the next render. Starting a voice clears its state,
 * and resetting it takes it out of the suspension check.
 */
#include "engine/processors/effects/VoiceEffectProcessor.h"

namespace orvo
{

VoiceEffectProcessor::VoiceEffectProcessor (MainController* mc, const juce::String& id, int numVoices)
    : EffectProcessor (mc, id, numVoices),
      voiceStates ((size_t) juce::jmax (0, numVoices))
{
}

VoiceEffectProcessor::~VoiceEffectProcessor() = default;

juce::Path VoiceEffectProcessor::getIcon() const
{
    juce::Path p;

    for (int i = 0; i < 3; ++i)
    {
        // The boxes start at y 10, 40 and 70. Each line begins 9 below the top of its 22-high box
        // and is 4 high, so it runs through the middle.
        const auto y = 10.0f + (float) i * 30.0f;
        p.addRectangle (0.0f, y + 9.0f, 100.0f, 4.0f);
        p.addRoundedRectangle (35.0f, y, 30.0f, 22.0f, 4.0f);
    }

    return p;
}

//==============================================================================
bool VoiceEffectProcessor::isSuspendedNow() const
{
    if (! canSuspendOnSilence())
        return false;

    // Inactive voices don't count, so with no active voice at all the effect reports itself
    // suspended.
    for (const auto& state : voiceStates)
        if (state.active && ! state.suspended)
            return false;

    return true;
}

void VoiceEffectProcessor::computeMonophonicChains (int startSample, int numSamples)
{
    for (auto* slot = begin(); slot != end(); ++slot)
        slot->computeMonophonicValues (startSample, numSamples);

    if (computeVoiceZeroInMonophonicPass)
        for (auto* slot = begin(); slot != end(); ++slot)
            slot->computeVoiceValues (0, startSample, numSamples);
}

void VoiceEffectProcessor::processVoice (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    for (auto* slot = begin(); slot != end(); ++slot)
    {
        slot->computeVoiceValues (voiceIndex, startSample, numSamples);

        if (slot->expandToAudioRate)
            slot->expandVoiceValues (voiceIndex, startSample, numSamples);
    }

    while (numSamples > 0)
    {
        const auto numThisTime = juce::jmin (subBlockSize, numSamples);
        applyEffect (voiceIndex, buffer, startSample, numThisTime);
        startSample += numThisTime;
        numSamples -= numThisTime;
    }
}

void VoiceEffectProcessor::startVoiceInChains (int voiceIndex, const OrvoEvent&)
{
    for (auto* slot = begin(); slot != end(); ++slot)
        slot->startVoice (voiceIndex);

    // A reused voice must not inherit the silent count of its last note, or it could be suspended
    // too early. Stopping a voice leaves it active; only resetChainsForVoice() clears that flag.
    if (canSuspendOnSilence() && juce::isPositiveAndBelow (voiceIndex, (int) voiceStates.size()))
        voiceStates[(size_t) voiceIndex] = { 0, false, true };
}

void VoiceEffectProcessor::stopVoiceInChains (int voiceIndex)
{
    for (auto* slot = begin(); slot != end(); ++slot)
        slot->stopVoice (voiceIndex);
}

void VoiceEffectProcessor::resetChainsForVoice (int voiceIndex)
{
    for (auto* slot = begin(); slot != end(); ++slot)
        slot->resetVoice (voiceIndex);

    if (canSuspendOnSilence() && juce::isPositiveAndBelow (voiceIndex, (int) voiceStates.size()))
        voiceStates[(size_t) voiceIndex].active = false;
}

//==============================================================================
bool VoiceEffectProcessor::checkPreSuspension (int voiceIndex, const juce::AudioSampleBuffer& voiceBuffer,
                                               int startSample, int numSamples) noexcept
{
    if (! canSuspendOnSilence() || ! juce::isPositiveAndBelow (voiceIndex, (int) voiceStates.size()))
        return false;

    auto& state = voiceStates[(size_t) voiceIndex];
    // The count reflects earlier outputs and isSilent() the present input, so a ringing tail keeps
    // the voice running and the first audible input wakes it. The buffer is only scanned once the
    // count is past the limit.
    state.suspended = state.numSilentBlocks > silenceLimitInBlocks && isSilent (voiceBuffer, startSample, numSamples);
    return state.suspended;
}

void VoiceEffectProcessor::checkPostSuspension (int voiceIndex, const juce::AudioSampleBuffer& voiceBuffer,
                                                int startSample, int numSamples) noexcept
{
    if (! (hasTail() || canSuspendOnSilence()) || ! juce::isPositiveAndBelow (voiceIndex, (int) voiceStates.size()))
        return;

    const bool silent = isSilent (voiceBuffer, startSample, numSamples);
    tailActive = ! silent;

    auto& state = voiceStates[(size_t) voiceIndex];
    // One audible block sets the count back to 0, so the silent blocks must be consecutive.
    state.numSilentBlocks = silent ? state.numSilentBlocks + 1 : 0;
}

} // namespace orvo
