#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The provider of named vector icons for panels and editors.

    This part holds what every icon factory shares: fitting an icon into a rectangle or a
    component without distortion, and the records of a factory's description and key-mapping
    lists, whose ids are the icon names in the lower-case link form of the documentation.
*/
class PathFactory
{
public:
    /** An icon id with a text that describes it. */
    struct Description
    {
        Description() = default;

        /** The id is the name in its link form ("Low Pass (12dB)" gives "low-pass-12db"). */
        Description (const juce::String& name, const juce::String& descriptionText);

        juce::String id;
        juce::String description;
    };

    /** An icon id with the key press that triggers its action. */
    struct KeyMapping
    {
        KeyMapping() = default;

        /** The id as for Description; a key press of the code and modifier flags, without text. */
        KeyMapping (const juce::String& name, int keyCode, int modifierFlags);

        juce::String id;
        juce::KeyPress key;
    };

    //==============================================================================
    /** Scales the path into the area keeping its proportions, when isValidPathArea() holds;
        returns whether it did (otherwise the path is left as it is).
    */
    static bool scalePath (juce::Path& path, juce::Rectangle<float> area);

    /** scalePath() into the component's local bounds reduced by the padding on every side. */
    static bool scalePathToComponent (juce::Path& path, const juce::Component* component, float padding);

    /** True when the path's bounds are finite, non-subnormal numbers, and the area is made of
        such numbers and has a width and a height above 0.
    */
    static bool isValidPathArea (const juce::Path& path, juce::Rectangle<float> area);
};

} // namespace orvo
