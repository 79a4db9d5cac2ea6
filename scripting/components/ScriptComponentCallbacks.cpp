/*
 * Carries a component's events between the script, message and audio threads: value changes, key
 * presses, focus, z-level, fades, child changes and mouse listener registration. A change passes
 * through changed(), which first starts the control callback and then informs the value listener;
 * each either runs at once or is handed to an asynchronous updater, depending on the calling
 * thread and the locks it can get. Key state is guarded by the script lock, the listener lists by
 * their own locks, and the value listener reference by a spin lock paired with an atomic flag.
 * initCallbackMembers() has to run before the senders are used.
 */
#include "scripting/components/ScriptComponentSenders.h"

#include "scripting/api/ScriptValueConversion.h"
#include "scripting/components/ContentOwner.h"
#include "language/interpreter/tree/ScopedStatementNodes.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/base/Processor.h"

#include <cmath>

namespace orvo::ScriptingApi
{

namespace ScriptComponentCallbackHelpers
{
    using ThreadKind = MainController::KillStateHandler::TargetThread;

    // Without a controller only the message thread can be recognised; any other thread is reported
    // as unknown. A caller that tests for the scripting thread then takes its asynchronous route.
    ThreadKind getCurrentThread (MainController* mc)
    {
        if (mc == nullptr)
            return juce::MessageManager::existsAndIsCurrentThread() ? ThreadKind::MessageThread : ThreadKind::UnknownThread;

        return mc->getKillStateHandler().getCurrentThread();
    }

    // Booleans count as numbers, so a button value of true travels as 1.0f through the attribute
    // route. Strings, arrays, objects and undefined values do not, and are handed over as they
    // are.
    bool isNumeric (const juce::var& v)
    {
        return v.isDouble() || v.isInt() || v.isInt64() || v.isBool();
    }
}

using namespace ScriptComponentCallbackHelpers;

//==============================================================================
const juce::StringArray& Content::ScriptComponent::getZLevelNames()
{
    // The position in this array is the level number that setZLevel() stores and sends to its
    // listeners, for instance 2 for "Front". Reordering the names changes the meaning of those
    // numbers.
    static const juce::StringArray names { "Back", "Default", "Front", "AlwaysOnTop" };
    return names;
}

OrvoJavascriptEngine* Content::ScriptComponent::getScriptEngineForCallbacks() const
{
    if (auto* o = getContentOwner())
        return o->getContentScriptEngine();

    return nullptr;
}

// Call this before a value listener is set or a child change is reported: valueUpdater and
// subComponentNotifier are used without a null check, while controlSender is tested first.
void Content::ScriptComponent::initCallbackMembers (UpdateDispatcher* updateDispatcher)
{
    controlSender = std::make_unique<AsyncControlCallbackSender> (this, updateDispatcher);
    valueUpdater = std::make_unique<AsyncValueUpdater> (*this, updateDispatcher);
    subComponentNotifier = std::make_unique<SubComponentNotifier> (*this);
}

//==============================================================================
void Content::ScriptComponent::changed()
{
    auto* content = getParentContent();

    // The control callback never runs while onInit builds the interface.
    if (content == nullptr || ! content->isInitialised())
        return;

    // Modules that the callback changes tell their listeners after it, not from inside it.
    auto* owner = getContentOwner();
    const MainController::ScopedNotificationDeferral deferral (owner != nullptr ? owner->getMainControllerForScripts() : nullptr);

    // While a control callback is pending or running, no second one is started. A callback that
    // calls changed() on its own component therefore does not recurse, but the value listener
    // below is still told.
    if (controlSender != nullptr && ! controlSender->isPending())
        controlSender->sendControlCallbackMessage();

    sendValueListenerMessage();
}

// Accepts an inline function with exactly two parameters, or undefined or void to remove the
// callback. Any other argument, such as a function with one parameter, leaves the current callback
// in place.
void Content::ScriptComponent::setControlCallback (const juce::var& f)
{
    using InlineFunction = OrvoJavascriptEngine::RootObject::InlineFunction::Object;

    if (auto* inlineFunction = dynamic_cast<InlineFunction*> (f.getObject()))
    {
        if (inlineFunction->numParameters != 2)
            return;

        auto holder = std::make_unique<WeakCallbackHolder> (getContentOwner(), this, getScriptEngineForCallbacks(), f, 2);
        holder->refreshFunction();
        holder->registerSource (this, "setControlCallback", false);
        setCustomControlCallback (std::move (holder));
        return;
    }

    if (f.isUndefined() || f.isVoid())
    {
        setCustomControlCallback (nullptr);
    }
}

// Drops a control callback that is queued but not yet delivered. The value listener is not
// affected.
void Content::ScriptComponent::cancelPendingControlCallback()
{
    if (controlSender != nullptr)
        controlSender->cancelMessage();
}

//==============================================================================
MainController* Content::ScriptComponent::getMainControllerOfOwner() const
{
    auto* o = getContentOwner();
    return o != nullptr ? o->getMainControllerForScripts() : nullptr;
}

// Replaces the listener and sends it the current value straight away, so it does not have to wait
// for the next change. Null, or an object that is not a CallableObject, clears the listener.
void Content::ScriptComponent::setValueListener (juce::ReferenceCountedObject* listener)
{
    auto* callable = dynamic_cast<WeakCallbackHolder::CallableObject*> (listener);
    CallableObjectHandle::Ptr newHandle (callable != nullptr ? callable->getHandle() : nullptr);

    {
        const ScopedScriptLockOfOwner sl (*this);
        const juce::SpinLock::ScopedLockType vl (valueListenerLock);
        // After the swap newHandle holds the previous reference. It was declared outside this
        // block, so it is released once both locks are free.
        std::swap (valueListener, newHandle);
        // The flag mirrors the reference and is written under the same spin lock. It lets
        // sendValueListenerMessage() find out that there is nothing to do without taking a lock.
        hasValueListener.store (valueListener != nullptr);
    }

    sendValueListenerMessage();
}

void Content::ScriptComponent::removeValueListener (const CallableObjectHandle* handle)
{
    // Released outside the spin lock: it may be the last reference.
    CallableObjectHandle::Ptr removed;

    {
        const juce::SpinLock::ScopedLockType vl (valueListenerLock);

        // Only the handle the caller saw is removed. If another listener was set in the meantime,
        // the comparison fails and the new one stays.
        if (handle == nullptr || valueListener.get() != handle)
            return;

        std::swap (valueListener, removed);
        hasValueListener.store (false);
    }
}

// The raw pointer holds no reference, and the lock ends with the return, so use the result to
// compare identities and not to call the object.
WeakCallbackHolder::CallableObject* Content::ScriptComponent::getValueListener() const noexcept
{
    const juce::SpinLock::ScopedLockType vl (valueListenerLock);
    return valueListener != nullptr ? valueListener->getObjectToCompare() : nullptr;
}

// Delivers the current value by one of three routes: the audio thread triggers the asynchronous
// updater, a thread refused the script lock queues a job, and any other thread calls the listener
// directly. Both deferred routes come back here later and go through the same checks again.
void Content::ScriptComponent::sendValueListenerMessage()
{
    if (! hasValueListener.load())
        return;

    auto* contentOwner = getContentOwner();

    // The audio thread neither waits for the script lock nor reads the reference.
    if (contentOwner != nullptr && contentOwner->isOnAudioThread())
    {
        valueUpdater->triggerAsyncUpdate();
        return;
    }

    // The call runs under the script lock, as script code does.
    const ScopedScriptLockOfOwner sl (*this);

    // A thread that holds a later lock (the audio lock) is refused the script lock: the call
    // would run unlocked against the script thread, so it goes to the script thread instead.
    if (! sl.isHeld())
    {
        deferValueListenerMessage();
        return;
    }

    // The reference is copied so that the spin lock is free during the call. juce::SpinLock is not
    // re-entrant: a listener that called setValueListener() while it was held would wait for
    // itself forever.
    CallableObjectHandle::Ptr handle;

    {
        const juce::SpinLock::ScopedLockType vl (valueListenerLock);
        handle = valueListener;
    }

    // Through the handle: a broadcaster let go of on a thread that holds the audio lock, and
    // is refused the script lock, waits for this call to end before it goes.
    const CallableObjectHandle::ScopedUse use (handle, true);
    auto* listener = use.get();

    if (listener == nullptr)
    {
        // The object behind the handle is gone. Removing the handle also clears the flag, so later
        // changes stop at the first check of this method.
        removeValueListener (handle.get());
        return;
    }

    // The listener receives the component and its value, read here under the script lock.
    juce::var args[2] = { juce::var (this), getValue() };
    juce::var result;

    // A lock the call waits for while the broadcaster goes ends the call with an error.
    try
    {
        listener->call (getScriptEngineForCallbacks(), juce::var::NativeFunctionArgs (juce::var(), args, 2), &result);
    }
    catch (const juce::String&)
    {
    }
}

void Content::ScriptComponent::deferValueListenerMessage()
{
    // Collapses repeated requests into one job. If the value goes 1, 2, 3 before the job runs, the
    // first request queues it, the other two return here, and the listener is called once with 3.
    if (valueListenerJobPending.exchange (true))
        return;

    // The job can outlive the component, so it holds a weak reference and does nothing if the
    // component has been deleted.
    juce::WeakReference<ScriptComponent> weakThis (this);

    // The job runs under the script lock, which the components go under too: the reference
    // is read only there. It sends the value of that moment, the latest.
    auto job = [weakThis]
    {
        if (auto* c = weakThis.get())
        {
            // Cleared before sending, so that a change arriving during the call can queue a new
            // job. Cleared afterwards, the flag would swallow that change.
            c->valueListenerJobPending.store (false);
            c->sendValueListenerMessage();
        }

        return juce::Result::ok();
    };

    auto* contentOwner = getContentOwner();

    if (contentOwner != nullptr && contentOwner->queueScriptThreadJob (job))
        return;

    // No script thread: the message thread's update takes the lock later.
    valueListenerJobPending.store (false);
    // No job exists that could reset the flag, which is why it is cleared just above; left set, it
    // would block each later deferral.
    valueUpdater->triggerAsyncUpdate();
}

//==============================================================================
// The key state is the script thread's to set and the message thread's to read (the view's
// key presses and focus changes): both sides hold the script lock.
void Content::ScriptComponent::setKeyPressCallback (const juce::var& f)
{
    auto newCallback = std::make_unique<WeakCallbackHolder> (getContentOwner(), this, getScriptEngineForCallbacks(), f, 1);
    newCallback->registerSource (this, "setKeyPressCallback", false);
    newCallback->refreshFunction();

    // The holder is fully prepared before the lock is taken, so the message thread can't meet a
    // half-registered callback, and the lock covers just the exchange.
    const ScopedScriptLockOfOwner sl (*this);
    keyboardCallback = std::move (newCallback);
}

// Sets which keys reach the callback and which are consumed. Mode 0 reports and consumes only the
// registered keys, mode 1 ("all") reports and consumes every key, and mode 2 ("all_nonexclusive")
// reports every key. The earlier key list is dropped on each call, so in mode 2 no key is
// registered and none is consumed.
void Content::ScriptComponent::setConsumedKeyPresses (const juce::var& keys)
{
    const ScopedScriptLockOfOwner sl (*this);
    consumedKeysSet = true;
    registeredKeys.clear();

    if (auto* list = keys.getArray())
    {
        consumedKeyMode = 0;

        for (const auto& k : *list)
        {
            auto r = juce::Result::ok();
            const auto key = ScriptValueConversion::toKeyPress (k, &r);

            // An entry that can't be converted is skipped without affecting the others: a list of
            // two valid keys and one invalid one registers two.
            if (r.wasOk())
                registeredKeys.add (key);
        }

        return;
    }

    const auto text = keys.toString();

    if (keys.isString() && text == "all")
    {
        consumedKeyMode = 1;
        return;
    }

    if (keys.isString() && text == "all_nonexclusive")
    {
        consumedKeyMode = 2;
        return;
    }

    // A single key outside an array gives the same state as a list with that one entry.
    auto r = juce::Result::ok();
    const auto key = ScriptValueConversion::toKeyPress (keys, &r);

    if (r.wasOk())
    {
        consumedKeyMode = 0;
        registeredKeys.add (key);
    }
}

// True only if a callback is set and its function can still be called. The key and focus handlers
// call this while already holding the script lock, so that lock must stay re-entrant.
bool Content::ScriptComponent::hasLiveKeyboardCallback() const
{
    const ScopedScriptLockOfOwner sl (*this);
    return keyboardCallback != nullptr && keyboardCallback->isCallable();
}

bool Content::ScriptComponent::handleKeyPress (const juce::KeyPress& key)
{
    // Held from the check to the end of the call, so that another thread can't replace the
    // callback or the key list in between.
    const ScopedScriptLockOfOwner sl (*this);

    if (! hasLiveKeyboardCallback())
        return false;

    const auto matched = registeredKeys.contains (key);

    if (consumedKeyMode != 0 || matched)
    {
        keyboardCallback->call ({ ScriptValueConversion::createKeyPressObject (key) });
        // The return value says whether the key is consumed. With mode 0 and only F5 registered,
        // F5 calls the callback and returns true, while F6 never gets this far; with mode 2, F6
        // calls the callback and returns false.
        return matched || consumedKeyMode == 1;
    }

    return false;
}

void Content::ScriptComponent::handleFocusChange (bool hasFocus)
{
    const ScopedScriptLockOfOwner sl (*this);

    if (! hasLiveKeyboardCallback())
        return;

    auto* object = new juce::DynamicObject();
    // The var takes a reference to the new object and so owns it; the raw pointer is used only
    // while the var is alive.
    juce::var focusObject (object);
    object->setProperty ("isFocusChange", true);
    object->setProperty ("hasFocus", hasFocus);

    auto thisObject = keyboardCallback->getThisObject();

    // Without an object of its own to act as "this", the callback runs with the component in that
    // role.
    if (! thisObject.isObject())
        thisObject = juce::var (this);

    // A failing callback is ignored: the focus change goes on.
    keyboardCallback->callSyncWithArgumentList (juce::var::NativeFunctionArgs (thisObject, &focusObject, 1));
}

//==============================================================================
void Content::ScriptComponent::grabFocus()
{
    // The script calls these on its thread while the view adds and removes its listeners on
    // the message thread; a listener leaves the list before it goes, so under the lock the one
    // found is alive for its call.
    const juce::ScopedLock sl (listenerListLock);

    for (auto& l : zLevelListeners)
    {
        if (auto* listener = l.get())
        {
            // Only the first listener still alive is asked, since a single view can hold the
            // keyboard focus. loseFocus() tells all of them.
            listener->wantsToGrabFocus();
            return;
        }
    }
}

void Content::ScriptComponent::loseFocus()
{
    const juce::ScopedLock sl (listenerListLock);

    for (auto& l : zLevelListeners)
        if (auto* listener = l.get())
            listener->wantsToLoseFocus();
}

void Content::ScriptComponent::setZLevel (const juce::String& level)
{
    // The comparison is case-sensitive: "Front" gives 2, while "front" gives -1 and is ignored, as
    // is the level already set.
    const auto index = getZLevelNames().indexOf (level, false);

    if (index == -1 || index == currentZLevel)
        return;

    // Stored before the listeners are told, so one that reads the level back during its call sees
    // the new one.
    currentZLevel = index;

    const juce::ScopedLock sl (listenerListLock);

    for (auto& l : zLevelListeners)
        if (auto* listener = l.get())
            listener->zLevelChanged (index);
}

void Content::ScriptComponent::addZLevelListener (ZLevelListener* listener)
{
    const juce::ScopedLock sl (listenerListLock);

    // A listener that is already in the list is not added again, so it gets one call per change.
    for (auto& l : zLevelListeners)
        if (l.get() == listener)
            return;

    zLevelListeners.add (listener);
}

void Content::ScriptComponent::removeZLevelListener (ZLevelListener* listener)
{
    const juce::ScopedLock sl (listenerListLock);

    // Runs backwards so that a removal shifts only entries already visited. Entries whose listener
    // has been deleted are cleared out on the way.
    for (int i = zLevelListeners.size(); --i >= 0;)
        if (zLevelListeners.getReference (i).get() == listener || zLevelListeners.getReference (i).get() == nullptr)
            zLevelListeners.remove (i);
}

//==============================================================================
void Content::ScriptComponent::fadeComponent (bool shouldBeVisible, int fadeTime)
{
    // Nothing is sent if the component already has the requested visibility, so repeated calls
    // don't restart a fade.
    if ((bool) getScriptObjectPropertyByIndex (Properties::visible) == shouldBeVisible)
        return;

    // The property changes at once, and the fade message follows asynchronously. Script code that
    // reads the visibility right after this call gets the target state, not the progress of the
    // fade.
    setScriptObjectPropertyWithChangeMessage (getCommonPropertyId (Properties::visible), shouldBeVisible, true);
    fadeBroadcaster.sendMessage (juce::sendNotificationAsync, fadeTime, shouldBeVisible);
}

void Content::ScriptComponent::sendRepaintMessage()
{
    repaintBroadcaster.sendMessage (juce::sendNotificationAsync, true);
}

//==============================================================================
void Content::ScriptComponent::addSubComponentListener (SubComponentListener* listener)
{
    const juce::ScopedLock sl (listenerListLock);

    for (auto& l : subComponentListeners)
        if (l.get() == listener)
            return;

    subComponentListeners.add (listener);
}

void Content::ScriptComponent::removeSubComponentListener (SubComponentListener* listener)
{
    const juce::ScopedLock sl (listenerListLock);

    for (int i = subComponentListeners.size(); --i >= 0;)
        if (subComponentListeners.getReference (i).get() == listener)
            subComponentListeners.remove (i);
}

// A synchronous call delivers the whole queue on the calling thread, including changes queued
// earlier for asynchronous delivery. An update still outstanding after that finds an empty list.
void Content::ScriptComponent::sendSubComponentChangeMessage (ScriptComponent* subComponent, bool wasAdded, juce::NotificationType notification)
{
    subComponentNotifier->add (subComponent, wasAdded);

    if (notification == juce::sendNotificationSync)
        subComponentNotifier->handleAsyncUpdate();
    else
        subComponentNotifier->triggerAsyncUpdate();
}

//==============================================================================
void Content::ScriptComponent::addMouseListener (ConstScriptingObject* listener, int callbackLevel,
                                                  const juce::var& f1, const juce::var& f2, const juce::var& f3, const juce::var& f4,
                                                  int setting1, int setting2)
{
    MouseListenerEntry entry;
    entry.listener = listener;

    // The handle is filled in only for listeners that are CallableObjects; for others it keeps its
    // default.
    if (auto* callable = dynamic_cast<WeakCallbackHolder::CallableObject*> (listener))
        entry.callable = callable->getHandle();
    entry.callbackLevel = callbackLevel;
    entry.functions[0] = f1;
    entry.functions[1] = f2;
    entry.functions[2] = f3;
    entry.functions[3] = f4;
    entry.settings[0] = setting1;
    entry.settings[1] = setting2;

    const juce::ScopedLock sl (mouseListenerLock);
    // Entries of deleted listeners are dropped at each registration, which keeps the list from
    // growing with dead ones. The same listener may be registered several times with different
    // functions; removeMouseListener() removes all of its entries.
    mouseListeners.removeIf ([] (const MouseListenerEntry& e) { return e.listener.get() == nullptr; });
    mouseListeners.add (entry);
}

void Content::ScriptComponent::removeMouseListener (ConstScriptingObject* listener)
{
    removeMouseListenersIf ([listener] (const MouseListenerEntry& e) { return e.listener.get() == listener; });
}

// The predicate runs under the lock, so keep it short. Going backwards keeps the indices still to
// be visited valid after each removal.
void Content::ScriptComponent::removeMouseListenersIf (const std::function<bool (const MouseListenerEntry&)>& shouldRemove)
{
    // The removed entries' functions are released outside the lock.
    juce::Array<MouseListenerEntry> removed;

    {
        const juce::ScopedLock sl (mouseListenerLock);

        for (int i = mouseListeners.size(); --i >= 0;)
            if (shouldRemove (mouseListeners.getReference (i)))
                removed.add (mouseListeners.removeAndReturn (i));
    }
}

// Returns a copy, so the caller can run the callbacks without holding the lock and while entries
// are added or removed.
juce::Array<Content::ScriptComponent::MouseListenerEntry> Content::ScriptComponent::getMouseListeners() const
{
    const juce::ScopedLock sl (mouseListenerLock);
    return mouseListeners;
}

//==============================================================================
Content::ScriptComponent::AsyncControlCallbackSender::AsyncControlCallbackSender (ScriptComponent* parentComponent, UpdateDispatcher* updateDispatcher)
    : UpdateDispatcher::Listener (updateDispatcher),
      component (parentComponent)
{
}

void Content::ScriptComponent::AsyncControlCallbackSender::sendControlCallbackMessage()
{
    // Set before the dispatch, because handleAsyncUpdate() treats a cleared flag as a cancelled
    // message and returns.
    pending.store (true);

    auto* c = component.get();
    auto* owner = c != nullptr ? c->getContentOwner() : nullptr;
    auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;

    // On the scripting thread the callback runs before this method returns; from any other thread
    // it is left to the dispatcher.
    if (getCurrentThread (mc) == ThreadKind::ScriptingThread)
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
}

void Content::ScriptComponent::AsyncControlCallbackSender::cancelMessage()
{
    cancelPendingUpdate();
    // Clearing the flag also covers an update that cancelPendingUpdate() no longer catches, and
    // lets the next changed() send again.
    pending.store (false);
}

void Content::ScriptComponent::AsyncControlCallbackSender::handleAsyncUpdate()
{
    // A cancelled message that the dispatcher still had queued is not delivered.
    if (! pending.load())
        return;

    auto* c = component.get();

    if (c == nullptr)
        return;

    auto* owner = c->getContentOwner();
    auto* content = c->getParentContent();

    if (owner != nullptr && content != nullptr)
    {
        // Read at delivery and not when the message was sent, so several changes made while one
        // message waits end in one callback with the latest value.
        const auto value = c->getValue();

        if (isNumeric (value))
        {
            auto f = (float) (double) value;
            FloatSanitizers::sanitizeFloatNumber (f);

            // -1 means that no index has been found so far. The search is repeated at each
            // delivery until it succeeds, and the result is then kept.
            if (componentIndex.load() == -1)
                componentIndex.store (content->getComponentIndex (c));

            // A component that is not (or no longer) in the list has no attribute to set.
            if (const auto index = componentIndex.load(); index >= 0)
            {
                // With a processor, a numeric value is set as an attribute of that processor;
                // without one, it goes directly to the owner's control callback.
                if (auto* p = owner->getContentProcessor())
                    p->setAttribute (owner->getAttributeIndexForComponent (index), f, dispatch::DispatchType::sync);
                else
                    owner->controlCallback (c, (double) f);
            }
        }
        else
        {
            // A value such as a string or an array can't be expressed as a float attribute, so it
            // bypasses the processor and reaches the callback unchanged.
            owner->controlCallback (c, value);
        }

        if (c->isPanel())
            c->repaint();
    }

    // Cleared last, after the callback has returned: until then changed() sees the message as
    // pending and doesn't start another one.
    pending.store (false);
}

//==============================================================================
void Content::ScriptComponent::AsyncValueUpdater::handleAsyncUpdate()
{
    // Back to the common entry point, which checks the listener, the thread and the lock again,
    // since any of them may differ from when the update was triggered.
    component.sendValueListenerMessage();
}

//==============================================================================
void Content::ScriptComponent::SubComponentNotifier::add (ScriptComponent* subComponent, bool wasAdded)
{
    SpinReadWriteLock::ScopedWriteLock sl (lock);
    pendingItems.add ({ subComponent, wasAdded });
}

void Content::ScriptComponent::SubComponentNotifier::handleAsyncUpdate()
{
    juce::Array<Item> items;

    {
        // Taking the list out changes it: writers are kept out while it happens.
        SpinReadWriteLock::ScopedWriteLock sl (lock);
        // The swap empties the queue in one step. Changes added while the listeners are being
        // called land in the new list and wait for the next update.
        items.swapWith (pendingItems);
    }

    juce::Array<juce::WeakReference<SubComponentListener>> listeners;

    {
        // A copy: a listener told of a new child may add or remove listeners meanwhile. They
        // go on the message thread only, so the ones copied stay valid for this call.
        const juce::ScopedLock sl (component.listenerListLock);
        listeners = component.subComponentListeners;
    }

    for (auto& l : listeners)
    {
        auto* listener = l.get();

        if (listener == nullptr)
            continue;

        for (const auto& item : items)
        {
            // A child deleted since it was queued is skipped, for removals as well as additions.
            // Each listener gets the remaining items in the order they were added before the next
            // listener is served.
            if (auto* sc = item.subComponent.get())
            {
                if (item.added)
                    listener->subComponentAdded (sc);
                else
                    listener->subComponentRemoved (sc);
            }
        }
    }
}

} // namespace orvo::ScriptingApi
