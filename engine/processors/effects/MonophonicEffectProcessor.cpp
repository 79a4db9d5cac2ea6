/*
 * Runs an effect once per block on one shared signal, using voice 0 for all its internal chains.
 * Each block first computes those chains, then hands the buffer piece by piece to the subclass's
 * applyEffect().
 */
#include "engine/processors/effects/MonophonicEffectProcessor.h"

namespace orvo
{

MonophonicEffectProcessor::MonophonicEffectProcessor (MainController* mc, const juce::String& id)
    : EffectProcessor (mc, id, 1)
{
}

MonophonicEffectProcessor::~MonophonicEffectProcessor() = default;

juce::Path MonophonicEffectProcessor::getIcon() const
{
    juce::Path p;
    p.addRectangle (0.0f, 47.0f, 100.0f, 6.0f);
    p.addRoundedRectangle (30.0f, 25.0f, 40.0f, 50.0f, 6.0f);
    return p;
}

void MonophonicEffectProcessor::renderNextBlock (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    // The chains cover the whole block before the loop moves startSample, so each sub-block finds
    // its values ready. With 150 samples, applyEffect() gets 64, 64 and 22.
    computeAllChains (startSample, numSamples);

    while (numSamples > 0)
    {
        const auto numThisTime = juce::jmin (subBlockSize, numSamples);
        applyEffect (buffer, startSample, numThisTime);
        startSample += numThisTime;
        numSamples -= numThisTime;
    }
}

void MonophonicEffectProcessor::startVoiceInChains()
{
    for (auto* slot = begin(); slot != end(); ++slot)
        slot->startVoice (0);
}

void MonophonicEffectProcessor::stopVoiceInChains()
{
    for (auto* slot = begin(); slot != end(); ++slot)
        slot->stopVoice (0);
}

void MonophonicEffectProcessor::resetChains()
{
    for (auto* slot = begin(); slot != end(); ++slot)
        slot->resetVoice (0);
}

} // namespace orvo
