#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace orvo
{

/** A bounded first-in-first-out queue between threads that never blocks or allocates once built.

    All storage is reserved at construction; a push that finds the queue full fails and leaves
    the queue unchanged. Any number of threads may push at the same time (the audio thread
    included); entries are usually taken by one consumer, the message thread, but concurrent
    takers are safe too. Entries come out in the order in which their pushes claimed a place.

    A push whose writer is still copying its entry holds back the entries behind it: a take
    then reports the queue as empty until that entry is complete, and nothing is lost.
*/
template <typename ElementType>
class LockfreeQueue
{
public:
    /** Builds the queue with room for exactly maxNumEntries entries (at least one). */
    explicit LockfreeQueue (int maxNumEntries)
        : capacity ((size_t) juce::jmax (1, maxNumEntries)),
          cells (std::make_unique<Cell[]> (capacity))
    {
        for (size_t i = 0; i < capacity; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    ~LockfreeQueue()
    {
        ElementType unused;
        while (pop (unused)) {}
    }

    //==============================================================================
    /** Appends a copy of the entry; returns false when the queue is full.
        Lock-free and allocation-free (apart from what copying the entry itself does).
    */
    bool push (const ElementType& entry) noexcept        { return emplace (entry); }

    /** Moves the entry in; returns false (leaving the entry untouched) when the queue is full. */
    bool push (ElementType&& entry) noexcept             { return emplace (std::move (entry)); }

    /** Moves the oldest entry out into result; returns false when there is none. */
    bool pop (ElementType& result) noexcept
    {
        size_t unused;
        return take (result, unused, std::numeric_limits<size_t>::max());
    }

    /** The same, and tells the position that the entry's push claimed (see getPushPosition). */
    bool pop (ElementType& result, size_t& position) noexcept
    {
        return take (result, position, std::numeric_limits<size_t>::max());
    }

    /** Moves the oldest entry out only when its push claimed a position before the given one. */
    bool popIfPushedBefore (ElementType& result, size_t position) noexcept
    {
        size_t unused;
        return take (result, unused, position);
    }

    /** The position that the next push claims: every entry whose push claimed its place before
        this call has a smaller one, every later one at least this one.
    */
    size_t getPushPosition() const noexcept    { return enqueuePosition.load (std::memory_order_relaxed); }

    /** Takes every entry and calls the function with each, oldest first; returns the count. */
    template <typename Function>
    int drain (Function&& f)
    {
        int numTaken = 0;
        ElementType entry;

        while (pop (entry))
        {
            f (entry);
            ++numTaken;
        }

        return numTaken;
    }

    /** Takes the entries one by one, oldest first, and calls the function (entry -> bool) with
        each until it answers false; the entries after that one stay queued. True when the queue
        was emptied.
    */
    template <typename Function>
    bool callForEveryElementInQueue (Function&& f)
    {
        ElementType entry;

        while (pop (entry))
            if (! f (entry))
                return false;

        return true;
    }

    /** True when no complete entry waits (a snapshot: other threads may push at any time). */
    bool isEmpty() const noexcept
    {
        const auto pos = dequeuePosition.load (std::memory_order_relaxed);
        const auto sequence = cells[pos % capacity].sequence.load (std::memory_order_acquire);
        return sequence != pos + 1;
    }

    /** The number of waiting entries, a snapshot. */
    int size() const noexcept
    {
        const auto in = enqueuePosition.load (std::memory_order_relaxed);
        const auto out = dequeuePosition.load (std::memory_order_relaxed);
        return in > out ? (int) (in - out) : 0;
    }

    int getCapacity() const noexcept      { return (int) capacity; }

private:
    /** A slot with its sequence number: equal to the position when free for the push at that
        position, position + 1 when it holds that push's entry.
    */
    struct Cell
    {
        std::atomic<size_t> sequence { 0 };
        alignas (ElementType) unsigned char storage[sizeof (ElementType)];

        ElementType* element() noexcept     { return std::launder (reinterpret_cast<ElementType*> (storage)); }
    };

    bool take (ElementType& result, size_t& position, size_t pushedBefore) noexcept
    {
        auto pos = dequeuePosition.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& cell = cells[pos % capacity];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto diff = (std::ptrdiff_t) sequence - (std::ptrdiff_t) (pos + 1);

            if (diff == 0)
            {
                if (pos >= pushedBefore)
                    return false;

                if (dequeuePosition.compare_exchange_weak (pos, pos + 1, std::memory_order_relaxed))
                {
                    auto* element = cell.element();
                    result = std::move (*element);
                    element->~ElementType();
                    cell.sequence.store (pos + capacity, std::memory_order_release);
                    position = pos;
                    return true;
                }
            }
            else if (diff < 0)
            {
                return false;
            }
            else
            {
                pos = dequeuePosition.load (std::memory_order_relaxed);
            }
        }
    }

    template <typename Arg>
    bool emplace (Arg&& entry) noexcept
    {
        auto pos = enqueuePosition.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& cell = cells[pos % capacity];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto diff = (std::ptrdiff_t) sequence - (std::ptrdiff_t) pos;

            if (diff == 0)
            {
                if (enqueuePosition.compare_exchange_weak (pos, pos + 1, std::memory_order_relaxed))
                {
                    new (cell.storage) ElementType (std::forward<Arg> (entry));
                    cell.sequence.store (pos + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (diff < 0)
            {
                return false;
            }
            else
            {
                pos = enqueuePosition.load (std::memory_order_relaxed);
            }
        }
    }

    const size_t capacity;
    std::unique_ptr<Cell[]> cells;

    alignas (64) std::atomic<size_t> enqueuePosition { 0 };
    alignas (64) std::atomic<size_t> dequeuePosition { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockfreeQueue)
};

} // namespace orvo
