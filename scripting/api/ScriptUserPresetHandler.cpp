#include "scripting/api/ScriptUserPresetHandler.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/presets/UserPresetInterfaceContent.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/midi/MidiProcessor.h"
#include "scripting/engine/ValueTreeConversion.h"

namespace orvo
{

namespace
{
    using V = juce::var;
    using Slot = MainController::UserPresetHandler::CustomAutomationData;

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

    if (mainController == nullptr)
        return;

    listener = std::make_unique<Slot::ValueSource::Listener> (mainController->getRootDispatcher(), this,
        [this] (Slot::ValueSource&, float v) { valueChanged (v); });

    listener->addWholeSender (slot->getDispatchSource(), 0, mode);
}

ScriptUserPresetHandler::AttachedCallback::~AttachedCallback()
{
    // No delivery may reach the members once they start to go, nor a poll that is handing on
    // a value: the script thread removes functions while the message thread polls.
    listener = nullptr;
    detachFromTicks();
    cancelPendingUpdate();
}

void ScriptUserPresetHandler::AttachedCallback::valueChanged (float newValue)
{
    const auto thread = mainController != nullptr ? mainController->getKillStateHandler().getCurrentThread()
                                                  : KillStateHandler::UnknownThread;

    // The script thread runs the function at once; an audio thread (a host or a learned
    // controller moving the slot) must neither run script code beside the script thread nor
    // allocate its job, so the value waits for the message thread, which hands it on.
    if (thread == KillStateHandler::ScriptingThread)
    {
        juce::var argument (newValue);
        callback.callSync (&argument, 1);
        return;
    }

    if (thread == KillStateHandler::AudioThread || thread == KillStateHandler::AudioExportThread)
    {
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
    const auto value = pendingValue.load();

    juce::MessageManager::callAsync ([copy, value] { copy->callWithOneArgument (value); });
}

//==============================================================================
ScriptUserPresetHandler::ScriptUserPresetHandler (ScriptEngineOwner* owner, OrvoJavascriptEngine* scriptEngine)
    : ConstScriptingObject (owner, 0),
      engine (scriptEngine)
{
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
}

ScriptUserPresetHandler::~ScriptUserPresetHandler()
{
    clearAttachedCallbacks();
}

MainController* ScriptUserPresetHandler::getController() const
{
    auto* owner = getScriptProcessor();
    return owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
}

dispatch::DispatchType ScriptUserPresetHandler::getDeliveryMode (const juce::var& value)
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

    return (bool) value ? dispatch::DispatchType::sync : dispatch::DispatchType::async;
}

dispatch::DispatchType ScriptUserPresetHandler::getNotification (const juce::var& value)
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

    return (bool) value ? dispatch::DispatchType::sync : dispatch::DispatchType::ignore;
}

namespace
{
    /** An object of values by id, from that or from a list of {"id", "value"} objects. */
    juce::var toValuesById (const juce::var& data)
    {
        if (auto* list = data.getArray())
        {
            auto* o = new juce::DynamicObject();

            for (const auto& entry : *list)
            {
                const auto id = entry.getProperty ("id", {}).toString();

                if (id.isNotEmpty())
                    o->setProperty (id, entry.getProperty ("value", {}));
            }

            return juce::var (o);
        }

        return data.getDynamicObject() != nullptr ? data : juce::var();
    }
}

void ScriptUserPresetHandler::updateAutomationValues (const juce::var& data, const juce::var& sendMessage, bool useUndoManager)
{
    auto* mc = getController();

    if (mc == nullptr)
        return;

    const auto values = toValuesById (data);

    if (useUndoManager)
    {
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

void ScriptUserPresetHandler::attachAutomationCallback (const juce::String& automationId, const juce::var& function,
                                                        const juce::var& deliveryMode)
{
    auto* mc = getController();
    auto slot = mc != nullptr ? mc->getUserPresetHandler().getCustomAutomationData (automationId) : nullptr;

    if (slot == nullptr)
        throw automationId + " not found";

    for (int i = attachedCallbacks.size(); --i >= 0;)
        if (attachedCallbacks.getObjectPointerUnchecked (i)->getAutomationId() == automationId)
            attachedCallbacks.remove (i);

    if (OrvoJavascriptEngine::isFunctionObject (function) || OrvoJavascriptEngine::isInlineFunction (function))
        attachedCallbacks.add (new AttachedCallback (*this, slot, function, getDeliveryMode (deliveryMode)));
}

void ScriptUserPresetHandler::clearAttachedCallbacks()
{
    attachedCallbacks.clear();
    attachedCallbacks.minimiseStorageOverheads();
}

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
    auto* o = newValues.getDynamicObject();
    auto* mc = h.getController();

    if (o == nullptr || mc == nullptr)
        return;

    auto* old = new juce::DynamicObject();
    oldValues = juce::var (old);

    for (const auto& property : o->getProperties())
        if (auto slot = mc->getUserPresetHandler().getCustomAutomationData (property.name.toString()))
            old->setProperty (property.name, slot->getLastValue());
}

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

    h->updateAutomationValues (oldValues, notification, false);
    return true;
}

} // namespace orvo
