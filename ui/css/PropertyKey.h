#pragma once

#include "ui/css/Selector.h"

#include <functional>

namespace orvo::simple_css
{

/** The kind of a property name, as the parser classifies it and stores it with each value. */
enum class PropertyType
{
    Layout = 0,
    Positioning,
    Transform,
    Border,
    BorderRadius,
    Colour,
    Transition,
    Shadow,
    Font,
    Variable,
    None
};

/** A timed change of a property between two states; inactive by default. */
struct TransitionInfo
{
    /** The text form written after a property ("%TR%" stands for the property's name). */
    juce::String toString() const;

    bool active = false;
    double duration = 0.0;                    // seconds
    double delay = 0.0;                       // seconds
    juce::String timingText;                  // the timing function as written
    std::function<double (double)> f;         // the timing function; empty means linear
};

//==============================================================================
/** A property name with the state and pseudo element it is asked for. */
struct PropertyKey
{
    PropertyKey() = default;
    PropertyKey (const juce::String& n, int flags) : name (n), state (flags) {}
    PropertyKey (const juce::String& n, PseudoState s) : name (n), state (s) {}

    /** The key with "-" + suffix appended, unless the name already ends with the suffix. */
    PropertyKey withSuffix (const juce::String& suffix) const;

    /** The same rule applied to a name in place. */
    static void appendSuffix (juce::String& name, const juce::String& suffix);

    bool operator== (const PropertyKey& other) const noexcept  { return name == other.name && state == other.state; }

    juce::String name;
    PseudoState state;
};

/** One stored value of a property for one state. */
struct PropertyValue
{
    PropertyValue() = default;
    PropertyValue (PropertyType type, const juce::String& text, bool isImportant = false)
        : valueType ((int) type), important (isImportant), valueText (text) {}

    /** False when the text is empty or "default": every getter then uses its own default. */
    bool isValid() const noexcept   { return valueText.isNotEmpty() && valueText != "default"; }

    void appendToValue (const juce::String& text)   { valueText << text; }

    juce::String toString() const;

    int valueType = 0;
    TransitionInfo transition;
    bool important = false;
    juce::String valueText;
};

/** A property of one pseudo-element list with its values per state flags. */
struct Property
{
    struct Entry
    {
        int stateFlags = 0;
        PropertyValue value;
    };

    juce::String toString() const;

    juce::String name;
    std::vector<Entry> entries;
};

//==============================================================================
/** True when a transition naming the first applies to a property with the second name. */
bool transitionPropertyMatches (const juce::String& transitionName, const juce::String& propertyName);

/** The text with its "var(--name)" references replaced by the variables' texts. A text that
    grows past maxResolvedLength while being replaced (variables that refer to each other more
    than once each double it at every pass) resolves to an empty text, as an unknown one does.
*/
constexpr int maxResolvedLength = 1 << 16;
juce::String resolveVariables (const juce::String& text, const juce::DynamicObject* variables);

} // namespace orvo::simple_css

namespace orvo::simple_css
{

/** The timing function of a transition text: "linear", "ease", "ease-in", "ease-out",
    "ease-in-out", "cubic-bezier(x1, y1, x2, y2)" and "steps(n)"; empty for anything else.
*/
std::function<double (double)> parseTimingFunction (const juce::String& text);

} // namespace orvo::simple_css
