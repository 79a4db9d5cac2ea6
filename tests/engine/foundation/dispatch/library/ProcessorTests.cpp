/*
 * Checks how a module's processor source reports renames, colour, bypass, other changes and
 * attribute changes to typed listeners through its handler. Attributes are spread over senders of
 * 32 slots each, starting at attributeSender, so an attribute index becomes a sender (index / 32)
 * and a slot (index % 32). Most tests send with the sync type and read the recorded calls at once;
 * a few leave changes pending and then flush or tick. What a listener's callback writes to is
 * declared before the listener, so it outlives it.
 */
#include "engine/foundation/dispatch/library/Processor.h"
#include "engine/foundation/dispatch/library/ProcessorHandler.h"

#include <gtest/gtest.h>

using namespace orvo;
using namespace orvo::dispatch;
using namespace orvo::dispatch::library;

namespace
{
    class ModuleSource  : public ::testing::Test
    {
    protected:
        // Calls the handler's timer callback directly, so no message loop has to run.
        void tick()    { handler.timerCallback(); }

        /** An attribute listener that records the indexes it is called with. */
        std::unique_ptr<ProcessorHandler::AttributeListener> makeAttributeListener (std::vector<int>& calls)
        {
            // Holds a reference to calls, so the vector must outlive the returned listener.
            return std::make_unique<ProcessorHandler::AttributeListener> (root, nullptr, [&calls] (library::Processor*, juce::uint16 i)
            {
                calls.push_back (i);
            });
        }

        // Members are built in this order and destroyed in reverse: each one is handed the one
        // before it, so the order must stay.
        PooledUIUpdater updater;
        RootObject root { &updater };
        ProcessorHandler handler { root };
        library::Processor module { handler, nullptr, HashedCharPtr (juce::String ("Sine Wave Generator1"), CharPtr::Type::Identifier) };
    };
}

TEST_F (ModuleSource, APathMatchesTheSourceOnlyThroughItsManager)
{
    struct Case { const char* path; bool matches; };

    // The first two parts of the path are the manager and the source, and each must match by name
    // or by wildcard.
    const Case cases[] = {
        { "modules.Sine Wave Generator1.*.*", true },
        { "*.Sine Wave Generator1.*.*", true },
        { "modules.*.*.*", true },
        { "scripts.Sine Wave Generator1.*.*", false },     // another manager's source of that name
        { "modules.Other.*.*", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (module.matchesPath (DispatchPath (c.path)), c.matches) << c.path;
}

TEST_F (ModuleSource, HandlerIsTheModulesManager)
{
    EXPECT_TRUE (handler.getDispatchId().matches (HashedCharPtr ("modules")));
    EXPECT_TRUE (module.matchesPath (DispatchPath ("modules.Sine Wave Generator1.*.*")));
    EXPECT_EQ (module.getNumSlotSenders(), 4);
    // Indexes 0 to 3 exist; one past the end gives null instead of throwing.
    EXPECT_EQ (module.getSlotSender (4), nullptr);

    struct Case { juce::uint8 index; const char* id; int slots; };

    // The attribute sender starts with no slots and gets them from setNumAttributes.
    const Case senders[] = { { 0, "namecolour", 2 }, { 1, "bypassed", 1 }, { 2, "other", 5 }, { 3, "attribute", 0 } };

    for (const auto& c : senders)
    {
        EXPECT_TRUE (module.getSlotSender (c.index)->getDispatchId().matches (HashedCharPtr (c.id))) << c.id;
        EXPECT_EQ (module.getSlotSender (c.index)->getNumSlots(), c.slots) << c.id;
    }
}

TEST_F (ModuleSource, NumberOfAttributesSizesTheAttributeSenders)
{
    struct Case { int numAttributes; std::vector<int> slotsPerAttributeSender; };

    // n attributes give n / 32 full senders plus one with the remaining n % 32 slots, even when
    // that is 0. So 70 gives 32, 32 and 6, while 64 gives 32, 32 and an empty third sender.
    const Case cases[] = {
        { 5,   { 5 } },
        { 32,  { 32, 0 } },
        { 40,  { 32, 8 } },
        { 64,  { 32, 32, 0 } },
        { 70,  { 32, 32, 6 } },
    };

    for (const auto& c : cases)
    {
        // Each case needs a new processor, because the number of senders does not go down again.
        library::Processor p (handler, nullptr, HashedCharPtr ("p"));
        p.setNumAttributes ((juce::uint16) c.numAttributes);

        std::vector<int> slots;

        for (int i = library::Processor::attributeSender; i < p.getNumSlotSenders(); ++i)
            slots.push_back (p.getSlotSender ((juce::uint8) i)->getNumSlots());

        EXPECT_EQ (slots, c.slotsPerAttributeSender) << c.numAttributes;

        p.setNumAttributes (3);   // never shrinks
        EXPECT_EQ (p.getNumSlotSenders(), library::Processor::attributeSender + (int) c.slotsPerAttributeSender.size());
    }
}

TEST_F (ModuleSource, AttributeChangesReachTheirListenerByIndex)
{
    module.setNumAttributes (64);

    std::vector<int> calls;
    auto listener = makeAttributeListener (calls);
    // With 64 attributes, 39 is slot 7 of the second attribute sender and 63 is its last slot. 64
    // falls into the empty third sender, so it can be registered but its change is refused. 40 is
    // a valid attribute that the listener did not ask for.
    const juce::uint16 indexes[] = { 2, 39, 63, 64 };
    handler.addAttributeListener (module, *listener, indexes, 4, DispatchType::sync);

    for (int index : { 2, 39, 40, 63, 64, 65 })
        module.sendAttributeChangeMessage ((juce::uint16) index, DispatchType::sync);

    EXPECT_EQ (calls, (std::vector<int> { 2, 39, 63 }));   // the sender for 64 has no slots
}

TEST_F (ModuleSource, ListenerForSeveralAttributesGetsExactlyItsOwnChanges)
{
    module.setNumAttributes (40);

    std::vector<int> calls;
    auto listener = makeAttributeListener (calls);
    // 33 / 32 = 1 and 33 % 32 = 1, so attribute 33 is slot 1 of the second attribute sender, while
    // 1 and 2 share the first. One registration per sender makes two for three indexes.
    const juce::uint16 indexes[] = { 33, 1, 2 };
    handler.addAttributeListener (module, *listener, indexes, 3, DispatchType::sync);

    EXPECT_EQ (listener->getNumRegistrations(), 2);    // slot set {1, 2} and slot 1 of sender 4

    struct Case { int changed; std::vector<int> calls; };

    // 34 is in the same sender as 33, and 0 in the same one as 1 and 2, so these two rows show
    // that the slot is filtered and not just the sender.
    const Case cases[] = {
        { 2,  { 2 } },
        { 1,  { 1 } },
        { 33, { 33 } },
        { 34, {} },
        { 0,  {} },
    };

    for (const auto& c : cases)
    {
        calls.clear();
        module.sendAttributeChangeMessage ((juce::uint16) c.changed, DispatchType::sync);
        EXPECT_EQ (calls, c.calls) << "attribute " << c.changed;
    }

    calls.clear();
    // async keeps both changes pending until the explicit flush, which turns the single event into
    // one call per attribute.
    module.sendAttributeChangeMessage (1, DispatchType::async);
    module.sendAttributeChangeMessage (2, DispatchType::async);
    module.getSlotSender (library::Processor::attributeSender)->flush (DispatchType::sync);
    EXPECT_EQ (calls, (std::vector<int> { 1, 2 }));   // one event, each set bit in order
}

TEST_F (ModuleSource, HugeAttributeIndexesDoNotWrapOntoAnotherSender)
{
    module.setNumAttributes (64);

    std::vector<int> calls;
    auto listener = makeAttributeListener (calls);
    const juce::uint16 index = 33;
    handler.addAttributeListener (module, *listener, &index, 1, DispatchType::sync);

    // Sender 257 + 3 = 260 would become 4 if cut to eight bits, and 8225 % 32 = 1: exactly the
    // sender and slot of attribute 33. The index must be checked before it is narrowed.
    module.sendAttributeChangeMessage (8192 + 33, DispatchType::sync);   // 8225 / 32 = 257
    EXPECT_TRUE (calls.empty());

    module.sendAttributeChangeMessage (33, DispatchType::ignore);
    EXPECT_TRUE (calls.empty());
}

TEST_F (ModuleSource, BypassListenersHearEachRealChangeOnceWithTheNewState)
{
    std::vector<bool> calls;
    ProcessorHandler::BypassListener listener (root, nullptr, [&] (library::Processor* p, bool bypassed)
    {
        EXPECT_EQ (p, &module);
        calls.push_back (bypassed);
    });

    handler.addBypassListener (module, listener, DispatchType::sync);

    // The repeat is no change, so it sends nothing. The third call does change the state, but
    // ignore keeps it from the listener.
    module.setBypassed (true, DispatchType::sync);
    module.setBypassed (true, DispatchType::sync);
    module.setBypassed (false, DispatchType::ignore);
    EXPECT_EQ (calls, std::vector<bool> { true });
    EXPECT_FALSE (module.isBypassed());

    handler.removeBypassListener (module, listener);
    EXPECT_EQ (listener.getNumRegistrations(), 0);

    // A real change, as the state was false, so the unchanged count is due to the removed
    // listener.
    module.setBypassed (true, DispatchType::sync);
    EXPECT_EQ (calls.size(), 1u);
}

TEST_F (ModuleSource, RenameIsToldAtOnceAndColourAtTheNextTick)
{
    std::vector<ListenerQueue::EventData> events;

    struct NameListener  : public Listener
    {
        NameListener (RootObject& r, std::vector<EventData>& e) : Listener (r, nullptr), received (e) {}
        // Disconnects while the derived part still exists; by the time the base destructor runs,
        // received is gone and slotChanged can no longer be reached.
        ~NameListener() override    { disconnectAllSignals(); }
        void slotChanged (const EventData& e) override    { received.push_back (e); }
        std::vector<EventData>& received;
    };

    NameListener listener (root, events);
    listener.addWholeSender (module, library::Processor::nameAndColourSender, DispatchType::sync);

    module.setId (HashedCharPtr (juce::String ("Renamed"), CharPtr::Type::Identifier));

    ASSERT_EQ (events.size(), 1u);
    EXPECT_TRUE (events[0].changedSlots.isBitSet (library::Processor::idSlot));
    // The path follows the new name at once, and the old name stops matching.
    EXPECT_TRUE (module.matchesPath (DispatchPath ("modules.Renamed.*.*")));
    EXPECT_FALSE (module.matchesPath (DispatchPath ("modules.Sine Wave Generator1.*.*")));

    module.sendColourChange();
    EXPECT_EQ (events.size(), 1u);

    tick();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_TRUE (events[1].changedSlots.isBitSet (library::Processor::colourSlot));
}

TEST_F (ModuleSource, OtherChangeListenerFiltersByKind)
{
    struct Case { juce::uint8 filter; std::vector<int> sentKinds; int expectedCalls; };

    // Filter 0 listens to the whole sender, any other value to the one slot of that number. A
    // burst of kinds 1 and 3 counts as one call either way.
    const Case cases[] = {
        { 0, { 1, 3 }, 1 },     // any kind: one event for the burst
        { 3, { 1 },    0 },
        { 3, { 3 },    1 },
        { 3, { 1, 3 }, 1 },
    };

    auto* other = module.getSlotSender (library::Processor::otherChangeSender);

    for (const auto& c : cases)
    {
        int calls = 0;
        ProcessorHandler::OtherChangeListener listener (root, nullptr, [&] (library::Processor* p)
        {
            EXPECT_EQ (p, &module);
            ++calls;
        }, c.filter);

        if (c.filter == 0)
            listener.addWholeSender (module, library::Processor::otherChangeSender, DispatchType::sync);
        else
            listener.addSingleSlot (module, library::Processor::otherChangeSender, c.filter, DispatchType::sync);

        // Sent as async so that the kinds gather into one event at the flush; with sync each kind
        // would be flushed by itself, and the first row would count two calls.
        for (auto kind : c.sentKinds)
            other->sendChangeMessage ((juce::uint8) kind, DispatchType::async);

        other->flush (DispatchType::sync);
        EXPECT_EQ (calls, c.expectedCalls) << "filter " << (int) c.filter;

        // The valid kinds are 0 to 4.
        EXPECT_FALSE (other->sendChangeMessage (5, DispatchType::sync));   // five kinds only
    }
}
