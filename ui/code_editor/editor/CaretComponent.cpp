/*
 * Derives caret rectangles from the document's selections and paints them with a pulsing alpha. A
 * timer tick advances the phase and repaints small areas around the carets, while a new view
 * transform or restartBlink() repaints the whole component. Drawing and invalidating both use
 * getCaretRectangles(), so the refreshed areas match the places drawn.
 */
#include "ui/code_editor/editor/CaretComponent.h"

namespace mcl
{

CaretComponent::CaretComponent (const TextDocument& d)
    : document (d)
{
    setInterceptsMouseClicks (false, false);
    startTimerHz (20);
}

CaretComponent::~CaretComponent() = default;

void CaretComponent::setViewTransform (const juce::AffineTransform& t)
{
    viewTransform = t;
    repaint();
}

void CaretComponent::restartBlink()
{
    // Phase 0 gives an alpha of 0.5, so the caret is visible right after a restart.
    blinkPhase = 0.0f;
    repaint();
}

juce::Array<juce::Rectangle<float>> CaretComponent::getCaretRectangles() const
{
    juce::Array<juce::Rectangle<float>> result;
    const auto lineHeight = document.getFontHeight() * document.getLineSpacing();

    for (const auto& s : document.getSelections())
    {
        if (document.getFoldManager().isHidden (s.cursor.x))
            continue;

        auto g = document.getCharacterBounds (s.cursor, 2);
        auto x = g.getX() + (juce::jmin (g.getWidth(), 1.5f) - 1.5f) / 2.0f;
        auto y = g.getY() + (g.getHeight() - lineHeight) / 2.0f;

        // In a cursor x is the row and y the column. Behind column 0 the bar is centred on the
        // character's left edge: an edge at 80 puts it from 79.25 to 80.75. At column 0 it starts
        // at the edge instead.
        if (s.cursor.y != 0)
            x -= 0.75f;

        juce::Rectangle<float> r (x, y, 1.5f, lineHeight);
        auto mapped = juce::Parallelogram<float> (r).transformedBy (viewTransform).getBoundingBox();
        result.add (mapped.withY (mapped.getY() - 1.0f).withHeight (mapped.getHeight() + 2.0f));
    }

    return result;
}

float CaretComponent::getBlinkAlpha (float phase) const
{
    if (getTimerInterval() < 1)
        return 0.6f;

    // At 0.32 per tick and 20 ticks a second a cycle lasts about one second; the cut at 0.3 hides
    // the caret for a little over a third of it.
    auto x = std::sin (phase) * 0.5f + 0.5f;
    return x > 0.3f ? x : 0.0f;
}

void CaretComponent::paint (juce::Graphics& g)
{
    auto colour = getParentComponent() != nullptr ? getParentComponent()->findColour (juce::CaretComponent::caretColourId)
                                                  : juce::Colours::white;
    const bool singleCaret = document.getNumSelections() == 1 && document.getSelection (0).isCollapsed();
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixel = scale > 0.0f ? 1.0f / scale : 1.0f;

    for (auto r : getCaretRectangles())
    {
        g.setColour (colour.withAlpha (getBlinkAlpha (blinkPhase)));
        // Snaps to device pixels to keep the bar sharp: at scale 1.5 an x of 10.4 becomes 16 /
        // 1.5, about 10.67, and the bar is two device pixels wide.
        auto x = scale > 0.0f ? std::round (r.getX() * scale) / scale : r.getX();
        g.fillRect (juce::Rectangle<float> (x, r.getY(), 2.0f * pixel, r.getHeight()));

        if (singleCaret)
        {
            g.setColour (juce::Colours::white.withAlpha (0.04f));
            g.fillRect (juce::Rectangle<float> (0.0f, r.getY(), (float) juce::jmax (getWidth(), 0), r.getHeight()));
        }
    }
}

void CaretComponent::timerCallback()
{
    blinkPhase += 0.32f;

    for (auto r : getCaretRectangles())
    {
        // Converting a floating-point value outside the range of int is undefined, so carets far
        // outside the view are clamped first.
        auto clampInt = [] (double v) { return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), v); };
        auto x0 = clampInt (std::floor (r.getX()) - 3.0);
        auto y0 = clampInt (std::floor (r.getY()) - 3.0);
        auto w = clampInt (std::ceil (r.getRight()) - std::floor (r.getX()) + 6.0);
        auto h = clampInt (std::ceil (r.getBottom()) - std::floor (r.getY()) + 6.0);
        repaint (x0, y0, w, h);
    }
}

} // namespace mcl
