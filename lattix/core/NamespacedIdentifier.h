#pragma once

#include <juce_core/juce_core.h>

namespace lattix
{

/** An identifier with the namespaces it lives in (outermost first), written a::b::c. Factory
    paths are compared in this form.
*/
struct NamespacedIdentifier
{
    NamespacedIdentifier() = default;
    explicit NamespacedIdentifier (const juce::Identifier& idToUse) : id (idToUse) {}

    /** Splits the text at its ':' characters, ignoring the empty pieces: the last piece is the
        identifier, the ones before it the namespaces. Empty text gives a null identifier.
    */
    static NamespacedIdentifier fromString (const juce::String& text);

    /** Every part joined with "::". */
    juce::String toString() const;

    bool operator== (const NamespacedIdentifier& other) const   { return namespaces == other.namespaces && id == other.id; }
    bool operator!= (const NamespacedIdentifier& other) const   { return ! (*this == other); }

    juce::Array<juce::Identifier> namespaces;
    juce::Identifier id;
};

} // namespace lattix
