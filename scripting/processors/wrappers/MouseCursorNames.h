#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo::ScriptCreatedComponentWrappers
{

/** The names by which scripts choose a standard mouse cursor: the names of JUCE's standard
    cursor types, in their order.
*/
struct MouseCursorNames
{
    /** The cursor of that name; an unknown name gives the normal cursor. */
    static juce::MouseCursor getStandardCursor (const juce::String& name)
    {
        const auto index = getNames().indexOf (name);

        if (index < 0)
            return juce::MouseCursor::NormalCursor;

        return (juce::MouseCursor::StandardCursorType) index;
    }

    static const juce::StringArray& getNames()
    {
        static const juce::StringArray names {
            "ParentCursor", "NoCursor", "NormalCursor", "WaitCursor", "IBeamCursor", "CrosshairCursor",
            "CopyingCursor", "PointingHandCursor", "DraggingHandCursor", "LeftRightResizeCursor",
            "UpDownResizeCursor", "UpDownLeftRightResizeCursor", "TopEdgeResizeCursor", "BottomEdgeResizeCursor",
            "LeftEdgeResizeCursor", "RightEdgeResizeCursor", "TopLeftCornerResizeCursor", "TopRightCornerResizeCursor",
            "BottomLeftCornerResizeCursor", "BottomRightCornerResizeCursor"
        };

        return names;
    }
};

} // namespace orvo::ScriptCreatedComponentWrappers
