/*
 * Checks a typed property that caches its value and mirrors it in an entry of the node's tree.
 * Initialising finds or creates the entry; from then on stores go to the tree, and changes made
 * there by undo or other writers come back into the cache and to the callback. Before that the
 * property works on its cache alone.
 */
#include "lattix/nodes/properties/NodeProperty.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
struct PropertyFixture  : public ::testing::Test
{
    PropertyFixture()
    {
        // A small network with a single gain inside the root chain; the tests attach their
        // properties to that gain.
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("core.gain", "g") })));
        network->setUndoEnabled (true);
        node = network->findNodeById ("g");
    }

    juce::ValueTree entryOf (const char* id) const
    {
        // Looked up afresh on each call, as tests remove the container or undo its creation. A
        // property that is not there gives an invalid tree.
        return node->getValueTree().getChildWithName ("Properties").getChildWithProperty ("ID", id);
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    NodeBase* node = nullptr;
};
}

TEST_F (PropertyFixture, InitialisingCreatesTheEntryUndoablyWithItsDefault)
{
    // The container goes too, so that initialising has to create both levels. Without an undo
    // manager the removal is not recorded, and the undo below reverts just the creation.
    node->getValueTree().removeChild (node->getValueTree().getChildWithName ("Properties"), nullptr);
    network->getUndoManager (true)->beginNewTransaction();

    NodePropertyT<int> blockSize ("BlockSize", 64);
    EXPECT_TRUE (blockSize.initialise (node));
    ASSERT_TRUE (entryOf ("BlockSize").isValid());
    EXPECT_EQ ((int) entryOf ("BlockSize")["Value"], 64);
    EXPECT_EQ (blockSize.getValue(), 64);

    network->getUndoManager (true)->undo();
    EXPECT_FALSE (node->getValueTree().getChildWithName ("Properties").isValid());
}

TEST_F (PropertyFixture, AStoredEntryWinsOverTheDefault)
{
    auto props = node->getValueTree().getOrCreateChildWithName ("Properties", nullptr);
    juce::ValueTree p ("Property");
    p.setProperty ("ID", "Mode", nullptr);
    p.setProperty ("Value", "Peak", nullptr);
    props.addChild (p, -1, nullptr);

    NodePropertyT<juce::String> mode ("Mode", "LowPass");
    mode.initialise (node);
    EXPECT_EQ (mode.getValue(), "Peak");
    EXPECT_EQ (node->getValueTree().getChildWithName ("Properties").getNumChildren(), props.getNumChildren());
}

TEST_F (PropertyFixture, OwnWritesStayQuietAndUndoComesBackThroughTheCallback)
{
    NodePropertyT<bool> flag ("IsVertical", true);
    flag.initialise (node);

    juce::Array<juce::var> heard;
    // With false as the last argument the callback is not called for the current value on being
    // set, so the list starts empty.
    flag.setAdditionalCallback ([&] (const juce::Identifier& id, const juce::var& v) { EXPECT_EQ (id.toString(), "Value"); heard.add (v); }, false);
    EXPECT_TRUE (heard.isEmpty());

    network->getUndoManager (true)->beginNewTransaction();
    // The new value is in the cache and the tree at once, but the property's own write does not
    // call its callback.
    flag.storeValue (false, network->getUndoManager());
    EXPECT_FALSE (flag.getValue());
    EXPECT_FALSE ((bool) entryOf ("IsVertical")["Value"]);
    EXPECT_TRUE (heard.isEmpty());

    // The undo changes the tree from outside the property, so it is heard, with the restored value
    // true.
    network->getUndoManager (true)->undo();
    EXPECT_TRUE (flag.getValue());
    ASSERT_EQ (heard.size(), 1);
    EXPECT_TRUE ((bool) heard[0]);

    // another writer of the tree is heard as well
    entryOf ("IsVertical").setProperty ("Value", false, nullptr);
    EXPECT_FALSE (flag.getValue());
    EXPECT_EQ (heard.size(), 2);

    // With true the new callback is called at once with the current value, which makes the third
    // entry.
    flag.setAdditionalCallback ([&] (const juce::Identifier&, const juce::var& v) { heard.add (v); }, true);
    EXPECT_EQ (heard.size(), 3);
}

TEST_F (PropertyFixture, StoringBeforeInitialisingOnlyChangesTheCache)
{
    NodePropertyT<int> p ("NumParameters", 2);
    p.storeValue (5, nullptr);
    EXPECT_EQ (p.getValue(), 5);
    EXPECT_FALSE (entryOf ("NumParameters").isValid());

    p.initialise (node);
    EXPECT_EQ (p.getValue(), 2);    // the entry is made with the default and read back

    // The juce::Value refers to the tree's entry, so assigning to it writes through to the tree
    // instead of changing a copy.
    auto v = p.asJuceValue();
    v = 9;
    EXPECT_EQ ((int) entryOf ("NumParameters")["Value"], 9);
}
