/*
 * Checks the cables the graph paints: from a send to its receives, and from a breadcrumb to a knob
 * whose source lies outside the shown root. The tests paint the graph into an image, count the
 * pixels that have exactly the expected cable colour and sample the grey ring of a plug at either
 * end. Counts are compared with a picture that lacks the cable, because the same colour may appear
 * elsewhere in the graph. Connections are made by handing a drop to an editor, by mouse events
 * sent through a real window, or by writing them into the tree before the graph is built.
 */
#include "lattix/editor/DspNetworkGraphBreadcrumbButton.h"
#include "lattix/editor/DynamicCableEditor.h"
#include "lattix/editor/ParameterSlider.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;
using CableEditor = cable::dynamic::editor;

namespace
{
// Searches depth first: a child is tested before its own children, and the first match in child
// order is returned, or null if there is none. The component passed in is not tested itself.
template <typename T>
T* findChildOfClass (juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        if (auto* t = dynamic_cast<T*> (child))
            return t;

        if (auto* t = findChildOfClass<T> (*child))
            return t;
    }

    return nullptr;
}

// Only exact matches count. An antialiased edge pixel is blended with what lies behind it and is
// left out, so a cable adds fewer pixels than the area it covers.
int countColour (const juce::Image& image, juce::uint32 argb)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() == argb)
                ++n;

    return n;
}

juce::uint32 pixelAt (const juce::Image& image, juce::Point<float> p)
{
    // Rounds to the nearest pixel. A point outside the image reads as transparent black, which
    // differs from the opaque ring colour.
    return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y)).getARGB();
}

// Set as the send's NodeColour, and expected unchanged in its cables.
constexpr juce::uint32 sendColour = 0xff00ff00;
// Expected 3 pixels to the right of the centre of a pin that has a plug.
constexpr juce::uint32 plugRing = 0xffaaaaaa;

/** A send and two receives side by side in the graph, each with the editor its node shows. */
struct SendReceiveRig  : public GraphRig
{
    // makeRoot() is static because it runs before the base class is constructed.
    SendReceiveRig() : GraphRig (makeRoot())
    {
        // Undo has to be on before the tests drop anything, so that a connection can be taken
        // back.
        network->setUndoEnabled (true);
        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 64);
        settle();
    }

    static juce::ValueTree makeRoot()
    {
        // The node types must be registered before the base class builds the network from this
        // tree.
        NodeLibrary::registerFactories();
        auto send = makeNode ("routing.send", "s");
        // 0xff00ff00 does not fit into a signed 32-bit integer, so it is stored as a 64-bit one
        // and stays positive.
        send.setProperty ("NodeColour", (juce::int64) sendColour, nullptr);
        return makeNode ("container.split", "net", { send, makeNode ("routing.receive", "r1"), makeNode ("routing.receive", "r2") });
    }

    // Null if the node has no component or its component holds no cable editor. The editor is
    // looked up on each call and not kept, as a rebuild may replace the components.
    CableEditor* editorOf (const char* id) const
    {
        auto* c = component (id);
        return c != nullptr ? findChildOfClass<CableEditor> (*c) : nullptr;
    }

    // Precondition of drop() and of most checks below, which use the editors without testing them
    // for null.
    bool showsEditors() const   { return editorOf ("s") != nullptr && editorOf ("r1") != nullptr && editorOf ("r2") != nullptr; }

    juce::Rectangle<float> pinOf (const char* id) const    { return graph->getConnectionPoint (editorOf (id), false); }
    juce::Image paintGraph() const                          { return paint (*graph); }
    // Comparing the whole network as text also reveals a child or property that an undo leaves
    // behind.
    juce::String tree() const                               { return network->getValueTree().toXmlString(); }

    /** Drops the editor of one node onto that of another, as a finished drag does. */
    void drop (const char* dragged, const char* onto)
    {
        // The target learns what is dropped from the source component; the description is an empty
        // var.
        juce::DragAndDropTarget::SourceDetails details (juce::var(), editorOf (dragged), { 5, 5 });
        editorOf (onto)->itemDropped (details);
    }
};
} // namespace

TEST (DspNetworkGraphCables, SendAndReceiveNodesShowTheirCableEditors)
{
    SendReceiveRig rig;

    for (auto id : { "s", "r1", "r2" })
    {
        auto* e = rig.editorOf (id);
        ASSERT_NE (e, nullptr) << id;
        // isShowing() needs a window on the desktop, which this rig does not have, so isVisible()
        // is accepted too.
        EXPECT_TRUE (e->isShowing() || e->isVisible()) << id;
        EXPECT_EQ (e->getHeight(), 18) << id;
    }

    EXPECT_TRUE (rig.editorOf ("s")->isSend());
    EXPECT_TRUE (rig.editorOf ("r1")->isReceive());
}

TEST (DspNetworkGraphCables, ASendDrawsACableInItsColourToEachReceiveThatReadsIt)
{
    SendReceiveRig rig;
    ASSERT_TRUE (rig.showsEditors());
    const auto unconnected = rig.paintGraph();
    const auto none = countColour (unconnected, sendColour);
    EXPECT_NE (pixelAt (unconnected, rig.pinOf ("r1").getCentre() + juce::Point<float> (3.0f, 0.0f)), plugRing);

    // Either end can be dragged: here the receive is dropped onto the send, further down the send
    // onto the second receive.
    rig.drop ("r1", "s");
    ASSERT_TRUE (rig.editorOf ("r1")->isListeningTo (*rig.editorOf ("s")));
    EXPECT_FALSE (rig.editorOf ("r2")->isListeningTo (*rig.editorOf ("s")));
    EXPECT_FALSE (rig.editorOf ("s")->isListeningTo (*rig.editorOf ("r1"))) << "only a receive listens";

    const auto one = rig.paintGraph();
    const auto withOne = countColour (one, sendColour);
    // The limit is a lower bound, since the number of exact pixels depends on the cable's curve
    // and its antialiasing.
    EXPECT_GT (withOne - none, 40);

    // Both ends carry a plug whose ring is grey while the receive is not hovered.
    for (auto id : { "s", "r1" })
        EXPECT_EQ (pixelAt (one, rig.pinOf (id).getCentre() + juce::Point<float> (3.0f, 0.0f)), plugRing) << id;

    EXPECT_NE (pixelAt (one, rig.pinOf ("r2").getCentre() + juce::Point<float> (3.0f, 0.0f)), plugRing);

    rig.drop ("s", "r2");
    // Measured against the picture with one cable, so the second cable has to add pixels of its
    // own.
    const auto withTwo = countColour (rig.paintGraph(), sendColour);
    EXPECT_GT (withTwo - withOne, 40);

    // Faint while cables are hidden.
    rig.graph->showCables = false;
    // A faint cable is blended with its background and no longer matches the exact colour. The
    // count therefore falls back to about the unconnected one, although both connections still
    // exist.
    EXPECT_LT (countColour (rig.paintGraph(), sendColour), none + 10);
}

TEST (DspNetworkGraphCables, UndoingADroppedConnectionRestoresTheTreeAndRemovesTheCable)
{
    SendReceiveRig rig;
    ASSERT_TRUE (rig.showsEditors());
    auto* um = rig.network->getUndoManager();
    // Starts a new step, so that the undo below covers the drop and nothing before it.
    um->beginNewTransaction();
    const auto before = rig.tree();
    const auto none = countColour (rig.paintGraph(), sendColour);

    rig.drop ("s", "r1");
    EXPECT_NE (rig.tree(), before);
    EXPECT_GT (countColour (rig.paintGraph(), sendColour) - none, 40);

    um->beginNewTransaction();
    um->undo();
    rig.settle();
    EXPECT_EQ (rig.tree(), before);
    EXPECT_FALSE (rig.editorOf ("r1")->isConnected());
    EXPECT_LT (countColour (rig.paintGraph(), sendColour) - none, 5);
}

TEST (DspNetworkGraphCables, AFoldedReceiveHasNoCable)
{
    SendReceiveRig rig;
    ASSERT_TRUE (rig.showsEditors());
    rig.drop ("s", "r1");
    // The number without a cable comes from a second rig, because this one is already connected.
    const auto none = [&]
    {
        SendReceiveRig other;
        return countColour (other.paintGraph(), sendColour);
    }();

    // Only the Folded property is written. The test does not disconnect anything, so the cable has
    // to vanish because of the fold.
    rig.node ("r1")->getValueTree().setProperty ("Folded", true, nullptr);
    rig.settle();
    EXPECT_LT (countColour (rig.paintGraph(), sendColour) - none, 5);
}

namespace
{
/** The graph in a window on the desktop, so that a drag runs through JUCE's drag and drop. */
struct DesktopGraph  : public juce::Component
{
    // The graph is only borrowed. The window takes over its size, so a position in the window is
    // also one in the graph.
    explicit DesktopGraph (DspNetworkGraph& g)
    {
        addAndMakeVisible (g);
        setBounds (50, 50, g.getWidth(), g.getHeight());
        // Gives the component a peer, which send() needs to feed events in.
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~DesktopGraph() override
    {
        // Detaches the graph without deleting it, as it belongs to the rig.
        removeAllChildren();
        removeFromDesktop();
    }

    // Hands an event to the peer as the platform would, so JUCE itself finds the component under
    // the mouse and tells a press from a drag. The global modifiers are set first, so that code
    // which asks for the current state sees the same buttons as the event.
    void send (juce::Point<int> position, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::Time::currentTimeMillis());
    }

    // Presses, moves in twelve steps and releases, and runs the message loop in between so that
    // the drag can start and follow the mouse.
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        const auto button = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        send (from, button);
        orvo::testing::runMessageLoopFor (30);

        for (int i = 1; i <= 12; ++i)
        {
            // Multiplies before dividing, so short distances are not rounded away: over 7 pixels,
            // step 12 gives 7 * 12 / 12 = 7, where 7 / 12 * 12 would give 0. The last step lands
            // exactly on the target.
            send (from + (to - from) * i / 12, button);
            orvo::testing::runMessageLoopFor (10);
        }

        // Empty modifiers mean that no button is held any more, which is the release.
        send (to, {});
        orvo::testing::runMessageLoopFor (50);
    }
};
} // namespace

TEST (DspNetworkGraphCables, DraggingASendOntoAReceiveOnScreenConnectsThemUndoably)
{
    SendReceiveRig rig;
    ASSERT_TRUE (rig.showsEditors());
    // With an empty history, the single undo below can only take back what the drag did.
    rig.network->getUndoManager()->clearUndoHistory();
    const auto before = rig.tree();

    DesktopGraph window (*rig.graph);
    ASSERT_NE (window.getPeer(), nullptr);
    orvo::testing::runMessageLoopFor (100);

    auto* send = rig.editorOf ("s");
    auto* receive = rig.editorOf ("r2");
    const auto from = window.getLocalPoint (send, send->getLocalBounds().getCentre());
    const auto to = window.getLocalPoint (receive, receive->getLocalBounds().getCentre());
    // Makes sure that the release will hit the receive's editor and not something lying over it.
    ASSERT_EQ (window.getComponentAt (to), receive);

    window.drag (from, to);

    EXPECT_TRUE (rig.editorOf ("r2")->isListeningTo (*rig.editorOf ("s")));
    EXPECT_FALSE (rig.editorOf ("r1")->isConnected());
    // The connection is stored at the send, as the id of the receive.
    EXPECT_EQ (rig.node ("s")->getPropertyTree().getChildWithProperty ("ID", "Connection")["Value"].toString(), juce::String ("r2"));

    rig.network->getUndoManager()->undo();
    rig.settle();
    EXPECT_EQ (rig.tree(), before);
    EXPECT_FALSE (rig.editorOf ("r2")->isConnected());
}

//==============================================================================
namespace
{
/** net > outer > [ src, inner > [ g ] ]: the gain is fed from outside "inner", by a macro of
    "outer", a modulation output of "src" or the second output of "src".
*/
struct CrumbRig
{
    // The first three sources lie outside the shown root. The last is a macro of the shown root
    // itself and serves as the counter-example.
    enum class Source { macro, modulation, output, insideShownRoot };

    explicit CrumbRig (Source s) : rig (makeRoot (s))
    {
        // From here on inner fills the graph, while net, outer and src are no longer on screen.
        // The gain still is, since it lies in inner.
        rig.graph->setCurrentRootNode (rig.node ("inner"), false);

        if (auto* c = dynamic_cast<DefaultParameterNodeComponent*> (rig.component ("g")))
            knob = c->getSlider (0);

        if (knob != nullptr)
        {
            // The cable depends on this flag: the test below clears it again to get a picture
            // without the cable.
            knob->getParameterTree().setProperty ("Automated", true, nullptr);

            // room for the knob row and its pin, whatever the test node's box
            rig.graph->setSize (rig.graph->getWidth() + 200, rig.graph->getHeight() + 200);
            knob->setBounds (0, 0, 100, 72);
        }
    }

    // Makes a new tree on each call, because a ValueTree can only have one parent.
    static juce::ValueTree connectionToGain()
    {
        juce::ValueTree c ("Connection");
        c.setProperty ("NodeId", "g", nullptr);
        c.setProperty ("ParameterId", "Gain", nullptr);
        return c;
    }

    static juce::ValueTree makeRoot (Source s)
    {
        auto gain = nettest::makeLinearGain ("g");
        gain.setProperty ("NodeColour", (juce::int64) 0xffff00ff, nullptr);
        auto src = makeNode ("container.chain", "src");
        src.setProperty ("NodeColour", (juce::int64) 0xff00ffff, nullptr);
        auto inner = makeNode ("container.chain", "inner", { gain });
        auto outer = makeNode ("container.chain", "outer", { src, inner });

        if (s == Source::macro || s == Source::insideShownRoot)
        {
            // The same macro goes to outer or to inner, so the two cases differ only in whether
            // its owner lies above the shown root or is the shown root.
            juce::ValueTree p ("Parameter");
            p.setProperty ("ID", "Macro", nullptr);
            p.setProperty ("MinValue", 0.0, nullptr);
            p.setProperty ("MaxValue", 1.0, nullptr);
            p.setProperty ("Value", 0.5, nullptr);
            juce::ValueTree connections ("Connections");
            connections.addChild (connectionToGain(), -1, nullptr);
            p.addChild (connections, -1, nullptr);
            (s == Source::macro ? outer : inner).getOrCreateChildWithName ("Parameters", nullptr).addChild (p, -1, nullptr);
        }
        else if (s == Source::modulation)
        {
            src.getOrCreateChildWithName ("ModulationTargets", nullptr).addChild (connectionToGain(), -1, nullptr);
        }
        else
        {
            auto targets = src.getOrCreateChildWithName ("SwitchTargets", nullptr);

            // Of the two outputs only the second is connected. This is why the test expects the
            // colour for index 1 of 2.
            for (int i = 0; i < 2; ++i)
            {
                juce::ValueTree t ("SwitchTarget");
                juce::ValueTree connections ("Connections");

                if (i == 1)
                    connections.addChild (connectionToGain(), -1, nullptr);

                t.addChild (connections, -1, nullptr);
                targets.addChild (t, -1, nullptr);
            }
        }

        return makeNode ("container.chain", "net", { outer });
    }

    DspNetworkGraph::BreadcrumbButton* crumbOf (const char* id) const
    {
        for (auto* c : rig.graph->getBreadcrumbs())
            if (c->getNode() == rig.node (id))
                return c;

        return nullptr;
    }

    // A connected pin shows its grey ring at this point, 3 pixels to the right of its centre.
    juce::Point<float> ringOf (juce::Component* c, bool knobRow) const
    {
        return rig.graph->getConnectionPoint (c, knobRow).getCentre() + juce::Point<float> (3.0f, 0.0f);
    }

    GraphRig rig;
    ParameterSlider* knob = nullptr;
};
} // namespace

TEST (DspNetworkGraphCables, AKnobFedFromOutsideTheShownRootGetsACableFromTheCrumbThatHoldsItsSource)
{
    struct Case { CrumbRig::Source source; juce::uint32 colour; const char* what; };

    for (auto c : { Case { CrumbRig::Source::macro, 0xffff00ff, "a macro takes the knob's node colour" },
                    Case { CrumbRig::Source::modulation, 0xff00ffff, "a modulation output takes its node's colour" },
                    Case { CrumbRig::Source::output, DspNetworkGraph::getOutputColour (1, 2).getARGB(), "an output takes its output colour" } })
    {
        SCOPED_TRACE (c.what);
        CrumbRig rig (c.source);
        ASSERT_FALSE (rig.rig.graph->isShowingRootNode());
        ASSERT_EQ (rig.rig.graph->getBreadcrumbs().size(), 3);
        ASSERT_NE (rig.knob, nullptr);

        const auto image = paint (*rig.rig.graph);
        EXPECT_EQ (pixelAt (image, rig.ringOf (rig.crumbOf ("outer"), false)), plugRing) << "the cable starts at the crumb of outer";
        EXPECT_EQ (pixelAt (image, rig.ringOf (rig.knob, true)), plugRing) << "and ends at the knob";
        // net holds the source too, since outer lies inside it, but outer comes first on the way
        // up from the shown root.
        EXPECT_NE (pixelAt (image, rig.ringOf (rig.crumbOf ("net"), false)), plugRing) << "only the first crumb that holds the source";
        EXPECT_NE (pixelAt (image, rig.ringOf (rig.crumbOf ("inner"), false)), plugRing);

        const auto withCable = countColour (image, c.colour);
        // Paints the same graph without the flag, so what is already there in that colour cancels
        // out and the cable's own pixels remain.
        rig.knob->getParameterTree().setProperty ("Automated", false, nullptr);
        EXPECT_GT (withCable - countColour (paint (*rig.rig.graph), c.colour), 30);
    }
}

TEST (DspNetworkGraphCables, ASourceInsideTheShownRootGetsNoCrumbCable)
{
    CrumbRig rig (CrumbRig::Source::insideShownRoot);
    const auto image = paint (*rig.rig.graph);

    // The macro belongs to inner, which is on screen itself, so no crumb has to stand in for it,
    // not even the one of inner.
    for (auto id : { "net", "outer", "inner" })
        EXPECT_NE (pixelAt (image, rig.ringOf (rig.crumbOf (id), false)), plugRing) << id;
}
