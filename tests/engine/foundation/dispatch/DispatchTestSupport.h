/*
 * Supplies the source, listener and fixture that the dispatch tests share. A test sends a change
 * through one of a TestSource's senders; it reaches RecordingListener::slotChanged() at once for
 * sync registrations and from tick() for async ones, and is stored there for later checks.
 * Teardown order matters: a listener disconnects while its members still exist, and a source
 * leaves its manager before its senders shut down.
 */
#pragma once

#include "engine/foundation/dispatch/Listener.h"
#include "engine/foundation/dispatch/SlotSender.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace orvo::dispatch::testing
{
    /** A source with two senders, "alpha" (index 0) and "beta" (index 1), of eight slots each. */
    class TestSource  : public Source
    {
    public:
        TestSource (SourceManager& m, const char* sourceId, int numSlots = 8)
            : Source (m, nullptr, HashedCharPtr (sourceId))
        {
            for (auto* senderId : { "alpha", "beta" })
            {
                auto s = std::make_unique<SlotSender> (*this, (juce::uint8) senders.size(), HashedCharPtr (senderId));
                s->setMinNumSlots ((juce::uint8) numSlots);
                senders.push_back (std::move (s));
            }

            // Joins last, when both senders exist. It is called from this constructor because
            // virtual calls reach the overrides below only once the base part is complete.
            addToManager();
        }

        ~TestSource() override
        {
            // Both calls belong in this destructor: the senders vector and the overrides that
            // expose it are gone by the time the base destructor runs.
            removeFromManager();
            shutdownSenders();
        }

        int getNumSlotSenders() const override    { return (int) senders.size(); }

        SlotSender* getSlotSender (juce::uint8 index) override
        {
            return index < senders.size() ? senders[index].get() : nullptr;
        }

        // Unlike getSlotSender(), this doesn't check the index: only 0 and 1 are valid.
        SlotSender& sender (int index)    { return *senders[(size_t) index]; }

    private:
        std::vector<std::unique_ptr<SlotSender>> senders;
    };

    //==============================================================================
    /** Keeps every event it receives; the optional hook runs inside the delivery. */
    class RecordingListener  : public Listener
    {
    public:
        explicit RecordingListener (RootObject& root, const char* label = "")
            : Listener (root, nullptr), name (label)
        {
        }

        ~RecordingListener() override
        {
            // Disconnects before the mutex and the event list are destroyed, so that no delivery
            // can arrive at a half-destroyed listener.
            disconnectAllSignals();
        }

        void slotChanged (const EventData& e) override
        {
            {
                // The lock covers the append only. The hook runs after it is released, so it may
                // call getEvents() or clear(), which take the same non-recursive mutex.
                const std::lock_guard<std::mutex> sl (lock);
                events.push_back (e);
            }

            if (onEvent)
                onEvent (e);
        }

        // Returns a copy made under the lock, so a test can walk it while further events arrive.
        std::vector<EventData> getEvents() const
        {
            const std::lock_guard<std::mutex> sl (lock);
            return events;
        }

        size_t getNumEvents() const    { return getEvents().size(); }

        void clear()
        {
            const std::lock_guard<std::mutex> sl (lock);
            events.clear();
        }

        const char* const name;
        std::function<void (const EventData&)> onEvent;

    private:
        mutable std::mutex lock;
        std::vector<EventData> events;
    };

    /** The slots set in an event, ascending. */
    inline std::vector<int> slotsOf (const ListenerQueue::EventData& e)
    {
        std::vector<int> result;

        for (int i = 0; i < maxSlotsPerSender; ++i)
            if (e.changedSlots.isBitSet (i))
                result.push_back (i);

        return result;
    }

    //==============================================================================
    /** A root with one manager "test" and two sources "first" and "second". The tick is called
        by hand, so that the tests decide when the asynchronous queues are flushed.
    */
    class DispatchFixture  : public ::testing::Test
    {
    protected:
        void tick()    { manager.timerCallback(); }

        // The order of these members matters: each one is built from those above it, and
        // destruction runs in reverse, so the sources leave a manager that still exists.
        PooledUIUpdater updater;
        RootObject root { &updater };
        SourceManager manager { root, HashedCharPtr ("test") };
        TestSource first { manager, "first" };
        TestSource second { manager, "second" };
    };
}
