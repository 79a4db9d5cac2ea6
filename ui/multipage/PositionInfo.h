#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvo::multipage
{

/** The layout record of a dialog: its size, style sheet, close confirmation and whether its
    content scrolls. It is read from and written to the description's "LayoutData" object.
*/
struct PositionInfo
{
    /** Takes each property that the object holds; a missing one keeps the current value. */
    void fromVar (const juce::var& layoutData);

    /** A new object with the seven properties in their stored order. */
    juce::var toVar() const;

    /** A rectangle of width x height centred in the area, or the area when both are 0. */
    juce::Rectangle<int> getCentredBounds (juce::Rectangle<int> area) const;

    static inline const juce::Identifier dialogWidthKey { "DialogWidth" };
    static inline const juce::Identifier dialogHeightKey { "DialogHeight" };

    int width = 800;
    int height = 600;
    bool confirmClose = true;
    juce::String styleSheet { "Dark" };
    juce::String additionalStyle;
    juce::String closeMessage { "Do you want to close this popup?" };
    bool useViewport = true;
};

} // namespace orvo::multipage
