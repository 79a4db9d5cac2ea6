#include "engine/processors/base/ExternalDataHolderWithForcedUpdate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using kurn::ExternalDataHolderWithForcedUpdate;
using DataType = kurn::ExternalData::DataType;

namespace
{
struct RecordingListener  : public ExternalDataHolderWithForcedUpdate::ForcedUpdateListener
{
    void forceRebuild (DataType t, int index) override     { calls.push_back ({ t, index }); }

    struct Call { DataType type; int index; };
    std::vector<Call> calls;
};
} // namespace

TEST (ExternalDataHolderWithForcedUpdate, AForcedUpdateReachesEveryListenerButTheSource)
{
    ExternalDataHolderWithForcedUpdate holder;
    RecordingListener a, b, c;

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
        holder.removeForcedUpdateListener (this);
        alive = 0;
    }

    void forceRebuild (DataType, int) override
    {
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

    LeavingListener kept (holder);
    kept.callsOnDeadListeners = &callsOnDead;

    std::thread churn ([&]
    {
        std::vector<std::unique_ptr<LeavingListener>> listeners;

        for (int i = 0; i < 20000; ++i)
        {
            listeners.push_back (std::make_unique<LeavingListener> (holder));
            listeners.back()->callsOnDeadListeners = &callsOnDead;

            if (listeners.size() > 8)
                listeners.erase (listeners.begin() + (i % 8));
        }

        listeners.clear();
        stop = true;
    });

    int sent = 0;

    while (! stop.load())
    {
        holder.sendForceUpdateMessage (nullptr, DataType::Table, 0);
        ++sent;
    }

    churn.join();

    EXPECT_EQ (callsOnDead.load(), 0);
    EXPECT_EQ (holder.getNumForcedUpdateListeners(), 1);
    EXPECT_GT (kept.calls.load(), 0);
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

            if (! forwarding)
            {
                const juce::ScopedValueSetter<bool> s (forwarding, true);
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

    EXPECT_EQ (a.calls, 1);
    ASSERT_EQ (b.calls.size(), 2u) << "once from the sender, once from the forwarding rebuild";
}
