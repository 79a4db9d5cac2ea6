#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/ClockNodes.h"
#include "lattix/nodes/control/TempoDisplay.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

// A named namespace: the area's test sources are compiled together.
namespace tempo_display_tests
{
/** A "tempo_sync" node in a network, with the display its editor table makes for it. */
struct TempoRig
{
    TempoRig()
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate ("net");
        node = dynamic_cast<WrapperNode*> (network->createFromValueTree (false, nettest::makeNode ("control.tempo_sync", "t"), true));

        if (node != nullptr)
        {
            display.reset (dynamic_cast<control::TempoDisplay*> (node->makeExtraComponent()));
            object = static_cast<control::tempo_sync<1>*> (node->getObjectPtr());
        }
    }

    juce::Image paint() const
    {
        juce::Image image (juce::Image::ARGB, display->getWidth(), display->getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        display->paintEntireComponent (g, false);
        return image;
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    WrapperNode* node = nullptr;
    control::tempo_sync<1>* object = nullptr;
    std::unique_ptr<control::TempoDisplay> display;
};
} // namespace tempo_display_tests

using namespace tempo_display_tests;

TEST (TempoDisplay, ShowsTheNodesLengthAndFlashesOncePerPeriod)
{
    TempoRig rig;
    ASSERT_NE (rig.node, nullptr);
    ASSERT_NE (rig.display, nullptr) << "the editor table makes the display for the path";
    EXPECT_EQ (rig.display->getWidth(), control::TempoDisplay::defaultWidth);
    EXPECT_EQ (rig.display->getHeight(), control::TempoDisplay::defaultHeight);

    // the shown period starts at 0 and the first tick takes the node's
    const auto ms = rig.object->getUIData().currentTempoMs;
    ASSERT_GT (ms, 1.0);
    EXPECT_EQ (rig.display->getText(), juce::String ("0 ms"));
    rig.display->update (0);
    EXPECT_EQ (rig.display->getText(), juce::String ((int) ms) + " ms");
    EXPECT_FALSE (rig.display->isFlashOn()) << "no period has passed yet";

    // the flash turns once a full period has passed, not before
    const auto period = (juce::uint32) std::ceil (ms);
    rig.display->update (period + 1);
    EXPECT_TRUE (rig.display->isFlashOn());
    rig.display->update (period + 1 + period / 2);
    EXPECT_TRUE (rig.display->isFlashOn());
    rig.display->update (2 * period + 2);
    EXPECT_FALSE (rig.display->isFlashOn());

    // a gone node leaves the display as it was
    const auto text = rig.display->getText();
    rig.node = nullptr;
    rig.holder.clearAllNetworks();
    rig.display->update (10 * period);
    EXPECT_EQ (rig.display->getText(), text);
}

TEST (TempoDisplay, PaintsTheBoxTheTextAndAFilledCircleOnlyWhileFlashing)
{
    TempoRig rig;
    ASSERT_NE (rig.display, nullptr);

    const auto l = rig.display->getLayout();
    const auto centre = l.circle.getCentre().toInt();

    auto off = rig.paint();
    EXPECT_EQ (off.getPixelAt (1, 1), juce::Colours::white) << "outside the box";

    // the box darkens the white a little
    const auto boxPixel = off.getPixelAt ((int) l.box.getCentreX(), (int) l.box.getY() + 1);
    EXPECT_LT (boxPixel.getBrightness(), 0.95f);
    EXPECT_GT (boxPixel.getBrightness(), 0.85f);
    EXPECT_EQ (off.getPixelAt (centre.x, centre.y), off.getPixelAt ((int) l.box.getCentreX(), (int) l.box.getY() + 1))
        << "the circle is hollow while the flash is off";

    // text in the control colour somewhere in the text area
    int textPixels = 0;

    for (int y = (int) l.text.getY(); y < (int) l.text.getBottom(); ++y)
        for (int x = (int) l.text.getX(); x < (int) l.text.getRight(); ++x)
            textPixels += off.getPixelAt (x, y).getBrightness() < 0.8f ? 1 : 0;

    EXPECT_GT (textPixels, 20);

    rig.display->update ((juce::uint32) std::ceil (rig.object->getUIData().currentTempoMs) + 1);
    ASSERT_TRUE (rig.display->isFlashOn());
    auto on = rig.paint();
    EXPECT_EQ (on.getPixelAt (centre.x, centre.y), juce::Colour (0xffaaaaaa)) << "filled in the control colour";
}

TEST (TempoDisplay, ShowsThePeriodTruncatedToWholeMilliseconds)
{
    struct FixedPeriod  : public control::tempo_sync_base
    {
        Record getUIData() override     { Record r; r.currentTempoMs = ms; return r; }
        double ms = 0.0;
    };

    const juce::ScopedJuceInitialiser_GUI gui;
    struct Case { double ms; const char* text; };

    for (const auto c : { Case { 250.9, "250 ms" }, Case { 0.4, "0 ms" }, Case { 1000.0, "1000 ms" } })
    {
        FixedPeriod node;
        node.ms = c.ms;
        control::TempoDisplay display (&node, nullptr);
        display.update (1);
        EXPECT_EQ (display.getText(), juce::String (c.text)) << c.ms;
    }
}

TEST (TempoDisplay, LaysOutTheIconTheTextAndTheFlashCircleInTheBox)
{
    TempoRig rig;
    ASSERT_NE (rig.display, nullptr);
    ASSERT_EQ (rig.display->getBounds(), juce::Rectangle<int> (0, 0, 200, 40));

    // the box less 6, the icon in its left square less 3, the circle in its right square
    // less 6, the text between the two squares
    using R = juce::Rectangle<float>;
    const auto l = rig.display->getLayout();
    EXPECT_EQ (l.box, R (6, 6, 188, 28));
    EXPECT_EQ (l.icon, R (9, 9, 22, 22));
    EXPECT_EQ (l.text, R (34, 6, 132, 28));
    EXPECT_EQ (l.circle, R (172, 12, 16, 16));

    // the whole display is the drag handle of the node's output
    EXPECT_EQ (rig.display->getDragHandle().getBounds(), rig.display->getLocalBounds());
    EXPECT_EQ (rig.display->getChildComponent (rig.display->getNumChildComponents() - 1), &rig.display->getDragHandle());
}
