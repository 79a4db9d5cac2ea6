#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lattix::analyse::ui
{

/** The colours the analyser displays share: a dark grey background, a translucent white fill
    and white lines; transparent for any other id.
*/
struct AnalyserColours
{
    static juce::Colour get (int colourId) noexcept
    {
        switch (colourId)
        {
            case 12:    return juce::Colour (0xff333333);
            case 13:    return juce::Colours::white.withAlpha (0.7f);
            case 14:    return juce::Colours::white;
            default:    return juce::Colours::transparentBlack;
        }
    }
};

} // namespace lattix::analyse::ui
