/*
 * Turns the document's selections into one rounded path and paints it, followed by boxes around
 * the search results. The path is kept in document coordinates and rebuilt by updateSelections(),
 * which also runs on a new view transform or a fold change. Painting just reads it, so changed
 * selections need that call first, whereas search results are fetched afresh at each paint.
 */
#include "ui/code_editor/editor/HighlightComponent.h"
#include "ui/code_editor/editor/ViewScale.h"

namespace mcl
{

HighlightComponent::HighlightComponent (TextDocument& d)
    : document (d)
{
    document.addFoldListener (this);
    setInterceptsMouseClicks (false, false);
}

HighlightComponent::~HighlightComponent()
{
    document.removeFoldListener (this);
}

void HighlightComponent::setViewTransform (const juce::AffineTransform& t)
{
    viewTransform = t;
    updateSelections();
}

void HighlightComponent::updateSelections()
{
    outline.clear();

    for (const auto& s : document.getSelections())
        outline.addPath (getOutlinePath (document, s));

    repaint (outline.getBounds().getSmallestIntegerContainer());
}

// Walks down the right-hand ends of the rows and back up the left-hand starts, giving one closed
// shape. Both loops index the two edge lists with the same i, so lists that differ in length yield
// an empty path.
juce::Path HighlightComponent::getOutlinePath (const TextDocument& doc, const Selection& s)
{
    juce::Path p;

    if (s.isCollapsed())
        return p;

    auto top = doc.getUnderlines (s, TextDocument::Metric::top);
    auto bottom = doc.getUnderlines (s, TextDocument::Metric::baseline);

    if (top.isEmpty() || bottom.size() != top.size())
        return p;

    float y = 0.0f;
    bool first = true;

    for (int i = 0; i < top.size(); ++i)
    {
        // y never decreases on the way down, so overlapping rows share an edge: with rows from 20
        // to 40 and from 38 to 60, the steps are 19, 39, 39 (not 37) and 59.
        auto y1 = juce::jmax (top[i].getEndY() - 1.0f, first ? 0.0f : y);

        if (first)
            p.startNewSubPath (top[i].getEndX(), juce::jmax (0.0f, y1));
        else
            p.lineTo (top[i].getEndX(), y1);

        first = false;
        y = juce::jmax (bottom[i].getEndY() - 1.0f, y1);
        p.lineTo (bottom[i].getEndX(), y);
    }

    for (int i = top.size(); --i >= 0;)
    {
        auto y2 = juce::jmin (bottom[i].getStartY() - 1.0f, y);
        p.lineTo (bottom[i].getStartX(), y2);
        y = juce::jmin (top[i].getStartY() - 1.0f, y2);
        p.lineTo (top[i].getStartX(), y);
    }

    p.closeSubPath();
    return p.createPathWithRoundedCorners (2.0f);
}

void HighlightComponent::paintHighlight (juce::Graphics& g)
{
    auto c = (getParentComponent() != nullptr ? getParentComponent()->findColour (juce::CodeEditorComponent::highlightColourId)
                                              : juce::Colour (0xFF606060)).withAlpha (0.6f);
    auto b = outline.getBounds();
    g.setGradientFill (juce::ColourGradient (c, 0.0f, b.getY(), c.darker (0.05f), 0.0f, b.getBottom(), false));
    g.fillPath (outline);

    auto scale = getViewScale (viewTransform);
    g.setColour (juce::Colour (0xFF959595).withAlpha (0.2f));
    // Dividing by the view scale offsets the zoom: at scale 2 the line is 0.5 units thick.
    g.strokePath (outline, juce::PathStrokeType (scale > 0.0f ? 1.0f / scale : 1.0f));

    for (const auto& r : document.getSearchResults())
    {
        for (auto rect : document.getSelectionArea (r, {}))
        {
            auto h = rect.getHeight() * 0.85f;
            juce::Rectangle<float> box (rect.getX() - 2.0f, rect.getY() + 0.05f * h - 2.0f,
                                        juce::jmax (rect.getWidth() + 4.0f, 0.0f), juce::jmax (h + 4.0f, 0.0f));
            g.setColour (juce::Colours::white.withAlpha (0.2f));
            g.fillRoundedRectangle (box, 2.0f);
            g.setColour (juce::Colour (0xFFFF0000).withAlpha (0.4f));
            g.drawRoundedRectangle (box, 2.0f, 1.0f);
        }
    }
}

} // namespace mcl
