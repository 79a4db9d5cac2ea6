#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** Parses JSON texts that come from outside the program: the metadata of sample archives and
    the data a user preset keeps as text.

    JUCE's JSON parser recurses once per nested array or object, so a text of deeply nested
    brackets overflows the stack; and a minus sign with nothing after it but white space makes
    it read past the end of the text. Every new property name goes into a table that all names
    of the program share, in a time that grows with the table's size, so a text of a hundred
    thousand names takes minutes. This reader walks the text first the way the parser will,
    without building anything, and hands it to juce::JSON::parse() only when it nests at most
    maxDepth arrays and objects deep, has at most maxNames different property names and has no
    such minus sign. Texts within these rules give exactly what juce::JSON::parse() gives.
*/
struct JsonReader
{
    /** The deepest nesting of arrays and objects accepted. */
    static constexpr int maxDepth = 256;

    /** The most different property names accepted in one text. */
    static constexpr int maxNames = 8192;

    /** The object or array at the start of the text; void when juce::JSON::parse() reports an
        error or the text breaks one of the rules above.
    */
    static juce::var parse (const juce::String& text);

    /** As parse(), with the reason when the text is refused: juce::JSON::parse()'s own message
        for a text within the rules, a message naming the rule for one that breaks them.
    */
    static juce::Result parse (const juce::String& text, juce::var& result);

    /** The bytes as text, decoded as UTF-8 up to the first zero byte; each byte that starts no
        complete, shortest-form sequence becomes U+FFFD. JUCE's text functions step over a
        sequence by its lead byte alone, past a terminator that cuts it short: outside bytes
        should become text through this. parse() passes a text that is no valid UTF-8 through
        it first.
    */
    static juce::String textFromBytes (const void* data, size_t numBytes);
};

} // namespace orvo
