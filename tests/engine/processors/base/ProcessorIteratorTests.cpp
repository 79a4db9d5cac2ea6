/*
 * Checks ProcessorIterator, which collects a processor tree when it is constructed and then hands
 * out the entries through next(). The fixture builds a small tree from two module classes, and the
 * tests compare the visited ids with the expected pre-order, with and without a class filter. Some
 * tests change the tree between construction and walk: the snapshot decides what can be visited,
 * and entries deleted since are skipped. The last test checks that taking the snapshot waits for
 * the iterator lock.
 */
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "tests/engine/processors/support/ProcessorTestModules.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvo;
using namespace orvo::testing;

namespace
{

class ProcessorIteratorTest  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // root -> (chain A -> (x, y), chain B -> (z)); A and z are of the other class.
        root = std::make_unique<ProcessorTestModule> (&mc, "root");
        // addChild takes the module over and returns a plain pointer to it, which is used here to
        // hang the next level below.
        auto* a = root->addChild (std::make_unique<ProcessorOtherTestModule> (&mc, "A"));
        a->addChild (std::make_unique<ProcessorTestModule> (&mc, "x"));
        a->addChild (std::make_unique<ProcessorTestModule> (&mc, "y"));
        auto* b = root->addChild (std::make_unique<ProcessorTestModule> (&mc, "B"));
        b->addChild (std::make_unique<ProcessorOtherTestModule> (&mc, "z"));
    }

    // Takes the iterator by reference, so a test can build it, change the tree and only then walk.
    template <class ElementType>
    static juce::StringArray walk (ProcessorIterator<ElementType>& iter)
    {
        juce::StringArray ids;

        // A null from next() marks the end, so no count is needed.
        while (auto* p = iter.next())
            ids.add (p->getId());

        return ids;
    }

    template <class ElementType>
    juce::StringArray walkFrom (Processor* start)
    {
        ProcessorIterator<ElementType> iter (start);
        return walk (iter);
    }

    // Declared before root, so the tree is destroyed first, while its controller still exists.
    ProcessorTestController mc;
    std::unique_ptr<ProcessorTestModule> root;
};

} // namespace

TEST_F (ProcessorIteratorTest, VisitsEveryProcessorInPreOrder)
{
    // A parent comes before its children, and the whole subtree of A before B.
    EXPECT_EQ (walkFrom<Processor> (root.get()).joinIntoString (","), "root,A,x,y,B,z");
}

TEST_F (ProcessorIteratorTest, HierarchyGivesTheDepthOfEachCollectedModule)
{
    struct Case { const char* id; int depth; };
    const Case expected[] = { { "root", 0 }, { "A", 1 }, { "x", 2 }, { "y", 2 }, { "B", 1 }, { "z", 2 } };

    // The second argument switches depth recording on; the walk at the end of this test goes
    // without it and gets -1.
    ProcessorIterator<Processor> all (root.get(), true);

    for (const auto& c : expected)
    {
        auto* p = all.next();
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->getId(), juce::String (c.id));
        // Refers to the module that next() returned last, so it must be asked after each step.
        EXPECT_EQ (all.getHierarchyForCurrentProcessor(), c.depth) << c.id;
    }

    // A filtered walk keeps the depths of the modules it collects, not their positions.
    ProcessorIterator<ProcessorOtherTestModule> others (root.get(), true);
    // The filter yields A and z. Their depths in the tree are 1 and 2, while their positions in
    // the filtered list would be 0 and 1.
    ASSERT_NE (others.next(), nullptr);
    EXPECT_EQ (others.getHierarchyForCurrentProcessor(), 1);
    ASSERT_NE (others.next(), nullptr);
    EXPECT_EQ (others.getHierarchyForCurrentProcessor(), 2);

    ProcessorIterator<Processor> flat (root.get());
    flat.next();
    EXPECT_EQ (flat.getHierarchyForCurrentProcessor(), -1);
}

TEST_F (ProcessorIteratorTest, FilteredWalkYieldsOnlyItsClass)
{
    struct Case { Processor* start; const char* expectedOther; };

    const Case cases[] = {
        { root.get(), "A,z" },
        { root->getChildProcessor (0), "A" },                     // the root itself matches
        { root->getChildProcessor (0)->getChildProcessor (0), "" },   // nothing of the class
        { nullptr, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (walkFrom<ProcessorOtherTestModule> (c.start).joinIntoString (","), c.expectedOther);
}

TEST_F (ProcessorIteratorTest, RootWithoutChildrenYieldsItselfThenNothingForever)
{
    ProcessorTestModule single (&mc, "single");
    ProcessorIterator<Processor> iter (&single);

    EXPECT_EQ (iter.next(), &single);
    EXPECT_EQ (iter.next(), nullptr);
    // Asked again after the end, next() still gives null and does not start over.
    EXPECT_EQ (iter.next(), nullptr);
}

TEST_F (ProcessorIteratorTest, ModuleDeletedAfterTheSnapshotIsSkipped)
{
    // The snapshot is taken here. Built after the changes below, the iterator would include the
    // new module.
    ProcessorIterator<Processor> iter (root.get());

    // Deletes A with x and y; a module added now is not visited either.
    root->deleteChild (0);
    root->addChild (std::make_unique<ProcessorTestModule> (&mc, "late"));

    EXPECT_EQ (walk (iter).joinIntoString (","), "root,B,z");
}

TEST_F (ProcessorIteratorTest, CollectAddsASubtreeToTheSnapshot)
{
    ProcessorTestModule extra (&mc, "extra");
    extra.addChild (std::make_unique<ProcessorTestModule> (&mc, "extraChild"));

    // Child 1 is B, so the snapshot starts as B, z. The collected subtree is appended behind them,
    // and a null start adds nothing.
    ProcessorIterator<Processor> iter (root->getChildProcessor (1));
    iter.collect (&extra);
    iter.collect (nullptr);

    EXPECT_EQ (walk (iter).joinIntoString (","), "B,z,extra,extraChild");
}

TEST_F (ProcessorIteratorTest, TypedListsHoldWeakReferencesThatOutliveTheWalk)
{
    auto list = getListOfProcessorsWithType<ProcessorOtherTestModule> (root.get());
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[0]->getId(), "A");
    EXPECT_EQ (list[1]->getId(), "z");

    root->deleteChild (0);
    // The entry of the deleted module turns null but keeps its place, so z stays at index 1. Code
    // that walks such a list has to check each entry.
    EXPECT_EQ (list[0].get(), nullptr);
    EXPECT_EQ (list[1]->getId(), "z");
}

TEST_F (ProcessorIteratorTest, FirstOfATypeIsTheRootItselfOrTheFirstBelowItOrNull)
{
    auto* a = root->getChildProcessor (0);

    // The root is of the plain class, so the search goes on to its first child, A. Started at A,
    // it returns A itself.
    EXPECT_EQ (getFirstProcessorWithType<ProcessorOtherTestModule> (root.get()), a);
    EXPECT_EQ (getFirstProcessorWithType<ProcessorOtherTestModule> (a), a);
    EXPECT_EQ (getFirstProcessorWithType<ProcessorOtherTestModule> (a->getChildProcessor (0)), nullptr);
    EXPECT_TRUE (getListOfProcessorsWithType<ProcessorOtherTestModule> (a->getChildProcessor (0)).isEmpty());
}

TEST (ProcessorIteratorConcurrency, SnapshotWaitsForTheIteratorLock)
{
    ProcessorTestController mc;
    ProcessorTestModule root (&mc, "root");

    std::atomic<bool> locked { false }, released { false };

    std::thread holder ([&]
    {
        // Takes the lock first and keeps it for a while. The flag is set before the lock goes out
        // of scope, so whoever gets the lock next must find it true.
        const LockHelpers::ScopedTypeLock sl (&mc, LockHelpers::IteratorLock);
        locked = true;
        juce::Thread::sleep (50);
        released = true;
    });

    // Without this wait the snapshot could be taken before the other thread has the lock.
    while (! locked)
        std::this_thread::yield();

    ProcessorIterator<Processor> iter (&root);
    // Read right after construction: after the join the flag would be true in either case.
    const bool tookSnapshotAfterRelease = released.load();
    holder.join();

    EXPECT_TRUE (tookSnapshotAfterRelease);
    EXPECT_EQ (iter.next(), &root);
}
