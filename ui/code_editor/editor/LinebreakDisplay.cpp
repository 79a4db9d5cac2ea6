/*
 * Draws a faint return arrow beside each display line that wraps onto the next one. An edit of the
 * code document runs the callback set in the constructor, which repaints; setTransform() repaints
 * too, so the arrows follow scrolling and zooming. paint() asks the document which rows the clip
 * area covers and counts its arrows in numMarks.
 */
#include "ui/code_editor/editor/LinebreakDisplay.h"

namespace mcl
{

LinebreakDisplay::LinebreakDisplay (TextDocument& d)
    : LambdaCodeDocumentListener (d.getCodeDocument()), document (&d)
{
    setCallback ([this] { repaint(); });
    setInterceptsMouseClicks (false, false);
}

void LinebreakDisplay::paint (juce::Graphics& g)
{
    juce::Path arrow;
    arrow.startNewSubPath (10.0f, 0.0f);
    arrow.lineTo (10.0f, 6.0f);
    arrow.lineTo (3.0f, 6.0f);
    arrow = arrow.createPathWithRoundedCorners (2.0f);
    juce::Path stroked;
    juce::PathStrokeType (1.5f).createStrokedPath (stroked, arrow);
    stroked.addTriangle (0.0f, 6.0f, 4.0f, 3.5f, 4.0f, 8.5f);

    numMarks = 0;
    const auto w = (float) getWidth();
    g.setColour (juce::Colours::white.withAlpha (0.1f));

    // Only the rows in the painted area: walking every row made each repaint cost the document.
    const auto area = g.getClipBounds().toFloat().transformedBy (transform.inverted());
    const auto rows = document->getRowRangeIn (area.withX (0.0f));

    for (int i = rows.getStart(); i < rows.getEnd(); ++i)
    {
        auto y = document->getVerticalPosition (i, TextDocument::Metric::top);
        const auto n = document->getNumVisualLines (i);

        // A row laid out over n visual lines gets n - 1 arrows: three lines give two, an unwrapped
        // row none. Each step moves y down by one font height.
        for (int k = 0; k < n - 1; ++k)
        {
            auto box = juce::Parallelogram<float> (juce::Rectangle<float> (3.0f, y + 3.0f, juce::jmax (w - 6.0f, 0.0f), juce::jmax (w - 6.0f, 0.0f)))
                           .transformedBy (transform).getBoundingBox();

            if (! box.isEmpty())
            {
                auto p = stroked;
                p.applyTransform (p.getTransformToScaleToFit (box, true));
                g.fillPath (p);
            }

            ++numMarks;
            y += document->getFontHeight();
        }
    }
}

} // namespace mcl
