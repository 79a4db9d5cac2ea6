#pragma once

#include "engine/main_controller/SafeFunctionCall.h"

#include <juce_core/juce_core.h>

namespace orvo
{

class Processor;
class SpinReadWriteLock;

/** The queues of the scripting thread, as the handler uses them. The script thread pool
    provides it (setScriptJobQueue); without one, jobs for the scripting thread are dropped.
*/
class ScriptJobQueue
{
public:
    virtual ~ScriptJobQueue() = default;

    /** Queues a job for the processor on the scripting thread's compilation queue; false
        when the job was not queued. Off the audio thread none is lost: a full queue keeps
        the job in order behind the others without making the caller wait. On the audio
        thread a full queue refuses it.
    */
    virtual bool addCompilationJob (Processor* p, const SafeFunctionCall::Function& f) = 0;

    /** Has every queue of the pool emptied (the end of the shutdown). Called on the audio
        thread under the audio lock: it must not wait, allocate or free, so the queues are
        emptied later by the pool's own thread.
    */
    virtual void clearQueues() noexcept = 0;

    /** True while the scripting thread waits inside its sleeping loop. */
    virtual bool isSleeping() const = 0;

    /** The script lock (lock type 1) that the pool holds while script code runs; none
        here, and the controller then answers its dummy section.
    */
    virtual const juce::CriticalSection* getScriptLock() const noexcept    { return nullptr; }

    /** The lock that scripted look-and-feels try for reading while they draw and that
        compilations and style-sheet changes take for writing; none here.
    */
    virtual SpinReadWriteLock* getLookAndFeelRenderLock() noexcept          { return nullptr; }

    /** Wakes the scripting thread at once, as a script released the script lock: jobs it left
        for later while the lock was held (deferred repaints) then run without waiting for the
        thread's next idle turn.
    */
    virtual void wakeUp() {}

    /** Waits, on the threads that may wait and while the audio runs, up to the time for the
        audio to suspend, and moves the script deadline of the processor's engine on by the time
        it waited, so that the wait does not count as the script's own running time. Nothing
        here.
    */
    virtual void extendTimeout (Processor* scriptProcessor, int milliseconds)   { juce::ignoreUnused (scriptProcessor, milliseconds); }

    /** Stops the scripting thread and empties the queues without running them; the
        controller calls it first when it closes.
    */
    virtual void shutDown() {}
};

} // namespace orvo
