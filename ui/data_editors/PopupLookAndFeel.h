#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The interface's dark look of popup menus, menu bars, combo boxes and tooltips; the base of
    the dialog and global look-and-feels.
*/
class PopupLookAndFeel  : public juce::LookAndFeel_V3
{
public:
    PopupLookAndFeel();
    ~PopupLookAndFeel() override = default;

    using juce::LookAndFeel_V3::getComboBoxFont;

    void setComboBoxFont (juce::Font f)         { comboBoxFont = f; }
    juce::Font getComboBoxFont() const          { return comboBoxFont; }

protected:
    juce::Font comboBoxFont { 14.0f, juce::Font::bold };
};

} // namespace orvo
