/*
 * Implements the two kinds of items that a script broadcaster owns: listeners, which turn changes
 * of components, modules, sample maps and other sources into lists of values, and targets, which
 * receive such a list in callTarget(). A listener registers with its source when it is constructed
 * and hands changes to the broadcaster, which it refers to weakly. Because a target can join late,
 * listeners can also repeat their present state, either through getInitialMessage() or by calling
 * the new target from sendCurrentStateTo(). Targets report a juce::Result, and loops over several
 * components or messages stop at the first failure, so what was applied before it stays applied.
 * Chains of broadcasters that forward to each other synchronously are bounded by a nesting count
 * per thread.
 */
#include "scripting/broadcasters/BroadcasterItems.h"
#include "scripting/broadcasters/BroadcasterValues.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/main_controller/MainController.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/SampleMapSamplerCalls.h"
#include "engine/sampler/sampler/ModulatorSamplerSound.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/routing/RoutableProcessor.h"
#include "scripting/components/ContentOwner.h"
#include "scripting/objects/ScriptRoutingMatrix.h"
#include "scripting/objects/ScriptingSamplerSound.h"
#include "scripting/components/ScriptComponent.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using ScriptComponent = ScriptingApi::Content::ScriptComponent;

    /** The components of a target: the elements of an array, or the single object. */
    juce::Array<juce::var> componentsOf (const juce::var& targetObject)
    {
        // The list is a copy, so a callback that changes the script's array in the middle of a
        // loop does not disturb the iteration. Callers read it anew for each message.
        if (auto* a = targetObject.getArray())
            return *a;

        // Any other value gives a list of exactly one, even an undefined one, so callers still
        // have to check by cast that the element is a component.
        return { targetObject };
    }

    /** Sets the properties in order; the first one the component lacks fails. */
    juce::Result setProperties (ScriptComponent& sc, const juce::Array<juce::Identifier>& ids, const juce::var& value)
    {
        // Nothing is rolled back: for the ids "x" and "foo" on a component that lacks "foo", "x"
        // is already set when the failure is returned. The same value goes to every id.
        for (const auto& id : ids)
        {
            if (! sc.hasProperty (id))
                return juce::Result::fail ("illegal property " + id.toString());

            sc.setScriptObjectPropertyWithChangeMessage (id, value, true);
        }

        return juce::Result::ok();
    }

    /** A change message is only ever sent asynchronously; texts thrown on the way are dropped. */
    void sendAsync (ScriptBroadcaster* b, const juce::Array<juce::var>& message)
    {
        // Callers pass what their weak reference gives them, so null simply means that the
        // broadcaster went before its listener was told.
        if (b == nullptr)
            return;

        try
        {
            b->sendMessageInternal (juce::var (message), false);
        }
        catch (const juce::String&)
        {
        }
    }

    /** Broadcasters that forward to each other (or one to itself) with the queue or forced
        sending on would hand a synchronous message round until the thread's stack runs out.
    */
    constexpr int maxForwardingDepth = 64;
    // Counted per thread, so that messages which different threads forward at the same moment do
    // not add up to a false overflow.
    thread_local int forwardingDepth = 0;

    // Counts one forwarding step for as long as it lives, so every return path of the caller gives
    // its step back. The guard includes itself in the count: the 64th nested one still passes and
    // the 65th is too deep.
    struct ForwardingGuard
    {
        ForwardingGuard() noexcept      { ++forwardingDepth; }
        ~ForwardingGuard()              { --forwardingDepth; }
        bool tooDeep() const noexcept   { return forwardingDepth > maxForwardingDepth; }
    };

    // Null when the function cannot be called. The component items take that null as their mode
    // switch: with a holder they ask the script for the value, without one they apply a value of
    // the message directly.
    std::unique_ptr<WeakCallbackHolder> makeComponentCallback (ScriptBroadcaster* b, const juce::var& function)
    {
        if (! BroadcasterValues::isCallable (function))
            return {};

        // One argument more than the broadcaster has, because the component's index goes in front:
        // a broadcaster of three values calls a function of four.
        auto holder = std::make_unique<WeakCallbackHolder> (b->getScriptProcessor(), b, b->getScriptEngine(), function,
                                                            b->getNumArguments() + 1);
        holder->setHighPriority();
        holder->refreshFunction();
        return holder;
    }
}

//==============================================================================
ScriptBroadcaster::DelayedFunction::DelayedFunction (ScriptBroadcaster* b, const juce::var& function,
                                                     const juce::Array<juce::var>& argsToUse, int delayInMilliseconds,
                                                     const juce::var& thisObject)
    : args (argsToUse),
      callback (b->getScriptProcessor(), b, b->getScriptEngine(), function, 0),
      broadcaster (b)
{
    callback.setHighPriority();
    callback.refreshFunction();

    // The broadcaster itself is not set as the "this" object of its own call. The cast brings both
    // sides to the same base class before the pointers are compared.
    if (thisObject.isObject() && thisObject.getObject() != static_cast<juce::ReferenceCountedObject*> (b))
        callback.setThisObjectRefCounted (thisObject);

    callback.registerSource (b, "delayedFunction", false);
    // Started last, so that a tick finds the callback fully set up.
    startDelay (delayInMilliseconds);
}

// Makes the call at most once. The delay is stopped first, and the broadcaster is looked at only
// now, so one that was bypassed or shut down during the wait suppresses the call for good instead
// of postponing it.
void ScriptBroadcaster::DelayedFunction::tick()
{
    stopDelay();

    // The exchange lets exactly one tick through, even if another was already on its way when the
    // delay was stopped.
    if (fired.exchange (true))
        return;

    // The call is queued without the broadcaster's delayed-function lock: the script thread
    // takes that lock while it holds the script lock, and queueing from the message thread
    // may run the function at once under the script lock.
    if (auto* b = broadcaster.get())
        if (! b->bypassed.load() && ! b->isShutDown())
            callback.call (args);
}

//==============================================================================
ScriptBroadcaster::ScriptTarget::ScriptTarget (ScriptBroadcaster* b, const juce::var& object, const Metadata& m, const juce::var& function)
    : TargetBase (object, function, m),
      callback (b->getScriptProcessor(), b, b->getScriptEngine(), function, b->getNumArguments())
{
    callback.refreshFunction();
    callback.registerSource (b, m.id, false);
}

juce::Identifier ScriptBroadcaster::ScriptTarget::getItemType() const
{
    static const juce::Identifier id ("Script Callback");
    return id;
}

// An array of objects is listed element by element, so each target object can be inspected by
// itself. An empty array, one that isPlainValueArray() accepts and a single object stay one child.
juce::Array<juce::var> ScriptBroadcaster::ScriptTarget::getDebugChildren() const
{
    if (targetObject.isArray() && ! isPlainValueArray (targetObject) && targetObject.size() > 0)
        return *targetObject.getArray();

    return { targetObject };
}

// Runs the function before it returns, with the target object as "this". The arguments are passed
// as a pointer into the caller's list, which is why this call has to be the synchronous one.
juce::Result ScriptBroadcaster::ScriptTarget::callTarget (const juce::Array<juce::var>& args)
{
    return callback.callSyncWithArgumentList (juce::var::NativeFunctionArgs (targetObject, args.begin(), args.size()));
}

//==============================================================================
ScriptBroadcaster::DelayedItem::DelayedItem (ScriptBroadcaster* b, const juce::var& object, const Metadata& m,
                                             const juce::var& f, int delay)
    : TargetBase (object, f, m), delayMs (delay), function (f), broadcaster (b)
{
}

// A call that still waits is withdrawn together with its item.
ScriptBroadcaster::DelayedItem::~DelayedItem()
{
    cancel();
}

juce::Identifier ScriptBroadcaster::DelayedItem::getItemType() const
{
    static const juce::Identifier id ("Delayed Callback");
    return id;
}

// Restarts the wait with every message, so a burst ends in a single call. With a delay of 500 ms
// and messages at 0 and 300 ms, the second replaces the pending function of the first and the call
// comes at about 800 ms. The arguments of the message are ignored in favour of the broadcaster's
// last values.
juce::Result ScriptBroadcaster::DelayedItem::callTarget (const juce::Array<juce::var>&)
{
    auto* b = broadcaster.get();

    // Not an error: without a broadcaster there is nobody left to make the delayed call for.
    if (b == nullptr)
        return juce::Result::ok();

    // The call hears the values current when the last message was delivered.
    auto* next = new DelayedFunction (b, function, b->getLastValues(), delayMs, targetObject);
    DelayedFunction* previous = nullptr;

    {
        // Only the pointers change hands under the lock. The new function is built before it and
        // the old one destroyed after it, so hasPendingCall() waits no longer than for this
        // exchange.
        const juce::ScopedLock sl (pendingLock);
        previous = pending;
        pending = next;
    }

    // For the first message, and after a cancel(), previous is null here, so destroy() has to
    // accept null.
    BroadcasterTimer::destroy (previous);
    return juce::Result::ok();
}

// Takes the pointer out of the member before destroying it. Two threads that cancel together
// therefore cannot get hold of the same function: the second one swaps out null.
void ScriptBroadcaster::DelayedItem::cancel()
{
    DelayedFunction* previous = nullptr;

    {
        const juce::ScopedLock sl (pendingLock);
        std::swap (previous, pending);
    }

    BroadcasterTimer::destroy (previous);
}

// The pointer alone does not answer this, as a function that has fired stays in the member until
// the next message or cancel() replaces it. The function itself is asked as well, under the lock
// that keeps it from being exchanged meanwhile.
bool ScriptBroadcaster::DelayedItem::hasPendingCall() const
{
    const juce::ScopedLock sl (pendingLock);
    return pending != nullptr && pending->isPending();
}

//==============================================================================
ScriptBroadcaster::ComponentPropertyItem::ComponentPropertyItem (ScriptBroadcaster* b, const juce::var& components,
                                                                 const juce::Array<juce::Identifier>& ids,
                                                                 const Metadata& m, const juce::var& function)
    : TargetBase (components, function, m), propertyIds (ids), callback (makeComponentCallback (b, function))
{
}

juce::Identifier ScriptBroadcaster::ComponentPropertyItem::getItemType() const
{
    static const juce::Identifier id ("ComponentProperties");
    return id;
}

// One object per component, each with the full list of watched properties, as every property is
// set on every component.
juce::Array<juce::var> ScriptBroadcaster::ComponentPropertyItem::getDebugChildren() const
{
    juce::Array<juce::var> children;
    const auto ids = toVarArray (propertyIds);

    for (const auto& c : componentsOf (targetObject))
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("component", c);
        o->setProperty ("properties", ids);
        children.add (juce::var (o));
    }

    return children;
}

// Works in one of two ways. With a function, the script is asked once per component and its return
// value goes to all the properties. Without one, the message is read as (component, property,
// value) and the third value is applied, which is the form that ComponentPropertyListener sends.
juce::Result ScriptBroadcaster::ComponentPropertyItem::callTarget (const juce::Array<juce::var>& args)
{
    const auto components = componentsOf (targetObject);

    if (callback != nullptr)
    {
        juce::Array<juce::var> withIndex;
        // Holds the place of the index, which the loop overwrites for each component; the
        // message's values follow from position 1.
        withIndex.add (juce::var());
        withIndex.addArray (args);

        for (int i = 0; i < components.size(); ++i)
        {
            // The script sees the position in its array, or -1 when the target is a single
            // component rather than an array of one.
            withIndex.set (0, targetObject.isArray() ? i : -1);

            // Made anew in each round, so that a function which returns nothing for this component
            // cannot pass with the value returned for the one before.
            juce::var returnValue;
            auto r = callback->callSyncWithArgumentList (juce::var::NativeFunctionArgs (targetObject, withIndex.begin(), withIndex.size()),
                                                         &returnValue);

            // A forgotten return would otherwise write an undefined value into the properties. The
            // failure comes before this component is touched, while those earlier in the list keep
            // their new values.
            if (r.wasOk() && ! BroadcasterValues::isDefined (returnValue))
                r = juce::Result::fail ("You need to return a value");

            if (r.wasOk())
                if (auto* sc = dynamic_cast<ScriptComponent*> (components.getReference (i).getObject()))
                    r = setProperties (*sc, propertyIds, returnValue);

            if (r.failed())
                return r;
        }

        return juce::Result::ok();
    }

    // For a message ("Knob1" object, "visible", false) the sender is the knob and the value is
    // false. A message with fewer than three values has no value in that place, and the properties
    // are set to a void one.
    const auto sender = args.isEmpty() ? juce::var() : args.getFirst();
    const auto value = args.size() >= 3 ? args.getReference (2) : juce::var();

    for (const auto& c : components)
    {
        // The component that the message names first is left out, so a broadcaster that listens to
        // a component and also targets it does not write the change back to where it came from.
        if (c == sender)
            continue;

        if (auto* sc = dynamic_cast<ScriptComponent*> (c.getObject()))
        {
            const auto r = setProperties (*sc, propertyIds, value);

            if (r.failed())
                return r;
        }
    }

    return juce::Result::ok();
}

//==============================================================================
ScriptBroadcaster::ComponentRefreshItem::ComponentRefreshItem (ScriptBroadcaster*, const juce::var& components,
                                                               const juce::String& type, const Metadata& m)
    : TargetBase (components, {}, m), refreshType (type), refreshMode (getRefreshMode (type))
{
    // One slot per component, matched by position. The list is sized here once, while callTarget()
    // reads the components anew each time.
    for (int i = 0; i < componentsOf (components).size(); ++i)
        timeSlots.add (new RefCountedTime());
}

// The position in the list is cast to the enum, so the names must stay in the order of the
// RefreshMode values: "changed" is at 1 and has to be changedMode. The comparison is
// case-sensitive, and an unlisted name gives unknownMode, for which callTarget() refreshes
// nothing.
ScriptBroadcaster::ComponentRefreshItem::RefreshMode ScriptBroadcaster::ComponentRefreshItem::getRefreshMode (const juce::String& type)
{
    static const juce::StringArray names { "repaint", "changed", "updateValueFromProcessorConnection", "loseFocus", "resetValueToDefault" };
    const auto index = names.indexOf (type);
    return index == -1 ? unknownMode : (RefreshMode) index;
}

juce::Identifier ScriptBroadcaster::ComponentRefreshItem::getItemType() const
{
    static const juce::Identifier id ("ComponentRefreshItem");
    return id;
}

// Each child is an array of the component, its time slot and the refresh type. The slot is handed
// over as the shared object, so whoever shows it sees later refreshes without asking again.
juce::Array<juce::var> ScriptBroadcaster::ComponentRefreshItem::getDebugChildren() const
{
    juce::Array<juce::var> children;
    const auto components = componentsOf (targetObject);

    for (int i = 0; i < components.size(); ++i)
        children.add (juce::Array<juce::var> { components[i], juce::var (timeSlots[i].get()), refreshType });

    return children;
}

// The values of the message do not matter here; any message triggers the refresh. Elements that
// are no components are passed over without a failure.
juce::Result ScriptBroadcaster::ComponentRefreshItem::callTarget (const juce::Array<juce::var>&)
{
    const auto components = componentsOf (targetObject);

    for (int i = 0; i < components.size(); ++i)
    {
        auto* sc = dynamic_cast<ScriptComponent*> (components.getReference (i).getObject());

        if (sc == nullptr)
            continue;

        // A position beyond the slots made at construction gives null, so a component without a
        // slot is still refreshed, only without a time. The slot is stamped before the action
        // runs.
        if (auto* slot = timeSlots[i].get())
            slot->lastTime.store ((juce::int64) juce::Time::getMillisecondCounter());

        switch (refreshMode)
        {
            case repaintMode:
                if (sc->isPanel())
                    sc->repaint();
                else
                    sc->sendRepaintMessage();
                break;
            case changedMode:               sc->changed(); break;
            case updateFromProcessorMode:   sc->updateValueFromProcessorConnection(); break;
            case loseFocusMode:             sc->loseFocus(); break;
            case resetToDefaultMode:        sc->resetValueToDefault(); break;
            case unknownMode:
            default:                        break;
        }
    }

    return juce::Result::ok();
}

//==============================================================================
ScriptBroadcaster::ComponentValueItem::ComponentValueItem (ScriptBroadcaster* b, const juce::var& components,
                                                           const Metadata& m, const juce::var& function)
    : TargetBase (components, function, m), callback (makeComponentCallback (b, function))
{
}

juce::Identifier ScriptBroadcaster::ComponentValueItem::getItemType() const
{
    static const juce::Identifier id ("ComponentValue");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::ComponentValueItem::getDebugChildren() const
{
    return componentsOf (targetObject);
}

// With a function, each component gets the value that the script returns for its index. Without
// one, all of them get the last value of the message, so both (0.5) and (component, 0.5) set 0.5.
juce::Result ScriptBroadcaster::ComponentValueItem::callTarget (const juce::Array<juce::var>& args)
{
    const auto components = componentsOf (targetObject);

    if (callback != nullptr)
    {
        // The index slot and at most five values: longer messages are cut, never overrun.
        juce::var slots[1 + maxValueArguments];
        // The clipped count is also what the function is told below: for a message of two values
        // it receives three arguments, the index and the two.
        const auto numValues = juce::jmin (args.size(), (int) maxValueArguments);

        for (int i = 0; i < numValues; ++i)
            slots[1 + i] = args.getReference (i);

        for (int i = 0; i < components.size(); ++i)
        {
            slots[0] = targetObject.isArray() ? i : -1;

            // Empty at the start of each round, so a missing return value is noticed for every
            // component and not hidden by the previous one.
            juce::var returnValue;
            auto r = callback->callSyncWithArgumentList (juce::var::NativeFunctionArgs (targetObject, slots, 1 + numValues), &returnValue);

            if (r.wasOk() && ! BroadcasterValues::isDefined (returnValue))
                r = juce::Result::fail ("You need to return a value");

            // Returns before setValue(), so this component keeps its old value, and those after it
            // are not asked at all.
            if (r.failed())
                return r;

            if (auto* sc = dynamic_cast<ScriptComponent*> (components.getReference (i).getObject()))
                sc->setValue (returnValue);
        }

        return juce::Result::ok();
    }

    // An empty message sets a void value instead of being ignored.
    const auto value = args.isEmpty() ? juce::var() : args.getLast();

    for (const auto& c : components)
        if (auto* sc = dynamic_cast<ScriptComponent*> (c.getObject()))
            sc->setValue (value);

    return juce::Result::ok();
}

//==============================================================================
ScriptBroadcaster::ModuleParameterSyncer::ModuleParameterSyncer (const Metadata& m, Processor* p, int index)
    : TargetBase ({}, {}, m), module (p), parameterIndex (index)
{
}

juce::Identifier ScriptBroadcaster::ModuleParameterSyncer::getItemType() const
{
    static const juce::Identifier id ("ModuleParameterSyncer");
    return id;
}

// Passes the last value of the message on to the one parameter, so a message of (module,
// parameter, value) works as well as a bare value. A module that no longer exists is no failure.
juce::Result ScriptBroadcaster::ModuleParameterSyncer::callTarget (const juce::Array<juce::var>& args)
{
    // An empty message counts as 0. The value is converted by juce::var, so a numeric text such as
    // "0.5" arrives as 0.5.
    auto value = args.isEmpty() ? 0.0f : (float) args.getLast();
    // Applied to the local value before the module sees it, as a script can put any number into a
    // message.
    FloatSanitizers::sanitizeFloatNumber (value);

    if (auto* p = module.get())
        p->setAttribute (parameterIndex, value, dispatch::DispatchType::async);

    return juce::Result::ok();
}

//==============================================================================
ScriptBroadcaster::OtherBroadcasterTarget::OtherBroadcasterTarget (ScriptBroadcaster* holderToUse, ScriptBroadcaster* receiverToUse,
                                                                   const juce::var& transformFunction, bool async, const Metadata& m)
    : TargetBase (juce::var(), transformFunction, m),
      isSync (async),
      holder (holderToUse),
      receiver (receiverToUse),
      transform (holderToUse->getScriptProcessor(), holderToUse, holderToUse->getScriptEngine(), transformFunction,
                 holderToUse->getNumArguments())
{
    transform.refreshFunction();
}

juce::Identifier ScriptBroadcaster::OtherBroadcasterTarget::getItemType() const
{
    static const juce::Identifier id ("Other Broadcaster");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::OtherBroadcasterTarget::getDebugChildren() const
{
    return { juce::var (receiver.get()) };
}

// Sends the values on to the receiver, after the transform function if there is one, and returns
// the receiver's last result, so that a failure further down a synchronous chain travels back to
// the first sender. Unlike the targets that write to modules, it reports a receiver that is gone
// as a failure.
juce::Result ScriptBroadcaster::OtherBroadcasterTarget::callTarget (const juce::Array<juce::var>& args)
{
    // Made once: a realtime forward that fails must not build its text on the audio thread.
    static const juce::String noBroadcasterText ("no broadcaster");
    static const juce::String tooDeepText ("Stack overflow: too many nested broadcaster messages");

    auto* r = receiver.get();

    if (r == nullptr)
        return juce::Result::fail (noBroadcasterText);

    // Made before the depth is tested, since the test includes this step. It has to live until the
    // function returns, so that the sends below happen while the step is counted.
    const ForwardingGuard guard;

    // With two broadcasters that forward to each other synchronously, the 65th nested step on the
    // thread ends here, and its failure is handed back through the steps above it.
    if (guard.tooDeep())
        return juce::Result::fail (tooDeepText);

    // Between realtime broadcasters the list goes on as it is: wrapping it would allocate.
    if (isSync && r->isRealtimeMode() && ! transform.isCallable())
    {
        r->sendRealtimeValues (args);
        return r->getLastResult();
    }

    juce::var toForward (args);

    if (transform.isCallable())
    {
        juce::var returnValue;
        // The "this" object is a temporary that lives until the end of the whole expression, which
        // is long enough only because the call is synchronous.
        const auto result = transform.callSyncWithArgumentList (juce::var::NativeFunctionArgs (juce::var (holder.get()), args.begin(), args.size()),
                                                                &returnValue);

        // A transform that fails stops the forward, so the receiver does not get the untransformed
        // values by accident.
        if (result.failed())
            return result;

        // Only an array replaces the message. For the values (2, 3), a transform that returns [5]
        // forwards the single value 5, while one that returns 5 or nothing at all leaves (2, 3) as
        // they are.
        if (returnValue.isArray())
            toForward = returnValue;
    }

    r->sendMessageInternal (toForward, isSync);
    return r->getLastResult();
}

//==============================================================================
ScriptBroadcaster::OtherBroadcasterListener::OtherBroadcasterListener (const juce::Array<juce::WeakReference<ScriptBroadcaster>>& o,
                                                                       const Metadata& m)
    : ListenerBase (m), others (o)
{
}

juce::Identifier ScriptBroadcaster::OtherBroadcasterListener::getItemType() const
{
    static const juce::Identifier id ("BroadcasterSource");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::OtherBroadcasterListener::getDebugChildren() const
{
    juce::Array<juce::var> children;

    for (const auto& o : others)
        children.add (juce::var (o.get()));

    return children;
}

// One message for each source broadcaster, even for one that is gone, whose message is then empty.
int ScriptBroadcaster::OtherBroadcasterListener::getNumInitialMessages() const
{
    return others.size();
}

// A source contributes the values it sent last. An index outside the list gives a null reference
// and so ends in the same empty message as a source that is gone.
juce::Array<juce::var> ScriptBroadcaster::OtherBroadcasterListener::getInitialMessage (int index) const
{
    if (auto* o = others[index].get())
        return o->getLastValues();

    return {};
}

//==============================================================================
ScriptBroadcaster::DebugableObjectListener::DebugableObjectListener (ScriptBroadcaster* b, DebugableObjectBase* c, const juce::Identifier& id)
    : ListenerBase (Metadata (juce::var(), false)), broadcaster (b), caller (c), callbackId (id)
{
}

// The caller is known here only by its debug interface, so it is listed only if it turns out to be
// a reference-counted object that a juce::var can hold.
juce::Array<juce::var> ScriptBroadcaster::DebugableObjectListener::getDebugChildren() const
{
    if (auto* o = dynamic_cast<juce::ReferenceCountedObject*> (caller.get()))
        return { juce::var (o) };

    return {};
}

// Repeats the broadcaster's last values to the new target, but only as a complete set: for (1,
// undefined) the target is not called and the result is still ok, as no full message has been sent
// yet.
juce::Result ScriptBroadcaster::DebugableObjectListener::sendCurrentStateTo (TargetBase& target)
{
    auto* b = broadcaster.get();

    if (b == nullptr)
        return juce::Result::ok();

    const auto values = b->getLastValues();

    for (const auto& v : values)
        if (! BroadcasterValues::isDefined (v))
            return juce::Result::ok();

    return target.callTarget (values);
}

//==============================================================================
ScriptBroadcaster::ComponentValueListener::ComponentValueListener (ScriptBroadcaster* b, const juce::Array<juce::var>& list,
                                                                   const Metadata& m)
    : ListenerBase (m), broadcaster (b), handle (b->getHandle())
{
    // Elements of the list that are no script components are left out, so positions in the
    // components member can differ from those in the script's list.
    for (const auto& c : list)
    {
        if (auto* sc = dynamic_cast<ScriptComponent*> (c.getObject()))
        {
            components.add (sc);

            // The component reports its current value at once, and every change afterwards.
            sc->setValueListener (b);
        }
    }
}

ScriptBroadcaster::ComponentValueListener::~ComponentValueListener()
{
    releaseValueListeners();
}

// Removes the registrations by the handle that was taken at construction, not through the weak
// reference to the broadcaster. The components stay in the list, so the destructor goes through
// them once more after an earlier call.
void ScriptBroadcaster::ComponentValueListener::releaseValueListeners()
{
    // Another broadcaster may have taken a component over since: its registration stays.
    for (const auto& c : components)
        if (auto* sc = dynamic_cast<ScriptComponent*> (c.get()))
            sc->removeValueListener (handle.get());
}

juce::Identifier ScriptBroadcaster::ComponentValueListener::getItemType() const
{
    static const juce::Identifier id ("ComponentValue");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::ComponentValueListener::getDebugChildren() const
{
    juce::Array<juce::var> children;

    for (const auto& c : components)
        children.add (juce::var (c.get()));

    return children;
}

// The message is (component, value), with the value read at this moment. A deleted component gives
// an empty list, which sendCurrentStateTo() takes as the sign to skip it.
juce::Array<juce::var> ScriptBroadcaster::ComponentValueListener::getInitialMessage (int index) const
{
    if (auto* sc = dynamic_cast<ScriptComponent*> (components[index].get()))
        return { juce::var (sc), sc->getValue() };

    return {};
}

// The target is called once per component and not once for all, just as separate changes would
// reach it.
juce::Result ScriptBroadcaster::ComponentValueListener::sendCurrentStateTo (TargetBase& target)
{
    for (int i = 0; i < components.size(); ++i)
    {
        const auto message = getInitialMessage (i);

        if (message.isEmpty())
            continue;

        const auto r = target.callTarget (message);

        if (r.failed())
            return r;
    }

    return juce::Result::ok();
}

//==============================================================================
ScriptBroadcaster::RadioGroupListener::RadioGroupListener (ScriptBroadcaster* b, int groupIndex, const Metadata& m)
    : ListenerBase (m), radioGroupIndex (groupIndex), broadcaster (b), handle (b->getHandle())
{
    // The buttons are found through the interface that the broadcaster's script processor owns. A
    // processor without one leaves the group empty, and the selection then comes from the default
    // value below.
    auto* contentOwner = dynamic_cast<ContentOwner*> (b->getScriptProcessor());
    auto* content = contentOwner != nullptr ? contentOwner->getScriptingContent() : nullptr;

    if (content != nullptr)
    {
        // The buttons are collected in the order of the interface's components, and that order
        // defines the index: if components 4, 7 and 9 carry the group id, they become 0, 1 and 2.
        for (int i = 0; i < content->getNumComponents(); ++i)
        {
            auto* sc = content->getComponentByIndex (i);

            if (sc == nullptr || (int) sc->getScriptObjectProperty (ScriptingApi::Content::radioGroupId) != groupIndex)
                continue;

            buttons.add (sc);
            sc->setValueListener (b);

            // The button has just been added, so its index is the last one. If more than one
            // button is on, the later one replaces the earlier.
            if ((bool) sc->getValue())
                selectedIndex.store (buttons.size() - 1);
        }
    }

    // No button is on, so the selection starts with the broadcaster's first default value if that
    // is defined. Otherwise it stays at -1, which stands for no selection.
    if (selectedIndex.load() == -1)
    {
        const auto defaults = b->defaultValues;

        if (! defaults.isEmpty() && BroadcasterValues::isDefined (defaults.getFirst()))
            selectedIndex.store ((int) defaults.getFirst());
    }
}

ScriptBroadcaster::RadioGroupListener::~RadioGroupListener()
{
    releaseValueListeners();
}

void ScriptBroadcaster::RadioGroupListener::releaseValueListeners()
{
    // Another broadcaster may have taken a button over since: its registration stays.
    for (const auto& c : buttons)
        if (auto* sc = dynamic_cast<ScriptComponent*> (c.get()))
            sc->removeValueListener (handle.get());
}

juce::Identifier ScriptBroadcaster::RadioGroupListener::getItemType() const
{
    static const juce::Identifier id ("RadioGroup");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::RadioGroupListener::getDebugChildren() const
{
    juce::Array<juce::var> children;

    for (const auto& c : buttons)
        children.add (juce::var (c.get()));

    return children;
}

// Finds a component's position in the group, or -1. The check for null matters: a value that is no
// scripting object casts to null and would otherwise match the first button that has been deleted.
int ScriptBroadcaster::RadioGroupListener::indexOf (const juce::var& component) const
{
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i].get() != nullptr && buttons[i].get() == dynamic_cast<ConstScriptingObject*> (component.getObject()))
            return i;

    return -1;
}

// Switches the chosen button on and the others off: index 1 of three buttons sets false, true,
// false, and -1 sets all of them to false.
void ScriptBroadcaster::RadioGroupListener::setSelectedIndex (int index)
{
    // The new index is stored before the buttons are set. A call that comes back with the same
    // index while they change therefore returns here instead of setting them all again.
    if (selectedIndex.exchange (index) == index)
        return;

    for (int i = 0; i < buttons.size(); ++i)
        if (auto* sc = dynamic_cast<ScriptComponent*> (buttons[i].get()))
            sc->setValue (i == index);
}

// Reads the selection from the buttons themselves and corrects the stored index by it, so values
// that were changed past setSelectedIndex() are noticed. With no button on, the target is not
// called.
juce::Result ScriptBroadcaster::RadioGroupListener::sendCurrentStateTo (TargetBase& target)
{
    int index = -1;

    // The second loop condition ends the search at the first button that is on.
    for (int i = 0; i < buttons.size() && index == -1; ++i)
        if (auto* sc = dynamic_cast<ScriptComponent*> (buttons[i].get()))
            if ((bool) sc->getValue())
                index = i;

    selectedIndex.store (index);

    if (index == -1)
        return juce::Result::ok();

    return target.callTarget ({ index });
}

//==============================================================================
ScriptBroadcaster::InterfaceSizeListener::InterfaceSizeListener (ScriptBroadcaster* b, const Metadata& m)
    : ListenerBase (m), broadcaster (b)
{
    auto* contentOwner = dynamic_cast<ContentOwner*> (b->getScriptProcessor());
    auto* c = contentOwner != nullptr ? contentOwner->getScriptingContent() : nullptr;
    content = c;

    // Without an interface nothing is registered, and the destructor finds no content to
    // unregister from.
    if (c == nullptr)
        return;

    // The present size is stored before the registration, so getInitialMessage() has an answer
    // even if the interface is never resized.
    width.store (c->getContentWidth());
    height.store (c->getContentHeight());

    // Registered as a ListenerBase, and the callback casts back from it. The destructor has to
    // remove exactly this pointer type, or it would not name the same registration.
    c->interfaceSizeBroadcaster.addListener (static_cast<ListenerBase*> (this), [] (ListenerBase& l, int w, int h)
    {
        auto& self = static_cast<InterfaceSizeListener&> (l);
        self.width.store (w);
        self.height.store (h);

        if (auto* target = self.broadcaster.get())
            target->sendMessageInternal (juce::var (juce::Array<juce::var> { w, h }), false);
    }, true);
}

ScriptBroadcaster::InterfaceSizeListener::~InterfaceSizeListener()
{
    if (auto* c = content.get())
        c->interfaceSizeBroadcaster.removeListener (static_cast<ListenerBase*> (this));
}

juce::Identifier ScriptBroadcaster::InterfaceSizeListener::getItemType() const
{
    static const juce::Identifier id ("InterfaceSizeListener");
    return id;
}

// There is only one message, the pair of width and height, so the index is ignored.
juce::Array<juce::var> ScriptBroadcaster::InterfaceSizeListener::getInitialMessage (int) const
{
    return { width.load(), height.load() };
}

//==============================================================================
namespace
{
    // These names both select what is listened to and appear as the parameter name in the
    // messages, so changing one changes what scripts receive.
    const juce::Identifier bypassedId ("Bypassed"), enabledId ("Enabled"), intensityId ("Intensity");
}

ScriptBroadcaster::ModuleParameterListener::ProcessorListener::ProcessorListener (ScriptBroadcaster* b, Processor* p,
                                                                                  const juce::Array<int>& watched,
                                                                                  const juce::Identifier& special, bool numbers)
    : Processor::AttributeListener (p->getMainController()->getRootDispatcher()),
      Processor::BypassListener (p->getMainController()->getRootDispatcher()),
      broadcaster (b), module (p), moduleId (p->getId()), specialId (special), useNumbers (numbers)
{
    // Fills three lists that belong together by position: the attribute's index, its last known
    // value and the id that messages carry. An entry must go into all of them or into none.
    for (auto index : watched)
    {
        // An index that the module does not have is dropped silently, before any of the lists
        // grows.
        if (! juce::isPositiveAndBelow (index, p->getNumAttributes()))
            continue;

        indexes.add ((juce::uint16) index);
        // Starting from the present value means that a first notification which brings nothing new
        // is not sent on.
        lastValues.add (p->getAttribute (index));
        // Fixed here for all later messages: attribute 3 is reported as the number 3 or by its
        // parameter name, depending on what the script asked for.
        parameterIds.add (numbers ? juce::var (index) : juce::var (p->getParameterId (index).toString()));
    }

    if (! indexes.isEmpty())
        p->addAttributeListener (this, indexes.begin(), indexes.size(), dispatch::DispatchType::asyncHiPriority);

    // Both names use the same notification from the module; bypassStateChanged() inverts it for
    // "Enabled".
    if (specialId == bypassedId || specialId == enabledId)
        p->addBypassListener (this, dispatch::DispatchType::asyncHiPriority);

    // Only a modulator has an intensity. For any other module nothing is registered, and
    // getSpecialMessage() is empty.
    if (specialId == intensityId)
    {
        if (auto* m = dynamic_cast<Modulation*> (p))
        {
            // This object has two listener bases, so the cast picks the one under which it is
            // registered. The destructor must use the same one.
            m->intensityBroadcaster.addListener (static_cast<Processor::AttributeListener*> (this), [] (Processor::AttributeListener& l, float value)
            {
                auto& self = static_cast<ProcessorListener&> (l);
                sendAsync (self.broadcaster.get(), { self.moduleId, intensityId.toString(), (double) value });
            }, true);
        }
    }
}

ScriptBroadcaster::ModuleParameterListener::ProcessorListener::~ProcessorListener()
{
    // Once the module is gone there is nothing to unregister from. While it exists, the conditions
    // mirror those of the constructor.
    if (auto* p = module.get())
    {
        if (! indexes.isEmpty())
            p->removeAttributeListener (this, dispatch::DispatchType::asyncHiPriority);

        if (specialId == bypassedId || specialId == enabledId)
            p->removeBypassListener (this);

        // Asked of every modulator, whether or not the intensity is watched, so removeListener()
        // has to put up with an object that was not added.
        if (auto* m = dynamic_cast<Modulation*> (p))
            m->intensityBroadcaster.removeListener (static_cast<Processor::AttributeListener*> (this));
    }
}

// Sends (module id, parameter id, value) if the value differs from the last one sent. The value is
// read from the module now, not taken from the notification, so changes that come faster than the
// delivery collapse: 0.2 to 0.5 and back to 0.2 before this runs sends nothing.
void ScriptBroadcaster::ModuleParameterListener::ProcessorListener::attributeChanged (Processor* p, juce::uint16 attributeIndex)
{
    const auto i = indexes.indexOf (attributeIndex);

    if (i == -1 || p == nullptr)
        return;

    const auto value = p->getAttribute ((int) attributeIndex);

    if (value == lastValues[i])
        return;

    // Noted before sending, so a repeated notification for this value is recognised by the
    // comparison above.
    lastValues.set (i, value);
    sendAsync (broadcaster.get(), { moduleId, parameterIds[i], (double) value });
}

void ScriptBroadcaster::ModuleParameterListener::ProcessorListener::bypassStateChanged (Processor*, bool isBypassed)
{
    // For a module that becomes bypassed, "Bypassed" is sent as 1.0 and "Enabled" as 0.0.
    const auto on = specialId == enabledId ? ! isBypassed : isBypassed;
    sendAsync (broadcaster.get(), { moduleId, specialId.toString(), on ? 1.0 : 0.0 });
}

// The present state in the form that the live notifications use. It is empty when the module is
// gone, when no special name is watched, or when an intensity is asked of a module that is no
// modulator.
juce::Array<juce::var> ScriptBroadcaster::ModuleParameterListener::ProcessorListener::getSpecialMessage() const
{
    auto* p = module.get();

    if (p != nullptr && specialId == intensityId)
    {
        if (auto* m = dynamic_cast<Modulation*> (p))
            return { moduleId, intensityId.toString(), (double) m->getIntensity() };

        return {};
    }

    if (p == nullptr || ! (specialId == bypassedId || specialId == enabledId))
        return {};

    const auto on = specialId == enabledId ? ! p->isBypassed() : p->isBypassed();
    return { moduleId, specialId.toString(), on ? 1.0 : 0.0 };
}

// i is a position in the watched list, not the attribute's index in the module. With byName the
// parameter's name is used even if this listener reports numbers; otherwise the id stored at
// construction is used.
juce::Array<juce::var> ScriptBroadcaster::ModuleParameterListener::ProcessorListener::getParameterMessage (int i, bool byName) const
{
    auto* p = module.get();

    if (p == nullptr)
        return {};

    const auto index = (int) indexes[i];
    const auto id = byName ? juce::var (p->getParameterId (index).toString()) : parameterIds[i];
    return { moduleId, id, (double) p->getAttribute (index) };
}

juce::Identifier ScriptBroadcaster::ModuleParameterListener::getItemType() const
{
    static const juce::Identifier id ("ModuleParameter");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::ModuleParameterListener::getDebugChildren() const
{
    juce::Array<juce::var> children;

    for (const auto& l : listeners)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("processorId", l->moduleId);
        o->setProperty ("parameterIds", l->parameterIds);
        children.add (juce::var (o));
    }

    return children;
}

// Has to agree with the walk in getInitialMessage(): for each module its parameters, plus one if a
// special name is watched.
int ScriptBroadcaster::ModuleParameterListener::getNumInitialMessages() const
{
    int n = 0;

    for (const auto& l : listeners)
        n += l->indexes.size() + (l->specialId.isValid() ? 1 : 0);

    return n;
}

// Treats the messages of all modules as one row, in which a module's special message comes before
// its parameters. With a special name and two parameters on the first module and one parameter on
// the second, index 3 drops to 2 after the special message, to 0 after the two parameters, and so
// picks the second module's parameter.
juce::Array<juce::var> ScriptBroadcaster::ModuleParameterListener::getInitialMessage (int index) const
{
    for (const auto& l : listeners)
    {
        if (l->specialId.isValid())
        {
            if (index == 0)
                return l->getSpecialMessage();

            --index;
        }

        if (index < l->indexes.size())
            return l->getParameterMessage (index, false);

        index -= l->indexes.size();
    }

    return {};
}

// Here the target is called with each module's special message and then with its parameters, which
// are identified by name.
juce::Result ScriptBroadcaster::ModuleParameterListener::sendCurrentStateTo (TargetBase& target)
{
    for (const auto& l : listeners)
    {
        if (l->module.get() == nullptr)
            continue;

        // All messages of a module are read before the target is called, so a target that changes
        // the module does not alter the ones still to come.
        juce::Array<juce::Array<juce::var>> messages;
        messages.add (l->getSpecialMessage());

        for (int i = 0; i < l->indexes.size(); ++i)
            messages.add (l->getParameterMessage (i, true));

        for (const auto& m : messages)
        {
            // The special message is empty for a listener that watches plain parameters only.
            if (m.isEmpty())
                continue;

            const auto r = target.callTarget (m);

            if (r.failed())
                return r;
        }
    }

    return juce::Result::ok();
}

//==============================================================================
ScriptBroadcaster::NonRealtimeSource::NonRealtimeSource (ScriptBroadcaster* b, MainController* mc, const Metadata& m)
    : ListenerBase (m), broadcaster (b), mainController (mc)
{
    if (mainController != nullptr)
        mainController->getNonRealtimeBroadcaster().addListener (static_cast<ListenerBase*> (this), [] (ListenerBase& l, bool isNonRealtime)
        {
            // Sent synchronously, in contrast to the size and processing listeners: the targets
            // have been called for the new mode before this callback returns to the one who
            // switched it.
            if (auto* target = static_cast<NonRealtimeSource&> (l).broadcaster.get())
                target->sendMessageInternal (juce::var (juce::Array<juce::var> { isNonRealtime }), true);
        }, true);
}

ScriptBroadcaster::NonRealtimeSource::~NonRealtimeSource()
{
    if (mainController != nullptr)
        mainController->getNonRealtimeBroadcaster().removeListener (static_cast<ListenerBase*> (this));
}

juce::Identifier ScriptBroadcaster::NonRealtimeSource::getItemType() const
{
    static const juce::Identifier id ("NonRealtimeChangeEvent");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::NonRealtimeSource::getDebugChildren() const
{
    return { mainController != nullptr && mainController->isNonRealtime() };
}

//==============================================================================
ScriptBroadcaster::ProcessingSpecSource::ProcessingSpecSource (ScriptBroadcaster* b, MainController* mc, const Metadata& m)
    : ListenerBase (m), broadcaster (b), mainController (mc)
{
    if (mainController != nullptr)
        mainController->getSpecBroadcaster().addListener (static_cast<ListenerBase*> (this), [] (ListenerBase& l, int newBlockSize, double newSampleRate)
        {
            auto& self = static_cast<ProcessingSpecSource&> (l);
            // Stored before the message is made: lastMessage() takes no arguments, so the new
            // specs can only reach it through these members.
            self.sampleRate.store (newSampleRate);
            self.blockSize.store (newBlockSize);

            if (auto* target = self.broadcaster.get())
                target->sendMessageInternal (juce::var (self.lastMessage()), false);
        }, true);
}

ScriptBroadcaster::ProcessingSpecSource::~ProcessingSpecSource()
{
    if (mainController != nullptr)
        mainController->getSpecBroadcaster().removeListener (static_cast<ListenerBase*> (this));
}

juce::Identifier ScriptBroadcaster::ProcessingSpecSource::getItemType() const
{
    static const juce::Identifier id ("ProcessingSpecs");
    return id;
}

//==============================================================================
ScriptBroadcaster::ComponentPropertyListener::ComponentPropertyListener (ScriptBroadcaster* b, const juce::Array<juce::var>& list,
                                                                         const juce::Array<juce::Identifier>& ids, const Metadata& m)
    : ListenerBase (m), propertyIds (ids)
{
    for (const auto& c : list)
    {
        auto* sc = dynamic_cast<ScriptComponent*> (c.getObject());

        if (sc == nullptr)
            continue;

        // Remembers just the first property that some component lacks and carries on with the
        // registration. Nothing is thrown here; illegalId is left for the owner to look at.
        if (illegalId.isNull())
            for (const auto& id : propertyIds)
                if (! sc->hasProperty (id))
                {
                    illegalId = id;
                    break;
                }

        auto item = std::make_unique<InternalListener>();
        item->component = sc;

        // The callback holds both ends weakly, so it keeps neither the broadcaster nor the
        // component alive and can find either one gone when a property changes.
        juce::WeakReference<ScriptBroadcaster> weakB (b);
        juce::WeakReference<ConstScriptingObject> weakC (sc);

        // Synchronous: every watched property reports once at once, then on each change.
        item->listener.setCallback (sc->getPropertyValueTree(), propertyIds, valuetree::AsyncMode::Synchronously,
                                    [weakB, weakC] (const juce::Identifier& id, const juce::var& newValue)
        {
            auto* component = dynamic_cast<ScriptComponent*> (weakC.get());
            auto value = newValue;

            // A property can arrive without a value, for example when it is removed from the tree.
            // The component is then asked for the value that it uses in that case.
            if (component != nullptr && ! BroadcasterValues::isDefined (value))
                value = component->getScriptObjectProperty (id);

            sendAsync (weakB.get(), { juce::var (component), id.toString(), value });
        });

        listeners.push_back (std::move (item));
    }
}

juce::Identifier ScriptBroadcaster::ComponentPropertyListener::getItemType() const
{
    static const juce::Identifier id ("ComponentProperties");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::ComponentPropertyListener::getDebugChildren() const
{
    juce::Array<juce::var> children;
    const auto names = toVarArray (propertyIds);

    for (const auto& l : listeners)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("component", juce::var (l->component.get()));
        o->setProperty ("properties", names);
        children.add (juce::var (o));
    }

    return children;
}

int ScriptBroadcaster::ComponentPropertyListener::getNumInitialMessages() const
{
    return (int) listeners.size() * propertyIds.size();
}

// The messages run through all properties of the first component, then of the next. With three
// properties, index 4 is component 4 / 3 = 1 and property 4 % 3 = 1. A deleted component still
// yields a message of three values, with a null object and a void value.
juce::Array<juce::var> ScriptBroadcaster::ComponentPropertyListener::getInitialMessage (int index) const
{
    // Also keeps the division below from dividing by zero.
    if (propertyIds.isEmpty())
        return {};

    const auto componentIndex = index / propertyIds.size();

    if (! juce::isPositiveAndBelow (componentIndex, (int) listeners.size()))
        return {};

    auto* sc = dynamic_cast<ScriptComponent*> (listeners[(size_t) componentIndex]->component.get());
    const auto& id = propertyIds.getReference (index % propertyIds.size());
    auto value = sc != nullptr ? sc->getScriptObjectProperty (id) : juce::var();

    // Turns undefined into a void value, so the target gets an ordinary empty value as its third
    // argument.
    if (value.isUndefined())
        value = juce::var();

    return { juce::var (sc), id.toString(), value };
}

juce::Result ScriptBroadcaster::ComponentPropertyListener::sendCurrentStateTo (TargetBase& target)
{
    for (int i = 0; i < getNumInitialMessages(); ++i)
    {
        const auto r = target.callTarget (getInitialMessage (i));

        if (r.failed())
            return r;
    }

    return juce::Result::ok();
}

//==============================================================================
juce::Array<juce::var> ScriptBroadcaster::ComponentVisibilityListener::InternalListener::getMessage() const
{
    // Reports whether the component can really be seen: it counts as visible only if it and all
    // the components around it are. A visible button in a hidden panel gives false. The walk ends
    // at the first hidden component or at the first node that is no component, and a missing
    // property counts as visible.
    static const juce::Identifier componentType ("Component"), visibleId ("visible"), idId ("id");

    bool visible = true;

    for (auto t = tree; visible && t.isValid() && t.getType() == componentType; t = t.getParent())
        visible = visible && (bool) t.getProperty (visibleId, true);

    return { tree.getProperty (idId), visible };
}

ScriptBroadcaster::ComponentVisibilityListener::ComponentVisibilityListener (ScriptBroadcaster* b, const juce::Array<juce::var>& list,
                                                                             const Metadata& m)
    : ListenerBase (m)
{
    static const juce::Identifier visibleId ("visible");

    for (const auto& c : list)
    {
        auto* sc = dynamic_cast<ScriptComponent*> (c.getObject());

        if (sc == nullptr)
            continue;

        auto item = std::make_unique<InternalListener>();
        item->component = sc;
        // Set before the callback is installed, because the callback reads the tree through the
        // raw pointer and may run during the installation.
        item->tree = sc->getPropertyValueTree();

        // The listener sits at the top of the tree, since hiding any parent also hides this
        // component. The callback then lets through only changes of the component itself or of one
        // that contains it, and ignores siblings.
        auto root = item->tree;

        while (root.getParent().isValid())
            root = root.getParent();

        juce::WeakReference<ScriptBroadcaster> weakB (b);
        // The raw pointer stays valid in the callback: the item owns the listener that holds it,
        // and moving the unique_ptr into the list does not move the item itself.
        auto* raw = item.get();

        item->listener.setCallback (root, { visibleId }, valuetree::AsyncMode::Synchronously,
                                    [weakB, raw] (juce::ValueTree& changed, const juce::Identifier&)
        {
            if (changed == raw->tree || raw->tree.isAChildOf (changed))
                sendAsync (weakB.get(), raw->getMessage());
        });

        listeners.push_back (std::move (item));
    }
}

juce::Identifier ScriptBroadcaster::ComponentVisibilityListener::getItemType() const
{
    static const juce::Identifier id ("ComponentVisibility");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::ComponentVisibilityListener::getDebugChildren() const
{
    juce::Array<juce::var> children;

    for (const auto& l : listeners)
        children.add (juce::var (l->component.get()));

    return children;
}

juce::Array<juce::var> ScriptBroadcaster::ComponentVisibilityListener::getInitialMessage (int index) const
{
    if (! juce::isPositiveAndBelow (index, (int) listeners.size()))
        return {};

    return listeners[(size_t) index]->getMessage();
}

// Each component is reported with its present visibility, including the effect of its parents.
juce::Result ScriptBroadcaster::ComponentVisibilityListener::sendCurrentStateTo (TargetBase& target)
{
    for (const auto& l : listeners)
    {
        const auto r = target.callTarget (l->getMessage());

        if (r.failed())
            return r;
    }

    return juce::Result::ok();
}

//==============================================================================
ScriptBroadcaster::MouseEventListener::MouseEventListener (ScriptBroadcaster* b, const juce::Array<juce::var>& list,
                                                           int callbackLevel, const Metadata& m)
    : ListenerBase (m), broadcaster (b)
{
    // The broadcaster itself becomes the mouse listener of each component; this object only
    // remembers the components, so that it can take the entries back when it is destroyed.
    for (const auto& c : list)
    {
        if (auto* sc = dynamic_cast<ScriptComponent*> (c.getObject()))
        {
            components.add (sc);
            sc->addMouseListener (b, callbackLevel, {}, {}, {}, {}, (int) juce::ModifierKeys::rightButtonModifier, 0);
        }
    }
}

ScriptBroadcaster::MouseEventListener::~MouseEventListener()
{
    for (const auto& c : components)
        if (auto* sc = dynamic_cast<ScriptComponent*> (c.get()))
            ContextMenuListener::removeEntries (sc, broadcaster.get(), false);
}

// The position in the list is the level, so the order of the names must not change: "Clicks Only"
// gives 2. A name that is not listed gives -1, which the caller has to check for.
int ScriptBroadcaster::MouseEventListener::getCallbackLevel (const juce::String& name)
{
    static const juce::StringArray names { "No Callbacks", "Context Menu", "Clicks Only", "Clicks & Hover",
                                           "Clicks, Hover & Dragging", "All Callbacks" };
    return names.indexOf (name);
}

juce::Identifier ScriptBroadcaster::MouseEventListener::getItemType() const
{
    static const juce::Identifier id ("MouseEvents");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::MouseEventListener::getDebugChildren() const
{
    juce::Array<juce::var> children;

    for (const auto& c : components)
        children.add (juce::var (c.get()));

    return children;
}

//==============================================================================
ScriptBroadcaster::RoutingMatrixListener::MatrixListener::MatrixListener (ScriptBroadcaster* b, Processor* p)
    : broadcaster (b), moduleId (p->getId()), module (p)
{
    // For a module without routing the matrix stays void and no listener is added; the destructor
    // makes the same distinction by its cast.
    if (auto* routable = dynamic_cast<RoutableProcessor*> (p))
    {
        matrix = juce::var (new ScriptRoutingMatrix (b->getScriptProcessor(), p));
        routable->getMatrix().addChangeListener (this);
    }
}

ScriptBroadcaster::RoutingMatrixListener::MatrixListener::~MatrixListener()
{
    if (auto* routable = dynamic_cast<RoutableProcessor*> (module.get()))
        routable->getMatrix().removeChangeListener (this);
}

void ScriptBroadcaster::RoutingMatrixListener::MatrixListener::changeListenerCallback (SafeChangeBroadcaster*)
{
    // Taken again at each change, so a module that was renamed reports its present name. If it is
    // gone, the last known name remains.
    if (auto* p = module.get())
        moduleId = p->getId();

    // Told under the matrix's listener lock: the message goes on without it.
    sendDeferred (broadcaster.get(), getMessage());
}

juce::Identifier ScriptBroadcaster::RoutingMatrixListener::getItemType() const
{
    static const juce::Identifier id ("RoutingMatrix");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::RoutingMatrixListener::getDebugChildren() const
{
    juce::Array<juce::var> children;

    for (const auto& l : listeners)
        children.add (l->matrix);

    return children;
}

juce::Array<juce::var> ScriptBroadcaster::RoutingMatrixListener::getInitialMessage (int index) const
{
    if (! juce::isPositiveAndBelow (index, (int) listeners.size()))
        return {};

    return listeners[(size_t) index]->getMessage();
}

juce::Result ScriptBroadcaster::RoutingMatrixListener::sendCurrentStateTo (TargetBase& target)
{
    for (const auto& l : listeners)
    {
        const auto r = target.callTarget (l->getMessage());

        if (r.failed())
            return r;
    }

    return juce::Result::ok();
}

//==============================================================================
ScriptBroadcaster::ComplexDataListener::Item::Item (ScriptBroadcaster* b, Processor* module, ComplexDataUIBase* d,
                                                    int i, bool display)
    : broadcaster (b), moduleId (module->getId()), index (i), displayEvents (display), data (d)
{
    d->getUpdater().addEventListener (this);
}

ScriptBroadcaster::ComplexDataListener::Item::~Item()
{
    if (auto* d = data.get())
        d->getUpdater().removeEventListener (this);
}

// An item follows either the display position or the content of the data, not both, and drops
// events of the other kind. For the content, the event's own value is ignored and the whole data
// is sent as Base64 text, so the receiver need not know what changed.
void ScriptBroadcaster::ComplexDataListener::Item::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue)
{
    const auto isDisplayEvent = t == ComplexDataUIUpdaterBase::EventType::DisplayIndex;

    if (isDisplayEvent != displayEvents)
        return;

    auto* d = data.get();
    const auto value = displayEvents ? newValue : juce::var (d != nullptr ? d->toBase64String() : juce::String());
    // Told under the data's listener lock: the message goes on without it.
    sendDeferred (broadcaster.get(), { moduleId, index, value });
}

// Gives (module id, index, value) for a new target, with the value of the kind that this item
// follows. Data that no longer exists gives a void value in the third place.
juce::Array<juce::var> ScriptBroadcaster::ComplexDataListener::Item::getMessage() const
{
    auto* d = data.get();

    if (d == nullptr)
        return { moduleId, index, juce::var() };

    if (displayEvents)
        return { moduleId, index, (double) d->getUpdater().getLastDisplayValue() };

    return { moduleId, index, d->toBase64String() };
}

juce::Array<juce::var> ScriptBroadcaster::ComplexDataListener::getDebugChildren() const
{
    juce::Array<juce::var> children;

    for (const auto& i : items)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("processorId", i->moduleId);
        o->setProperty ("type", typeId.toString());
        o->setProperty ("index", i->index);
        children.add (juce::var (o));
    }

    return children;
}

juce::Array<juce::var> ScriptBroadcaster::ComplexDataListener::getInitialMessage (int index) const
{
    if (! juce::isPositiveAndBelow (index, (int) items.size()))
        return {};

    return items[(size_t) index]->getMessage();
}

juce::Result ScriptBroadcaster::ComplexDataListener::sendCurrentStateTo (TargetBase& target)
{
    for (const auto& i : items)
    {
        const auto r = target.callTarget (i->getMessage());

        if (r.failed())
            return r;
    }

    return juce::Result::ok();
}

//==============================================================================
ScriptBroadcaster::EqListener::InternalListener::InternalListener (ScriptBroadcaster* b, ProcessorFilterStatistics* stats,
                                                                   const juce::StringArray& types)
    : broadcaster (b), statistics (stats), eventTypes (types)
{
    // The statistics object is used without a check here and in the destructor, so it must not be
    // null and must last as long as this listener. Events of all types arrive, and the callback
    // picks out the wanted ones.
    statistics->eventBroadcaster.addListener (this, [] (InternalListener& l, const juce::String& type, const juce::var& value)
    {
        // Told while the equaliser sends: the message goes on from the message thread.
        if (l.eventTypes.contains (type))
            sendDeferred (l.broadcaster.get(), { type, value });
    }, false);
}

ScriptBroadcaster::EqListener::InternalListener::~InternalListener()
{
    // Unregistered first, so no event can reach this object after its weak references have been
    // cleared.
    statistics->eventBroadcaster.removeListener (this);
    masterReference.clear();
}

juce::Identifier ScriptBroadcaster::EqListener::getItemType() const
{
    static const juce::Identifier id ("EqListener");
    return id;
}

//==============================================================================
namespace
{
    const juce::String sampleMapChangedName ("SampleMapChanged"), samplesAddedOrRemovedName ("SamplesAddedOrRemoved"),
                       sampleChangedName ("SampleChanged");

    // The factory lives inside a function, so it is constructed on first use and does not depend
    // on the order in which static objects are initialised.
    ScriptBroadcaster::SamplemapListener::SoundObjectFactory& soundObjectFactory()
    {
        static ScriptBroadcaster::SamplemapListener::SoundObjectFactory f;
        return f;
    }
}

// Applies to all sample map listeners of the process. Setting an empty function brings back the
// standard sound object that samplePropertyChanged() makes itself.
void ScriptBroadcaster::SamplemapListener::setSoundObjectFactory (SoundObjectFactory f)
{
    soundObjectFactory() = std::move (f);
}

ScriptBroadcaster::SamplemapListener::SamplemapListenerItem::SamplemapListenerItem (ScriptBroadcaster* b, ModulatorSampler* s,
                                                                                   const juce::Array<EventType>& events)
    : broadcaster (b), sampler (s), samplerId (s->getId())
{
    // The types are 0 for the map, 1 for the number of samples and 2 for a sample property. Only
    // the last can occur several times with effect, and it fills two lists that belong together by
    // position: the property's name and the number by which the script asked for it.
    for (const auto& e : events)
    {
        mapEvents = mapEvents || e.type == 0;
        countEvents = countEvents || e.type == 1;

        if (e.type == 2)
        {
            propertyEvents = true;
            propertyIds.add (e.propertyId);
            propertyIndexes.add (e.propertyIndex);
        }
    }

    if (auto* map = s->getSampleMap())
        map->addListener (this);
}

ScriptBroadcaster::SamplemapListener::SamplemapListenerItem::~SamplemapListenerItem()
{
    // The map is reached through the sampler again, so if the sampler is gone, nothing is
    // unregistered.
    if (auto* s = dynamic_cast<ModulatorSampler*> (sampler.get()))
        if (auto* map = s->getSampleMap())
            map->removeListener (this);
}

// The common exit for all three kinds of event: sends (event name, sampler id, value) if this kind
// is watched, and otherwise nothing.
void ScriptBroadcaster::SamplemapListener::SamplemapListenerItem::sendMessage (int eventKind, const juce::var& value)
{
    // Both tables are indexed by the event kind, so their order has to match the enum: map, count,
    // property.
    static const juce::String* const names[] = { &sampleMapChangedName, &samplesAddedOrRemovedName, &sampleChangedName };
    const bool listens[] = { mapEvents, countEvents, propertyEvents };

    if (! juce::isPositiveAndBelow (eventKind, (int) numEventKinds) || ! listens[eventKind] || broadcaster == nullptr)
        return;

    sendDeferred (broadcaster.get(), { *names[eventKind], samplerId, value });
}

void ScriptBroadcaster::SamplemapListener::SamplemapListenerItem::sampleMapLoaded (PooledFileReference reference)
{
    sendMessage (sampleMapChanged, reference.getReferenceString());
}

void ScriptBroadcaster::SamplemapListener::SamplemapListenerItem::sampleMapCleared()
{
    sendMessage (sampleMapChanged, juce::String());
}

void ScriptBroadcaster::SamplemapListener::SamplemapListenerItem::sampleCountChanged()
{
    // sendMessage() tests the flag too, but testing it here saves counting the samples for nobody.
    // Position 2 of the count message is the number itself.
    if (countEvents)
        sendMessage (samplesAddedOrRemoved, getCountMessage()[2]);
}

void ScriptBroadcaster::SamplemapListener::SamplemapListenerItem::samplePropertyChanged (ModulatorSamplerSound* sound,
                                                                                        const juce::Identifier& id,
                                                                                        const juce::var& newValue)
{
    // Most of the work below creates objects, so properties that nobody watches are turned away
    // first.
    const auto index = propertyIds.indexOf (id);

    if (! propertyEvents || index == -1)
        return;

    // The object has no owner until it is wrapped in a juce::var at the end, so a return added in
    // between would leak it.
    auto* data = new juce::DynamicObject();
    auto* owner = broadcaster != nullptr ? broadcaster->getScriptProcessor() : nullptr;
    auto* s = dynamic_cast<ModulatorSampler*> (sampler.get());
    const auto& factory = soundObjectFactory();
    juce::var soundObject;

    // A factory is called even if the owner or the sampler is null and has to deal with that. The
    // standard object is made only if all three parts exist; otherwise "sound" stays void.
    if (factory != nullptr)
        soundObject = factory (owner, s, sound);
    else if (owner != nullptr && s != nullptr && sound != nullptr)
        soundObject = juce::var (new ScriptingObjects::ScriptingSamplerSound (owner, s, sound));

    data->setProperty ("sound", soundObject);
    // The number that the script used to ask for the property, not its name, so the script can
    // compare it with what it passed in.
    data->setProperty ("id", propertyIndexes[index]);
    data->setProperty ("value", newValue);
    sendMessage (sampleChanged, juce::var (data));
}

juce::Array<juce::var> ScriptBroadcaster::SamplemapListener::SamplemapListenerItem::getMapMessage() const
{
    auto* s = dynamic_cast<ModulatorSampler*> (sampler.get());
    auto* map = s != nullptr ? s->getSampleMap() : nullptr;
    return { sampleMapChangedName, samplerId, map != nullptr ? map->getReference().getReferenceString() : juce::String() };
}

// A sampler that is gone counts as having no samples.
juce::Array<juce::var> ScriptBroadcaster::SamplemapListener::SamplemapListenerItem::getCountMessage() const
{
    auto* s = dynamic_cast<ModulatorSampler*> (sampler.get());
    return { samplesAddedOrRemovedName, samplerId, s != nullptr ? SampleMapSamplerCalls::getNumSounds (s) : 0 };
}

// Accepts one event or an array of them, and all must be valid: ["SampleMapChanged", 3] gives the
// types 0 and 2, provided that there are more than three sample properties, while one unknown
// entry makes the whole result empty. An empty array gives the same empty result.
juce::Array<ScriptBroadcaster::SamplemapListener::EventType> ScriptBroadcaster::SamplemapListener::parseEventTypes (const juce::var& eventTypes)
{
    static const auto properties = ModulatorSamplerSound::getAllSampleProperties();

    juce::Array<EventType> events;
    bool failed = false;

    auto parse = [&] (const juce::var& v)
    {
        // An entry that fails is still added, which does no harm, as the whole list is discarded
        // at the end. Numbers have to be integers: 3.0 is not taken as property 3.
        EventType e;

        if (v.isString() && v.toString() == sampleMapChangedName)
            e.type = 0;
        else if (v.isString() && v.toString() == samplesAddedOrRemovedName)
            e.type = 1;
        else if ((v.isInt() || v.isInt64()) && juce::isPositiveAndBelow ((int) v, properties.size()))
            e = { 2, properties[(int) v], (int) v };
        else
            failed = true;

        events.add (e);
    };

    if (auto* a = eventTypes.getArray())
        for (const auto& e : *a)
            parse (e);
    else
        parse (eventTypes);

    return failed ? juce::Array<EventType>() : events;
}

juce::Identifier ScriptBroadcaster::SamplemapListener::getItemType() const
{
    static const juce::Identifier id ("SampleMap");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::SamplemapListener::getDebugChildren() const
{
    juce::Array<juce::var> children;

    for (const auto& i : items)
    {
        juce::Array<juce::var> names;

        if (i->mapEvents)
            names.add (sampleMapChangedName);

        if (i->countEvents)
            names.add (samplesAddedOrRemovedName);

        if (i->propertyEvents)
            names.add (sampleChangedName);

        // A single event is shown as plain text and several as an array.
        auto* o = new juce::DynamicObject();
        o->setProperty ("processorId", i->samplerId);
        o->setProperty ("events", names.size() == 1 ? names.getFirst() : juce::var (names));
        children.add (juce::var (o));
    }

    return children;
}

// Property events have no message of their own here, since they describe a change to one sample
// and not a state.
int ScriptBroadcaster::SamplemapListener::getNumInitialMessages() const
{
    int n = 0;

    for (const auto& i : items)
        n += (i->mapEvents ? 1 : 0) + (i->countEvents ? 1 : 0);

    return n;
}

juce::Array<juce::var> ScriptBroadcaster::SamplemapListener::getInitialMessage (int index) const
{
    // Per sampler the count comes before the map.
    for (const auto& i : items)
    {
        // The index is lowered only for messages that this sampler really has, as the flag is
        // tested first. With both kinds watched, index 0 returns the count; index 1 fails this
        // test, becomes 0 and returns the map.
        if (i->countEvents && index-- == 0)
            return i->getCountMessage();

        if (i->mapEvents && index-- == 0)
            return i->getMapMessage();
    }

    return {};
}

// A new target hears the map before the count here, and both values are read at the time of the
// call. Property events have nothing to repeat.
juce::Result ScriptBroadcaster::SamplemapListener::sendCurrentStateTo (TargetBase& target)
{
    for (const auto& i : items)
    {
        if (i->mapEvents)
        {
            const auto r = target.callTarget (i->getMapMessage());

            if (r.failed())
                return r;
        }

        if (i->countEvents)
        {
            const auto r = target.callTarget (i->getCountMessage());

            if (r.failed())
                return r;
        }
    }

    return juce::Result::ok();
}

} // namespace ScriptingObjects
} // namespace orvo
