#include "ui/css/ValueType.h"

#include "ui/css/ColourInfo.h"

namespace orvo::simple_css
{

ValueType getValueType (const juce::String& text)
{
    if (text.startsWith ("var(--"))
        return ValueType::Variable;

    if (text.startsWith ("#") || text.startsWith ("rgba(") || text.startsWith ("hsl(") || text.startsWith ("rgb("))
        return ValueType::Colour;

    if (text.endsWith ("px") || text.endsWith ("%") || text.endsWith ("em"))
        return ValueType::Size;

    if (ColourInfo::findNamedColour (text).has_value())
        return ValueType::Colour;

    if (text.startsWith ("linear-gradient"))
        return ValueType::Gradient;

    if (juce::CharacterFunctions::isDigit (text[0]))
        return ValueType::Number;

    return ValueType::Undefined;
}

} // namespace orvo::simple_css
