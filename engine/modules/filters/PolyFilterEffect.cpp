#include "engine/modules/filters/PolyFilterEffect.h"

#include "engine/foundation/complex_data/Table.h"
#include "engine/modules/effects/EffectValueTexts.h"
#include "engine/processors/modulator_chain/ModulatorChainQueryFunctions.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"

namespace orvo
{

namespace
{
    const juce::Identifier filterParameterIds[] = { "Gain", "Frequency", "Q", "Mode", "Quality", "BipolarIntensity" };

    constexpr float defaultValues[] = { 0.0f, 20000.0f, 1.0f, (float) FilterBank::StateVariableLP, 256.0f, 0.0f };

    /** Decibels to a factor; -100 dB and below is silence. */
    double toGainFactor (double decibels) noexcept
    {
        return decibels > -100.0 ? std::pow (10.0, decibels / 20.0) : 0.0;
    }

    /** A mode number; limited before the truncation, which is undefined for floats beyond an int. */
    int toMode (float value) noexcept
    {
        return (int) juce::jlimit (-1.0e9f, 1.0e9f, value);
    }
}

//==============================================================================
PolyFilterEffect::PolyFilterEffect (MainController* mc, const juce::String& id, int numVoices)
    : VoiceEffectProcessor (mc, id, numVoices),
      FilterEffect (mc),
      polyBank (numVoices),
      monoBank (1),
      modeSetting (*this, Mode, (float) FilterBank::StateVariableLP),
      voiceCells ((size_t) juce::jmax (0, numVoices))
{
    for (const auto& p : filterParameterIds)
        parameterNames.add (p);

    addChainSlot ({ this, "Frequency Modulation", ModulatorChain::NormalChain, Modulation::GainMode });
    addChainSlot ({ this, "Gain Modulation", ModulatorChain::NormalChain, Modulation::GainMode });
    addChainSlot ({ this, "Bipolar Freq Modulation", ModulatorChain::NormalChain, Modulation::OffsetMode });
    addChainSlot ({ this, "Q Modulation", ModulatorChain::NormalChain, Modulation::GainMode });

    // The editor's "shown" flags of the first three chains, saved with the module.
    for (const auto* flag : { "FrequencyChainShown", "GainChainShown", "BipolarFreqChainShown" })
        editorStateIdentifiers.add (juce::Identifier (flag));

    for (int i = FrequencyChain; i <= BipolarFrequencyChain; ++i)
    {
        // The text holds only a weak reference: a view may outlive the effect.
        juce::WeakReference<Processor> owner (this);

        if (auto* handler = dynamic_cast<ModulatorChain::ModulatorChainHandler*> (getChainSlot (i)->getChain()->getHandler()))
            handler->setTableConverterFunction ([owner, i] (float x)
            {
                if (auto* e = dynamic_cast<PolyFilterEffect*> (owner.get()))
                    return e->getModulationValueText (i, x);

                return Table::getDefaultValueText (x);
            });
    }

    completeChainSetup();

    for (int i = 0; i < numInternalChains; ++i)
        getChainSlot (i)->getChain()->getHandler()->addListener (this);

    polyBank.setMode (mode);
    monoBank.setMode (mode);

    // the module's own filter data object is its one filter slot
    setExternalData (DataType::FilterCoefficients, getComplexDataObject (DataType::FilterCoefficients, 0), 0);

    // The one band is the first three attributes; Mode and Quality are no band switch or
    // type, so a display's double click never sets the mode.
    auto description = createDefaultDescription();
    juce::Array<juce::var> order { juce::var ("Gain"), juce::var ("Freq"), juce::var ("Q") };
    description.getDynamicObject()->setProperty ("ParameterOrder", order);
    setFilterStatisticsDescription (description);
}

PolyFilterEffect::~PolyFilterEffect()
{
    FilterDataObject::removeFilterSource (this, getComplexDataObject (DataType::FilterCoefficients, 0));

    for (int i = 0; i < getNumChainSlots(); ++i)
        getChainSlot (i)->getChain()->getHandler()->removeListener (this);
}

juce::String PolyFilterEffect::getModulationValueText (int chainIndex, float x) const
{
    if (chainIndex == GainChain)
        return juce::String (gainDb * (x - 0.5f) * 2.0f, 1) + " dB";

    return EffectValueTexts::getFrequencyText ((frequency - 20.0f) * x + 20.0f);
}

//==============================================================================
float PolyFilterEffect::getAttribute (int index) const
{
    switch (index)
    {
        case Gain:             return gainDb;
        case Frequency:        return frequency;
        case Q:                return q;
        case Mode:             return (float) toMode (modeSetting.getValue());
        case Quality:          return (float) quality.load();
        case BipolarIntensity: return bipolarIntensity;
        default:               return 0.0f;
    }
}

float PolyFilterEffect::getDefaultValue (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numEffectParameters) ? defaultValues[index] : 0.0f;
}

void PolyFilterEffect::applyAttribute (int index, float newValue)
{
    applyFilterAttribute (index, newValue);

    if (hasFilterStatistics())
        notifyOtherChange (filterStatisticsChangeKind, dispatch::DispatchType::async);
}

void PolyFilterEffect::applyFilterAttribute (int index, float newValue)
{
    // A NaN would end up in the filters' state and silence them until the next reset.
    if (std::isnan (newValue))
        return;

    switch (index)
    {
        case Gain:      gainDb = newValue; break;
        case Frequency: frequency = newValue; break;
        case Q:         q = newValue; break;
        // Limited before the truncation, which is undefined for floats beyond an int.
        // A new mode makes new filter banks: a controller's move applies on the message thread.
        case Mode:
            if (! modeSetting.set (newValue))
                return;

            mode = toMode (newValue);
            break;

        case Quality:
        {
            // Only powers of two are taken; the value is kept for the editor and the state.
            const auto v = (int) juce::jlimit (-1.0e9f, 1.0e9f, newValue);

            if (v > 0 && juce::isPowerOfTwo (v))
                quality = v;

            return;
        }

        case BipolarIntensity:
            bipolarIntensity = juce::jlimit (-1.0f, 1.0f, newValue);
            return;

        default:
            return;
    }

    forwardToBanks (index);
}

void PolyFilterEffect::forwardToBanks (int index)
{
    const bool toPoly = polyphonic.load();

    const auto forward = [&] (auto&& setter)
    {
        setter (monoBank);

        if (toPoly)
            setter (polyBank);
    };

    switch (index)
    {
        case Gain:      forward ([this] (FilterBank& b) { b.setGain (toGainFactor (gainDb)); }); break;
        case Frequency: forward ([this] (FilterBank& b) { b.setFrequency (frequency); }); break;
        case Q:         forward ([this] (FilterBank& b) { b.setQ (q); }); break;
        case Mode:      forward ([this] (FilterBank& b) { b.setMode (mode); }); break;
        default:        break;
    }
}

juce::ValueTree PolyFilterEffect::exportState() const
{
    auto v = VoiceEffectProcessor::exportState();

    for (int i = 0; i < numEffectParameters; ++i)
        v.setProperty (filterParameterIds[i], getAttribute (i), nullptr);

    return v;
}

void PolyFilterEffect::restoreState (const juce::ValueTree& previouslyExportedState)
{
    VoiceEffectProcessor::restoreState (previouslyExportedState);

    for (int i = 0; i < numEffectParameters; ++i)
        setAttribute (i, (float) previouslyExportedState.getProperty (filterParameterIds[i], defaultValues[i]),
                      dispatch::DispatchType::ignore);
}

ModulationDisplayValue::QueryFunction::Ptr PolyFilterEffect::getModulationQueryFunction (int chainIndex) const
{
    switch (chainIndex)
    {
        case FrequencyChain:        return new ModulatorChain::GetModulationOutput<FrequencyChain>();
        case GainChain:             return new ModulatorChain::GetModulationOutput<GainChain>();
        case BipolarFrequencyChain: return new ModulatorChain::GetModulationOutput<BipolarFrequencyChain>();
        default:                    return nullptr;
    }
}

//==============================================================================
void PolyFilterEffect::prepareToPlay (double newSampleRate, int newBlockSize)
{
    VoiceEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);

    // 50 ms counted in 64-sample steps.
    bipolarSmoother.reset ((int) std::floor (newSampleRate / 64.0 * 0.05));
    bipolarSmoother.setCurrentAndTargetValue (bipolarIntensity);

    polyBank.setSampleRate (newSampleRate);
    monoBank.setSampleRate (newSampleRate);

    if (auto* data = getFilterData (0))
        data->setSampleRate (newSampleRate);
}

void PolyFilterEffect::sendDisplayIndexMessage() noexcept
{
    // Sent for every voice and step: the untyped getter spares the filter-data cast.
    if (auto* data = getComplexDataObject (kurn::ExternalData::DataType::FilterCoefficients, 0))
        data->getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationAsync);
}

PolyFilterEffect::ModulationValues PolyFilterEffect::computeModulationValues (int sample, bool perVoice) noexcept
{
    ModulationValues m;

    auto* frequencySlot = getChainSlot (FrequencyChain);
    m.frequencyModulation = frequencySlot->getModulationValueAtSample (sample);
    frequencySlot->setScaleFactor ((float) m.frequencyModulation);

    const auto targetIntensity = bipolarIntensity.load();

    if (bipolarSmoother.getTargetValue() != targetIntensity)
        bipolarSmoother.setTargetValue (targetIntensity);

    const auto b = bipolarSmoother.getNextValue();

    if (b != 0.0f)
    {
        auto* bipolarSlot = getChainSlot (BipolarFrequencyChain);
        const auto active = bipolarSlot->getChain()->isActive();
        const auto chainValue = active ? bipolarSlot->getModulationValueAtSample (sample) : 0.0f;
        m.bipolar = (double) (b * chainValue);
        bipolarSlot->setScaleFactor (chainValue);
    }

    m.rawGain = getChainSlot (GainChain)->getModulationValueAtSample (sample);

    if (! (perVoice && m.rawGain == 1.0f))
        m.gainModulation = toGainFactor ((double) (m.rawGain - 1.0f) * gainDb.load());

    m.qModulation = getChainSlot (ResonanceChain)->getModulationValueAtSample (sample);

    m.displayFrequency = (float) ((((double) frequency.load() - 20.0) / 19980.0 + m.bipolar) * m.frequencyModulation * 19980.0 + 20.0);
    return m;
}

void PolyFilterEffect::renderNextBlock (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    const bool monophonicContext = shouldComputeVoiceZeroInMonophonicPass();
    const bool poly = polyphonic.load();
    const bool shouldFilter = monophonicContext || (! poly && voiceStarted);

    // The generator computed the chains' monophonic values before its voices (and voice 0
    // as well in a monophonic context); computing them again would run the LFOs twice. While
    // filtering per voice, voice 0 belongs to the voice rendering and is left alone.
    if (! monophonicContext && ! poly)
    {
        for (int i = 0; i < getNumChainSlots(); ++i)
        {
            auto* slot = getChainSlot (i);
            auto* chain = slot->getChain();

            if (chain->isBypassed() || ! chain->isActive())
                slot->clearCurrentValues();
            else
                slot->computeVoiceValues (0, startSample, numSamples);
        }
    }

    if (shouldFilter)
    {
        auto position = startSample;
        auto remaining = numSamples;

        while (remaining > 0)
        {
            const auto step = rasterPosition != 0 ? juce::jmin (subBlockSize - rasterPosition, remaining)
                                                  : juce::jmin (subBlockSize, remaining);

            // A step that finishes a 64-sample cell begun in the previous call keeps that
            // cell's values, so where the host splits its blocks never changes the sound.
            if (rasterPosition == 0)
            {
                cellModulation = computeModulationValues (position, false);

                if (monoBank.getDisplayVoiceIndex() == -1)
                    monoBank.setDisplayModValues (cellModulation.displayFrequency, (float) cellModulation.gainModulation,
                                                  (float) cellModulation.qModulation);
            }

            const auto& m = cellModulation;

            FilterRenderData r (buffer, -1, position, step);
            r.advancesSmoothing = rasterPosition == 0;
            r.frequencyModulation = m.frequencyModulation;
            r.frequencyOffset = m.bipolar;
            r.gainModulation = m.gainModulation;
            r.qModulation = m.qModulation;
            monoBank.renderMono (r);
            sendDisplayIndexMessage();

            rasterPosition = (rasterPosition + step) % subBlockSize;
            position += step;
            remaining -= step;
        }
    }
    else if (! poly)
    {
        const auto m = computeModulationValues (startSample, false);
        monoBank.setDisplayModValues (m.displayFrequency, m.rawGain, (float) m.qModulation);
        sendDisplayIndexMessage();
    }

    if (--blocksUntilStop <= 0)
    {
        blocksUntilStop = 0;
        voiceStarted = false;
    }
}

void PolyFilterEffect::applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (! polyphonic.load())
    {
        blocksUntilStop = blocksAfterLastVoice;
        return;
    }

    if (! juce::isPositiveAndBelow (voiceIndex, (int) voiceCells.size()))
        return;

    // Each voice keeps a 64-sample raster from its start, so the values are taken at the
    // same samples of the voice whatever blocks the host renders in.
    auto& cell = voiceCells[(size_t) voiceIndex];

    while (numSamples > 0)
    {
        const auto step = juce::jmin (subBlockSize - cell.position, numSamples);

        if (cell.position == 0)
        {
            cell.values = computeModulationValues (startSample, true);

            if (voiceIndex == polyBank.getDisplayVoiceIndex())
                polyBank.setDisplayModValues (cell.values.displayFrequency, (float) cell.values.gainModulation,
                                              (float) cell.values.qModulation);
        }

        FilterRenderData r (buffer, voiceIndex, startSample, step);
        r.advancesSmoothing = cell.position == 0;
        r.frequencyModulation = cell.values.frequencyModulation;
        r.frequencyOffset = cell.values.bipolar;
        r.gainModulation = cell.values.gainModulation;
        r.qModulation = cell.values.qModulation;
        polyBank.renderPoly (r);

        cell.position = (cell.position + step) % subBlockSize;
        startSample += step;
        numSamples -= step;
    }

    // Every voice tells the graph, not only the display voice: once that voice has ended
    // the ones still playing keep it up to date. Once a call, not once a step: the graph
    // redraws at most once a frame.
    sendDisplayIndexMessage();
}

void PolyFilterEffect::startVoiceInChains (int voiceIndex, const OrvoEvent& e)
{
    VoiceEffectProcessor::startVoiceInChains (voiceIndex, e);

    polyBank.resetVoice (voiceIndex);

    if (juce::isPositiveAndBelow (voiceIndex, (int) voiceCells.size()))
        voiceCells[(size_t) voiceIndex].position = 0;

    // The graph follows the most recent voice.
    polyBank.setDisplayVoiceIndex (voiceIndex);

    if (! polyphonic.load() && ! voiceStarted)
    {
        monoBank.reset();
        blocksUntilStop = blocksAfterLastVoice;
    }

    voiceStarted = true;
}

//==============================================================================
void PolyFilterEffect::processorChanged (Chain::Handler::EventType, Processor*)
{
    updatePolyphonicFlag();
}

void PolyFilterEffect::updatePolyphonicFlag()
{
    bool anyPoly = false;

    for (int i = 0; i < getNumChainSlots(); ++i)
        anyPoly |= getChainSlot (i)->getChain()->hasActivePolyMods();

    if (polyphonic.exchange (anyPoly) == anyPoly)
        return;

    // The per-voice bank was left alone while unused: it catches up now.
    for (auto index : { Frequency, Q, Gain, Mode })
        forwardToBanks (index);
}

juce::IIRCoefficients PolyFilterEffect::getFilterCoefficients() const
{
    // Per voice, the graph follows the newest voice still playing (the synthesiser moves its
    // most recent voice to an older one when the newest ends); with none playing it shows the
    // single filter, whose settings every attribute change reaches, not a voice's frozen one.
    if (polyphonic.load())
    {
        if (auto* synth = dynamic_cast<ModulatorSynth*> (findAncestor (true)))
        {
            if (synth->getNumActiveVoices() > 0)
            {
                if (auto* voice = synth->getMostRecentVoice())
                {
                    auto& bank = const_cast<FilterBank&> (polyBank);
                    bank.setDisplayVoiceIndex (voice->getVoiceIndex());
                    return bank.getCurrentCoefficients();
                }
            }
        }
    }

    return monoBank.getCurrentCoefficients();
}

FilterDataObject::DisplayCoefficients PolyFilterEffect::getDisplayCoefficients()
{
    FilterDataObject::DisplayCoefficients d;
    d.coefficients = getFilterCoefficients();
    d.numStages = 1;
    return d;
}

} // namespace orvo
