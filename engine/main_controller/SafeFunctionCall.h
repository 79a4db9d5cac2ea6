#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace orvo
{

class MainController;
class Processor;

/** A function bound to a processor through a weak reference, called only while the
    processor lives and is not being deleted.

    The deferred changes of the module tree (the sample manager's queue, the kill-state
    handler's jobs) are held in this form, so that a job whose processor was removed in the
    meantime is skipped safely. While the function runs, the processor is claimed in the
    controller's ProcessorJobRegistry: its deletion on another thread waits until the call
    is over.
*/
class SafeFunctionCall
{
public:
    /** The result of a call; a function answers OK (or any value of its own) when it ran. */
    enum Status
    {
        OK = 0,
        Aborted,            ///< the function gave up by throwing the dispatcher's abort signal
        ProcessorDeleted,   ///< the processor no longer exists; the function was not called
        NotCalled           ///< there was no processor, or it is being deleted
    };

    using Function = std::function<Status (Processor*)>;

    SafeFunctionCall() = default;
    SafeFunctionCall (Processor* p, const Function& f);

    /** Calls the function with the processor when it still exists and is not pending
        deletion. Runs on whichever worker thread executes the job.
    */
    Status call() const;

private:
    juce::WeakReference<Processor> processor;
    MainController* controller = nullptr;
    Function function;

    // No leak detector: calls are made on the audio thread, where the detector's first count
    // would construct its static counter and register the counter's destructor, which can
    // allocate.
};

} // namespace orvo
