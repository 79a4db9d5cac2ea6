/*
 * Filters the summed signal with a single peak bank, which follows the last started note. Each
 * voice start looks up the owning generator and tunes the bank to the event of its newest voice,
 * so notes still sounding are then filtered at the new pitch too. Each sub-block sets the band
 * gains from one crossfade value before the bank processes the audio in place.
 */
#include "engine/modules/filters/HarmonicMonophonicFilter.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"

namespace orvo
{

HarmonicMonophonicFilter::HarmonicMonophonicFilter (MainController* mc, const juce::String& id)
    : MonophonicEffectProcessor (mc, id),
      BaseHarmonicFilter (mc, *this)
{
    for (auto attributeId : { "NumFilterBands", "QFactor", "Crossfade", "SemiToneTranspose" })
        parameterNames.add (juce::Identifier (attributeId));

    addChainSlot ({ this, "X-Fade Modulation", ModulatorChain::NormalChain, Modulation::GainMode });
    editorStateIdentifiers.add ("XFadeChainShown");

    // setQ() only stores the value, and the bands take it over when a note tunes them, whereas
    // setNumBands() changes the active count at once.
    bank.setQ (getQ());
    bank.setNumBands (getNumBandsForIndex (getFilterBandIndex()));

    completeChainSetup();
}

HarmonicMonophonicFilter::~HarmonicMonophonicFilter() = default;

juce::String HarmonicMonophonicFilter::getDescription() const
{
    return "A set of tuned hi-resonant peak filters that are set to the root frequency and harmonics of the last played note";
}

void HarmonicMonophonicFilter::applyAttribute (int index, float newValue)
{
    if (index == NumFilterBands && ! takesBandCountNow (newValue))
        return;

    // The band count and Q reach the banks, which the voices read while they render under
    // the audio lock; the crossfade and transpose are atomics and need no lock.
    if (index == NumFilterBands || index == QFactor)
    {
        const juce::ScopedLock sl (getMainController()->getLock());
        // The single bank is passed as an array of length 1, which lets the same base class method
        // serve one bank or many.
        applyHarmonicAttribute (index, newValue, &bank, 1);
        return;
    }

    applyHarmonicAttribute (index, newValue, &bank, 1);
}

void HarmonicMonophonicFilter::prepareToPlay (double newSampleRate, int newBlockSize)
{
    MonophonicEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);
    bank.setSampleRate (newSampleRate);
}

// The event is not passed in, so it has to be fetched from the generator. If no ModulatorSynth is
// found above this effect, or it has no recent voice, the bank keeps its previous tuning.
void HarmonicMonophonicFilter::startVoiceInChains()
{
    MonophonicEffectProcessor::startVoiceInChains();

    // The generator records the voice it starts before it starts the effects.
    if (auto* synth = dynamic_cast<ModulatorSynth*> (findAncestor (true)))
        if (auto* voice = synth->getMostRecentVoice())
            tuneBank (bank, voice->getCurrentOrvoEvent());
}

void HarmonicMonophonicFilter::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    auto* slot = getChainSlot (XFadeChain);
    auto* chain = slot->getChain();
    const bool chainActive = ! chain->isBypassed() && chain->isActive();
    // The chain replaces the crossfade attribute while it is active and not bypassed; the two are
    // not multiplied.
    const auto b = chainActive ? slot->getModulationValueAtSample (startSample) : getCrossfadeValue();

    // No voice check is needed before publishing the value, since there is just one signal and one
    // bank.
    setCrossfadeValue (b);
    updateBandGains (bank, b);
    bank.process (buffer, startSample, numSamples);
}

juce::ValueTree HarmonicMonophonicFilter::exportState() const
{
    auto v = MonophonicEffectProcessor::exportState();
    exportHarmonicState (v);
    return v;
}

void HarmonicMonophonicFilter::restoreState (const juce::ValueTree& previouslyExportedState)
{
    MonophonicEffectProcessor::restoreState (previouslyExportedState);
    restoreHarmonicState (*this, previouslyExportedState);
}

} // namespace orvo
