#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvo
{

/** A list that the audio thread walks without ever waiting, while other threads change it.

    Readers see an immutable copy of the list. A writer builds the changed copy on its own
    thread, publishes it in one atomic step and deletes the copy it replaced once no reader
    can hold it any more: readers register in one of two counters, and the writer waits until
    each counter has been empty once after the swap. Readers never allocate, lock or spin;
    writers allocate and wait, so they belong off the audio thread.

    A thread that holds a Reader must not change the list (the writer would wait for itself).
*/
template <typename ElementType>
class SnapshotList
{
public:
    using Elements = std::vector<ElementType>;

    SnapshotList() = default;
    ~SnapshotList()                                         { delete current.load(); }

    //==============================================================================
    /** Holds the list as it was published when the reader was made, for its scope.
        Audio-thread safe: two atomic counter steps and one atomic load.
    */
    class Reader
    {
    public:
        explicit Reader (const SnapshotList& l) noexcept
            : list (l),
              slot (l.epoch.load() & 1u)
        {
            list.readers[slot].fetch_add (1);
            elements = list.current.load();
        }

        ~Reader() noexcept                                  { list.readers[slot].fetch_sub (1); }

        const Elements& operator*() const noexcept          { return *elements; }
        const Elements* operator->() const noexcept         { return elements; }

        auto begin() const noexcept                         { return elements->begin(); }
        auto end() const noexcept                           { return elements->end(); }

    private:
        const SnapshotList& list;
        const unsigned int slot;
        const Elements* elements = nullptr;

        JUCE_DECLARE_NON_COPYABLE (Reader)
    };

    //==============================================================================
    /** Applies the change to a copy of the list and publishes the copy; returns once no
        reader can hold the old list, which is then deleted. Not for the audio thread.
    */
    template <typename ChangeFunction>
    void change (ChangeFunction&& changeCopy)
    {
        const std::lock_guard<std::mutex> sl (writeLock);

        auto next = std::make_unique<Elements> (*current.load());
        changeCopy (*next);

        std::unique_ptr<const Elements> old (current.exchange (next.release()));
        waitForReadersOfOldLists();
    }

    /** Appends an element. Not for the audio thread. */
    void add (ElementType e)
    {
        change ([&e] (Elements& l) { l.push_back (std::move (e)); });
    }

    /** The number of elements now; a reader may still see another list. */
    size_t size() const noexcept
    {
        const Reader r (*this);
        return r->size();
    }

private:
    /** Each counter is seen empty once after the swap: a reader that loaded the old list had
        registered in one of them before the swap and leaves it only when done. Turning the
        epoch first sends new readers to the other counter, so the wait ends.
    */
    void waitForReadersOfOldLists() const noexcept
    {
        for (int i = 0; i < 2; ++i)
        {
            const auto drained = epoch.fetch_add (1) & 1u;

            while (readers[drained].load() != 0)
                std::this_thread::yield();
        }
    }

    std::atomic<const Elements*> current { new Elements() };
    mutable std::atomic<unsigned int> epoch { 0 };
    mutable std::array<std::atomic<int>, 2> readers {};
    std::mutex writeLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapshotList)
};

} // namespace orvo
