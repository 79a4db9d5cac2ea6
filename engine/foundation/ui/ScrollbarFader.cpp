/*
 * Shows a group of scroll bars at full opacity while they move, then fades them together. A
 * movement or startFadeOut() restarts one timer that serves both phases: first a single rest
 * interval, then short fade steps, with fadeRunning telling them apart. The bars are held by
 * references that turn null on deletion, so each use checks them.
 */
#include "engine/foundation/ui/ScrollbarFader.h"

namespace orvo
{

void ScrollbarFader::Laf::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                         bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                         bool isMouseOver, bool isMouseDown)
{
    g.setColour (trackColour);
    g.fillRect (x, y, width, height);

    const auto thumbAlpha = isMouseDown ? 0.5f : (isMouseOver ? 0.4f : 0.3f);
    g.setColour (juce::Colours::white.withAlpha (thumbAlpha));

    auto thumb = isScrollbarVertical
                   ? juce::Rectangle<int> (x, y + juce::jmin (height, thumbStartPosition), width, juce::jmax (thumbSize, 0))
                   : juce::Rectangle<int> (x + juce::jmin (width, thumbStartPosition), y, juce::jmax (thumbSize, 0), height);

    // A vertical thumb of 16 x 60 gets an inset of 4 and becomes 8 x 52, with a corner radius of
    // 4.
    const auto inset = thumb.getWidth() > 10 ? 4 : 2;
    thumb = { thumb.getX() + inset,
              thumb.getY() + inset,
              juce::jmax (0, thumb.getWidth() - 2 * inset),
              juce::jmax (0, thumb.getHeight() - 2 * inset) };

    const auto area = thumb.toFloat();
    g.fillRoundedRectangle (area, juce::jmin (area.getWidth(), area.getHeight()) * 0.5f);
}

//==============================================================================
ScrollbarFader::~ScrollbarFader()
{
    stopTimer();

    for (auto& bar : scrollbars)
    {
        if (auto* b = bar.getComponent())
        {
            b->removeListener (this);
            // A bar that outlives the fader must not go on using its laf.
            b->setLookAndFeel (nullptr);
        }
    }
}

void ScrollbarFader::addScrollBarToAnimate (juce::ScrollBar& scrollBar)
{
    scrollBar.addListener (this);
    scrollBar.setLookAndFeel (&laf);
    scrollbars.add (&scrollBar);
}

void ScrollbarFader::startFadeOut()
{
    showAllAndRestartRest();
}

void ScrollbarFader::scrollBarMoved (juce::ScrollBar* scrollBar, double)
{
    // A bar that already shows its whole range has nothing to scroll, so it wakes no one.
    if (scrollBar == nullptr || scrollBar->getCurrentRange() == scrollBar->getRangeLimit())
        return;

    scrollBar->setAlpha (1.0f);
    showAllAndRestartRest();
}

void ScrollbarFader::showAllAndRestartRest()
{
    for (auto& bar : scrollbars)
        if (auto* b = bar.getComponent())
            b->setAlpha (1.0f);

    // Clearing the flag turns a fade in progress back into a full rest.
    fadeRunning = false;
    startTimer (restIntervalMs);
}

void ScrollbarFader::timerCallback()
{
    // The first tick after the rest switches to the fade interval and already takes the first step
    // below.
    if (! fadeRunning)
    {
        fadeRunning = true;
        startTimer (fadeIntervalMs);
    }

    auto* first = scrollbars.isEmpty() ? nullptr : scrollbars.getReference (0).getComponent();

    if (first == nullptr)
        return;

    // The first bar sets the pace: all bars receive its alpha less one step, held at minimumAlpha,
    // which ends the fade.
    const auto alpha = juce::jmax (minimumAlpha, first->getAlpha() - fadeStep);

    for (auto& bar : scrollbars)
        if (auto* b = bar.getComponent())
            b->setAlpha (alpha);

    if (alpha <= minimumAlpha)
    {
        fadeRunning = false;
        stopTimer();
    }
}

} // namespace orvo
