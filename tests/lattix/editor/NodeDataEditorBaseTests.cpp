/*
 * Checks the parts a data editor is built from: a component base that polls an object it doesn't
 * own, a level meter fed by a modulation value, and the helpers that turn a display buffer's
 * properties into an editable object and write it back. The first two tests call the updater's
 * timerCallback() by hand, so they wait for no real time. The last test hands its edit to a node's
 * data slot rather than to the buffer's property object, which brings the slot's tree and the undo
 * manager into play.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/editor/DataEditorBase.h"
#include "lattix/editor/LattixExtraComponent.h"
#include "lattix/editor/VuMeterWithModValue.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
// The weak reference macro is what lets an editor find out that its Thing was deleted; getObject()
// then gives null.
struct Thing
{
    int value = 0;
    JUCE_DECLARE_WEAK_REFERENCEABLE (Thing)
};

/** Counts the ticks that found its object and the ones that found none. */
struct ThingEditor  : public LattixExtraComponent<Thing>
{
    using LattixExtraComponent::LattixExtraComponent;

    void timerCallback() override
    {
        if (auto* t = getObject())
            seen = t->value;
        else
            ++ticksWithoutObject;
    }

    // Starts at -1, which is neither the default value 0 nor the 7 set below, so a tick that never
    // came can't look like one that read the object.
    int seen = -1;
    int ticksWithoutObject = 0;
};
} // namespace

TEST (LattixExtraComponent, TicksWithTheUpdaterAndStopsActingOnceItsObjectIsGone)
{
    // Declared before the editors that get a pointer to it, so it is destroyed after them.
    orvo::PooledUIUpdater updater (false);
    auto thing = std::make_unique<Thing>();
    thing->value = 7;

    ThingEditor editor (thing.get(), &updater);
    // Nothing starts the editor: being constructed with the updater is enough for this tick to
    // reach it.
    updater.timerCallback();
    EXPECT_EQ (editor.seen, 7);

    thing = nullptr;
    EXPECT_EQ (editor.getObject(), nullptr);
    updater.timerCallback();
    EXPECT_EQ (editor.seen, 7);
    EXPECT_EQ (editor.ticksWithoutObject, 1);

    ThingEditor empty (nullptr, &updater);
    EXPECT_EQ (empty.getObject(), nullptr);
}

TEST (VuMeterWithModValue, ShowsTheLatestReportedValueAndKeepsItWithoutNews)
{
    orvo::PooledUIUpdater updater (false);
    VuMeterWithModValue meter (&updater);

    updater.timerCallback();   // no value set: nothing happens
    EXPECT_EQ (meter.getLeftLevel(), 0.0f);

    ModulationValue mv;
    meter.modValue = &mv;

    // Two reports before one tick: the meter shows the later one, 0.75, and the tick sets the flag
    // back to 0.
    mv.set (0.25f);
    mv.set (0.75f);
    updater.timerCallback();
    EXPECT_FLOAT_EQ (meter.getLeftLevel(), 0.75f);
    EXPECT_EQ (mv.changed, 0);

    // The value moved without the flag: the meter keeps its peak.
    mv.value = 0.1f;
    updater.timerCallback();
    EXPECT_FLOAT_EQ (meter.getLeftLevel(), 0.75f);
}

TEST (DataEditorBase, AppliesOnlyObjectsToTheRingBufferProperties)
{
    orvo::SimpleRingBuffer buffer;
    buffer.setRingBufferSize (2, 4096);
    auto properties = buffer.getPropertyObject();
    ASSERT_NE (properties, nullptr);
    properties->setProperty ("NumChannels", 2);

    for (auto text : { "[1, 2]", "12", "\"text\"" })
    {
        data::ui::pimpl::editor_base::applyProperties (*properties, juce::JSON::parse (text));
        EXPECT_EQ (buffer.getReadBuffer().getNumChannels(), 2) << text;
    }

    auto edited = data::ui::pimpl::editor_base::createPropertyObject (*properties);
    ASSERT_TRUE (edited.getDynamicObject() != nullptr);
    EXPECT_EQ ((int) edited["NumChannels"], 2);

    edited.getDynamicObject()->setProperty ("NumChannels", 1);
    edited.getDynamicObject()->setProperty ("Added", "yes");
    data::ui::pimpl::editor_base::applyProperties (*properties, edited);
    EXPECT_EQ (buffer.getReadBuffer().getNumChannels(), 1);
    EXPECT_EQ (properties->getProperty ("Added").toString(), "yes");
}

TEST (DataEditorBase, ThePropertiesPopupWritesThroughTheSlotTreeWithUndo)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");
    network->setUndoEnabled (true);

    auto* node = dynamic_cast<InterpretedNode*> (network->createFromValueTree (false, nettest::makeNode ("analyse.oscilloscope", "o"), true));
    ASSERT_NE (node, nullptr);
    auto* slot = static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot());
    ASSERT_NE (slot, nullptr);
    auto* rb = slot->getDisplayBuffer (0);
    const auto before = rb->getReadBuffer().getNumSamples();
    // The old length must differ from 2048, or the checks after the edit and the undo would pass
    // without any change.
    ASSERT_NE (before, 2048);

    auto edited = data::ui::pimpl::editor_base::createPropertyObject (*rb->getPropertyObject());
    edited.getDynamicObject()->setProperty ("BufferLength", 2048);
    // Given the slot, the edit is stored in the slot's tree. The buffer takes its length from
    // there, so undoing the tree change also brings the old length back.
    data::ui::pimpl::editor_base::applyProperties (*slot, edited);

    EXPECT_EQ ((int) slot->getDataTree()["BufferLength"], 2048);
    EXPECT_EQ (rb->getReadBuffer().getNumSamples(), 2048);

    node->getUndoManager()->undo();
    EXPECT_EQ (rb->getReadBuffer().getNumSamples(), before);

    // anything but an object changes nothing
    data::ui::pimpl::editor_base::applyProperties (*slot, juce::JSON::parse ("[1, 2]"));
    EXPECT_EQ (rb->getReadBuffer().getNumSamples(), before);
}
