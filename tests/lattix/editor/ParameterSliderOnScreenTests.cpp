/*
 * Drives the graph with mouse events sent to a real desktop window, so that hit testing, hovering
 * and JUCE's drag and drop take part. GraphWindow hosts a rig's graph and feeds events to its
 * peer, and the message loop runs between events so that the graph can react. The first test drags
 * a macro onto a knob and checks the connection and its undo; the second compares how bright a
 * cable is painted under different pointer positions. Component pointers taken before a connection
 * is made have to be fetched again after it.
 */
#include "lattix/editor/ContainerParameterComponent.h"
#include "lattix/editor/MacroParameterSlider.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;

namespace
{
/** A graph in a window on the desktop, so that drags run through JUCE's own drag and drop. */
struct GraphWindow  : public juce::Component
{
    explicit GraphWindow (DspNetworkGraph& g)
    {
        // addAndMakeVisible takes no ownership: the graph stays with the rig, which must outlive
        // the window.
        addAndMakeVisible (g);
        setBounds (50, 50, g.getWidth(), g.getHeight());
        // Creates the peer that send() needs.
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~GraphWindow() override
    {
        removeAllChildren();
        removeFromDesktop();
    }

    /** Sends one mouse event through the window's peer, as the system would. */
    void send (juce::Point<int> position, juce::ModifierKeys mods)
    {
        // Code that asks for the current modifiers, and not for those of the event, must see the
        // same buttons.
        juce::ModifierKeys::currentModifiers = mods;
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::Time::currentTimeMillis());
    }

    // Presses at the start, moves in twelve steps and releases at the end. The loop runs after
    // each event, so that the drag can begin and targets can follow the pointer before the next
    // event arrives.
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        const auto button = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        send (from, button);
        orvo::testing::runMessageLoopFor (30);

        for (int i = 1; i <= 12; ++i)
        {
            // Multiplying before dividing makes the whole-number steps end exactly on the target:
            // over 30 pixels step 1 moves 2 and step 12 moves 30, while dividing first would stop
            // at 24.
            send (from + (to - from) * i / 12, button);
            orvo::testing::runMessageLoopFor (10);
        }

        send (to, {});
        orvo::testing::runMessageLoopFor (50);
    }
};

// Makes a parameter that already holds its connection, so a test can start with linked knobs and
// needs no drag.
juce::ValueTree macroTree (const char* id, const char* targetNode, const char* targetParameter)
{
    juce::ValueTree p ("Parameter");
    p.setProperty ("ID", id, nullptr);
    p.setProperty ("MinValue", 0.0, nullptr);
    p.setProperty ("MaxValue", 1.0, nullptr);
    p.setProperty ("Value", 0.5, nullptr);
    juce::ValueTree c ("Connection");
    c.setProperty ("NodeId", targetNode, nullptr);
    c.setProperty ("ParameterId", targetParameter, nullptr);
    p.getOrCreateChildWithName ("Connections", nullptr).addChild (c, -1, nullptr);
    return p;
}

// The macro M starts without a connection, and ShowParameters is set because the drag needs a
// visible knob to start from.
juce::ValueTree chainWithMacro()
{
    auto k = makeNode ("container.chain", "k", { nettest::makeLinearGain ("a"), nettest::makeLinearGain ("b") });
    juce::ValueTree parameters ("Parameters");
    juce::ValueTree p ("Parameter");
    p.setProperty ("ID", "M", nullptr);
    p.setProperty ("MinValue", 0.0, nullptr);
    p.setProperty ("MaxValue", 1.0, nullptr);
    p.setProperty ("Value", 0.5, nullptr);
    parameters.addChild (p, -1, nullptr);
    k.addChild (parameters, -1, nullptr);
    k.setProperty ("ShowParameters", true, nullptr);
    return makeNode ("container.chain", "net", { k });
}
} // namespace

TEST (ParameterSliderOnScreen, DraggingAMacroOntoAKnobConnectsItAndUndoRestoresTheTree)
{
    GraphRig rig (chainWithMacro());
    rig.network->setUndoEnabled (true);
    // With the history emptied here, the undo at the end can take back only what the drag did.
    rig.network->getUndoManager (true)->clearUndoHistory();
    const auto before = rig.network->getValueTree().toXmlString();

    auto* k = dynamic_cast<ContainerComponent*> (rig.component ("k"));
    ASSERT_NE (k, nullptr);
    auto* macro = dynamic_cast<MacroParameterSlider*> (k->getParameterComponent()->getSlider (0));
    auto* gain = dynamic_cast<DefaultParameterNodeComponent*> (rig.component ("a"))->getSlider (0);
    ASSERT_NE (macro, nullptr);
    ASSERT_NE (gain, nullptr);

    // room for the knob, whatever the node's box (as the headless knob tests do)
    auto* box = rig.component ("a");
    box->setSize (box->getWidth(), 100);
    gain->setBounds (0, 26, 100, 72);

    GraphWindow window (*rig.graph);
    ASSERT_NE (window.getPeer(), nullptr);
    orvo::testing::runMessageLoopFor (100);

    const auto from = window.getLocalPoint (&macro->dragger, macro->dragger.getLocalBounds().getCentre());
    // a point where the window's hit test reaches the knob (its top lies under the node's header)
    auto to = window.getLocalPoint (gain, gain->getLocalBounds().getCentre());

    // Searches upwards from the knob's bottom row and stops at the first reachable row more than
    // ten pixels above the bottom edge. With a height of 72 that is row 61 or higher. If only
    // lower rows are reachable, the topmost of them stays in "to"; if none is, the centre stays.
    for (int y = gain->getHeight() - 1; y >= 0; --y)
    {
        const auto p = window.getLocalPoint (gain, juce::Point<int> (gain->getWidth() / 2, y));
        auto* hit = window.getComponentAt (p);

        if (hit == gain || gain->isParentOf (hit))
        {
            to = p;

            if (y < gain->getHeight() - 10)
                break;
        }
    }

    window.drag (from, to);

    // the new connection rebuilt the graph, so the macro knob is a new one
    k = dynamic_cast<ContainerComponent*> (rig.component ("k"));
    ASSERT_NE (k, nullptr);
    macro = dynamic_cast<MacroParameterSlider*> (k->getParameterComponent()->getSlider (0));
    ASSERT_NE (macro, nullptr);
    EXPECT_FALSE (macro->dragger.dragging);
    gain = dynamic_cast<DefaultParameterNodeComponent*> (rig.component ("a"))->getSlider (0);
    ASSERT_NE (gain, nullptr);
    EXPECT_TRUE ((bool) gain->getParameterTree()["Automated"]);
    const auto connections = rig.node ("k")->getValueTree().getChildWithName ("Parameters").getChild (0).getChildWithName ("Connections");
    ASSERT_EQ (connections.getNumChildren(), 1);
    EXPECT_EQ (connections.getChild (0)["NodeId"].toString(), "a");

    // One undo has to take back both the new Connection and the Automated flag, or the XML would
    // differ.
    rig.network->getUndoManager (true)->undo();
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
}

TEST (GraphPaintingOnScreen, WithFaintCablesAHoveredMacroLightsTheMacroChainBehindIt)
{
    // the network's macro drives the chain's macro, which drives the gain "a"
    auto k = makeNode ("container.chain", "k", { nettest::makeLinearGain ("a") });
    k.getOrCreateChildWithName ("Parameters", nullptr).addChild (macroTree ("M", "a", "Gain"), -1, nullptr);
    k.setProperty ("ShowParameters", true, nullptr);
    auto root = makeNode ("container.chain", "net", { k });
    root.getOrCreateChildWithName ("Parameters", nullptr).addChild (macroTree ("Macro", "k", "M"), -1, nullptr);
    root.setProperty ("ShowParameters", true, nullptr);

    GraphRig rig (root);
    auto* rootArea = dynamic_cast<ContainerComponent*> (rig.graph->getRootComponent())->getParameterComponent();
    auto* kArea = dynamic_cast<ContainerComponent*> (rig.component ("k"))->getParameterComponent();
    auto* rootMacro = dynamic_cast<MacroParameterSlider*> (rootArea->getSlider (0));
    auto* kMacro = dynamic_cast<MacroParameterSlider*> (kArea->getSlider (0));
    ASSERT_NE (rootMacro, nullptr);
    ASSERT_NE (kMacro, nullptr);

    auto* box = rig.component ("a");
    box->setSize (box->getWidth(), 100);
    auto* gain = dynamic_cast<DefaultParameterNodeComponent*> (box)->getSlider (0);
    gain->setBounds (0, 26, 100, 72);
    // The connections were written straight into the trees, so the flags that mark both targets as
    // driven are set by hand too.
    gain->getParameterTree().setProperty ("Automated", true, nullptr);
    kMacro->slider.getParameterTree().setProperty ("Automated", true, nullptr);

    rig.graph->showCables = false;
    GraphWindow window (*rig.graph);
    ASSERT_NE (window.getPeer(), nullptr);
    orvo::testing::runMessageLoopFor (100);

    // the cable from the chain's macro down to the gain
    const auto from = rig.graph->getConnectionPoint (&kMacro->slider, true).toNearestInt();
    const auto to = rig.graph->getConnectionPoint (gain, true).toNearestInt();
    // The strip between the two connection points, 4 pixels wider at each side. It starts below
    // the macro's point and ends above the gain's, so the sum is taken from the cable's path and
    // not from its ends.
    const auto region = juce::Rectangle<int>::leftTopRightBottom (juce::jmin (from.getX(), to.getX()) - 4, from.getBottom() + 4,
                                                                  juce::jmax (from.getRight(), to.getRight()) + 4, to.getY() - 2);
    // If the gain does not lie far enough below the macro, the height is zero or negative and the
    // sums would all be 0.
    ASSERT_FALSE (region.isEmpty()) << from.toString() << " " << to.toString();

    // Moves the pointer with no button held, lets the hover take effect, then paints the graph and
    // adds up the strip's brightness. The point is in window coordinates, the strip in those of
    // the graph.
    const auto brightnessAfterHovering = [&] (juce::Point<int> p)
    {
        window.send (p, {});
        orvo::testing::runMessageLoopFor (30);
        const auto image = paint (*rig.graph);
        double sum = 0.0;

        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
                sum += image.getPixelAt (x, y).getBrightness();

        return sum;
    };

    // The baseline, with the pointer 2 pixels inside the window's bottom right corner.
    const auto nothing = brightnessAfterHovering ({ window.getWidth() - 2, window.getHeight() - 2 });
    const auto overRootMacro = brightnessAfterHovering (window.getLocalPoint (&rootMacro->slider, juce::Point<int> (50, 30)));

    // Has to come before the next hover, because it asks where the mouse is now. Had the pointer
    // missed the network's macro, overRootMacro would prove nothing.
    ASSERT_EQ (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() != nullptr
                   && rootMacro->isParentOf (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse()), true);

    // hovering the chain's own macro lights its cable directly; the network's macro lights it
    // (nearly) as much through the chain
    const auto overChainMacro = brightnessAfterHovering (window.getLocalPoint (&kMacro->slider, juce::Point<int> (50, 30)));
    // Makes sure that the direct light is measurable before it serves as the scale: if it adds
    // 100, hovering the network's macro has to add more than 60.
    ASSERT_GT (overChainMacro, nothing + 20.0);
    EXPECT_GT (overRootMacro - nothing, 0.6 * (overChainMacro - nothing)) << "the chain's cable lights up with the macro that drives it";
}
