#pragma once

#include "ui/code_editor/TokenCollection.h"
#include "ui/code_editor/editor/LanguageManager.h"
#include "ui/css/KeywordDatabase.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace orvo::simple_css
{

/** The support a code editor gets for style-sheet text: the colouring tokeniser, the
    autocomplete tokens of the vocabulary and of the document, the language name and block
    comment toggling. Installed on an mcl::TextEditor, it is that editor's language manager.
*/
class LanguageManager  : public mcl::LanguageManager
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

    /** A manager for the editor of this document, whose words join the autocomplete. */
    explicit LanguageManager (mcl::TextDocument& doc) : document (&doc) {}

    std::unique_ptr<juce::CodeTokeniser> createCodeTokeniser() const   { return std::make_unique<Tokeniser>(); }
    juce::String getLanguageName() const                               { return "CSS"; }

    juce::CodeTokeniser* createTokeniser() override                    { return new Tokeniser(); }
    juce::Identifier getLanguageId() const override                    { return "CSS"; }
    void formatRangeTitle (juce::String& rangeText) override           { rangeText = rangeText.trim(); }

    /** The words of the document (when the manager has one) and the vocabulary; a collection
        that rebuilds on its owner's thread is rebuilt at once.
    */
    void addTokenProviders (mcl::TokenCollection* tokenCollection) override;

    /** Gives an editor without a token collection one named "CSS", then fills it. */
    void setupEditor (mcl::TextEditor* editor) override;

    /** The selection's line starts with a block comment. */
    bool isLineCommented (mcl::TextDocument& doc, mcl::Selection s) const override;

    /** The editor's comment command: each caret's line, from the first non-blank on, goes
        through toggleCommentForLine.
    */
    void toggleComment (mcl::TextEditor& editor, bool shouldBeCommented) override;

    /** True when the text of the line at the position starts with a comment opening. */
    static bool isLineCommented (const juce::CodeDocument& document, const juce::CodeDocument::Position& position);

    /** A line's text from its first non-blank on, commented (opened with a comment and closed
        after it) or, with the flag clear, the trimmed text between its first comment opening
        and its last closing.
    */
    static juce::String toggleCommentForLine (const juce::String& lineText, bool shouldComment);

private:
    SharedKeywordDatabase database;
    mcl::TextDocument* document = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LanguageManager)
};

} // namespace orvo::simple_css
