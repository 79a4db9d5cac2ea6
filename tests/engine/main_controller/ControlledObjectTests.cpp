/*
 * Checks the tie between a controller and the objects that refer to it: an object registered on
 * construction is called once when the controller goes, and leaves the list when it goes first. A
 * recorder counts these calls in an int owned by the test, so the count can be read after the
 * recorder is gone. The last test registers and removes objects on several threads at once.
 */
#include <gtest/gtest.h>

#include "tests/engine/main_controller/support/SpineTestController.h"

#include <thread>

namespace orvo
{

namespace
{
struct ShutdownRecorder  : public ControlledObject
{
    ShutdownRecorder (MainController* mc, bool shouldRegister, int& counter)
        : ControlledObject (mc, shouldRegister), calls (counter) {}

    void mainControllerDestroyed() override    { ++calls; }

    int& calls;
};
}

TEST (ControlledObject, KeepsItsController)
{
    testing::SpineTestController mc;
    int calls = 0;
    ShutdownRecorder object (&mc, false, calls);

    EXPECT_EQ (object.getMainController(), &mc);
}

TEST (ControlledObject, OnlyRegisteredObjectsHearTheControllerDie)
{
    int registeredCalls = 0, unregisteredCalls = 0;

    auto mc = std::make_unique<testing::SpineTestController>();
    auto registered = std::make_unique<ShutdownRecorder> (mc.get(), true, registeredCalls);
    auto unregistered = std::make_unique<ShutdownRecorder> (mc.get(), false, unregisteredCalls);

    // Both objects are still alive here, so the difference in the counts comes from the
    // registration flag alone.
    mc.reset();

    EXPECT_EQ (registeredCalls, 1);
    EXPECT_EQ (unregisteredCalls, 0);

    // Destroying an object that outlived its controller must not reach back into it
    // (the address sanitizer run catches a use after free here).
    registered.reset();
    unregistered.reset();
}

TEST (ControlledObject, AnObjectDestroyedFirstLeavesTheList)
{
    int calls = 0;
    auto mc = std::make_unique<testing::SpineTestController>();

    {
        ShutdownRecorder shortLived (mc.get(), true, calls);
    }

    mc.reset();

    EXPECT_EQ (calls, 0);
}

TEST (ControlledObjectConcurrency, ObjectsComeAndGoOnManyThreads)
{
    auto mc = std::make_unique<testing::SpineTestController>();
    // Plain ints are enough: the worker threads just pass a reference along, and the callback is
    // expected from mc.reset() on this thread, after the joins.
    int calls = 0, transientCalls = 0;
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&]
        {
            for (int i = 0; i < 200; ++i)
                ShutdownRecorder object (mc.get(), true, transientCalls);
        });

    ShutdownRecorder survivor (mc.get(), true, calls);

    for (auto& t : threads)
        t.join();

    // The 800 short-lived objects (4 threads, 200 each) have been destroyed by now, so the
    // survivor alone may be told.
    mc.reset();

    EXPECT_EQ (calls, 1);
    EXPECT_EQ (transientCalls, 0);
}

} // namespace orvo
