#pragma once

#include "ui/data_editors/TableEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The look of an envelope curve laid over a sample's waveform: the background stays clear
    so that the waveform shows through, the curve is filled and outlined in the editor's fill
    and line colours, and the points are small rings in the line colour.
*/
class EnvelopeLaf  : public juce::LookAndFeel_V3,
                     public TableEditor::LookAndFeelMethods
{
public:
    void drawTableBackground (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, double rulerPosition) override;
    void drawTablePath (juce::Graphics& g, TableEditor& te, juce::Path& p, juce::Rectangle<float> area, float lineThickness) override;
    void drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> pointArea, bool isEdge, bool isHover, bool isDragged) override;
};

} // namespace orvo
