#include "engine/processors/effects/EffectProcessor.h"

#include "engine/processors/synths/ModulatorSynth.h"

#include <cmath>

namespace orvo
{

EffectProcessor::EffectProcessor (MainController* mc, const juce::String& id, int numVoices)
    : Processor (mc, id, numVoices)
{
}

EffectProcessor::~EffectProcessor()
{
    clearChainSlots();
}

//==============================================================================
Processor* EffectProcessor::getChildProcessor (int index)
{
    return juce::isPositiveAndBelow (index, (int) chainSlots.size()) ? chainSlots[(size_t) index].getChain() : nullptr;
}

const Processor* EffectProcessor::getChildProcessor (int index) const
{
    return juce::isPositiveAndBelow (index, (int) chainSlots.size()) ? chainSlots[(size_t) index].getChain() : nullptr;
}

void EffectProcessor::prepareToPlay (double newSampleRate, int newBlockSize)
{
    Processor::prepareToPlay (newSampleRate, newBlockSize);

    if (newSampleRate >= 0.0)
    {
        // A block is taken as at least 1 ms, so tiny blocks give at most 500 of them.
        const auto blockLengthMs = juce::jmax ((double) newBlockSize / newSampleRate * 1000.0, 1.0);
        silenceLimitInBlocks = juce::roundToInt (500.0 / blockLengthMs);
    }

    auto ownerSynth = dynamic_cast<ModulatorSynth*> (findAncestor (true));
    inSendContainer = ownerSynth != nullptr && ownerSynth->isSendContainer();

    for (auto& slot : chainSlots)
        slot.prepareToPlay (newSampleRate, newBlockSize);
}

void EffectProcessor::handleEvent (const OrvoEvent& e)
{
    for (auto* slot = begin(); slot != end(); ++slot)
    {
        auto chain = slot->getChain();

        if (! chain->isBypassed() && chain->isActive())
            slot->handleEvent (e);
    }
}

//==============================================================================
ModulatorChain::ChainSlot& EffectProcessor::addChainSlot (ModulatorChain::ChainDescription description)
{
    // The slot range is fixed once the chains are finalised.
    jassert (! chainsFinalised);

    chainSlots.emplace_back (std::move (description));
    firstSlot = chainSlots.data();
    lastSlot = chainSlots.data() + chainSlots.size();
    return chainSlots.back();
}

void EffectProcessor::clearChainSlots()
{
    chainSlots.clear();
    firstSlot = nullptr;
    lastSlot = nullptr;
}

void EffectProcessor::completeChainSetup()
{
    getDispatcher().setNumAttributes ((juce::uint16) getNumParameters());

    firstSlot = chainSlots.data();
    lastSlot = chainSlots.data() + chainSlots.size();

    for (auto& slot : chainSlots)
        slot.getChain()->linkToParent (this);

    chainsFinalised = true;
}

void EffectProcessor::computeAllChains (int startSample, int numSamples)
{
    for (auto* slot = begin(); slot != end(); ++slot)
    {
        auto chain = slot->getChain();

        if ((chain->isBypassed() || ! chain->isActive()) && ! slot->alwaysComputeValues)
        {
            slot->clearCurrentValues();
            continue;
        }

        slot->computeMonophonicValues (startSample, numSamples);
        slot->computeVoiceValues (0, startSample, numSamples);

        if (slot->expandToAudioRate && slot->getModulationValues (0) != nullptr)
            slot->expandVoiceValues (0, startSample, numSamples);
    }
}

ModulatorChain::ChainSlot* EffectProcessor::getChainSlot (int index) noexcept
{
    return juce::isPositiveAndBelow (index, (int) chainSlots.size()) ? &chainSlots[(size_t) index] : nullptr;
}

//==============================================================================
bool EffectProcessor::isSilent (const float* const* channels, int numChannels, int startSample, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, 2);

    for (int c = 0; c < numChannels; ++c)
    {
        if (numSamples <= 0)
            break;

        auto range = juce::FloatVectorOperations::findMinAndMax (channels[c] + startSample, numSamples);

        if (range.getStart() < -silenceThreshold || range.getEnd() > silenceThreshold)
            return false;
    }

    return true;
}

bool EffectProcessor::isSilent (const juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept
{
    return isSilent (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), startSample, numSamples);
}

} // namespace orvo
