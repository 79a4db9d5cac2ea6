#include "engine/processors/synths/ModulatorSynth.h"

#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/modulators/Modulation.h"

namespace orvo
{

namespace
{
    const juce::Identifier routingMatrixId ("RoutingMatrix");
}

ModulatorSynth::ModulatorSynth (MainController* mc, const juce::String& id, int numVoices)
    : Processor (mc, id, numVoices)
{
    midiProcessorChain = std::make_unique<MidiProcessorChain> (mc, "Midi Processor", this);

    modChains.reserve (2);
    modChains.emplace_back (ModulatorChain::ChainDescription (this, "GainModulation", ModulatorChain::NormalChain, Modulation::GainMode));
    modChains.emplace_back (ModulatorChain::ChainDescription (this, "PitchModulation", ModulatorChain::NormalChain, Modulation::PitchMode));

    effectChain = std::make_unique<EffectProcessorChain> (this, "FX", numVoices);

    for (int i = 0; i < numInternalChains; ++i)
        getChildProcessor (i)->linkToParent (this);

    getMatrix().setSourceProcessor (this);
    getMatrix().resetToDefault();
}

ModulatorSynth::~ModulatorSynth()
{
    // The effect chain hands its effects to the controller, so it goes first, while the
    // generator it belongs to is still whole.
    effectChain = nullptr;
    modChains.clear();
    midiProcessorChain = nullptr;
}

//==============================================================================
Processor* ModulatorSynth::getChildProcessor (int index)
{
    return const_cast<Processor*> (static_cast<const ModulatorSynth*> (this)->getChildProcessor (index));
}

const Processor* ModulatorSynth::getChildProcessor (int index) const
{
    switch (index)
    {
        case MidiProcessorChainIndex:   return midiProcessorChain.get();
        case GainModulation:            return modChains[0].getChain();
        case PitchModulation:           return modChains[1].getChain();
        case EffectChainIndex:          return effectChain.get();
        default:                        return nullptr;
    }
}

ModulatorChain* ModulatorSynth::getGainChain() const noexcept     { return modChains[0].getChain(); }
ModulatorChain* ModulatorSynth::getPitchChain() const noexcept    { return modChains[1].getChain(); }

void ModulatorSynth::prepareToPlay (double newSampleRate, int newBlockSize)
{
    if (newSampleRate == -1.0)
        return;

    Processor::prepareToPlay (newSampleRate, newBlockSize);

    midiProcessorChain->prepareToPlay (newSampleRate, newBlockSize);

    for (auto& slot : modChains)
        slot.prepareToPlay (newSampleRate, newBlockSize);

    effectChain->prepareToPlay (newSampleRate, newBlockSize);
}

juce::ValueTree ModulatorSynth::exportState() const
{
    auto v = Processor::exportState();
    v.addChild (getMatrix().exportState(), -1, nullptr);
    return v;
}

void ModulatorSynth::restoreState (const juce::ValueTree& previouslyExportedState)
{
    getMatrix().restoreState (previouslyExportedState.getChildWithName (routingMatrixId));
    Processor::restoreState (previouslyExportedState);
}

//==============================================================================
void ModulatorSynth::processEventBuffer (const OrvoEventBuffer& inputEvents, int numSamples)
{
    eventBuffer.clear();
    eventBuffer.copyFrom (inputEvents);

    midiProcessorChain->renderNextEventBuffer (eventBuffer, numSamples);

    for (int i = 0; i < eventBuffer.getNumUsed(); ++i)
    {
        const auto e = eventBuffer.getEvent (i);

        if (e.isIgnored())
            continue;

        for (auto& slot : modChains)
            slot.handleEvent (e);

        effectChain->handleEvent (e);
    }
}

void ModulatorSynth::startVoiceInChains (int voiceIndex, const OrvoEvent& noteOn)
{
    for (auto& slot : modChains)
        slot.startVoice (voiceIndex);

    effectChain->startVoice (voiceIndex, noteOn);
}

void ModulatorSynth::stopVoiceInChains (int voiceIndex)
{
    for (auto& slot : modChains)
        slot.stopVoice (voiceIndex);

    effectChain->stopVoice (voiceIndex);
}

void ModulatorSynth::resetVoiceInChains (int voiceIndex)
{
    for (auto& slot : modChains)
        slot.resetVoice (voiceIndex);

    effectChain->resetVoice (voiceIndex);
}

//==============================================================================
void ModulatorSynth::setVoiceIsFirstInBlock (int voiceIndex, bool isFirstVoice) noexcept
{
    if (juce::isPositiveAndBelow (voiceIndex, juce::jmin (getVoiceCount(), maxVoices)))
        firstVoiceFlags[voiceIndex] = isFirstVoice;
}

bool ModulatorSynth::isFirstVoiceInBlock (int voiceIndex) const noexcept
{
    return juce::isPositiveAndBelow (voiceIndex, juce::jmin (getVoiceCount(), maxVoices))
        && firstVoiceFlags[voiceIndex];
}

} // namespace orvo
