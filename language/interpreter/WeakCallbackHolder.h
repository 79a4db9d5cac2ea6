#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "language/interpreter/PendingCallbackCall.h"
#include "language/interpreter/ScriptingObject.h"

#include <atomic>

namespace orvo
{

class CallableObjectHandle;

/** What engine and interface code keeps to call a script function later: it holds the function
    weakly (a recompiled script's functions are not kept alive and a call to a vanished one does
    nothing), with the expected argument count, the this-object, the engine and a copy of the
    function's captured values. It calls synchronously on the calling thread or hands a copy of
    itself to the owner's script thread pool.
*/
class WeakCallbackHolder  : public ScriptingObject
{
public:
    /** Everything a holder can call: script functions and inline functions. */
    struct CallableObject
    {
        // Holders on several threads take weak references at once: the shared pointer that
        // JUCE makes on first use must exist before.
        CallableObject()                    { masterReference.getSharedPointer (this); }
        virtual ~CallableObject();

        /** Asks the engine to call this object with the arguments; the value goes to returnValue. */
        virtual juce::Result call (OrvoJavascriptEngine* engine, const juce::var::NativeFunctionArgs& args,
                                   juce::var* returnValue) = 0;

        virtual bool isRealtimeSafe() const = 0;
        virtual bool allowRefCount() const                                  { return true; }
        virtual void storeCapturedLocals (juce::NamedValueSet&, bool)       {}
        virtual juce::String getComment() const                             { return {}; }

        /** Told by a holder which object calls it back, and under which callback id. */
        virtual void addAsSource (DebugableObjectBase* sourceObject, const juce::Identifier& callbackId)
        {
            juce::ignoreUnused (sourceObject, callbackId);
        }
        virtual juce::Identifier getCallId() const = 0;

        /** The object as a value; the functions are reference-counted objects. */
        virtual juce::ReferenceCountedObject* getAsObject() = 0;

        /** The stand-in that holders calling from other threads keep (see CallableObjectHandle),
            made on first use: not on the audio thread.
        */
        CallableObjectHandle* getHandle();

    protected:
        /** Detaches the handle, waiting for the calls in flight through it: an object whose
            members those calls use does this first of all in its destructor. Later calls
            (the base's destructor does it again) change nothing.
        */
        void detachHandle() noexcept;

    private:
        std::atomic<CallableObjectHandle*> handle { nullptr };

        JUCE_DECLARE_WEAK_REFERENCEABLE (CallableObject)
    };

    //==============================================================================
    /** The callable objects a script processor's script made (its broadcasters), held weakly:
        each adds itself when it is made and takes itself out when it goes; a compile forgets
        them all, as the new script makes its own. Any thread: the list has its own lock.
    */
    class CallableObjectManager
    {
    public:
        CallableObjectManager()
        {
            masterReference.getSharedPointer (this);

            // A listener may delete the processor (and this broadcaster) from its callback.
            callableObjectsCleared.setEnableCopyBeforeCall();
        }

        virtual ~CallableObjectManager()            { masterReference.clear(); }

        /** Adds the object unless the list holds it already. */
        void registerCallableObject (CallableObject* object);

        /** Removes every entry of the object, keeping the order of the others. */
        void deregisterCallableObject (CallableObject* object);

        /** Empties the list and tells the listeners of the broadcaster (asynchronously). */
        void clearCallableObjects();

        int getNumCallableObjects() const;

        /** The entry at the index; null past the end or once its object is gone. */
        CallableObject* getCallableObject (int index) const;

        /** Sends the number of entries left each time the list is cleared. */
        LambdaBroadcaster<int> callableObjectsCleared;

    private:
        juce::CriticalSection listLock;
        juce::Array<juce::WeakReference<CallableObject>> callableObjects;

        JUCE_DECLARE_WEAK_REFERENCEABLE (CallableObjectManager)
        JUCE_DECLARE_NON_COPYABLE (CallableObjectManager)
    };

    WeakCallbackHolder (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine, const juce::var& callback, int numExpectedArgs);
    /** The same, for a callback handed to an API object: the object keeps a weak reference to
        the function, so that the engine can reach the functions it holds.
    */
    WeakCallbackHolder (ScriptEngineOwner* owner, ApiClass* owningObject, OrvoJavascriptEngine* engine,
                        const juce::var& callback, int numExpectedArgs);

    WeakCallbackHolder (const WeakCallbackHolder& other);
    WeakCallbackHolder (WeakCallbackHolder&& other) noexcept;
    WeakCallbackHolder& operator= (WeakCallbackHolder&& other) noexcept;
    ~WeakCallbackHolder() override;

    /** Drops the engine, the function, the this-object and the stored arguments. */
    void clear();

    /** From now on the holder keeps the function alive itself. */
    void refreshFunction();

    void setHighPriority() noexcept                             { highPriority = true; }
    void setThisObjectRefCounted (const juce::var& t)           { thisObject = t; }

    /** Keeps a weak reference to the object as "this" when it is a debuggable object, else
        none. A this-value set with setThisObjectRefCounted() comes first.
    */
    void setThisObject (juce::ReferenceCountedObject* o);

    /** The this-value when it holds an object, else the weakly held object while it exists,
        else undefined.
    */
    juce::var getThisObject() const;

    /** Whether the function and its owner still exist, so that a call would reach them. */
    bool isCallable() const noexcept            { return weakCallback.get() != nullptr && getScriptProcessor() != nullptr; }

    /** The engine the function runs in, while it exists. */
    OrvoJavascriptEngine* getEngine() const noexcept            { return engineToUse.get(); }

    /** True when the value is the very callable object the holder refers to. */
    bool matches (const juce::var& v) const;

    /** Calls the function on the calling thread. A vanished engine clears the holder and gives
        ok; a vanished function gives the last result.
    */
    juce::Result callSync (const juce::var* arguments, int numArgs, juce::var* returnValue = nullptr);
    juce::Result callSyncWithArgumentList (const juce::var::NativeFunctionArgs& args, juce::var* returnValue = nullptr);

    /** Hands a copy of the holder with the arguments to the owner's script thread pool. On an
        audio thread, and when the pool refuses, the call waits in one of the slots the holder
        and its copies share (PendingCallbackCall) until the owner queues it, in the order the
        calls came: an audio thread neither allocates nor releases anything here. A call the
        slots cannot carry there is refused and counted for the owner to report.
    */
    void call (const juce::Array<juce::var>& arguments);

    /** call() with one value (a text too) as the whole argument list, the this-value void. */
    void callWithOneArgument (const juce::var& value)          { callWithArgumentArray (&value, 1); }

    /** call() with the values as the argument list, without building a list of them. */
    void callWithArgumentArray (const juce::var* values, int numValues);

    /** Names the object that calls this function back. With the deferred flag the engine keeps
        the source for its debug views. Nothing happens once the function is gone.
    */
    void registerSource (DebugableObjectBase* sourceObject, const juce::Identifier& callbackId, bool deferred);

    juce::Identifier getSourceId() const noexcept               { return sourceId; }

    /** A debug entry that shows the function under "%PARENT%." and the name, of the callback
        category; an empty constant entry once the function is gone.
    */
    DebugInformationBase::Ptr createDebugObject (const juce::String& name) const;

    juce::int64 getCallNumber() const noexcept                  { return callNumber; }
    int getNumExpectedArgs() const noexcept                     { return numExpectedArgs; }

    /** The process-wide counter the call numbers come from; several threads draw from it. */
    static std::atomic<juce::int64>& getCallCounter() noexcept;

private:
    friend class PendingCallbackCall;

    /** A holder made for a waiting call, which fills it: it has no slots of its own. */
    struct WithoutPendingCalls {};
    WeakCallbackHolder (ScriptEngineOwner* owner, WithoutPendingCalls);

    /** Calls the function with the arguments a call() stored in this copy. */
    juce::Result callWithStoredArguments()      { return callSync (args.getRawDataPointer(), args.size()); }

    /** Lets the call wait in the shared slots, listed with the owner. Audio-thread safe. */
    void keepForOwner (ScriptEngineOwner& owner, const juce::var* arguments, int numArguments) noexcept;

    juce::Identifier sourceId;
    juce::int64 callNumber = 0;
    bool highPriority = false;
    int numExpectedArgs = 0;
    juce::Result lastResult = juce::Result::ok();
    juce::Array<juce::var> args;
    juce::var anonymousFunctionRef;
    juce::NamedValueSet capturedLocals;
    juce::WeakReference<CallableObject> weakCallback;
    juce::var thisObject;
    juce::WeakReference<DebugableObjectBase> weakThisObject;
    juce::WeakReference<OrvoJavascriptEngine> engineToUse;

    // shared with the copies: where the calls of this callback wait for the owner
    PendingCallbackCall::Ptr pendingCall;
};

} // namespace orvo
