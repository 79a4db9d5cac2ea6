/*
 * Shows a blend position as a ball on a rail, with the blended value as text. The timer asks for a
 * repaint when one of the three polled parameters has changed, and paint works out geometry and
 * text afresh from the current size and values, so no layout is stored between calls.
 */
#include "lattix/nodes/control/BlendEditor.h"

namespace lattix::control
{

blend_editor::blend_editor (orvo::PooledUIUpdater* updater)
    : SimpleTimer (updater)
{
    setWatchedParameters ({ 0, 1, 2 });
    layoutKind = columnLayoutKind;
    setSize (defaultWidth, defaultHeight);
}

blend_editor::~blend_editor()
{
    stop();
}

void blend_editor::timerCallback()
{
    if (pollParameters())
        repaint();
}

void blend_editor::updateSize()
{
    if (isCompact())
        setSize (compactWidth, compactHeight);
}

blend_editor::Layout blend_editor::getLayout() const
{
    const auto b = getLocalBounds();
    const auto x = (float) b.getX(), y = (float) b.getY(), w = (float) b.getWidth(), h = (float) b.getHeight();
    // Maps 0 to 1 onto -1 to 1, so that 0.5 leaves the ball in the middle of the rail.
    const auto e = (float) (2.0 * getWatchedValue (0) - 1.0);
    Layout l;

    if (isCompact())
    {
        const auto t = (float) juce::jmin (b.getHeight(), 2 * getHeight() / 3);
        l.top = { x, y, w, h - t };
        // The limits at 0 keep the rail from getting a negative size when the component is smaller
        // than its margins.
        l.rail = { x + 12.0f, y + h - t + 10.0f, juce::jmax (0.0f, w - 24.0f), juce::jmax (0.0f, t - 20.0f) };
    }
    else
    {
        const auto t = (float) juce::jmin (b.getWidth(), 2 * getWidth() / 3);
        l.rail = { x + w - t + 40.0f, y + 15.0f, juce::jmax (0.0f, t - 80.0f), juce::jmax (0.0f, h - 30.0f) };
    }

    const auto inner = juce::Rectangle<float> (l.rail.getX() + 4.0f, l.rail.getY() + 4.0f,
                                               juce::jmax (0.0f, l.rail.getWidth() - 8.0f), juce::jmax (0.0f, l.rail.getHeight() - 8.0f));
    // Half the free length of the rail, signed by e. At 224 x 50 the inner rail is 61 x 12, so the
    // ball, 12 wide, moves up to 24.5 to either side of the middle and just touches both ends.
    const auto offset = 0.5f * std::abs (inner.getWidth() - inner.getHeight()) * e;

    if (isCompact())
    {
        l.ball = { inner.getX(), inner.getY() + (inner.getHeight() - inner.getWidth()) * 0.5f + offset, inner.getWidth(), inner.getWidth() };
        l.text = l.top;
    }
    else
    {
        l.ball = { inner.getX() + (inner.getWidth() - inner.getHeight()) * 0.5f + offset, inner.getY(), inner.getHeight(), inner.getHeight() };
        l.text = inner.withY (inner.getY() + 20.0f);
    }

    return l;
}

juce::String blend_editor::getValueText() const
{
    const auto a = getWatchedValue (0);
    // With a = 0.25 and the values 10 and 20 this is 7.5 + 5, shown as 12.50.
    return juce::String ((1.0 - a) * getWatchedValue (1) + a * getWatchedValue (2), 2);
}

void blend_editor::paint (juce::Graphics& g)
{
    const auto l = getLayout();
    const auto colour = getControlColour();

    if (isCompact())
        drawDarkBackground (g, l.top, false);

    drawDarkBackground (g, l.rail, true);

    g.setColour (colour);
    g.fillEllipse (l.ball);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (getValueText(), l.text, juce::Justification::centred, true);
}

} // namespace lattix::control
