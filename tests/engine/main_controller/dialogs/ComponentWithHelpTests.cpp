/*
 * Drives the help mode that a handler shares among its registered components, and checks it
 * through repaint counts, pixels and recorded calls. Constructing a HelpfulComponent registers it
 * with the handler; toggling the handler then repaints it, makes paintHelp() draw over its content
 * and lets openHelp() reach showHelp(). The later tests take either side away, the handler or a
 * component, while the other lives on.
 */
#include "engine/main_controller/dialogs/ComponentWithHelp.h"
#include "tests/engine/main_controller/support/DialogsTestComponents.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
    struct RecordingHandler  : public ComponentWithHelp::GlobalHandler
    {
        // Only stores the pointer, so a test can compare identities without any help window
        // opening.
        void showHelp (ComponentWithHelp* c) override   { shown.add (c); }

        juce::Array<ComponentWithHelp*> shown;
    };

    struct HelpfulComponent  : public juce::Component,
                               public ComponentWithHelp
    {
        explicit HelpfulComponent (GlobalHandler* h) : ComponentWithHelp (h)   { setSize (100, 60); }

        juce::String getHelpText() const override   { return "Turns the volume."; }

        void paint (juce::Graphics& g) override
        {
            // The opaque white base makes any overlay visible in a snapshot: a pixel that is still
            // white was not drawn over.
            g.fillAll (juce::Colours::white);
            paintHelp (g);
        }
    };

    // Returns the pixel at (50, 30), the middle of the 100 x 60 component where the icon goes, and
    // writes the one at (2, 2), which shows the dimming alone, to corner.
    juce::Colour centreAndCorner (HelpfulComponent& c, juce::Colour* corner)
    {
        const auto image = c.createComponentSnapshot (c.getLocalBounds());
        *corner = image.getPixelAt (2, 2);
        return image.getPixelAt (50, 30);
    }
}

TEST (ComponentWithHelp, ToggleSwitchesOverlayAndRepaintsEachRegisteredComponent)
{
    RecordingHandler handler;
    HelpfulComponent a (&handler), b (&handler);
    auto& repaintsA = orvo::testing::countRepaints (a);
    auto& repaintsB = orvo::testing::countRepaints (b);

    juce::Colour corner;
    EXPECT_EQ (centreAndCorner (a, &corner), juce::Colours::white);

    handler.toggleHelp();
    EXPECT_TRUE (handler.isHelpEnabled());
    EXPECT_EQ (repaintsA.count, 1);
    EXPECT_EQ (repaintsB.count, 1);

    const auto centre = centreAndCorner (a, &corner);
    // White has brightness 1.0, so half dimming gives about 0.5; the tolerance covers 8-bit
    // rounding, as 127 / 255 is 0.498 and 128 / 255 is 0.502.
    EXPECT_NEAR (corner.getBrightness(), 0.5f, 0.01f) << "the component is dimmed by half";
    EXPECT_NE (centre, corner) << "the help icon is drawn in the middle";

    handler.toggleHelp();
    EXPECT_FALSE (handler.isHelpEnabled());
    // The counts add up over the test, so 2 means one more repaint for switching off.
    EXPECT_EQ (repaintsA.count, 2);
    EXPECT_EQ (repaintsB.count, 2);
    EXPECT_EQ (centreAndCorner (a, &corner), juce::Colours::white);
    EXPECT_EQ (corner, juce::Colours::white);
}

TEST (ComponentWithHelp, OpenHelpAsksHandlerOnlyWhileHelpIsOn)
{
    RecordingHandler handler;
    HelpfulComponent c (&handler);

    c.openHelp();
    EXPECT_TRUE (handler.shown.isEmpty());

    handler.toggleHelp();
    c.openHelp();
    ASSERT_EQ (handler.shown.size(), 1);
    EXPECT_EQ (handler.shown[0], &c);
}

TEST (ComponentWithHelp, ComponentWhoseHandlerIsGonePaintsNoOverlayAndIgnoresOpenHelp)
{
    auto handler = std::make_unique<RecordingHandler>();
    HelpfulComponent c (handler.get());
    handler->toggleHelp();
    // The handler goes while help is still on, so a component that remembered the old state or
    // used the old pointer would show it in the calls below.
    handler.reset();

    c.openHelp();

    juce::Colour corner;
    EXPECT_EQ (centreAndCorner (c, &corner), juce::Colours::white);
    EXPECT_EQ (corner, juce::Colours::white);
}

TEST (ComponentWithHelp, RegisteringTwiceKeepsOneEntryAndDeletedComponentsAreSkipped)
{
    RecordingHandler handler;
    HelpfulComponent c (&handler);
    auto& repaints = orvo::testing::countRepaints (c);

    // The constructor has registered c already, so this is the second registration. With two
    // entries, the single deregistration below would leave one behind and the toggle would count a
    // repaint.
    handler.registerComponent (&c);
    handler.deregisterComponent (&c);
    handler.toggleHelp();
    EXPECT_EQ (repaints.count, 0) << "one deregistration removes the only entry";

    {
        HelpfulComponent gone (&handler);
    }

    handler.toggleHelp();  // must not reach the deleted component
    SUCCEED();
}

} // namespace orvo
