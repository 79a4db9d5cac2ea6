/*
 * Puts new modules into a chain for a script, or hands back the module that already carries the
 * requested id. A new module is built and prepared outside the tree, then inserted while the audio
 * is held off; the chain takes ownership at that point and the change message goes out last.
 * Global modulators follow the same path: the class of the source picks the type name, addModule
 * finds or makes the module, and the result is then connected by a text path.
 */
#include "scripting/objects/ModuleTreeEditor.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/ProcessorChangeHandler.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/chains/Chain.h"
#include "engine/processors/chains/FactoryType.h"
#include "engine/modules/modulators/GlobalModulator.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/processors/modulators/TimeVariantModulator.h"
#include "engine/processors/modulators/VoiceStartModulator.h"

namespace orvo
{

ModuleTreeEditor::ModuleTreeEditor (Processor* parentModule, ScriptEngineOwner* scriptProcessor)
    : parent (parentModule), owner (scriptProcessor)
{
}

Processor* ModuleTreeEditor::addModule (Chain* chain, const juce::String& type, const juce::String& id, int index)
{
    if (chain == nullptr)
        return nullptr;

    auto* handler = chain->getHandler();

    // The lookup comes before the thread check, which is why an audio thread can still find a
    // module. The type isn't compared, so a module of another type with this id is returned as it
    // is.
    for (int i = 0; i < handler->getNumProcessors(); ++i)
        if (auto* existing = handler->getProcessor (i); existing != nullptr && existing->getId() == id)
            return existing;

    auto* chainModule = chain->getParentProcessor();
    auto* mc = chainModule != nullptr ? chainModule->getMainController() : nullptr;

    if (mc == nullptr)
        return nullptr;

    auto& killState = mc->getKillStateHandler();

    // Creating a module allocates and the tree must be held still: never on an audio thread.
    const auto thread = killState.getCurrentThread();

    if (thread == MainController::KillStateHandler::AudioThread || thread == MainController::KillStateHandler::AudioExportThread)
        return nullptr;

    auto* factory = chain->getFactoryType();
    auto created = factory != nullptr ? factory->createFromType (juce::Identifier (type), id) : nullptr;

    if (created == nullptr)
        throw juce::String ("Module with type " + type + " could not be generated.");

    // The position is expressed as the module now standing there: in a chain of A and B, index 1
    // gives B. An index of -1 gives null, which stands for the end.
    Processor* sibling = index >= 0 ? handler->getProcessor (index) : nullptr;
    // Taken while the module is still owned here. After the insertion the raw pointer may be
    // dangling, and this reference is what tells whether the chain kept the module.
    juce::WeakReference<Processor> added (created.get());

    // Preparing allocates, so it is done before the audio is held off. A chain module whose sample
    // rate is still 0 hasn't been prepared, and there are no settings to pass on yet.
    if (chainModule->getSampleRate() > 0.0)
        created->prepareToPlay (chainModule->getSampleRate(), chainModule->getBlockSize());

    auto* newModule = created.release();
    const bool ran = killState.callWithAudioHeldOff ([handler, newModule, sibling] { handler->add (newModule, sibling); });

    if (! ran)
    {
        // The change did not run, so the chain never took the module: it is still ours.
        delete newModule;
        return nullptr;
    }

    // A chain that refused the module has deleted it.
    if (added == nullptr)
        return nullptr;

    lastAdded = added.get();
    mc->getProcessorChangeHandler().sendProcessorChangeMessage (added.get(), MainController::ProcessorChangeHandler::ProcessorsAdded, false);
    return added.get();
}

Processor* ModuleTreeEditor::addAndConnectToGlobalModulator (Chain* chain, Processor* sourceModulator, const juce::String& id, bool isStatic)
{
    if (sourceModulator == nullptr)
        throw juce::String ("Global Modulator does not exist");

    auto* container = dynamic_cast<GlobalModulatorContainer*> (sourceModulator->findParentProcessor (true));

    if (container == nullptr)
        throw juce::String ("The modulator you passed in is not a global modulator. You must specify a modulator in a Global Modulator Container");

    juce::String type;

    // The static flag matters for time-variant sources alone; a voice-start source gives the same
    // type either way.
    if (dynamic_cast<VoiceStartModulator*> (sourceModulator) != nullptr)
        type = "GlobalVoiceStartModulator";
    else if (dynamic_cast<TimeVariantModulator*> (sourceModulator) != nullptr)
        type = isStatic ? "GlobalStaticTimeVariantModulator" : "GlobalTimeVariantModulator";
    else
        throw juce::String ("Not a global modulator");

    auto* added = addModule (chain, type, id, -1);
    // addModule can return an existing module that merely shares the id. If that isn't a global
    // modulator, the cast gives null and the call ends in the error below.
    auto* global = dynamic_cast<GlobalModulator*> (added);

    if (global == nullptr)
        throw juce::String ("Global modulator can't be created");

    // The source is named by container and modulator id, so a container "Globals" with a modulator
    // "LFO1" gives "Globals:LFO1".
    if (! global->connectToGlobalModulator (container->getId() + ":" + sourceModulator->getId()))
        throw juce::String ("Can't connect to global modulator");

    return added;
}

} // namespace orvo
