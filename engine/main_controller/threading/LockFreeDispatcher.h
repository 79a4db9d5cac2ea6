#pragma once

#include "engine/foundation/notification/MessageThreadWaker.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/Dispatchable.h"
#include "engine/main_controller/threading/MultithreadedQueue.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <optional>

namespace orvo
{

/** Runs functions on the message thread from any thread, without locks, and only while the
    engine is not suspended.

    A caller hands in a Dispatchable and a function of it: on the message thread, while the
    engine runs normally, the function runs at once; otherwise it is queued and a 30 ms
    message-thread timer runs it once the audio side has resumed. The object is held by weak
    reference, so a job whose object was deleted in the meantime is dropped. It also keeps the
    preset-load listeners and one object that must be released on the message thread.
*/
class MainController::LockFreeDispatcher  : private juce::Timer
{
public:
    /** Thrown by a job's function to give up (SafeFunctionCall answers Aborted). */
    struct AbortSignal {};

    /** Told on the message thread when a preset load has finished. */
    class PresetLoadListener
    {
    public:
        virtual ~PresetLoadListener()   { masterReference.clear(); }

        virtual void newPresetLoaded() = 0;

    private:
        friend class juce::WeakReference<PresetLoadListener>;
        juce::WeakReference<PresetLoadListener>::Master masterReference;
    };

    /** A queued call: the object (weakly held), the function, what to run in its place when
        the dispatcher closes before it ran, and its last result.
    */
    struct Job
    {
        Job() = default;
        Job (Dispatchable* object, const Dispatchable::Function& f, const Dispatchable::Function& atClose = {});

        /** Runs the function when the object still exists; a gone object counts as done. */
        Dispatchable::Status run();

        Dispatchable::Status status = Dispatchable::Status::NotExecuted;
        juce::WeakReference<Dispatchable> target;
        Dispatchable::Function function, closingFunction;
    };

    /** Creates the queue and starts the 30 ms drain, which rests while there is no work. */
    explicit LockFreeDispatcher (MainController& mc);

    /** Drops every pending job without running it: the controller has emptied the queue
        with runClosingFunctions before (its services that the closing functions use are gone
        when this runs).
    */
    ~LockFreeDispatcher() override;

    //==============================================================================
    /** Runs f (object) on the message thread. Answers true when it ran at once and answered OK,
        false when the job was queued. Any thread; never blocks.
    */
    bool enqueueForMessageThread (Dispatchable* object, const Dispatchable::Function& f);

    /** As above, for a job that must not be dropped: when the dispatcher closes before the job
        ran (the audio side stayed suspended until the instrument was closed), atClose (object)
        runs in its place. A module removed then is still deleted, not leaked.
    */
    bool enqueueForMessageThread (Dispatchable* object, const Dispatchable::Function& f,
                                  const Dispatchable::Function& atClose);

    /** Empties the queue: runs the closing function of every pending job that has one and
        whose object still exists, and drops the other jobs without running them. The
        controller calls it in its destructor, on the thread that closes it (the message
        thread), after the shutdown notifications and while the services that these functions
        use still exist. A closing function may queue further jobs: they are emptied as well.
    */
    void runClosingFunctions();

    /** True while the dispatcher itself is running functions. */
    bool isInDispatchLoop() const noexcept                      { return inDispatchLoop; }

    /** False while the audio side is suspended or shutting down: queued jobs then wait. */
    bool canDispatchNow() const noexcept;

    //==============================================================================
    /** Adds the listener once and tells it right away, so that it hears of a load that has
        already happened. Message thread.
    */
    void addPresetLoadListener (PresetLoadListener* listener);

    /** Removes every entry of the listener. Message thread. */
    void removePresetLoadListener (PresetLoadListener* listener);

    /** Tells every live preset-load listener that a load has finished. Message thread. */
    void sendPresetLoadedMessage();

    /** Keeps an object whose last reference must be dropped on the message thread; it is
        released after the next drain. Any thread; a previous object is dropped by the caller.
    */
    void setObjectToReleaseOnMessageThread (const juce::var& object);

    /** Makes the calling thread a producer of the job queue before its first job, which
        would otherwise allocate there. The kill-state handler calls it in a new audio
        thread's first block.
    */
    void prepareProducerThread()                                { pendingJobs.prepareProducerThread(); }

    /** Runs the queued jobs now (what the timer does every 30 ms). Message thread. */
    void dispatchPendingJobs();

    static constexpr int queueCapacity = 1024;
    static constexpr int drainIntervalMs = 30;

private:
    void timerCallback() override;

    /** Any thread, after handing work over: ends a rest of the drain timer. */
    void requestDrain() noexcept;

    /** True while jobs wait, a job asked to run again or an object waits for its release. */
    bool hasWork();

    MainController* controller;
    juce::SpinLock releaseLock;
    juce::var objectToRelease;
    juce::Array<juce::WeakReference<PresetLoadListener>> presetLoadListeners;
    MultithreadedQueue<Job> pendingJobs { queueCapacity };
    std::optional<Job> jobToRunAgain;       // the head of the queue; message thread only
    bool inDispatchLoop = false;

    // The drain timer rests while there is no work; handing work over wakes it.
    std::atomic<bool> resting { false };
    MessageThreadWaker waker { [this] { resting.store (false); startTimer (drainIntervalMs); } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (LockFreeDispatcher)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockFreeDispatcher)
};

} // namespace orvo
