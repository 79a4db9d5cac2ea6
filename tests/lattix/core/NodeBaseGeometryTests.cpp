/*
 * Checks what a node reports for its display: its size on the canvas, whether its body is shown,
 * its signal peaks and its properties, plus the growth of a node's buffer. Apart from the buffer
 * test, which calls a static function on its own storage, a test builds a fresh GeometryRig,
 * changes a node and then asks the node or ContainerLayout for the result. Changes add up within a
 * test, so the order of its steps matters.
 */
#include "lattix/core/containers/ContainerLayout.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace node_geometry_tests
{
/** A network with a chain "c" holding a gain "g" inside a clone "cl", and a gain "free". */
struct GeometryRig
{
    GeometryRig()
    {
        // cl holds c, which holds g, while free sits beside cl and has no clone above it.
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
            makeNode ("container.clone", "cl", { makeNode ("container.chain", "c", { makeNode ("core.gain", "g") }) }),
            makeNode ("core.gain", "free") })));
    }

    NodeBase* node (const char* id) const   { return network->findNodeById (id); }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
};
} // namespace node_geometry_tests

using namespace node_geometry_tests;

TEST (NodeBaseGeometry, BoundsGrowForTheTitleFoldToTwentyFourAndStayTallWithAnError)
{
    GeometryRig rig;
    auto* g = rig.node ("free");
    const juce::Rectangle<int> laidOut (10, 20, 50, 40);

    // The width of 50 is raised to the minimum of 128; position and height pass through unchanged.
    EXPECT_EQ (g->getBoundsToDisplay (laidOut), juce::Rectangle<int> (10, 20, 128, 40));

    const juce::String longName ("a rather long title for a gain node");
    g->getValueTree().setProperty ("Name", longName, nullptr);
    const auto expectedWidth = juce::roundToInt (juce::Font (14.0f).getStringWidthFloat (longName)) + 96;
    // Guards the next check: a title that fits into 128 would be hidden by the minimum width.
    ASSERT_GT (expectedWidth, 128);
    EXPECT_EQ (g->getBoundsToDisplay (laidOut).getWidth(), expectedWidth);

    g->getValueTree().setProperty ("Folded", true, nullptr);
    EXPECT_EQ (g->getBoundsToDisplay (laidOut).getHeight(), 24);
    EXPECT_EQ (g->getBoundsWithoutHelp (laidOut).getHeight(), 24);

    // The node is still folded here, so the height of 150 shows that an error overrides the fold's
    // 24.
    rig.network->getErrorHandler().addError (g, Error { 4, 8, 16 });
    EXPECT_EQ (g->getBoundsToDisplay (laidOut).getHeight(), 150);
}

TEST (NodeBaseGeometry, ContainerLayoutLeavesRoomForATitleWiderThanItsContent)
{
    GeometryRig rig;
    auto* c = rig.node ("c");
    const auto before = ContainerLayout::getPositionInCanvas (*c, { 0, 0 }, {});

    c->getValueTree().setProperty ("Name", juce::String::repeatedString ("wide title ", 12), nullptr);
    const auto after = ContainerLayout::getPositionInCanvas (*c, { 0, 0 }, {});

    EXPECT_EQ (after.getWidth(), juce::jmax (before.getWidth(), juce::roundToInt (juce::Font (14.0f).getStringWidthFloat (c->getName())) + 96));
    // Without this the check above could pass on the old width alone, if the title were no wider
    // than the content.
    EXPECT_GT (after.getWidth(), before.getWidth());
}

TEST (NodeBaseGeometry, CloneAncestryAndFoldingAreSeenFromBelow)
{
    GeometryRig rig;
    EXPECT_TRUE (rig.node ("g")->isInsideClone());
    EXPECT_TRUE (rig.node ("c")->isInsideClone());
    EXPECT_FALSE (rig.node ("free")->isInsideClone());
    // The search starts at the parent, so a clone does not count as being inside itself.
    EXPECT_FALSE (rig.node ("cl")->isInsideClone());

    EXPECT_TRUE (rig.node ("g")->isBodyShown());
    // Only cl is folded, not g or c, so the answer for g must come from walking up its parents.
    rig.node ("cl")->getValueTree().setProperty ("Folded", true, nullptr);
    EXPECT_FALSE (rig.node ("g")->isBodyShown());
    EXPECT_TRUE (rig.node ("free")->isBodyShown());
}

TEST (NodeBaseGeometry, SignalPeaksBlendHalfOldHalfNew)
{
    GeometryRig rig;
    auto* g = rig.node ("free");
    float values[17];
    std::fill (std::begin (values), std::end (values), 1.0f);

    // All slots start at 0, so the first call leaves 0.5 in the sixteen that exist. The second
    // passes two values and lifts slot 0 to 0.5 * 0.5 + 0.5 * 1 = 0.75, while slot 15 stays at
    // 0.5.
    g->updateSignalPeaks (1, values, 17);
    g->updateSignalPeaks (1, values, 2);

    EXPECT_FLOAT_EQ (g->getSignalPeak (1, 0), 0.75f);
    EXPECT_FLOAT_EQ (g->getSignalPeak (1, 15), 0.5f);
    EXPECT_FLOAT_EQ (g->getSignalPeak (0, 0), 0.0f);
    // Slot 15 is the last one; the seventeenth value was dropped, and reading its slot gives 0.
    EXPECT_FLOAT_EQ (g->getSignalPeak (1, 16), 0.0f);

    g->updateSignalPeaks (2, values, 1);   // no third array
    EXPECT_FLOAT_EQ (g->getSignalPeak (2, 0), 0.0f);
}

TEST (NodeBaseGeometry, NodePropertyValueFollowsThePropertyTree)
{
    GeometryRig rig;
    auto* c = rig.node ("c");
    EXPECT_TRUE (c->getNodePropertyAsValue ("NoSuchProperty").getValue().isVoid());

    juce::ValueTree p ("Property");
    p.setProperty ("ID", "IsVertical", nullptr);
    p.setProperty ("Value", true, nullptr);
    c->getValueTree().getOrCreateChildWithName ("Properties", nullptr).addChild (p, -1, nullptr);

    auto v = c->getNodePropertyAsValue ("IsVertical");
    // The Value is bound to the property in the tree, so assigning to it changes what
    // getNodePropertyValue reads next.
    v = false;
    EXPECT_FALSE ((bool) c->getNodePropertyValue ("IsVertical"));
}

TEST (NodeBaseGeometry, IncreaseBufferGrowsZeroFilledNeverShrinksAndFreesForFrames)
{
    juce::HeapBlock<float> buffer;
    int capacity = 0;
    PrepareSpecs specs;
    specs.numChannels = 2;
    specs.blockSize = 64;

    NodeBase::increaseBuffer (buffer, capacity, specs, false);
    // 2 channels * 64 samples = 128 floats. The assertion stops the test before buffer[127], the
    // last element, is read from a smaller block.
    ASSERT_EQ (capacity, 128);
    EXPECT_EQ (buffer[127], 0.0f);

    specs.blockSize = 16;
    // 2 * 16 = 32 floats fit into the 128 already there, so the capacity stays.
    NodeBase::increaseBuffer (buffer, capacity, specs, false);
    EXPECT_EQ (capacity, 128);

    specs.blockSize = 1;
    // With the last argument true the buffer is released, not just left unused: capacity returns
    // to 0 and the pointer to null.
    NodeBase::increaseBuffer (buffer, capacity, specs, true);
    EXPECT_EQ (capacity, 0);
    EXPECT_EQ (buffer.get(), nullptr);
}
