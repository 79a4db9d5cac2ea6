#pragma once

#include "ui/data_editors/PopupLookAndFeel.h"

namespace orvo
{

/** The headers of the table lists: flat grey columns with their names, no header background. */
class TableHeaderLookAndFeel  : public PopupLookAndFeel
{
public:
    TableHeaderLookAndFeel();

    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override {}

    void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;

    juce::Font headerFont;
    juce::Colour headerBackgroundColour { 0xff474747 };
    juce::Colour headerTextColour { 0xa2ffffff };
};

} // namespace orvo
