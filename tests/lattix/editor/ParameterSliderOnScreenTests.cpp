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
        addAndMakeVisible (g);
        setBounds (50, 50, g.getWidth(), g.getHeight());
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
        juce::ModifierKeys::currentModifiers = mods;
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::Time::currentTimeMillis());
    }

    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        const auto button = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        send (from, button);
        orvo::testing::runMessageLoopFor (30);

        for (int i = 1; i <= 12; ++i)
        {
            send (from + (to - from) * i / 12, button);
            orvo::testing::runMessageLoopFor (10);
        }

        send (to, {});
        orvo::testing::runMessageLoopFor (50);
    }
};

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

    EXPECT_FALSE (macro->dragger.dragging);
    EXPECT_TRUE ((bool) gain->getParameterTree()["Automated"]);
    const auto connections = rig.node ("k")->getValueTree().getChildWithName ("Parameters").getChild (0).getChildWithName ("Connections");
    ASSERT_EQ (connections.getNumChildren(), 1);
    EXPECT_EQ (connections.getChild (0)["NodeId"].toString(), "a");

    rig.network->getUndoManager (true)->undo();
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
}
