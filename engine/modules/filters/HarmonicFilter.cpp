/*
 * Keeps one peak bank per voice, so overlapping notes ring at their own pitches. A note start
 * tunes the voice's bank; each later sub-block then takes one crossfade value, turns it into band
 * gains and filters the voice's audio in place. The atomic index stored at the note start tells
 * the render call which voice may publish its crossfade. Attribute and state handling goes through
 * the harmonic base class.
 */
#include "engine/modules/filters/HarmonicFilter.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/modulators/Modulation.h"

namespace orvo
{

HarmonicFilter::HarmonicFilter (MainController* mc, const juce::String& id, int numVoices)
    : VoiceEffectProcessor (mc, id, numVoices),
      BaseHarmonicFilter (mc, *this),
      numFilterSets (juce::jlimit (0, maxVoices, numVoices))
{
    for (auto attributeId : { "NumFilterBands", "QFactor", "Crossfade", "SemiToneTranspose" })
        parameterNames.add (juce::Identifier (attributeId));

    // applyEffect looks this slot up by XFadeChain, which is 0, so the enum and the order of the
    // addChainSlot calls must agree.
    addChainSlot ({ this, "X-Fade Modulation", ModulatorChain::NormalChain, Modulation::GainMode });
    editorStateIdentifiers.add ("XFadeChainShown");

    for (int i = 0; i < numFilterSets; ++i)
    {
        banks[(size_t) i].setQ (getQ());
        banks[(size_t) i].setNumBands (getNumBandsForIndex (getFilterBandIndex()));
    }

    completeChainSetup();
}

HarmonicFilter::~HarmonicFilter() = default;

juce::String HarmonicFilter::getDescription() const
{
    return "A set of tuned hi-resonant peak filters that are set to the root frequency and harmonics of each note";
}

// The fallback sits at the fixed slot maxVoices, not just behind the used banks: with 64 voices,
// both -1 and 70 lead to banks[256].
HarmonicPeakBank& HarmonicFilter::getBank (int voiceIndex) noexcept
{
    return banks[(size_t) (juce::isPositiveAndBelow (voiceIndex, numFilterSets) ? voiceIndex : maxVoices)];
}

void HarmonicFilter::applyAttribute (int index, float newValue)
{
    if (index == NumFilterBands && ! takesBandCountNow (newValue))
        return;

    // The band count and Q reach the banks, which the voices read while they render under
    // the audio lock; the crossfade and transpose are atomics and need no lock.
    if (index == NumFilterBands || index == QFactor)
    {
        const juce::ScopedLock sl (getMainController()->getLock());
        applyHarmonicAttribute (index, newValue, banks.data(), numFilterSets);
        return;
    }

    applyHarmonicAttribute (index, newValue, banks.data(), numFilterSets);
}

void HarmonicFilter::prepareToPlay (double newSampleRate, int newBlockSize)
{
    VoiceEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);

    // The bank only stores the rate here. Bands that are already tuned keep their coefficients
    // until the next setBaseFrequency().
    for (int i = 0; i < numFilterSets; ++i)
        banks[(size_t) i].setSampleRate (newSampleRate);
}

void HarmonicFilter::startVoiceInChains (int voiceIndex, const OrvoEvent& e)
{
    VoiceEffectProcessor::startVoiceInChains (voiceIndex, e);
    mostRecentVoice.store (voiceIndex);
    tuneBank (getBank (voiceIndex), e);
}

void HarmonicFilter::applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    auto* slot = getChainSlot (XFadeChain);
    auto* chain = slot->getChain();
    const bool chainActive = ! chain->isBypassed() && chain->isActive();
    // One value, read at the first sample, holds for the whole sub-block, so the crossfade moves
    // in steps as long as the sub-blocks.
    const auto b = chainActive ? slot->getModulationValueAtSample (startSample) : getCrossfadeValue();

    // Only the newest voice shows its crossfade, so the mixed pack follows what was played last.
    if (voiceIndex == mostRecentVoice.load())
        setCrossfadeValue (b);

    auto& bank = getBank (voiceIndex);
    // The gains must be set before the bank runs, as process() reads the coefficients they
    // produce.
    updateBandGains (bank, b);
    bank.process (buffer, startSample, numSamples);
}

juce::ValueTree HarmonicFilter::exportState() const
{
    auto v = VoiceEffectProcessor::exportState();
    exportHarmonicState (v);
    return v;
}

void HarmonicFilter::restoreState (const juce::ValueTree& previouslyExportedState)
{
    VoiceEffectProcessor::restoreState (previouslyExportedState);
    restoreHarmonicState (*this, previouslyExportedState);
}

} // namespace orvo
