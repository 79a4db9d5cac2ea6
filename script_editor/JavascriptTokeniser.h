#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace orvo
{

/** Splits script and JSON text into coloured tokens for JUCE's code editor: the code views of
    the script editor, the JSON editors and the script code blocks of rendered documents.

    The token types 0 to 10 are those of juce::CPlusPlusCodeTokeniser. With scoped statements
    enabled, a dot-prefixed statement keyword directly inside an opening brace ("{ .lock(x); }")
    and its parentheses and semicolon get a colour of their own (type 11), and any other word
    in that place shows as an error.
*/
class JavascriptTokeniser  : public juce::CodeTokeniser
{
public:
    enum TokenType
    {
        tokenType_error = 0,
        tokenType_comment,
        tokenType_keyword,
        tokenType_operator,
        tokenType_identifier,
        tokenType_integer,
        tokenType_float,
        tokenType_string,
        tokenType_bracket,
        tokenType_punctuation,
        tokenType_preprocessor,
        tokenType_scopedStatement,
        tokenType_deactivatedPreprocessor
    };

    /** One open scoped statement. */
    struct ScopeEntry
    {
        bool active = true;             // its terminating semicolon has not come yet
        bool insideParentheses = false;
        int parenthesisDepth = 0;
        int braceDepth = 0;             // below zero once the enclosing block has closed
    };

    JavascriptTokeniser() = default;
    ~JavascriptTokeniser() override = default;

    int readNextToken (juce::CodeDocument::Iterator& source) override;

    /** The 13 colours, indexed by token type. */
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

    /** Makes the JSON editors and the code blocks of rendered documents of the script kinds
        (2, 3, 4, 5 and 8) colour their text with this tokeniser; other kinds keep the factory
        installed before. Message thread; calls after the first do nothing.
    */
    static void install();

    /** The open scoped statements, innermost last. */
    const juce::Array<ScopeEntry>& getScopeStack() const noexcept  { return scopeStack; }

    /** Off after construction; switch it on before the first token is read. */
    bool scopedStatementsEnabled = false;

private:
    juce::Array<ScopeEntry> scopeStack;
    bool lastWasOpenBrace = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavascriptTokeniser)
};

/** The plain scan of one token, without scoped statements. */
int readScriptToken (juce::CodeDocument::Iterator& source);

/** Consumes an identifier; without the scoped flag a keyword or an identifier, with it a
    scoped-statement keyword or an error.
*/
int parseScriptIdentifier (juce::CodeDocument::Iterator& source, bool scoped);

/** Whether the word of that length stands in the script keyword table (case-sensitive). */
bool isScriptKeyword (juce::String::CharPointerType token, int tokenLength);

} // namespace orvo
