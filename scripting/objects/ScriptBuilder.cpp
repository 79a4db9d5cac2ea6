#include "scripting/objects/ScriptBuilder.h"

#include "engine/foundation/dispatch/RootObject.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/ProcessorChangeHandler.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/chains/Chain.h"
#include "engine/processors/chains/FactoryType.h"
#include "engine/processors/effects/EffectProcessor.h"
#include "engine/processors/effects/EffectProcessorChainFactoryType.h"
#include "engine/processors/effects/HotswappableProcessor.h"
#include "engine/processors/helpers/BuilderHelpers.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/midi/MidiProcessor.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/modulator_chain/ModulatorChainFactoryType.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/modulators/Modulator.h"
#include "engine/processors/routing/RoutableProcessor.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"
#include "scripting/objects/ProcessorHandle.h"
#include "scripting/objects/ScriptDisplayBufferSource.h"
#include "scripting/objects/ScriptRoutingMatrix.h"
#include "scripting/objects/ScriptSliderPackProcessor.h"
#include "scripting/objects/ScriptingAudioSampleProcessor.h"
#include "scripting/objects/ScriptingTableProcessor.h"
#include "scripting/objects/ScriptingEffect.h"
#include "scripting/objects/ScriptingMidiProcessor.h"
#include "scripting/objects/ScriptingModulator.h"
#include "scripting/objects/ScriptingSlotFX.h"
#include "scripting/objects/ScriptingSynth.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    ScriptBuilder& builder (ApiClass* a)     { return *static_cast<ScriptBuilder*> (a); }

    ScriptBuilder::ScriptConnector& scriptConnector()
    {
        static ScriptBuilder::ScriptConnector c;
        return c;
    }

    ScriptBuilder::ContentNotifier& contentNotifier()
    {
        static ScriptBuilder::ContentNotifier n;
        return n;
    }

    /** An object with one property per type of the factory, named after the type id without
        spaces, holding the type id.
    */
    juce::var makeTypeConstants (const FactoryType& factory)
    {
        auto* o = new juce::DynamicObject();

        for (const auto& entry : factory.listTypes())
        {
            const auto typeId = entry.type.toString();
            o->setProperty (typeId.removeCharacters (" "), typeId);
        }

        return juce::var (o);
    }

    /** Waited on the calling thread before clear() deletes, and added to the script's time-out. */
    constexpr int clearSettleTimeMs = 500;

    /** The number of the main chain's child chains that clear() empties: MIDI, gain, pitch, effects. */
    constexpr int numClearedChains = 4;

    bool isAudioThread (MainController& mc)
    {
        const auto t = mc.getKillStateHandler().getCurrentThread();
        return t == MainController::KillStateHandler::AudioThread || t == MainController::KillStateHandler::AudioExportThread;
    }
}

//==============================================================================
void ScriptBuilder::setScriptConnector (ScriptConnector connector)    { scriptConnector() = std::move (connector); }
void ScriptBuilder::setContentNotifier (ContentNotifier notifier)     { contentNotifier() = std::move (notifier); }

ScriptBuilder::ScriptBuilder (ScriptEngineOwner* owner, OrvoJavascriptEngine* scriptEngine)
    : ConstScriptingObject (owner, 4), engine (scriptEngine)
{
    MidiProcessorFactoryType midiTypes (nullptr);
    ModulatorChainFactoryType modulatorTypes (1, Modulation::GainMode, nullptr);
    ModulatorSynthChainFactoryType synthTypes (1, nullptr);
    EffectProcessorChainFactoryType effectTypes (1, nullptr);

    addConstant ("MidiProcessors", makeTypeConstants (midiTypes));
    addConstant ("Modulators", makeTypeConstants (modulatorTypes));
    addConstant ("SoundGenerators", makeTypeConstants (synthTypes));
    addConstant ("Effects", makeTypeConstants (effectTypes));

    if (auto* mc = getController())
        modules.add (Processor::getMainSynthChainAsProcessor (mc));

    addFunction4 ("create", [] (ApiClass* a, V type, V id, V parent, V chain) -> V
    {
        return builder (a).create (type, id, (int) parent, (int) chain);
    });

    addFunction2 ("clearChildren", [] (ApiClass* a, V parent, V chain) -> V
    {
        builder (a).clearChildren ((int) parent, (int) chain);
        return V::undefined();
    });

    addFunction0 ("clear", [] (ApiClass* a) -> V { builder (a).clear(); return V::undefined(); });

    addFunction2 ("connectToScript", [] (ApiClass* a, V index, V path) -> V
    {
        builder (a).connectToScript ((int) index, path.toString());
        return V::undefined();
    });

    addFunction0 ("flush", [] (ApiClass* a) -> V { builder (a).flush(); return V::undefined(); });
    addFunction2 ("get", [] (ApiClass* a, V index, V type) -> V { return builder (a).get ((int) index, type.toString()); });
    addFunction1 ("getExisting", [] (ApiClass* a, V id) -> V { return builder (a).getExisting (id.toString()); });

    addFunction2 ("setAttributes", [] (ApiClass* a, V index, V values) -> V
    {
        builder (a).setAttributes ((int) index, values);
        return V::undefined();
    });
}

ScriptBuilder::~ScriptBuilder() = default;

juce::Identifier ScriptBuilder::getObjectName() const
{
    static const juce::Identifier id ("Builder");
    return id;
}

bool ScriptBuilder::isCalledFromAudioThread() const
{
    auto* mc = getController();
    return mc != nullptr && isAudioThread (*mc);
}

MainController* ScriptBuilder::getController() const
{
    if (auto* owner = getScriptProcessor())
        return owner->getMainControllerForScripts();

    return nullptr;
}

Processor* ScriptBuilder::getModule (int buildIndex) const
{
    return juce::isPositiveAndBelow (buildIndex, modules.size()) ? modules.getReference (buildIndex).get() : nullptr;
}

//==============================================================================
int ScriptBuilder::create (const juce::var& type, const juce::var& id, int parentIndex, int chainIndex)
{
    auto* owner = getScriptProcessor();

    if (isCalledFromAudioThread())
        return -1;

    if (owner == nullptr || ! owner->isInOnInit())
    {
        reportScriptError ("You can't use this method after the onInit callback!");
        return -1;
    }

    auto* parent = getModule (parentIndex);
    auto* mc = getController();

    if (parent == nullptr || mc == nullptr)
    {
        reportScriptError ("Couldn't find parent module with index " + juce::String (parentIndex));
        return -1;
    }

    const auto idText = id.toString();

    // A second run of the same onInit finds what the first one built.
    Processor* module = findProcessorWithId (parent, idText);

    if (module == nullptr && ! isAudioThread (*mc))
    {
        const juce::Identifier typeId (type.toString().isNotEmpty() ? type.toString() : juce::String ("-"));
        Processor* created = nullptr;

        mc->getKillStateHandler().callWithAudioHeldOff ([&]
        {
            created = BuilderHelpers::createModule (parent, typeId, chainIndex);

            if (created != nullptr)
                created->setId (idText);
        });

        if (created != nullptr)
            mc->getProcessorChangeHandler().sendProcessorChangeMessage (created, MainController::ProcessorChangeHandler::ProcessorsAdded, false);

        module = created;
    }

    if (module == nullptr)
    {
        reportScriptError ("Couldn't create module with ID " + type.toString());
        return -1;
    }

    modules.add (module);
    flushed = false;
    return modules.size() - 1;
}

bool ScriptBuilder::removeAndDelete (Processor* module)
{
    auto* mc = module->getMainController();
    auto* chain = dynamic_cast<Chain*> (module->findParentProcessor (false));

    if (mc == nullptr || chain == nullptr)
        return false;

    {
        // Views that show the module let go of it before it leaves the tree. A script thread
        // whose message lock request gives up (see ScopedMessageManagerLock) keeps the module.
        std::unique_ptr<LockHelpers::ScopedMessageManagerLock> mml;

        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
        {
            mml = std::make_unique<LockHelpers::ScopedMessageManagerLock> (mc);

            if (! mml->lockWasGained())
                return false;
        }

        module->notifyDeleteListeners();
    }

    return mc->getKillStateHandler().callWithAudioHeldOff ([chain, module] { chain->getHandler()->remove (module, true); });
}

int ScriptBuilder::clearChildren (int parentIndex, int chainIndex)
{
    if (isCalledFromAudioThread())
        return -1;

    auto* module = getModule (parentIndex);

    if (module == nullptr)
    {
        reportScriptError ("Can't find parent module with index " + juce::String (parentIndex));
        return -1;
    }

    Processor* target = module;

    if (chainIndex != -1)
        target = juce::isPositiveAndBelow (chainIndex, module->getNumChildProcessors()) ? module->getChildProcessor (chainIndex) : nullptr;

    auto* chain = dynamic_cast<Chain*> (target);

    if (chain == nullptr)
    {
        reportScriptError ("Illegal chain index for the module " + module->getId());
        return -1;
    }

    auto* mc = module->getMainController();

    if (mc == nullptr)
        return -1;

    auto* handler = chain->getHandler();
    int numRemoved = 0;

    // First to last; a module that runs this script stays, or the script would delete itself.
    for (int i = 0; i < handler->getNumProcessors();)
    {
        auto* child = handler->getProcessor (i);

        if (child == nullptr || ProcessorHandle::holdsScript (*child, getScriptProcessor()))
        {
            ++i;
            continue;
        }

        if (! removeAndDelete (child))
            break;

        ++numRemoved;
    }

    return numRemoved;
}

void ScriptBuilder::clear()
{
    auto* mc = getController();

    if (mc == nullptr)
        return;

    const auto thread = mc->getKillStateHandler().getCurrentThread();

    if (thread == MainController::KillStateHandler::SampleLoadingThread || isAudioThread (*mc))
        return;

    const dispatch::RootObject::ScopedGlobalSuspender suspender (mc->getRootDispatcher(), dispatch::State::Paused,
                                                                 dispatch::CharPtr ("clear from builder"));

    juce::Thread::sleep (clearSettleTimeMs);

    if (engine != nullptr)
        engine->extendTimeout (clearSettleTimeMs);

    auto* mainChain = mc->getMainSynthChain();

    if (mainChain == nullptr)
        return;

    juce::Array<juce::WeakReference<Processor>> toDelete;

    for (int c = 0; c < numClearedChains; ++c)
        if (auto* chain = dynamic_cast<Chain*> (mainChain->getChildProcessor (c)))
            for (int i = 0; i < chain->getHandler()->getNumProcessors(); ++i)
                toDelete.add (chain->getHandler()->getProcessor (i));

    for (int i = 0; i < mainChain->getHandler()->getNumProcessors(); ++i)
        toDelete.add (mainChain->getHandler()->getProcessor (i));

    for (auto& p : toDelete)
        if (p != nullptr && ! ProcessorHandle::holdsScript (*p, getScriptProcessor()))
            removeAndDelete (p.get());

    modules.removeIf ([] (const juce::WeakReference<Processor>& p) { return p == nullptr; });
}

bool ScriptBuilder::connectToScript (int buildIndex, const juce::String& scriptReference)
{
    // Linking parses the script's text into the processor that the script thread compiles.
    if (isCalledFromAudioThread())
        return false;

    auto* module = getModule (buildIndex);
    auto& connector = scriptConnector();

    return module != nullptr && connector != nullptr && connector (module, scriptReference);
}

void ScriptBuilder::flush()
{
    if (flushed || isCalledFromAudioThread())
        return;

    flushed = true;

    auto* mc = getController();

    if (mc == nullptr)
        return;

    juce::WeakReference<ScriptEngineOwner> owner (getScriptProcessor());
    juce::WeakReference<Processor> mainChain (Processor::getMainSynthChainAsProcessor (mc));

    // The controller is reached through the main chain: both may be gone when the job runs.
    juce::MessageManager::callAsync ([owner, mainChain]
    {
        if (owner != nullptr)
            if (auto& notify = contentNotifier())
                notify (owner.get());

        if (mainChain != nullptr)
        {
            // The module tree's views rebuild from the chain's own notification.
            mainChain->sendChildListChange (true);

            if (auto* controller = mainChain->getMainController())
                controller->getProcessorChangeHandler().sendProcessorChangeMessage (mainChain.get(), MainController::ProcessorChangeHandler::ProcessorsAdded, false);
        }
    });
}

juce::var ScriptBuilder::get (int buildIndex, const juce::String& interfaceType)
{
    auto* module = getModule (buildIndex);
    auto* owner = getScriptProcessor();

    // A handle is a new object: a MIDI callback on the audio thread gets the empty value.
    if (module == nullptr || isCalledFromAudioThread())
        return {};

    if (interfaceType == "Modulator")
        if (auto* m = dynamic_cast<Modulator*> (module))
            return new ScriptingModulator (owner, m);

    if (interfaceType == "Effect" && dynamic_cast<EffectProcessor*> (module) != nullptr)
        return new ScriptingEffect (owner, module);

    if (interfaceType == "ChildSynth")
        if (auto* s = dynamic_cast<ModulatorSynth*> (module))
            return new ScriptingSynth (owner, s, engine);

    if (interfaceType == "MidiProcessor" && dynamic_cast<MidiProcessor*> (module) != nullptr)
        return new ScriptingMidiProcessor (owner, module);

    if (interfaceType == "SlotFX" && dynamic_cast<HotswappableProcessor*> (module) != nullptr)
        return new ScriptingSlotFX (owner, module);

    if (interfaceType == "RoutingMatrix" && dynamic_cast<RoutableProcessor*> (module) != nullptr)
        return new ScriptRoutingMatrix (owner, module);

    // The data handles, for modules that hold that kind of data.
    if (auto* holder = dynamic_cast<kurn::ExternalDataHolder*> (module))
    {
        using DataType = kurn::ExternalData::DataType;
        const auto holds = [holder] (DataType t) { return holder->getNumDataObjects (t) > 0; };

        if (interfaceType == "AudioSampleProcessor" && holds (DataType::AudioFile))
            return new ScriptingAudioSampleProcessor (owner, module);

        if (interfaceType == "TableProcessor" && holds (DataType::Table))
            return new ScriptingTableProcessor (owner, holder);

        if (interfaceType == "SliderPackProcessor" && holds (DataType::SliderPack))
            return new ScriptSliderPackProcessor (owner, holder);

        if (interfaceType == "DisplayBufferSource" && holds (DataType::DisplayBuffer))
            return new ScriptDisplayBufferSource (owner, dynamic_cast<ProcessorWithExternalData*> (module));
    }

    return {};
}

int ScriptBuilder::getExisting (const juce::String& processorId)
{
    for (int i = 0; i < modules.size(); ++i)
        if (auto* p = modules.getReference (i).get(); p != nullptr && p->getId() == processorId)
            return i;

    // The tree's lookup takes a lock and the list grows: the listed modules are all there is.
    if (isCalledFromAudioThread())
        return -1;

    auto* mc = getController();
    auto* found = mc != nullptr ? findProcessorWithId (Processor::getMainSynthChainAsProcessor (mc), processorId) : nullptr;

    if (found == nullptr)
    {
        reportScriptError ("Can't find processor with ID " + processorId);
        return -1;
    }

    modules.add (found);
    return modules.size() - 1;
}

void ScriptBuilder::setAttributes (int buildIndex, const juce::var& attributeValues)
{
    auto* module = getModule (buildIndex);
    auto* values = attributeValues.getDynamicObject();

    if (module == nullptr || values == nullptr)
        return;

    for (const auto& nv : values->getProperties())
    {
        const auto index = module->getParameterIndex (nv.name);

        if (index != -1)
            module->setAttribute (index, (float) nv.value, dispatch::DispatchType::sync);
    }
}

} // namespace ScriptingObjects
} // namespace orvo
