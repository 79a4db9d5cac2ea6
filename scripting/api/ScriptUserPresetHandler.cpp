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
    // No delivery may reach the members once they start to go.
    listener = nullptr;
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
    callback.callWithOneArgument (pendingValue.load());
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

} // namespace orvo
