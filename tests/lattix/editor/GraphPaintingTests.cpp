/*
 * Paints the graph into images and judges its cables by their pixels. The tests build connections
 * directly in the tree or with hand-placed components, paint, and count pixels of a colour, mostly
 * against a second picture without the connection, because knobs and boxes draw similar colours of
 * their own. Pin positions from getConnectionPoint() then tell where a cable starts or ends.
 * CableRig supplies the common scene of one gain and one macro knob.
 */
#include "lattix/core/ModulationSourceNode.h"
#include "lattix/editor/LockedContainerExtraComponent.h"
#include "lattix/editor/MacroParameterSlider.h"
#include "lattix/editor/ModulationSourceBaseComponent.h"
#include "lattix/editor/MultiOutputDragSource.h"
#include "lattix/editor/ParameterSlider.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;

namespace
{
/** A root chain whose macro "Macro" may drive the gain "g"; the macro's knob is put into the
    graph by hand below the root (the container's own parameter area is not part of this).
*/
struct CableRig
{
    // Setting "Automated" by hand completes the connection made in makeRoot(): the tree is put
    // together directly, so the target's side of the link is written here too.
    explicit CableRig (bool connect)
        : rig (makeRoot (connect))
    {
        gain = dynamic_cast<DefaultParameterNodeComponent*> (rig.component ("g"))->getSlider (0);

        if (connect)
            gain->getParameterTree().setProperty ("Automated", true, nullptr);

        // The extra 120 pixels make room below the root. The macro's knob then covers the heights
        // from 100 to 28 pixels above the new bottom edge, clear of the node boxes.
        rig.graph->setSize (rig.graph->getWidth(), rig.graph->getHeight() + 120);
        macroKnob = std::make_unique<ParameterSlider> (rig.network->getRootNode(), 0);
        rig.graph->addAndMakeVisible (*macroKnob);
        macroKnob->setBounds (20, rig.graph->getHeight() - 100, 100, 72);
    }

    // Adds an empty "Connections" child even without a connection, so tests can add one to it
    // later.
    static juce::ValueTree makeRoot (bool connect)
    {
        auto root = makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") });
        juce::ValueTree parameters ("Parameters");
        juce::ValueTree p ("Parameter");
        p.setProperty ("ID", "Macro", nullptr);
        p.setProperty ("MinValue", 0.0, nullptr);
        p.setProperty ("MaxValue", 1.0, nullptr);
        p.setProperty ("Value", 0.5, nullptr);
        juce::ValueTree connections ("Connections");

        if (connect)
        {
            juce::ValueTree c ("Connection");
            c.setProperty ("NodeId", "g", nullptr);
            c.setProperty ("ParameterId", "Gain", nullptr);
            connections.addChild (c, -1, nullptr);
        }

        p.addChild (connections, -1, nullptr);
        parameters.addChild (p, -1, nullptr);
        root.addChild (parameters, -1, nullptr);
        return root;
    }

    juce::Image paintGraph() const  { return paint (*rig.graph); }

    /** Pixels of the graph that are (nearly) pure white: the cables' default colour. Pixels
        inside the areas left out are not counted.
    */
    static int countWhite (const juce::Image& image, const juce::RectangleList<int>& leftOut = {})
    {
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                auto c = image.getPixelAt (x, y);

                // The threshold also admits pixels slightly dimmed by smoothing at a line's edge,
                // which an exact comparison with white would lose.
                if (c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240 && ! leftOut.containsPoint ({ x, y }))
                    ++n;
            }

        return n;
    }

    /** The two knobs in graph coordinates: an automated knob draws more white of its own. */
    juce::RectangleList<int> knobAreas() const
    {
        juce::RectangleList<int> areas;
        // The gain's knob lies deeper in the component tree, so its bounds have to be converted.
        // The macro's knob is a direct child of the graph, and its bounds are already in graph
        // coordinates.
        areas.add (rig.graph->getLocalArea (gain, gain->getLocalBounds()));
        areas.add (macroKnob->getBounds());
        return areas;
    }

    // Declared before the macro's knob and therefore destroyed after it, so the knob leaves a
    // graph that still exists.
    GraphRig rig;
    // Belongs to the node's component in the graph and is not owned here; it is valid while that
    // component lives.
    ParameterSlider* gain = nullptr;
    std::unique_ptr<ParameterSlider> macroKnob;
};
} // namespace

// Paints two scenes that differ in the connection. Their difference in white leaves out the white
// that both draw anyway, such as the knobs' own.
TEST (GraphPainting, AMacroCableRunsFromTheMacroKnobToItsTarget)
{
    CableRig unconnected (false), connected (true);
    const auto withoutCable = CableRig::countWhite (unconnected.paintGraph());
    const auto withCable = CableRig::countWhite (connected.paintGraph());

    EXPECT_GT (withCable - withoutCable, 40);

    // Both ends carry a plug, whose ring takes the hole colour (grey while not hovered).
    const auto image = connected.paintGraph();

    for (auto* knob : { connected.gain, connected.macroKnob.get() })
    {
        const auto pin = connected.rig.graph->getConnectionPoint (knob, true).getCentre();
        // A pin is 6 pixels wide, so 3 pixels right of its centre lies on the ring and not in its
        // middle.
        EXPECT_EQ (image.getPixelAt (juce::roundToInt (pin.x + 3.0f), juce::roundToInt (pin.y)).getARGB(), 0xffaaaaaau);
    }
}

// Cables are dimmed and not removed when the flag is off. Both knobs are left out of the count
// because the connected scene draws its automated knob with more white than the unconnected one.
TEST (GraphPainting, CablesAreFaintWhileShowCablesIsOff)
{
    CableRig rig (true);
    const auto bright = CableRig::countWhite (rig.paintGraph(), rig.knobAreas());
    rig.rig.graph->showCables = false;
    const auto faint = CableRig::countWhite (rig.paintGraph(), rig.knobAreas());
    CableRig unconnected (false);

    const auto none = CableRig::countWhite (unconnected.paintGraph(), unconnected.knobAreas());

    // What a faint cable adds is a small part of what the full cable adds.
    EXPECT_LT (faint, bright);
    // If the empty scene had 100 white pixels and the full cable 500, the faint picture would have
    // to lie less than 100 away from the empty one. The absolute value allows for a faint line
    // that covers some white.
    EXPECT_LT (std::abs (faint - none), (bright - none) / 4);
}

// With the source hidden there is no start for a cable, so a dot on the target's pin shows that
// something drives the knob.
TEST (GraphPainting, AnAutomatedKnobWithoutAShownSourceGetsAWhiteDot)
{
    CableRig rig (true);
    rig.macroKnob->setVisible (false);   // the macro's knob is not shown

    const auto image = rig.paintGraph();
    const auto pin = rig.rig.graph->getConnectionPoint (rig.gain, true).getCentre().roundToInt();
    EXPECT_EQ (image.getPixelAt (pin.x, pin.y).getARGB(), 0xffffffffu);

    // Clearing the flag has to remove the dot, which shows that it stems from the automation and
    // is not part of the knob's normal look.
    rig.gain->getParameterTree().setProperty ("Automated", false, nullptr);
    EXPECT_NE (rig.paintGraph().getPixelAt (pin.x, pin.y).getARGB(), 0xffffffffu);
}

// The knob is 100 by 72 and a pin 6 by 6, so a centred pin starts at 50 - 3 = 47. The knob row
// puts it at height 64, the bottom at 72, the full height of the knob.
TEST (GraphPainting, PinsSitAtTheKnobRowOrTheBottomMovedByTheCircleOffsets)
{
    CableRig rig (false);
    auto& graph = *rig.rig.graph;
    auto* knob = rig.macroKnob.get();
    const auto topLeft = knob->getPosition().toFloat();

    EXPECT_EQ (graph.getConnectionPoint (knob, true), juce::Rectangle<float> (47.0f, 64.0f, 6.0f, 6.0f) + topLeft);
    EXPECT_EQ (graph.getConnectionPoint (knob, false), juce::Rectangle<float> (47.0f, 72.0f, 6.0f, 6.0f) + topLeft);

    // The offsets are added to the position: 47 + 10 = 57 across and 72 - 20 = 52 down.
    knob->getProperties().set ("circleOffsetX", 10.0);
    knob->getProperties().set ("circleOffsetY", -20.0);
    EXPECT_EQ (graph.getConnectionPoint (knob, false), juce::Rectangle<float> (57.0f, 52.0f, 6.0f, 6.0f) + topLeft);

    // A component that is not inside the graph has no place in its coordinates and gets an empty
    // rectangle.
    juce::Component outside;
    EXPECT_TRUE (graph.getConnectionPoint (&outside, false).isEmpty());
}

// Hues move in even steps: with four outputs, index 0 has about 0.2 and index 2 about 0.5, so each
// index adds 0.15. A count of zero has no step and gives black. The tolerance covers the rounding
// of colours to 8 bits per channel.
TEST (GraphPainting, OutputColoursSpreadOverHuesAndNoOutputsGiveBlack)
{
    EXPECT_EQ (DspNetworkGraph::getOutputColour (0, 0), juce::Colours::black);

    const auto first = DspNetworkGraph::getOutputColour (0, 4);
    EXPECT_NEAR (first.getHue(), 0.2f, 0.01f);
    EXPECT_NEAR (DspNetworkGraph::getOutputColour (2, 4).getHue(), 0.5f, 0.01f);
    EXPECT_EQ (first.getAlpha(), 255);
}

// A plain component carries nothing that a knob could accept, so the cable dragged over the knob
// is painted in the refusal colour. With no knob under the mouse the same drag has no red.
TEST (GraphPainting, ACableThatTheKnobCannotTakeIsRedOverIt)
{
    CableRig rig (false);
    auto& graph = *rig.rig.graph;
    juce::Component source;
    graph.addAndMakeVisible (source);
    source.setBounds (200, 10, 60, 28);

    // Compares exact values, so it counts fully covered pixels and leaves out the smoothed edges
    // of a line.
    const auto countColour = [] (const juce::Image& image, juce::uint32 argb)
    {
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getARGB() == argb)
                    ++n;

        return n;
    };

    // Starts out transparent and receives the dragged cable alone, so no other part of the graph
    // can add to the count.
    juce::Image overKnob (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
    {
        // The block ends the Graphics object before any pixel of the image is read.
        juce::Graphics g (overKnob);
        graph.paintDraggedCable (g, source, rig.macroKnob->getBounds().getCentre().toFloat(), rig.macroKnob.get());
    }

    juce::Image overNothing (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
    {
        juce::Graphics g (overNothing);
        graph.paintDraggedCable (g, source, rig.macroKnob->getBounds().getCentre().toFloat(), nullptr);
    }

    EXPECT_GT (countColour (overKnob, 0xffbb3434u), 30);
    EXPECT_EQ (countColour (overNothing, 0xffbb3434u), 0);
}

namespace
{
// Accepts a band of light greens, because smoothing and the background shift the exact value. For
// instance 0xff90ffb1, which is 144, 255, 177, lies inside it, while pure white fails on its red.
int countGreenish (const juce::Image& image)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            auto c = image.getPixelAt (x, y);

            if (c.getGreen() > 200 && c.getRed() > 100 && c.getRed() < 190 && c.getBlue() > 130 && c.getBlue() < 200)
                ++n;
        }

    return n;
}
} // namespace

// A modulation source keeps its targets in its own tree under "ModulationTargets". Its cable takes
// the node's colour, which makes it easy to tell from the white macro cables.
TEST (GraphPainting, AModulationOutputDrawsACableToEachTargetKnob)
{
    CableRig rig (false);
    auto& graph = *rig.rig.graph;

    // A modulation source outside the network tree, shown by hand with its drag handle.
    auto modTree = makeNode ("test.mod", "mod");
    juce::ValueTree targets ("ModulationTargets");
    juce::ValueTree target ("Connection");
    target.setProperty ("NodeId", "g", nullptr);
    target.setProperty ("ParameterId", "Gain", nullptr);
    targets.addChild (target, -1, nullptr);
    modTree.addChild (targets, -1, nullptr);
    modTree.setProperty ("NodeColour", (juce::int64) 0xff00ff00, nullptr);

    // The reference-counted pointer keeps the node alive. The component and the handle are
    // declared after it, so they are destroyed before the node they show.
    NodeBase::Ptr mod (new ModulationSourceNode (rig.rig.network, modTree));
    NodeComponent modComponent (mod.get());
    ModulationSourceBaseComponent handle;
    modComponent.addAndMakeVisible (handle);
    graph.addAndMakeVisible (modComponent);
    modComponent.setBounds (200, graph.getHeight() - 100, 260, 60);
    handle.setBounds (0, 30, 256, 28);
    // The handle finds its node through the component it sits in, so it has to be added to that
    // component before this check and before painting.
    ASSERT_EQ (handle.getSourceNodeFromParent(), mod.get());

    // the source's own box is drawn in its colour too: only the cable outside it counts
    const auto countPureGreen = [&] (const juce::Image& image)
    {
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getARGB() == 0xff00ff00u && ! modComponent.getBounds().contains (x, y))
                    ++n;

        return n;
    };

    EXPECT_GT (countPureGreen (rig.paintGraph()), 40);   // in the source node's colour

    // The node shares this tree's data, so emptying it removes the connection without touching the
    // node. The next picture has to lose the cable; a few stray pixels are allowed.
    targets.removeAllChildren (nullptr);
    EXPECT_LT (countPureGreen (rig.paintGraph()), 5);
}

// A connection to the parameter id "Bypassed" drives the node's bypass instead of a knob, and its
// cable is found by its green colour.
TEST (GraphPainting, ADynamicBypassCableRunsFromItsSourceKnobToAboveTheHeader)
{
    CableRig rig (false);
    const auto before = countGreenish (rig.paintGraph());

    auto macro = rig.macroKnob->getParameterTree();
    juce::ValueTree c ("Connection");
    c.setProperty ("NodeId", "g", nullptr);
    c.setProperty ("ParameterId", "Bypassed", nullptr);
    macro.getChildWithName ("Connections").addChild (c, -1, nullptr);
    // Makes sure that the node reports the macro as its bypass source, written as node id, dot and
    // parameter id, before the painting is judged.
    ASSERT_EQ (rig.rig.node ("g")->getDynamicBypassSource (true), "net.Macro");

    EXPECT_GT (countGreenish (rig.paintGraph()) - before, 40);
}

// The connection names the gain in the first clone, while the graph also draws cables to the same
// gain in the other clones. Changing the number of clones in use may recolour those and has to
// leave the first cable alone.
TEST (GraphPainting, AModulationTargetInsideACloneGetsAFaintCableToEveryClone)
{
    // Derives the gain's id from the chain's: "c0" holds "c0g". The loop that collects the knobs
    // relies on this pattern.
    const auto cloneOf = [] (const char* id) { return makeNode ("container.chain", id, { nettest::makeLinearGain (juce::String (id) + "g") }); };
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("container.clone", "cl", { cloneOf ("c0"), cloneOf ("c1"), cloneOf ("c2") }) }));
    auto& graph = *rig.graph;
    graph.setSize (graph.getWidth() + 300, graph.getHeight() + 120);

    // The knobs of the three clones' gains, as the graph shows them.
    juce::Array<ParameterSlider*> knobs;

    for (int i = 0; i < 3; ++i)
    {
        auto* c = dynamic_cast<DefaultParameterNodeComponent*> (rig.component (("c" + juce::String (i) + "g").toRawUTF8()));
        ASSERT_NE (c, nullptr) << i;
        knobs.add (c->getSlider (0));
    }

    // The patches compared below are about 12 pixels wide, so pins more than 20 pixels apart keep
    // one clone's cable end out of another's patch.
    ASSERT_GT (graph.getConnectionPoint (knobs[1], true).getCentre().getDistanceFrom (graph.getConnectionPoint (knobs[0], true).getCentre()), 20.0f);

    auto modTree = makeNode ("test.mod", "mod");
    juce::ValueTree targets ("ModulationTargets");
    juce::ValueTree target ("Connection");
    // The other clones are not mentioned in the tree; their cables follow from this one target.
    target.setProperty ("NodeId", "c0g", nullptr);
    target.setProperty ("ParameterId", "Gain", nullptr);
    targets.addChild (target, -1, nullptr);
    modTree.addChild (targets, -1, nullptr);
    modTree.setProperty ("NodeColour", (juce::int64) 0xff00ff00, nullptr);

    NodeBase::Ptr mod (new ModulationSourceNode (rig.network, modTree));
    NodeComponent modComponent (mod.get());
    ModulationSourceBaseComponent handle;
    modComponent.addAndMakeVisible (handle);
    graph.addAndMakeVisible (modComponent);
    modComponent.setBounds (20, graph.getHeight() - 100, 260, 60);
    handle.setBounds (0, 30, 256, 28);

    // Counts the pixels that differ between two pictures in a small patch round a knob's pin.
    // Looking at the ends of the cables ties a change to one clone, which a count over the whole
    // image could not do.
    const auto differingPixelsNear = [&] (const juce::Image& a, const juce::Image& b, ParameterSlider* k)
    {
        const auto pin = graph.getConnectionPoint (k, true).toNearestInt().expanded (3);
        int n = 0;

        for (int y = pin.getY(); y < pin.getBottom(); ++y)
            for (int x = pin.getX(); x < pin.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++n;

        return n;
    };

    // The faint cables to clones beyond the number in use turn grey; the main cable stays.
    auto* numClones = rig.node ("cl")->getParameterFromName ("NumClones");
    ASSERT_NE (numClones, nullptr);
    // Both pictures are taken with the same components and connection, so the number of clones in
    // use is what differs between them.
    numClones->setValueSync (3.0);
    const auto allInUse = paint (graph);
    numClones->setValueSync (1.0);
    const auto oneInUse = paint (graph);

    // The cable to the clone named in the connection has to be identical in both pictures, while
    // those to the second and third have to change.
    EXPECT_EQ (differingPixelsNear (allInUse, oneInUse, knobs[0]), 0);
    EXPECT_GT (differingPixelsNear (allInUse, oneInUse, knobs[1]), 5);
    EXPECT_GT (differingPixelsNear (allInUse, oneInUse, knobs[2]), 5);
}

// A knob that can take the cable turns it green and draws its end to the pin, whatever the exact
// mouse position. The same knob, once driven by another connection, refuses and the cable turns
// red.
TEST (GraphPainting, AModulationCableDraggedOverAFreeKnobTurnsGreenAndSnapsToIt)
{
    CableRig rig (false);
    auto& graph = *rig.rig.graph;

    NodeBase::Ptr mod (new ModulationSourceNode (rig.rig.network, makeNode ("test.mod", "mod")));
    NodeComponent modComponent (mod.get());
    ModulationSourceBaseComponent handle;
    modComponent.addAndMakeVisible (handle);
    graph.addAndMakeVisible (modComponent);
    modComponent.setBounds (200, 10, 260, 60);
    handle.setBounds (0, 30, 256, 28);

    // Takes an area so that one function can count over the whole graph and also close round a
    // pin.
    const auto countColour = [] (const juce::Image& image, juce::uint32 argb, juce::Rectangle<int> area)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getARGB() == argb)
                    ++n;

        return n;
    };

    // the mouse a little off the knob's pin: the cable still ends on the pin
    const auto pin = graph.getConnectionPoint (rig.macroKnob.get(), true).toNearestInt();
    juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
    {
        juce::Graphics g (image);
        // The mouse position passed is the centre of the knob and not its pin, so green near the
        // pin can only come from snapping.
        graph.paintDraggedCable (g, handle, rig.macroKnob->getBounds().getCentre().toFloat(), rig.macroKnob.get());
    }

    EXPECT_GT (countColour (image, 0xff90ffb1u, graph.getLocalBounds()), 30);
    EXPECT_EQ (countColour (image, 0xffbb3434u, graph.getLocalBounds()), 0);
    EXPECT_GT (countColour (image, 0xff90ffb1u, pin.expanded (4)), 0) << "the cable ends on the knob pin";

    // a knob that a connection drives already refuses it
    rig.macroKnob->getParameterTree().setProperty ("Automated", true, nullptr);
    // Called by hand so that the knob takes in the changed property before the cable is painted.
    rig.macroKnob->updateConnectionState();
    juce::Image refused (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
    {
        juce::Graphics g (refused);
        graph.paintDraggedCable (g, handle, rig.macroKnob->getBounds().getCentre().toFloat(), rig.macroKnob.get());
    }

    EXPECT_GT (countColour (refused, 0xffbb3434u, graph.getLocalBounds()), 30);
}

// The inner node has no box of its own while its container is locked, so the cable has to end at
// the locked container's box. The scene is built once with the connection and once without to
// cancel out green that is drawn in both.
TEST (GraphPainting, AMacroDrivingANodeInsideALockedContainerDrawsACableToTheLock)
{
    // Index 0 holds the count for the connected scene, index 1 the one without the connection.
    int greenPixels[2] = {};

    for (auto connected : { true, false })
    {
        auto inner = nettest::makeLinearGain ("inner");
        inner.setProperty ("NodeColour", (juce::int64) 0xff00ff00, nullptr);
        auto locked = makeNode ("container.chain", "lk", { inner });
        locked.setProperty ("Locked", true, nullptr);

        auto root = CableRig::makeRoot (false);
        root.getChildWithName ("Nodes").addChild (locked, -1, nullptr);
        // Shows the root's parameter area, so that the macro has a visible knob from which the
        // cable can start.
        root.setProperty ("ShowParameters", true, nullptr);

        if (connected)
        {
            juce::ValueTree c ("Connection");
            c.setProperty ("NodeId", "inner", nullptr);
            c.setProperty ("ParameterId", "Gain", nullptr);
            root.getChildWithName ("Parameters").getChild (0).getChildWithName ("Connections").addChild (c, -1, nullptr);
            // The trees are built by hand, so the target's flag has to be set along with the
            // connection. This works after "inner" was added to its parent because both handles
            // share the same data.
            inner.getChildWithName ("Parameters").getChild (0).setProperty ("Automated", true, nullptr);
        }

        GraphRig rig (root);
        auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.component ("lk"));
        ASSERT_NE (box, nullptr) << "a locked chain is shown as a plain node box";

        LockedContainerExtraComponent* extra = nullptr;

        for (auto* child : box->getChildren())
            if (auto* e = dynamic_cast<LockedContainerExtraComponent*> (child))
                extra = e;

        ASSERT_NE (extra, nullptr);
        // The locked box lists the connections that reach into it from outside: one in the
        // connected scene, none in the other.
        EXPECT_EQ (extra->getExternalConnections().size(), connected ? 1 : 0);

        int green = 0;
        const auto image = paint (*rig.graph);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                // drawn at half alpha over the dark background
                const auto p = image.getPixelAt (x, y);

                // Tests for a clear lead of green because the cable is blended. Over a dark grey
                // of 40, half-transparent pure green gives about 20, 147, 20, and 147 exceeds 20 +
                // 60.
                if (p.getGreen() > p.getRed() + 60 && p.getGreen() > p.getBlue() + 60)
                    ++green;
            }

        greenPixels[connected ? 0 : 1] = green;
    }

    EXPECT_GT (greenPixels[0], greenPixels[1] + 40) << "the cable in the inner node's colour";
}

namespace
{
/** One output of an output list, shown by hand; it names the node of the component it sits in. */
struct TestOutput  : public juce::Component,
                     public MultiOutputDragSource
{
    TestOutput (int i, int n) : index (i), num (n)  {}

    WrapperNode* getNode() const override                   { return nullptr; }
    int getOutputIndex() const override                     { return index; }
    int getNumOutputs() const override                      { return num; }
    // The connection is simulated by the pointer "target", so a test can connect the output
    // without changing any tree.
    bool isConnectedTo (ParameterSlider* s) const override  { return s == target; }

    int index, num;
    ParameterSlider* target = nullptr;
};

// Allows a difference of up to 5 per channel, since a painted pixel need not match the computed
// colour exactly.
int countOutputColour (const juce::Image& image, juce::Colour c)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);

            if (std::abs (p.getRed() - c.getRed()) < 6 && std::abs (p.getGreen() - c.getGreen()) < 6 && std::abs (p.getBlue() - c.getBlue()) < 6)
                ++n;
        }

    return n;
}
} // namespace

// The same output is painted before and after it gets its target, so colour that the output's
// surroundings already contain does not count as a cable.
TEST (GraphPainting, AnOutputOfAListDrawsItsCablesInTheColourOfItsIndex)
{
    CableRig rig (false);
    auto& graph = *rig.rig.graph;
    TestOutput output (2, 4);
    // The output has to sit inside a node's component, since it is the component around it that
    // tells which node it belongs to.
    graph.getRootComponent()->addAndMakeVisible (output);
    output.setBounds (10, 30, 60, 28);

    const auto colour = DspNetworkGraph::getOutputColour (2, 4);
    const auto unconnected = countOutputColour (rig.paintGraph(), colour);

    output.target = rig.gain;
    EXPECT_GT (countOutputColour (rig.paintGraph(), colour) - unconnected, 30);

    // a list without outputs draws black
    EXPECT_EQ (DspNetworkGraph::getOutputColour (0, 0), juce::Colours::black);
}

// Bypass sources can be entries of a list. The cable then has to start at the output with the
// matching index, not merely at some output of the right node.
TEST (GraphPainting, ABypassDrivenByAnOutputOfAListRunsFromThatOutput)
{
    CableRig rig (false);
    auto& graph = *rig.rig.graph;
    TestOutput first (0, 2), second (1, 2);

    for (auto* o : { &first, &second })
        graph.getRootComponent()->addAndMakeVisible (*o);

    first.setBounds (10, 30, 60, 28);
    second.setBounds (80, 30, 60, 28);
    const auto before = countGreenish (rig.paintGraph());

    // the switch targets of the root: the second one bypasses "g"
    juce::ValueTree targets ("SwitchTargets");

    // One entry per output: the position of an entry in this list is what links it to the output
    // with the same index.
    for (int i = 0; i < 2; ++i)
        targets.addChild (juce::ValueTree ("SwitchTarget"), -1, nullptr);

    juce::ValueTree c ("Connection");
    c.setProperty ("NodeId", "g", nullptr);
    c.setProperty ("ParameterId", "Bypassed", nullptr);
    targets.getChild (1).getOrCreateChildWithName ("Connections", nullptr).addChild (c, -1, nullptr);
    rig.rig.network->getRootNode()->getValueTree().addChild (targets, -1, nullptr);
    // For a list the source is written as the node id with a zero-based index in brackets, so 1 is
    // the second output.
    ASSERT_EQ (rig.rig.node ("g")->getDynamicBypassSource (true), "net[1]");

    const auto image = rig.paintGraph();
    EXPECT_GT (countGreenish (image) - before, 40);

    // the cable leaves from the second output's pin, not the first's
    const auto pinOf = [&] (juce::Component& o) { return graph.getConnectionPoint (&o, false).toNearestInt().expanded (2); };
    // Accepts a moderate lead of green over red, so even blended pixels near a pin are found. This
    // makes the zero expected at the first output a strict check.
    const auto greenNear = [&] (juce::Rectangle<int> r)
    {
        int n = 0;

        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                if (image.getPixelAt (x, y).getGreen() > image.getPixelAt (x, y).getRed() + 40)
                    ++n;

        return n;
    };

    EXPECT_GT (greenNear (pinOf (second)), 0);
    EXPECT_EQ (greenNear (pinOf (first)), 0);
}

// The drag begins at the macro's small dragger, but the cable is drawn from the pin of the macro's
// knob, where the finished cable would start.
TEST (GraphPainting, AMacroCableDraggedFromItsDraggerStartsAtTheMacrosKnob)
{
    CableRig rig (false);
    auto& graph = *rig.rig.graph;
    // This knob shows the same root parameter at the same place as the slider created next, so it
    // is hidden to leave a single source.
    rig.macroKnob->setVisible (false);
    MacroParameterSlider macro (rig.rig.network->getRootNode(), 0);
    graph.addAndMakeVisible (macro);
    macro.setBounds (20, graph.getHeight() - 100, 100, 92);

    juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
    {
        juce::Graphics g (image);
        // Ends 3 pixels right of and 5 below the centre of the pin, close enough to mean that knob
        // without already lying on the pin's centre.
        graph.paintDraggedCable (g, macro.dragger, graph.getConnectionPoint (rig.gain, true).getCentre() + juce::Point<float> (3.0f, 5.0f), rig.gain);
    }

    const auto greenIn = [&] (juce::Rectangle<int> r)
    {
        int n = 0;

        // Clipped to the image, because a patch widened round a pin near the edge could reach
        // beyond it.
        for (int y = juce::jmax (0, r.getY()); y < juce::jmin (image.getHeight(), r.getBottom()); ++y)
            for (int x = juce::jmax (0, r.getX()); x < juce::jmin (image.getWidth(), r.getRight()); ++x)
                if (image.getPixelAt (x, y).getARGB() == 0xff90ffb1u)
                    ++n;

        return n;
    };

    EXPECT_GT (greenIn (graph.getLocalBounds()), 30) << "the free knob would take the macro";
    EXPECT_GT (greenIn (graph.getConnectionPoint (&macro.slider, true).toNearestInt().expanded (4)), 0) << "from the macro's knob pin";
    EXPECT_GT (greenIn (graph.getConnectionPoint (rig.gain, true).toNearestInt().expanded (4)), 0) << "snapped onto the target's pin";
}

// Compares pictures before, during and after a drag. Calling the container's drag callbacks
// directly avoids a real mouse drag.
TEST (GraphPainting, ADragDrawsACableFromItsSourceToItsDragImage)
{
    CableRig r (false);
    auto* root = dynamic_cast<ContainerComponent*> (r.rig.graph->getRootComponent());
    ASSERT_NE (root, nullptr);
    auto* source = r.rig.component ("g");
    const auto before = r.paintGraph();

    // the root container holds the drag image of a drag started inside it
    root->dragOperationStarted ({ juce::var ("drag"), source, {} });
    // Taken between the start and end callbacks, while the container still holds the drag image
    // that the cable leads to.
    const auto during = r.paintGraph();
    root->dragOperationEnded ({ juce::var ("drag"), source, {} });
    const auto after = r.paintGraph();

    // Looks at the source's end, because a change elsewhere could come from the drag image alone.
    const auto pin = r.rig.graph->getConnectionPoint (source, false).toNearestInt().expanded (6);
    int changedAtThePin = 0, changedAfter = 0;

    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
        {
            if (pin.contains (x, y) && before.getPixelAt (x, y) != during.getPixelAt (x, y))
                ++changedAtThePin;

            // Checked over the whole picture, so any remainder of the cable or the drag image
            // would show.
            if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                ++changedAfter;
        }

    EXPECT_GT (changedAtThePin, 10) << "the cable's plug at the source";
    EXPECT_EQ (changedAfter, 0) << "the cable goes with the drag";
}
