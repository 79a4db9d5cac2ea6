/*
 * Converts between a written path and its parts: text split by one function is joined again by the
 * other.
 */
#include "lattix/core/NamespacedIdentifier.h"

namespace lattix
{

NamespacedIdentifier NamespacedIdentifier::fromString (const juce::String& text)
{
    NamespacedIdentifier result;

    auto tokens = juce::StringArray::fromTokens (text, ":", "");
    tokens.removeEmptyStrings();

    for (const auto& token : tokens)
    {
        // Each further token turns the previous one into a namespace: "a::b::c" gives namespaces
        // a, b and id c.
        if (result.id.isValid())
            result.namespaces.add (result.id);

        result.id = juce::Identifier (token);
    }

    return result;
}

juce::String NamespacedIdentifier::toString() const
{
    juce::StringArray parts;

    for (const auto& n : namespaces)
        parts.add (n.toString());

    if (id.isValid())
        parts.add (id.toString());

    return parts.joinIntoString ("::");
}

} // namespace lattix
