/*
 * Renders voices of pure silence and leaves the sound to the effect chain, which gets the cleared
 * buffer of each voice. The buffer follows the source channel count of the synth's routing matrix,
 * so a change of that count prepares the voices again. When no effect has a tail to finish, the
 * release check resets the voice at once.
 */
#include "engine/modules/synths/SilentSynth.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/main_controller/MainController.h"
#include "engine/processors/effects/EffectProcessorChain.h"

namespace orvo
{

void SilentVoice::computeBlock (int startSample, int numSamples)
{
    voiceBuffer.clear (startSample, numSamples);
    getOwnerSynth()->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);
}

void SilentVoice::prepareToPlay (double sampleRate, int blockSize)
{
    const auto numChannels = getOwnerSynth()->getMatrix().getNumSourceChannels();

    // A matching count leaves the buffer as it is. Going from 2 to 4 sources allocates four
    // channels, and the clear is needed because setSize() does not zero new memory by default.
    if (numChannels != voiceBuffer.getNumChannels())
    {
        voiceBuffer.setSize (numChannels, blockSize);
        voiceBuffer.clear();
    }

    ModulatorSynthVoice::prepareToPlay (sampleRate, blockSize);
}

void SilentVoice::checkRelease()
{
    const bool isSilentKill = isBeingKilled() && FloatSanitizers::isSilence (getKillFadeLevel());
    auto* fx = getOwnerSynth()->getEffectChain();

    if (isSilentKill || fx == nullptr || ! fx->hasTailingPolyEffects())
        resetVoice();
}

//==============================================================================
SilentSynth::SilentSynth (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices)
{
    getGainChain()->setBypassed (true, dispatch::DispatchType::ignore);
    getPitchChain()->setBypassed (true, dispatch::DispatchType::ignore);
    getMatrix().setAllowResizing (true);

    for (int i = 0; i < numVoices; ++i)
        addVoice (new SilentVoice (this));

    addSound (new SilentSound());
    completeChainSetup();
}

void SilentSynth::computeChainsBeforeVoices (int startSample, int numSamples)
{
    getEffectChain()->renderMonophonicChainsOfVoiceEffects (startSample, numSamples);
}

void SilentSynth::numSourceChannelsChanged()
{
    if (getSampleRate() > 0.0)
    {
        // Reallocating a voice buffer must not overlap with rendering into it, so the lock spans
        // the whole loop.
        const juce::ScopedLock sl (getMainController()->getLock());

        for (int i = 0; i < getNumVoices(); ++i)
            static_cast<SilentVoice*> (getVoice (i))->prepareToPlay (getSampleRate(), getBlockSize());
    }

    // The base resizes the internal buffer and hands the count to every routable effect.
    ModulatorSynth::numSourceChannelsChanged();
}

} // namespace orvo
