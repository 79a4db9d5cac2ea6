/*
 * Gives effects their modulation chains and a silence test. Subclasses add slots with
 * addChainSlot() and then call completeChainSetup() once, which fixes the slot range and links
 * each chain to this processor. After that, handleEvent() and computeAllChains() walk the slots,
 * passing over events for chains that are bypassed or inactive and clearing their values unless a
 * slot asks to be computed regardless. prepareToPlay() derives the silence limit from the block
 * length, and isSilent() tells whether a range of audio stays below the threshold.
 */
#include "engine/processors/effects/EffectProcessor.h"

#include "engine/processors/synths/ModulatorSynth.h"

#include <cmath>
#include <cstdint>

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
    // Child indexes are slot positions, in the order the slots were added; an index outside them
    // gives null.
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
        // The limit covers about 500 ms of blocks: 512 samples at 44100 Hz last 11.6 ms, giving 43
        // blocks, while 16 samples last 0.36 ms, count as 1 ms and give 500.
        silenceLimitInBlocks = juce::roundToInt (500.0 / blockLengthMs);
    }

    // The cast gives null when the ancestor found is no ModulatorSynth, and the flag is then
    // false. It is worked out again on each prepare call.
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

    // Growing the container can move the slots, so both range pointers are taken again after each
    // add. For the same reason a returned reference should not be kept across a later add.
    chainSlots.emplace_back (std::move (description));
    firstSlot = chainSlots.data();
    lastSlot = chainSlots.data() + chainSlots.size();
    return chainSlots.back();
}

void EffectProcessor::clearChainSlots()
{
    // The range pointers are reset along with the slots, as they would otherwise point into
    // released elements.
    chainSlots.clear();
    firstSlot = nullptr;
    lastSlot = nullptr;
}

void EffectProcessor::completeChainSetup()
{
    // The count is read at this moment, so a subclass has to register its parameters before
    // calling this.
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

        // A slot with alwaysComputeValues set is computed even when its chain is bypassed or
        // inactive.
        if ((chain->isBypassed() || ! chain->isActive()) && ! slot->alwaysComputeValues)
        {
            // Clearing keeps values from an earlier block from being applied after the chain was
            // switched off.
            slot->clearCurrentValues();
            continue;
        }

        // Monophonic values come first, then the voice values, and only then the expansion, which
        // works on what the voice step produced. This pass uses voice index 0 alone.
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
namespace
{
    constexpr int silenceGroupSize = 4;

    /** The number of samples before the first 16-byte aligned one, at most numSamples. */
    int numSamplesBeforeAlignment (const float* data, int numSamples) noexcept
    {
        const auto misalignment = (int) (reinterpret_cast<std::uintptr_t> (data) & 15u);
        // An address 4 bytes past a 16-byte boundary leaves 12 bytes, so 3 floats are tested
        // singly before the groups start.
        const auto numBefore = misalignment == 0 ? 0 : (16 - misalignment) / (int) sizeof (float);
        return juce::jmin (numBefore, numSamples);
    }

    /** Samples before the alignment one by one, then groups of four by the sum of their
        magnitudes; a last group of fewer than four is summed the same way, so that no sample
        goes untested.
    */
    template <typename MagnitudeAt>
    bool isRangeSilent (int numBefore, int numSamples, MagnitudeAt magnitudeAt) noexcept
    {
        const auto t = EffectProcessor::silenceThreshold;

        for (int i = 0; i < numBefore; ++i)
            if (magnitudeAt (i) > t)
                return false;

        for (int i = numBefore; i < numSamples; i += silenceGroupSize)
        {
            const int end = juce::jmin (i + silenceGroupSize, numSamples);
            float sum = 0.0f;

            for (int k = i; k < end; ++k)
                sum += magnitudeAt (k);

            // The sum makes groups stricter than single samples: four magnitudes of 0.4 times the
            // threshold add up to 1.6 times and count as sound, though each alone would pass.
            if (sum > t)
                return false;
        }

        return true;
    }
}

bool EffectProcessor::isSilent (const float* const* channels, int numChannels, int startSample, int numSamples) noexcept
{
    // An empty range counts as silent, and so does a buffer without channels, which passes both
    // steps below.
    if (numSamples <= 0)
        return true;

    int c = 0;

    // Channels are tested in pairs; with three, 0 and 1 go together and 2 is left for the step
    // after the loop.
    for (; c + 1 < numChannels; c += 2)
    {
        const float* a = channels[c] + startSample;
        const float* b = channels[c + 1] + startSample;

        if (! isRangeSilent (numSamplesBeforeAlignment (a, numSamples), numSamples,
                             [a, b] (int i) { return juce::jmax (std::abs (a[i]), std::abs (b[i])); }))
            return false;
    }

    // The lone last channel of an odd count is tested on its own.
    if (c < numChannels)
    {
        const float* a = channels[c] + startSample;

        if (! isRangeSilent (numSamplesBeforeAlignment (a, numSamples), numSamples,
                             [a] (int i) { return std::abs (a[i]); }))
            return false;
    }

    return true;
}

bool EffectProcessor::isSilent (const juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept
{
    return isSilent (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), startSample, numSamples);
}

} // namespace orvo
