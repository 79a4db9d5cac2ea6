/*
 * Gives scripts an object for following preset loads and saves, running a custom preset model and
 * reading or moving automation slots. The constructor binds script names to the methods and joins
 * the controller's preset handler as a listener; the destructor leaves it again. Script functions
 * are kept in holders that are swapped and copied under holderLock: those that must finish or give
 * a result run through callLocked(), the others are handed on. Parameter gestures pass through a
 * ring of atomics that handleAsyncUpdate() drains. Slot functions live in AttachedCallback
 * objects, and updateAutomationValues() goes through an AutomationValueUndoAction when undo is
 * wanted.
 */
#include "scripting/api/ScriptUserPresetHandler.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/presets/UserPresetInterfaceContent.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/midi/MidiProcessor.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/project/presets/ModuleStateManager.h"
#include "engine/project/files/ProjectInfo.h"
#include "scripting/api/CustomSorter.h"
#include "scripting/objects/ScriptInterfaceSource.h"
#include "language/interpreter/ValueTreeConversion.h"

#include <array>
#include <algorithm>

namespace orvo
{

namespace
{
    using V = juce::var;
    using Slot = MainController::UserPresetHandler::CustomAutomationData;

    // The cast is unchecked. It holds because the lambdas using it are added by the constructor of
    // ScriptUserPresetHandler itself, so they must not be reused on another ApiClass.
    ScriptUserPresetHandler& handlerOf (ApiClass* a)    { return *static_cast<ScriptUserPresetHandler*> (a); }

    // The script's notification constants.
    constexpr int syncNotification = 911;
    constexpr int asyncNotification = 912;
    constexpr int asyncHiPriorityNotification = 913;
}

//==============================================================================
ScriptUserPresetHandler::AttachedCallback::AttachedCallback (ScriptUserPresetHandler& parent, Slot::Ptr slotToWatch,
                                                             const juce::var& function, dispatch::DispatchType deliveryMode)
    : slot (std::move (slotToWatch)),
      callback (parent.getScriptProcessor(), &parent, parent.getEngine(), function, 1),
      mainController (parent.getController()),
      mode (deliveryMode)
{
    callback.refreshFunction();

    // Without a controller there is no dispatcher to listen to: the object then exists with no
    // listener, and its function is not called by slot changes.
    if (mainController == nullptr)
        return;

    listener = std::make_unique<Slot::ValueSource::Listener> (mainController->getRootDispatcher(), this,
        [this] (Slot::ValueSource&, float v) { valueChanged (v); });

    // Registration comes last, since a value may be delivered from here on and valueChanged()
    // needs the callback, the controller and the listener in place.
    listener->addWholeSender (slot->getDispatchSource(), 0, mode);
}

ScriptUserPresetHandler::AttachedCallback::~AttachedCallback()
{
    // No delivery may reach the members once they start to go, nor a poll that is handing on
    // a value: the script thread removes functions while the message thread polls.
    listener = nullptr;
    // Both follow the removal of the listener: a late delivery on an audio thread would trigger a
    // new update after the pending one had been cancelled.
    detachFromTicks();
    cancelPendingUpdate();
}

// Picks the way to the script function by the calling thread: a direct call on the script thread,
// a stored value on the two audio threads, and the holder's own callWithOneArgument() on the
// others.
void ScriptUserPresetHandler::AttachedCallback::valueChanged (float newValue)
{
    const auto thread = mainController != nullptr ? mainController->getKillStateHandler().getCurrentThread()
                                                  : KillStateHandler::UnknownThread;

    // The script thread runs the function at once; an audio thread (a host or a learned
    // controller moving the slot) must neither run script code beside the script thread nor
    // allocate its job, so the value waits for the message thread, which hands it on.
    if (thread == KillStateHandler::ScriptingThread)
    {
        // callSync() takes a pointer to its arguments, so the float needs a var that lives until
        // the call is done.
        juce::var argument (newValue);
        callback.callSync (&argument, 1);
        return;
    }

    if (thread == KillStateHandler::AudioThread || thread == KillStateHandler::AudioExportThread)
    {
        // There is one cell and no queue, and it must be written before the trigger so that the
        // poll finds it. If 0.2, 0.5 and 0.8 arrive before the value is read, the function gets
        // 0.8 and the steps between are lost.
        pendingValue.store (newValue);
        triggerAsyncUpdate();
        return;
    }

    callback.callWithOneArgument (newValue);
}

void ScriptUserPresetHandler::AttachedCallback::handleAsyncUpdate()
{
    // Handed on after the poll: with the audio stopped the message thread runs the call at
    // once under the script lock, and a poll waiting there would hold up the script thread
    // that removes this function (and waits for the poll).
    auto copy = std::make_shared<WeakCallbackHolder> (callback);
    // Read now and captured by value. The posted lambda holds just this number and its own copy of
    // the holder, never "this", so the AttachedCallback may be deleted before the message is
    // handled.
    const auto value = pendingValue.load();

    juce::MessageManager::callAsync ([copy, value] { copy->callWithOneArgument (value); });
}

//==============================================================================
ScriptUserPresetHandler::ScriptUserPresetHandler (ScriptEngineOwner* owner, OrvoJavascriptEngine* scriptEngine)
    : ConstScriptingObject (owner, 0),
      engine (scriptEngine)
{
    // From here on script names are bound to methods. Arguments arrive as vars and are converted
    // in the lambda, and methods without a result for the script answer with undefined. The name,
    // the argument count in addFunctionN and the lambda's parameters have to change together.
    addFunction3 ("attachAutomationCallback", [] (ApiClass* a, V id, V f, V mode) -> V
    {
        handlerOf (a).attachAutomationCallback (id.toString(), f, mode);
        return V::undefined();
    });

    addFunction3 ("updateAutomationValues", [] (ApiClass* a, V data, V sendMessage, V useUndoManager) -> V
    {
        handlerOf (a).updateAutomationValues (data, sendMessage, (bool) useUndoManager);
        return V::undefined();
    });

    addFunction0 ("clearAttachedCallbacks", [] (ApiClass* a) -> V
    {
        handlerOf (a).clearAttachedCallbacks();
        return V::undefined();
    });

    addFunction0 ("createObjectForAutomationValues", [] (ApiClass* a) -> V
    {
        return handlerOf (a).createObjectForAutomationValues();
    });

    addFunction0 ("createObjectForSaveInPresetComponents", [] (ApiClass* a) -> V
    {
        return handlerOf (a).createObjectForSaveInPresetComponents();
    });

    addFunction1 ("setPreCallback", [] (ApiClass* a, V f) -> V       { handlerOf (a).setPreCallback (f); return V::undefined(); });
    addFunction1 ("setPostCallback", [] (ApiClass* a, V f) -> V      { handlerOf (a).setPostCallback (f); return V::undefined(); });
    addFunction1 ("setPostSaveCallback", [] (ApiClass* a, V f) -> V  { handlerOf (a).setPostSaveCallback (f); return V::undefined(); });

    addFunction1 ("setParameterGestureCallback", [] (ApiClass* a, V f) -> V
    {
        handlerOf (a).setParameterGestureCallback (f);
        return V::undefined();
    });

    // The load and save arguments stay vars, as makeHolder() has to see whether they are functions
    // at all; just the third one is turned into a bool.
    addFunction3 ("setUseCustomUserPresetModel", [] (ApiClass* a, V load, V save, V persistent) -> V
    {
        handlerOf (a).setUseCustomUserPresetModel (load, save, (bool) persistent);
        return V::undefined();
    });

    addFunction1 ("setCustomAutomation", [] (ApiClass* a, V data) -> V
    {
        handlerOf (a).setCustomAutomation (data);
        return V::undefined();
    });

    addFunction1 ("setPluginParameterSortFunction", [] (ApiClass* a, V f) -> V
    {
        handlerOf (a).setPluginParameterSortFunction (f);
        return V::undefined();
    });

    addFunction1 ("setPluginParameterGroupNames", [] (ApiClass* a, V names) -> V
    {
        handlerOf (a).setPluginParameterGroupNames (names);
        return V::undefined();
    });

    addFunction3 ("sendParameterGesture", [] (ApiClass* a, V type, V indexOrId, V active) -> V
    {
        return handlerOf (a).sendParameterGesture ((int) type, indexOrId, (bool) active);
    });

    addFunction1 ("updateSaveInPresetComponents", [] (ApiClass* a, V values) -> V
    {
        handlerOf (a).updateSaveInPresetComponents (values);
        return V::undefined();
    });

    addFunction1 ("getAutomationIndex", [] (ApiClass* a, V automationId) -> V
    {
        return handlerOf (a).getAutomationIndex (automationId.toString());
    });

    // The script gets undefined and not the bool of runTest(): the outcome is read from the
    // console lines.
    addFunction0 ("runTest", [] (ApiClass* a) -> V
    {
        handlerOf (a).runTest();
        return V::undefined();
    });

    addFunction0 ("getSecondsSinceLastPresetLoad", [] (ApiClass* a) -> V { return handlerOf (a).getSecondsSinceLastPresetLoad(); });
    addFunction0 ("isCurrentlyLoadingPreset", [] (ApiClass* a) -> V { return handlerOf (a).isCurrentlyLoadingPreset(); });
    addFunction0 ("isInternalPresetLoad", [] (ApiClass* a) -> V { return handlerOf (a).isInternalPresetLoad(); });
    addFunction1 ("isOldVersion", [] (ApiClass* a, V version) -> V { return handlerOf (a).isOldVersion (version.toString()); });
    addFunction0 ("resetToDefaultUserPreset", [] (ApiClass* a) -> V { handlerOf (a).resetToDefaultUserPreset(); return V::undefined(); });
    addFunction2 ("setAutomationValue", [] (ApiClass* a, V index, V value) -> V
    {
        return handlerOf (a).setAutomationValue ((int) index, (float) (double) value);
    });
    addFunction2 ("setEnableUserPresetPreprocessing", [] (ApiClass* a, V process, V unpack) -> V
    {
        handlerOf (a).setEnableUserPresetPreprocessing ((bool) process, (bool) unpack);
        return V::undefined();
    });
    addFunction1 ("setUseUndoForPresetLoading", [] (ApiClass* a, V flag) -> V { handlerOf (a).setUseUndoForPresetLoading ((bool) flag); return V::undefined(); });
    addFunction0 ("updateConnectedComponentsFromModuleState", [] (ApiClass* a) -> V
    {
        handlerOf (a).updateConnectedComponentsFromModuleState();
        return V::undefined();
    });

    // Joins the listeners after the functions are added. The handler is remembered so that the
    // destructor leaves the very list that was joined, without asking for the controller again.
    if (auto* mc = getController())
    {
        listenedHandler = &mc->getUserPresetHandler();
        listenedHandler->addListener (this);
    }
}

ScriptUserPresetHandler::~ScriptUserPresetHandler()
{
    // Leaving the list waits for a listener call that runs now.
    if (listenedHandler != nullptr)
        listenedHandler->removeListener (this);

    // Drops an update that is still waiting, as handleAsyncUpdate() must not run on an object that
    // is being destroyed. Gestures left in the ring are lost with it.
    cancelPendingUpdate();
    clearAttachedCallbacks();
}

//==============================================================================
ScriptUserPresetHandler::Holder ScriptUserPresetHandler::makeHolder (const juce::var& function, const juce::Identifier& label,
                                                                     int numArguments)
{
    // Anything that is not a function gives a null holder. The setters that store this result
    // unchecked therefore use it as "switch off": passing undefined removes the function set
    // before.
    if (! (OrvoJavascriptEngine::isFunctionObject (function) || OrvoJavascriptEngine::isInlineFunction (function)))
        return {};

    auto h = std::make_shared<WeakCallbackHolder> (getScriptProcessor(), this, getEngine(), function, numArguments);
    h->refreshFunction();
    h->registerSource (this, label, false);
    return h;
}

// Copies the shared pointer under the lock and lets the lock go before anyone calls it. A script
// that sets another function meanwhile swaps the member, while the copy keeps the old holder alive
// until the running call ends.
ScriptUserPresetHandler::Holder ScriptUserPresetHandler::getHolder (const Holder& h) const
{
    const juce::ScopedLock sl (holderLock);
    return h;
}

// Runs a function to its end on the calling thread and returns what it gave. The result is a void
// var when no function is set or there is no controller. Callers pass a copy from getHolder(), so
// holderLock is already free when the script lock is taken and the two are not nested here.
juce::var ScriptUserPresetHandler::callLocked (const Holder& h, const juce::var& argument)
{
    juce::var result;

    if (h == nullptr)
        return result;

    auto* mc = getController();

    if (mc == nullptr)
        return result;

    // callSync() runs script code on whatever thread this is, so the script lock has to be held
    // for the whole call to keep the engine from being entered twice.
    const LockHelpers::ScopedSectionLock sl (mc->getLockForType (LockHelpers::ScriptLock));
    const auto r = h->callSync (&argument, 1, &result);

    // A script error doesn't travel up to the caller, which may be in the middle of a preset load;
    // it is written to the console in the name of the owning processor.
    if (r.failed())
        mc->getCodeHandler().postConsoleMessage (r.getErrorMessage(), 1, dynamic_cast<Processor*> (getScriptProcessor()));

    return result;
}

// The holder is built before the lock is taken, so holderLock covers little more than the pointer
// swap. The other setters keep to the same pattern.
void ScriptUserPresetHandler::setPreCallback (const juce::var& f)
{
    auto h = makeHolder (f, "setPreCallback");
    const juce::ScopedLock sl (holderLock);
    preCallback = std::move (h);
}

void ScriptUserPresetHandler::setPostCallback (const juce::var& f)
{
    auto h = makeHolder (f, "setPostCallback");
    const juce::ScopedLock sl (holderLock);
    postCallback = std::move (h);
}

void ScriptUserPresetHandler::setPostSaveCallback (const juce::var& f)
{
    auto h = makeHolder (f, "setPostSaveCallback");
    const juce::ScopedLock sl (holderLock);
    postSaveCallback = std::move (h);
}

// Unlike the other setters, this one ignores a value that is not a function, and the function set
// before stays in use. The function takes two arguments: whether the gesture begins, and the
// parameter index.
void ScriptUserPresetHandler::setParameterGestureCallback (const juce::var& f)
{
    auto h = makeHolder (f, "setParameterGestureCallback", 2);

    if (h == nullptr)
        return;

    const juce::ScopedLock sl (holderLock);
    gestureCallback = std::move (h);
    // Raised after the holder is stored, so a thread that sees the flag can rely on a function
    // being there. onParameterGesture() reads this flag and not the holder, which spares it the
    // lock.
    hasGestureCallback.store (true);
}

// Takes a gesture from any thread without locking: it claims a cell, fills it and leaves the
// script call to handleAsyncUpdate(). Negative indices are refused because their codes would clash
// with the empty mark: index -1 with a begin gives 1 - 2 + 1 = 0.
void ScriptUserPresetHandler::onParameterGesture (bool gestureBegins, int parameterIndex)
{
    if (! hasGestureCallback.load() || parameterIndex < 0)
        return;

    const auto position = gestureWritePosition.load();

    // The positions count up and are reduced to a cell only on access, so their difference is the
    // number of gestures waiting. Being unsigned it survives a wrap: write 2 and read 4294967294
    // give 4. When the ring is full the gesture is dropped, as waiting would stall the host's
    // thread.
    if (position - gestureReadPosition.load() >= (juce::uint32) gestureQueueSize)
        return;

    // Several host threads may send at once: each takes its own cell.
    auto claimed = position;

    // A failed exchange loads the current write position into "claimed", so the room has to be
    // checked again for the new value before the next try. Without that check a cell not yet read
    // could be claimed a second time.
    while (! gestureWritePosition.compare_exchange_weak (claimed, claimed + 1))
        if (claimed - gestureReadPosition.load() >= (juce::uint32) gestureQueueSize)
            return;

    // Packs index and direction into one number above zero, so that one atomic store publishes
    // both. Index 3 gives 1 + 6 + 1 = 8 for a begin and 7 for an end; 0 stays free to mark an
    // empty cell.
    pendingGestures[claimed % gestureQueueSize].store (1 + 2 * parameterIndex + (gestureBegins ? 1 : 0));
    triggerAsyncUpdate();
}

void ScriptUserPresetHandler::handleAsyncUpdate()
{
    // Fetched once for the whole run, so gestures drained together go to the same function even if
    // the script sets another one meanwhile.
    auto h = getHolder (gestureCallback);

    for (;;)
    {
        const auto position = gestureReadPosition.load();

        if (position == gestureWritePosition.load())
            break;

        // Reads the cell and empties it in one step. This has to happen before the read position
        // moves on: once that frees the cell, a writer may fill it, and clearing it later would
        // wipe out the new gesture.
        const auto code = pendingGestures[position % gestureQueueSize].exchange (0);

        // A writer has the cell but has not filled it yet: its own trigger comes next.
        if (code == 0)
        {
            // The run stops here instead of skipping the cell, which keeps the gestures in the
            // order in which their cells were claimed. Cells behind this one wait for the next run
            // too.
            triggerAsyncUpdate();
            break;
        }

        gestureReadPosition.store (position + 1);

        // Undoes the packing: code 8 becomes 7, whose remainder 1 means "begins" and whose half,
        // 3, is the index. Code 7 becomes 6, which is an end for the same index.
        if (h != nullptr)
            h->call (juce::Array<juce::var> { (code - 1) % 2 == 1, (code - 1) / 2 });
    }
}

// Installs both functions before the model is switched on, so that a load or save that follows at
// once finds them. An argument that is not a function leaves its side empty: restoreCustomData()
// then does nothing and createCustomData() gives a void var.
void ScriptUserPresetHandler::setUseCustomUserPresetModel (const juce::var& loadFunction, const juce::var& saveFunction,
                                                           bool usePersistentObject)
{
    auto load = makeHolder (loadFunction, "customLoadCallback");
    auto save = makeHolder (saveFunction, "customSaveCallback");

    {
        const juce::ScopedLock sl (holderLock);
        customLoadCallback = std::move (load);
        customSaveCallback = std::move (save);
    }

    if (auto* mc = getController())
        mc->getUserPresetHandler().setUseCustomUserPresetModel (true, usePersistentObject);
}

// Replaces the automation slots by those described in the array. It needs the custom data model to
// be on and throws otherwise; a value that is not an array changes nothing.
void ScriptUserPresetHandler::setCustomAutomation (const juce::var& automationData)
{
    auto* mc = getController();

    if (mc == nullptr)
        return;

    auto& presets = mc->getUserPresetHandler();

    if (! presets.isUsingCustomDataModel())
        throw juce::String ("you need to enable setUseCustomDataModel() before calling this method");

    auto* elements = automationData.getArray();

    if (elements == nullptr)
        return;

    Slot::List list;

    for (int i = 0; i < elements->size(); ++i)
    {
        // The slot's index is its place in the array, and its constructor is also given the slots
        // built so far. The order in which the script lists them therefore matters.
        Slot::Ptr slot = new Slot (mc, i, elements->getReference (i), list);

        // A slot that could not be built is the script's fault: installing it would hide that.
        if (slot->getResult().failed())
            throw slot->getId() + ": " + slot->getResult().getErrorMessage();

        list.add (slot);
    }

    // Reached only when every slot was built. After a throw above, the automation that was
    // installed before stays as it is.
    presets.setCustomAutomation (list);
}

void ScriptUserPresetHandler::setPluginParameterSortFunction (const juce::var& f)
{
    if (auto* mc = getController())
        mc->getUserPresetHandler().setPluginParameterSortFunction (CustomSorter::create (getScriptProcessor(), getEngine(), f));
}

// Turns each entry into a string, whatever its type. An empty array is passed on as an empty list,
// whereas a value that is not an array is ignored.
void ScriptUserPresetHandler::setPluginParameterGroupNames (const juce::var& names)
{
    auto* list = names.getArray();
    auto* mc = getController();

    if (list == nullptr || mc == nullptr)
        return;

    juce::StringArray groups;

    for (const auto& n : *list)
        groups.add (n.toString());

    mc->getUserPresetHandler().setPluginParameterGroupNames (groups);
}

// Gives -1 without a controller or a custom data model, a value that sendParameterGesture() also
// treats as "not found".
int ScriptUserPresetHandler::getAutomationIndex (const juce::String& automationId) const
{
    auto* mc = getController();

    if (mc == nullptr || ! mc->getUserPresetHandler().isUsingCustomDataModel())
        return -1;

    return mc->getUserPresetHandler().getCustomAutomationIndex (automationId);
}

// Finds the plug-in parameter of the given kind and source index and opens or closes a host
// gesture on it. Returns true only if such a parameter was found. The script has to send the end
// itself: each call does one half of the gesture.
bool ScriptUserPresetHandler::sendParameterGesture (int automationType, const juce::var& indexOrId, bool gestureActive)
{
    auto* mc = getController();
    // The controller is the plug-in itself when it runs as one.
    auto* processor = dynamic_cast<juce::AudioProcessor*> (mc);

    if (processor == nullptr)
        return false;

    // Stays -1 for a string id that matches nothing, or for a string used with a kind other than
    // the two below, and the method then returns false.
    int index = -1;

    if (indexOrId.isString())
    {
        const auto id = indexOrId.toString();

        if (automationType == OrvoPluginParameterBase::customAutomationKind)
        {
            index = mc->getUserPresetHandler().getCustomAutomationIndex (id);
        }
        else if (automationType == OrvoPluginParameterBase::scriptedControlKind)
        {
            auto* owner = getScriptProcessor();

            if (auto* content = owner != nullptr ? dynamic_cast<UserPresetInterfaceContent*> (owner->getScriptMidiProcessor()) : nullptr)
            {
                // The content gives no count here, so the loop walks the indices until an empty
                // name marks the end. The first component of that name wins.
                for (int i = 0;; ++i)
                {
                    const auto name = content->getInterfaceComponentName (i);

                    if (name.isEmpty())
                        break;

                    if (name == id)
                    {
                        index = i;
                        break;
                    }
                }
            }
        }
    }
    else
    {
        index = (int) indexOrId;
    }

    if (index < 0)
        return false;

    for (auto* p : processor->getParameters())
    {
        if (auto* base = dynamic_cast<OrvoPluginParameterBase*> (p))
        {
            // Kind and index are both needed for a match, since parameters of different kinds may
            // carry the same source index.
            if (base->getParameterKind() == automationType && base->getSourceIndex() == index)
            {
                if (gestureActive)
                    base->getHostParameter().beginChangeGesture();
                else
                    base->getHostParameter().endChangeGesture();

                return true;
            }
        }
    }

    return false;
}

namespace
{
    // Gives null when there is no owner or its MIDI processor carries no interface content, so
    // callers have to test the result.
    UserPresetInterfaceContent* getInterfaceContent (ScriptEngineOwner* owner)
    {
        return owner != nullptr ? dynamic_cast<UserPresetInterfaceContent*> (owner->getScriptMidiProcessor()) : nullptr;
    }

    const juce::Identifier contentId ("Content");

    /** Components keep their numbers as floats: a value that comes back rounded to float is kept. */
    bool isSameValue (const juce::var& a, const juce::var& b)
    {
        const auto isNumber = [] (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble() || v.isBool(); };

        // Bools count as numbers too, so true equals 1. Comparing as floats lets a double 0.1
        // match the 0.1f it was rounded to, which an exact comparison of doubles would call
        // different.
        if (isNumber (a) && isNumber (b))
            return (float) (double) a == (float) (double) b;

        return a == b;
    }
}

// Restores component values from script data. The data is turned into a tree of type "Content"
// first; values that are neither a list nor an object are ignored.
void ScriptUserPresetHandler::updateSaveInPresetComponents (const juce::var& values)
{
    auto* content = getInterfaceContent (getScriptProcessor());

    if (content == nullptr)
        return;

    // The values as createObjectForSaveInPresetComponents() gives them (a list, or an object
    // of the one child by its type), or an object that holds them as its "Content".
    const auto inner = values.getProperty (contentId, {});
    const auto& state = (inner.isArray() || inner.isObject()) ? inner : values;

    if (! (state.isArray() || state.isObject()))
        return;

    content->restoreInterfaceContent (ValueTreeConversion::fromVar (state, contentId));
}

// Saves and restores the custom data and the interface values and checks that they come back
// unchanged. This is done on the live state: the script's load and save functions really run, and
// the components are really restored.
bool ScriptUserPresetHandler::runTest()
{
    auto* mc = getController();

    if (mc == nullptr)
        return false;

    auto* processor = dynamic_cast<Processor*> (getScriptProcessor());
    juce::StringArray report;
    bool ok = true;

    report.add ("Test custom data consistency...");

    if (mc->getUserPresetHandler().isUsingCustomDataModel() && getHolder (customSaveCallback) != nullptr)
    {
        // The data is compared as text, and the load function is given an object parsed from that
        // text, not the one the save function returned. A shared object can't make the two sides
        // agree by itself.
        const auto first = juce::JSON::toString (createCustomData ({}), true);
        restoreCustomData (juce::JSON::parse (first));
        const auto second = juce::JSON::toString (createCustomData ({}), true);

        if (first == second)
        {
            report.add ("OK: the custom data model gives back the data it was given");
        }
        else
        {
            ok = false;
            report.add ("FAIL: the custom data changed over a save and a load");
            report.add ("before: " + first);
            report.add ("after: " + second);
        }
    }
    else
    {
        report.add ("SKIPPED: no custom data model");
    }

    report.add ("Testing persistency of connected components...");

    if (auto* content = getInterfaceContent (getScriptProcessor()))
    {
        const auto before = content->exportInterfaceContent();
        content->restoreInterfaceContent (before);
        const auto after = content->exportInterfaceContent();

        // Goes by id and not by position, so a changed order of the components is no failure. A
        // component missing after the restore is one.
        for (auto child : before)
        {
            const auto id = child.getProperty ("id").toString();
            const auto restored = after.getChildWithProperty ("id", id);

            if (! restored.isValid() || ! isSameValue (restored.getProperty ("value"), child.getProperty ("value")))
            {
                ok = false;
                report.add ("FAIL: " + id + " does not keep its value " + child.getProperty ("value").toString());
            }
        }

        if (ok)
            report.add ("OK: " + juce::String (before.getNumChildren()) + " components keep their values");
    }
    else
    {
        report.add ("SKIPPED: no interface");
    }

    for (const auto& counter : { "allComponents", "saveInPreset", "automationID", "moduleStates" })
        report.add (juce::String (counter) + ": " + getTestCount (counter));

    // Posted in one go at the end because the level depends on the whole outcome: a single failure
    // sends all lines, the OK ones too, with level 1 instead of 0.
    for (const auto& line : report)
        mc->getCodeHandler().postConsoleMessage (line, ok ? 0 : 1, processor);

    return ok;
}

// Gives the count as text, or "unknown" for a name that isn't listed. Without content or
// controller the counts are "0".
juce::String ScriptUserPresetHandler::getTestCount (const juce::String& counterName) const
{
    auto* mc = getController();
    auto* content = getInterfaceContent (getScriptProcessor());

    if (counterName == "allComponents")
    {
        int numComponents = 0;

        if (content != nullptr)
            while (content->getInterfaceComponentName (numComponents).isNotEmpty())
                ++numComponents;

        return juce::String (numComponents);
    }

    // The saved state holds exactly the components stored in presets, by their stored or
    // default flag.
    if (counterName == "saveInPreset")
        return juce::String (content != nullptr ? content->exportInterfaceContent().getNumChildren() : 0);

    if (counterName == "automationID")
        return juce::String (mc != nullptr ? mc->getUserPresetHandler().getNumCustomAutomationData() : 0);

    if (counterName == "moduleStates")
        return juce::String (mc != nullptr ? mc->getModuleStateManager().getNumModuleStates() : 0);

    return "unknown";
}

//==============================================================================
juce::ValueTree ScriptUserPresetHandler::filterPresetBeforeLoad (const juce::ValueTree& preset, const juce::File& file)
{
    // Waits for the function, so the script has finished its preparations before the caller gets
    // the preset back and goes on.
    callLocked (getHolder (preCallback), file.getFullPathName());
    return preset;
}

void ScriptUserPresetHandler::onPresetLoaded (const juce::File& newPreset)
{
    // No result is needed after the load, so the call goes through the holder and this method
    // doesn't take the script lock, unlike the callback before the load.
    if (auto h = getHolder (postCallback))
        h->callWithOneArgument (newPreset.getFullPathName());
}

void ScriptUserPresetHandler::onPresetSaved (const juce::File& savedPreset)
{
    if (auto h = getHolder (postSaveCallback))
        h->callWithOneArgument (savedPreset.getFullPathName());
}

void ScriptUserPresetHandler::restoreCustomData (const juce::var& data)
{
    callLocked (getHolder (customLoadCallback), data);
}

// The reason is passed to the save function as its one argument; runTest() passes an empty one.
// The function's return value becomes the custom data.
juce::var ScriptUserPresetHandler::createCustomData (const juce::String& reason)
{
    return callLocked (getHolder (customSaveCallback), reason);
}

// Null if there is no script processor. Callers here check the result and fall back to doing
// nothing or to a neutral value.
MainController* ScriptUserPresetHandler::getController() const
{
    auto* owner = getScriptProcessor();
    return owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
}

// Maps a script value to a way of delivery. The three constants are looked for first, since as
// plain bools they would all be true. Other values are read as a bool: 912 gives async, 1 or true
// gives sync, and 0, false or undefined gives whenFalse.
dispatch::DispatchType ScriptUserPresetHandler::toDispatchType (const juce::var& value,
                                                               dispatch::DispatchType whenFalse)
{
    if (value.isInt() || value.isInt64() || value.isDouble())
    {
        switch ((int) value)
        {
            case syncNotification:              return dispatch::DispatchType::sync;
            case asyncNotification:             return dispatch::DispatchType::async;
            case asyncHiPriorityNotification:   return dispatch::DispatchType::asyncHiPriority;
            default:                            break;
        }
    }

    return (bool) value ? dispatch::DispatchType::sync : whenFalse;
}

// For attached functions "false" means later, not never, so it becomes async. getNotification()
// reads the same values but turns false into ignore, which sets a slot without telling anyone.
dispatch::DispatchType ScriptUserPresetHandler::getDeliveryMode (const juce::var& value)
{
    return toDispatchType (value, dispatch::DispatchType::async);
}

dispatch::DispatchType ScriptUserPresetHandler::getNotification (const juce::var& value)
{
    return toDispatchType (value, dispatch::DispatchType::ignore);
}

namespace
{
    /** An object of values by id, from that or from a list of {"id", "value"} objects. A list
        is taken in the order of the slots (an unknown id counts as the first), so that the
        slots change in their own order whatever order the script wrote.
    */
    juce::var toValuesById (const juce::var& data, const MainController::UserPresetHandler& presets)
    {
        if (auto* list = data.getArray())
        {
            auto* o = new juce::DynamicObject();

            auto slotIndexOf = [&presets] (const juce::var& entry)
            {
                auto slot = presets.getCustomAutomationData (entry.getProperty ("id", {}).toString());
                return slot != nullptr ? slot->getIndex() : 0;
            };

            // Sorted on a copy, because the array belongs to the script and must keep its order.
            // The sort is stable, so entries with equal slot indices stay as written: slots 2, 0,
            // 1 become 0, 1, 2.
            juce::Array<juce::var> entries (*list);
            std::stable_sort (entries.begin(), entries.end(), [&slotIndexOf] (const juce::var& a, const juce::var& b)
            {
                return slotIndexOf (a) < slotIndexOf (b);
            });

            for (const auto& entry : entries)
            {
                const auto id = entry.getProperty ("id", {}).toString();

                // Entries without an id are left out. If an id occurs twice, the later value
                // replaces the earlier one.
                if (id.isNotEmpty())
                    o->setProperty (id, entry.getProperty ("value", {}));
            }

            return juce::var (o);
        }

        // An object is used as it is, so its values are applied in the order of its own properties
        // and not in that of the slots. Other values become a void var, which callers take as
        // "nothing to do".
        return data.getDynamicObject() != nullptr ? data : juce::var();
    }
}

// Sets several slots at once. Ids without a slot are skipped silently, and with undo the work is
// done by an action that calls back into this method.
void ScriptUserPresetHandler::updateAutomationValues (const juce::var& data, const juce::var& sendMessage, bool useUndoManager)
{
    auto* mc = getController();

    if (mc == nullptr)
        return;

    const auto values = toValuesById (data, mc->getUserPresetHandler());

    if (useUndoManager)
    {
        // Performing the action calls this method again with useUndoManager false, which ends the
        // recursion. The values are passed already sorted by slot, so a redo applies them in the
        // same order.
        mc->getControlUndoManager()->perform (new AutomationValueUndoAction (*this, values, sendMessage));
        return;
    }

    auto* o = values.getDynamicObject();

    if (o == nullptr)
        return;

    auto& presets = mc->getUserPresetHandler();
    const auto mode = getNotification (sendMessage);

    for (const auto& property : o->getProperties())
        if (auto slot = presets.getCustomAutomationData (property.name.toString()))
            slot->setValueAndNotify ((float) property.value, mode);
}

// Keeps at most one function for each id. The slot is looked up first, so an unknown id throws
// even when the call is meant to detach.
void ScriptUserPresetHandler::attachAutomationCallback (const juce::String& automationId, const juce::var& function,
                                                        const juce::var& deliveryMode)
{
    auto* mc = getController();
    auto slot = mc != nullptr ? mc->getUserPresetHandler().getCustomAutomationData (automationId) : nullptr;

    if (slot == nullptr)
        throw automationId + " not found";

    // Runs backwards because a removal moves the later elements down by one; going forwards would
    // skip the element after it.
    for (int i = attachedCallbacks.size(); --i >= 0;)
        if (attachedCallbacks.getObjectPointerUnchecked (i)->getAutomationId() == automationId)
            attachedCallbacks.remove (i);

    // With a value that is not a function the removal above is all that happens, which is how a
    // script detaches a single id.
    if (OrvoJavascriptEngine::isFunctionObject (function) || OrvoJavascriptEngine::isInlineFunction (function))
        attachedCallbacks.add (new AttachedCallback (*this, slot, function, getDeliveryMode (deliveryMode)));
}

void ScriptUserPresetHandler::clearAttachedCallbacks()
{
    attachedCallbacks.clear();
    attachedCallbacks.minimiseStorageOverheads();
}

// Lists id and last value in slot order, in the form updateAutomationValues() accepts, so a script
// can store the result and hand it back. It is an empty list when there are no slots.
juce::var ScriptUserPresetHandler::createObjectForAutomationValues() const
{
    juce::Array<juce::var> list;

    if (auto* mc = getController())
    {
        auto& presets = mc->getUserPresetHandler();

        for (int i = 0; i < presets.getNumCustomAutomationData(); ++i)
        {
            if (auto slot = presets.getCustomAutomationData (i))
            {
                auto* entry = new juce::DynamicObject();
                entry->setProperty ("id", slot->getId());
                entry->setProperty ("value", slot->getLastValue());
                list.add (juce::var (entry));
            }
        }
    }

    return list;
}

juce::var ScriptUserPresetHandler::createObjectForSaveInPresetComponents() const
{
    auto* owner = getScriptProcessor();
    auto* content = owner != nullptr ? dynamic_cast<UserPresetInterfaceContent*> (owner->getScriptMidiProcessor()) : nullptr;

    if (content == nullptr)
        return {};

    auto state = content->exportInterfaceContent();

    for (auto child : state)
        child.removeProperty ("type", nullptr);

    juce::var result (new juce::DynamicObject());
    ValueTreeConversion::toVar (state, result);
    return result;
}

//==============================================================================
AutomationValueUndoAction::AutomationValueUndoAction (ScriptUserPresetHandler& h, const juce::var& values, const juce::var& n)
    : newValues (values), notification (n), handler (&h)
{
    // Records the current values while the action is built, which has to be before perform()
    // overwrites them. Values that are not an object leave oldValues void, and undo() then changes
    // nothing.
    auto* o = newValues.getDynamicObject();
    auto* mc = h.getController();

    if (o == nullptr || mc == nullptr)
        return;

    auto* old = new juce::DynamicObject();
    // The var takes its reference to the new object at once, so the object is owned before it is
    // filled.
    oldValues = juce::var (old);

    // Only ids that have a slot are recorded, so undo() touches just the slots that perform() can
    // change.
    for (const auto& property : o->getProperties())
        if (auto slot = mc->getUserPresetHandler().getCustomAutomationData (property.name.toString()))
            old->setProperty (property.name, slot->getLastValue());
}

// The undo history can hold the action longer than the handler lives. A handler that is gone makes
// this return false, and undo() does the same.
bool AutomationValueUndoAction::perform()
{
    auto* h = handler.get();

    if (h == nullptr)
        return false;

    h->updateAutomationValues (newValues, notification, false);
    return true;
}

bool AutomationValueUndoAction::undo()
{
    auto* h = handler.get();

    if (h == nullptr)
        return false;

    // Uses the notification of the original call, so a change made silently is also undone
    // silently.
    h->updateAutomationValues (oldValues, notification, false);
    return true;
}

//==============================================================================
double ScriptUserPresetHandler::getSecondsSinceLastPresetLoad() const
{
    auto* mc = getController();
    return mc != nullptr ? mc->getUserPresetHandler().getSecondsSinceLastPresetLoad() : 0.0;
}

bool ScriptUserPresetHandler::isCurrentlyLoadingPreset() const
{
    auto* mc = getController();
    return mc != nullptr && mc->getUserPresetHandler().isCurrentlyLoadingPreset();
}

bool ScriptUserPresetHandler::isInternalPresetLoad() const
{
    auto* mc = getController();
    return mc != nullptr && mc->getUserPresetHandler().isInternalPresetLoad();
}

// Compares numerically, part by part, and gives -1, 0 or 1. "v1.2.10" against "1.2.9" gives 1, as
// 10 is above 9, where comparing the text would put "1.2.10" first.
int ScriptUserPresetHandler::compareVersions (const juce::String& a, const juce::String& b)
{
    const auto parts = [] (const juce::String& text) -> std::array<juce::int64, 3>
    {
        auto tokens = juce::StringArray::fromTokens (text.removeCharacters ("v"), ".", "");

        // A text without exactly three parts counts as 0.0.0. So "1.2" ranks below "1.0.0", and
        // two malformed texts are equal.
        if (tokens.size() != 3)
            return { 0, 0, 0 };

        return { tokens[0].getLargeIntValue(), tokens[1].getLargeIntValue(), tokens[2].getLargeIntValue() };
    };

    const auto pa = parts (a), pb = parts (b);

    for (size_t i = 0; i < 3; ++i)
        if (pa[i] != pb[i])
            return pa[i] < pb[i] ? -1 : 1;

    return 0;
}

// Strictly older than the project: with project version 1.2.0, "1.1.9" is old, while "1.2.0" and
// "1.3.0" are not.
bool ScriptUserPresetHandler::isOldVersion (const juce::String& version) const
{
    return compareVersions (version, ProjectInfo::getVersionString()) < 0;
}

void ScriptUserPresetHandler::resetToDefaultUserPreset()
{
    if (auto* mc = getController())
        if (auto* d = mc->getUserPresetHandler().getDefaultPresetManager())
            d->resetToDefaultUserPreset();
}

// Sets one slot by index and tells its listeners synchronously. Returns false without a custom
// data model or for an index outside 0 to count - 1; with 4 slots, 3 is the last valid index.
bool ScriptUserPresetHandler::setAutomationValue (int automationIndex, float newValue)
{
    auto* mc = getController();

    if (mc == nullptr)
        return false;

    auto& h = mc->getUserPresetHandler();

    if (! h.isUsingCustomDataModel() || ! juce::isPositiveAndBelow (automationIndex, h.getNumCustomAutomationData()))
        return false;

    if (auto slot = h.getCustomAutomationData (automationIndex))
    {
        slot->setValueAndNotify (newValue, dispatch::DispatchType::sync);
        return true;
    }

    return false;
}

void ScriptUserPresetHandler::setEnableUserPresetPreprocessing (bool processBeforeLoading, bool shouldUnpackComplexData)
{
    preprocessingEnabled.store (processBeforeLoading);
    unpackComplexData.store (shouldUnpackComplexData);
}

void ScriptUserPresetHandler::setUseUndoForPresetLoading (bool shouldUseUndoManager)
{
    if (auto* mc = getController())
        mc->getUserPresetHandler().setUseUndoForPresetLoading (shouldUseUndoManager);
}

// Does nothing when the owning script processor is not a ScriptInterfaceSource, that is, when it
// has no interface to update.
void ScriptUserPresetHandler::updateConnectedComponentsFromModuleState()
{
    if (auto* source = dynamic_cast<ScriptInterfaceSource*> (getScriptProcessor()))
        source->updateConnectedComponentsFromModuleState();
}

} // namespace orvo
