/*
 * Runs short script snippets through a tokeniser and checks the type and text of the tokens that
 * come out. The scanning tests go through tokenise(), which loads the text into a code document,
 * steps an iterator over it and collects the tokens for comparison with a hand-written list. A
 * test hands in its own tokeniser when it wants to look at the scope stack afterwards or to scan
 * twice with the same state; otherwise a fresh one is used. The remaining tests check the keyword
 * lookup, the colour scheme and the factories that hand out tokenisers.
 */
#include "script_editor/JavascriptTokeniser.h"

#include "engine/markdown/MarkdownCodeComponentBase.h"
#include "ui/floating_tiles/JSONEditor.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace
{
    using T = JavascriptTokeniser;

    struct Token
    {
        // Uses the tokeniser's own numbering. Longer tables below write the bare value, such as 4
        // for an identifier, 8 for a bracket, 9 for punctuation and 11 for a scoped statement, so
        // renumbering the types breaks them.
        int type;
        juce::String text;

        bool operator== (const Token& other) const { return type == other.type && text == other.text; }
    };

    // Found by GoogleTest through argument-dependent lookup, so a failed comparison prints tokens
    // as 4:"x" instead of raw bytes.
    std::ostream& operator<< (std::ostream& os, const Token& t)
    {
        return os << t.type << ":\"" << t.text << "\"";
    }

    // Every token of the text with its text, as JUCE's editor reads them (whitespace trimmed).
    std::vector<Token> tokenise (const juce::String& text, bool scoped = false, JavascriptTokeniser* reuse = nullptr)
    {
        juce::CodeDocument doc;
        doc.replaceAllContent (text);

        JavascriptTokeniser own;
        // A tokeniser passed in keeps its scope stack from one call to the next, while the local
        // one starts empty. The scoped flag is overwritten on either, so each call has to ask for
        // scoped mode again.
        auto& tokeniser = reuse != nullptr ? *reuse : own;
        tokeniser.scopedStatementsEnabled = scoped;

        juce::CodeDocument::Iterator it (doc);
        std::vector<Token> tokens;

        // The limit ends the loop if readNextToken() stops advancing the iterator. The test then
        // fails on the token list instead of hanging. The snippets here need far fewer than 1000
        // tokens.
        for (int guard = 0; guard < 1000; ++guard)
        {
            // Has to come before the end check, or trailing whitespace would be read as one more
            // token.
            it.skipWhitespace();

            if (it.isEOF())
                break;

            // Taken after the whitespace is skipped and before the read. The read moves the
            // iterator, so the two positions enclose exactly the characters the token consumed.
            const auto start = it.getPosition();
            const auto type = tokeniser.readNextToken (it);
            // The document holds the same characters as text, so iterator positions serve as
            // string indexes. Trimming drops whitespace a token swallowed at its end: "#if X //
            // why" yields "#if X" without the blank before the comment.
            tokens.push_back ({ type, text.substring (start, it.getPosition()).trim() });
        }

        return tokens;
    }
} // namespace

// Compares whole token lists, so a missing, extra or wrongly split token fails as surely as a
// wrong type.
TEST (JavascriptTokeniser, ScansSnippetsIntoTheTokenKindsOfTheLanguage)
{
    struct Case
    {
        const char* text;
        std::vector<Token> expected;
    };

    // Numbers have the least obvious splits. In "1.2e" the 1 is a complete integer, the dot is
    // punctuation, and the 2 is an error because an e without exponent digits touches it; the e is
    // then read as an identifier. "0x" without hex digits splits the same way. A minus directly
    // before a digit joins the number, so "a-1" gives "-1", while the spaced minus in "a - b" is
    // an operator. An unclosed string or block comment runs to the end of the text.
    const Case cases[] =
    {
        { "Engine",                 { { T::tokenType_keyword, "Engine" } } },
        { "Engines",                { { T::tokenType_identifier, "Engines" } } },
        { "engine",                 { { T::tokenType_identifier, "engine" } } },
        { "FileSystem Rectangle",   { { T::tokenType_keyword, "FileSystem" }, { T::tokenType_keyword, "Rectangle" } } },
        { "x",                      { { T::tokenType_identifier, "x" } } },
        { "functionfunctionf",      { { T::tokenType_identifier, "functionfunctionf" } } },
        { "@_a1",                   { { T::tokenType_identifier, "@_a1" } } },
        { "0x",                     { { T::tokenType_error, "0" }, { T::tokenType_identifier, "x" } } },
        { "0x1F 017 42u",           { { T::tokenType_integer, "0x1F" }, { T::tokenType_integer, "017" }, { T::tokenType_integer, "42u" } } },
        { "a-1",                    { { T::tokenType_identifier, "a" }, { T::tokenType_integer, "-1" } } },
        { "a - b",                  { { T::tokenType_identifier, "a" }, { T::tokenType_operator, "-" }, { T::tokenType_identifier, "b" } } },
        { "1.5e3f .5 2e",           { { T::tokenType_float, "1.5e3f" }, { T::tokenType_float, ".5" },
                                      { T::tokenType_error, "2" }, { T::tokenType_identifier, "e" } } },
        { "1.2e",                   { { T::tokenType_integer, "1" }, { T::tokenType_punctuation, "." },
                                      { T::tokenType_error, "2" }, { T::tokenType_identifier, "e" } } },
        { "\"a\\\"b\" 'c'",         { { T::tokenType_string, "\"a\\\"b\"" }, { T::tokenType_string, "'c'" } } },
        { "\"open",                 { { T::tokenType_string, "\"open" } } },
        { "a.b, c; d:",             { { T::tokenType_identifier, "a" }, { T::tokenType_punctuation, "." }, { T::tokenType_identifier, "b" },
                                      { T::tokenType_punctuation, "," }, { T::tokenType_identifier, "c" }, { T::tokenType_punctuation, ";" },
                                      { T::tokenType_identifier, "d" }, { T::tokenType_punctuation, ":" } } },
        { "([{}])",                 { { 8, "(" }, { 8, "[" }, { 8, "{" }, { 8, "}" }, { 8, "]" }, { 8, ")" } } },
        { "++ += -- -= *= % == != ? ~", { { 3, "++" }, { 3, "+=" }, { 3, "--" }, { 3, "-=" }, { 3, "*=" }, { 3, "%" },
                                          { 3, "==" }, { 3, "!=" }, { 3, "?" }, { 3, "~" } } },
        { "<<= >> && |= ^",         { { 3, "<<=" }, { 3, ">>" }, { 3, "&&" }, { 3, "|=" }, { 3, "^" } } },
        { "a / b /= c",             { { 4, "a" }, { 3, "/" }, { 4, "b" }, { 3, "/=" }, { 4, "c" } } },
        { "// line\nx",             { { T::tokenType_comment, "// line" }, { T::tokenType_identifier, "x" } } },
        { "/* block */x /* open",   { { T::tokenType_comment, "/* block */" }, { T::tokenType_identifier, "x" },
                                      { T::tokenType_comment, "/* open" } } },
        { "#define A \\\n  B\nx",   { { T::tokenType_preprocessor, "#define A \\\n  B" }, { T::tokenType_identifier, "x" } } },
        { "#if X // why\ny",        { { T::tokenType_preprocessor, "#if X" }, { T::tokenType_comment, "// why" },
                                      { T::tokenType_identifier, "y" } } },
        { "$ \\",                   { { T::tokenType_error, "$" }, { T::tokenType_error, "\\" } } },
    };

    for (auto& c : cases)
        EXPECT_EQ (tokenise (c.text), c.expected) << c.text;
}

// The samples cover lengths two to nine, from "if" to "undefined".
TEST (JavascriptTokeniser, KeywordsStandInTheTableForTheirLength)
{
    const char* keywords[] = { "if", "or", "reg", "NaN", "JSON", "with", "Synth", "local", "Server", "typeof",
                               "Threads", "Colours", "parseInt", "Settings", "namespace", "isDefined", "undefined" };
    // Near misses: wrong case, a keyword with one letter too many ("Settingss" has nine letters,
    // "Settings" eight), and "lock" and "count", which are special only as scoped statements.
    const char* identifiers[] = { "If", "json", "server", "lock", "count", "Settingss", "Namespace" };

    // The temporary string lives until the end of the full expression, so its character pointer
    // stays valid during the call.
    for (auto* k : keywords)
        EXPECT_TRUE (isScriptKeyword (juce::String (k).getCharPointer(), (int) strlen (k))) << k;

    for (auto* w : identifiers)
        EXPECT_FALSE (isScriptKeyword (juce::String (w).getCharPointer(), (int) strlen (w))) << w;
}

TEST (JavascriptTokeniser, ColoursAScopedStatementAndEmptiesItsStackAtTheClosingBrace)
{
    JavascriptTokeniser tokeniser;
    // The parentheses and semicolon that belong to the statement take type 11 instead of 8 and 9.
    // The argument x and the surrounding braces keep their plain types.
    const std::vector<Token> expected { { 8, "{" }, { 11, ".lock" }, { 11, "(" }, { 4, "x" }, { 11, ")" }, { 11, ";" }, { 8, "}" } };

    EXPECT_EQ (tokenise ("{.lock(x);}", true, &tokeniser), expected);
    EXPECT_TRUE (tokeniser.getScopeStack().isEmpty());
}

TEST (JavascriptTokeniser, ScopedStatementsFollowTheirChainsAndNesting)
{
    struct Case
    {
        const char* text;
        std::vector<Token> expected;
    };

    // The same character changes type with its position: the outer parentheses of .count((a.b))
    // are 11 and the inner pair 8, and the semicolon after .set(x) is 11 while the one after y is
    // 9. In the condition case the closing parenthesis, colon and keyword come out as the single
    // token "):trace".
    const Case cases[] =
    {
        // Any other word in the statement's place is an error.
        { "{ .foo(x); }",           { { 8, "{" }, { 0, ".foo" }, { 11, "(" }, { 4, "x" }, { 11, ")" }, { 11, ";" }, { 8, "}" } } },
        // Chained keywords, and a condition keyword after a colon.
        { "{ .print(a).defer(); }", { { 8, "{" }, { 11, ".print" }, { 11, "(" }, { 4, "a" }, { 11, ")" }, { 11, ".defer" },
                                      { 11, "(" }, { 11, ")" }, { 11, ";" }, { 8, "}" } } },
        { "{ .if(a):trace; }",      { { 8, "{" }, { 11, ".if" }, { 11, "(" }, { 4, "a" }, { 11, "):trace" }, { 11, ";" }, { 8, "}" } } },
        // Nested parentheses and a member dot inside them are plain.
        { "{ .count((a.b)); }",     { { 8, "{" }, { 11, ".count" }, { 11, "(" }, { 8, "(" }, { 4, "a" }, { 9, "." }, { 4, "b" },
                                      { 8, ")" }, { 11, ")" }, { 11, ";" }, { 8, "}" } } },
        // A comment between the brace and the dot keeps the statement position.
        { "{ // c\n.noop; }",       { { 8, "{" }, { 1, "// c" }, { 11, ".noop" }, { 11, ";" }, { 8, "}" } } },
        // A dot that does not follow an opening brace is member access.
        { "{ a.lock; }",            { { 8, "{" }, { 4, "a" }, { 9, "." }, { 4, "lock" }, { 9, ";" }, { 8, "}" } } },
        // An inner block inside the statement's block does not end the statement's scope early.
        { "{ .set(x); { y; } }",    { { 8, "{" }, { 11, ".set" }, { 11, "(" }, { 4, "x" }, { 11, ")" }, { 11, ";" },
                                      { 8, "{" }, { 4, "y" }, { 9, ";" }, { 8, "}" }, { 8, "}" } } },
    };

    for (auto& c : cases)
        EXPECT_EQ (tokenise (c.text, true), c.expected) << c.text;
}

// The same text as the first scoped test, scanned with the flag off: the dot and the word are
// separate tokens and nothing gets type 11.
TEST (JavascriptTokeniser, WithoutScopedModeTheStatementScansPlainly)
{
    const std::vector<Token> expected { { 8, "{" }, { 9, "." }, { 4, "lock" }, { 8, "(" }, { 4, "x" }, { 8, ")" }, { 9, ";" }, { 8, "}" } };
    EXPECT_EQ (tokenise ("{.lock(x);}"), expected);
}

TEST (JavascriptTokeniser, ScanningFromTheTopClearsAStackLeftByAnEarlierScan)
{
    JavascriptTokeniser tokeniser;
    // Ends inside the parentheses, before any closing brace, so one entry stays on the stack.
    tokenise ("{ .lock(x", true, &tokeniser);
    // Without this leftover entry the rest of the test would prove nothing.
    ASSERT_EQ (tokeniser.getScopeStack().size(), 1);

    const std::vector<Token> expected { { 4, "a" }, { 9, ";" } };
    // This text has no closing brace that could empty the stack, so the clearing must come from
    // starting at the top of a document.
    EXPECT_EQ (tokenise ("a;", true, &tokeniser), expected);
    EXPECT_TRUE (tokeniser.getScopeStack().isEmpty());
}

TEST (JavascriptTokeniser, TheDefaultSchemeIndexesItsColoursByTokenType)
{
    JavascriptTokeniser tokeniser;
    auto scheme = tokeniser.getDefaultColourScheme();

    // Stops the test before the indexing below if entries are missing. The array has one entry for
    // each type number from 0 to 12, and its order is the mapping from type to colour.
    ASSERT_EQ (scheme.types.size(), 13);
    EXPECT_EQ (scheme.types[0].name, "Error");
    EXPECT_EQ (scheme.types[T::tokenType_keyword].colour, juce::Colour (0xffbbbbff));
    EXPECT_EQ (scheme.types[T::tokenType_preprocessor].name, "Preprocessor Text");
    EXPECT_EQ (scheme.types[T::tokenType_scopedStatement].colour, juce::Colour (0xff88bec5));
    EXPECT_EQ (scheme.types[T::tokenType_deactivatedPreprocessor].name, "Preprocessor Deactive");
    EXPECT_EQ (scheme.types[T::tokenType_deactivatedPreprocessor].colour, juce::Colour (0xff444444));
}

TEST (JavascriptTokeniser, ColoursTheScriptKindsOfDocumentCodeBlocksAndJsonViews)
{
    // A reference to shared state, so the assignments below change the factory for the whole
    // process until it is put back.
    auto& factory = MarkdownCodeComponentBase::getTokeniserFactory();
    const auto saved = factory;
    int askedBefore = -1;
    // Stands in for a factory that was there first. It has to be set before install(), which is
    // expected to keep it and pass on the kinds it does not handle itself.
    factory = [&askedBefore] (int kind) -> juce::CodeTokeniser* { askedBefore = kind; return nullptr; };

    JavascriptTokeniser::install();

    for (int kind : { 2, 3, 4, 5, 8 })
    {
        // The factory returns a raw pointer that the caller owns.
        std::unique_ptr<juce::CodeTokeniser> t (factory (kind));
        // The cast also gives null for a null result, so this catches a kind that was passed on to
        // the earlier factory.
        EXPECT_NE (dynamic_cast<JavascriptTokeniser*> (t.get()), nullptr) << kind;
    }

    std::unique_ptr<juce::CodeTokeniser> css (factory (9));
    EXPECT_EQ (css, nullptr);
    EXPECT_EQ (askedBefore, 9);

    // The installed chain still refers to askedBefore, a local variable, so it must not outlive
    // this test. The checks above do not abort on failure, so this line is reached even when one
    // fails.
    factory = saved;

    // The JSON views too.
    std::unique_ptr<juce::CodeTokeniser> json (JSONEditor::getTokeniserFactory()());
    EXPECT_NE (dynamic_cast<JavascriptTokeniser*> (json.get()), nullptr);
    JSONEditor::getTokeniserFactory() = nullptr;
}

} // namespace orvo
