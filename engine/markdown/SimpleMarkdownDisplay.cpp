/*
 * Shows markdown by letting a viewport scroll an inner component that the renderer draws into. New
 * text goes to the renderer first, then resized() lays it out at the content's width and gives the
 * content the resulting height. Drawing and mouse handling pass the renderer the same content
 * bounds, so links are hit where they are drawn.
 */
#include "engine/markdown/SimpleMarkdownDisplay.h"

namespace orvo
{

SimpleMarkdownDisplay::SimpleMarkdownDisplay()
    : renderer (juce::String()),
      content (*this)
{
    // False keeps ownership here: content is a member, and the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);
    viewport.setScrollOnDragEnabled (true);
    viewport.setScrollBarsShown (true, false, false, false);
    fader.addScrollBarToAnimate (viewport.getVerticalScrollBar());
    viewport.setScrollBarThickness (13);
}

SimpleMarkdownDisplay::~SimpleMarkdownDisplay()
{
    // The viewport must not reach the content after the content is gone.
    viewport.setViewedComponent (nullptr, false);
}

void SimpleMarkdownDisplay::setText (const juce::String& markdownText)
{
    renderer.setNewText (markdownText);
    renderer.setTargetComponent (&content);

    if (resizeToFit)
    {
        const auto h = renderer.getHeightForWidth ((float) getWidth(), true);
        setSize (getWidth(), (int) h + 1);
    }

    // setSize calls resized() only when the size changes, but new text needs a new layout even at
    // the same size.
    resized();
    renderer.updateCreatedComponents();
    content.repaint();
}

float SimpleMarkdownDisplay::getHeightForWidth (float width)
{
    // With width 300 and margin 10 the text is laid out at 280; a text height of 120.4 then gives
    // 121 + 20 + 1 = 142.
    const auto contentWidth = juce::jmax (0.0f, width - 2.0f * (float) margin);
    return std::ceil (renderer.getHeightForWidth (contentWidth, true)) + 2.0f * (float) margin + 1.0f;
}

void SimpleMarkdownDisplay::paint (juce::Graphics& g)
{
    if (! backgroundColour.isTransparent())
        g.fillAll (backgroundColour);
}

void SimpleMarkdownDisplay::resized()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto area = getLocalBounds();
    viewport.setBounds (area.getX() + margin, area.getY() + margin,
                        juce::jmax (0, area.getWidth() - 2 * margin),
                        juce::jmax (0, area.getHeight() - 2 * margin));

    // Without resizeToFit a strip is kept free for the scroll bar: a viewport 280 wide leaves 267
    // for the text.
    const auto w = resizeToFit ? viewport.getWidth() : viewport.getWidth() - viewport.getScrollBarThickness();
    totalHeight = renderer.getHeightForWidth ((float) juce::jmax (0, w), true);
    content.setSize (juce::jmax (0, w), (int) std::ceil (totalHeight));
    repaint();
}

void SimpleMarkdownDisplay::InternalComp::paint (juce::Graphics& g)
{
    display.renderer.draw (g, getLocalBounds().toFloat());
}

void SimpleMarkdownDisplay::InternalComp::mouseMove (const juce::MouseEvent& e)
{
    const auto overLink = display.renderer.getHyperLinkForEvent (e, getLocalBounds().toFloat()).valid;
    setMouseCursor (overLink ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void SimpleMarkdownDisplay::InternalComp::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        display.renderer.navigateFromMouse (e, getLocalBounds().toFloat(), {});
}

} // namespace orvo
