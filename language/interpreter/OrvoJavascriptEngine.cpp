/*
 * Runs scripts for their owner and turns what a run throws into a juce::Result. The constructor
 * fills the root object with the built-in classes; execute() compiles, and entry points such as
 * callFunction() and executeCallback() then open a Scope on that root under a deadline. The host
 * sets a callback's arguments first, runs it by index, and the run's values go to the debug view
 * before they are reset. Debug lookups read the list that rebuildDebugInformation() makes, or
 * evaluate a token where the list has no entry. On destruction the shutdown listeners are told
 * before the root is emptied.
 */
#include "language/interpreter/parser/ScriptParser.h"
#include "language/interpreter/builtins/ArrayClass.h"
#include "language/interpreter/builtins/MathClass.h"
#include "language/interpreter/builtins/StringClass.h"
#include "language/interpreter/builtins/RectangleDynamicObject.h"
#include "language/interpreter/debug/DebugHelpers.h"
#include "language/interpreter/debug/DynamicDebugableObjectWrapper.h"
#include "language/interpreter/ValueNesting.h"
#include "engine/foundation/variant/ObjectWithJSONConverter.h"
#include "engine/main_controller/MainController.h"

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

bool ScriptEngineOwner::isOnAudioThread() const
{
    return false;
}

//==============================================================================
struct OrvoJavascriptEngine::ShutdownListenerList
{
    // Takes the listener off the list and returns only when no other thread is inside its
    // scriptEngineShuttingDown(), so the caller may delete it afterwards. When the telling thread
    // itself calls this, from within that callback, it returns at once: waiting for its own call
    // to end would never finish.
    void remove (ShutdownListener* listener)
    {
        for (;;)
        {
            {
                const juce::ScopedLock sl (lock);
                listeners.removeAllInstancesOf (listener);

                // A listener being told on another thread is still in use there: its end waits.
                if (beingTold != listener || tellingThread == juce::Thread::getCurrentThreadId())
                    return;
            }

            // The lock has been released by the end of the inner block, which lets
            // tellShutdownListeners() take it and reset beingTold. Waiting with the lock held
            // would block both threads.
            juce::Thread::yield();
        }
    }

    // Guards the four fields below, which the thread that shuts the engine down shares with
    // threads that delete listeners.
    juce::CriticalSection lock;
    juce::Array<ShutdownListener*> listeners;
    // Set when shutdown has found the list empty; from then on addShutdownListener() ignores what
    // it is given.
    bool done = false;
    // The listener whose callback is running, or null between two calls. It is already off the
    // list by then, so this is the one trace that a remove() on another thread can wait for.
    ShutdownListener* beingTold = nullptr;
    // Has a meaning only while beingTold is set; it is not reset after a call.
    juce::Thread::ThreadID tellingThread = {};
};

OrvoJavascriptEngine::OrvoJavascriptEngine (ScriptEngineOwner* o)
    : maximumExecutionTime (15.0), owner (o), root (new RootObject (this)), unneededScope (new juce::DynamicObject())
{
    // Callback holders on several threads take weak references to the engine at once; JUCE
    // makes the shared pointer on first use, which must therefore happen here.
    masterReference.getSharedPointer (this);
    // Shared with the listeners: each one that is added keeps this pointer, so it can still lock
    // the list and remove itself after the engine has gone.
    shutdownList = std::make_shared<ShutdownListenerList>();

    // An engine without an owner, or whose owner has no main controller, runs without setting a
    // preprocessor here.
    if (auto* mc = o != nullptr ? o->getMainControllerForScripts() : nullptr)
        preprocessor = mc->getScriptPreprocessor();

    root->preprocessor = preprocessor;

    auto* objectClass = new juce::DynamicObject();
    objectClass->setMethod ("dump", [] (const juce::var::NativeFunctionArgs&) { return juce::var::undefined(); });
    objectClass->setMethod ("clone", [] (const juce::var::NativeFunctionArgs& a)
    {
        // The check has to come before clone(), which recurses into nested objects and arrays and
        // would not end on a value that contains itself.
        ValueNesting::throwUnlessTree (a.thisObject);
        return a.thisObject.clone();
    });
    registerNativeObject ("Object", objectClass);
    registerNativeObject ("Array", new RootObject::ArrayClass());
    registerNativeObject ("String", new RootObject::StringClass());
    registerApiClass (new RootObject::MathClass());
    root->setMethod ("Rectangle", RectangleDynamicObject::create);

    auto* jsonClass = new juce::DynamicObject();
    jsonClass->setMethod ("stringify", [] (const juce::var::NativeFunctionArgs& a)
    {
        // Without an argument the text is built from undefined; the argument array must not be
        // read then.
        auto v = a.numArguments > 0 ? a.arguments[0] : juce::var::undefined();

        // The shared globals change on other threads while the text is built: it is built from a copy.
        if (auto* g = GlobalVariableObject::getFrom (v))
        {
            juce::DynamicObject::Ptr copy (new juce::DynamicObject());
            copy->getProperties() = g->getPropertiesCopy();
            // v takes a reference of its own, so the copy outlives this block.
            v = juce::var (copy.get());
        }

        ValueNesting::throwUnlessTree (v);
        return juce::var (juce::ObjectWithJSONConverter::toJSONText (v, false, 15));
    });
    registerNativeObject ("JSON", jsonClass);

    // Offers the root's own two functions under a second name. They are read at this moment, so
    // the root must have them by now; replacing them on the root later does not change Integer.
    auto* integerClass = new juce::DynamicObject();
    integerClass->setProperty ("parseInt", root->getProperty ("parseInt"));
    integerClass->setProperty ("parseFloat", root->getProperty ("parseFloat"));
    registerNativeObject ("Integer", integerClass);
}

// Empties the list one listener at a time, in the order they were added. With A and B on the list,
// A is taken off and called; if that call deletes B, B removes itself, the next turn finds an
// empty list and the loop ends without touching B.
void OrvoJavascriptEngine::tellShutdownListeners()
{
    // The lock is not held during a call: a listener may wait for a thread (a background
    // task's run) that deletes another listener meanwhile, and that deletion takes the lock.
    auto& list = *shutdownList;

    for (;;)
    {
        ShutdownListener* next = nullptr;

        {
            const juce::ScopedLock sl (list.lock);

            // One at a time off the list: a listener that a call deletes is no longer in it,
            // and one added meanwhile (an object made by a run that is ending) is told too.
            if (list.listeners.isEmpty())
            {
                // Set under the same lock that saw the list empty. A listener added from another
                // thread is therefore either on the list in time to be told, or finds done set and
                // is not registered; none can be added and then missed.
                list.done = true;
                break;
            }

            next = list.listeners.removeAndReturn (0);
            list.beingTold = next;
            list.tellingThread = juce::Thread::getCurrentThreadId();
        }

        // next must not be used after this call, as the callback may have deleted the listener.
        next->scriptEngineShuttingDown();

        // Resetting beingTold ends the wait of a remove() that is looping for this listener on
        // another thread.
        const juce::ScopedLock sl (list.lock);
        list.beingTold = nullptr;
    }
}

OrvoJavascriptEngine::~OrvoJavascriptEngine()
{
    // Comes first, while the root and its special data are still complete, since a listener may
    // wait here for a script run that is still using them.
    tellShutdownListeners();

    shut = true;
    autocompleteBroadcaster.cancelPendingMessages();
    // Sent synchronously, after pending messages were dropped: an asynchronous one could arrive
    // when the engine no longer exists.
    autocompleteBroadcaster.sendMessage (juce::sendNotificationSync, false);
    root->moveDeadline (0);

    // Has to happen before releaseProperties(), because the object is found through the root's
    // "Content" property.
    if (auto* content = dynamic_cast<EngineBoundContent*> (root->getProperty ("Content").getDynamicObject()))
        content->resetComponentValues();

    // The contents are let go of while the root itself is still alive, as the special data keeps a
    // plain pointer to it. The engine's hold on the root is dropped last.
    root->releaseProperties();
    root->getSpecialData().clear();
    root->clear();
    root->clearFunctionScopes();
    root = nullptr;
    breakpointListeners.clear();
    debugWatchers.clear();
    debugRegistrations.clear();
    // From here on weak references to the engine read as null. Until this point, objects released
    // with the root could still reach the engine through theirs.
    masterReference.clear();
    unneededScope = nullptr;
    preprocessor = nullptr;
}

// Adding the same listener twice keeps one entry. Once shutdown has finished, neither the list nor
// the listener's own pointer changes, so a listener that never belonged to a list has nothing to
// remove later.
void OrvoJavascriptEngine::addShutdownListener (ShutdownListener* listener)
{
    const juce::ScopedLock sl (shutdownList->lock);

    // A listener belongs to one engine.
    jassert (listener->shutdownList == nullptr || listener->shutdownList == shutdownList);

    if (! shutdownList->done)
    {
        shutdownList->listeners.addIfNotAlreadyThere (listener);
        listener->shutdownList = shutdownList;
    }
}

void OrvoJavascriptEngine::removeShutdownListener (ShutdownListener* listener)
{
    shutdownList->remove (listener);
}

// Does nothing for a listener that was never added. Otherwise it may block until a callback on
// another thread has returned, so the caller must not hold a lock that this callback needs.
void OrvoJavascriptEngine::ShutdownListener::stopListeningForShutdown()
{
    if (shutdownList != nullptr)
        shutdownList->remove (this);
}

//==============================================================================
int OrvoJavascriptEngine::getNumDebugObjects() const
{
    return root->getSpecialData().getNumDebugObjects();
}

DebugInformationBase::Ptr OrvoJavascriptEngine::getDebugInformationAt (int index) const
{
    return root->getSpecialData().getDebugInformation (index);
}

// Makes the new list first, then tells the watchers and lastly the autocomplete listeners, so both
// find the new entries. Everything runs on the calling thread before this returns.
void OrvoJavascriptEngine::rebuildDebugInformation()
{
    auto& data = root->getSpecialData();
    data.createDebugInformation (root.get());

    // The watchers work on a copy, so the list's lock is not held while their callbacks run.
    const auto list = data.getDebugInformationList();

    for (auto& w : debugWatchers)
    {
        auto* obj = w.object.get();

        // A watcher whose object reads as null is passed over but stays registered.
        if (obj == nullptr)
            continue;

        // An object without an entry in the new list gets no call this time; its watcher is tried
        // again at the next rebuild.
        if (auto entry = DebugHelpers::getDebugInformation (list, obj))
            w.callback (entry);
    }

    // The flag is true after a rebuild and false when the list was cleared or the engine is going
    // away.
    autocompleteBroadcaster.sendMessage (juce::sendNotificationSync, true);
}

void OrvoJavascriptEngine::clearDebugInformation()
{
    root->getSpecialData().clearDebugInformation();
    autocompleteBroadcaster.sendMessage (juce::sendNotificationSync, false);
}

void OrvoJavascriptEngine::addDebugRegistration (DebugableObjectBase* source)
{
    if (source != nullptr)
        debugRegistrations.addIfNotAlreadyThere (source);
}

// A null object or an empty callback is ignored. Duplicates are kept: an object added twice has
// two callbacks called at each rebuild.
void OrvoJavascriptEngine::addDebugWatcher (DebugableObjectBase* object, const DebugWatcherCallback& callback)
{
    if (object != nullptr && callback != nullptr)
        debugWatchers.push_back ({ object, callback });
}

RootObject* OrvoJavascriptEngine::getRootObject() noexcept    { return root.get(); }

// The parser reads this flag, so it has to be set before the code is compiled; code that is
// already compiled stays as it is.
void OrvoJavascriptEngine::setKeepsConsoleCalls (bool shouldKeep) noexcept
{
    root->getSpecialData().keepsConsoleCalls = shouldKeep;
}

//==============================================================================
void OrvoJavascriptEngine::registerNativeObject (const juce::Identifier& name, juce::DynamicObject* object)
{
    // The plain pointer becomes a juce::var, which takes a reference: the root then keeps the
    // object alive, and the caller must not delete it. Registering a name again replaces the
    // earlier object.
    root->setProperty (name, object);
}

void OrvoJavascriptEngine::registerApiClass (ApiClass* apiClass)
{
    // The two arrays are filled together so that one index means the same class in both; adding to
    // or removing from one alone would shift the names against the objects. Names already present
    // are not checked for.
    root->getSpecialData().apiClasses.add (apiClass);
    root->getSpecialData().apiIds.add (apiClass->getObjectName());
}

void OrvoJavascriptEngine::registerGlobalStorage (GlobalVariableObject* globalObject)
{
    // The object is reachable in two ways: scripts find it as the root's "Globals" property,
    // native code through the special data. Both have to be set to the same object.
    root->setProperty ("Globals", globalObject);
    root->getSpecialData().globals = globalObject;

    // A freed old value may be a list nested deeper than the destructors' recursion allows.
    if (globalObject != nullptr)
        globalObject->setValueReleaser (&ValueNesting::release);
}

// The order of these calls matters: the first callback registered gets index 0, the next 1, and
// executeCallback() and setCallbackParameter() address them by that index.
void OrvoJavascriptEngine::registerCallbackName (const juce::Identifier& name, int numArgs, double bufferTime)
{
    root->getSpecialData().callbacks.add (new RootObject::Callback (name, numArgs, bufferTime));
}

//==============================================================================
OrvoJavascriptEngine::ScopedCallbackDeadline::ScopedCallbackDeadline (OrvoJavascriptEngine& e) noexcept
    // Started at the first loop turn or call: a callback without either reads no clock.
    : root (*e.root), armedHere (root.armCallbackDeadline (e.callbackTimeLimitMs.load (std::memory_order_relaxed)))
{
}

OrvoJavascriptEngine::ScopedCallbackDeadline::~ScopedCallbackDeadline()
{
    // A guard that did not arm the deadline leaves it alone. Were it disarmed here regardless, a
    // call nested in a running callback would take away the limit of the callback around it.
    if (armedHere)
        root.disarmDeadline();
}

// Compiles and runs the code. Script errors, strings and breakpoints come back as a failed result,
// while exceptions of other types pass through. callbackId serves just to label the breakpoint
// message and falls back to "onInit" when it is null.
juce::Result OrvoJavascriptEngine::execute (const juce::String& code, bool isOnInit, const juce::Identifier& callbackId)
{
    const auto id = callbackId.isNull() ? juce::Identifier ("onInit") : callbackId;

    // The compilation runs under the time limit, so that a script that never ends can't keep
    // the audio suspended for good. Callbacks have a limit of their own (executeCallback()).
    // A compile may run inside another one on the same thread: the outer deadline comes back.
    const RootObject::ScopedDeadline deadline (*root, maximumExecutionTime, compiling || isOnInit);

    try
    {
        root->execute (code, isOnInit);
    }
    catch (const juce::String& error)
    {
        return juce::Result::fail (error);
    }
    catch (const RootObject::Error& e)
    {
        // The message is passed on as it stands, whereas the call methods below send it through
        // formatErrorMessage() with the function's name.
        return juce::Result::fail (e.errorMessage);
    }
    catch (const Breakpoint& hit)
    {
        // A breakpoint is an exception, so the script has already been unwound by now and will not
        // go on from there. The locals are copied to the root before the message goes out, so that
        // a listener finds them.
        auto bp = hit;
        root->copyBreakpointLocalScopeToRoot (bp);
        sendBreakpointMessage (bp.index);
        return juce::Result::fail (root->formatErrorMessage (RootObject::createBreakpointError (bp), id.toString()));
    }

    return juce::Result::ok();
}

// Evaluates an expression in the root. A failure returns undefined, which an expression can also
// yield by itself: a caller that has to tell the two apart must pass a result.
juce::var OrvoJavascriptEngine::evaluate (const juce::String& code, juce::Result* result)
{
    if (result != nullptr)
        *result = juce::Result::ok();

    const RootObject::ScopedDeadline deadline (*root, maximumExecutionTime, compiling);

    try
    {
        return root->evaluate (code);
    }
    catch (const juce::String& error)
    {
        if (result != nullptr) *result = juce::Result::fail (error);
    }
    catch (const RootObject::Error& e)
    {
        if (result != nullptr) *result = juce::Result::fail (root->formatErrorMessage (e, "eval"));
    }
    catch (const Breakpoint& bp)
    {
        // An expression of the debugger: its breakpoint is only told, neither captured nor reported.
        if (result != nullptr) *result = juce::Result::fail (root->formatErrorMessage (RootObject::createBreakpointError (bp), "eval"));
    }

    return juce::var::undefined();
}

// Looks the function up by name in a scope without a parent, so the search starts at the root. The
// result is set to ok before the call and changes only when something is thrown.
juce::var OrvoJavascriptEngine::callFunction (const juce::Identifier& function, const juce::var::NativeFunctionArgs& args,
                                              juce::Result* result)
{
    juce::var returnVal = juce::var::undefined();

    if (result != nullptr)
        *result = juce::Result::ok();

    const ScopedCallbackDeadline deadline (*this);

    try
    {
        RootObject::Scope (nullptr, root.get(), root.get()).findAndInvokeMethod (function, args, returnVal);
    }
    catch (const juce::String& error)
    {
        if (result != nullptr) *result = juce::Result::fail (error);
    }
    catch (const RootObject::Error& e)
    {
        if (result != nullptr) *result = juce::Result::fail (root->formatErrorMessage (e, function.toString()));
    }
    catch (const Breakpoint& bp)
    {
        // Ends the call as a failure, without telling the breakpoint listeners.
        if (result != nullptr) *result = juce::Result::fail (root->formatErrorMessage (RootObject::createBreakpointError (bp), function.toString()));
        returnVal = juce::var::undefined();
    }

    return returnVal;
}

// Calls a function value that native code holds, either a function object or an inline function.
// Any other value returns undefined without an error. What the script throws passes to the caller;
// callExternalFunction() is the variant that catches it.
juce::var OrvoJavascriptEngine::callExternalFunctionRaw (juce::var function, const juce::var::NativeFunctionArgs& args)
{
    // Counts the calls in progress through a local object, so that the count also goes down when
    // the function throws. It is atomic because calls may run on several threads.
    struct Pending
    {
        explicit Pending (std::atomic<int>& c) noexcept : count (c)    { ++count; }
        ~Pending()                                                    { --count; }
        std::atomic<int>& count;
    } pending { numExternalCallsRunning };

    const ScopedCallbackDeadline deadline (*this);

    if (auto* fo = dynamic_cast<RootObject::FunctionObject*> (function.getObject()))
        return fo->invoke (RootObject::Scope (nullptr, root.get(), root.get()), args);

    if (auto* f = dynamic_cast<RootObject::InlineFunction::Object*> (function.getObject()))
    {
        juce::var previousThis;
        // An undefined or void thisObject means the caller gave none, and the root's current one
        // is left in place.
        const bool hasThis = ! (args.thisObject.isUndefined() || args.thisObject.isVoid());

        if (hasThis)
        {
            // An inline function is not handed `this` with its arguments but finds it in the root.
            // The value of the call around this one is kept so that it can be put back afterwards.
            previousThis = root->getCurrentThisObject();
            root->setCurrentThisObject (args.thisObject);
        }

        auto result = f->performDynamically (RootObject::Scope (nullptr, root.get(), root.get()), args.arguments, args.numArguments);

        if (hasThis && ! (previousThis.isUndefined() || previousThis.isVoid()))
            root->setCurrentThisObject (previousThis);

        return result;
    }

    return juce::var::undefined();
}

// For callers that can't take script exceptions: strings, script errors and breakpoints become a
// failed result and an undefined return value. Passing no result drops the message but still
// catches.
juce::var OrvoJavascriptEngine::callExternalFunction (juce::var function, const juce::var::NativeFunctionArgs& args,
                                                      juce::Result* result)
{
    if (result != nullptr)
        *result = juce::Result::ok();

    try
    {
        return callExternalFunctionRaw (function, args);
    }
    catch (const juce::String& error)
    {
        if (result != nullptr) *result = juce::Result::fail (error);
    }
    catch (const RootObject::Error& e)
    {
        if (result != nullptr) *result = juce::Result::fail (root->formatErrorMessage (e, "function"));
    }
    catch (const Breakpoint& hit)
    {
        auto bp = hit;
        root->copyBreakpointLocalScopeToRoot (bp);
        sendBreakpointMessage (bp.index);
        if (result != nullptr) *result = juce::Result::fail (root->formatErrorMessage (RootObject::createBreakpointError (bp), "function"));
    }

    return juce::var::undefined();
}

juce::var OrvoJavascriptEngine::callExternalFunctionWithTimeLimit (juce::var function, const juce::var::NativeFunctionArgs& args,
                                                                   juce::Result* result, juce::RelativeTime limit)
{
    // A deadline that is already armed wins and the limit given here is ignored. With 15 s armed
    // and a limit of 2 s, the call keeps to the 15 s: arming again would overwrite the outer
    // limit, and disarming at the end would remove it.
    if (root->isDeadlineArmed())
        return callExternalFunction (function, args, result);

    root->armDeadline (limit);

    // Disarms in a destructor, so that the deadline also goes when an exception leaves this
    // method.
    struct Disarm
    {
        ~Disarm()   { r.disarmDeadline(); }
        RootObject& r;
    } disarm { *root };

    return callExternalFunction (function, args, result);
}

// Calls a function object stored as a property of the root. If the property is missing or holds
// something else, the return value is undefined and the result stays ok.
juce::var OrvoJavascriptEngine::callFunctionObjectWithThis (const juce::Identifier& function, const juce::var::NativeFunctionArgs& args,
                                                            juce::Result* result, juce::DynamicObject* thisObject)
{
    if (result != nullptr)
        *result = juce::Result::ok();

    try
    {
        if (auto* fo = dynamic_cast<RootObject::FunctionObject*> (root->getProperty (function).getObject()))
        {
            // Without an object the function still gets a `this` it can use: one object that the
            // engine keeps for such calls, so it is not new each time.
            const juce::var thisValue (thisObject != nullptr ? thisObject : unneededScope.get());
            const juce::var::NativeFunctionArgs withThis (thisValue, args.arguments, args.numArguments);
            return fo->invoke (RootObject::Scope (nullptr, root.get(), root.get()), withThis);
        }
    }
    catch (const juce::String& error)
    {
        if (result != nullptr) *result = juce::Result::fail (error);
    }

    return juce::var::undefined();
}

// Calls an inline function with arguments from native code. With numExpectedArgs of -1 the count
// is not checked; otherwise it has to match exactly. For a function of two parameters, 1 fails
// with the mismatch message and nothing runs, while 2 and -1 both read two values.
juce::var OrvoJavascriptEngine::executeInlineFunction (juce::var inlineFunction, juce::var* arguments, juce::Result* result,
                                                       int numExpectedArgs)
{
    auto* f = dynamic_cast<RootObject::InlineFunction::Object*> (inlineFunction.getObject());

    if (f == nullptr)
    {
        if (result != nullptr) *result = juce::Result::fail ("No valid function");
        return juce::var::undefined();
    }

    if (numExpectedArgs != -1 && numExpectedArgs != f->numParameters)
    {
        if (result != nullptr) *result = juce::Result::fail ("Argument amount mismatch.");
        return juce::var::undefined();
    }

    if (result != nullptr)
        *result = juce::Result::ok();

    const ScopedCallbackDeadline deadline (*this);

    try
    {
        // At this point numExpectedArgs is either -1 or equal to numParameters, so n is the
        // function's own count and the array must hold at least that many values.
        const auto n = numExpectedArgs != -1 ? numExpectedArgs : f->numParameters;
        return f->performDynamically (RootObject::Scope (nullptr, root.get(), root.get()), arguments, n);
    }
    catch (const juce::String& error)
    {
        if (result != nullptr) *result = juce::Result::fail (error);
    }
    catch (const RootObject::Error& e)
    {
        if (result != nullptr) *result = juce::Result::fail (root->formatErrorMessage (e, f->name.toString()));
    }
    catch (const Breakpoint& hit)
    {
        auto bp = hit;
        root->copyBreakpointLocalScopeToRoot (bp);
        sendBreakpointMessage (bp.index);
        if (result != nullptr) *result = juce::Result::fail (root->formatErrorMessage (RootObject::createBreakpointError (bp), f->name.toString()));
    }

    // Reached only after a caught exception, as a completed call has returned above. The unwound
    // run may have left values in the locals, which would otherwise stay alive until the next
    // call.
    f->cleanLocalProperties();
    return juce::var::undefined();
}

// Runs one callback with the arguments set beforehand by setCallbackParameter(). An index out of
// range returns undefined and leaves the result untouched, and so does a callback whose body holds
// no statement.
juce::var OrvoJavascriptEngine::executeCallback (int callbackIndex, juce::Result* result)
{
    auto& callbacks = root->getSpecialData().callbacks;

    if (! juce::isPositiveAndBelow (callbackIndex, callbacks.size()))
        return juce::var::undefined();

    // The array holds the callback: no reference of our own, whose count would be two locked
    // instructions for every event.
    auto* c = callbacks.getObjectPointerUnchecked (callbackIndex);
    juce::var returnValue = juce::var::undefined();

    if (c->isDefined())
    {
        const ScopedCallbackDeadline deadline (*this);

        try
        {
            // The debugger shows the run time against the audio block, once it has asked for
            // it: the clock is read only then (its two reads cost more than a short callback).
            if (c->isLoadWatched())
            {
                const auto start = juce::Time::getMillisecondCounterHiRes();
                c->perform (root.get(), returnValue);
                // Stored only after a run that completed: one that throws keeps the previous time.
                // Relaxed order is enough for a single number that no other data depends on.
                c->lastExecutionTime.store (juce::Time::getMillisecondCounterHiRes() - start, std::memory_order_relaxed);
            }
            else
            {
                // The value is written in place: a note callback returns nothing, and each
                // juce::var moved on the way would be a call into JUCE for every event.
                c->perform (root.get(), returnValue);
            }

            // An ok result stays as it is: its assignment is a string's, on every event.
            if (result != nullptr && result->failed())
                *result = juce::Result::ok();
        }
        catch (const juce::String& error)
        {
            if (result != nullptr) *result = juce::Result::fail (error);
            // perform() writes straight into returnValue, so it is reset in case the run had set
            // it before failing.
            returnValue = juce::var::undefined();
        }
        catch (const RootObject::Error& e)
        {
            if (result != nullptr) *result = juce::Result::fail (root->formatErrorMessage (e, c->callbackName.toString()));
            returnValue = juce::var::undefined();
        }
        catch (const Breakpoint& hit)
        {
            auto bp = hit;

            // A hit that brings no scope of its own gets the callback's arguments and locals. This
            // must happen before cleanLocalProperties() below resets them. The caught object is
            // const, hence the copy.
            if (bp.localScope == nullptr)
                bp.localScope = c->createDebugScope();

            root->copyBreakpointLocalScopeToRoot (bp);
            sendBreakpointMessage (bp.index);
            if (result != nullptr) *result = juce::Result::fail (root->formatErrorMessage (RootObject::createBreakpointError (bp), c->callbackName.toString()));
            returnValue = juce::var::undefined();
        }
    }

    // The order matters: cleaning sets to undefined the very values that the debug view is to
    // receive. Both steps also run after an error, and for a callback without a body, whose
    // arguments may have been set all the same.
    c->publishDebugValues();
    c->cleanLocalProperties();
    return returnValue;
}

// Has to be called before every run that needs the argument, because executeCallback() resets it
// at its end. An invalid callback index is ignored here, and a parameter index outside the fixed
// slots in setParameterValue().
void OrvoJavascriptEngine::setCallbackParameter (int callbackIndex, int parameterIndex, const juce::var& newValue)
{
    auto& callbacks = root->getSpecialData().callbacks;

    if (juce::isPositiveAndBelow (callbackIndex, callbacks.size()))
        callbacks[callbackIndex]->setParameterValue (parameterIndex, newValue);
}

juce::var OrvoJavascriptEngine::getInlineFunction (const juce::Identifier& name) const
{
    // The returned var holds a reference, so the function object stays alive for as long as the
    // caller keeps the value.
    if (auto* f = root->getSpecialData().getInlineFunctionByPath (name))
        return juce::var (f);

    return juce::var::undefined();
}

// Lists the names in the form that getInlineFunction() takes: a function bar in the namespace Foo
// gives "Foo.bar", one in the root plain "bar". With numArgs of -1 the parameter count is not
// looked at.
juce::StringArray OrvoJavascriptEngine::getInlineFunctionNames (int numArgs) const
{
    juce::StringArray names;
    auto& data = root->getSpecialData();

    auto addFrom = [&] (RootObject::JavascriptNamespace& ns, const juce::String& prefix)
    {
        for (auto* o : ns.inlineFunctions)
            if (auto* f = dynamic_cast<RootObject::InlineFunction::Object*> (o))
                if (numArgs == -1 || f->numParameters == numArgs)
                    names.add (prefix + f->name.toString());
    };

    // The special data is itself the root namespace, so its functions come first and without a
    // prefix.
    addFrom (data, {});

    for (auto* ns : data.namespaces)
        addFrom (*ns, ns->id == juce::Identifier ("root") ? juce::String() : ns->id.toString() + ".");

    return names;
}

// Lists the function objects among the root's properties. Native methods are left out, as they are
// not FunctionObjects. With numArgs of -1 any parameter count will do.
juce::StringArray OrvoJavascriptEngine::getRootFunctionNames (int numArgs) const
{
    juce::StringArray names;

    for (const auto& p : root->getProperties())
        if (auto* f = dynamic_cast<RootObject::FunctionObject*> (p.value.getObject()))
            if (numArgs == -1 || f->parameters.size() == numArgs)
                names.add (p.name.toString());

    return names;
}

// Searches root properties, constants, namespaces, registers and globals, in this order, and the
// first value that is not void wins. A name that is both a constant and a register gives the
// constant. Undefined is not void: a root property that holds undefined ends the search.
juce::var OrvoJavascriptEngine::getScriptVariableFromRootNamespace (const juce::Identifier& id) const
{
    auto& data = root->getSpecialData();

    auto v = root->getProperty (id);

    if (! v.isVoid())
        return v;

    v = data.constObjects[id];

    if (! v.isVoid())
        return v;

    // getNamespace() answers "root" with the special data itself, which is not handed out; the
    // search goes on for a register or global of that name.
    if (auto* ns = data.getNamespace (id))
        if (ns != &data)
            return juce::var (ns);

    const auto index = data.varRegister.getRegisterIndex (id);

    if (index != -1 && ! data.varRegister.getValue (index).isVoid())
        return data.varRegister.getValue (index);

    if (data.globals != nullptr)
    {
        if (data.globals->readProperty (id, v) && ! v.isVoid())
            return v;
    }

    return juce::var::undefined();
}

void OrvoJavascriptEngine::getColourAndLetterForEntryType (int type, juce::Colour& colour, char& letter) noexcept
{
    struct Badge { char letter; juce::uint32 colour; };

    // The entry type is the index into this table, so the order of the rows is fixed by the type
    // numbers and a new type goes at the end.
    static constexpr Badge badges[] = {
        { 'R', 0xffff0000 },    // register
        { 'V', 0xff00ffff },    // variable
        { 'C', 0xffffff00 },    // constant
        { 'I', 0xff0000ff },    // inline function
        { 'G', 0xff008000 },    // global
        { 'F', 0xff800080 },    // callback
        { 'A', 0xffffa500 },
        { 'F', 0xff800080 },    // external function
        { 'N', 0xffffc0cb },    // namespace
    };

    // A type outside the table is shown as a variable. With nine rows, type 2 gives 'C' in yellow,
    // while 9 and -1 both give 'V'. The colour is then made partly transparent and darker.
    const auto& badge = juce::isPositiveAndBelow (type, (int) std::size (badges)) ? badges[type] : badges[1];
    letter = badge.letter;
    colour = juce::Colour (badge.colour).withAlpha (0.6f).withBrightness (0.8f);
}

void OrvoJavascriptEngine::getColourAndLetterForType (int type, juce::Colour& colour, char& letter)
{
    getColourAndLetterForEntryType (type, colour, letter);
}

DebugableObjectBase* OrvoJavascriptEngine::getDebugObject (const juce::String& token)
{
    if (auto* listed = ApiProviderBase::getDebugObject (token))
        return listed;

    // The engine keeps a wrapper made here in hoverWrapper, so the returned pointer is valid only
    // until another lookup gets this far and replaces it.
    return getDebugObject (token, hoverWrapper);
}

// Evaluates the token as script code and shows its value. A variable x holding 5 gives "x: 5". The
// literal 12 evaluates to the same text as the token, which adds nothing, so the answer is empty.
juce::String OrvoJavascriptEngine::getHoverText (const juce::String& token)
{
    try
    {
        const auto text = root->evaluate (token).toString();

        if (text != token)
            return token + ": " + text;
    }
    catch (const juce::String&) {}
    catch (const RootObject::Error&) {}

    return {};
}

// Finds the object behind a token, first by name in the debug list, then by evaluating it. The
// caller owns ownedWrapper and must keep it for as long as it uses the result, which may point
// into it.
DebugableObjectBase* OrvoJavascriptEngine::getDebugObject (const juce::String& token,
                                                          std::unique_ptr<DebugableObjectBase>& ownedWrapper)
{
    // Destroys the wrapper of an earlier lookup first; a pointer returned for that one is invalid
    // from here on.
    ownedWrapper.reset();

    if (token.isEmpty())
        return nullptr;

    const auto findEntryObject = [this] (const juce::String& name) -> DebugableObjectBase*
    {
        for (int i = 0; i < getNumDebugObjects(); ++i)
            if (auto entry = getDebugInformationAt (i))
                if (entry->getTextForName() == name)
                    return entry->getObject();

        return nullptr;
    };

    if (auto* o = findEntryObject (token))
        return o;

    try
    {
        const auto value = root->evaluate (token);

        // Arrays and strings are no debugable objects themselves, so the entry of their built-in
        // class stands in for them.
        if (value.isArray())
            return findEntryObject ("Array");

        if (value.isString())
            return findEntryObject ("String");

        // Tried before the wrapper below, so that a dynamic object with a debug view of its own
        // shows that one. A plain object is wrapped, and a value such as a number ends with null.
        if (auto* o = DebugHelpers::getDebugableObject (value))
            return o;

        if (auto* d = value.getDynamicObject())
        {
            ownedWrapper = std::make_unique<DynamicDebugableObjectWrapper> (d, juce::Identifier (token), juce::Identifier (token));
            return ownedWrapper.get();
        }
    }
    catch (const juce::String&) {}
    catch (const RootObject::Error&) {}

    return nullptr;
}

//==============================================================================
void OrvoJavascriptEngine::abortEverything()
{
    // Sets the same flag and moves the deadline as the destructor does, but releases nothing and
    // tells no listener.
    shut = true;
    autocompleteBroadcaster.cancelPendingMessages();
    root->moveDeadline (0);
}

void OrvoJavascriptEngine::extendTimeout (int milliseconds)
{
    root->extendDeadline (milliseconds);
}

void OrvoJavascriptEngine::setCallStackEnabled (bool shouldBeEnabled)
{
    root->callStackEnabled = shouldBeEnabled;
}

void OrvoJavascriptEngine::setBreakpoints (const juce::Array<Breakpoint>& newBreakpoints)
{
    // Replaces the whole set instead of adding to it; an empty array removes all breakpoints.
    root->breakpoints.clear();
    root->breakpoints.addArray (newBreakpoints);
}

void OrvoJavascriptEngine::addBreakpointListener (Breakpoint::Listener* listener)
{
    breakpointListeners.add (listener);
}

void OrvoJavascriptEngine::removeBreakpointListener (Breakpoint::Listener* listener)
{
    breakpointListeners.removeAllInstancesOf (listener);
}

// Calls the listeners directly on the thread that hit the breakpoint, which for a note callback is
// the audio thread. Entries that read as null are skipped.
void OrvoJavascriptEngine::sendBreakpointMessage (int breakpointIndex)
{
    for (auto& l : breakpointListeners)
        if (auto* listener = l.get())
            listener->breakpointWasHit (breakpointIndex);
}

int OrvoJavascriptEngine::getNumIncludedFiles() const
{
    return root->getSpecialData().includedFiles.size();
}

// Records a file together with its text; the array owns the record. The result is not set here, so
// it keeps its initial failure, and a file that can't be read leaves an empty content.
void OrvoJavascriptEngine::addIncludedFile (const juce::File& f)
{
    auto* record = root->getSpecialData().includedFiles.add (new RootObject::OrvoSpecialData::IncludedFile());
    record->file = f;
    record->name = f.getFullPathName();
    record->content = f.loadFileAsString();
}

juce::File OrvoJavascriptEngine::getIncludedFile (int index) const
{
    // An index out of range gives a null pointer here, and so an empty file.
    if (auto* f = root->getSpecialData().includedFiles[index])
        return f->file;

    return {};
}

juce::Result OrvoJavascriptEngine::getIncludedFileResult (int index) const
{
    if (auto* f = root->getSpecialData().includedFiles[index])
        return f->result;

    // The same text as a record whose result was never set, so a caller can't tell an invalid
    // index from such a record.
    return juce::Result::fail ("uninitialised");
}

//==============================================================================
bool OrvoJavascriptEngine::isInlineFunction (const juce::var& v)
{
    return dynamic_cast<RootObject::InlineFunction::Object*> (v.getObject()) != nullptr;
}

bool OrvoJavascriptEngine::isFunctionObject (const juce::var& v)
{
    return dynamic_cast<RootObject::FunctionObject*> (v.getObject()) != nullptr;
}

// Compares without converting: the int 1 and the double 1.0 have different types and are not
// equal, and neither are undefined and void.
bool OrvoJavascriptEngine::isStrictlyEqual (const juce::var& a, const juce::var& b)
{
    if (! a.hasSameTypeAs (b))
        return false;

    // A function object and a plain object have the same juce::var type, so the type check above
    // does not tell them apart.
    if (isFunctionObject (a) != isFunctionObject (b))
        return false;

    if ((a.isUndefined() && b.isUndefined()) || (a.isVoid() && b.isVoid()))
        return true;

    return ValueNesting::equals (a, b);
}

bool OrvoJavascriptEngine::isNumber (const juce::var& v) noexcept
{
    // Booleans count as numbers, which is why getTypeName() returns "number" for true.
    return v.isInt() || v.isInt64() || v.isBool() || v.isDouble();
}

bool OrvoJavascriptEngine::isNumberOrNothing (const juce::var& v) noexcept
{
    return isNumber (v) || v.isUndefined() || v.isVoid();
}

juce::String OrvoJavascriptEngine::getTypeName (const juce::var& v)
{
    if (v.isVoid())                              return "void";
    if (v.isString())                            return "string";
    if (isNumber (v))                            return "number";
    // Must come before the isObject() test: a function object is an object too and would be
    // reported as "object".
    if (isFunctionObject (v) || v.isMethod())    return "function";
    if (v.isObject())                            return "object";
    return "undefined";
}

juce::String OrvoJavascriptEngine::getTypeNameForFlags (int flags)
{
    // The values are bit masks and some names stand for a combination: 3 is 1 + 2, int or double,
    // and 96 is 32 + 64. Only the masks listed here have a name; 5, which is 1 + 4, gives
    // "Unknown" rather than a joined text.
    switch (flags)
    {
        case 1:     return "int";
        case 2:     return "double";
        case 3:     return "number";
        case 4:     return "string";
        case 7:     return "Colour";
        case 8:     return "array";
        case 9:     return "IndexOrArray";
        case 16:    return "buffer";
        case 24:    return "AudioData";
        case 28:    return "ObjectWithLength";
        case 32:    return "JSON object";
        case 64:    return "script object";
        case 96:    return "object";
        case 128:   return "function";
        case 252:   return "ComplexType";
        default:    return "Unknown";
    }
}

juce::String OrvoJavascriptEngine::getTypedParameterText (int flags, const juce::String& name)
{
    // Flags of 0 mean that no type is given, so the name stands alone. With flags of 3 and the
    // name "value" the text is "number value".
    return flags == 0 ? name : getTypeNameForFlags (flags) + " " + name;
}

} // namespace orvo
