#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The layout of a slider's modulation hover popup: one drag area per connected source, the
    label area, the margin around them, the drag direction and the mouse sensitivity. A
    scripted look-and-feel may give it as JSON.
*/
struct ModulatorDragData
{
    enum Direction
    {
        Horizontal = 2,
        Vertical = 3,
        Diagonal = 7
    };

    /** Reads the JSON form; a value that is not an object changes nothing. */
    void fromJSON (const juce::var& obj);

    static constexpr float minSensitivity = 0.01f;
    static constexpr float maxSensitivity = 100.0f;

    /** The largest coordinate, size or margin read from JSON: far beyond any screen, yet sums
        and unions of a few of them stay inside the int range.
    */
    static constexpr int maxCoordinate = 1 << 20;

    juce::Array<juce::Rectangle<int>> dragAreas;
    juce::Rectangle<int> labelArea;
    int margin = 10;
    int dragDirection = Diagonal;
    float mouseSensitivity = 1.0f;
};

/** What the hover popup's look-and-feel draws for the label or for one row. */
struct HoverPopupItemData
{
    juce::Rectangle<float> area;
    int sourceIndex = -1;
    juce::String sourceName;
    juce::String targetId;
    juce::String valueText;
    double minimum = 0.0;
    double maximum = 1.0;
    float value = 0.0f;
    int mode = 0;
    bool hovered = false;
    bool pressed = false;
};

} // namespace orvo
