/*
 * Builds small networks as value trees, opens popups on them and checks the knobs, sizes and
 * painted pixels. Changes reach a popup in two ways here: through the root's Parameters tree while
 * the message loop runs, or by destroying the network and calling the timer callback by hand.
 */
#include "lattix/editor/ParameterPopup.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;

namespace
{
// The Parameters child is added even when numParameters is 0, so the empty case has an empty list
// and not a missing one.
juce::ValueTree rootWithParameters (int numParameters)
{
    auto root = makeNode ("container.chain", "net");
    juce::ValueTree parameters ("Parameters");

    for (int i = 0; i < numParameters; ++i)
    {
        juce::ValueTree p ("Parameter");
        p.setProperty ("ID", "P" + juce::String (i), nullptr);
        p.setProperty ("MinValue", 0.0, nullptr);
        p.setProperty ("MaxValue", 1.0, nullptr);
        p.setProperty ("Value", 0.5, nullptr);
        parameters.addChild (p, -1, nullptr);
    }

    root.addChild (parameters, -1, nullptr);
    return root;
}

// Counts by alpha and not by colour, so an opaque black pixel counts too and an image without
// transparency counts in full.
int countBrightPixels (const juce::Image& image)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                ++n;

    return n;
}
} // namespace

TEST (ParameterPopup, ARootWithoutParametersShowsTheEmptyText)
{
    GraphRig rig (rootWithParameters (0));
    ParameterPopup popup (rig.network);

    EXPECT_EQ (popup.getName(), "net Parameters");
    EXPECT_EQ (popup.getNumSliders(), 0);
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (0, 0, 256, 96));
    EXPECT_GT (countBrightPixels (paint (popup)), 50);   // "No parameters available"
}

TEST (ParameterPopup, FiveParametersGetFiveKnobsSideBySide)
{
    GraphRig rig (rootWithParameters (5));
    ParameterPopup popup (rig.network);

    ASSERT_EQ (popup.getNumSliders(), 5);
    EXPECT_EQ (popup.getWidth(), 640);
    EXPECT_EQ (popup.getHeight(), 96);

    for (int i = 0; i < 5; ++i)
    {
        // Knob 3, for example, starts at x = 384. The 10 above, the 76 of the knob and 10 below
        // make up the height of 96.
        EXPECT_EQ (popup.getSlider (i)->getBounds(), juce::Rectangle<int> (i * 128, 10, 128, 76)) << i;
        EXPECT_EQ (popup.getSlider (i)->getName(), "P" + juce::String (i));
    }

    EXPECT_EQ (countBrightPixels (paint (popup)) > 0, true);
}

TEST (ParameterPopup, AddingARootParameterRebuildsItShortlyAfterwards)
{
    GraphRig rig (rootWithParameters (2));
    ParameterPopup popup (rig.network);
    ASSERT_EQ (popup.getNumSliders(), 2);

    auto parameters = rig.network->getRootNode()->getValueTree().getChildWithName ("Parameters");
    // A tree can have only one parent, so the parameter is copied, and it gets its own ID before
    // listeners see it.
    auto p = parameters.getChild (0).createCopy();
    p.setProperty ("ID", "P2", nullptr);
    parameters.addChild (p, -1, nullptr);

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return popup.getNumSliders() == 3; }));
    EXPECT_EQ (popup.getWidth(), 3 * 128);
}

TEST (ParameterPopup, EmptiesItselfWhenTheNetworkIsGone)
{
    // Held by pointer so that the network can go while the popup still lives. The raw network
    // pointer is dead after the reset.
    auto holder = std::make_unique<nettest::TestNetworkHolder>();
    auto* network = holder->getOrCreate (makeNetwork ("net", rootWithParameters (3)));
    ParameterPopup popup (network);
    ASSERT_EQ (popup.getNumSliders(), 3);

    holder = nullptr;
    popup.timerCallback();
    EXPECT_EQ (popup.getNumSliders(), 0);
}
