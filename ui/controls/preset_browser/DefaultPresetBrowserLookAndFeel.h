#pragma once

#include "ui/data_editors/PresetBrowserLookAndFeelMethods.h"

namespace orvo
{

/** The preset browser's own look-and-feel: the default drawing of the browser's parts, with
    its text buttons drawn through the browser's button helpers. A scripted look-and-feel
    installed on the browser replaces it.
*/
class DefaultPresetBrowserLookAndFeel  : public juce::LookAndFeel_V3,
                                         public PresetBrowserLookAndFeelMethods
{
public:
    DefaultPresetBrowserLookAndFeel() = default;

    void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool) override
    {
        drawPresetBrowserButtonBackground (g, b);
    }

    void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool isHovered, bool isDown) override
    {
        drawPresetBrowserButtonText (g, b, isHovered, isDown);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DefaultPresetBrowserLookAndFeel)
};

} // namespace orvo
