#include "engine/main_controller/dialogs/TooltipBar.h"
#include "tests/engine/main_controller/support/DialogsTestComponents.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
    struct ControlWithTooltip  : public juce::Component,
                                 public juce::SettableTooltipClient
    {
        void paint (juce::Graphics& g) override     { g.fillAll (juce::Colours::darkblue); }
    };

    /** Moves the mouse inside a window the way the window system's events do. */
    void moveMouse (juce::ComponentPeer& peer, juce::Point<float> positionInPeer)
    {
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, positionInPeer, {},
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    }
}

TEST (TooltipBar, TextStaysAboutOneSecondAfterTheMouseLeavesThenDisappears)
{
    TooltipBar bar;
    bar.setTooltip ("Gain");

    int polls = 0;

    while (bar.getCurrentText().isNotEmpty() && polls < 100)
    {
        bar.clearTooltip();
        ++polls;
    }

    // One poll starts the fade, then 30 steps of 0.1 (float rounding may need one more).
    EXPECT_GE (polls, 31);
    EXPECT_LE (polls, 32);
    EXPECT_TRUE (bar.getCurrentText().isEmpty());
}

TEST (TooltipBar, NewTooltipDuringFadeShowsAtOnceAtFullLevel)
{
    TooltipBar bar;
    bar.setTooltip ("Gain");

    for (int i = 0; i < 25; ++i)
        bar.clearTooltip();

    bar.setTooltip ("Pan");
    EXPECT_EQ (bar.getCurrentText(), "Pan");

    int polls = 0;

    while (bar.getCurrentText().isNotEmpty() && polls < 100)
    {
        bar.clearTooltip();
        ++polls;
    }

    EXPECT_GE (polls, 31) << "the fade starts over from the full level";
}

TEST (TooltipBar, RepaintsOnlyWhenTheShownTextChanges)
{
    struct Step { juce::String tooltip; int expectedRepaints; };
    const Step steps[] =
    {
        { "Gain", 1 },
        { "Gain", 1 },  // moving to another control with the same tooltip
        { "Pan",  2 },
        { {},     3 },  // an empty tooltip starts the fade
        { {},     4 },
    };

    TooltipBar bar;
    bar.setSize (300, 24);
    auto& repaints = orvo::testing::countRepaints (bar);

    for (const auto& s : steps)
    {
        bar.setTooltip (s.tooltip);
        EXPECT_EQ (repaints.count, s.expectedRepaints) << "after \"" << s.tooltip << "\"";
    }
}

TEST (TooltipBar, PaintsBarOnlyWhileTextIsShown)
{
    TooltipBar bar;
    bar.setSize (300, 24);

    const auto empty = bar.createComponentSnapshot (bar.getLocalBounds());
    EXPECT_TRUE (orvo::testing::isUniform (empty));
    EXPECT_EQ (empty.getPixelAt (150, 12).getAlpha(), 0);

    bar.setTooltip ("Gain");
    const auto shown = bar.createComponentSnapshot (bar.getLocalBounds());
    EXPECT_EQ (shown.getPixelAt (290, 2), juce::Colour (0xff383838));
    EXPECT_FALSE (orvo::testing::isUniform (shown));

    bar.setShowInfoIcon (false);
    const auto noIcon = bar.createComponentSnapshot (bar.getLocalBounds());
    // A point on the icon's ring, above the text.
    EXPECT_EQ (noIcon.getPixelAt (12, 5), juce::Colour (0xff383838));
    EXPECT_NE (shown.getPixelAt (12, 5), juce::Colour (0xff383838));
}

//==============================================================================
TEST (TooltipBarOnScreen, ShowsTooltipOfControlUnderMouseOnlyInsideModalBaseWindow)
{
    struct PlainWindow  : public juce::Component {};

    for (const bool insideModalWindow : { true, false })
    {
        SCOPED_TRACE (insideModalWindow ? "inside a modal base window" : "in a plain window");

        std::unique_ptr<juce::Component> window;

        if (insideModalWindow)
            window = std::make_unique<orvo::testing::TestModalWindow>();
        else
            window = std::make_unique<PlainWindow>();

        window->setSize (400, 200);

        ControlWithTooltip control;
        control.setTooltip ("Filter cutoff");
        control.setBounds (0, 0, 400, 150);
        window->addAndMakeVisible (control);

        TooltipBar bar;
        bar.setBounds (0, 170, 400, 30);
        window->addAndMakeVisible (bar);

        window->addToDesktop (0);
        window->setTopLeftPosition (100, 100);
        window->setVisible (true);
        orvo::testing::runMessageLoopFor (100);

        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        moveMouse (*peer, control.getBounds().getCentre().toFloat());

        // Ten polls of the bar are plenty to see the tooltip.
        const auto shown = orvo::testing::runMessageLoopUntil ([&bar] { return bar.getCurrentText().isNotEmpty(); },
                                                               10 * TooltipBar::pollIntervalMs);

        if (insideModalWindow)
        {
            EXPECT_TRUE (shown);
            EXPECT_EQ (bar.getCurrentText(), "Filter cutoff");

            const auto snapshot = window->createComponentSnapshot (window->getLocalBounds());
            EXPECT_FALSE (orvo::testing::isUniform (snapshot));
        }
        else
        {
            EXPECT_FALSE (shown);
        }

        moveMouse (*peer, { 1.0f, 199.0f });
        orvo::testing::runMessageLoopFor (50);
    }
}

} // namespace orvo
