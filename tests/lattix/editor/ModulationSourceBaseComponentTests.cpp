/*
 * Checks the handle from which a modulation source is dragged: the offset of its cable pin, its
 * drag description, the colour of its plotter and the list of its targets. Tests that need a
 * source wrap the handle in a SourceRig, which nests it inside a node component inside a graph,
 * because the handle finds its node through its parents. Mouse events are built by hand and passed
 * straight to the handlers, so the tests don't depend on a real pointer.
 */
#include "lattix/core/ModulationSourceNode.h"
#include "lattix/editor/MacroPropertyEditor.h"
#include "lattix/editor/ModulationSourceBaseComponent.h"
#include "script_editor/ZoomableViewport.h"
#include "lattix/editor/NodeComponent.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;

namespace
{
/** A modulation source shown by hand in a node component inside a graph, with a handle. */
struct SourceRig
{
    // The initialiser takes the handle over before the body adds it to the node component. Members
    // are destroyed in reverse order: handle, node component, node, then the graph rig. A new
    // member that refers to one of these belongs below it.
    explicit SourceRig (std::unique_ptr<ModulationSourceBaseComponent> h)
        : handle (std::move (h))
    {
        auto modTree = makeNode ("test.mod", "mod");
        // The colour is stored as 64 bits because 0xff00ff00 is 4278255360, more than a signed
        // 32-bit value can hold.
        modTree.setProperty ("NodeColour", (juce::int64) 0xff00ff00, nullptr);
        mod = new ModulationSourceNode (rig.network, modTree);
        nodeComponent = std::make_unique<NodeComponent> (mod.get());
        nodeComponent->addAndMakeVisible (*handle);
        rig.graph->addAndMakeVisible (*nodeComponent);
        nodeComponent->setBounds (0, 0, 260, 100);
    }

    GraphRig rig { makeNode ("container.chain", "net") };
    NodeBase::Ptr mod;
    std::unique_ptr<NodeComponent> nodeComponent;
    std::unique_ptr<ModulationSourceBaseComponent> handle;
};
} // namespace

TEST (ModulationSourceBaseComponent, TheCablePinSitsAtTheLeftIconMiddle)
{
    struct Case { int width, height; double x, y; };

    // The expected x is height / 2 - width / 2 and the expected y is -height / 2 - 3. For 256 x 28
    // that gives 14 - 128 = -114 and -14 - 3 = -17.
    for (auto c : { Case { 256, 28, -114.0, -17.0 }, Case { 100, 28, -36.0, -17.0 }, Case { 256, 60, -98.0, -33.0 } })
    {
        ModulationSourceBaseComponent handle;
        handle.setSize (c.width, c.height);
        EXPECT_DOUBLE_EQ ((double) handle.getProperties()["circleOffsetX"], c.x) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ ((double) handle.getProperties()["circleOffsetY"], c.y) << c.width << "x" << c.height;
    }
}

TEST (ModulationSourceBaseComponent, ADragCarriesTheSourceIdAsAnAutomatedConnection)
{
    SourceRig rig (std::make_unique<ModulationSourceBaseComponent>());
    ASSERT_EQ (rig.handle->getSourceNodeFromParent(), rig.mod.get());

    const auto d = ModulationSourceBaseComponent::createDragDescription (*rig.mod);
    EXPECT_EQ (d["ID"].toString(), "mod");
    EXPECT_TRUE ((bool) d["Automated"]);
}

TEST (ModulationSourceBaseComponent, AHandleWithoutSourceOrDragContainerStartsNoDrag)
{
    ModulationSourceBaseComponent loose;
    loose.setSize (256, 28);
    loose.mouseDrag (mouseAt (loose, { 20, 10 }, { 10, 10 }, juce::ModifierKeys::leftButtonModifier, true));
    EXPECT_EQ (loose.findDragContainer(), nullptr);

    // the root component is the drag container; JUCE starts no drag for a mouse that does not really move
    SourceRig rig (std::make_unique<ModulationSourceBaseComponent>());
    rig.handle->setBounds (0, 30, 256, 28);
    rig.handle->mouseDrag (mouseAt (*rig.handle, { 40, 10 }, { 10, 10 }, juce::ModifierKeys::leftButtonModifier, true));
    EXPECT_EQ (rig.handle->findDragContainer(), dynamic_cast<juce::DragAndDropContainer*> (rig.rig.graph->getRootComponent()));
}

TEST (ModulationSourcePlotter, TakesItsNodesHeaderColourOnTheFirstTick)
{
    auto owned = std::make_unique<ModulationSourcePlotter> (nullptr);
    auto* plotter = owned.get();
    EXPECT_EQ (plotter->getBounds().getWidth(), 256);
    EXPECT_EQ (plotter->getHeight(), 60);
    EXPECT_TRUE (plotter->isOpaque());

    SourceRig rig (std::move (owned));
    plotter->setBounds (0, 30, 256, 60);
    EXPECT_EQ (plotter->getPlotter().getBounds(), plotter->getLocalBounds());

    // The tick is called by hand, so the colour arrives without a running timer or message loop.
    plotter->timerCallback();
    EXPECT_EQ (plotter->getPlotter().findColour (orvo::ModPlotter::pathColour), rig.nodeComponent->getOutlineColour());
}

TEST (ModulationSourceBaseComponent, ARightClickListsTheTargetsInTheViewportsModalWindow)
{
    SourceRig rig (std::make_unique<ModulationSourceBaseComponent>());
    juce::ValueTree target ("Connection");
    target.setProperty ("NodeId", "x", nullptr);
    target.setProperty ("ParameterId", "Gain", nullptr);
    rig.mod->getValueTree().getOrCreateChildWithName ("ModulationTargets", nullptr).addChild (target, -1, nullptr);

    // The viewport takes ownership of the graph, so the rig has to let go of it here. With both as
    // owners it would be deleted twice.
    auto* graph = rig.rig.graph.release();
    orvo::ZoomableViewport viewport (graph);
    viewport.setSize (1200, 900);
    rig.handle->setBounds (0, 30, 256, 28);

    rig.handle->mouseDown (mouseAt (*rig.handle, { 10, 10 }, { 10, 10 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (viewport.getCurrentModalWindow(), nullptr);

    // Same spot as the left click above, so the button alone decides whether the list opens.
    rig.handle->mouseDown (mouseAt (*rig.handle, { 10, 10 }, { 10, 10 }, juce::ModifierKeys::rightButtonModifier));
    auto* editor = dynamic_cast<MacroPropertyEditor*> (viewport.getCurrentModalWindow());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "Edit Modulation Targets");
    EXPECT_EQ (editor->getNumRows(), 1);

    viewport.setCurrentModalWindow (nullptr, {});
    rig.nodeComponent = nullptr;   // the viewport owns the graph that held it
}
