#include "engine/processors/synths/factory/SynthGroupConstrainer.h"

#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"

namespace orvo
{

SynthGroupConstrainer::SynthGroupConstrainer()
    : ForbiddenTypesConstrainer ("No container modules")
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

} // namespace orvo
