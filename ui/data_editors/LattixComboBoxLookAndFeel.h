#pragma once

#include "ui/data_editors/PopupLookAndFeel.h"

namespace orvo
{

/** The combo boxes of the node-graph editor: a dark rounded box with a small arrow. Its dark
    background is the standard background of the node-graph editor's components.
*/
class LattixComboBoxLookAndFeel  : public PopupLookAndFeel
{
public:
    /** Fills 0xff262626 with a 1-px 0xff060609 outline; rounded with a corner of half the
        smaller side.
    */
    static void drawDarkBackground (juce::Graphics& g, juce::Rectangle<float> area, bool rounded);

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;

    juce::Label* createComboBoxTextBox (juce::ComboBox& box) override;
};

} // namespace orvo
