#include "engine/processors/synths/factory/SynthGroupConstrainer.h"

#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"

namespace orvo
{

namespace
{
    const juce::String description ("No container modules");
}

SynthGroupConstrainer::SynthGroupConstrainer()
{
    // The entries come from the generator table, so ids and names are spelled once.
    const ModulatorSynthChainFactoryType synthTypes (1, nullptr);
    const auto& table = synthTypes.listTypes();

    for (auto row : { ModulatorSynthChainFactoryType::SynthChain,
                      ModulatorSynthChainFactoryType::GlobalModulatorContainer,
                      ModulatorSynthChainFactoryType::SynthGroup,
                      ModulatorSynthChainFactoryType::MacroModulationSource })
        forbiddenTypes.add (table.getReference (row));
}

SynthGroupConstrainer::~SynthGroupConstrainer() = default;

bool SynthGroupConstrainer::isTypePermitted (const juce::Identifier& typeId) const
{
    for (const auto& entry : forbiddenTypes)
        if (entry.type == typeId)
            return false;

    return true;
}

juce::String SynthGroupConstrainer::getDescription() const
{
    return description;
}

} // namespace orvo
