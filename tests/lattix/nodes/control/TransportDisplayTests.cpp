#include "engine/modules/stretch/DllBoundaryTempoSyncer.h"
#include "lattix/core/VoiceIndexHandler.h"
#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/ClockNodes.h"
#include "lattix/nodes/control/TransportDisplay.h"
#include "engine/processors/midi/player/MidiPlayerBaseType.h"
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

TEST (TransportDisplay, PaintsTheMidiPlayersOwnStartAndStopIcons)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");
    auto* node = dynamic_cast<WrapperNode*> (network->createFromValueTree (false, nettest::makeNode ("control.transport", "t"), true));
    ASSERT_NE (node, nullptr);
    std::unique_ptr<control::TransportDisplay> display (dynamic_cast<control::TransportDisplay*> (node->makeExtraComponent()));
    ASSERT_NE (display, nullptr);

    kurn::Types::DllBoundaryTempoSyncer syncer;
    syncer.onTempoChange (120.0);
    VoiceIndexHandler handler (false);
    handler.setTempoSyncer (&syncer);
    auto* clock = dynamic_cast<control::clock_base*> (static_cast<mothernode*> (node->getEditedObjectPtr()));
    ASSERT_NE (clock, nullptr);
    clock->registerWithSyncer ({ 44100.0, 512, 2, &handler });

    // What the player's icon of that name looks like in the display's icon square.
    const auto expected = [&] (const char* name)
    {
        juce::Image image (juce::Image::ARGB, display->getWidth(), display->getHeight(), true);
        juce::Graphics g (image);
        orvo::MidiPlayerBaseType::TransportPaths icons;
        auto p = icons.createPath (name);
        p.scaleToFit (display->getIconArea().getX(), display->getIconArea().getY(), display->getIconArea().getWidth(),
                      display->getIconArea().getHeight(), true);
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.fillPath (p);
        return image;
    };

    const auto sameIcon = [&] (const juce::Image& a, const juce::Image& b)
    {
        const auto area = display->getIconArea().toNearestInt();

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    };

    const auto painted = [&]
    {
        juce::Image image (juce::Image::ARGB, display->getWidth(), display->getHeight(), true);
        juce::Graphics g (image);
        display->paint (g);
        return image;
    };

    EXPECT_TRUE (sameIcon (painted(), expected ("Stop")));
    EXPECT_FALSE (sameIcon (painted(), expected ("Start")));

    syncer.onTransportChange (true, 0.0);
    display->update();
    EXPECT_TRUE (sameIcon (painted(), expected ("Start")));

    display.reset();
    syncer.deregisterItem (clock);
    clock->syncer = nullptr;
}
