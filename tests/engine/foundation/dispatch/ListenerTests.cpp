/*
 * Checks what a listener receives for each kind of registration, and what becomes of registrations
 * when the listener, the source or the manager goes away. Most tests register RecordingListeners
 * with the fixture's two sources, send changes through a sender and compare the recorded events;
 * async deliveries need a tick() first. The teardown test builds its own root, because it counts
 * the managers as they come and go.
 */
#include "DispatchTestSupport.h"

#include <optional>

using namespace orvo;
using namespace orvo::dispatch;
using namespace orvo::dispatch::testing;

namespace
{
    using DispatchListener = DispatchFixture;
}

TEST_F (DispatchListener, RegistrationKindDecidesWhichChangesArriveAndHowTheyLook)
{
    // Four listeners watch the same sender, each through another kind of registration, so a single
    // flush shows how the kinds differ.
    RecordingListener singleSlot (root), slotSet (root), senderList (root), wholeSender (root);

    const juce::uint8 slots[] = { 1, 2 };
    const juce::uint8 senders[] = { 0 };

    singleSlot.addSingleSlot (first, 0, 5, DispatchType::sync);
    slotSet.addSlotSet (first, 0, slots, 2, DispatchType::sync);
    senderList.addSenderList (first, senders, 1, DispatchType::sync);
    wholeSender.addWholeSender (first, 0, DispatchType::sync);

    // The slots to change, in ascending order because slotsOf() returns them so, then the number
    // of calls expected at each listener.
    struct Case { std::vector<int> changed; size_t single, set, list, whole; };

    const Case cases[] = {
        { { 4 },       0, 0, 1, 1 },
        { { 5 },       1, 0, 1, 1 },
        { { 1, 2 },    0, 1, 1, 1 },    // both slots of the set: one call
        { { 2, 5, 6 }, 1, 1, 1, 1 },
    };

    auto& alpha = first.sender (0);

    for (const auto& c : cases)
    {
        // Events pile up in the listeners, so they are cleared for each row; the expected counts
        // are per flush, not running totals.
        for (auto* l : { &singleSlot, &slotSet, &senderList, &wholeSender })
            l->clear();

        // Async sends don't call the sync listeners yet. The slots collect until the flush below,
        // which is why { 2, 5, 6 } makes one call for the whole sender and not three.
        for (auto s : c.changed)
            alpha.sendChangeMessage ((juce::uint8) s, DispatchType::async);

        alpha.flush (DispatchType::sync);

        EXPECT_EQ (singleSlot.getNumEvents(), c.single);
        EXPECT_EQ (slotSet.getNumEvents(), c.set);
        EXPECT_EQ (senderList.getNumEvents(), c.list);
        EXPECT_EQ (wholeSender.getNumEvents(), c.whole);

        if (c.single == 1)
        {
            const auto e = singleSlot.getEvents()[0];
            EXPECT_EQ (e.kind, EventType::SingleSlot);
            EXPECT_EQ (e.slotIndex, 5);
        }

        if (c.set == 1)
        {
            EXPECT_EQ (slotSet.getEvents()[0].kind, EventType::SlotSet);
        }

        // This kind of event tells which sender changed but not which slots: its slot set stays
        // empty even when, as in the last row, three slots changed.
        const auto listEvent = senderList.getEvents()[0];
        EXPECT_EQ (listEvent.kind, EventType::SenderList);
        EXPECT_TRUE (listEvent.changedSlots.isEmpty());

        // The whole-sender event is the one that carries every changed slot, including slots such
        // as 4 and 6 that neither the single-slot nor the slot-set listener asked for.
        const auto wholeEvent = wholeSender.getEvents()[0];
        EXPECT_EQ (wholeEvent.kind, EventType::WholeSender);
        EXPECT_EQ (slotsOf (wholeEvent), c.changed);
    }
}

TEST_F (DispatchListener, AllSourcesRegistersWithEveryQueueOfEverySource)
{
    RecordingListener all (root);
    all.addAllSources (manager, DispatchType::sync);
    EXPECT_EQ (all.getNumRegistrations(), 4);    // two sources, two senders each

    first.sender (1).sendChangeMessage (3, DispatchType::sync);
    second.sender (0).sendChangeMessage (6, DispatchType::sync);

    const auto events = all.getEvents();
    ASSERT_EQ (events.size(), 2u);

    // Both sends are sync, so the events stand in the order of sending: first "beta" of the first
    // source, then "alpha" of the second.
    EXPECT_EQ (events[0].source, &first);
    EXPECT_EQ (events[0].senderIndex, 1);
    EXPECT_EQ (events[1].source, &second);

    for (const auto& e : events)
    {
        EXPECT_EQ (e.kind, EventType::AllSources);
        EXPECT_TRUE (e.changedSlots.isEmpty());
    }
}

TEST_F (DispatchListener, SlotsOf32OrMoreAreRefusedAtRegistration)
{
    RecordingListener l (root);
    // Slot 1 is valid and 32 is one past the highest allowed slot, so the set as a whole has to be
    // refused.
    const juce::uint8 slots[] = { 1, 32 };

    try
    {
        l.addSlotSet (first, 0, slots, 2, DispatchType::sync);
        ADD_FAILURE() << "slot 32 was accepted";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ (e.what(), "out of bounds");
    }

    EXPECT_THROW (l.addSingleSlot (first, 0, 32, DispatchType::sync), std::out_of_range);
    // A refused call leaves nothing behind: slot 1 was in range, yet it isn't registered either.
    EXPECT_EQ (l.getNumRegistrations(), 0);
}

TEST_F (DispatchListener, ListenerOnTwoSendersOfOneSourceGetsEachChangeOnceFromItsSender)
{
    RecordingListener l (root);
    // Slot 1 is registered with both senders and slot 2 with "beta" for async only, so an event
    // from the wrong sender or queue would show in the counts below.
    l.addSingleSlot (first, 0, 1, DispatchType::sync);
    l.addSingleSlot (first, 1, 1, DispatchType::sync);
    l.addSingleSlot (first, 1, 2, DispatchType::async);

    first.sender (0).sendChangeMessage (1, DispatchType::sync);

    auto events = l.getEvents();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].senderIndex, 0);

    l.clear();
    first.sender (1).sendChangeMessage (1, DispatchType::sync);
    first.sender (1).sendChangeMessage (2, DispatchType::sync);

    events = l.getEvents();
    ASSERT_EQ (events.size(), 1u);     // slot 2 was registered for async only
    EXPECT_EQ (events[0].senderIndex, 1);
    EXPECT_EQ (events[0].slotIndex, 1);

    l.clear();
    // The change of slot 2 has been pending since it was sent; clearing the recorded events didn't
    // affect it, and this tick delivers it.
    tick();
    ASSERT_EQ (l.getNumEvents(), 1u);
    EXPECT_EQ (l.getEvents()[0].slotIndex, 2);
}

TEST_F (DispatchListener, RemovingFromASourceKeepsTheRegistrationsWithOtherSources)
{
    RecordingListener l (root);
    l.addWholeSender (first, 0, DispatchType::sync);
    l.addWholeSender (first, 1, DispatchType::async);
    l.addWholeSender (second, 0, DispatchType::sync);

    // Counts go 3, 2, 1: sync removes the registration with sender 0 only, then send selects the
    // remaining queue kinds and removes the async one with sender 1. The one with the second
    // source stays.
    l.removeFromSource (first, DispatchType::sync);
    EXPECT_EQ (l.getNumRegistrations(), 2);    // only the sync queues were selected

    l.removeFromSource (first, DispatchType::send);
    EXPECT_EQ (l.getNumRegistrations(), 1);

    first.sender (0).sendChangeMessage (0, DispatchType::send);
    first.sender (1).sendChangeMessage (0, DispatchType::send);
    second.sender (0).sendChangeMessage (0, DispatchType::send);
    // The async registration could only show itself here, so without the tick the test would miss
    // one that had survived its removal.
    tick();

    const auto events = l.getEvents();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].source, &second);
}

TEST_F (DispatchListener, ListenerMayUnregisterFromInsideItsCallback)
{
    RecordingListener l (root);
    l.addWholeSender (first, 0, DispatchType::sync);
    // Removes the registration while the queue is still delivering to it. The first change is
    // recorded before the hook runs; the second finds no listener, hence one event in all.
    l.onEvent = [&] (auto&) { l.removeFromSource (first, DispatchType::sync); };

    first.sender (0).sendChangeMessage (0, DispatchType::sync);
    first.sender (0).sendChangeMessage (1, DispatchType::sync);

    EXPECT_EQ (l.getNumEvents(), 1u);
    EXPECT_EQ (l.getNumRegistrations(), 0);
}

TEST_F (DispatchListener, RegistrationsBeyond63AreDropped)
{
    RecordingListener l (root);

    // The source has eight slots, so i % 8 repeats them: i = 8 registers slot 0 again. Repeats
    // aren't merged, and each uses up one of the 63 places.
    for (int i = 0; i < Listener::maxRegistrations; ++i)
        l.addSingleSlot (first, 0, (juce::uint8) (i % 8), DispatchType::sync);

    EXPECT_EQ (l.getNumRegistrations(), 63);

    // One registration too many is dropped without an exception, unlike a slot out of range, so a
    // caller can notice it only by the unchanged count.
    l.addSingleSlot (second, 0, 0, DispatchType::sync);
    EXPECT_EQ (l.getNumRegistrations(), 63);

    second.sender (0).sendChangeMessage (0, DispatchType::sync);
    EXPECT_EQ (l.getNumEvents(), 0u);
}

//==============================================================================
TEST_F (DispatchListener, DestroyedListenerIsNoLongerCalled)
{
    auto l = std::make_unique<RecordingListener> (root);
    l->addWholeSender (first, 0, DispatchType::sync);
    l->addWholeSender (first, 0, DispatchType::async);
    // Leaves a change pending for both queues while the listener is destroyed; the tick at the end
    // would deliver it to a dangling listener if the async queue still held one.
    first.sender (0).sendChangeMessage (2, DispatchType::async);

    l.reset();

    EXPECT_EQ (first.sender (0).getListenerQueue (DispatchType::sync).getNumListeners(), 0);
    first.sender (0).sendChangeMessage (2, DispatchType::send);
    tick();
}

TEST_F (DispatchListener, ListenerOutlivesTheSourceItListensTo)
{
    /** Senders inside the object, so that a new source in the same storage reuses the
        addresses of the old one's queues.
    */
    struct InlineSource  : public Source
    {
        InlineSource (SourceManager& m, const char* sourceId) : Source (m, nullptr, HashedCharPtr (sourceId))
        {
            a.setMinNumSlots (1);
            b.setMinNumSlots (1);
            addToManager();
        }

        ~InlineSource() override
        {
            removeFromManager();
            shutdownSenders();
        }

        int getNumSlotSenders() const override    { return 2; }
        SlotSender* getSlotSender (juce::uint8 i) override    { return i == 0 ? &a : (i == 1 ? &b : nullptr); }

        SlotSender a { *this, 0, HashedCharPtr ("a") };
        SlotSender b { *this, 1, HashedCharPtr ("b") };
    };

    RecordingListener l (root);
    // An optional keeps its storage after reset(), so the second emplace() builds the new source,
    // and with it the queues, at exactly the old addresses.
    std::optional<InlineSource> source;

    source.emplace (manager, "temporary");
    l.addWholeSender (*source, 0, DispatchType::sync);
    // The fixture's two sources plus this one.
    EXPECT_EQ (manager.getNumSources(), 3);

    source.reset();
    EXPECT_EQ (manager.getNumSources(), 2);

    // The stale registration points at a queue that now belongs to the new source.
    source.emplace (manager, "replacement");
    // The new registration goes to the very address the stale one holds. The stale one must
    // neither be counted nor answer for the new source: one registration is left.
    l.addSingleSlot (*source, 0, 0, DispatchType::sync);
    EXPECT_EQ (l.getNumRegistrations(), 1);

    source->a.sendChangeMessage (0, DispatchType::sync);

    ASSERT_EQ (l.getNumEvents(), 1u);
    // A WholeSender event here would mean that the registration with the old source had come back
    // to life.
    EXPECT_EQ (l.getEvents()[0].kind, EventType::SingleSlot);
}

TEST (DispatchTeardown, ManagersJoinAndLeaveTheRootAndTheRootEndsShutDown)
{
    PooledUIUpdater updater;
    auto root = std::make_unique<RootObject> (&updater);

    {
        SourceManager a (*root, HashedCharPtr ("a"));
        SourceManager b (*root, HashedCharPtr ("b"));
        EXPECT_EQ (root->getNumSourceManagers(), 2);
        EXPECT_TRUE (a.isTimerRunning());
    }

    EXPECT_EQ (root->getNumSourceManagers(), 0);

    // With no updater a manager can still be built, but its timer stays off.
    RootObject withoutUpdater (nullptr);
    SourceManager idle (withoutUpdater, HashedCharPtr ("idle"));
    EXPECT_FALSE (idle.isTimerRunning());
}
