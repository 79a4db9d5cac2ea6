/*
 * Builds small networks in a real graph and checks the editors inside the node boxes: where they
 * sit, how large they are, what they paint, and which knobs and drag handles they offer. Each test
 * starts from a rig that sets up JUCE, a controller, the network and its graph. Editors are then
 * looked up among the components of the graph, or made a second time on their own for comparison.
 * Timer callbacks are mostly called by hand, so that a state can be checked right after a tick.
 * Some tests run the message loop instead, where updater ticks or a delayed rebuild of the graph
 * have to happen.
 */
#include "lattix/editor/DynamicListEditor.h"
#include "lattix/editor/LocalCableEditor.h"
#include "lattix/editor/ModulationSourceBaseComponent.h"
#include "lattix/editor/ParameterSlider.h"
#include "lattix/nodes/control/TempoDisplay.h"
#include "lattix/nodes/control/TransportDisplay.h"
#include "lattix/nodes/envelope/EnvelopeDisplay.h"
#include "lattix/nodes/math/NeuralComp.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/editors/ExtraDragWrapper.h"
#include "lattix/nodes/routing/SlotBaseEditor.h"
#include "tests/lattix/editor/EditorTestRig.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/floating_tiles/JSONEditor.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace lattix;

namespace node_editors_in_graph_tests
{
/** Networks on a main controller, which the global nodes and the neural node need. */
class ControllerHolder  : public nettest::TestNetworkHolder
{
public:
    explicit ControllerHolder (orvo::MainController* m) : mc (m) {}
    orvo::MainController* getMainControllerForScripts() override    { return mc; }

    // Not owned: the controller has to outlive the holder.
    orvo::MainController* mc;
};

// A network with the given root node and a graph that shows it. The order of the members matters:
// JUCE is started first, then the controller is made, then the holder that points to it.
// Destruction runs the other way round, so the graph goes while the holder and the controller
// still exist.
struct ControllerGraphRig
{
    explicit ControllerGraphRig (juce::ValueTree root)
    {
        // The factories have to be registered before the network is created, since its nodes are
        // made from paths such as "core.gain".
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", root));
        network->setChannelCount (2);
        graph = std::make_unique<DspNetworkGraph> (network);
    }

    // Looks the component up anew at each call. A rebuild can replace components, so call this
    // again afterwards instead of keeping an old pointer.
    NodeComponent* component (const char* id) const     { return graph->findNodeComponent (network->findNodeById (id)); }

    /** The visible child of the node component that is a T. */
    template <typename T>
    T* editorIn (const char* id) const
    {
        // Only direct children are tried, so an editor nested inside a wrapper component isn't
        // found here. The result is null when the node has no component, when no child has the
        // type, or when the child is hidden.
        if (auto* c = component (id))
            for (auto* child : c->getChildren())
                if (auto* e = dynamic_cast<T*> (child); e != nullptr && e->isVisible())
                    return e;

        return nullptr;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    orvo::testing::TestMainController mc;
    ControllerHolder holder { &mc };
    DspNetwork* network = nullptr;
    std::unique_ptr<DspNetworkGraph> graph;
};
} // namespace node_editors_in_graph_tests

using namespace node_editors_in_graph_tests;

TEST (NodeEditorsInGraph, GlobalNodesAndTheNeuralNodeShowTheirEditorsBelowTheHeader)
{
    ControllerGraphRig rig (nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("routing.global_send", "s"), nettest::makeNode ("routing.global_cable", "c"),
        nettest::makeNode ("math.neural", "n") }));

    auto* send = rig.editorIn<routing::SlotBaseEditor<routing::GlobalRoutingNodeBase>> ("s");
    auto* cable = rig.editorIn<routing::SlotBaseEditor<routing::GlobalCableNode>> ("c");
    auto* neural = rig.editorIn<math::NeuralComp> ("n");

    ASSERT_NE (send, nullptr);
    ASSERT_NE (cable, nullptr);
    ASSERT_NE (neural, nullptr);

    // The first element spells out the pair type, so that the pointers to three different editor
    // classes all convert to juce::Component*.
    for (auto [id, editor] : { std::pair<const char*, juce::Component*> { "s", send }, { "c", cable }, { "n", neural } })
    {
        auto* c = rig.component (id);
        EXPECT_NE (dynamic_cast<DefaultParameterNodeComponent*> (c), nullptr) << id;
        EXPECT_FALSE (editor->getBounds().isEmpty()) << id;
        EXPECT_TRUE (c->getLocalBounds().contains (editor->getBounds())) << id << " " << editor->getBounds().toString();
        // The editor's y is relative to the node's box, so a value of at least headerHeight means
        // that the header stays uncovered.
        EXPECT_GE (editor->getY(), NodeComponent::headerHeight) << id;
    }

    // an editor that sizes itself anew keeps that height in the node's box
    neural->setSize (neural->getWidth(), 40);
    EXPECT_EQ (neural->getHeight(), 40);
    neural->setSize (neural->getWidth(), 50);
    EXPECT_EQ (neural->getHeight(), 50);

    // the editors work on the node they are shown in
    send->setConnection ("bus");
    EXPECT_EQ (rig.network->findNodeById ("s")->getPropertyTree().getChildWithProperty ("ID", "Connection")["Value"].toString(), juce::String ("bus"));

    // and paint into the node's box
    auto image = edtest::paint (*rig.component ("s"));
    // The meter's bounds are relative to the editor, while the image shows the whole node box, so
    // they are converted before pixels are read from it.
    const auto meter = rig.component ("s")->getLocalArea (send, send->getMeterBounds());
    int drawn = 0;

    for (int y = meter.getY(); y < meter.getBottom(); ++y)
        for (int x = meter.getX(); x < meter.getRight(); ++x)
            drawn += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    EXPECT_GT (drawn, 0);
}

TEST (NodeEditorsInGraph, WrappedEditorsGetTheGraphsDragHandleOnceTheGraphExists)
{
    ControllerGraphRig rig (nettest::makeNode ("container.chain", "net", { nettest::makeNode ("control.pma", "p") }));

    auto* node = dynamic_cast<WrapperNode*> (rig.network->findNodeById ("p"));
    ASSERT_NE (node, nullptr);
    // The caller owns the component that makeExtraComponent() returns, hence the unique_ptr here
    // and in the tests below.
    std::unique_ptr<juce::Component> editor (node->makeExtraComponent());
    ASSERT_NE (editor, nullptr);

    // a wrapped control editor's handle is the real one, which drags the node's modulation
    juce::Component* handle = nullptr;

    for (auto* child : editor->getChildren())
        if (dynamic_cast<ModulationSourceBaseComponent*> (child) != nullptr)
            handle = child;

    ASSERT_NE (handle, nullptr);
    // Together with the height of 28, this puts the handle in a strip along the bottom: in an
    // editor 100 pixels high it would reach from 72 to 100.
    EXPECT_EQ (handle->getBottom(), editor->getHeight());
    EXPECT_EQ (handle->getHeight(), 28);
}

// The local cables show the editor that chooses their id, above the handle of their output.
TEST (NodeEditorsInGraph, TheLocalCablesShowTheirIdEditorInTheirBox)
{
    for (auto path : { "routing.local_cable", "routing.local_cable_unscaled" })
    {
        SCOPED_TRACE (path);
        ControllerGraphRig rig (nettest::makeNode ("container.chain", "net", { nettest::makeNode (path, "c") }));
        auto* node = dynamic_cast<WrapperNode*> (rig.network->findNodeById ("c"));
        ASSERT_NE (node, nullptr);

        auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.component ("c"));
        ASSERT_NE (box, nullptr);
        auto* editor = dynamic_cast<routing::local_cable_base::editor*> (box->getExtraComponent());
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (editor->isVisible());
        // The cable is cast to its mothernode base before it becomes a void pointer. A base part
        // can lie at another address than the whole object, and the two sides are compared by raw
        // address.
        EXPECT_EQ (static_cast<void*> (static_cast<mothernode*> (editor->getCable())), node->getEditedObjectPtr());
        EXPECT_EQ (editor->getHeight(), 66);
        // The width is only a lower bound, because the box may stretch the editor. The height is
        // exact, and the copy made outside the graph below has both as they are, 128 by 66.
        EXPECT_GE (editor->getWidth(), 128);
        EXPECT_TRUE (box->getLocalBounds().contains (editor->getBounds()));
        EXPECT_EQ (editor->dragger.getBounds().getBottom(), editor->getHeight()) << "the handle along the bottom";

        // the node makes the same editor outside the graph once the graph installed it
        std::unique_ptr<juce::Component> alone (node->makeExtraComponent());
        EXPECT_NE (dynamic_cast<routing::local_cable_base::editor*> (alone.get()), nullptr);
        EXPECT_EQ (alone->getBounds(), juce::Rectangle<int> (0, 0, 128, 66));
    }
}

TEST (NodeEditorsInGraph, EnvelopeDisplaysDragCvAndGateFromTheirOutputs)
{
    ControllerGraphRig rig (nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("envelope.ahdsr", "a"), nettest::makeNode ("envelope.flex_ahdsr", "f") }));

    for (auto id : { "a", "f" })
    {
        auto* node = dynamic_cast<WrapperNode*> (rig.network->findNodeById (id));
        ASSERT_NE (node, nullptr) << id;
        std::unique_ptr<juce::Component> c (node->makeExtraComponent());
        auto* display = dynamic_cast<envelope::dynamic::envelope_display_base*> (c.get());
        ASSERT_NE (display, nullptr) << id;
        // No box lays out this copy, so resized() is called by hand to place both drag sources
        // before their bounds are read.
        display->resized();

        struct Case { juce::Component* source; const char* name; int output; };

        // Index and label are checked as a pair: if they were swapped, dragging from "CV" would
        // connect the gate output.
        for (auto s : { Case { &display->getCvSource(), "CV", 0 }, Case { &display->getGateSource(), "Gate", 1 } })
        {
            auto* drag = dynamic_cast<MultiOutputDragSource*> (s.source);
            ASSERT_NE (drag, nullptr) << id << " " << s.name;
            EXPECT_EQ (drag->getOutputIndex(), s.output) << id;
            EXPECT_EQ (drag->getNode(), node) << id;
            EXPECT_EQ (drag->textFunction (s.output), juce::String (s.name)) << id;
            // The sources must be direct children of the display, as the position checks further
            // down compare their bounds with its width.
            EXPECT_EQ (s.source->getParentComponent(), display) << id;
            EXPECT_TRUE (s.source->isVisible()) << id;
            EXPECT_LE (s.source->getHeight(), 32) << id;
            EXPECT_FALSE (s.source->getBounds().isEmpty()) << id;
        }

        // "CV" at the top of the right column, "Gate" at its bottom
        EXPECT_LT (display->getCvSource().getY(), display->getGateSource().getY()) << id;
        EXPECT_EQ (display->getCvSource().getRight(), display->getWidth()) << id;
    }
}

TEST (NodeEditorsInGraph, BranchCableOutputsAreDraggedFromItsOutputList)
{
    ControllerGraphRig rig (nettest::makeNode ("container.chain", "net", { nettest::makeNode ("control.branch_cable", "b") }));
    auto* node = dynamic_cast<WrapperNode*> (rig.network->findNodeById ("b"));
    ASSERT_NE (node, nullptr);

    std::unique_ptr<juce::Component> c (node->makeExtraComponent());
    // The list is wrapped in another component, so it is searched for inside the one the node
    // returns.
    auto* list = findWrappedEditor<parameter::ui::dynamic_list_editor> (c.get());
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getHeight(), 80);
    EXPECT_EQ (list->getBottom(), c->getHeight());

    // its drag sources come with the first tick: one per output of the node (two when new)
    list->timerCallback();
    EXPECT_EQ (list->getNumDragComponents(), 2);
}

TEST (NodeEditorsInGraph, EveryNodeWithAnEditorShowsItInItsBoxAtTheEditorsSize)
{
    // one node per family of editors: filter graph, envelope display, control editor with a
    // drag handle, data-slot editor, output list, global slot editor
    const char* paths[] = { "filters.svf", "envelope.ahdsr", "control.pma", "core.table",
                            "control.branch_cable", "routing.global_send",
                            // modulation plot with handle, waveform, audio file, mode box, bare handle
                            "core.ramp", "core.oscillator", "core.file_player", "control.file_analyser", "control.random" };

    for (auto path : paths)
    {
        ControllerGraphRig rig (nettest::makeNode ("container.chain", "net", { nettest::makeNode (path, "n") }));
        auto* node = rig.network->findNodeById ("n");
        ASSERT_NE (node, nullptr) << path;

        auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.component ("n"));
        ASSERT_NE (box, nullptr) << path;
        auto* editor = box->getExtraComponent();
        ASSERT_NE (editor, nullptr) << path;
        EXPECT_TRUE (editor->isVisible()) << path;

        // the size the editor gives itself, made the same way on its own
        std::unique_ptr<juce::Component> alone;

        // A node that isn't a WrapperNode has no makeExtraComponent(), so its editor comes from
        // the function for global slot editors.
        if (auto* wrapped = dynamic_cast<WrapperNode*> (node))
            alone.reset (wrapped->makeExtraComponent());
        else
            alone.reset (routing::createGlobalSlotEditor (node, nullptr));

        ASSERT_NE (alone, nullptr) << path;
        // With an empty size the width comparison below would hold for whatever the box shows, as
        // every width is at least 0.
        ASSERT_FALSE (alone->getBounds().isEmpty()) << path;

        EXPECT_EQ (editor->getHeight(), alone->getHeight()) << path;

        // a wrapped node's box is as wide as its editor needs; the global nodes have a box of
        // their own size, which the editor fills between the margins
        if (dynamic_cast<WrapperNode*> (node) != nullptr)
            EXPECT_GE (editor->getWidth(), alone->getWidth()) << path;
        else
            EXPECT_EQ (editor->getWidth(), box->getWidth() - 20) << path;

        EXPECT_GE (editor->getY(), NodeComponent::headerHeight) << path;
        // The box is reduced by one pixel on each side first, so an editor that reaches its very
        // edge fails here.
        EXPECT_TRUE (box->getLocalBounds().reduced (1).contains (editor->getBounds()))
            << path << " editor " << editor->getBounds().toString() << " in " << box->getBounds().toString();

        // the box grew by the editor: the knobs sit below it, inside the box
        for (int i = 0; i < box->getNumSliders(); ++i)
        {
            auto* knob = box->getSlider (i);
            EXPECT_GE (knob->getY(), editor->getBottom()) << path << " knob " << i;
            EXPECT_TRUE (box->getLocalBounds().contains (knob->getBounds())) << path << " knob " << i;
            // A knob may be up to 10 pixels lower than its cell, but no more: space for the editor
            // has to come from a larger box and not from squeezed knobs.
            EXPECT_GE (knob->getHeight(), DefaultParameterNodeComponent::cellHeight - 10) << path << " knob " << i;
        }

        // and the editor paints inside the box
        auto image = edtest::paint (*box);
        const auto area = editor->getBounds();
        // The reference colour is taken in the margin, 5 pixels to the left of the editor at half
        // its height. An editor that paints nothing would show this same colour and count 0
        // pixels.
        const auto background = image.getPixelAt (area.getX() - 5, area.getCentreY());
        int drawn = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                drawn += image.getPixelAt (x, y) != background ? 1 : 0;

        // More pixels than the editor is wide have to differ: in an editor 128 wide, a single
        // horizontal line gives 128 and isn't enough.
        EXPECT_GT (drawn, area.getWidth()) << path;
    }
}

TEST (NodeEditorsInGraph, ABoxGrowsWithAnEditorThatSizesItselfAnew)
{
    ControllerGraphRig rig (nettest::makeNode ("container.chain", "net", { nettest::makeNode ("core.table", "t"),
                                                                            nettest::makeNode ("control.pma", "p") }));
    auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.component ("t"));
    ASSERT_NE (box, nullptr);
    auto* editor = box->getExtraComponent();
    ASSERT_NE (editor, nullptr);

    // Both positions are taken before the resize, because the checks are about the difference: a
    // box 200 high has to become 250, and a next node at 210 has to move to 260.
    const auto boxHeight = box->getHeight();
    const auto nextY = rig.component ("p")->getY();
    // Only the editor is resized. The box has to notice it and the graph has to lay itself out
    // again within this call, since no message loop runs before the checks.
    editor->setSize (editor->getWidth(), editor->getHeight() + 50);

    EXPECT_EQ (box->getHeight(), boxHeight + 50);
    EXPECT_EQ (rig.component ("p")->getY(), nextY + 50) << "the next node moves down";

    for (int i = 0; i < box->getNumSliders(); ++i)
        EXPECT_GE (box->getSlider (i)->getY(), editor->getBottom()) << i;
}

TEST (NodeEditorsInGraph, AWrappedNodeWithoutAnEditorIsTheGridOfItsKnobs)
{
    for (auto path : { "math.mul", "core.fix_delay", "jdsp.jdelay" })
    {
        ControllerGraphRig rig (nettest::makeNode ("container.chain", "net", { nettest::makeNode (path, "n") }));
        auto* node = dynamic_cast<WrapperNode*> (rig.network->findNodeById ("n"));
        ASSERT_NE (node, nullptr) << path;

        auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.component ("n"));
        ASSERT_NE (box, nullptr) << path;
        ASSERT_EQ (box->getExtraComponent(), nullptr) << path;

        const auto n = node->getNumParameters();
        // Without parameters, the loop over the knobs would check nothing and the test would pass
        // empty.
        ASSERT_GT (n, 0) << path;
        EXPECT_EQ (box->getNumSliders(), n) << path;
        // at least 128 wide, for the header's buttons and title
        EXPECT_EQ (box->getBounds().getWidth(), juce::jmax (128, DefaultParameterNodeComponent::getDefaultBounds (n, {}).getWidth())) << path;
        // The height has no minimum of its own, unlike the width: it is just what
        // getDefaultBounds() gives for n knobs.
        EXPECT_EQ (box->getBounds().getHeight(), DefaultParameterNodeComponent::getDefaultBounds (n, {}).getHeight()) << path;

        // every knob has its whole cell inside the box and paints there
        auto image = edtest::paint (*box);

        for (int i = 0; i < n; ++i)
        {
            auto* knob = box->getSlider (i);
            EXPECT_TRUE (box->getLocalBounds().reduced (1).contains (knob->getBounds())) << path << " knob " << i << " " << knob->getBounds().toString();
            EXPECT_EQ (knob->getWidth(), DefaultParameterNodeComponent::cellWidth) << path << " knob " << i;
            EXPECT_EQ (knob->getHeight(), DefaultParameterNodeComponent::cellHeight - 10) << path << " knob " << i;

            // The reference colour comes from just inside the knob's own corner. A knob filled
            // with one flat colour therefore counts 0 pixels and fails, and only something drawn
            // on it can reach more than 100.
            const auto background = image.getPixelAt (knob->getX() + 2, knob->getY() + 2);
            int drawn = 0;

            for (int y = knob->getY(); y < knob->getBottom(); ++y)
                for (int x = knob->getX(); x < knob->getRight(); ++x)
                    drawn += image.getPixelAt (x, y) != background ? 1 : 0;

            EXPECT_GT (drawn, 100) << path << " knob " << i;
        }
    }
}

TEST (NodeEditorsInGraph, AWrappedNodeShowingPagesHasRoomForItsTabs)
{
    auto tree = nettest::makeNode ("core.fix_delay", "n");
    ControllerGraphRig rig (nettest::makeNode ("container.chain", "net", { tree }));
    auto* node = dynamic_cast<WrapperNode*> (rig.network->findNodeById ("n"));
    ASSERT_NE (node, nullptr);
    // One parameter goes into the titled group, and at least one more must be left beside it for
    // the width worked out below.
    ASSERT_GE (node->getNumParameters(), 2);

    // every parameter on one page, the first in a titled group
    auto parameters = node->getValueTree().getChildWithName ("Parameters");

    for (auto p : parameters)
        p.setProperty ("Page", "Main", nullptr);

    parameters.getChild (0).setProperty ("SubGroup", "Level", nullptr);
    node->getValueTree().setProperty ("CurrentPageIndex", 0, nullptr);
    // The box was built before the pages were set in the tree, so the graph makes its components
    // again. The box must be looked up after this call, not before.
    rig.graph->rebuildNodes();

    auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.component ("n"));
    ASSERT_NE (box, nullptr);
    auto* tabs = box->getPageTabs();
    ASSERT_NE (tabs, nullptr);

    // The grouped knob doesn't count towards the width. With four parameters three are left, which
    // makes 3 * 100 + 20 = 320; with two, only one is left, and its 120 is raised to 128.
    const auto rest = node->getNumParameters() - 1;
    EXPECT_EQ (box->getWidth(), juce::jmax (128, rest * 100 + 20));
    // The sum is 256 and has no term for the number of knobs: further ungrouped knobs make the box
    // wider, not higher.
    EXPECT_EQ (box->getHeight(), 24 + 10 + 20 + 116 + 86);

    // the page view fills the box inside its margins, and each knob has a whole cell in it
    EXPECT_EQ (tabs->getBounds(), box->getLocalBounds().reduced (10).withTrimmedTop (24));

    for (int i = 0; i < box->getNumSliders(); ++i)
    {
        auto* knob = box->getSlider (i);
        // The knobs sit on a page and not directly in the box, so their bounds are converted to
        // the box's coordinates before they are compared with those of the page view.
        const auto inBox = box->getLocalArea (knob->getParentComponent(), knob->getBounds());
        EXPECT_TRUE (tabs->getBounds().contains (inBox)) << i << " " << inBox.toString();
        EXPECT_EQ (knob->getWidth(), DefaultParameterNodeComponent::cellWidth) << i;
        EXPECT_GE (knob->getHeight(), DefaultParameterNodeComponent::cellHeight - 10) << i;
    }
}

TEST (NodeEditorsInGraph, TheGlobalCablesValueKnobHidesWhileItsOutputDrivesAParameter)
{
    ControllerGraphRig rig (nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("routing.global_cable", "c"), nettest::makeNode ("core.gain", "g") }));

    auto* editor = rig.editorIn<routing::SlotBaseEditor<routing::GlobalCableNode>> ("c");
    ASSERT_NE (editor, nullptr);

    // Searches depth first, since the knob can sit at any depth below the box. It is a
    // std::function because the lambda calls itself through the captured name, which a plain auto
    // variable doesn't allow.
    std::function<ParameterSlider* (juce::Component&)> findKnob = [&] (juce::Component& c) -> ParameterSlider*
    {
        for (auto* child : c.getChildren())
        {
            if (auto* s = dynamic_cast<ParameterSlider*> (child))
                return s;

            if (auto* inner = findKnob (*child))
                return inner;
        }

        return nullptr;
    };

    auto* knob = findKnob (*rig.component ("c"));

    ASSERT_NE (knob, nullptr);
    // The editor updates the knob's visibility in its timer callback, so each change to the
    // connections below is followed by one tick by hand before the knob is checked.
    editor->timerCallback();
    EXPECT_TRUE (knob->isVisible());

    juce::ValueTree target ("Connection");
    target.setProperty ("NodeId", "g", nullptr);
    target.setProperty ("ParameterId", "Gain", nullptr);
    // A ValueTree is a handle to shared data, so what is added to or removed from targets changes
    // the node's own tree.
    auto targets = rig.network->findNodeById ("c")->getValueTree().getOrCreateChildWithName ("ModulationTargets", nullptr);
    targets.addChild (target, -1, nullptr);

    editor->timerCallback();
    EXPECT_FALSE (knob->isVisible());

    targets.removeAllChildren (nullptr);
    editor->timerCallback();
    EXPECT_TRUE (knob->isVisible());

    // the drag handle that makes those connections is the graph's own
    EXPECT_NE (dynamic_cast<ModulationSourceBaseComponent*> (editor->getDragHandle()), nullptr);
}

TEST (NodeEditorsInGraph, TheGlobalCablesKnobTimerOutlivesItsTargetAndItsNode)
{
    ControllerGraphRig rig (nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("routing.global_cable", "c"), nettest::makeNode ("core.gain", "g") }));

    // A rebuild can delete the editor. The SafePointer turns null when that happens, where a raw
    // pointer would be left dangling.
    juce::Component::SafePointer<routing::SlotBaseEditor<routing::GlobalCableNode>> editor (
        rig.editorIn<routing::SlotBaseEditor<routing::GlobalCableNode>> ("c"));
    ASSERT_NE (editor, nullptr);

    juce::ValueTree target ("Connection");
    target.setProperty ("NodeId", "g", nullptr);
    target.setProperty ("ParameterId", "Gain", nullptr);
    // This handle keeps the cable's data alive by itself, so it can still be used after the node
    // has left the network's tree.
    auto cableTree = rig.network->findNodeById ("c")->getValueTree();
    cableTree.getOrCreateChildWithName ("ModulationTargets", nullptr).addChild (target, -1, nullptr);
    editor->timerCallback();

    // the driven node goes; the editor ticks before the graph rebuilds, and after
    auto nodes = cableTree.getParent();
    nodes.removeChild (nodes.getChildWithProperty ("ID", "g"), nullptr);
    // The message loop hasn't run since the node was removed, so the graph hasn't been rebuilt and
    // the old editor must still be there for the tick.
    ASSERT_NE (editor, nullptr);
    editor->timerCallback();
    // The connection has gone along with the node it led to, which is why the knob is expected to
    // show again below.
    EXPECT_EQ (cableTree.getChildWithName ("ModulationTargets").getNumChildren(), 0);

    // Fetches the cable's component afresh at each call, because the graph is rebuilt between the
    // uses. For a ParameterSlider its own visible flag decides and its children aren't searched;
    // other components are searched inside. One visible slider is enough.
    const auto knobShown = [&]
    {
        std::function<bool (juce::Component&)> find = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
                if (dynamic_cast<ParameterSlider*> (child) != nullptr ? child->isVisible() : find (*child))
                    return true;

            return false;
        };

        return find (*rig.component ("c"));
    };

    EXPECT_TRUE (knobShown());

    // Gives the pending rebuild time to run. It may replace the editor, so the pointer is looked
    // up again afterwards.
    orvo::testing::runMessageLoopFor (30);
    editor = rig.editorIn<routing::SlotBaseEditor<routing::GlobalCableNode>> ("c");
    ASSERT_NE (editor, nullptr);
    editor->timerCallback();
    EXPECT_TRUE (knobShown());

    // the cable node goes while its editor is still shown: ticks before and after the rebuild
    nodes.removeChild (cableTree, nullptr);
    // As before, no message has been delivered yet: the node is out of the tree while its editor
    // is still on screen.
    ASSERT_NE (editor, nullptr);
    editor->timerCallback();
    // A repaint can also fall between the removal and the rebuild, so painting is tried without
    // the node, into an image that is thrown away.
    editor->paintEntireComponent (*std::make_unique<juce::Graphics> (juce::Image (juce::Image::ARGB, 300, 200, true)), false);

    orvo::testing::runMessageLoopFor (30);

    // Either outcome is accepted: the rebuild has deleted the editor, or it is still there and
    // must be able to take another tick.
    if (editor != nullptr)
        editor->timerCallback();
}

TEST (NodeEditorsInGraph, TheTempoDisplayIsTheDragHandleOfItsNodesOutput)
{
    ControllerGraphRig rig (nettest::makeNode ("container.chain", "net", { nettest::makeNode ("control.tempo_sync", "t") }));

    auto* display = rig.editorIn<control::TempoDisplay> ("t");
    ASSERT_NE (display, nullptr);

    auto* handle = dynamic_cast<ModulationSourceBaseComponent*> (&display->getDragHandle());
    ASSERT_NE (handle, nullptr);
    // The handle fills the display completely, so a drag can start anywhere on it and not just in
    // a strip at the bottom.
    EXPECT_EQ (handle->getBounds(), display->getLocalBounds());
    // getComponentAt() gives the component that a click at the centre would reach, which shows
    // that nothing lies over the handle and that it doesn't let clicks through.
    EXPECT_EQ (display->getComponentAt (display->getWidth() / 2, display->getHeight() / 2), handle);
}

TEST (NodeEditorsInGraph, AKnobsTimerRunsWhileAConnectionDrivesItAndADeletedKnobIsNeverCalled)
{
    ControllerGraphRig rig (nettest::makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") }));
    auto* c = dynamic_cast<DefaultParameterNodeComponent*> (rig.component ("g"));
    ASSERT_NE (c, nullptr);
    auto* knob = c->getSlider (0);
    ASSERT_NE (knob, nullptr);
    auto tree = knob->getParameterTree();

    EXPECT_FALSE (knob->isTimerRunning());
    // The knob listens to its parameter tree and starts the timer within this call: the next line
    // checks it without running any messages.
    tree.setProperty ("Automated", true, nullptr);
    EXPECT_TRUE (knob->isTimerRunning());

    // the updater's ticks call it: a moved value lights the ring
    tree.setProperty ("Value", -50.0, nullptr);
    // Unlike in the tests above, timerCallback() isn't called by hand: the ticks have to come from
    // the updater through the running message loop.
    orvo::testing::runMessageLoopFor (100);
    EXPECT_GT (knob->getFlash(), 0.0f);

    tree.setProperty ("Automated", false, nullptr);
    EXPECT_FALSE (knob->isTimerRunning());
    // The ring fades only with ticks. Once the timer has stopped, the brightness it had at that
    // moment has to be the same 100 ms later.
    const auto flashWhenStopped = knob->getFlash();
    orvo::testing::runMessageLoopFor (100);
    EXPECT_FLOAT_EQ (knob->getFlash(), flashWhenStopped);

    // values that aren't numbers light nothing and leave the ring's brightness in 0..1
    tree.setProperty ("Automated", true, nullptr);

    // The ordinary -30 comes last on purpose: if a NaN or an infinity stayed behind in the knob's
    // state, it would spoil the brightness in this round too.
    for (auto v : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -30.0 })
    {
        tree.setProperty ("Value", v, nullptr);

        for (int i = 0; i < 20; ++i)
        {
            // Twenty ticks for each value, so the range is checked while the brightness goes on
            // changing and not just after the first step.
            knob->timerCallback();
            const auto f = knob->getFlash();
            // Both comparisons are false for NaN, so a brightness that isn't a number fails here
            // just like one outside the range.
            EXPECT_TRUE (f >= 0.0f && f <= 1.0f) << v;
        }

        knob->setBounds (0, 0, 100, 72);
        const auto image = edtest::paint (*knob);
        // The main point is that painting comes to an end with such a value; the width only
        // confirms that an image of the set size was made.
        EXPECT_EQ (image.getWidth(), 100) << v;
    }

    // the graph goes with its knobs while their timers run; the updater ticks on
    EXPECT_TRUE (knob->isTimerRunning());
    // From here on knob points to a deleted object and mustn't be used. That is why the test ends
    // by running the loop instead of with a check: a knob still registered with the updater would
    // be called after its deletion.
    rig.graph = nullptr;
    orvo::testing::runMessageLoopFor (100);
}

TEST (NodeEditorsInGraph, TheTransportDisplayInItsNodeBoxFollowsTheControllersMasterClock)
{
    ControllerGraphRig rig (nettest::makeNode ("container.chain", "net", { nettest::makeNode ("control.transport", "t") }));
    auto* box = rig.component ("t");
    ASSERT_NE (box, nullptr);

    // Searches at any depth, because the display may be wrapped in other components inside the
    // node's box.
    std::function<control::TransportDisplay* (juce::Component&)> find = [&] (juce::Component& c) -> control::TransportDisplay*
    {
        for (auto* child : c.getChildren())
        {
            if (auto* d = dynamic_cast<control::TransportDisplay*> (child))
                return d;

            if (auto* d = find (*child))
                return d;
        }

        return nullptr;
    };

    auto* display = find (*box);
    ASSERT_NE (display, nullptr);

    const auto icon = display->getIconArea();
    // The two icons differ in their top right corner: "Stop" covers it and "Start" leaves it
    // clear. One pixel, 2 in from both edges, is enough to tell them apart.
    const juce::Point<int> topRight ((int) icon.getRight() - 2, (int) icon.getY() + 2);
    const auto showsStop = [&] { return edtest::paint (*display).getPixelAt (topRight.x, topRight.y).getAlpha() > 150; };

    auto& clock = rig.mc.getMasterClock();
    // Set to the internal clock so that the state changes made below are the ones that decide
    // whether it is playing.
    clock.setSyncMode (orvo::MasterClock::InternalOnly);

    // Playing comes first and stopping second, so the display has to follow the clock in both
    // directions.
    for (auto play : { true, false })
    {
        clock.changeState (0, true, play);
        // The clock is processed once after the change, and the assert makes sure it has taken the
        // new state before the display is asked about it.
        clock.processAndCheckGrid (512, {});
        ASSERT_EQ (clock.isPlaying(), play);

        display->timerCallback();
        EXPECT_EQ (display->isShowingPlay(), play);
        EXPECT_EQ (showsStop(), ! play) << "the \"Start\" icon while playing, \"Stop\" after";
    }
}

TEST (NodeEditorsInGraph, EditPropertiesOfAnEnvelopesDisplayBufferOpensItsPropertiesInTheTile)
{
    ControllerGraphRig rig (nettest::makeNode ("container.chain", "net", { nettest::makeNode ("envelope.ahdsr", "a") }));
    orvo::FloatingTile tile (nullptr, nullptr);
    tile.setSize (1200, 800);
    // The popup opens in the tile that surrounds the display, so the graph has to be inside one
    // before the menu is used.
    tile.addAndMakeVisible (*rig.graph);

    auto* display = findWrappedEditor<envelope::dynamic::ahdsr_display> (rig.component ("a"));

    // The display may be wrapped once more than expected: if the search from the node's component
    // finds nothing, it starts again from each of its children.
    if (display == nullptr)
        for (auto* c : rig.component ("a")->getChildren())
            if (auto* d = findWrappedEditor<envelope::dynamic::ahdsr_display> (c))
                display = d;

    ASSERT_NE (display, nullptr);
    auto& slotDisplay = display->getDisplay();

    auto menu = slotDisplay.createSlotMenu();
    bool offered = false;

    // The menu is never shown, only its items are read. The id 9000 found here is the one passed
    // to handleSlotMenuResult() below, as if the user had picked that item.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        offered = offered || (it.getItem().itemID == 9000 && it.getItem().text == "Edit Properties");

    EXPECT_TRUE (offered);

    slotDisplay.handleSlotMenuResult (9000);
    ASSERT_NE (tile.getCurrentPopup(), nullptr);
    // The popup alone isn't enough: its content has to be the JSON editor, in which the buffer's
    // properties are edited.
    EXPECT_NE (dynamic_cast<orvo::JSONEditor*> (tile.getCurrentPopup()->getComponent()), nullptr);

    // The rig owns the graph, while the tile is declared after the rig and so is destroyed first.
    // Taking the graph out here ends their link before either of them goes.
    tile.removeChildComponent (rig.graph.get());
}
