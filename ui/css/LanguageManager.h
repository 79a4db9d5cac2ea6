#pragma once

#include "tools/code_editor/TokenCollection.h"
#include "ui/css/KeywordDatabase.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace orvo::simple_css
{

/** The support a code editor gets for style-sheet text: the colouring tokeniser, the
    autocomplete tokens of the vocabulary, the language name and comment toggling.

    The autocomplete tokens come through the code editor's token collection; the comment
    toggling works on plain texts, so any editor can host it.
*/
class LanguageManager
{
public:
    /** The syntax-colouring tokeniser of style-sheet text, for code editors and the markdown
        renderer's code blocks. It keeps no state between calls, so a document can be coloured
        from any line.
    */
    class Tokeniser  : public juce::CodeTokeniser
    {
    public:
        /** The token kinds: indexes into the colour scheme. */
        enum TokenKind
        {
            typeToken = 0,
            propertyToken,
            pseudoClassToken,
            atRuleToken,
            keywordToken,
            expressionToken,
            classToken,
            idToken,
            specialCharacterToken,
            valueToken,
            commentToken,
            importantToken,
            stringToken,
            numTokenKinds
        };

        Tokeniser() = default;

        int readNextToken (juce::CodeDocument::Iterator& source) override;
        juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

        /** The colour of a token kind in the default scheme. */
        static juce::Colour getColourForTokenKind (int kind);

    private:
        SharedKeywordDatabase database;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tokeniser)
    };

    //==============================================================================
    /** The autocomplete provider of the style-sheet editors: every name, constant and function
        of the vocabulary.
    */
    class CssTokens  : public mcl::TokenCollection::Provider
    {
    public:
        CssTokens() = default;

        void addTokens (mcl::TokenCollection::List& tokens) override;

    private:
        KeywordDatabase database;  // a private copy, as the provider may build on a thread of its own

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CssTokens)
    };

    //==============================================================================
    LanguageManager() = default;

    std::unique_ptr<juce::CodeTokeniser> createCodeTokeniser() const   { return std::make_unique<Tokeniser>(); }
    juce::String getLanguageName() const                               { return "CSS"; }

    /** True when the text of the line at the position starts with a comment opening. */
    static bool isLineCommented (const juce::CodeDocument& document, const juce::CodeDocument::Position& position);

    /** The selected text commented (opened with a comment and closed after it) or, with the
        flag clear, the trimmed text between its first comment opening and its last closing.
    */
    static juce::String toggleComment (const juce::String& selectedText, bool shouldComment);

private:
    SharedKeywordDatabase database;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LanguageManager)
};

} // namespace orvo::simple_css
