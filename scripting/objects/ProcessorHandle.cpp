/*
 * Gives scripts a handle on a module that can disappear while the script still holds the handle:
 * members ask checkModule first and fall back to a neutral value. State travels as text, from a
 * ValueTree through GZIP to Base64 and back. A module restore must pass several gates in order
 * (not on the audio thread, module present, readable tree, module not holding the calling script)
 * before it runs with the audio held off. Additions go through the tree editor, whose thrown texts
 * reach the caller, while failures found here are recorded with reportObjectError.
 */
#include "scripting/objects/ProcessorHandle.h"

#include "engine/foundation/helpers/Base64Helpers.h"
#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/scripts/JavascriptProcessorBase.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/ScriptJobQueue.h"
#include "engine/main_controller/threading/SuspendHelpers.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "scripting/objects/ScriptInterfaceSource.h"
#include "scripting/objects/ScriptingModulator.h"

#include <optional>

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    ProcessorHandle& handle (ApiClass* a)     { return *static_cast<ProcessorHandle*> (a); }

    const juce::Identifier scriptParametersId ("ScriptParameters");

    // The notification modes the handles use: attribute changes are published asynchronously,
    // bypass changes to every listener.
    constexpr auto attributeDispatch = dispatch::DispatchType::async;
    constexpr auto bypassDispatch = dispatch::DispatchType::send;

    // How long a restore that holds the audio off waits for the callbacks to stop.
    constexpr int audioStopTimeoutMs = 1000;

    // Maps component ids to their positions, so ids Knob1 and Knob2 give { Knob1: 0, Knob2: 1 }. A
    // null pointer or a module without a script interface gives an empty object.
    juce::var createScriptParameters (Processor* p)
    {
        auto* object = new juce::DynamicObject();
        // The var takes a reference at once, so the object is owned before anything is added to
        // it.
        juce::var result (object);

        if (auto* source = dynamic_cast<ScriptInterfaceSource*> (p))
        {
            const auto ids = source->getInterfaceComponentIds();

            for (int i = 0; i < ids.size(); ++i)
                object->setProperty (ids.getReference (i), i);
        }

        return result;
    }
}

//==============================================================================
int ProcessorHandle::countConstants (Processor* p, bool withScriptParameters)
{
    // Has to agree with the addConstant calls in the constructor, because the base class is given
    // the number before any constant is added. A module with 12 attributes and script parameters
    // gives 13; a null module gives 1 or 0.
    return (withScriptParameters ? 1 : 0) + (p != nullptr ? p->getNumAttributes() : 0);
}

// A null module is accepted and produces a handle whose calls find nothing. The tree editor exists
// only when asked for, so the methods that add modules have to test for it.
ProcessorHandle::ProcessorHandle (ScriptEngineOwner* owner, Processor* p, bool withScriptParameters,
                                  const juce::Identifier& invalidName, bool withTreeEditor)
    : ConstScriptingObject (owner, countConstants (p, withScriptParameters)),
      module (p)
{
    if (withTreeEditor)
        treeEditor = std::make_unique<ModuleTreeEditor> (p, owner);

    if (p == nullptr)
    {
        if (invalidName.isValid())
            setName (invalidName);

        // The constant is added even without a module, which keeps the count passed to the base
        // class right and lets a script read the property and find it empty.
        if (withScriptParameters)
            addConstant (scriptParametersId.toString(), createScriptParameters (nullptr));

        return;
    }

    setName (p->getIdAsIdentifier());

    if (withScriptParameters)
        addConstant (scriptParametersId.toString(), createScriptParameters (p));

    // Each attribute becomes a constant holding its index, so a script can pass the name where
    // setAttribute and getAttribute expect a number.
    for (int i = 0; i < p->getNumAttributes(); ++i)
        addConstant (p->getParameterIdAsString (i), i);
}

ProcessorHandle::~ProcessorHandle() = default;

// Either source is enough: the script's owner may know it is being called from the audio thread,
// or the kill state handler recognises the current thread. A null owner counts as not being on it.
bool ProcessorHandle::isOnAudioThread (ScriptEngineOwner* owner) noexcept
{
    if (owner == nullptr)
        return false;

    if (owner->isOnAudioThread())
        return true;

    auto* mc = owner->getMainControllerForScripts();
    return mc != nullptr && mc->getKillStateHandler().getCurrentThread() == MainController::KillStateHandler::AudioThread;
}

bool ProcessorHandle::checkModule() const
{
    if (module != nullptr)
        return true;

    // Building the message allocates, so on the audio thread the missing module is signalled by
    // the return value alone.
    if (! isOnAudioThread (getScriptProcessor()))
        reportObjectError (getObjectName().toString() + " " + getInstanceName().toString() + " does not exist.");
    return false;
}

void ProcessorHandle::reportObjectError (const juce::String& message) const
{
    // Holds one message: a later report replaces an earlier one, which matters where a method can
    // report twice.
    lastReport = message;
}

juce::String ProcessorHandle::getDebugName() const
{
    if (auto* p = module.get())
        return p->getId();

    return "Invalid";
}

//==============================================================================
juce::String ProcessorHandle::treeToStateText (const juce::ValueTree& tree)
{
    juce::MemoryBlock raw (256);
    raw.setSize (0);

    {
        // The inner scope is needed: a MemoryOutputStream trims its block to the bytes written
        // when it is destroyed, so the size of raw is right only after the closing brace.
        juce::MemoryOutputStream out (raw, false);
        tree.writeToStream (out);
    }

    juce::MemoryBlock compressed;

    {
        juce::MemoryOutputStream out (compressed, false);
        // Declared after the stream it writes to, so it is destroyed first and its last bytes
        // still have somewhere to go.
        juce::GZIPCompressorOutputStream zipper (out, 9);
        zipper.write (raw.getData(), raw.getSize());
        zipper.flush();
    }

    // JUCE's own form of Base64, which puts the byte count and a dot in front of the data. A
    // standard encoder's output can't be exchanged for it; stateTextToTree expects this form.
    return compressed.toBase64Encoding();
}

juce::String ProcessorHandle::exportStateText (const Processor& p)
{
    return treeToStateText (p.exportState());
}

// The reverse of treeToStateText. Unusable text gives an invalid tree instead of an exception, so
// callers test isValid() where it matters.
juce::ValueTree ProcessorHandle::stateTextToTree (const juce::String& text)
{
    juce::MemoryBlock mb;

    // Scripts hand in these texts: a byte count the data cannot hold (negative, or far past
    // the text) is refused before anything is allocated, and the guarded tree reader bounds
    // what a damaged tree may make, as for presets.
    if (text.isEmpty() || ! Base64Helpers::decodeMemoryBlock (text, mb) || mb.getSize() == 0)
        return {};

    return ValueTreeReader::readFromGZIPData (mb.getData(), mb.getSize());
}

// The returned ticket has to be kept for as long as the change runs, since the suspension belongs
// to it. On threads other than the two workers the ticket is returned without waiting, so holding
// it doesn't prove that the callbacks have stopped.
SuspendHelpers::ScopedTicket ProcessorHandle::suspendAudio (MainController* mc, ScriptEngineOwner* owner)
{
    SuspendHelpers::ScopedTicket ticket (mc);

    if (mc != nullptr && ticket.holdsTicket())
    {
        auto& killState = mc->getKillStateHandler();
        const auto thread = killState.getCurrentThread();

        // Only the workers may wait; elsewhere the change goes on at once.
        if (thread == MainController::KillStateHandler::ScriptingThread
             || thread == MainController::KillStateHandler::SampleLoadingThread)
        {
            // The pool moves the script's deadline on by the wait, which is not the script's
            // own running time.
            auto* pool = mc->getJavascriptThreadPool();

            if (auto* scriptProcessor = dynamic_cast<Processor*> (owner); pool != nullptr && scriptProcessor != nullptr)
            {
                pool->extendTimeout (scriptProcessor, audioStopTimeoutMs);
            }
            else
            {
                // Used when there is no pool or the owner isn't a Processor, so no script deadline
                // needs moving. The handler takes the timeout by pointer, which is why the
                // constant is copied into a local.
                int timeout = audioStopTimeoutMs;
                killState.waitForSuspension (&timeout);
            }
        }
    }

    return ticket;
}

// The module carries the stored id while it restores and gets its own back afterwards. Loading a
// state exported from "Synth1" into "Synth2" runs restoreState under the name "Synth1" and ends
// with "Synth2" again, whatever id the restore itself set. A tree without an ID leaves the name
// alone throughout.
void ProcessorHandle::restoreKeepingId (Processor& p, const juce::ValueTree& tree)
{
    const auto storedId = tree.getProperty ("ID").toString();
    const auto ownId = p.getId();

    if (storedId.isNotEmpty())
        p.setId (storedId);

    p.restoreState (tree);
    p.setId (ownId);
}

namespace
{
    // Searches the module and its children depth first for a script processor that is compiling on
    // the current thread. Such a compile is still on the call stack, so its processor must not be
    // deleted now.
    bool holdsCompileOfThisThread (const Processor& module)
    {
        if (auto* script = dynamic_cast<const JavascriptProcessorBase*> (&module); script != nullptr && script->isCompilingOnThisThread())
            return true;

        for (int i = 0; i < module.getNumChildProcessors(); ++i)
            if (auto* child = module.getChildProcessor (i); child != nullptr && holdsCompileOfThisThread (*child))
                return true;

        return false;
    }
}

bool ProcessorHandle::holdsScript (const Processor& module, ScriptEngineOwner* scriptProcessor)
{
    // Starts at the script processor itself and climbs to the root, so a script's own module
    // counts as well as the modules around it. An owner that is null or not a Processor skips the
    // loop and leaves the decision to the search for a running compile.
    for (auto* p = dynamic_cast<const Processor*> (scriptProcessor); p != nullptr; p = p->findParentProcessor (false))
        if (p == &module)
            return true;

    return holdsCompileOfThisThread (module);
}

//==============================================================================
juce::String ProcessorHandle::getId() const
{
    return checkModule() ? module->getId() : juce::String();
}

void ProcessorHandle::setAttribute (int index, float value)
{
    if (checkModule())
        module->setAttribute (index, value, attributeDispatch);
}

float ProcessorHandle::getAttribute (int index) const
{
    return checkModule() ? module->getAttribute (index) : 0.0f;
}

juce::String ProcessorHandle::getAttributeId (int index) const
{
    return checkModule() ? module->getParameterId (index).toString() : juce::String();
}

// Gives -1 both for an unknown name and for a missing module; the second case is also reported,
// except on the audio thread.
int ProcessorHandle::getAttributeIndex (const juce::String& parameterId) const
{
    if (! checkModule())
        return -1;

    // Compared as texts, so that no identifier is made (that would allocate on the audio thread).
    for (int i = 0; i < module->getNumParameters(); ++i)
        if (module->getParameterId (i).toString() == parameterId)
            return i;

    return -1;
}

int ProcessorHandle::getNumAttributes() const
{
    return checkModule() ? module->getNumAttributes() : 0;
}

void ProcessorHandle::setBypassed (bool shouldBeBypassed)
{
    if (checkModule())
        module->setBypassed (shouldBeBypassed, bypassDispatch);
}

bool ProcessorHandle::isBypassed() const
{
    return checkModule() && module->isBypassed();
}

float ProcessorHandle::getCurrentLevel (bool leftChannel) const
{
    if (! checkModule())
        return 0.0f;

    const auto values = module->getDisplayValues();
    return leftChannel ? values[1] : values[3];
}

juce::String ProcessorHandle::exportState() const
{
    return checkModule() ? exportStateText (*module) : juce::String();
}

// Restores without waiting for the audio to stop first; the rebuild itself still runs with the
// audio held off when the module has a main controller.
void ProcessorHandle::restoreState (const juce::String& base64State)
{
    restoreDecodedState (base64State, false);
}

// The steps are ordered by what they rely on: the thread check precedes the decoding because
// decoding allocates, and the tree is judged before any waiting, so a bad text never interrupts
// the audio.
void ProcessorHandle::restoreDecodedState (const juce::String& base64State, bool holdAudioOff)
{
    // Decoding the text and rebuilding the module's chains allocate, and the chains may be
    // the ones this very block renders: a MIDI callback on the audio thread is refused, as
    // additions are.
    if (isOnAudioThread (getScriptProcessor()))
        return;

    if (! checkModule())
        return;

    const auto tree = stateTextToTree (base64State);

    // A module that holds the calling script would rebuild its chains, the script's own among
    // them, and delete the script in the middle of this call.
    if (! tree.isValid() || holdsScript (*module, getScriptProcessor()))
    {
        reportObjectError ("Can't load module state");
        return;
    }

    auto* mc = module->getMainController();

    // The Effect handle first waits for the audio to stop, as a slot change does.
    std::optional<SuspendHelpers::ScopedTicket> ticket;

    // The optional lives in the function's scope rather than in this branch, so the ticket is held
    // until the restore below has finished.
    if (holdAudioOff)
        ticket.emplace (suspendAudio (mc, getScriptProcessor()));

    // Read again because the wait above gives other threads time to delete the module.
    auto* p = module.get();

    if (p == nullptr)
        return;

    // A restore writes the module's members and rebuilds its chains, which the callbacks read
    // while they render: it runs with the audio held off.
    if (mc == nullptr)
    {
        // Without a main controller there is no kill state handler to hold the audio off, so the
        // restore runs directly.
        restoreKeepingId (*p, tree);
        return;
    }

    // The job looks the module up through this reference instead of using p, since the module may
    // go before the job gets its turn. In that case the job does nothing, and no error is reported
    // because it did run.
    const juce::WeakReference<Processor> target (p);

    if (! mc->getKillStateHandler().callWithAudioHeldOff ([&target, &tree]
                                                           {
                                                               if (auto* m = target.get())
                                                                   restoreKeepingId (*m, tree);
                                                           }))
        reportObjectError ("Can't load module state");
}

juce::String ProcessorHandle::exportScriptControls() const
{
    auto* source = dynamic_cast<ScriptInterfaceSource*> (module.get());

    // A module that has gone also fails the cast, so this message is recorded first and
    // checkModule then replaces it with the one saying that the module does not exist. Swapping
    // the two checks would leave the misleading text.
    if (source == nullptr)
        reportObjectError ("exportScriptControls can only be used on Script Processors");

    if (! checkModule() || source == nullptr)
        return {};

    // Uses the same text format as exportState but holds the interface values alone, so the two
    // kinds of text aren't interchangeable even though both decode.
    return treeToStateText (source->exportInterfaceValues());
}

void ProcessorHandle::restoreScriptControls (const juce::String& base64Controls)
{
    // Decoding and restoring the values allocate: not from a MIDI callback on the audio thread.
    if (isOnAudioThread (getScriptProcessor()))
        return;

    auto* source = dynamic_cast<ScriptInterfaceSource*> (module.get());

    // Reported ahead of checkModule for the same reason as in exportScriptControls: for a missing
    // module the later, more exact message wins.
    if (source == nullptr)
        reportObjectError ("restoreScriptControls can only be used on Script Processors");

    if (! checkModule() || source == nullptr)
        return;

    source->restoreInterfaceValues (stateTextToTree (base64Controls));
}

juce::var ProcessorHandle::getModulatorChain (int chainIndex) const
{
    if (! checkModule())
        return juce::var::undefined();

    auto* child = dynamic_cast<Modulator*> (module->getChildProcessor (chainIndex));

    // The failure is reported, yet a ScriptingModulator around a null pointer is still returned. A
    // script therefore gets an object here, where addModulator gives undefined for the same index.
    if (child == nullptr)
        reportObjectError ("Modulator Chain with index " + juce::String (chainIndex) + " does not exist");

    return new ScriptingModulator (getScriptProcessor(), child);
}

juce::var ProcessorHandle::addModulator (int chainIndex, const juce::String& typeName, const juce::String& modName)
{
    if (! checkModule())
        return juce::var::undefined();

    // Stricter than getModulatorChain, which accepts any Modulator: adding needs a real chain to
    // insert into.
    auto* chain = dynamic_cast<ModulatorChain*> (module->getChildProcessor (chainIndex));

    if (chain == nullptr)
    {
        reportObjectError ("Modulator Chain with index " + juce::String (chainIndex) + " does not exist");
        return juce::var::undefined();
    }

    // The new module goes to the end of the chain. If the chain already holds the id, the existing
    // module is wrapped in a new handle, so running a script again doesn't add a second one.
    // Undefined follows when the editor is absent or adds nothing; an unknown type name throws.
    if (auto* added = treeEditor != nullptr ? treeEditor->addModule (chain, typeName, modName, -1) : nullptr)
        return new ScriptingModulator (getScriptProcessor(), dynamic_cast<Modulator*> (added));

    return juce::var::undefined();
}

juce::var ProcessorHandle::addGlobalModulator (int chainIndex, const juce::var& globalMod, const juce::String& modName, bool isStatic)
{
    if (! checkModule())
        return juce::var::undefined();

    // The argument must be a modulator handle; any other value gives undefined without a report.
    auto* source = dynamic_cast<ScriptingModulator*> (globalMod.getObject());

    if (source == nullptr)
        return juce::var::undefined();

    auto* chain = dynamic_cast<ModulatorChain*> (module->getChildProcessor (chainIndex));

    if (chain == nullptr)
    {
        reportObjectError ("Modulator Chain with index " + juce::String (chainIndex) + " does not exist");
        return juce::var::undefined();
    }

    if (treeEditor == nullptr)
        return juce::var::undefined();

    // The source handle may have lost its module. The null pointer is passed on, and the editor
    // answers it by throwing.
    if (auto* added = treeEditor->addAndConnectToGlobalModulator (chain, source->getModule(), modName, isStatic))
        return new ScriptingModulator (getScriptProcessor(), dynamic_cast<Modulator*> (added));

    return juce::var::undefined();
}

//==============================================================================
void ProcessorHandle::addSharedMethod (const char* name)
{
    const juce::String n (name);

    if (n == "getId")                       addFunction0 (name, [] (ApiClass* a) -> V { return handle (a).getId(); });
    else if (n == "setAttribute")           addFunction2 (name, [] (ApiClass* a, V i, V v) -> V { handle (a).setAttribute ((int) i, (float) v); return V::undefined(); });
    else if (n == "getAttribute")           addFunction1 (name, [] (ApiClass* a, V i) -> V { return handle (a).getAttribute ((int) i); });
    else if (n == "getAttributeId")         addFunction1 (name, [] (ApiClass* a, V i) -> V { return handle (a).getAttributeId ((int) i); });
    else if (n == "getAttributeIndex")      addFunction1 (name, [] (ApiClass* a, V id) -> V { return handle (a).getAttributeIndex (id.toString()); });
    else if (n == "getNumAttributes")       addFunction0 (name, [] (ApiClass* a) -> V { return handle (a).getNumAttributes(); });
    else if (n == "setBypassed")            addFunction1 (name, [] (ApiClass* a, V b) -> V { handle (a).setBypassed ((bool) b); return V::undefined(); });
    else if (n == "isBypassed")             addFunction0 (name, [] (ApiClass* a) -> V { return handle (a).isBypassed(); });
    else if (n == "exportState")            addFunction0 (name, [] (ApiClass* a) -> V { return handle (a).exportState(); });
    else if (n == "restoreState")           addFunction1 (name, [] (ApiClass* a, V s) -> V { handle (a).restoreState (s.toString()); return V::undefined(); });
    else if (n == "exportScriptControls")   addFunction0 (name, [] (ApiClass* a) -> V { return handle (a).exportScriptControls(); });
    else if (n == "restoreScriptControls")  addFunction1 (name, [] (ApiClass* a, V s) -> V { handle (a).restoreScriptControls (s.toString()); return V::undefined(); });
    else if (n == "getModulatorChain")      addFunction1 (name, [] (ApiClass* a, V i) -> V { return handle (a).getModulatorChain ((int) i); });
    else if (n == "getCurrentLevel")        addFunction1 (name, [] (ApiClass* a, V left) -> V { return handle (a).getCurrentLevel ((bool) left); });
    else if (n == "addModulator")
        addFunction3 (name, [] (ApiClass* a, V chain, V type, V id) -> V { return handle (a).addModulator ((int) chain, type.toString(), id.toString()); });
    else if (n == "addGlobalModulator")
        addFunction3 (name, [] (ApiClass* a, V chain, V source, V id) -> V { return handle (a).addGlobalModulator ((int) chain, source, id.toString(), false); });
    else if (n == "addStaticGlobalModulator")
        addFunction3 (name, [] (ApiClass* a, V chain, V source, V id) -> V { return handle (a).addGlobalModulator ((int) chain, source, id.toString(), true); });
    else
        jassertfalse;   // not a shared method
}

} // namespace ScriptingObjects
} // namespace orvo
