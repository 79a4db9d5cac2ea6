#pragma once

#include <juce_core/juce_core.h>

namespace orvo::simple_css
{

/** The kind of one value text, as the parser and the shadow reader classify it. */
enum class ValueType
{
    Undefined = 0,
    Colour,
    Gradient,
    Size,
    Number,
    Time,
    Variable
};

/** Variables, colour forms, sizes, named colours, gradients and numbers, in that order. */
ValueType getValueType (const juce::String& text);

} // namespace orvo::simple_css
