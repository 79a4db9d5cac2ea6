// A holder's target is swapped on the thread that edits connections while a sender asks it
// about the calling thread: the old target must go on the swapping thread, never on the sender.
#include "lattix/core/parameter/dynamic_base_holder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace lattix::parameter
{

namespace
{
// Holds the asking thread inside the question until released; records who destroys it.
struct HeldTarget  : public dynamic_base
{
    ~HeldTarget() override { destroyedOn->store (std::this_thread::get_id()); }

    bool appliesOnCallingThread (int) const noexcept override
    {
        asked.store (true);

        while (! released.load())
            std::this_thread::yield();

        return true;
    }

    std::atomic<std::thread::id>* destroyedOn = nullptr;
    mutable std::atomic<bool> asked { false };
    std::atomic<bool> released { false };
};
} // namespace

TEST (DynamicBaseHolderConcurrency, ATargetSwappedWhileASenderAsksGoesOnTheSwappingThread)
{
    std::atomic<std::thread::id> destroyedOn;
    dynamic_base_holder::Ptr holder (new dynamic_base_holder());
    auto* held = new HeldTarget();
    held->destroyedOn = &destroyedOn;
    holder->setTarget (held);

    std::thread::id senderId, swapperId;
    std::atomic<bool> answer { false };

    std::thread sender ([&] { senderId = std::this_thread::get_id(); answer.store (holder->appliesOnCallingThread()); });

    while (! held->asked.load())
        std::this_thread::yield();

    std::thread swapper ([&] { swapperId = std::this_thread::get_id(); holder->setTarget (nullptr); });

    // let a swap that doesn't wait for the question finish before the sender lets go
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    held->released.store (true);

    sender.join();
    swapper.join();

    EXPECT_TRUE (answer.load());
    EXPECT_EQ (holder->getTarget(), nullptr);
    EXPECT_EQ (destroyedOn.load(), swapperId);
    EXPECT_NE (destroyedOn.load(), senderId);
}

TEST (DynamicBaseHolderConcurrency, HoldersThatDriveEachOtherAnswerWithoutNestingTheirLocks)
{
    dynamic_base_holder::Ptr a (new dynamic_base_holder()), b (new dynamic_base_holder());
    a->setTarget (b.get());
    b->setTarget (a.get());

    EXPECT_FALSE (a->appliesOnCallingThread());
    EXPECT_FALSE (b->appliesOnCallingThread());

    a->setTarget (nullptr);
    b->setTarget (nullptr);
}

} // namespace lattix::parameter
