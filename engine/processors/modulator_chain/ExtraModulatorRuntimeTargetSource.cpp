/*
 * Hands the modulator chains in a host's trailing slots to a connected network and steers them by
 * how the network uses its outputs. initialise() collects the slots and has to run first, as the
 * other steps work on that list. A connection made by createConnection() calls back into
 * onConnectionChange(), which passes the change on to the chains' sources and refills the table
 * the connection points to. updateFromNetwork() pairs output i with extra slot i.
 */
#include "engine/processors/modulator_chain/ExtraModulatorRuntimeTargetSource.h"

#include "engine/processors/synths/ModulatorSynth.h"

namespace orvo
{

namespace
{
    using ExtraSource = ModulatorChain::ExtraModulatorRuntimeTargetSource;

    bool connectExtraChains (runtime_target::source_base* s, runtime_target::target_base*)
    {
        return static_cast<ExtraSource*> (s)->onConnectionChange (true);
    }

    bool disconnectExtraChains (runtime_target::source_base* s, runtime_target::target_base*)
    {
        return static_cast<ExtraSource*> (s)->onConnectionChange (false);
    }
}

runtime_target::connection ModulatorChain::ExtraModulatorRuntimeTargetSource::createConnection()
{
    auto c = source_base::createConnection();
    c.connectFunction = connectExtraChains;
    c.disconnectFunction = disconnectExtraChains;
    // The payload points at the member, not at a copy, so a later refill shows through existing
    // connections and this object has to outlive them.
    c.payload[0] = &table;
    return c;
}

void ModulatorChain::ExtraModulatorRuntimeTargetSource::initialise (std::vector<ChainSlot>& ownerSlots, int firstIndex)
{
    firstSlotIndex = firstIndex;
    extraSlots.clear();

    for (size_t i = (size_t) juce::jmax (0, firstIndex); i < ownerSlots.size(); ++i)
    {
        auto& slot = ownerSlots[i];
        slot.includeMonophonicValues = true;
        slot.clampToUnitRange = true;
        slot.alwaysComputeValues = true;
        slot.pointToMonophonicValues = false;
        slot.expandToAudioRate = false;
        // These pointers reach into the owner's vector: if it reallocates they dangle, and
        // initialise() has to run again.
        extraSlots.push_back (&slot);
    }

    jassert (extraSlots.size() <= (size_t) maxNumExtraChains);
}

bool ModulatorChain::ExtraModulatorRuntimeTargetSource::onConnectionChange (bool add)
{
    if (extraSlots.empty())
        return false;

    const auto* firstChain = extraSlots.front()->getChain();
    table = {};
    // One control value stands for 8 samples: 48000 Hz and blocks of 512 give a rate of 6000 and
    // 64 values.
    table.controlRate = add ? firstChain->getSampleRate() / 8.0 : -1.0;
    table.numControlValues = add ? juce::jmax (0, firstChain->getBlockSize() / 8) : 0;

    const size_t numEntries = juce::jmin (extraSlots.size(), (size_t) maxNumExtraChains);

    for (size_t i = 0; i < numEntries; ++i)
    {
        auto& source = extraSlots[i]->getChain()->getRuntimeTargetSource();
        source.changeConnection (add, table.numControlValues);
        table.hosts[i] = &source;
    }

    return true;
}

int ModulatorChain::ExtraModulatorRuntimeTargetSource::getModeForModulationKind (int kind) noexcept
{
    switch (kind)
    {
        case 1:  return CombinedMode;
        case 2:  return GainMode;
        case 3:  return OffsetMode;
        case 4:  return PanMode;
        default: return -1;
    }
}

void ModulatorChain::ExtraModulatorRuntimeTargetSource::updateFromNetwork (const juce::Array<ParameterInitData>& outputs)
{
    for (size_t i = 0; i < extraSlots.size(); ++i)
    {
        auto* slot = extraSlots[i];
        auto* chain = slot->getChain();
        // A slot without a matching output gets the default record, which is unconnected, and is
        // therefore bypassed below.
        const auto output = juce::isPositiveAndBelow ((int) i, outputs.size()) ? outputs[(int) i] : ParameterInitData();

        const int mappedMode = getModeForModulationKind (output.modulationKind);

        if (dynamic_cast<ModulatorSynth*> (chain->getParentProcessor()) != nullptr)
            chain->setMarksEndedEventSlots (mappedMode == GainMode);

        chain->setBypassed (! output.connected, dispatch::DispatchType::sync);
        slot->alwaysComputeValues = output.connected;

        if (output.connected && output.parameterIndex != -1)
        {
            // In combined mode gains scale the distance to this value, so 0.5 lets a pan shrink
            // towards the centre: 0.8 at half gain becomes 0.65 instead of 0.4.
            chain->setAuxiliaryValue (mappedMode == PanMode ? 0.5f : 0.0f);
            chain->setMode (chain->shouldMarkEndedEventSlots() ? (int) GainMode : (int) CombinedMode, juce::sendNotification);
            // Set after the mode, because the chain compares the constant with the current mode's
            // neutral value; 1.0 is neutral in both modes used here and clears the constant.
            chain->setConstantModulationValue ((float) output.getNormalisedValue());
            chain->getModulatorChainHandler().setTableConverterFunction (output.valueToText);
        }
    }
}

ModulationDisplayValue::QueryFunction::Ptr ModulatorChain::ExtraModulatorRuntimeTargetSource::getQueryFunction (int outputIndex) const
{
    if (! juce::isPositiveAndBelow (outputIndex, (int) extraSlots.size()))
        return nullptr;

    return new SelfQueryFunction (extraSlots[(size_t) outputIndex]->getChain());
}

} // namespace orvo
