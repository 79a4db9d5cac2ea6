/*
 * Checks how handlers tie the nodes of a component tree to modules of an instrument: a table node
 * to a table's text, a drag container to effect slots and to the order in which a chain plays
 * them. A test sets up a HandlerRig, turns a JSON description into a Data, then edits one side
 * (node tree, value tree or module) and checks the others. Values sit in the value tree under the
 * id of their node. Edits made in a table reach that tree through the message loop, so the tests
 * pump it; changes to nodes and values are checked right after the call.
 */
#include "engine/foundation/complex_data/Table.h"
#include "engine/modules/effects/SlotFX.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/modulators/ModulatorFactoryType.h"
#include "scripting/components/dyncomp/ComplexDataHandler.h"
#include "scripting/components/dyncomp/DragContainerHandler.h"
#include "tests/scripting/components/dyncomp/DynCompFixture.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

namespace orvo::testing
{
namespace
{

using dyncomp::Data;

/** A sine generator "Sine" with a table envelope "Tables" (two tables) and three effect slots
    on its chain, and a Data built on that instrument.
*/
struct HandlerRig
{
    HandlerRig()
    {
        // Without a creator, tables stays null; the first test asserts on that before it uses
        // table().
        auto create = ModulatorFactoryType::findCreator ("TableEnvelope");

        if (create != nullptr)
        {
            auto m = create (&s.instrument, "Tables", 8, Modulation::GainMode);
            // The pointer has to be taken before release(), which leaves m empty.
            tables = dynamic_cast<ProcessorWithExternalData*> (m.get());
            // release() hands the envelope over, so the rig must not delete it and only keeps a
            // plain pointer.
            s.sine->getGainChain()->getHandler()->add (m.release(), nullptr);
        }

        for (int i = 0; i < 3; ++i)
        {
            // Slot i gets the name "Slot" + i and is added in that order, so the same number
            // serves as index into slots, as chain position and as name suffix.
            auto* slot = new SlotFX (&s.instrument, "Slot" + juce::String (i));
            slots.add (slot);
            s.sine->getEffectChain()->getHandler()->add (slot, nullptr);
        }
    }

    // The Data is built on s.instrument, so it must not outlive the rig. The tests declare the rig
    // first, which makes it the last local to be destroyed.
    Data::Ptr makeData (const juce::String& json)
    {
        return new Data (&s.instrument, juce::JSON::parse (json), { 0, 0, 300, 300 });
    }

    // An empty id or effect is left out instead of being stored as an empty text, so tests can
    // tell with hasProperty whether a handler has filled in the id. The effect name goes into
    // "text".
    static juce::ValueTree item (const juce::String& id = {}, const juce::String& effect = {}, int height = 40)
    {
        juce::ValueTree t ("Component");

        if (id.isNotEmpty())
            t.setProperty ("id", id, nullptr);

        if (effect.isNotEmpty())
            t.setProperty ("text", effect, nullptr);

        t.setProperty ("type", "Plain", nullptr).setProperty ("height", height, nullptr);
        return t;
    }

    // Needs tables to be set, as the pointer is used without a check.
    Table* table (int index) const
    {
        return dynamic_cast<Table*> (tables->getComplexDataObject (kurn::ExternalData::DataType::Table, index));
    }

    ScriptProcessorInstrument s;
    ProcessorWithExternalData* tables = nullptr;
    juce::Array<SlotFX*> slots;
};

// The value "t" holds the table as Base64 text. The test goes through the whole life of the link:
// first write on connecting, table to value, value to table, and the cut when the index no longer
// names a table.
TEST (DynamicComponentDataHandlers, ATableNodeFollowsTheChosenTableBothWays)
{
    HandlerRig rig;
    ASSERT_NE (rig.tables, nullptr);
    auto data = rig.makeData (R"([ { "id": "t", "type": "Table", "processorId": "Tables", "index": 1 } ])");
    auto node = data->getRootTree().getChild (0);

    auto* handler = dynamic_cast<Data::ComplexDataHandler*> (data->getHandler (0));
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getConnectedData(), rig.table (1));

    // Connecting writes the table's text at once.
    EXPECT_EQ (data->getValueTree()["t"].toString(), rig.table (1)->toBase64String());

    rig.table (1)->addTablePoint (0.5f, 0.25f);
    // Taken before the loop runs, so the wait below ends only when exactly this text has arrived.
    const auto edited = rig.table (1)->toBase64String();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return data->getValueTree()["t"].toString() == edited; }));
    // The edit went to table 1; table 0 still has the two points it started with.
    EXPECT_EQ (rig.table (0)->getNumGraphPoints(), 2);

    // A text written from the script side reaches the table.
    Table* other = rig.table (0);
    // Table 0 merely supplies a text here: its two points plus these two make the four expected in
    // table 1 afterwards.
    other->addTablePoint (0.3f, 0.9f);
    other->addTablePoint (0.6f, 0.1f);
    const auto fourPoints = other->toBase64String();
    data->getValueTree().setProperty ("t", fourPoints, nullptr);
    // Checked without running the message loop: in this direction the handler acts within
    // setProperty.
    EXPECT_EQ (rig.table (1)->getNumGraphPoints(), 4);

    // An index beyond the module's tables disconnects and leaves the value.
    node.setProperty ("index", 5, nullptr);
    // The same handler object stays in use; changing the node's index only changes what it is
    // connected to.
    EXPECT_EQ (handler->getConnectedData(), nullptr);
    rig.table (1)->addTablePoint (0.1f, 0.1f);
    // Gives a late write the time to show up. Without the wait the next check would pass even if
    // the handler were still listening.
    runMessageLoopFor (80);
    EXPECT_EQ (data->getValueTree()["t"].toString(), fourPoints);
}

TEST (DynamicComponentDataHandlers, ARemovedTableNodeWritesNothingMore)
{
    HandlerRig rig;
    auto data = rig.makeData (R"([ { "id": "t", "type": "Table", "processorId": "Tables", "index": 0 } ])");
    ASSERT_EQ (data->getNumHandlers(), 1);

    // An edit whose write is still pending when the node leaves.
    rig.table (0)->addTablePoint (0.5f, 0.5f);
    // Removing the node has to take away the handler, the value and the write that is still
    // waiting. If that write ran later, it would bring "t" back for a node that is gone.
    data->getRootTree().removeAllChildren (nullptr);
    EXPECT_EQ (data->getNumHandlers(), 0);

    runMessageLoopFor (100);
    EXPECT_FALSE (data->getValueTree().hasProperty ("t"));

    // The table no longer reaches a handler.
    rig.table (0)->addTablePoint (0.7f, 0.5f);
    runMessageLoopFor (50);
    EXPECT_FALSE (data->getValueTree().hasProperty ("t"));
}

// The cases are an unknown module, a data type the module does not provide, an index one past the
// last table (2 with tables 0 and 1), a negative index and no module at all. The handler is still
// created each time, but has no data and writes no value.
TEST (DynamicComponentDataHandlers, ComplexDataNodesWithoutASourceStayUnconnected)
{
    HandlerRig rig;

    struct Case { const char* json; };

    const Case cases[] =
    {
        { R"([ { "id": "t", "type": "Table", "processorId": "Nowhere" } ])" },
        { R"([ { "id": "t", "type": "SliderPack", "processorId": "Tables" } ])" },
        { R"([ { "id": "t", "type": "Table", "processorId": "Tables", "index": 2 } ])" },
        { R"([ { "id": "t", "type": "Table", "processorId": "Tables", "index": -1 } ])" },
        { R"([ { "id": "t", "type": "Table" } ])" },
    };

    for (const auto& c : cases)
    {
        auto data = rig.makeData (c.json);
        auto* handler = dynamic_cast<Data::ComplexDataHandler*> (data->getHandler (0));
        ASSERT_NE (handler, nullptr) << c.json;
        EXPECT_EQ (handler->getConnectedData(), nullptr) << c.json;
        EXPECT_FALSE (data->getValueTree().hasProperty ("t")) << c.json;
    }
}

// An item's index counts from the start of the rack's range, not from the start of the chain. With
// "min" 2 and "max" 5 the valid indexes are 0 to 2, and they stand for slots 2 to 4.
TEST (DynamicComponentDataHandlers, ItemsGetTheLowestFreeIndexWithinTheSlotRange)
{
    HandlerRig rig;
    auto data = rig.makeData (R"([ { "id": "rack", "type": "DragContainer", "min": 2, "max": 5 } ])");
    auto rack = data->getRootTree().getChild (0);

    for (int i = 0; i < 4; ++i)
        rack.appendChild (HandlerRig::item ("i" + juce::String (i), {}, 40), nullptr);

    struct Case { int child; juce::var index; juce::var y; };

    // Each item starts one pixel after the furthest end so far: 0 + 40 + 1 = 41, then 41 + 40 + 1
    // = 82, then 82 + 40 + 1 = 123. The fourth item gets neither index nor place.
    const Case cases[] =
    {
        { 0, 0,          41 },   // end of the children (40, its own size) + 1
        { 1, 1,          82 },
        { 2, 2,          123 },
        { 3, juce::var(), juce::var() },   // the range holds three slots
    };

    for (const auto& c : cases)
    {
        const auto child = rack.getChild (c.child);
        EXPECT_TRUE (child.getProperty ("index") == c.index) << c.child;
        EXPECT_TRUE (child.getProperty ("y") == c.y) << c.child;
        // Presence is checked on its own, because getProperty gives a void var for a missing
        // property and comparing values alone would blur the two.
        EXPECT_EQ (child.hasProperty ("index"), ! c.index.isVoid()) << c.child;
    }

    // The value lists slots, so "min" is added to each index: 0, 1, 2 become 2, 3, 4. The item
    // without an index does not appear.
    EXPECT_EQ (juce::JSON::toString (data->getValueTree()["rack"], true), "[2, 3, 4]");

    // A removed item frees its index for the next one.
    rack.removeChild (1, nullptr);
    rack.appendChild (HandlerRig::item ("again"), nullptr);
    // Indexes 0 and 2 are still held, so the gap at 1 is filled before anything higher.
    EXPECT_EQ ((int) rack.getChildWithProperty ("id", "again").getProperty ("index"), 1);
}

TEST (DynamicComponentDataHandlers, HorizontalRacksPlaceItemsAlongX)
{
    HandlerRig rig;
    auto data = rig.makeData (R"([ { "id": "rack", "type": "DragContainer", "isVertical": false, "max": 10 } ])");
    auto rack = data->getRootTree().getChild (0);

    // ValueTree objects are handles to shared data, so a and b show the properties the handler
    // writes after they were appended. The widths must be set beforehand, as the place is worked
    // out when the item is added.
    auto a = HandlerRig::item ("a");
    a.setProperty ("width", 30, nullptr);
    auto b = HandlerRig::item ("b");
    b.setProperty ("width", 20, nullptr);
    rack.appendChild (a, nullptr);
    rack.appendChild (b, nullptr);

    // Along x the width counts instead of the height: 0 + 30 + 1 = 31 for a, then 31 + 30 + 1 = 62
    // for b.
    EXPECT_EQ ((int) a.getProperty ("x"), 31);
    EXPECT_EQ ((int) b.getProperty ("x"), 62);
    EXPECT_FALSE (b.hasProperty ("y"));
}

TEST (DynamicComponentDataHandlers, TheOrderValueListsSlotsByPosition)
{
    HandlerRig rig;
    auto data = rig.makeData (R"([ { "id": "rack", "type": "DragContainer", "min": 2, "max": 5, "childComponents": [
                                     { "id": "a", "type": "Plain", "index": 0, "y": 50 },
                                     { "id": "b", "type": "Plain", "index": 1, "y": 90 },
                                     { "id": "c", "type": "Plain", "index": 2, "y": 10 } ] } ])");

    // Present at construction: the items keep their indexes and places.
    EXPECT_EQ ((int) data->getRootTree().getChild (0).getChild (0).getProperty ("y"), 50);
    // Sorted by y the items are c (10), a (50), b (90), with indexes 2, 0, 1. Adding "min" 2 gives
    // 4, 2, 3.
    EXPECT_EQ (juce::JSON::toString (data->getValueTree()["rack"], true), "[4, 2, 3]");
}

TEST (DynamicComponentDataHandlers, ItemsLoadTheirEffectsIntoTheChainsSlots)
{
    HandlerRig rig;
    // The range covers slots 1 and 2, so the item with index 0 loads its effect into "Slot1", and
    // "Slot0" must stay as it was.
    auto data = rig.makeData (R"([ { "id": "rack", "type": "DragContainer", "processorId": "Sine", "min": 1, "max": 3 } ])");
    auto rack = data->getRootTree().getChild (0);

    auto* handler = dynamic_cast<Data::DragContainerHandler*> (data->getHandler (0));
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getEffectChain(), rig.s.sine->getEffectChain());
    // The end is exclusive, as in any juce::Range: slots 1 and 2, not 3.
    EXPECT_EQ (handler->getSlotRange(), juce::Range<int> (1, 3));

    auto first = HandlerRig::item ({}, "SimpleGain");
    auto second = HandlerRig::item ("keepsId", "SimpleGain");
    rack.appendChild (first, nullptr);
    rack.appendChild (second, nullptr);

    EXPECT_NE (rig.slots[0]->getCurrentEffectId(), "SimpleGain");
    EXPECT_EQ (rig.slots[1]->getCurrentEffectId(), "SimpleGain");
    EXPECT_EQ (rig.slots[2]->getCurrentEffectId(), "SimpleGain");
    EXPECT_EQ (first.getProperty ("id").toString(), "Slot1");   // an item without id takes the slot's
    EXPECT_EQ (second.getProperty ("id").toString(), "keepsId");

    rack.removeChild (first, nullptr);
    // Removal clears the slot of the removed item alone; the second item keeps index 1 and its
    // effect.
    EXPECT_NE (rig.slots[1]->getCurrentEffectId(), "SimpleGain");
    EXPECT_EQ (rig.slots[2]->getCurrentEffectId(), "SimpleGain");
}

TEST (DynamicComponentDataHandlers, RemovingAnItemThatFoundNoSlotLeavesTheOtherSlotsLoaded)
{
    HandlerRig rig;
    auto data = rig.makeData (R"([ { "id": "rack", "type": "DragContainer", "processorId": "Sine", "min": 0, "max": 2 } ])");
    auto rack = data->getRootTree().getChild (0);

    rack.appendChild (HandlerRig::item ("a", "SimpleGain"), nullptr);
    rack.appendChild (HandlerRig::item ("b", "SimpleGain"), nullptr);
    auto extra = HandlerRig::item ("extra", "SimpleGain");
    rack.appendChild (extra, nullptr);
    ASSERT_FALSE (extra.hasProperty ("index"));   // the range holds two slots

    // A missing index converted to int gives 0. A removal that did not look for the property first
    // would empty slot 0, which belongs to "a".
    rack.removeChild (extra, nullptr);
    EXPECT_EQ (rig.slots[0]->getCurrentEffectId(), "SimpleGain");
    EXPECT_EQ (rig.slots[1]->getCurrentEffectId(), "SimpleGain");
}

// Stored descriptions can give two items the same index. The slot may only be cleared once no
// remaining item holds it.
TEST (DynamicComponentDataHandlers, RemovingOneOfTwoItemsWithTheSameIndexKeepsTheOthersEffect)
{
    HandlerRig rig;
    auto data = rig.makeData (R"([ { "id": "rack", "type": "DragContainer", "processorId": "Sine", "min": 0, "max": 2 } ])");
    auto rack = data->getRootTree().getChild (0);

    // Removed in either order, the item left behind still holds its slot.
    for (const bool removeFirst : { false, true })
    {
        auto first = HandlerRig::item ("first", "SimpleGain");
        auto second = HandlerRig::item ("second", "SimpleGain");
        // The index is set before the item is added, so the handler finds it and does not pick a
        // free one.
        first.setProperty ("index", 0, nullptr);
        second.setProperty ("index", 0, nullptr);
        rack.appendChild (first, nullptr);
        rack.appendChild (second, nullptr);
        ASSERT_EQ (rig.slots[0]->getCurrentEffectId(), "SimpleGain");

        rack.removeChild (removeFirst ? first : second, nullptr);
        EXPECT_EQ (rig.slots[0]->getCurrentEffectId(), "SimpleGain") << "removeFirst " << (int) removeFirst;

        // Empties the rack so the second round starts with an unloaded slot; the check after it
        // shows that the last holder does clear the slot.
        rack.removeAllChildren (nullptr);
        EXPECT_NE (rig.slots[0]->getCurrentEffectId(), "SimpleGain");
    }
}

TEST (DynamicComponentDataHandlers, ItemsWithAnIndexOutsideTheSlotRangeLeaveTheOtherSlotsAlone)
{
    HandlerRig rig;
    // Loaded directly and before the rack exists, so these effects belong to no item and any
    // change to them must come from the rack.
    ASSERT_TRUE (rig.slots[0]->setEffect ("SimpleGain", false));
    ASSERT_TRUE (rig.slots[2]->setEffect ("SimpleGain", false));

    auto data = rig.makeData (R"([ { "id": "rack", "type": "DragContainer", "processorId": "Sine", "min": 1, "max": 2 } ])");
    auto rack = data->getRootTree().getChild (0);

    // Indexes -1 and 1 would name slots 0 and 2, which this one-slot rack does not own.
    for (const int index : { -1, 1 })
    {
        auto item = HandlerRig::item ({}, "Nothing");
        item.setProperty ("index", index, nullptr);
        rack.appendChild (item, nullptr);
        // An item without an id takes the name of the slot it loads, so an id still missing here
        // shows that no slot was used. The removal that follows must pass over the slots as well.
        EXPECT_FALSE (item.hasProperty ("id")) << index;
        rack.removeChild (item, nullptr);
    }

    EXPECT_EQ (rig.slots[0]->getCurrentEffectId(), "SimpleGain");
    EXPECT_EQ (rig.slots[2]->getCurrentEffectId(), "SimpleGain");
}

// Child position and index are independent: the new item becomes child 0 but gets index 2, since 0
// and 1 are taken. Counting only the items before it would give it 0 and overwrite the effect of
// "a".
TEST (DynamicComponentDataHandlers, AnItemInsertedBeforeOthersTakesAnIndexNoneOfThemHolds)
{
    HandlerRig rig;
    auto data = rig.makeData (R"([ { "id": "rack", "type": "DragContainer", "processorId": "Sine", "min": 0, "max": 3 } ])");
    auto rack = data->getRootTree().getChild (0);

    rack.appendChild (HandlerRig::item ("a", "SimpleGain"), nullptr);
    rack.appendChild (HandlerRig::item ("b", "SimpleGain"), nullptr);

    auto front = HandlerRig::item ("front", "Nothing");
    rack.addChild (front, 0, nullptr);

    // The fallback -1 keeps a missing index from looking like a valid 0.
    EXPECT_EQ ((int) front.getProperty ("index", -1), 2);
    EXPECT_EQ (rig.slots[0]->getCurrentEffectId(), "SimpleGain");
    EXPECT_EQ (rig.slots[1]->getCurrentEffectId(), "SimpleGain");
}

// The first item has no index, and the second one, further down, already holds 0. Indexes found in
// the description must all be known before free ones are handed out; otherwise "fresh" would take
// 0 too and both would share a slot.
TEST (DynamicComponentDataHandlers, ItemsListedBeforeStoredIndexesTakeAFreeOne)
{
    HandlerRig rig;
    auto data = rig.makeData (R"([ { "id": "rack", "type": "DragContainer", "processorId": "Sine", "min": 0, "max": 3,
                                     "childComponents": [ { "id": "fresh", "type": "Plain", "text": "SimpleGain" },
                                                   { "id": "stored", "type": "Plain", "text": "SimpleGain", "index": 0 } ] } ])");
    auto rack = data->getRootTree().getChild (0);
    ASSERT_EQ (rack.getNumChildren(), 2);

    EXPECT_EQ ((int) rack.getChild (0).getProperty ("index", -1), 1);
    EXPECT_EQ (rig.slots[0]->getCurrentEffectId(), "SimpleGain");
    EXPECT_EQ (rig.slots[1]->getCurrentEffectId(), "SimpleGain");
}

TEST (DynamicComponentDataHandlers, TheOrderValueSetsTheChainsProcessingOrder)
{
    HandlerRig rig;
    auto data = rig.makeData (R"([ { "id": "rack", "type": "DragContainer", "processorId": "Sine", "min": 1, "max": 3 } ])");
    auto* chain = rig.s.sine->getEffectChain();

    // Switches all effects on, writes the order and reports the result, so what a call returns
    // shows only what that write did. The numbers in an order are chain positions, not indexes
    // within the range: "[2]" keeps slot 2.
    auto applied = [&] (const juce::var& order) -> juce::String
    {
        for (auto* e : chain->getMasterEffects())
            e->setBypassed (false, dispatch::DispatchType::sync);

        // A ValueTree sends no change when the new value equals the old one. That is why repeating
        // "[17, 1]" leaves all three effects on after the reset.
        data->getValueTree().setProperty ("rack", order, nullptr);
        juce::StringArray bypassed;

        // Word i belongs to slot i, whatever order was set: the list itself is not rearranged.
        for (auto* e : chain->getMasterEffects())
            bypassed.add (e->isBypassed() ? "off" : "on");

        return bypassed.joinIntoString (" ");
    };

    // The effect before the range stays first; slot 1 is left out and bypassed.
    EXPECT_EQ (applied (juce::JSON::parse ("[2]")), "on off on");
    // Positions beyond the chain are skipped.
    EXPECT_EQ (applied (juce::JSON::parse ("[17, 1]")), "on on off");
    // The same value again is not applied again.
    EXPECT_EQ (applied (juce::JSON::parse ("[17, 1]")), "on on on");
    // A value that is not an array drops the custom order: nothing is bypassed.
    EXPECT_EQ (applied ("none"), "on on on");
}

TEST (DynamicComponentDataHandlers, AnEffectThatAnOrderLeftOutPlaysAgainOnceAnOrderListsIt)
{
    HandlerRig rig;
    auto data = rig.makeData (R"([ { "id": "rack", "type": "DragContainer", "processorId": "Sine", "min": 0, "max": 3 } ])");
    auto rack = data->getRootTree().getChild (0);
    auto* chain = rig.s.sine->getEffectChain();

    // Only reads the states. Unlike the helper in the test above it must not switch effects on, or
    // it would hide an effect that stays bypassed by mistake.
    auto states = [&]
    {
        juce::StringArray bypassed;

        for (auto* e : chain->getMasterEffects())
            bypassed.add (e->isBypassed() ? "off" : "on");

        return bypassed.joinIntoString (" ");
    };

    // Each added item writes the order of the items so far: the first leaves the two other
    // slots out, the later ones bring them back.
    rack.appendChild (HandlerRig::item ("a", "SimpleGain"), nullptr);
    // The order written is "[0]", so slots 1 and 2, both within the range, are bypassed although
    // no item was ever placed in them.
    EXPECT_EQ (states(), "on off off");

    rack.appendChild (HandlerRig::item ("b", "SimpleGain"), nullptr);
    rack.appendChild (HandlerRig::item ("c", "SimpleGain"), nullptr);
    EXPECT_EQ (juce::JSON::toString (data->getValueTree()["rack"], true), "[0, 1, 2]");
    EXPECT_EQ (states(), "on on on");
}

TEST (DynamicComponentDataHandlers, AnOrderOverAnEmptyRangeLeavesTheEffectsAfterItOut)
{
    HandlerRig rig;
    auto data = rig.makeData (R"([ { "id": "rack", "type": "DragContainer", "processorId": "Sine", "min": 2, "max": 2 } ])");
    auto* chain = rig.s.sine->getEffectChain();

    data->getValueTree().setProperty ("rack", juce::JSON::parse ("[]"), nullptr);

    juce::StringArray bypassed;

    for (auto* e : chain->getMasterEffects())
        bypassed.add (e->isBypassed() ? "off" : "on");

    // Slots 0 and 1 lie before the start of the range and keep playing, while slot 2, at its end,
    // is bypassed. With a range that does hold a slot, the effect after it goes on playing, as the
    // next test shows.
    EXPECT_EQ (bypassed.joinIntoString (" "), "on on off");
}

TEST (DynamicComponentDataHandlers, ApplyingAnOrderKeepsEffectsOutsideTheRange)
{
    HandlerRig rig;
    auto* chain = rig.s.sine->getEffectChain();

    // applyOrder is static and needs neither a Data nor a node. The range holds slot 1 alone, and
    // slots 0 and 2 are outside it, so leaving them out of the order must not bypass them.
    Data::DragContainerHandler::applyOrder (*chain, { 1, 2 }, juce::JSON::parse ("[1]"), false);

    for (auto* e : chain->getMasterEffects())
        EXPECT_FALSE (e->isBypassed()) << e->getId();

    // Now the range spans the chain: -4 names no effect and is skipped, 2 and 0 play, and slot 1
    // is bypassed because the order does not list it.
    Data::DragContainerHandler::applyOrder (*chain, { 0, 3 }, juce::JSON::parse ("[2, 0, -4]"), false);
    EXPECT_FALSE (chain->getMasterEffects()[0]->isBypassed());
    EXPECT_TRUE (chain->getMasterEffects()[1]->isBypassed());
    EXPECT_FALSE (chain->getMasterEffects()[2]->isBypassed());
}

} // namespace
} // namespace orvo::testing
