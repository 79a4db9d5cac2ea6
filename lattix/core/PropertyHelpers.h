#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

namespace lattix
{

/** Conversions and defaults of the stored node and parameter properties. Message thread. */
struct PropertyHelpers
{
    /** An integer is an ARGB value; a text is hexadecimal after "0x", else decimal; anything
        else (a floating-point number, a bool, an object) is transparent black.
    */
    static juce::Colour getColourFromVar (const juce::var& value);

    /** The first colour that is not transparent in a "NodeColour" of the tree or of a tree
        above it; transparent when there is none.
    */
    static juce::Colour getColour (juce::ValueTree tree);

    /** A stored number as an int: a value past the int range gives the nearest end, and a
        NaN, an infinity or a non-number gives the fallback, so no stored value reaches an
        undefined conversion.
    */
    static int toIntClamped (const juce::var& value, int fallback) noexcept;

    /** As toIntClamped, for a number that is already a double. */
    static int toIntClamped (double value, int fallback) noexcept;

    /** The default of a stored property; undefined for properties without one. */
    static juce::var getDefaultValue (const juce::Identifier& propertyId);

    /** Fills in the missing range and conversion properties of a "Parameter" tree, and for a
        parameter of the root node its modulation and page properties; other trees stay.
    */
    static void setDefaultProperties (juce::ValueTree tree, juce::UndoManager* um);
};

} // namespace lattix
