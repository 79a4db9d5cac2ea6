#include "ui/css/ValueType.h"

#include "ui/css/ColourInfo.h"

#include <algorithm>
#include <string_view>

namespace orvo::simple_css
{

ValueType getValueType (const juce::String& text)
{
    // Compared as bytes: the parser asks this for every value it reads.
    const std::string_view v (text.toRawUTF8());
    auto startsWith = [&v] (std::string_view p) { return v.substr (0, p.size()) == p; };
    auto endsWith = [&v] (std::string_view p) { return v.size() >= p.size() && v.substr (v.size() - p.size()) == p; };

    if (startsWith ("var(--"))
        return ValueType::Variable;

    if (startsWith ("#") || startsWith ("rgba(") || startsWith ("hsl(") || startsWith ("rgb("))
        return ValueType::Colour;

    if (endsWith ("px") || endsWith ("%") || endsWith ("em"))
        return ValueType::Size;

    // Colour names are lower-case letters only: anything else needs no look-up.
    auto mayBeName = ! v.empty() && std::all_of (v.begin(), v.end(), [] (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });

    if (mayBeName && ColourInfo::findNamedColour (text).has_value())
        return ValueType::Colour;

    if (startsWith ("linear-gradient"))
        return ValueType::Gradient;

    if (juce::CharacterFunctions::isDigit (text[0]))
        return ValueType::Number;

    return ValueType::Undefined;
}

} // namespace orvo::simple_css
