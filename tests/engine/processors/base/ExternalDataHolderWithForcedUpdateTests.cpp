/*
 * Drives a holder that passes forced updates on to its registered listeners, leaving out the one
 * named as the source. The first tests check who is called on a single thread. The later ones add
 * listeners that leave, send again or take locks during a call, and use second threads to do so
 * while updates are under way. Together they pin two rules: no lock of the holder is held through
 * a call, and once leaving has returned, the listener is not called again.
 */
#include "engine/processors/base/ExternalDataHolderWithForcedUpdate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using kurn::ExternalDataHolderWithForcedUpdate;
using DataType = kurn::ExternalData::DataType;

namespace
{
struct RecordingListener  : public ExternalDataHolderWithForcedUpdate::ForcedUpdateListener
{
    // Records without a lock, so it suits only tests in which the calls do not overlap.
    void forceRebuild (DataType t, int index) override     { calls.push_back ({ t, index }); }

    struct Call { DataType type; int index; };
    std::vector<Call> calls;
};
} // namespace

TEST (ExternalDataHolderWithForcedUpdate, AForcedUpdateReachesEveryListenerButTheSource)
{
    ExternalDataHolderWithForcedUpdate holder;
    RecordingListener a, b, c;

    // The first listener is added twice but must count once: three are registered, and one update
    // gives it one call.
    for (auto* l : { &a, &b, &c, &a })
        holder.addForcedUpdateListener (l);

    EXPECT_EQ (holder.getNumForcedUpdateListeners(), 3);

    holder.sendForceUpdateMessage (&b, DataType::SliderPack, 2);

    ASSERT_EQ (a.calls.size(), 1u);
    EXPECT_EQ (a.calls[0].type, DataType::SliderPack);
    EXPECT_EQ (a.calls[0].index, 2);
    EXPECT_TRUE (b.calls.empty());
    ASSERT_EQ (c.calls.size(), 1u);

    holder.removeForcedUpdateListener (&c);
    // A null source leaves nobody out, so b gets its first call now. The removed c stays at one.
    holder.sendForceUpdateMessage (nullptr, DataType::Table, 0);

    EXPECT_EQ (a.calls.size(), 2u);
    EXPECT_EQ (b.calls.size(), 1u);
    EXPECT_EQ (c.calls.size(), 1u);
}

TEST (ExternalDataHolderWithForcedUpdate, AListenerDestroyedWithoutLeavingIsSkippedAndDropped)
{
    ExternalDataHolderWithForcedUpdate holder;
    RecordingListener kept;
    auto gone = std::make_unique<RecordingListener>();

    // Added first, so the update meets the dead entry before it gets to the living one.
    holder.addForcedUpdateListener (gone.get());
    holder.addForcedUpdateListener (&kept);
    gone.reset();

    holder.sendForceUpdateMessage (nullptr, DataType::Table, 1);

    EXPECT_EQ (kept.calls.size(), 1u);
    EXPECT_EQ (holder.getNumForcedUpdateListeners(), 1);
}

namespace
{
/** Leaves the holder first when it goes, as the data slots do, then marks itself dead. */
struct LeavingListener  : public ExternalDataHolderWithForcedUpdate::ForcedUpdateListener
{
    explicit LeavingListener (ExternalDataHolderWithForcedUpdate& h) : holder (h)  { holder.addForcedUpdateListener (this); }

    ~LeavingListener() override
    {
        // Removal waits for a call running on another thread, so no call should see the 0 stored
        // next. In the opposite order a call that was still allowed would be counted as one on a
        // dead listener.
        holder.removeForcedUpdateListener (this);
        alive = 0;
    }

    void forceRebuild (DataType, int) override
    {
        // A changed mark means the call arrived after the destructor had already left the holder.
        if (alive.load() != aliveMark)
            ++(*callsOnDeadListeners);

        ++calls;
    }

    static constexpr int aliveMark = 0x5a5a;
    ExternalDataHolderWithForcedUpdate& holder;
    std::atomic<int> alive { aliveMark };
    std::atomic<int> calls { 0 };
    std::atomic<int>* callsOnDeadListeners = nullptr;
};
} // namespace

TEST (ExternalDataHolderWithForcedUpdate, ListenersComingAndGoingOnAnotherThreadWhileUpdatesAreSentConcurrency)
{
    ExternalDataHolderWithForcedUpdate holder;
    std::atomic<int> callsOnDead { 0 };
    std::atomic<bool> stop { false };

    // Stays registered for the whole run. It is declared after the holder, so it is destroyed
    // first and can still remove itself.
    LeavingListener kept (holder);
    kept.callsOnDeadListeners = &callsOnDead;

    std::thread churn ([&]
    {
        std::vector<std::unique_ptr<LeavingListener>> listeners;

        for (int i = 0; i < 20000; ++i)
        {
            listeners.push_back (std::make_unique<LeavingListener> (holder));
            listeners.back()->callsOnDeadListeners = &callsOnDead;

            // Once nine are present, one of the first eight goes, so the newest always survives
            // its own round. At i = 8 that is index 0, at i = 9 index 1.
            if (listeners.size() > 8)
                listeners.erase (listeners.begin() + (i % 8));
        }

        // Done before stop is set, so updates are still being sent while the last listeners leave.
        listeners.clear();
        stop = true;
    });

    int sent = 0;

    while (! stop.load())
    {
        holder.sendForceUpdateMessage (nullptr, DataType::Table, 0);
        ++sent;
    }

    // After the join nothing else touches the holder, and the counts below are final.
    churn.join();

    EXPECT_EQ (callsOnDead.load(), 0);
    EXPECT_EQ (holder.getNumForcedUpdateListeners(), 1);
    EXPECT_GT (kept.calls.load(), 0);
    // One call for each update sent: changes to the list by the other thread neither skip this
    // listener nor call it twice.
    EXPECT_EQ (kept.calls.load(), sent);
}

TEST (ExternalDataHolderWithForcedUpdate, ARebuildThatSendsAnUpdateItselfReachesTheOthersOnce)
{
    ExternalDataHolderWithForcedUpdate holder;

    // a rebuild that re-binds sends an update of its own, as a slot whose tree changes does
    struct Forwarding  : public ExternalDataHolderWithForcedUpdate::ForcedUpdateListener
    {
        explicit Forwarding (ExternalDataHolderWithForcedUpdate& h) : holder (h) {}

        void forceRebuild (DataType t, int index) override
        {
            ++calls;

            // Keeps an update that came back from being sent on again, which could go on without
            // end. The setter restores the flag when the block is left.
            if (! forwarding)
            {
                const juce::ScopedValueSetter<bool> s (forwarding, true);
                // Runs while the outer update is still going through the listeners, so the holder
                // has to cope with a nested send. Naming itself as the source keeps this listener
                // out of it.
                holder.sendForceUpdateMessage (this, t, index);
            }
        }

        ExternalDataHolderWithForcedUpdate& holder;
        bool forwarding = false;
        int calls = 0;
    };

    Forwarding a (holder);
    RecordingListener b;
    holder.addForcedUpdateListener (&a);
    holder.addForcedUpdateListener (&b);

    holder.sendForceUpdateMessage (nullptr, DataType::Table, 3);

    // The inner update skips a and reaches b, then the outer one reaches b as well: one call for
    // a, two for b.
    EXPECT_EQ (a.calls, 1);
    ASSERT_EQ (b.calls.size(), 2u) << "once from the sender, once from the forwarding rebuild";
}

// A rebuild takes the locks of its data; the data's own notifications send updates while they
// hold those locks. The holder must hold no lock of its own through the calls, or the two
// threads take the two locks in opposite orders.
TEST (ExternalDataHolderWithForcedUpdate, ARebuildMayTakeALockThatASenderHoldsConcurrency)
{
    ExternalDataHolderWithForcedUpdate holder;
    std::mutex dataLock;

    struct Locking  : public ExternalDataHolderWithForcedUpdate::ForcedUpdateListener
    {
        explicit Locking (std::mutex& m) : lock (m) {}
        void forceRebuild (DataType, int) override      { const std::lock_guard<std::mutex> sl (lock); ++calls; }

        std::mutex& lock;
        std::atomic<int> calls { 0 };
    };

    Locking rebuilding (dataLock);
    RecordingListener other;
    holder.addForcedUpdateListener (&rebuilding);
    holder.addForcedUpdateListener (&other);

    // Joined at once, so the two sends never overlap. The opposite lock orders are taken one after
    // the other, which cannot hang here but can be seen by a tool that checks lock order.
    std::thread loader ([&] { holder.sendForceUpdateMessage (nullptr, DataType::Table, 0); });
    loader.join();

    {
        // the data's notification, sent while its lock is held
        const std::lock_guard<std::mutex> sl (dataLock);
        // The source must be the locking listener. If it were called, it would lock a mutex that
        // this thread already holds.
        holder.sendForceUpdateMessage (&rebuilding, DataType::Table, 0);
    }

    EXPECT_EQ (rebuilding.calls.load(), 1);
    EXPECT_EQ (other.calls.size(), 2u);
}

namespace
{
/** Stays inside its rebuild until released. */
struct HoldingListener  : public ExternalDataHolderWithForcedUpdate::ForcedUpdateListener
{
    void forceRebuild (DataType, int) override
    {
        // Set before the wait, to tell the test that a call is now inside the listener.
        entered = true;

        while (! released.load())
            std::this_thread::yield();

        ++calls;
    }

    std::atomic<bool> entered { false }, released { false };
    std::atomic<int> calls { 0 };
};
} // namespace

// Leaving waits for a call that another thread is making into the listener, and only for that:
// a listener that leaves from inside its own rebuild returns at once, and is called no more.
TEST (ExternalDataHolderWithForcedUpdate, LeavingWaitsForACallOnAnotherThreadButNotForOneOnItsOwnConcurrency)
{
    ExternalDataHolderWithForcedUpdate holder;
    HoldingListener held;
    holder.addForcedUpdateListener (&held);

    std::thread sender ([&] { holder.sendForceUpdateMessage (nullptr, DataType::Table, 0); });

    // Without this wait the removal could come before the call, and would have nothing to wait
    // for.
    while (! held.entered.load())
        std::this_thread::yield();

    std::atomic<bool> left { false };
    // The flag is set only after the removal has returned, so it shows whether the leaver is still
    // waiting.
    std::thread leaver ([&] { holder.removeForcedUpdateListener (&held); left = true; });

    // Gives the leaver time to return too early. A thread that starts slowly can only make this
    // check pass, not fail.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (left.load()) << "left while a call into the listener was running";

    // Must come before the joins: the sender is stuck in the rebuild until then, and the leaver
    // waits for the sender.
    held.released = true;
    sender.join();
    leaver.join();
    EXPECT_TRUE (left.load());

    struct SelfLeaving  : public ExternalDataHolderWithForcedUpdate::ForcedUpdateListener
    {
        explicit SelfLeaving (ExternalDataHolderWithForcedUpdate& h) : holder (h) {}
        // Waiting for the running call here would be waiting for itself, so this removal has to
        // return at once.
        void forceRebuild (DataType, int) override      { ++calls; holder.removeForcedUpdateListener (this); }

        ExternalDataHolderWithForcedUpdate& holder;
        int calls = 0;
    };

    SelfLeaving self (holder);
    holder.addForcedUpdateListener (&self);
    holder.sendForceUpdateMessage (nullptr, DataType::Table, 0);
    // The second update finds the listener gone, so its count stays at 1.
    holder.sendForceUpdateMessage (nullptr, DataType::Table, 0);

    EXPECT_EQ (self.calls, 1);
    // Both listeners of this test have left by now, one through another thread and one from inside
    // its own call.
    EXPECT_EQ (holder.getNumForcedUpdateListeners(), 0);
}
