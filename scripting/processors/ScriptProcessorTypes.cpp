#include "scripting/processors/ScriptProcessorTypes.h"

#include "engine/processors/midi/MidiProcessorChain.h"
#include "scripting/processors/InterfaceContentPanel.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "scripting/processors/hardcoded/HardcodedScriptFactoryType.h"

#include <mutex>

namespace orvo
{

namespace
{
std::unique_ptr<Processor> createScriptProcessor (MainController* mc, const juce::String& id)
{
    return std::make_unique<JavascriptMidiProcessor> (mc, id);
}
}

void registerScriptProcessorTypes()
{
    static std::once_flag once;

    std::call_once (once, []
    {
        MidiProcessorFactoryType::registerCreator (JavascriptMidiProcessor::getClassType(), createScriptProcessor);
        registerHardcodedScriptTypes();
        InterfaceContentPanel::registerPanelType();
        ScriptContentComponent::registerTileQueries();
    });
}

void installScriptProcessors (MainController& mc)
{
    registerScriptProcessorTypes();
    JavascriptThreadPool::getOrCreate (&mc);
}

} // namespace orvo
