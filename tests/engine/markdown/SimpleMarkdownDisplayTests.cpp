/*
 * Checks how the display sizes its scrolled content, paints its background and reacts to clicks on
 * links. The display passes text to its renderer and shows it in a component inside a viewport, so
 * the tests set a size and text, then inspect that component or the renderer. Clicks are sent
 * straight to the content component, and the renderer's Markdown source shows whether a new page
 * was loaded.
 */
#include "engine/markdown/SimpleMarkdownDisplay.h"

#include "engine/markdown/MarkdownElements.h"

#include <gtest/gtest.h>

namespace orvo
{

TEST (SimpleMarkdownDisplay, ResizeToFitMakesItOnePixelTallerThanTheTextAndUsesTheFullWidth)
{
    // Declared before the components, so it is destroyed after them and JUCE's GUI stays
    // initialised for their whole life.
    const juce::ScopedJuceInitialiser_GUI gui;
    SimpleMarkdownDisplay d;
    d.resizeToFit = true;
    d.setSize (200, 10);
    d.setText ("first line\nsecond line\nthird line");

    MarkdownRenderer reference ("");
    reference.setNewText ("first line\nsecond line\nthird line");
    // The cast drops the fraction and the added pixel makes up for it: a height of 71.4 gives 72,
    // and so does exactly 71.
    const auto expected = (int) reference.getHeightForWidth (200.0f) + 1;

    EXPECT_EQ (d.getHeight(), expected);
    EXPECT_EQ (d.viewport.getViewedComponent()->getWidth(), 200);

    // Without it, the content leaves room for the scroll bar and the display keeps its size.
    SimpleMarkdownDisplay scrolling;
    scrolling.setSize (200, 10);
    scrolling.setText ("first line\nsecond line\nthird line");
    EXPECT_EQ (scrolling.getHeight(), 10);
    // The 13 px are kept free for the scroll bar, which leaves 187 for the content.
    EXPECT_EQ (scrolling.viewport.getViewedComponent()->getWidth(), 200 - 13);
    EXPECT_GT (scrolling.viewport.getViewedComponent()->getHeight(), 10);
}

TEST (SimpleMarkdownDisplay, AnEmptyAreaKeepsTheContentAsItWas)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    SimpleMarkdownDisplay d;
    d.setSize (150, 80);
    d.setText ("text");
    const auto before = d.viewport.getViewedComponent()->getBounds();

    d.setSize (0, 80);
    EXPECT_EQ (d.viewport.getViewedComponent()->getBounds(), before);
    d.setSize (150, 0);
    EXPECT_EQ (d.viewport.getViewedComponent()->getBounds(), before);
}

TEST (SimpleMarkdownDisplay, PaintsItsBackgroundOnlyWhenItHasOne)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    for (const auto colour : { juce::Colours::transparentBlack, juce::Colours::blue })
    {
        juce::Component parent;
        parent.setSize (100, 50);
        SimpleMarkdownDisplay d;
        d.backgroundColour = colour;
        parent.addAndMakeVisible (d);
        d.setBounds (parent.getLocalBounds());

        juce::Image image (juce::Image::ARGB, 100, 50, true);
        {
            juce::Graphics g (image);
            // Green lies underneath, so it shows through where the display paints nothing.
            g.fillAll (juce::Colours::green);
            parent.paintEntireComponent (g, true);
        }

        EXPECT_EQ (image.getPixelAt (50, 40), colour.isTransparent() ? juce::Colours::green : juce::Colours::blue);
        parent.removeChildComponent (&d);
    }
}

namespace
{
    struct NextPageResolver  : public MarkdownParser::LinkResolver
    {
        // Serves a single page, "/next"; other links get an empty string.
        juce::String getContent (const MarkdownLink& link) override
        {
            return link.toString (MarkdownLink::Format::UrlWithAnchor) == "/next" ? "# Next page" : juce::String();
        }

        LinkResolver* clone (MarkdownParser*) const override   { return new NextPageResolver(); }
        juce::Identifier getId() const override                 { return "NextPageResolver"; }
        int getPriority() const override                        { return 1000; }
    };
}

TEST (SimpleMarkdownDisplay, OnlyALeftClickOnALinkFollowsIt)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    SimpleMarkdownDisplay d;
    d.renderer.setLinkResolver (new NextPageResolver());
    d.setSize (300, 200);
    d.setText ("Go to the [next page](/next) now.");

    auto* content = d.viewport.getViewedComponent();
    const auto bounds = content->getLocalBounds().toFloat();

    // Searches row by row for the first pixel the renderer reports as a link, so the test need not
    // know where the text falls. A negative x means none was found yet and keeps both loops going.
    juce::Point<int> onLink { -1, -1 };

    for (int y = 0; y < content->getHeight() && onLink.x < 0; ++y)
        for (int x = 0; x < content->getWidth() && onLink.x < 0; ++x)
            if (d.renderer.getHyperLinkForPosition ({ x, y }, bounds).valid)
                onLink = { x, y };

    ASSERT_GE (onLink.x, 0);

    const auto clickWith = [&] (juce::ModifierKeys::Flags button)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        content->mouseDown (juce::MouseEvent (source, onLink.toFloat(), juce::ModifierKeys (button), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                              content, content, now, onLink.toFloat(), now, 1, false));
    };

    // The left click comes last because it replaces the page, after which the link is gone.
    clickWith (juce::ModifierKeys::rightButtonModifier);
    clickWith (juce::ModifierKeys::middleButtonModifier);
    EXPECT_EQ (d.renderer.getMarkdownCode(), "Go to the [next page](/next) now.");

    clickWith (juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (d.renderer.getMarkdownCode(), "# Next page");
    EXPECT_TRUE (d.renderer.canNavigate (true));
    // Runs the message loop briefly while the display still exists, so that messages posted by the
    // click can be delivered before it is destroyed.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

} // namespace orvo
