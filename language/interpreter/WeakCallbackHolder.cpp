/*
 * Keeps a weakly held script function callable from engine code and carries calls to it at once or
 * later. callSync() goes straight to the function on the calling thread. call() ends in
 * callWithArgumentArray(), which queues a copy of the holder with the arguments at the owner or
 * leaves them in the shared slots; the queued copy then runs through callSync() too. The weak
 * references are read at the moment of the call, so a function or engine that vanished in between
 * turns it into nothing. The manager at the end keeps a locked list of weakly held callable
 * objects.
 */
#include "language/interpreter/WeakCallbackHolder.h"
#include "language/interpreter/CallableObjectHandle.h"
#include "language/interpreter/debug/LambdaValueInformation.h"

namespace orvo
{

namespace
{
    // A value that holds no object gives the cast a null pointer, which comes back as null, so any
    // script value may be handed in.
    WeakCallbackHolder::CallableObject* getCallable (const juce::var& v)
    {
        return dynamic_cast<WeakCallbackHolder::CallableObject*> (v.getObject());
    }
}

//==============================================================================
WeakCallbackHolder::CallableObject::~CallableObject()
{
    // The order matters: detaching waits for the calls in flight, then the count that getHandle()
    // took is given back, and only then do the weak references go null. Others may still hold the
    // handle, which lives on detached.
    detachHandle();

    if (auto* h = handle.exchange (nullptr))
        h->decReferenceCount();

    masterReference.clear();
}

CallableObjectHandle* WeakCallbackHolder::CallableObject::getHandle()
{
    if (auto* existing = handle.load())
        return existing;

    // Two threads may ask first at once: one handle wins, the other is given back.
    CallableObjectHandle::Ptr made (new CallableObjectHandle (*this));
    CallableObjectHandle* expected = nullptr;

    if (handle.compare_exchange_strong (expected, made.get()))
    {
        // The atomic pointer owns a count of its own: made holds 1, this makes it 2, and 1 is left
        // when made goes out of scope. The destructor gives that one back.
        made->incReferenceCount();
        return made.get();
    }

    // The failed exchange has written the winner's pointer into expected; the handle made here
    // goes with its last reference.
    return expected;
}

void WeakCallbackHolder::CallableObject::detachHandle() noexcept
{
    if (auto* h = handle.load())
        h->detach();
}

//==============================================================================
std::atomic<juce::int64>& WeakCallbackHolder::getCallCounter() noexcept
{
    // callWithArgumentArray() increments before it reads, so the first number handed out is 1 and
    // 0 can mean a holder without a number.
    static std::atomic<juce::int64> counter { 0 };
    return counter;
}

WeakCallbackHolder::WeakCallbackHolder (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine,
                                        const juce::var& callback, int numExpectedArgs_)
    : ScriptingObject (owner), numExpectedArgs (numExpectedArgs_), engineToUse (engine),
      pendingCall (new PendingCallbackCall())
{
    if (auto* c = getCallable (callback))
    {
        weakCallback = c;
        // The captured values are taken now, with the flag true; callSyncWithArgumentList() passes
        // the same set back with false before it calls, unless the set is empty.
        c->storeCapturedLocals (capturedLocals, true);

        // The holder's argument is the function's only owner: an anonymous function passed
        // directly, which must stay alive for the holder.
        if (callback.getObject()->getReferenceCount() == 1)
            anonymousFunctionRef = callback;
    }
}

WeakCallbackHolder::WeakCallbackHolder (ScriptEngineOwner* owner, ApiClass* owningObject, OrvoJavascriptEngine* engine,
                                        const juce::var& callback, int numExpectedArgs_)
    : WeakCallbackHolder (owner, engine, callback, numExpectedArgs_)
{
    if (owningObject != nullptr)
        owningObject->addDebugReference (callback);
}

void WeakCallbackHolder::registerSource (DebugableObjectBase* sourceObject, const juce::Identifier& callbackId, bool deferred)
{
    auto* c = weakCallback.get();

    if (c == nullptr)
        return;

    sourceId = callbackId;

    if (deferred)
        if (auto* e = engineToUse.get())
            e->addDebugRegistration (sourceObject);

    c->addAsSource (sourceObject, callbackId);
}

DebugInformationBase::Ptr WeakCallbackHolder::createDebugObject (const juce::String& name) const
{
    auto* c = weakCallback.get();

    if (c == nullptr)
        return new DebugInformation (DebugInformation::Constants);

    // The entry may outlive the function, so the lambda keeps a weak reference and looks again
    // whenever it is run; a vanished function then shows as a void value.
    juce::WeakReference<CallableObject> weakC (c);

    auto f = [weakC]() -> juce::var
    {
        auto* callable = weakC.get();
        return callable != nullptr ? juce::var (callable->getAsObject()) : juce::var();
    };

    return new LambdaValueInformation (f, "%PARENT%." + name, {}, DebugInformation::Callback, {});
}

// A copy refers to the same function, engine and slots and takes its own share in the this-value
// and an anonymous function, so a queued copy can outlive the holder it came from.
WeakCallbackHolder::WeakCallbackHolder (const WeakCallbackHolder& other)
    : ScriptingObject (other.getScriptProcessor()), sourceId (other.sourceId),
      callNumber (other.callNumber), highPriority (other.highPriority), numExpectedArgs (other.numExpectedArgs),
      args (other.args), anonymousFunctionRef (other.anonymousFunctionRef), capturedLocals (other.capturedLocals),
      weakCallback (other.weakCallback), thisObject (other.thisObject), weakThisObject (other.weakThisObject),
      engineToUse (other.engineToUse), pendingCall (other.pendingCall)
{
}

WeakCallbackHolder::WeakCallbackHolder (WeakCallbackHolder&& other) noexcept
    : ScriptingObject (other.getScriptProcessor()), sourceId (other.sourceId),
      callNumber (other.callNumber), highPriority (other.highPriority), numExpectedArgs (other.numExpectedArgs),
      anonymousFunctionRef (other.anonymousFunctionRef), capturedLocals (other.capturedLocals),
      weakCallback (other.weakCallback), thisObject (other.thisObject), weakThisObject (other.weakThisObject),
      engineToUse (other.engineToUse), pendingCall (other.pendingCall)
{
    // Only the arguments are exchanged. Everything else was copied, so the moved-from holder still
    // refers to the function.
    args.swapWith (other.args);
}

WeakCallbackHolder& WeakCallbackHolder::operator= (WeakCallbackHolder&& other) noexcept
{
    callNumber = other.callNumber;
    highPriority = other.highPriority;
    numExpectedArgs = other.numExpectedArgs;
    anonymousFunctionRef = other.anonymousFunctionRef;
    capturedLocals = other.capturedLocals;
    weakCallback = other.weakCallback;
    thisObject = other.thisObject;
    weakThisObject = other.weakThisObject;
    engineToUse = other.engineToUse;
    pendingCall = other.pendingCall;
    args.swapWith (other.args);
    return *this;
}

WeakCallbackHolder::~WeakCallbackHolder()
{
    clear();
}

// The captured values and the shared slots stay. Afterwards isCallable() is false and callSync()
// gives ok without calling anything.
void WeakCallbackHolder::clear()
{
    engineToUse = nullptr;
    weakCallback = nullptr;
    thisObject = juce::var();
    weakThisObject = nullptr;
    args.clear();
    anonymousFunctionRef = juce::var();
}

void WeakCallbackHolder::setThisObject (juce::ReferenceCountedObject* o)
{
    weakThisObject = dynamic_cast<DebugableObjectBase*> (o);
}

juce::var WeakCallbackHolder::getThisObject() const
{
    if (thisObject.isObject())
        return thisObject;

    // The weak reference is to the debuggable base, so a cast across leads back to the
    // reference-counted object that a value can hold.
    if (auto* o = dynamic_cast<juce::ReferenceCountedObject*> (weakThisObject.get()))
        return juce::var (o);

    return juce::var::undefined();
}

void WeakCallbackHolder::refreshFunction()
{
    // An object that refuses reference counting stays weakly held, and a vanished one leaves the
    // earlier reference as it is.
    if (auto* c = weakCallback.get())
        if (c->allowRefCount())
            anonymousFunctionRef = juce::var (c->getAsObject());
}

bool WeakCallbackHolder::matches (const juce::var& v) const
{
    auto* c = getCallable (v);
    // Without the null test, a value that is no callable would match a holder whose function is
    // gone, as both pointers are null.
    return c != nullptr && c == weakCallback.get();
}

juce::Result WeakCallbackHolder::callSync (const juce::var* arguments, int numArgs, juce::var* returnValue)
{
    // The argument bundle only refers to the this-value, so this local has to live until the call
    // returns.
    const auto t = getThisObject();
    return callSyncWithArgumentList (juce::var::NativeFunctionArgs (t, arguments, numArgs), returnValue);
}

juce::Result WeakCallbackHolder::callSyncWithArgumentList (const juce::var::NativeFunctionArgs& a, juce::var* returnValue)
{
    auto* engine = engineToUse.get();

    if (engine == nullptr || engine->getRootObject() == nullptr)
    {
        clear();
        return juce::Result::ok();
    }

    auto* c = weakCallback.get();

    if (c == nullptr)
        return lastResult;

    if (capturedLocals.size() > 0)
        c->storeCapturedLocals (capturedLocals, false);

    return c->call (engine, a, returnValue);
}

WeakCallbackHolder::WeakCallbackHolder (ScriptEngineOwner* owner, WithoutPendingCalls)
    : ScriptingObject (owner)
{
}

void WeakCallbackHolder::call (const juce::Array<juce::var>& arguments)
{
    callWithArgumentArray (arguments.getRawDataPointer(), arguments.size());
}

void WeakCallbackHolder::callWithArgumentArray (const juce::var* arguments, int numArguments)
{
    auto* owner = getScriptProcessor();

    if (weakCallback.get() == nullptr || owner == nullptr)
        return;

    // A null pointer counts as an empty list whatever the number says, and a negative number as
    // zero.
    numArguments = arguments != nullptr ? juce::jmax (0, numArguments) : 0;

    // The number is drawn at the first call and kept, so later calls and copies of this holder
    // carry the same one.
    if (callNumber == 0)
        callNumber = ++getCallCounter();

    // An audio thread neither allocates nor releases: the call waits in a slot made with the
    // holder, and the owner hands it on from another thread.
    if (owner->isOnAudioThread())
    {
        keepForOwner (*owner, arguments, numArguments);
        return;
    }

    try
    {
        // The job captures a shared pointer, so copying the job does not copy the holder. The copy
        // owns its arguments, since the caller's may be gone when the job runs.
        auto copy = std::make_shared<WeakCallbackHolder> (*this);
        copy->args.addArray (arguments, numArguments);
        copy->callNumber = callNumber;

        if (! owner->addCallbackJob ([copy] { return copy->callWithStoredArguments(); }, highPriority))
            keepForOwner (*owner, arguments, numArguments);
    }
    catch (const juce::String&)
    {
    }
}

void WeakCallbackHolder::keepForOwner (ScriptEngineOwner& owner, const juce::var* arguments, int numArguments) noexcept
{
    // A holder made for a waiting call has no slots and keeps nothing. The owner is told only when
    // the slots took the call.
    if (auto* pending = pendingCall.get())
        if (pending->keep (*this, arguments, numArguments, highPriority))
            owner.addWaitingCallback (*pending);
}

//==============================================================================
void WeakCallbackHolder::CallableObjectManager::registerCallableObject (CallableObject* object)
{
    if (object == nullptr)
        return;

    const juce::ScopedLock sl (listLock);

    // Entries of vanished objects read as null and never equal the object, so they do not count as
    // a duplicate.
    for (const auto& entry : callableObjects)
        if (entry.get() == object)
            return;

    callableObjects.add (object);
}

void WeakCallbackHolder::CallableObjectManager::deregisterCallableObject (CallableObject* object)
{
    // Going backwards, a removal moves only entries already looked at: from A, B, A the last goes,
    // then the first, and B is left. An entry matches only while its weak reference resolves, so
    // an object must take itself out before that reference is cleared.
    const juce::ScopedLock sl (listLock);

    // The array's removal shrinks its storage once less than half is in use, to no fewer
    // than eight entries.
    for (int i = callableObjects.size(); --i >= 0;)
        if (callableObjects.getReference (i).get() == object)
            callableObjects.remove (i);
}

void WeakCallbackHolder::CallableObjectManager::clearCallableObjects()
{
    {
        const juce::ScopedLock sl (listLock);
        callableObjects.clear();
    }

    // Sent once the lock is released; 0 is the number of entries left.
    callableObjectsCleared.sendMessage (juce::sendNotificationAsync, 0);
}

int WeakCallbackHolder::CallableObjectManager::getNumCallableObjects() const
{
    // Entries whose object is gone still count, so getCallableObject() can give null for an index
    // below this number.
    const juce::ScopedLock sl (listLock);
    return callableObjects.size();
}

WeakCallbackHolder::CallableObject* WeakCallbackHolder::CallableObjectManager::getCallableObject (int index) const
{
    // The lock covers the look-up only; the caller has to see that the object lives while the
    // pointer is used.
    const juce::ScopedLock sl (listLock);
    return juce::isPositiveAndBelow (index, callableObjects.size()) ? callableObjects.getReference (index).get() : nullptr;
}

} // namespace orvo
