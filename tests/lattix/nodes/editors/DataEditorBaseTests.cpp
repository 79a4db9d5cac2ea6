/*
 * Drives the property edits of a data slot's popup without opening one. Each test creates an
 * oscilloscope node in a network with undo enabled, copies its display buffer's properties into an
 * editable object, changes one name and hands the object to applyProperties. The outcome is then
 * read from the slot's data tree, the buffer's property object and the write buffer, because one
 * edit has to leave them consistent. The first test uses a name the buffer lacks, the second feeds
 * names that belong to the slot and values no buffer could take.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/editors/DataEditorBase.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/DescribeValue.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lattix;

TEST (DataEditorBase, APropertyAddedInThePopupReachesTheBufferAsWellAsTheTree)
{
    // Declared first so that it is destroyed last: the holder and its network still need JUCE
    // while they go.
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
    ASSERT_NE (rb, nullptr);
    // Shows that the name is new to the buffer, so the first pass below really takes the route
    // that adds one.
    ASSERT_FALSE (rb->getIdentifiers().contains ("Added"));

    // the first apply adds the name, the second edits it: the slot was bound without it
    for (auto value : { "yes", "no" })
    {
        auto edited = data::ui::pimpl::editor_base::createPropertyObject (*rb->getPropertyObject());
        edited.getDynamicObject()->setProperty ("Added", value);
        data::ui::pimpl::editor_base::applyProperties (*slot, edited);

        EXPECT_EQ (slot->getDataTree()["Added"].toString(), juce::String (value));
        EXPECT_EQ (rb->getPropertyObject()->getProperty ("Added").toString(), juce::String (value));
        // Built anew from the buffer, not from the edited object, so a value that had only reached
        // the tree would fail here.
        EXPECT_EQ (data::ui::pimpl::editor_base::createPropertyObject (*rb->getPropertyObject())["Added"].toString(), juce::String (value))
            << "the next popup shows it";
    }
}

TEST (DataEditorBase, ThePopupLeavesTheSlotsOwnKeysAndKeepsTheBufferInShapeForHostileValues)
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
    ASSERT_NE (rb, nullptr);

    // Both are copies, so later writes to the tree leave them alone. A property the tree lacks
    // gives a void var, and then it has to stay missing.
    const auto indexBefore = slot->getDataTree()["Index"];
    const auto embeddedBefore = slot->getDataTree()["EmbeddedData"];
    auto* dataBefore = slot->getCurrentlyUsedData();

    // Reference counted: the var in the table below shares ownership and keeps the object alive
    // for as long as the cases exist.
    auto* list = new juce::DynamicObject();
    list->setProperty ("x", 1);

    struct Case { const char* name; juce::var value; };
    const Case cases[] = {
        { "Index", 2 },
        { "Index", std::numeric_limits<double>::quiet_NaN() },
        { "EmbeddedData", "not base64 at all" },
        { "BufferLength", 1.0e300 },
        { "BufferLength", -1.0e300 },
        { "BufferLength", std::numeric_limits<double>::quiet_NaN() },
        { "BufferLength", "many" },
        { "NumChannels", 1.0e12 },
        { "NumChannels", juce::var (list) },
        { "NumChannels", juce::Array<juce::var> { 1, 2, 3 } },
    };

    // Nothing is reset between cases, so each value meets whatever the one before it left behind.
    for (const auto& c : cases)
    {
        auto edited = data::ui::pimpl::editor_base::createPropertyObject (*rb->getPropertyObject());
        edited.getDynamicObject()->setProperty (c.name, c.value);
        data::ui::pimpl::editor_base::applyProperties (*slot, edited);

        SCOPED_TRACE (juce::String (c.name) + " = " + orvo::testing::describeValue (c.value));
        // the slot's index and its embedded data are chosen by the slot menu and the data's own
        // edits, never by the buffer's settings
        EXPECT_TRUE (slot->getDataTree()["Index"] == indexBefore);
        EXPECT_TRUE (slot->getDataTree()["EmbeddedData"] == embeddedBefore);
        // Compares addresses, so even a new object with equal content would fail.
        EXPECT_EQ (slot->getCurrentlyUsedData(), dataBefore);
        EXPECT_FALSE (rb->getPropertyObject()->getPropertyList().contains ("Index"));

        const auto& b = rb->getWriteBuffer();
        // The limits hold after each case, whatever size the buffer settles on: 1.0e12 channels
        // must still end at 2 or fewer, and a length of -1.0e300 at 512 samples or more.
        EXPECT_GE (b.getNumChannels(), 1);
        EXPECT_LE (b.getNumChannels(), 2);
        EXPECT_GE (b.getNumSamples(), 512);
        EXPECT_LE (b.getNumSamples(), 131072);
    }
}
