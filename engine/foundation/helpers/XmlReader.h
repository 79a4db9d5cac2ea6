#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace orvo
{

/** Parses XML documents that come from outside the program: settings, presets, sample maps,
    expansion descriptions and project files.

    JUCE's XmlDocument recurses once per nested element, so a deeply nested document overflows
    the stack; it reads a document type's entities, which can name other files; and a processing
    instruction followed by text inside an element sends it round in a loop for ever. This
    reader walks the text first the way XmlDocument will, without building anything, and hands
    it to XmlDocument only when it is valid UTF-8 (both walks would step past the end of a
    broken sequence), nests at most maxDepth elements deep, has at most maxNames different names
    of elements and attributes (JUCE keeps every name in one table for the whole program, in a
    time that grows with the table), declares no document type, uses no
    entities besides XML's five and character references, and leads XmlDocument into no loop
    and no error. An attribute that a value tree reads as a block of bytes ("base64:" names)
    must hold what a value tree writes there. Documents within these rules give exactly what
    XmlDocument gives.
*/
struct XmlReader
{
    /** The deepest element nesting accepted. */
    static constexpr int maxDepth = 256;

    /** The most different element and attribute names accepted in one document. */
    static constexpr int maxNames = 8192;

    /** The document element of the text; null when XmlDocument finds none or reports an
        error, or when the text breaks one of the rules above.
    */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** As parse(), with the reason when the text is refused: a message naming the rule it
        breaks, or XmlDocument's own.
    */
    static juce::Result parse (const juce::String& text, std::unique_ptr<juce::XmlElement>& result);

    /** The document element of the file's text (UTF-8, or UTF-16 with a byte-order mark). */
    static std::unique_ptr<juce::XmlElement> parse (const juce::File& file);
};

} // namespace orvo
