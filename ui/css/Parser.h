#pragma once

#include "ui/css/StyleSheetCollection.h"

namespace orvo::simple_css
{

/** Turns one style-sheet text into a collection: parse() reads the rules and collects warnings
    about names outside the vocabulary, getCSSValues() builds the sheets, expanding shorthands,
    normalising colours and attaching transitions. Built for one text and used once.
*/
class Parser
{
public:
    explicit Parser (const juce::String& text);

    /** Reads every rule; a failure message starts with "Line l, column c: ". Never throws. */
    juce::Result parse();

    /** The sheets of the rules read so far, also after a failed parse. */
    StyleSheet::Collection getCSSValues() const;

    /** "Line " + line + ", column " + column + ": " for the current position. */
    juce::String getLocation() const;

    const juce::StringArray& getWarnings() const noexcept   { return warnings; }

    /** The kind of a property name, which decides its shorthand expansion. */
    static PropertyType getPropertyType (const juce::String& name);

    /** A longer value fails to parse, so that a hostile text cannot grow one token without end. */
    static constexpr int maxValueLength = 1 << 16;

private:
    struct RawProperty
    {
        juce::String name;
        juce::StringArray values;
    };

    struct RawRule
    {
        std::vector<SelectorEntries> selectorGroups;
        std::vector<RawProperty> properties;
    };

    enum TokenKind
    {
        EndOfFile = 0, OpenBracket, CloseBracket, At, Keyword, Dot, Hash, Colon, Comma, Semicolon,
        OpenParen, Quote, CloseParen, ValueToken, Star
    };

    void skipWhitespace();
    bool match (TokenKind kind);
    void expect (TokenKind kind);
    [[noreturn]] void fail (const juce::String& message);
    void warnIfUnknown (KeywordType type, const juce::String& name, juce::String::CharPointerType from);
    bool readValue();
    bool readIdentifier();
    void readSelectorList (RawRule& rule);
    juce::String getLocation (juce::String::CharPointerType at) const;

    juce::String currentToken;
    juce::MemoryOutputStream valueBuffer;   // kept between values: one block for the whole text
    std::vector<RawRule> rules;
    juce::String code;
    juce::String::CharPointerType position, end;

    // The last place whose line and column were counted: the places asked for only move forward
    // (give or take the white space before a name), so counting on from here keeps a sheet full
    // of warnings from being counted from its start for each one.
    mutable juce::String::CharPointerType countedUpTo { code.getCharPointer() };
    mutable int countedLine = 1, countedColumn = 1;
    juce::StringArray warnings;
    SharedKeywordDatabase database;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Parser)
};

} // namespace orvo::simple_css
