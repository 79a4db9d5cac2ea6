#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/main_controller/ControlledObject.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace orvo
{
namespace ScriptingObjects
{

/** The script's own periodic callback ("Timer"), made by Engine.createTimerObject().

    It owns a message-thread timer, one script function and a millisecond counter for
    measuring durations. A tick runs no script code: it hands a call of the function (with the
    timer as "this") to the script thread pool. A tick that finds the function, its engine or
    its script processor gone stops the timer. The object lives as long as script values hold
    it; the queued calls hold it only weakly.
*/
class TimerObject  : public ConstScriptingObject,
                     public ControlledObject,
                     private OrvoJavascriptEngine::ShutdownListener
{
public:
    /** The message-thread timer of one timer object. It is deleted on the message thread
        only, so that a tick never meets a timer that another thread deleted under it.
    */
    class InternalTimer  : public juce::Timer
    {
    public:
        InternalTimer (TimerObject* ownerToUse, PooledUIUpdater* updater);
        ~InternalTimer() override;

        /** The tick: hands the callback to the script thread pool, or stops the timer. */
        void timerCallback() override;

        /** Called by the dying owner: no tick reaches it afterwards. */
        void detach();

        /** A start (interval above 0) or stop (0) asked for on the audio thread, which must
            not take JUCE's timer lock: the message thread carries it out at the pooled
            updater's next tick. Never blocks or allocates, and is kept however many other
            requests and messages wait for that tick.
        */
        void requestFromAudioThread (int interval) noexcept;

        /** Running, counting a start or stop that waits to be carried out. */
        bool isRunningOrAboutToRun() const;

        /** Forgets a waiting request: a start or stop made on another thread replaces it. */
        void cancelRequest() noexcept              { pendingInterval.store (noRequest); }

    private:
        friend class TimerObject;

        static constexpr int noRequest = -1;

        /** Started from the audio thread to carry out the waiting request on the message
            thread; stops itself at its first call.
        */
        struct RequestCarrier  : public PooledUIUpdater::SimpleTimer
        {
            RequestCarrier (InternalTimer& t, PooledUIUpdater* u) : SimpleTimer (u, false), timer (t) {}
            void timerCallback() override;

            InternalTimer& timer;
        };

        void applyPendingRequest();

        std::atomic<int> pendingInterval { noRequest };

        // Guards the owner pointer and the owner's callback holder between the ticks on the
        // message thread and the script methods and destructor on other threads.
        juce::CriticalSection ownerLock;
        TimerObject* owner;

        RequestCarrier requestCarrier;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalTimer)
    };

    /** Intervals up to this many milliseconds raise "Go easy on the timer". */
    static constexpr int minimumIntervalMs = 10;

    /** The calls go to the functions of that engine. */
    TimerObject (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine);
    ~TimerObject() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return true; }

    //==============================================================================
    /** True while the internal timer has a period. */
    bool isTimerRunning() const;

    /** (Re)starts with the interval and resets the counter; throws "Go easy on the timer" for
        10 ms or less and changes nothing then.
    */
    void startTimer (int intervalInMilliSeconds);
    void stopTimer();

    /** Replaces the function; the value is not checked here: one that can't be called stops
        a running timer at its next tick.
    */
    void setTimerCallback (const juce::var& callbackFunction);

    void resetCounter() noexcept;

    /** The milliseconds since the last start or counter reset, never negative. */
    juce::int64 getMilliSecondsSinceCounterReset() const noexcept;

    /** The unsigned 32-bit distance from start to now, widened: a wrap of the millisecond
        counter in between still gives the small elapsed time.
    */
    static juce::int64 getElapsedMilliseconds (juce::uint32 start, juce::uint32 now) noexcept;

    //==============================================================================
    /** Two children: "%PARENT%.durationSinceReset" (0 once the timer is gone) and the
        callback's entry "timerCallback".
    */
    int getNumChildElements() const override            { return 2; }
    DebugInformationBase::Ptr getChildElement (int index) override;

    /** The controller goes away: the timer stops. */
    void mainControllerDestroyed() override;

private:
    bool isOnAudioThread() const;

    /** The function belongs to the engine that goes: it is let go (a function that holds the
        timer through its captured values would keep both alive), and the next tick stops.
    */
    void scriptEngineShuttingDown() override;

    juce::WeakReference<OrvoJavascriptEngine> engine;
    std::unique_ptr<InternalTimer> internalTimer;
    WeakCallbackHolder callback;
    std::atomic<juce::uint32> counterStart;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TimerObject)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimerObject)
};

} // namespace ScriptingObjects
} // namespace orvo
