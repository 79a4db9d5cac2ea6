/*
 * Checks that the transport display shows the play state of the master clock that belongs to the
 * shown node's controller. ClockedHolder ties the network to a test controller, and NodeBox is the
 * parent through which the display finds its node. The tests switch the clock, tick the display by
 * hand and then inspect the painted pixels. The second test compares them with the MIDI player's
 * own icon paths.
 */
#include "engine/main_controller/ControlledObject.h"
#include "lattix/core/NodeShowingComponent.h"
#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/ClockNodes.h"
#include "lattix/nodes/control/TransportDisplay.h"
#include "engine/processors/midi/player/MidiPlayerBaseType.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

namespace
{
    /** A script processor that belongs to a main controller, so its networks reach its clock. */
    struct ClockedHolder  : public nettest::TestNetworkHolder,
                            public orvo::ControlledObject
    {
        explicit ClockedHolder (orvo::MainController* mc) : ControlledObject (mc) {}
    };

    /** The smallest node component: a box that shows a node. */
    struct NodeBox  : public juce::Component,
                      public NodeShowingComponent
    {
        NodeBase* getNode() const noexcept override     { return node.get(); }
        // A counted reference; setting it to null makes getNode answer as if the node were gone.
        NodeBase::Ptr node;
    };

    // Switches the clock and processes one block of 512 samples before checking the state. A
    // failed ASSERT here returns from this helper only, and the calling test continues.
    void setClockPlaying (orvo::MainController& mc, bool shouldPlay)
    {
        auto& clock = mc.getMasterClock();
        clock.setSyncMode (orvo::MasterClock::InternalOnly);
        clock.changeState (0, true, shouldPlay);
        clock.processAndCheckGrid (512, {});
        ASSERT_EQ (clock.isPlaying(), shouldPlay);
    }

    juce::Image paintDisplay (juce::Component& display)
    {
        // The image starts fully transparent, so the alpha of a pixel tells whether something was
        // drawn there. The children are painted as well.
        juce::Image image (juce::Image::ARGB, display.getWidth(), display.getHeight(), true);
        juce::Graphics g (image);
        display.paintEntireComponent (g, false);
        return image;
    }
}

TEST (TransportDisplay, FollowsTheMasterClockOfTheShownNodesControllerForBothNodes)
{
    NodeLibrary::registerFactories();

    // Both nodes share the display, so the same sequence has to hold for both paths.
    for (auto path : { "control.transport", "control.ppq" })
    {
        SCOPED_TRACE (path);
        orvo::testing::TestMainController mc;
        ClockedHolder holder (&mc);
        auto* network = holder.getOrCreate ("net");
        auto* node = dynamic_cast<WrapperNode*> (network->createFromValueTree (false, nettest::makeNode (path, "t"), true));
        ASSERT_NE (node, nullptr);

        std::unique_ptr<control::TransportDisplay> display (dynamic_cast<control::TransportDisplay*> (node->makeExtraComponent()));
        ASSERT_NE (display, nullptr) << "the editor table makes the display for the path";
        EXPECT_EQ (display->getWidth(), control::TransportDisplay::defaultWidth);
        EXPECT_EQ (display->getHeight(), control::TransportDisplay::defaultHeight);

        // The left square is 32 px wide, less 4 px on each side. The handle takes the other 96 of
        // the 128 px.
        const auto icon = display->getIconArea();
        EXPECT_EQ (icon, juce::Rectangle<float> (4, 4, 24, 24)) << "the left square";
        EXPECT_EQ (display->getDragHandle().getBounds(), juce::Rectangle<int> (32, 0, 96, 32));
        const auto centre = icon.getCentre().toInt();
        // The pixel at (26, 6) tells the icons apart: a square covers it, a triangle pointing
        // right does not.
        const juce::Point<int> topRight ((int) icon.getRight() - 2, (int) icon.getY() + 2);
        // Paints anew on each call, so it shows the current state. The icon's alpha of 0.8 gives
        // about 204, well above the limit of 150.
        const auto showsStop = [&] { return paintDisplay (*display).getPixelAt (topRight.x, topRight.y).getAlpha() > 150; };

        auto stopped = paintDisplay (*display);
        EXPECT_GT (stopped.getPixelAt (topRight.x, topRight.y).getAlpha(), 150) << "the stop square fills its corner";
        EXPECT_EQ (stopped.getPixelAt (1, 1).getAlpha(), 0);

        setClockPlaying (mc, true);
        // The clock runs, but without a parent that shows a node the display has no way to reach
        // it and keeps its icon.
        display->timerCallback();
        EXPECT_FALSE (display->isShowingPlay()) << "outside a node component nothing changes";
        EXPECT_TRUE (showsStop());

        // Declared after the display, so on an early exit the box is destroyed first.
        NodeBox box;
        box.node = node;
        // Adding the display to the box changes nothing by itself; the tick after it looks up the
        // node and its clock.
        box.addAndMakeVisible (*display);
        display->timerCallback();
        EXPECT_TRUE (display->isShowingPlay());

        auto playing = paintDisplay (*display);
        EXPECT_EQ (playing.getPixelAt (topRight.x, topRight.y).getAlpha(), 0) << "the start triangle leaves the corner free";
        EXPECT_GT (playing.getPixelAt (centre.x, centre.y).getAlpha(), 150);
        EXPECT_GT (playing.getPixelAt (centre.x, centre.y).getBrightness(), 0.95f) << "white";

        setClockPlaying (mc, false);
        display->timerCallback();
        EXPECT_FALSE (display->isShowingPlay());
        EXPECT_TRUE (showsStop());

        // the node gone: the last icon stays
        setClockPlaying (mc, true);
        // Brings the display back to the play icon, so that keeping it can be told apart from
        // following the stopped clock.
        display->timerCallback();
        ASSERT_TRUE (display->isShowingPlay());
        box.node = nullptr;
        setClockPlaying (mc, false);
        display->timerCallback();
        EXPECT_TRUE (display->isShowingPlay()) << "a node that is gone keeps the last icon";
        EXPECT_FALSE (showsStop());
        box.removeChildComponent (display.get());
    }
}

TEST (TransportDisplay, PaintsTheMidiPlayersOwnStartAndStopIcons)
{
    NodeLibrary::registerFactories();
    orvo::testing::TestMainController mc;
    ClockedHolder holder (&mc);
    auto* network = holder.getOrCreate ("net");
    auto* node = dynamic_cast<WrapperNode*> (network->createFromValueTree (false, nettest::makeNode ("control.transport", "t"), true));
    ASSERT_NE (node, nullptr);
    std::unique_ptr<control::TransportDisplay> display (dynamic_cast<control::TransportDisplay*> (node->makeExtraComponent()));
    ASSERT_NE (display, nullptr);

    NodeBox box;
    box.node = node;
    box.addAndMakeVisible (*display);

    // What the player's icon of that name looks like in the display's icon square.
    const auto expected = [&] (const char* name)
    {
        // The same size and position as the display's own image, so that the pixels can be
        // compared one to one.
        juce::Image image (juce::Image::ARGB, display->getWidth(), display->getHeight(), true);
        juce::Graphics g (image);
        orvo::MidiPlayerBaseType::TransportPaths icons;
        auto p = icons.createPath (name);
        // The last argument keeps the icon's proportions.
        p.scaleToFit (display->getIconArea().getX(), display->getIconArea().getY(), display->getIconArea().getWidth(),
                      display->getIconArea().getHeight(), true);
        // Colour and alpha have to match the display's own, because the comparison below is exact.
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.fillPath (p);
        return image;
    };

    // Compares only the icon square; whatever is drawn beside it does not count.
    const auto sameIcon = [&] (const juce::Image& a, const juce::Image& b)
    {
        const auto area = display->getIconArea().toNearestInt();

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    };

    // Uses paint alone, so the drag handle on top is not part of the image.
    const auto painted = [&]
    {
        juce::Image image (juce::Image::ARGB, display->getWidth(), display->getHeight(), true);
        juce::Graphics g (image);
        display->paint (g);
        return image;
    };

    EXPECT_TRUE (sameIcon (painted(), expected ("Stop")));
    // The negative check shows that the two icons differ in these pixels, so the match above is
    // not an empty result.
    EXPECT_FALSE (sameIcon (painted(), expected ("Start")));

    setClockPlaying (mc, true);
    // Calls update directly, where the first test goes through the timer callback.
    display->update();
    EXPECT_TRUE (sameIcon (painted(), expected ("Start")));

    // Detaches the display while both it and the box still exist.
    box.removeChildComponent (display.get());
}
