#include "scripting/broadcasters/ScriptBroadcaster.h"
#include "scripting/broadcasters/BroadcasterValues.h"
#include "scripting/broadcasters/BroadcasterItems.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "language/interpreter/ValueNesting.h"
#include "language/interpreter/debug/LambdaValueInformation.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    // The notification constants a script may pass as a synchronous flag.
    constexpr int syncNotification = 911;
    constexpr int asyncNotification = 912;
    constexpr int asyncHiPriorityNotification = 913;

    /** Numbers and booleans as ARGB integers, a text after "0x" as hexadecimal, else decimal. */
    juce::Colour colourFromProperty (const V& v)
    {
        if (v.isString())
        {
            const auto text = v.toString();

            if (text.startsWith ("0x"))
                return juce::Colour ((juce::uint32) text.substring (2).getHexValue64());

            return juce::Colour ((juce::uint32) text.getLargeIntValue());
        }

        return juce::Colour ((juce::uint32) (juce::int64) v);
    }

    /** The lists through which the last values reach the targets, one per nesting level of
        deliveries on each thread: a realtime message on another thread rewrites the last values
        in place, so the targets read a copy of their own. Their storage grows once per thread
        and is kept, so the audio thread copies into it without allocating. There are more
        levels than forwarding between broadcasters may nest (64), so that even a circle of
        realtime broadcasters runs to its failure without allocating.
    */
    constexpr int maxSnapshotNesting = 72;
    thread_local juce::Array<juce::var> snapshotLists[maxSnapshotNesting];
    thread_local int snapshotNesting = 0;

    const juce::Identifier idId ("id"), argsId ("args"), priorityId ("priority"), commentId ("comment"),
                           tagsId ("tags"), visibleId ("visible"), colourId ("colour"), sendMessageId ("sendMessage");
}

//==============================================================================
/** The timer of sendMessageWithDelay(): it holds the broadcaster until the broadcaster lets
    go of it, under the broadcaster's delayed-message lock.
*/
class ScriptBroadcaster::DelayedMessageTimer  : public BroadcasterTimer
{
public:
    explicit DelayedMessageTimer (ScriptBroadcaster& b)
        : owner (&b), scriptOwner (b.getScriptProcessor()) {}

    void detach()
    {
        const juce::ScopedLock sl (ownerLock);
        owner = nullptr;
    }

    juce::CriticalSection ownerLock;

private:
    void tick() override
    {
        stopDelay();

        // The script lock first: the script thread holds it when it sets a delayed message.
        // Typed, so that a script thread holding it and asking for the message thread gives up.
        const ScopedScriptLock sl1 (scriptOwner.get());

        if (! sl1.isHeld())
        {
            startDelay (1);
            return;
        }

        const juce::ScopedLock sl2 (ownerLock);

        if (owner != nullptr)
            owner->sendDelayedMessage();
    }

    ScriptBroadcaster* owner;
    juce::WeakReference<ScriptEngineOwner> scriptOwner;
};

//==============================================================================
ScriptBroadcaster::Metadata::Metadata()
    : result (juce::Result::ok())
{
}

ScriptBroadcaster::Metadata::Metadata (const juce::var& v, bool mustBeValid)
    : result (juce::Result::ok())
{
    if (v.isString())
    {
        colour = juce::Colour (0xff808080);
        const auto text = v.toString();

        if (text.isNotEmpty())
        {
            id = juce::Identifier (text);
            hash = text.hashCode64();
        }
        else if (mustBeValid)
        {
            result = juce::Result::fail ("metadata string must not be empty");
        }

        return;
    }

    if (mustBeValid)
    {
        if (! v.isObject())
            result = juce::Result::fail ("metadata must be a JSON object with `id`, [`commment` and `colour`]");
        else if (v[idId].toString().isEmpty())
            result = juce::Result::fail ("metadata must have at least a id property");
    }

    priority = (int) v[priorityId];
    comment = v[commentId].toString();

    if (auto* tagList = v[tagsId].getArray())
        for (const auto& t : *tagList)
            if (t.toString().isNotEmpty())
                tags.add (juce::Identifier (t.toString()));

    const auto idText = v[idId].toString();

    if (idText.isNotEmpty())
    {
        id = juce::Identifier (idText);
        hash = idText.hashCode64();
    }

    auto* o = v.getDynamicObject();
    visible = (o != nullptr && o->hasProperty (visibleId)) ? (bool) v[visibleId] : true;

    if (o == nullptr || ! o->hasProperty (colourId))
        colour = juce::Colour (0xffd3d3d3);
    else if ((int) v[colourId] == -1)
        colour = juce::Colour ((juce::uint32) hash).withBrightness (0.7f).withSaturation (0.6f);
    else
        colour = colourFromProperty (v[colourId]);
}

juce::var ScriptBroadcaster::Metadata::toJSON() const
{
    auto* o = new juce::DynamicObject();
    o->setProperty (idId, id.toString());
    o->setProperty (commentId, comment);
    o->setProperty (colourId, (juce::int64) colour.getARGB());

    juce::Array<juce::var> tagList;

    for (const auto& t : tags)
        tagList.add (t.toString());

    o->setProperty (tagsId, tagList);
    return juce::var (o);
}

//==============================================================================
ScriptBroadcaster::TargetBase::TargetBase (const juce::var& object, const juce::var& function, const Metadata& m)
    : ItemBase (m), targetObject (object)
{
    if (auto* d = dynamic_cast<DebugableObjectBase*> (function.getObject()))
        location = d->getLocation();
}

ScriptBroadcaster::TargetBase::~TargetBase()
{
    masterReference.clear();
}

juce::Array<juce::var> ScriptBroadcaster::TargetBase::getDebugChildren() const
{
    if (auto* a = targetObject.getArray())
        return *a;

    return { targetObject };
}

ScriptBroadcaster::ListenerBase::~ListenerBase()
{
    masterReference.clear();
}

//==============================================================================
ScriptBroadcaster::ScriptBroadcaster (ScriptEngineOwner* owner, OrvoJavascriptEngine* engineToUse, const juce::var& v)
    : ConstScriptingObject (owner, 0),
      engine (engineToUse)
{
    // Jobs and items on other threads take weak references: make the shared pointer first.
    masterReference.getSharedPointer (this);

    // And the handle the components call it through, before any of them can ask for it.
    getHandle();

    registerScriptMethods();

    if (auto* manager = dynamic_cast<WeakCallbackHolder::CallableObjectManager*> (owner))
    {
        callableObjectManager = manager;
        manager->registerCallableObject (this);
    }

    if (auto* o = v.getDynamicObject(); o != nullptr && o->hasProperty (idId) && o->hasProperty (argsId))
    {
        metadata = Metadata (v, true);
        const auto a = v[argsId];

        if (auto* names = a.getArray())
        {
            for (const auto& n : *names)
            {
                argumentIds.add (juce::Identifier (n.toString().isNotEmpty() ? n.toString() : juce::String ("arg")));
                defaultValues.add (juce::var());
            }
        }
        else if (auto* args = a.getDynamicObject())
        {
            for (const auto& nv : args->getProperties())
            {
                argumentIds.add (nv.name);
                defaultValues.add (nv.value);
            }
        }
    }
    else if (auto* obj = v.getDynamicObject())
    {
        for (const auto& nv : obj->getProperties())
        {
            argumentIds.add (nv.name);
            defaultValues.add (nv.value);
        }
    }
    else if (auto* names = v.getArray())
    {
        for (const auto& n : *names)
        {
            argumentIds.add (juce::Identifier (n.toString().isNotEmpty() ? n.toString() : juce::String ("arg")));
            defaultValues.add (juce::var());
        }
    }
    else
    {
        defaultValues.add (v);
    }

    lastValues = defaultValues;

    delayedMessageTimer = new DelayedMessageTimer (*this);

    if (auto* e = engine.get())
        e->addShutdownListener (this);
}

ScriptBroadcaster::~ScriptBroadcaster()
{
    // First of all: the components (a knob turned on the message thread, a mouse event) and
    // the jobs reach this broadcaster through its handle only, and from now on find nothing;
    // a call already in it ends before any of it goes. Their script lock can't tell: the last
    // reference may go on a thread that holds the audio lock, which is refused that lock.
    detachHandle();

    for (auto* s : copySources())
        s->releaseValueListeners();

    if (auto* manager = callableObjectManager.get())
        manager->deregisterCallableObject (this);

    stopListeningForShutdown();

    juce::ReferenceCountedArray<ListenerBase> oldSources;
    juce::ReferenceCountedArray<TargetBase> oldTargets;

    {
        const juce::SpinLock::ScopedLockType sl (itemLock);
        oldSources.swapWith (sources);
        oldTargets.swapWith (targets);
    }

    while (! oldSources.isEmpty())
        oldSources.removeLast();

    while (! oldTargets.isEmpty())
        oldTargets.removeLast();

    masterReference.clear();
    cancelPendingWork();

    delayedMessageTimer->detach();
    BroadcasterTimer::destroy (delayedMessageTimer);
}

ScriptBroadcaster::ScopedScriptLock::ScopedScriptLock (ScriptEngineOwner* owner)
    : controller (owner != nullptr ? owner->getMainControllerForScripts() : nullptr),
      typed (controller, LockHelpers::ScriptLock, true, LockHelpers::ScopedTypeLock::IfCalledObjectGoes::giveUp)
{
    if (controller == nullptr || typed.holdsLock() || LockHelpers::isLockedBySameThread (controller, LockHelpers::ScriptLock))
    {
        held = true;
        return;
    }

    // Refused by the lock order: waiting could deadlock against the script lock's holder if it
    // asks for the later lock this thread holds; a try never waits.
    // Inside a call whose going thread holds it and waits for the call, it is used as lent.
    tried.emplace (controller->getLockForType (LockHelpers::ScriptLock));
    held = tried->isLocked();
}

ScriptBroadcaster::ScopedScriptLock::~ScopedScriptLock() = default;

const juce::CriticalSection* ScriptBroadcaster::getScriptLock (ScriptEngineOwner* owner)
{
    auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
    return mc != nullptr ? &mc->getLockForType (LockHelpers::ScriptLock) : nullptr;
}

//==============================================================================
/** The deferred messages that met a refused script lock, retried in their order on one timer
    of the message thread, so that a held lock costs a try every few milliseconds instead of
    a message posted (and allocated) after each refusal. Message thread only.
*/
class ScriptBroadcaster::DeferredRetryQueue  : private juce::Timer,
                                                public juce::DeletedAtShutdown
{
public:
    ~DeferredRetryQueue() override
    {
        stopTimer();
        clearSingletonInstance();
    }

    /** Delivers now unless earlier messages wait or the lock is refused; then queues it. */
    void deliverOrQueue (CallableObjectHandle::Ptr b, juce::WeakReference<ScriptEngineOwner> owner,
                         const juce::Array<juce::var>& message)
    {
        if (pending.isEmpty() && tryDeliver (b, owner, message))
            return;

        pending.add ({ std::move (b), std::move (owner), message });

        if (! isTimerRunning())
            startTimer (retryIntervalMs);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (DeferredRetryQueue)

private:
    struct Pending
    {
        CallableObjectHandle::Ptr broadcaster;
        juce::WeakReference<ScriptEngineOwner> owner;
        juce::Array<juce::var> message;
    };

    static constexpr int retryIntervalMs = 5;

    /** False when the script lock was refused; a gone broadcaster counts as delivered. */
    static bool tryDeliver (const CallableObjectHandle::Ptr& b, const juce::WeakReference<ScriptEngineOwner>& owner,
                            const juce::Array<juce::var>& message)
    {
        // Typed: a script thread that holds the lock and asks for the message thread gives up
        // instead of hanging both.
        const ScopedScriptLock sl (owner.get());

        if (! sl.isHeld())
            return false;

        // Through the handle: the broadcaster may go on a thread refused the script lock.
        const CallableObjectHandle::ScopedUse use (b, true);

        if (auto* target = dynamic_cast<ScriptBroadcaster*> (use.get()))
        {
            try
            {
                target->sendMessageInternal (juce::var (message), false);
            }
            catch (const juce::String&)
            {
            }
        }

        return true;
    }

    void timerCallback() override
    {
        // In order: a refused one keeps the later ones waiting behind it.
        while (! pending.isEmpty())
        {
            const auto next = pending.getFirst();

            if (! tryDeliver (next.broadcaster, next.owner, next.message))
                return;

            pending.remove (0);
        }

        stopTimer();
    }

    juce::Array<Pending> pending;
};

JUCE_IMPLEMENT_SINGLETON (ScriptBroadcaster::DeferredRetryQueue)

void ScriptBroadcaster::sendDeferred (ScriptBroadcaster* b, const juce::Array<juce::var>& message)
{
    if (b == nullptr)
        return;

    CallableObjectHandle::Ptr handle (b->getHandle());
    juce::WeakReference<ScriptEngineOwner> weakOwner (b->getScriptProcessor());

    juce::MessageManager::callAsync ([handle, weakOwner, message]
    {
        DeferredRetryQueue::getInstance()->deliverOrQueue (handle, weakOwner, message);
    });
}

std::function<juce::var (ScriptEngineOwner*, OrvoJavascriptEngine*, const juce::var&)> ScriptBroadcaster::makeFactory()
{
    return [] (ScriptEngineOwner* owner, OrvoJavascriptEngine* e, const juce::var& defaultValues) -> juce::var
    {
        return juce::var (new ScriptBroadcaster (owner, e, defaultValues));
    };
}

juce::Identifier ScriptBroadcaster::getObjectName() const
{
    static const juce::Identifier id ("Broadcaster");
    return id;
}

//==============================================================================
juce::var ScriptBroadcaster::valueForArgument (const juce::var& args, int index) const
{
    if (auto* a = args.getArray())
        return juce::isPositiveAndBelow (index, a->size()) ? a->getReference (index) : juce::var();

    return args;
}

bool ScriptBroadcaster::isShutDown() const noexcept
{
    if (shutDown.load())
        return true;

    auto* e = engine.get();
    return e != nullptr && e->isShut();
}

bool ScriptBroadcaster::isOnAudioThread() const noexcept
{
    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
    return mc != nullptr && mc->getKillStateHandler().getCurrentThread() == MainController::KillStateHandler::AudioThread;
}

bool ScriptBroadcaster::refuseOnAudioThread() noexcept
{
    if (isOnAudioThread())
    {
        numRefusedOnAudioThread.fetch_add (1);
        return true;
    }

    flushAudioThreadReports();
    return false;
}

void ScriptBroadcaster::publishError (ItemBase* item, const juce::String& message)
{
    // The error broadcaster stores the pair it sends; two threads may report at once.
    const juce::ScopedLock sl (errorLock);
    errorBroadcaster.sendMessage (juce::sendNotificationAsync, item, message);
}

void ScriptBroadcaster::flushAudioThreadReports()
{
    if (audioReportState.load() == 0 && numRefusedOnAudioThread.load() == 0)
        return;

    if (isOnAudioThread())
        return;

    // Claimed first (2 to 3): the script and message threads may both publish.
    if (int ready = 2; audioReportState.compare_exchange_strong (ready, 3))
    {
        ItemBase::Ptr item;
        juce::String text;
        std::swap (item, audioReportItem);
        std::swap (text, audioReportText);
        audioReportState.store (0);
        publishError (item.get(), text);
    }

    if (numRefusedOnAudioThread.exchange (0) > 0)
        publishError (nullptr, juce::String (refusedOnAudioThreadText));
}

void ScriptBroadcaster::sendMessageInternal (const juce::var& args, bool isSync)
{
    if (isShutDown())
        return;

    if (forceSynchronousExecution.load())
        isSync = true;

    const bool realtimeSync = isSync && realtimeMode.load();

    // Anything else builds lists, posts jobs or takes locks: the audio thread drops it.
    if (! realtimeSync && refuseOnAudioThread())
        return;

    if (realtimeSync)
    {
        // No array is built and nothing compared; the spinning write side keeps the readers of
        // the values (jobs, the debugger) from seeing a half-written entry.
        {
            const SpinReadWriteLock::ScopedWriteLock sl (lastValueLock);

            for (int i = 0; i < lastValues.size(); ++i)
                lastValues.getReference (i) = valueForArgument (args, i);
        }

        const auto r = sendSnapshotOfLastValues();
        const juce::SpinLock::ScopedLockType rl (resultLock);
        lastResult = r;
        return;
    }

    juce::Array<juce::var> newValues;
    newValues.ensureStorageAllocated (defaultValues.size());
    bool changed = false;

    {
        const SpinReadWriteLock::ScopedReadLock sl (lastValueLock);

        for (int i = 0; i < defaultValues.size(); ++i)
        {
            newValues.add (valueForArgument (args, i));

            const auto last = juce::isPositiveAndBelow (i, lastValues.size()) ? lastValues.getReference (i) : juce::var();

            // Lists that hold themselves would send juce::var's own equality round for ever.
            if (! ValueNesting::equals (newValues.getReference (i), last))
                changed = true;
        }
    }

    const bool useQueue = enableQueue.load();

    if (! changed && ! useQueue && ! forceSend.load())
        return;

    const bool isBypassed = bypassed.load();
    const bool postsJob = ! isSync && ! isBypassed;

    // A queued job carries its own values: read back after the swap, they could already be
    // another thread's.
    juce::Array<juce::var> queued;

    if (useQueue && postsJob)
        queued = newValues;

    MergedDelivery::Ptr newMerge;

    {
        const SpinReadWriteLock::ScopedWriteLock sl (lastValueLock);

        if (postsJob && useQueue && pendingMerge != nullptr)
        {
            // The waiting merged job delivers what was sent before this message, no later one.
            pendingMerge->frozenValues = lastValues;
            pendingMerge->frozen = true;
            pendingMerge = nullptr;
        }

        lastValues.swapWith (newValues);

        if (postsJob && ! useQueue)
        {
            // Merged into the job that waits; otherwise this one starts a new merge.
            if (pendingMerge != nullptr)
                return;

            pendingMerge = newMerge = new MergedDelivery();
        }
    }

    newValues.clearQuick();

    if (isBypassed)
        return;

    if (isSync)
    {
        const auto r = sendToTargets (lastValues);
        const juce::SpinLock::ScopedLockType rl (resultLock);
        lastResult = r;
        return;
    }

    // The job runs under the script lock, which the broadcaster's last reference may go
    // without (on a thread that holds the audio lock): it reaches it through the handle.
    CallableObjectHandle::Ptr handle (getHandle());

    auto job = [handle, queued, newMerge]() -> juce::Result
    {
        const CallableObjectHandle::ScopedUse use (handle, true);
        auto* b = dynamic_cast<ScriptBroadcaster*> (use.get());

        if (b == nullptr)
            return juce::Result::fail ("dangling listener");

        // Taken before the delivery: a message sent while it runs goes in a job of its own.
        const auto values = newMerge != nullptr ? b->takeMergedValues (*newMerge) : queued;

        if (b->isShutDown() || b->bypassed.load())
            return juce::Result::ok();

        // A lock the delivery waits for while the broadcaster goes ends it with an error.
        try
        {
            return b->sendToTargets (values);
        }
        catch (const juce::String& error)
        {
            return juce::Result::fail (error);
        }
    };

    if (auto* owner = getScriptProcessor())
    {
        // A job that was never queued would keep later messages merging into it: nothing would
        // go again.
        if (! owner->addCallbackJob (std::move (job), true) && newMerge != nullptr)
            takeMergedValues (*newMerge);
    }
    else
        job();
}

juce::Array<juce::var> ScriptBroadcaster::takeMergedValues (MergedDelivery& delivery)
{
    const SpinReadWriteLock::ScopedWriteLock sl (lastValueLock);

    if (pendingMerge.get() == &delivery)
        pendingMerge = nullptr;

    return delivery.frozen ? delivery.frozenValues : lastValues;
}

void ScriptBroadcaster::sendRealtimeValues (const juce::Array<juce::var>& values)
{
    if (isShutDown())
        return;

    {
        const SpinReadWriteLock::ScopedWriteLock sl (lastValueLock);

        for (int i = 0; i < lastValues.size(); ++i)
            lastValues.getReference (i) = juce::isPositiveAndBelow (i, values.size()) ? values.getReference (i) : juce::var();
    }

    const auto r = sendSnapshotOfLastValues();
    const juce::SpinLock::ScopedLockType rl (resultLock);
    lastResult = r;
}

void ScriptBroadcaster::sendMessageWithDelay (const juce::var& args, int delayInMilliseconds)
{
    if (isShutDown())
        return;

    // A forced synchronous send is refused there, or runs in realtime mode, in the send itself.
    if (! forceSynchronousExecution.load() && refuseOnAudioThread())
        return;

    if (forceSynchronousExecution.load())
    {
        sendMessageInternal (args, true);
        return;
    }

    const juce::ScopedLock sl (delayedMessageTimer->ownerLock);
    delayedMessageArgs = args;

    if (! isShutDown())
        delayedMessageTimer->startDelay (delayInMilliseconds);
}

void ScriptBroadcaster::sendDelayedMessage()
{
    // Called by the timer under its owner lock, which sendMessageWithDelay() also holds.
    // A list that holds itself, or one nested too deep, would take a copy round until the
    // stack runs out: such a value goes as it is.
    const auto copy = ValueNesting::getShape (delayedMessageArgs) == ValueNesting::Shape::tree ? delayedMessageArgs.clone()
                                                                                               : delayedMessageArgs;
    sendMessageInternal (copy, false);
}

void ScriptBroadcaster::resendLastMessage (const juce::var& isSyncValue)
{
    bool isSync = (bool) isSyncValue;

    if (isSyncValue.isInt() || isSyncValue.isInt64() || isSyncValue.isDouble())
    {
        const auto n = (int) isSyncValue;

        if (n == syncNotification)
            isSync = true;
        else if (n == asyncNotification || n == asyncHiPriorityNotification)
            isSync = false;
    }

    if (forceSynchronousExecution.load())
        isSync = true;

    // The copy of the last values allocates: realtime resends reuse this thread's snapshot.
    if (isOnAudioThread())
    {
        if (isSync && realtimeMode.load() && ! isShutDown())
        {
            const auto r = sendSnapshotOfLastValues();
            const juce::SpinLock::ScopedLockType rl (resultLock);
            lastResult = r;
        }
        else if (! isShutDown())
            numRefusedOnAudioThread.fetch_add (1);

        return;
    }

    const auto previous = forceSend.exchange (true);
    sendMessageInternal (juce::var (getLastValues()), isSync);
    forceSend.store (previous);
}

void ScriptBroadcaster::reset()
{
    // Outside realtime mode the delivery copies the lists, which the audio thread may not.
    if (! realtimeMode.load() && refuseOnAudioThread())
        return;

    sendToTargets (defaultValues);
}

void ScriptBroadcaster::setBypassed (bool shouldBeBypassed, bool sendMessageIfEnabled, bool async)
{
    if (bypassed.load() == shouldBeBypassed)
        return;

    bypassed.store (shouldBeBypassed);

    // The third argument is the synchronous flag of the resend: true resends at once.
    if (! shouldBeBypassed && sendMessageIfEnabled)
        resendLastMessage (juce::var (async));
}

//==============================================================================
juce::ReferenceCountedArray<ScriptBroadcaster::TargetBase> ScriptBroadcaster::copyTargets() const
{
    const juce::SpinLock::ScopedLockType sl (itemLock);
    return targets;
}

juce::ReferenceCountedArray<ScriptBroadcaster::ListenerBase> ScriptBroadcaster::copySources() const
{
    const juce::SpinLock::ScopedLockType sl (itemLock);
    return sources;
}

juce::Result ScriptBroadcaster::sendToTargets (const juce::Array<juce::var>& args)
{
    {
        const SpinReadWriteLock::ScopedReadLock sl (lastValueLock);

        for (int i = 0; i < defaultValues.size(); ++i)
            if (! juce::isPositiveAndBelow (i, args.size()) || ! BroadcasterValues::isDefined (args.getReference (i)))
                return juce::Result::ok();
    }

    if (realtimeMode.load())
    {
        // The list is copied onto the stack: nothing is allocated on the audio thread.
        TargetBase::Ptr snapshot[maxRealtimeTargets];
        int numTargets = 0;

        {
            const juce::SpinLock::ScopedLockType sl (itemLock);
            numTargets = juce::jmin (targets.size(), maxRealtimeTargets);

            for (int i = 0; i < numTargets; ++i)
                snapshot[i] = targets.getObjectPointerUnchecked (i);
        }

        for (int i = 0; i < numTargets; ++i)
        {
            auto r = snapshot[i]->callTarget (args);

            if (r.failed())
            {
                reportItemError (snapshot[i].get(), r.getErrorMessage());
                return r;
            }
        }

        return juce::Result::ok();
    }

    const auto currentTargets = copyTargets();

    for (auto* t : currentTargets)
    {
        juce::Array<juce::var> copy;

        {
            const SpinReadWriteLock::ScopedReadLock sl (lastValueLock);
            copy.ensureStorageAllocated (lastValues.size());
            copy.addArray (args);
        }

        auto r = t->callTarget (copy);

        if (r.failed())
        {
            reportItemError (t, metadata.id.toString() + ": " + r.getErrorMessage());
            return r;
        }
    }

    // The sources that show state follow the message.
    for (auto* s : copySources())
    {
        if (auto* radio = dynamic_cast<RadioGroupListener*> (s))
        {
            const SpinReadWriteLock::ScopedReadLock sl (lastValueLock);
            radio->setSelectedIndex (lastValues.isEmpty() ? 0 : (int) lastValues.getFirst());
        }
        else if (auto* menu = dynamic_cast<ContextMenuListener*> (s))
        {
            menu->refresh();
        }
    }

    return juce::Result::ok();
}

juce::Result ScriptBroadcaster::sendSnapshotOfLastValues()
{
    if (snapshotNesting >= maxSnapshotNesting)
        return sendToTargets (getLastValues());

    // Released also when a target throws: nothing of the script's stays with the thread.
    struct Level
    {
        Level() : list (snapshotLists[snapshotNesting++]) {}
        ~Level()    { list.clearQuick(); --snapshotNesting; }
        juce::Array<juce::var>& list;
    } level;

    {
        const SpinReadWriteLock::ScopedReadLock sl (lastValueLock);
        level.list.clearQuick();
        level.list.addArray (lastValues);
    }

    return sendToTargets (level.list);
}

void ScriptBroadcaster::reportUnknownMethod (const juce::Identifier& name)
{
    // The text would be built on the audio thread: a realtime script's slip is left untold.
    if (isOnAudioThread())
        return;

    reportItemError (nullptr, "Unknown function '" + name.toString() + "'");
}

void ScriptBroadcaster::reportItemError (ItemBase* item, const juce::String& message)
{
    if (isOnAudioThread())
    {
        // A reference and a shared text go into the empty slot; a second failure before the
        // first is published is left out.
        int expected = 0;

        if (audioReportState.compare_exchange_strong (expected, 1))
        {
            audioReportItem = item;
            audioReportText = message;
            audioReportState.store (2);
        }

        return;
    }

    flushAudioThreadReports();
    publishError (item, message);
}

void ScriptBroadcaster::initialiseNewItem (ItemBase* item)
{
    if (item->metadata.result.failed())
        reportItemError (item, item->metadata.result.getErrorMessage());

    if (bypassed.load())
        return;

    if (auto* source = dynamic_cast<ListenerBase*> (item))
    {
        const auto currentTargets = copyTargets();

        for (int i = 0; i < source->getNumInitialMessages(); ++i)
        {
            {
                auto message = source->getInitialMessage (i);
                const SpinReadWriteLock::ScopedWriteLock sl (lastValueLock);
                lastValues.swapWith (message);
            }

            for (auto* t : currentTargets)
                t->callTarget (getLastValues());
        }
    }
}

void ScriptBroadcaster::initialiseNewTarget (TargetBase* target)
{
    initialiseNewItem (target);

    auto currentSources = copySources();

    // The record of the script's call places is no source of messages: it does not stand in
    // for the last values that a new target hears.
    for (int i = currentSources.size(); --i >= 0;)
        if (dynamic_cast<ScriptCallListener*> (currentSources.getObjectPointerUnchecked (i)) != nullptr)
            currentSources.remove (i);

    if (! currentSources.isEmpty() && ! bypassed.load())
    {
        for (auto* s : currentSources)
        {
            const auto r = s->sendCurrentStateTo (*target);

            if (r.failed())
                reportItemError (target, r.getErrorMessage());
        }

        return;
    }

    const auto values = getLastValues();
    bool allDefined = true;

    for (const auto& v : values)
        allDefined = allDefined && BroadcasterValues::isDefined (v);

    if (! allDefined && ! sendMessageForUndefinedArgs.load())
        return;

    if (! bypassed.load())
    {
        const auto r = target->callTarget (values);

        if (r.failed())
            reportItemError (target, r.getErrorMessage());
    }
}

//==============================================================================
void ScriptBroadcaster::insertTarget (TargetBase* target)
{
    TargetBase::Ptr keeper (target);
    const juce::SpinLock::ScopedLockType sl (itemLock);

    // Higher priority first; a new target goes after those of equal priority.
    int index = 0;

    while (index < targets.size() && targets.getObjectPointerUnchecked (index)->metadata.priority >= target->metadata.priority)
        ++index;

    targets.insert (index, target);
}

void ScriptBroadcaster::addSource (ListenerBase* source, bool initialise)
{
    ListenerBase::Ptr keeper (source);

    {
        const juce::SpinLock::ScopedLockType sl (itemLock);
        sources.add (source);
    }

    if (initialise)
        initialiseNewItem (source);
}

juce::Array<juce::var> ScriptBroadcaster::getLastValues() const
{
    const SpinReadWriteLock::ScopedReadLock sl (lastValueLock);
    return lastValues;
}

juce::Result ScriptBroadcaster::getLastResult() const
{
    const juce::SpinLock::ScopedLockType rl (resultLock);
    return lastResult;
}

int ScriptBroadcaster::getNumTargets() const
{
    const juce::SpinLock::ScopedLockType sl (itemLock);
    return targets.size();
}

int ScriptBroadcaster::getNumSources() const
{
    const juce::SpinLock::ScopedLockType sl (itemLock);
    return sources.size();
}

ScriptBroadcaster::TargetBase::Ptr ScriptBroadcaster::getTarget (int index) const
{
    const juce::SpinLock::ScopedLockType sl (itemLock);
    return targets[index];
}

ScriptBroadcaster::ListenerBase::Ptr ScriptBroadcaster::getSource (int index) const
{
    const juce::SpinLock::ScopedLockType sl (itemLock);
    return sources[index];
}

bool ScriptBroadcaster::isPlainValueArray (const juce::var& v)
{
    auto* a = v.getArray();

    if (a == nullptr)
        return false;

    for (const auto& e : *a)
        if (e.isObject() || e.isArray())
            return false;

    return true;
}

//==============================================================================
juce::Result ScriptBroadcaster::call (OrvoJavascriptEngine*, const juce::var::NativeFunctionArgs& args, juce::var*)
{
    // A realtime broadcaster may be called back on the audio thread: the arguments go straight
    // into the last values there, and what would send asynchronously is dropped.
    if (isOnAudioThread())
    {
        if (realtimeMode.load() && getNumMessageSources() == 0 && args.numArguments == getNumArguments() && ! isShutDown())
        {
            {
                const SpinReadWriteLock::ScopedWriteLock sl (lastValueLock);

                for (int i = 0; i < lastValues.size(); ++i)
                    lastValues.getReference (i) = i < args.numArguments ? args.arguments[i] : juce::var();
            }

            const auto r = sendSnapshotOfLastValues();
            const juce::SpinLock::ScopedLockType rl (resultLock);
            lastResult = r;
            return r;
        }

        numRefusedOnAudioThread.fetch_add (1);
        return juce::Result::ok();
    }

    // A radio group's button reports (button, value): switched on, it sends its position.
    for (auto* s : copySources())
    {
        if (auto* radio = dynamic_cast<RadioGroupListener*> (s))
        {
            if (args.numArguments > 1 && (bool) args.arguments[1])
            {
                const auto index = radio->indexOf (args.arguments[0]);

                if (index != -1)
                    sendMessageInternal (index, false);
            }

            return getLastResult();
        }
    }

    if (args.numArguments == getNumArguments())
    {
        juce::Array<juce::var> values;

        for (int i = 0; i < args.numArguments; ++i)
            values.add (args.arguments[i]);

        sendMessageInternal (juce::var (values), getNumMessageSources() == 0);
        return getLastResult();
    }

    return juce::Result::fail (metadata.id.toString() + " - argument amount mismatch for connected callback. Expected: "
                               + juce::String (getNumArguments()));
}

int ScriptBroadcaster::getNumMessageSources() const
{
    // Counted in place: a realtime callback asks this on the audio thread, where copying the
    // list would allocate.
    const juce::SpinLock::ScopedLockType sl (itemLock);
    int n = 0;

    for (auto* s : sources)
        if (dynamic_cast<ScriptCallListener*> (s) == nullptr)
            ++n;

    return n;
}

bool ScriptBroadcaster::addLocationForFunctionCall (const juce::Identifier& memberId, const DebugableObjectBase::Location& location)
{
    // A call site first reached in a MIDI callback is not recorded: the record allocates.
    if ((memberId != sendMessageId && ! argumentIds.contains (memberId)) || isOnAudioThread())
        return false;

    const juce::ScopedLock sl (callRecordLock);

    for (auto* s : copySources())
        if (auto* calls = dynamic_cast<ScriptCallListener*> (s))
            return calls->addCall (getScriptProcessor(), memberId, location);

    auto* calls = new ScriptCallListener (Metadata (juce::var(), false));
    calls->addCall (getScriptProcessor(), memberId, location);
    addSource (calls, true);
    return true;
}

void ScriptBroadcaster::addAsSource (DebugableObjectBase* sourceObject, const juce::Identifier& callbackId)
{
    addSource (new DebugableObjectListener (this, sourceObject, callbackId), true);
}

bool ScriptBroadcaster::assign (const juce::Identifier& id, const juce::var& newValue)
{
    const auto index = argumentIds.indexOf (id);

    if (index == -1)
        return false;

    // The delivery copies the lists outside realtime mode: the audio thread drops it.
    if (! realtimeMode.load() && refuseOnAudioThread())
        return true;

    {
        const SpinReadWriteLock::ScopedWriteLock sl (lastValueLock);

        if (juce::isPositiveAndBelow (index, lastValues.size()) && ValueNesting::equals (lastValues.getReference (index), newValue) && ! enableQueue.load())
            return true;

        while (lastValues.size() <= index)
            lastValues.add (juce::var());

        lastValues.set (index, newValue);
    }

    const auto r = sendSnapshotOfLastValues();
    const juce::SpinLock::ScopedLockType rl (resultLock);
    lastResult = r;
    return true;
}

juce::var ScriptBroadcaster::getDotProperty (const juce::Identifier& id) const
{
    const auto index = argumentIds.indexOf (id);
    const SpinReadWriteLock::ScopedReadLock sl (lastValueLock);
    return juce::isPositiveAndBelow (index, lastValues.size()) ? lastValues.getReference (index) : juce::var();
}

DebugInformationBase::Ptr ScriptBroadcaster::getChildElement (int index)
{
    const auto name = juce::isPositiveAndBelow (index, argumentIds.size()) ? argumentIds[index].toString()
                                                                             : "arg" + juce::String (index);
    // The debugger reads it on the message thread while the broadcaster may go elsewhere.
    CallableObjectHandle::Ptr handle (getHandle());

    auto f = [handle, index]() -> juce::var
    {
        const CallableObjectHandle::ScopedUse use (handle);

        if (auto* b = dynamic_cast<ScriptBroadcaster*> (use.get()))
        {
            const SpinReadWriteLock::ScopedReadLock sl (b->lastValueLock);
            return juce::isPositiveAndBelow (index, b->lastValues.size()) ? b->lastValues.getReference (index) : juce::var();
        }

        return {};
    };

    return new LambdaValueInformation (f, juce::Identifier ("%PARENT%." + name), {}, DebugInformation::Variables, {});
}

//==============================================================================
void ScriptBroadcaster::scriptEngineShuttingDown()
{
    shutDown.store (true);
    cancelPendingWork();

    // A menu's state function that calls the broadcaster through a const variable holds it:
    // the two would keep each other alive past the engine. Released last, as the broadcaster
    // may go with them; nothing of it is touched afterwards.
    std::vector<WeakCallbackHolder> released;

    for (auto* s : copySources())
        if (auto* menu = dynamic_cast<ContextMenuListener*> (s))
            released.push_back (menu->releaseStateFunction());
}

void ScriptBroadcaster::cancelPendingWork()
{
    {
        const juce::ScopedLock sl (delayedMessageTimer->ownerLock);
        delayedMessageTimer->stopDelay();
        delayedMessageArgs = juce::var();
    }

    DelayedFunction* previous = nullptr;

    {
        const juce::ScopedLock sl (delayedFunctionLock);
        std::swap (previous, currentDelayedFunction);
    }

    BroadcasterTimer::destroy (previous);

    for (auto* t : copyTargets())
        if (auto* d = dynamic_cast<DelayedItem*> (t))
            d->cancel();
}

} // namespace ScriptingObjects
} // namespace orvo
