#pragma once

#include "ui/code_editor/document/TextDocument.h"
#include "ui/code_editor/editor/TooltipWithArea.h"

namespace mcl
{

/** A reported problem ("Line 12, column 5: unexpected token") marked in the text.

    It finds the text the report points at, keeps that range while the text is edited, draws a
    zig-zag underline below it and answers tooltip queries with the report's message.
*/
class ErrorMarker
{
public:
    ErrorMarker (TextDocument& doc, const juce::String& report, int isWarning);

    void updateRectangles();
    void paint (juce::Graphics& g, const juce::AffineTransform& viewTransform, juce::Colour colour) const;
    TooltipWithArea::Data getTooltip (const juce::AffineTransform& viewTransform, juce::Point<float> position) const;
    Selection getSelection() const;

    bool wholeLine = false;
    TextDocument& document;
    juce::CodeDocument::Position start, end;
    juce::Rectangle<float> area;
    juce::Array<juce::Line<float>> underlines;
    juce::String message;
    int isWarning = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ErrorMarker)
};

} // namespace mcl
