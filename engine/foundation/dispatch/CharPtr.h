#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <limits>

namespace orvo::dispatch
{

/** A span of UTF-8 bytes used as a key or a path level in the dispatch library.

    The span does not copy C strings or token ranges: their text must outlive it. A span built
    from a juce::String keeps a reference to that string, so it stays valid when the caller's
    string changes or dies. A span of exactly one "*" built from a C string or a range is the
    wildcard; spans built from a juce::String are never wildcards.
*/
class CharPtr
{
public:
    /** What the span was built from. */
    enum class Type : int
    {
        Invalid = 0,        ///< the default: an empty span that matches nothing
        JuceString = 1,
        RawString = 2,
        SubString = 3,      ///< a token cut from a longer text
        Identifier = 4,     ///< a juce::String naming a module or an automation slot
        Wildcard = 42
    };

    /** The invalid span. */
    CharPtr() noexcept = default;

    /** Covers the string's UTF-8 bytes; the type is JuceString or Identifier. */
    explicit CharPtr (const juce::String& s, Type type = Type::JuceString);

    /** Covers a zero-terminated string, at most maxLength bytes of it. */
    CharPtr (const char* s, size_t maxLength = std::numeric_limits<size_t>::max()) noexcept;

    /** Covers the bytes from start up to (not including) end: a SubString or the wildcard. */
    CharPtr (const char* start, const char* end) noexcept;

    const char* get() const noexcept           { return text; }
    size_t length() const noexcept             { return numBytes; }
    Type getType() const noexcept              { return kind; }

    bool isValid() const noexcept              { return kind != Type::Invalid; }
    bool isWildcard() const noexcept           { return kind == Type::Wildcard; }

    juce::String toString() const              { return juce::String::fromUTF8 (text, (int) numBytes); }

private:
    static Type typeForRange (const char* start, size_t length, Type plainType) noexcept;

    const char* text = "";
    size_t numBytes = 0;
    Type kind = Type::Invalid;
    juce::String owner;
};

} // namespace orvo::dispatch
