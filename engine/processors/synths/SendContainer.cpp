#include "engine/processors/synths/SendContainer.h"

#include "engine/main_controller/threading/LockHelpers.h"

#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/synths/factory/NoMidiInputConstrainer.h"

namespace orvo
{

SendContainer::SendContainer (MainController* mc, const juce::String& id)
    : ModulatorSynth (mc, id, 1)
{
    completeChainSetup();

    // Its channel count follows the sends that feed it, so scripts may resize its matrix.
    getMatrix().setAllowResizing (true);

    // Voice effects in the container compute their chains once, as in a synth container.
    getEffectChain()->setComputeVoiceZeroInMonophonicPass (true);

    if (auto* f = getEffectChain()->getFactoryType())
        f->setConstrainer (new NoMidiInputConstrainer(), true);
}

SendContainer::~SendContainer() = default;

juce::String SendContainer::getDescription() const
{
    return "A signal chain tool that allows to receive the signal from a Send FX";
}

void SendContainer::prepareToPlay (double newSampleRate, int newBlockSize)
{
    if (newBlockSize <= 0)
        return;

    ModulatorSynth::prepareToPlay (newSampleRate, newBlockSize);

    // A change of the channel count prepares again while the sends may be adding into the
    // buffer on the audio thread.
    LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());

    auto& internal = getInternalBuffer();
    const auto numChannels = getMatrix().getNumSourceChannels();

    if (internal.getNumChannels() != numChannels || internal.getNumSamples() != newBlockSize)
        internal.setSize (numChannels, newBlockSize, false, true, false);

    // The sends add into this buffer: it must start from silence, whatever the memory held.
    for (int c = 0; c < internal.getNumChannels(); ++c)
        juce::FloatVectorOperations::clear (internal.getWritePointer (c), internal.getNumSamples());
}

void SendContainer::numSourceChannelsChanged()
{
    ModulatorSynth::numSourceChannelsChanged();

    if (getSampleRate() > 0.0)
        prepareToPlay (getSampleRate(), getBlockSize());
}

void SendContainer::renderSynthBlock (juce::AudioBuffer<float>& outputBuffer, const OrvoEventBuffer& inputEvents)
{
    auto& internal = getInternalBuffer();
    const auto n = juce::jmin (outputBuffer.getNumSamples(), internal.getNumSamples());

    preprocessBuffer (inputEvents, outputBuffer.getNumSamples());

    juce::AudioBuffer<float> view (internal.getArrayOfWritePointers(), internal.getNumChannels(), n);

    if (n > 0)
    {
        // The effects' modulation chains run as in any synth's block; without this an LFO on
        // an effect of the bus would stand still.
        getEffectChain()->renderNextBlock (view, 0, n);
        getEffectChain()->renderMasterEffects (view);
    }

    const auto numDestinations = getMatrix().getNumDestinationChannels();
    const auto internalIsClear = internal.hasBeenCleared();

    for (int c = 0; c < juce::jmin (internal.getNumChannels(), getMatrix().getNumSourceChannels()); ++c)
    {
        const auto d = getMatrix().getConnectionForSourceChannel (c);

        // addFrom() copies into an output flagged clear and takes the flag off.
        if (juce::isPositiveAndBelow (d, numDestinations) && d < outputBuffer.getNumChannels() && n > 0 && ! internalIsClear)
            outputBuffer.addFrom (d, 0, view, c, 0, n);
    }

    getMatrix().updatePeakValues (view, outputBuffer, true);
    updateOutputPeaks (n);

    internal.clear();
}

} // namespace orvo
