/*
 * Plugs the script processors into engine parts that reach them only through creators and hooks,
 * such as the MIDI factory, the module builder and the node graph's editor.
 * installScriptProcessors() is the entry for one controller: it runs the process-wide registration
 * first, then asks for that controller's thread pool. The hooks capture nothing, so they hold no
 * controller and find their target in the arguments of each call.
 */
#include "scripting/processors/ScriptProcessorTypes.h"

#include "engine/processors/midi/MidiProcessorChain.h"
#include "scripting/processors/InterfaceContentPanel.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "scripting/processors/hardcoded/HardcodedScriptFactoryType.h"
#include "scripting/components/Content.h"
#include "scripting/objects/ScriptBuilder.h"
#include "lattix/editor/NetworkPanel.h"

#include <mutex>

namespace orvo
{

namespace
{
std::unique_ptr<Processor> createScriptProcessor (MainController* mc, const juce::String& id)
{
    return std::make_unique<JavascriptMidiProcessor> (mc, id);
}

/** What the scripts' module builder needs of the script processors, which it cannot reach. */
void installBuilderHooks()
{
    ScriptingObjects::ScriptBuilder::setScriptConnector ([] (Processor* module, const juce::String& reference)
    {
        // A null module fails the cast too, so the builder gets false for it just as for a module
        // that takes no script.
        auto* script = dynamic_cast<JavascriptProcessor*> (module);

        if (script == nullptr)
            return false;

        script->setConnectedFile (reference, true);
        return true;
    });

    ScriptingObjects::ScriptBuilder::setContentNotifier ([] (ScriptEngineOwner* owner)
    {
        // The owner is cast across to its content interface; an owner without one, or with null
        // content, is skipped silently.
        if (auto* p = dynamic_cast<ProcessorWithScriptingContent*> (owner))
            if (auto* content = p->getScriptingContent())
                content->sendRebuildStateToListeners (false);
    });
}

// The network panels connect to the processors with a script interface: the node graph's editor
// lists them through this hook.
void installNetworkPanelLister()
{
    lattix::NetworkPanel::setModuleLister ([] (const lattix::NetworkPanel& panel, juce::StringArray& moduleList)
    {
        panel.listModulesOfType<ProcessorWithScriptingContent> (moduleList);
    });
}
}

void registerScriptProcessorTypes()
{
    // One flag serves all controllers: a second caller on another thread waits until the first has
    // finished registering.
    static std::once_flag once;

    std::call_once (once, []
    {
        MidiProcessorFactoryType::registerCreator (JavascriptMidiProcessor::getClassType(), createScriptProcessor);
        registerHardcodedScriptTypes();
        InterfaceContentPanel::registerPanelType();
        ScriptContentComponent::registerTileQueries();
        installBuilderHooks();
        installNetworkPanelLister();
    });
}

void installScriptProcessors (MainController& mc)
{
    registerScriptProcessorTypes();
    JavascriptThreadPool::getOrCreate (&mc);
}

} // namespace orvo
