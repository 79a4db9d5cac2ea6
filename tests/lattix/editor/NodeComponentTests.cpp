#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;

namespace
{
/** A root chain with the macro "Macro" and a gain "g" that nothing drives yet. */
juce::ValueTree macroAndGain()
{
    auto root = makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") });
    juce::ValueTree parameters ("Parameters");
    juce::ValueTree p ("Parameter");
    p.setProperty ("ID", "Macro", nullptr);
    p.setProperty ("MinValue", 0.0, nullptr);
    p.setProperty ("MaxValue", 1.0, nullptr);
    p.setProperty ("Value", 0.5, nullptr);
    p.addChild (juce::ValueTree ("Connections"), -1, nullptr);
    parameters.addChild (p, -1, nullptr);
    root.addChild (parameters, -1, nullptr);
    return root;
}

struct HeaderDropRig  : public GraphRig
{
    HeaderDropRig() : GraphRig (macroAndGain())
    {
        network->setUndoEnabled (true);
        header = &component ("g")->header;
    }

    juce::DragAndDropTarget::SourceDetails at (juce::Point<int> p) const   { return { juce::var ("net.Macro"), nullptr, p }; }
    juce::Point<int> bypass() const             { return header->powerButton.getBounds().getCentre(); }
    juce::Point<int> title() const              { return header->getLocalBounds().getCentre(); }

    juce::ValueTree macroConnections() const
    {
        return network->getRootNode()->getValueTree().getChildWithName ("Parameters").getChild (0).getChildWithName ("Connections");
    }

    NodeComponent::Header* header = nullptr;
};
} // namespace

TEST (NodeComponentHeader, AModulationSourceDroppedOnTheBypassButtonDrivesTheBypassUndoably)
{
    HeaderDropRig rig;
    const auto before = rig.network->getValueTree().toXmlString();
    auto& header = *rig.header;

    ASSERT_TRUE (header.isInterestedInDragSource (rig.at (rig.bypass())));
    header.itemDragEnter (rig.at (rig.bypass()));
    EXPECT_TRUE (header.isBypassDropHighlighted());

    header.itemDropped (rig.at (rig.bypass()));
    EXPECT_FALSE (header.isBypassDropHighlighted());

    ASSERT_EQ (rig.macroConnections().getNumChildren(), 1);
    EXPECT_EQ (rig.macroConnections().getChild (0)["NodeId"].toString(), "g");
    EXPECT_EQ (rig.macroConnections().getChild (0)["ParameterId"].toString(), "Bypassed");
    EXPECT_EQ (rig.node ("g")->getDynamicBypassSource (true), "net.Macro");

    while (rig.network->undo()) {}
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
}

TEST (NodeComponentHeader, ADragThatLeavesTheBypassButtonOrTheHeaderConnectsNothing)
{
    HeaderDropRig rig;
    const auto before = rig.network->getValueTree().toXmlString();
    auto& header = *rig.header;

    // Moving off the button onto the title clears the mark; a drop there does nothing.
    header.itemDragEnter (rig.at (rig.bypass()));
    header.itemDragMove (rig.at (rig.title()));
    EXPECT_FALSE (header.isBypassDropHighlighted());
    header.itemDropped (rig.at (rig.title()));

    // Leaving the header clears the mark as well.
    header.itemDragMove (rig.at (rig.bypass()));
    EXPECT_TRUE (header.isBypassDropHighlighted());
    header.itemDragExit (rig.at (rig.bypass()));
    EXPECT_FALSE (header.isBypassDropHighlighted());

    EXPECT_EQ (rig.macroConnections().getNumChildren(), 0);
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
}

TEST (NodeComponentHeader, AHoverOverTheBypassButtonIsMarkedAroundIt)
{
    HeaderDropRig rig;
    auto& header = *rig.header;
    const auto ring = rig.header->powerButton.getBounds().getCentre().withY (1);

    const auto plain = paint (header).getPixelAt (ring.x, ring.y);
    header.itemDragEnter (rig.at (rig.bypass()));
    const auto marked = paint (header).getPixelAt (ring.x, ring.y);
    header.itemDragExit (rig.at (rig.bypass()));

    EXPECT_NE (plain, marked);
    EXPECT_GT (marked.getGreen(), 200);
    EXPECT_EQ (paint (header).getPixelAt (ring.x, ring.y), plain);
}
