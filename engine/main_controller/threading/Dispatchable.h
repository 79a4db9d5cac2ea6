#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace orvo
{

/** The base of every object for which the lock-free dispatcher runs functions on the message
    thread.

    The dispatcher holds its targets by weak reference, so a job whose object was deleted before
    its turn is dropped. Processors, the user-preset handler and the console queue derive from it.
*/
class Dispatchable
{
public:
    /** The outcome of a dispatched function. */
    enum class Status
    {
        OK = 0,             ///< done
        NotExecuted,        ///< not run yet (every new job)
        NeedsToRunAgain,    ///< could not finish now; run it again later
        Cancelled,          ///< dropped when the queue was cleared
        Aborted             ///< gave up by throwing the dispatcher's abort signal
    };

    using Function = std::function<Status (Dispatchable*)>;

    /** Creates the weak-reference master at once: jobs for one object may be queued from
        several threads at the same time, and a master made lazily there would race.
    */
    Dispatchable()              { masterReference.getSharedPointer (this); }
    virtual ~Dispatchable()     { masterReference.clear(); }

private:
    friend class juce::WeakReference<Dispatchable>;
    juce::WeakReference<Dispatchable>::Master masterReference;

    JUCE_DECLARE_NON_COPYABLE (Dispatchable)
};

} // namespace orvo
