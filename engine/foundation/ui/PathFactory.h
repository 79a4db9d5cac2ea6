#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The provider of named vector icons for panels and editors.

    This part holds what every icon factory shares: fitting an icon into a rectangle or a
    component without distortion, and the records of a factory's description and key-mapping
    lists, whose ids are the icon names in the lower-case link form of the documentation.
    Each factory builds its icons by name in createPath() and lists the ids it was asked for.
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
    /** The factory's name; empty unless a factory says otherwise. */
    virtual juce::String getId() const                              { return {}; }

    virtual ~PathFactory() = default;

    /** The icon of that name in the factory's own coordinates (empty for unknown names). */
    virtual juce::Path createPath (const juce::String& name) = 0;

    virtual juce::Array<Description> getDescriptionList() const     { return {}; }
    virtual juce::Array<KeyMapping> getKeyMapping() const           { return {}; }

    /** The link form of a name that icon ids are compared in: without "():,;?", a trailing
        "/" dropped, without ".md", blanks as "-", lower case.
    */
    static juce::String toLinkForm (const juce::String& name);

    /** The ids that createPath() was asked for, each once. */
    const juce::StringArray& getIds() const noexcept                { return ids; }

    //==============================================================================
    /** Scales the path into the area keeping its proportions, when isValidPathArea() holds;
        returns whether it did (otherwise the path is left as it is). A path with lines whose
        bounds have no width or no height, or whose scaled points are not all finite numbers,
        is refused as well; an empty path counts as fitted.
    */
    static bool scalePath (juce::Path& path, juce::Rectangle<float> area);

    /** True when every coordinate of the path is a finite number. Its bounds cannot tell: they
        step over a NaN that is not the first point.
    */
    static bool hasOnlyFinitePoints (const juce::Path& p);

    /** scalePath() into the component's local bounds reduced by the padding on every side. */
    static bool scalePathToComponent (juce::Path& path, const juce::Component* component, float padding);

    /** True when the path's bounds are finite, non-subnormal numbers, and the area is made of
        such numbers and has a width and a height above 0.
    */
    static bool isValidPathArea (const juce::Path& path, juce::Rectangle<float> area);

protected:
    /** Filled by createPath() implementations. */
    juce::StringArray ids;
};

} // namespace orvo
