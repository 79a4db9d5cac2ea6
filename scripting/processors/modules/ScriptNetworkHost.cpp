/*
 * Connects the extra modulation chains of a script module with the root parameters of its node
 * network. The network's external modulation table is the link: slot s of the table stands for
 * extra chain s. The audio pass walks from slot to parameter and sets values, while the display
 * query goes the other way, from parameter to slot. Neither keeps state here, so a changed table
 * takes effect on the next call.
 */
#include "scripting/processors/modules/ScriptNetworkHost.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/core/Parameter.h"

namespace orvo
{

void ScriptNetworkHost::applyExternalModulation (lattix::DspNetwork& network, int startOffset) noexcept
{
    auto* source = getModulationTargetSource();
    auto* root = network.getRootNode();

    if (source == nullptr || root == nullptr)
        return;

    const auto& table = network.getExternalModulation();
    // The smaller count bounds the loop: with eight table slots and three extra chains, slots 0 to
    // 2 are visited.
    const auto numSlots = juce::jmin (table.getNumSlots(), source->getNumExtraChains());

    for (int s = 0; s < numSlots; ++s)
    {
        if (! table.isSlotConnected (s))
            continue;

        const auto index = table.getParameter (s);

        if (! juce::isPositiveAndBelow (index, root->getNumParameters()))
            continue;

        auto* p = root->getParameterFromIndex (index);
        auto* target = p != nullptr ? p->getDynamicParameter() : nullptr;
        auto* slot = source->getExtraSlot (s);

        // The value is read at one sample and holds for the chunk that starts there. On a linear
        // range from 20 to 220, a chain value of 0.5 sets the parameter to 120.
        if (target != nullptr && slot != nullptr)
            p->setValueAsync (target->getRange().convertFrom0to1 ((double) slot->getModulationValueAtSample (startOffset)));
    }
}

ModulatorChain* ScriptNetworkHost::getExternalModulationChain (int slotIndex)
{
    if (auto* source = getModulationTargetSource())
        if (auto* slot = source->getExtraSlot (slotIndex))
            return slot->getChain();

    return nullptr;
}

ModulationDisplayValue::QueryFunction::Ptr ScriptNetworkHost::getNetworkModulationQueryFunction (const ModulatorChain::ExtraModulatorRuntimeTargetSource& source,
                                                                                                 int parameterIndex) const
{
    // the network being debugged doesn't drive the chains: only the active one counts
    auto* network = getActiveNetwork();
    auto* root = network != nullptr ? network->getRootNode() : nullptr;

    if (root == nullptr || ! juce::isPositiveAndBelow (parameterIndex, root->getNumParameters()))
        return nullptr;

    const auto slot = network->getExternalModulation().getSlot (parameterIndex);

    // A negative slot means that the table connects no chain to this parameter.
    if (slot < 0)
        return nullptr;

    return source.getQueryFunction (slot);
}

} // namespace orvo
