#include "engine/processors/modulator_chain/ModulatorChain.h"

#include "engine/processors/synths/ModulatorSynth.h"

namespace orvo
{

namespace
{
    // The hashes by which node networks ask for a chain's values.
    constexpr int genericChainHash = 5000;
    constexpr int soundGeneratorPitchHash = 90001;
    constexpr int soundGeneratorGainHash = 90002;
}

ModulatorChain::RuntimeTargetSource::RuntimeTargetSource (ModulatorChain& owner)
    : chain (owner)
{
    voiceEventSlots.fill (-1);
}

int ModulatorChain::RuntimeTargetSource::getRuntimeHash() const
{
    auto* parent = chain.getParentProcessor();

    if (parent == nullptr)
        return -1;

    int childIndex = -1;

    for (int i = 0; i < parent->getNumChildProcessors(); ++i)
    {
        if (parent->getChildProcessor (i) == &chain)
        {
            childIndex = i;
            break;
        }
    }

    if (childIndex == -1)
        return -1;

    if (dynamic_cast<const ModulatorSynth*> (parent) != nullptr)
    {
        if (childIndex == ModulatorSynth::GainModulation)
            return soundGeneratorGainHash;

        if (childIndex == ModulatorSynth::PitchModulation)
            return soundGeneratorPitchHash;
    }

    return genericChainHash;
}

void ModulatorChain::RuntimeTargetSource::writeToConnection (const float* values, float constantValue,
                                                             int firstControlIndex, int numControlValues) noexcept
{
    if (numConnections <= 0 || firstControlIndex + numControlValues > connectionLength || numControlValues <= 0)
        return;

    unchanged = false;
    auto* destination = connectionBuffer.getWritePointer (0, firstControlIndex);

    if (values != nullptr)
        juce::FloatVectorOperations::copy (destination, values, numControlValues);
    else
        juce::FloatVectorOperations::fill (destination, constantValue, numControlValues);
}

void ModulatorChain::RuntimeTargetSource::changeConnection (bool add, int numControlValues)
{
    numConnections = add ? numConnections + 1 : juce::jmax (0, numConnections - 1);

    if (numConnections == 0)
    {
        connectionBuffer.setSize (0, 0);
        connectionLength = 0;
        return;
    }

    if (connectionBuffer.getNumSamples() != numControlValues || connectionBuffer.getNumChannels() != 1)
    {
        connectionBuffer.setSize (1, juce::jmax (0, numControlValues));
        connectionBuffer.clear();
    }

    connectionLength = numControlValues;
}

void ModulatorChain::RuntimeTargetSource::startVoice (int voiceIndex) noexcept
{
    voiceEventSlots[(size_t) voiceIndex] = lastEventSlot;

    if (lastEventSlot != -1)
        eventSlotStates[(size_t) lastEventSlot] = EventSlotPlaying;
}

void ModulatorChain::RuntimeTargetSource::markVoiceEnded (int voiceIndex) noexcept
{
    const int slot = voiceEventSlots[(size_t) voiceIndex];

    if (juce::isPositiveAndBelow (slot, numEventSlots))
        eventSlotStates[(size_t) slot] = EventSlotEnded;

    voiceEventSlots[(size_t) voiceIndex] = -1;
}

} // namespace orvo
