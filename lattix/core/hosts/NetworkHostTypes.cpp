#include "lattix/core/hosts/NetworkHostTypes.h"

#include "engine/processors/effects/EffectProcessorChainFactoryType.h"
#include "lattix/core/hosts/HardcodedMasterFX.h"

#include <mutex>

namespace orvo
{

namespace
{
/** Master effects take no voice count. */
std::unique_ptr<Processor> createHardcodedMasterFX (MainController* mc, const juce::String& id, int)
{
    return std::make_unique<HardcodedMasterFX> (mc, id);
}
}

void registerNetworkHostTypes()
{
    static std::once_flag once;

    std::call_once (once, []
    {
        using Effects = EffectProcessorChainFactoryType;
        Effects::registerCreator (Effects::HardcodedMasterFX, createHardcodedMasterFX);
    });
}

} // namespace orvo
