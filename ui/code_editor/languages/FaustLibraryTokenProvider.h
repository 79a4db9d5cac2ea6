#pragma once

#include "ui/code_editor/TokenCollection.h"

namespace mcl
{

/** Autocomplete for Faust code: the functions of Faust's standard libraries, its
    block-diagram composition operators, its interface primitives and its iterations.

    Every rebuild builds the library table and all tokens afresh; the provider keeps nothing
    between calls and takes no lock, so it may run on the collection's rebuild thread.
*/
class FaustLibraryTokenProvider  : public TokenCollection::Provider
{
public:
    /** One row of the library table. */
    struct LibraryEntry
    {
        juce::String name;  // library prefix, a dot and the function, e.g. "aa.clip"
        juce::String usage; // a one-line usage example; may be empty
        juce::String url;   // the function's documentation page
    };

    /** A library function. It inserts its usage (the name when there is none). */
    struct LibraryToken  : public TokenCollection::Token
    {
        explicit LibraryToken (const LibraryEntry& entry);

        /** A previous token must begin the text; the input is then tested against the rest. */
        bool matches (const juce::String& input, const juce::String& previousToken, int lineNumber) const override;

        /** After a dotted input only the part of the code after its last dot. */
        juce::String getCodeToInsert (const juce::String& input) const override;

        juce::String code;
    };

    /** A composition operator such as "(A : B)"; inserting it selects the A and the B. */
    struct OperatorToken  : public TokenCollection::Token
    {
        OperatorToken (const juce::String& text, const juce::String& code, const juce::String& description);

        juce::Array<juce::Range<int>> getSelectionRangeAfterInsert (const juce::String& input) const override;
        juce::String getCodeToInsert (const juce::String& input) const override;

        juce::String code;
    };

    /** An interface primitive (QuoteFirst = 1: its first argument is a label string) or an
        iteration (QuoteFirst = 0); it inserts a call with its argument names.
    */
    template <int QuoteFirst>
    struct UISnippet  : public TokenCollection::Token
    {
        UISnippet (const juce::String& name, const juce::String& description, const juce::StringArray& arguments);

        juce::String getCodeToInsert (const juce::String& input) const override;
        juce::String getSnippetCode() const;

        juce::StringArray arguments;
    };

    /** The 764 rows of the library table, built anew on every call. */
    static juce::Array<LibraryEntry> getLibraryEntries();

    /** The documentation site the library links point into. */
    static constexpr const char* documentationRoot = "https://faustlibraries.grame.fr";

    void addTokens (TokenCollection::List& tokens) override;
};

} // namespace mcl
