#include "engine/modules/stretch/DllBoundaryTempoSyncer.h"
#include "lattix/core/VoiceIndexHandler.h"
#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/ClockNodes.h"
#include "lattix/nodes/control/TransportDisplay.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

TEST (TransportDisplay, ShowsStartWhileTheHostPlaysAndStopOtherwiseForBothNodes)
{
    NodeLibrary::registerFactories();

    for (auto path : { "control.transport", "control.ppq" })
    {
        SCOPED_TRACE (path);
        nettest::TestNetworkHolder holder;
        auto* network = holder.getOrCreate ("net");
        auto* node = dynamic_cast<WrapperNode*> (network->createFromValueTree (false, nettest::makeNode (path, "t"), true));
        ASSERT_NE (node, nullptr);

        std::unique_ptr<control::TransportDisplay> display (dynamic_cast<control::TransportDisplay*> (node->makeExtraComponent()));
        ASSERT_NE (display, nullptr) << "the editor table makes the display for the path";
        EXPECT_EQ (display->getWidth(), control::TransportDisplay::defaultWidth);
        EXPECT_EQ (display->getHeight(), control::TransportDisplay::defaultHeight);
        EXPECT_FALSE (display->isShowingPlay()) << "a node outside a host counts as stopped";

        // the node in a host whose transport runs
        kurn::Types::DllBoundaryTempoSyncer syncer;
        syncer.onTempoChange (120.0);
        VoiceIndexHandler handler (false);
        handler.setTempoSyncer (&syncer);
        auto* clock = dynamic_cast<control::clock_base*> (static_cast<mothernode*> (node->getEditedObjectPtr()));
        ASSERT_NE (clock, nullptr);
        clock->registerWithSyncer ({ 44100.0, 512, 2, &handler });

        auto paint = [&]
        {
            juce::Image image (juce::Image::ARGB, display->getWidth(), display->getHeight(), true);
            juce::Graphics g (image);
            display->paintEntireComponent (g, false);
            return image;
        };

        const auto icon = display->getIconArea();
        EXPECT_EQ (icon, juce::Rectangle<float> (4, 4, 24, 24)) << "the left square";
        EXPECT_EQ (display->getDragHandle().getBounds(), juce::Rectangle<int> (32, 0, 96, 32));
        const auto centre = icon.getCentre().toInt();
        const juce::Point<int> topRight ((int) icon.getRight() - 2, (int) icon.getY() + 2);

        auto stopped = paint();
        EXPECT_GT (stopped.getPixelAt (topRight.x, topRight.y).getAlpha(), 150) << "the stop square fills its corner";
        EXPECT_EQ (stopped.getPixelAt (1, 1).getAlpha(), 0);

        syncer.onTransportChange (true, 0.0);
        display->update();
        EXPECT_TRUE (display->isShowingPlay());

        auto playing = paint();
        EXPECT_EQ (playing.getPixelAt (topRight.x, topRight.y).getAlpha(), 0) << "the start triangle leaves the corner free";
        EXPECT_GT (playing.getPixelAt (centre.x, centre.y).getAlpha(), 150);
        EXPECT_GT (playing.getPixelAt (centre.x, centre.y).getBrightness(), 0.95f) << "white";

        syncer.onTransportChange (false, 0.0);
        display->update();
        EXPECT_FALSE (display->isShowingPlay());
        display.reset();
        syncer.deregisterItem (clock);
        clock->syncer = nullptr;
    }
}
