#include "scripting/objects/TimerObject.h"

#include "language/interpreter/debug/LambdaValueInformation.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    TimerObject& timerOf (ApiClass* a)      { return *static_cast<TimerObject*> (a); }

    MainController* controllerOf (ScriptEngineOwner* owner)
    {
        return owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
    }
}

//==============================================================================
TimerObject::InternalTimer::InternalTimer (TimerObject* ownerToUse, PooledUIUpdater* updater)
    : owner (ownerToUse),
      requestCarrier (*this, updater)
{
}

TimerObject::InternalTimer::~InternalTimer()
{
    // No call of the carrier reaches this timer once its members start to go.
    requestCarrier.detachFromUpdater();
    stopTimer();
}

void TimerObject::InternalTimer::requestFromAudioThread (int interval) noexcept
{
    // Stored before the carrier is started: a carrier that stops at this moment looks at the
    // request afterwards, or this start finds it stopped and starts it again.
    pendingInterval.store (interval);
    requestCarrier.requestStart();
}

bool TimerObject::InternalTimer::isRunningOrAboutToRun() const
{
    const auto pending = pendingInterval.load();
    return pending == noRequest ? isTimerRunning() : pending > 0;
}

void TimerObject::InternalTimer::RequestCarrier::timerCallback()
{
    stop();
    timer.applyPendingRequest();
}

void TimerObject::InternalTimer::applyPendingRequest()
{
    const auto interval = pendingInterval.exchange (noRequest);

    if (interval > 0)
        startTimer (interval);
    else if (interval == 0)
        stopTimer();
}

void TimerObject::InternalTimer::timerCallback()
{
    std::shared_ptr<WeakCallbackHolder> copy;
    juce::WeakReference<TimerObject> weakOwner;

    {
        const juce::ScopedLock sl (ownerLock);

        // A recompiled script's functions belong to an engine that is gone: such a timer
        // stops as well as one whose function or processor went.
        if (owner == nullptr || ! owner->callback.isCallable() || owner->callback.getEngine() == nullptr)
        {
            stopTimer();
            return;
        }

        copy = std::make_shared<WeakCallbackHolder> (owner->callback);
        weakOwner = owner;
    }

    // Nothing of this timer is touched from here on: a call that runs at once may drop the
    // last reference to the timer object, which then deletes this timer.
    auto* processor = copy->getScriptProcessor();

    if (processor == nullptr)
        return;

    // The timer goes in as "this" only when the call runs, under the script lock that every
    // release of a script value takes: a strong reference held by the queued call (or by the
    // stored holder) would keep the timer alive for ever.
    processor->addCallbackJob ([copy, weakOwner]() -> juce::Result
    {
        auto* t = weakOwner.get();

        if (t == nullptr)
            return juce::Result::ok();

        copy->setThisObjectRefCounted (V (t));
        const auto r = copy->callSync (nullptr, 0);
        copy->setThisObjectRefCounted ({});
        return r;
    }, false);
}

void TimerObject::InternalTimer::detach()
{
    {
        const juce::ScopedLock sl (ownerLock);
        owner = nullptr;
    }

    stopTimer();
}

//==============================================================================
TimerObject::TimerObject (ScriptEngineOwner* owner, OrvoJavascriptEngine* engineToUse)
    : ConstScriptingObject (owner, 0),
      ControlledObject (controllerOf (owner), true),
      engine (engineToUse),
      internalTimer (std::make_unique<InternalTimer> (this, getMainController() != nullptr ? getMainController()->getGlobalUIUpdater() : nullptr)),
      callback (owner, engineToUse, V(), 0),
      counterStart (juce::Time::getMillisecondCounter())
{
    // The ticks take weak references on the message thread: the shared pointer exists first.
    masterReference.getSharedPointer (this);

    if (engineToUse != nullptr)
        engineToUse->addShutdownListener (this);

    addFunction0 ("isTimerRunning", [] (ApiClass* a) -> V { return timerOf (a).isTimerRunning(); });
    addFunction1 ("startTimer", [] (ApiClass* a, V ms) -> V { timerOf (a).startTimer ((int) ms); return V::undefined(); });
    addFunction0 ("stopTimer", [] (ApiClass* a) -> V { timerOf (a).stopTimer(); return V::undefined(); });
    addFunction1 ("setTimerCallback", [] (ApiClass* a, V f) -> V { timerOf (a).setTimerCallback (f); return V::undefined(); });
    addFunction0 ("resetCounter", [] (ApiClass* a) -> V { timerOf (a).resetCounter(); return V::undefined(); });
    addFunction0 ("getMilliSecondsSinceCounterReset", [] (ApiClass* a) -> V { return timerOf (a).getMilliSecondsSinceCounterReset(); });
}

TimerObject::~TimerObject()
{
    // Not through the engine: another thread may be deleting it, having told this object.
    stopListeningForShutdown();

    internalTimer->detach();
    masterReference.clear();

    {
        // A tick copying the holder right now finishes first.
        const juce::ScopedLock sl (internalTimer->ownerLock);
        callback.clear();
    }

    // JUCE may be about to call a timer that another thread stopped: such a timer is deleted
    // on the message thread, after any tick that is under way.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm != nullptr && ! mm->isThisTheMessageThread())
    {
        std::shared_ptr<InternalTimer> t (internalTimer.release());
        juce::MessageManager::callAsync ([t] {});
    }
}

juce::Identifier TimerObject::getObjectName() const
{
    static const juce::Identifier id ("Timer");
    return id;
}

//==============================================================================
bool TimerObject::isOnAudioThread() const
{
    if (auto* mc = const_cast<TimerObject*> (this)->getMainController())
    {
        const auto t = mc->getKillStateHandler().getCurrentThread();
        return t == MainController::KillStateHandler::AudioThread || t == MainController::KillStateHandler::AudioExportThread;
    }

    return false;
}

bool TimerObject::isTimerRunning() const
{
    return internalTimer->isRunningOrAboutToRun();
}

void TimerObject::startTimer (int intervalInMilliSeconds)
{
    if (intervalInMilliSeconds <= minimumIntervalMs)
        throw juce::String ("Go easy on the timer");

    if (isOnAudioThread())
    {
        internalTimer->requestFromAudioThread (intervalInMilliSeconds);
    }
    else
    {
        internalTimer->cancelRequest();
        internalTimer->startTimer (intervalInMilliSeconds);
    }

    resetCounter();
}

void TimerObject::stopTimer()
{
    if (isOnAudioThread())
    {
        internalTimer->requestFromAudioThread (0);
        return;
    }

    internalTimer->cancelRequest();
    internalTimer->stopTimer();
}

void TimerObject::setTimerCallback (const juce::var& callbackFunction)
{
    // A background task's run may set the function while the engine goes on another thread.
    OrvoJavascriptEngine* e = nullptr;

    {
        const juce::ScopedLock sl (internalTimer->ownerLock);
        e = engine.get();
    }

    WeakCallbackHolder newCallback (getScriptProcessor(), this, e, callbackFunction, 0);
    newCallback.refreshFunction();
    newCallback.registerSource (this, "timerCallback", true);

    {
        const juce::ScopedLock sl (internalTimer->ownerLock);

        // The engine let go of its functions meanwhile: this one, of the same engine, goes too.
        if (e == nullptr || engine.get() != nullptr)
            std::swap (callback, newCallback);
    }

    // The previous holder goes here, outside the lock.
}

void TimerObject::resetCounter() noexcept
{
    counterStart.store (juce::Time::getMillisecondCounter());
}

juce::int64 TimerObject::getMilliSecondsSinceCounterReset() const noexcept
{
    return getElapsedMilliseconds (counterStart.load(), juce::Time::getMillisecondCounter());
}

juce::int64 TimerObject::getElapsedMilliseconds (juce::uint32 start, juce::uint32 now) noexcept
{
    return (juce::int64) (juce::uint32) (now - start);
}

//==============================================================================
DebugInformationBase::Ptr TimerObject::getChildElement (int index)
{
    if (index == 0)
    {
        juce::WeakReference<TimerObject> weakThis (this);

        auto f = [weakThis]() -> juce::var
        {
            if (auto* t = weakThis.get())
                return t->getMilliSecondsSinceCounterReset();

            return 0;
        };

        return new LambdaValueInformation (f, "%PARENT%.durationSinceReset", {}, DebugInformation::Constants, {});
    }

    if (index == 1)
    {
        const juce::ScopedLock sl (internalTimer->ownerLock);
        return callback.createDebugObject ("timerCallback");
    }

    return nullptr;
}

void TimerObject::scriptEngineShuttingDown()
{
    WeakCallbackHolder released (nullptr, nullptr, juce::var(), 0);

    {
        const juce::ScopedLock sl (internalTimer->ownerLock);
        engine = nullptr;
        std::swap (callback, released);
    }

    // The timer may be deleted here, with the function: nothing of it is touched afterwards.
}

void TimerObject::mainControllerDestroyed()
{
    // The timer is handed to the message thread at the end of the destructor.
    if (internalTimer != nullptr)
        internalTimer->stopTimer();
}

} // namespace ScriptingObjects
} // namespace orvo
