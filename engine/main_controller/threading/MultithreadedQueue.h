#pragma once

#include <juce_core/juce_core.h>

#include <concurrentqueue.h>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

namespace orvo
{

namespace MultithreadedQueueHelpers
{
    /** The verdict a consumer function gives for each element. */
    enum class ReturnStatus
    {
        Continue = 0,       ///< go on with the next element
        SkipFurtherCalls,   ///< keep emptying the queue, but without calling the function again
        StopAndKeepRest     ///< end the run; the elements behind this one stay for the next run
    };
}

/** The engine's queue for handing work or messages from any thread to one consuming thread.

    Producers never block and take no lock (a push may allocate once the queue grows past its
    initial capacity). One thread at a time consumes, element by element, with a verdict per
    element. Order is first in, first out per producing thread. The sample manager's deferred
    functions, the lock-free dispatcher's jobs and the update dispatcher's notifications are
    instances.
*/
template <typename ElementType>
class MultithreadedQueue
{
public:
    using ReturnStatus = MultithreadedQueueHelpers::ReturnStatus;
    using ElementFunction = std::function<ReturnStatus (ElementType&)>;

    /** Creates the queue with room for initialCapacity elements before it has to grow. */
    explicit MultithreadedQueue (int initialCapacity)
        : queue ((size_t) juce::jmax (1, initialCapacity))
    {
    }

    //==============================================================================
    /** Appends an element; any thread, never blocks. Returns whether it was enqueued. */
    bool push (ElementType&& element)
    {
        used.exchange (true);
        return queue.enqueue (std::optional<ElementType> (std::move (element)));
    }

    bool push (const ElementType& element)
    {
        used.exchange (true);
        return queue.enqueue (std::optional<ElementType> (element));
    }

    /** Makes the calling thread one of the queue's producers ahead of its first push, which
        would allocate the queue's record of that thread. An audio thread calls it in its
        first block, so that a later push from it allocates nothing. Leaves an empty entry
        that the consumer skips.
    */
    void prepareProducerThread()
    {
        queue.enqueue (std::optional<ElementType>());
    }

    /** Takes the elements out one by one, oldest first, and hands each to the function.

        The function's verdict decides what happens next (see ReturnStatus); an empty function
        just empties the queue. Every element is destroyed right after its turn, so whatever
        it holds is released here. Only one thread may consume at a time.
    */
    void callForEveryElementInQueue (const ElementFunction& f)
    {
        if (! used.load())
            return;

        bool skipCalls = false;

        for (;;)
        {
            std::optional<ElementType> element;

            if (! queue.try_dequeue (element))
                return;

            // The entry a producer thread's preparation left.
            if (! element.has_value())
                continue;

            if (f && ! skipCalls)
            {
                const auto verdict = f (*element);

                if (verdict == ReturnStatus::SkipFurtherCalls)
                    skipCalls = true;
                else if (verdict == ReturnStatus::StopAndKeepRest)
                    return;
            }
        }
    }

    /** True once anything was pushed (the flag is never cleared). */
    bool hasBeenUsed() const noexcept               { return used.load(); }

    /** An approximate count of the queued elements, for diagnostics. */
    int getNumApproximateElements() const noexcept  { return (int) queue.size_approx(); }

    /** A lock the queue itself never takes, kept for the owner's use. */
    juce::CriticalSection& getLock() noexcept       { return lock; }

private:
    juce::CriticalSection lock;
    moodycamel::ConcurrentQueue<std::optional<ElementType>> queue;
    std::atomic<bool> used { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultithreadedQueue)
};

} // namespace orvo
