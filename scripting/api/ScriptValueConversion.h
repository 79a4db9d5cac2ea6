#pragma once

#include "language/interpreter/builtins/RectangleDynamicObject.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvo
{

/** The argument conversions that the script API bindings share: colours, rectangles, points
    and delivery modes read from script values, and rectangles written back. None of them raises
    a script error: where a result is given, a failure text goes there and the fallback value is
    returned.
*/
struct ScriptValueConversion
{
    /** How a notification is delivered, from the script constants. */
    enum class DeliveryMode
    {
        synchronous,
        asynchronous,
        asynchronousHighPriority
    };

    /** The script constants SyncNotification, AsyncNotification, AsyncHiPriorityNotification. */
    static constexpr int syncNotification = 911;
    static constexpr int asyncNotification = 912;
    static constexpr int asyncHiPriorityNotification = 913;

    /** 911, 912, 913 select their mode; any other value is synchronous when it is true and
        asynchronous otherwise.
    */
    static DeliveryMode toDeliveryMode (const juce::var& value);

    /** An integer's low 32 bits as ARGB; a text beginning "0x" read as hexadecimal, any other
        text as a decimal integer; every other value (doubles included) gives 0.
    */
    static juce::uint32 toColour (const juce::var& value);

    /** An array of exactly four numbers (each made a float; zero, subnormal, infinite and NaN
        values become 0) or a rectangle object. Otherwise the empty rectangle and, with a result,
        "Rectangle array needs 4 elements" or "Rectangle data is not an array".
    */
    static juce::Rectangle<float> toRectangle (const juce::var& value, juce::Result* result = nullptr);

    /** As toRectangle(), each array element made an integer and a rectangle object's values
        rounded.
    */
    static juce::Rectangle<int> toIntRectangle (const juce::var& value, juce::Result* result = nullptr);

    /** An array of exactly two numbers; otherwise (0, 0) and, with a result, "Point array needs 2
        elements" or "Point is not an array".
    */
    static juce::Point<float> toPoint (const juce::var& value, juce::Result* result = nullptr);

    /** "left", "right", "top", "bottom", "centred", "centredTop", "centredBottom", "topLeft",
        "topRight", "bottomLeft", "bottomRight"; any other name gives centred and, with a result,
        "Justification not found: " and the name.
    */
    static juce::Justification toJustification (const juce::String& name, juce::Result* result = nullptr);

    /** The justification names toJustification() knows, in its order. */
    static const juce::StringArray& getJustificationNames();

    /** The standard mouse cursor names in the order of juce::MouseCursor::StandardCursorType. */
    static const juce::StringArray& getCursorNames();

    /** A rectangle object when asObject is set, else an array [x, y, w, h]. */
    static juce::var fromRectangle (juce::Rectangle<double> area, bool asObject);

    /** A text read as a key description ("not a valid key press" when it names no key); an
        object read from "shift", "cmd" or "ctrl" (either gives the command modifier), "alt",
        "keyCode" ("not a valid key code" when 0) and "character" (its first character); any
        other value gives an empty key press and "invalid keypress information, use a JSON or a
        string". The key press is returned in every case.
    */
    static juce::KeyPress toKeyPress (const juce::var& value, juce::Result* result = nullptr);

    /** The object a key-press callback receives: "isFocusChange" false, "character" (empty
        when not printable), "specialKey", "isWhitespace", "isLetter", "isDigit", "keyCode",
        "description", "shift", "cmd", "alt".
    */
    static juce::var createKeyPressObject (const juce::KeyPress& key);

    /** A style-sheet variable's value by its type: "color" gives "#" and the colour's eight
        hexadecimal digits, alpha first; every other type (and a "path" value that is no path
        object) the value unchanged.
    */
    static juce::var convertForProperty (const juce::var& value, const juce::String& type);

    /** For an argument that may be one value or an array of them: calls the function with each
        element in order until it answers false, or once with a value that is not an array.
        An empty function throws std::bad_function_call.
    */
    static void forEachValue (const juce::var& value, const std::function<bool (const juce::var&)>& f);

    /** A component tree from its JSON form (the form ValueTreeConversion::componentTreeToVar
        gives) as the interface designer reads it: an array gives a "ContentProperties" tree with one child per element; an
        object a "Component" tree with every member but "childComponents" as a property
        ("bounds" split into "x", "y", "width" and "height") and "childComponents" as its
        children. Anything else gives an invalid tree.
    */
    static juce::ValueTree objectToValueTree (const juce::var& value);
};

} // namespace orvo
