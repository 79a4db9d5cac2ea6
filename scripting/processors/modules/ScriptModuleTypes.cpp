#include "scripting/processors/modules/ScriptModuleTypes.h"

#include "engine/processors/modulators/ModulatorFactoryType.h"
#include "scripting/processors/modules/LattixVoiceKiller.h"

#include <mutex>

namespace orvo
{

namespace
{
std::unique_ptr<Processor> createVoiceKiller (MainController* mc, const juce::String& id, int numVoices, int)
{
    return std::make_unique<LattixVoiceKiller> (mc, id, numVoices);
}
}

void registerScriptModuleTypes()
{
    static std::once_flag once;

    std::call_once (once, []
    {
        ModulatorFactoryType::registerCreator (LattixVoiceKiller::getClassType(), createVoiceKiller);
    });
}

} // namespace orvo
