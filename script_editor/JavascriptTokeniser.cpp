/*
 * Splits script text into typed tokens for colouring, one token per call, and registers that
 * splitter for the JSON editor and the markdown code views. A plain scan chooses the token type
 * from the next character and keeps no state between calls. With scoped statements enabled, a
 * second layer looks first for statements that begin with a dot right after an opening brace, as
 * in { .lock(x); }, and passes on what it doesn't claim. It remembers open statements and the last
 * brace between calls, so a pass must read its tokens in order from position 0.
 */
#include "script_editor/JavascriptTokeniser.h"

#include "engine/markdown/MarkdownCodeComponentBase.h"
#include "ui/floating_tiles/JSONEditor.h"

#include <utility>

namespace orvo
{

namespace
{
using Cpp = juce::CppTokeniserFunctions;

bool isScriptIdentifierStart (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isLetter (c) || c == '_' || c == '@';
}

bool isScriptIdentifierBody (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '@';
}

// Compares whole words and respects case, so "json" does not match "JSON". The token must be
// null-terminated and the list must end with nullptr, which is what stops the loop when no word
// matches.
bool isInList (juce::String::CharPointerType token, const char* const* words) noexcept
{
    for (int i = 0; words[i] != nullptr; ++i)
        if (token.compare (juce::CharPointer_ASCII (words[i])) == 0)
            return true;

    return false;
}

// The length selects the list, so a token is compared with five words at most. A new word must go
// into the list of its own length: a six-letter word placed in words5 would never be found.
bool isScopedStatementKeyword (juce::String::CharPointerType token, int tokenLength) noexcept
{
    static const char* const words2[] = { "if", nullptr };
    static const char* const words3[] = { "set", nullptr };
    static const char* const words4[] = { "lock", "call", "dump", "noop", nullptr };
    static const char* const words5[] = { "count", "print", "defer", "after", "trace", nullptr };
    static const char* const words6[] = { "before", "bypass", "sample", nullptr };
    static const char* const words7[] = { "profile", nullptr };

    switch (tokenLength)
    {
        case 2:  return isInList (token, words2);
        case 3:  return isInList (token, words3);
        case 4:  return isInList (token, words4);
        case 5:  return isInList (token, words5);
        case 6:  return isInList (token, words6);
        case 7:  return isInList (token, words7);
        default: return false;
    }
}

// The blanks after the character join the same token, so the next peek sees the next visible
// character.
void skipWithWhitespace (juce::CodeDocument::Iterator& source)
{
    source.skip();
    source.skipWhitespace();
}
} // namespace

//==============================================================================
bool isScriptKeyword (juce::String::CharPointerType token, int tokenLength)
{
    static const char* const keywords2[] = { "if", "in", "do", "or", nullptr };
    static const char* const keywords3[] = { "for", "reg", "let", "int", "new", "try", "var", "NaN", nullptr };
    static const char* const keywords4[] = { "void", "this", "true", "JSON", "long", "else", "char", "Math",
                                             "enum", "case", "goto", "byte", "eval", "null", "with", nullptr };
    static const char* const keywords5[] = { "Synth", "float", "const", "while", "break", "false", "class",
                                             "catch", "Array", "trace", "local", nullptr };
    static const char* const keywords6[] = { "string", "Engine", "return", "delete", "Buffer", "double",
                                             "export", "public", "static", "switch", "global", "typeof",
                                             "inline", "object", "number", "Server", nullptr };
    static const char* const keywords7[] = { "Console", "Content", "Colours", "default", "finally", "Message",
                                             "private", "Sampler", "Threads", nullptr };
    static const char* const keywords8[] = { "continue", "function", "parseInt", "Settings", nullptr };
    // Longer words share one list, reached for lengths 9 to 11. A keyword of 12 letters or more
    // also needs a new case in the switch, and one above 16 is turned away by
    // parseScriptIdentifier before the lookup.
    static const char* const keywordsOther[] = { "FileSystem", "namespace", "protected", "undefined",
                                                 "isDefined", "Rectangle", nullptr };

    switch (tokenLength)
    {
        case 2:   return isInList (token, keywords2);
        case 3:   return isInList (token, keywords3);
        case 4:   return isInList (token, keywords4);
        case 5:   return isInList (token, keywords5);
        case 6:   return isInList (token, keywords6);
        case 7:   return isInList (token, keywords7);
        case 8:   return isInList (token, keywords8);
        case 9:
        case 10:
        case 11:  return isInList (token, keywordsOther);
        default:  return false;
    }
}

// Consumes a word and classifies it. With scoped set, the caller has already consumed the leading
// dot or colon, and an unlisted word becomes an error token instead of an identifier.
int parseScriptIdentifier (juce::CodeDocument::Iterator& source, bool scoped)
{
    // Must stay at or above the 16-character limit below, so that a word that gets compared was
    // kept in full. Twenty characters of up to four UTF-8 bytes take 80 bytes, which leaves room
    // for the terminator in the buffer.
    constexpr int maxKeptLength = 20;
    int tokenLength = 0;
    juce::String::CharPointerType::CharType kept[100] = {};
    juce::String::CharPointerType writer (kept);

    // The whole word is consumed even after the buffer stops filling; otherwise the rest of a long
    // name would come back as a second token.
    while (isScriptIdentifierBody (source.peekNextChar()))
    {
        auto c = source.nextChar();

        if (tokenLength < maxKeptLength)
            writer.write (c);

        ++tokenLength;
    }

    // Words outside 2 to 16 characters skip the lookup and count as identifiers, in scoped mode
    // too.
    if (tokenLength < 2 || tokenLength > 16)
        return JavascriptTokeniser::tokenType_identifier;

    writer.writeNull();
    const juce::String::CharPointerType word (kept);

    if (scoped)
        return isScopedStatementKeyword (word, tokenLength) ? JavascriptTokeniser::tokenType_scopedStatement
                                                             : JavascriptTokeniser::tokenType_error;

    return isScriptKeyword (word, tokenLength) ? JavascriptTokeniser::tokenType_keyword
                                               : JavascriptTokeniser::tokenType_identifier;
}

// Token types from parseNumber are returned unchanged, so the numbering here has to agree with
// that of JUCE's C++ tokeniser.
int readScriptToken (juce::CodeDocument::Iterator& source)
{
    using T = JavascriptTokeniser;

    source.skipWhitespace();
    const auto c = source.peekNextChar();

    switch (c)
    {
        // At the end of the text there is nothing to consume, so the iterator stays where it is.
        case 0:
            return T::tokenType_error;

        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
        case '.':
        {
            const auto result = Cpp::parseNumber (source);

            // A failed parseNumber puts the iterator back, so one character is skipped here to
            // make progress. Thus ".5" is a float, while the dot in "a.b" becomes punctuation.
            if (result == T::tokenType_error)
            {
                source.skip();
                return c == '.' ? T::tokenType_punctuation : T::tokenType_error;
            }

            return result;
        }

        case ',': case ';': case ':':
            source.skip();
            return T::tokenType_punctuation;

        case '(': case ')': case '{': case '}': case '[': case ']':
            source.skip();
            return T::tokenType_bracket;

        case '"': case '\'':
            Cpp::skipQuotedString (source);
            return T::tokenType_string;

        case '+':
            source.skip();
            Cpp::skipIfNextCharMatches (source, '+', '=');
            return T::tokenType_operator;

        case '-':
        {
            // A minus directly before a number joins it: "-5" is one integer token. Otherwise "--"
            // and "-=" are taken as one operator.
            source.skip();
            const auto result = Cpp::parseNumber (source);

            if (result == T::tokenType_error)
            {
                Cpp::skipIfNextCharMatches (source, '-', '=');
                return T::tokenType_operator;
            }

            return result;
        }

        case '*': case '%': case '=': case '!':
            source.skip();
            Cpp::skipIfNextCharMatches (source, '=');
            return T::tokenType_operator;

        case '/':
        {
            source.skip();
            const auto next = source.peekNextChar();

            if (next == '/')
            {
                source.skipToEndOfLine();
                return T::tokenType_comment;
            }

            if (next == '*')
            {
                source.skip();
                Cpp::skipComment (source);
                return T::tokenType_comment;
            }

            Cpp::skipIfNextCharMatches (source, '=');
            return T::tokenType_operator;
        }

        case '?': case '~':
            source.skip();
            return T::tokenType_operator;

        case '<': case '>': case '|': case '&': case '^':
            source.skip();
            // Takes a doubled character and then an equals sign, so "<<=", "&&" and ">=" are each
            // one token, while ">>>" is read as ">>" and ">".
            Cpp::skipIfNextCharMatches (source, c);
            Cpp::skipIfNextCharMatches (source, '=');
            return T::tokenType_operator;

        case '#':
            Cpp::skipPreprocessorLine (source);
            return T::tokenType_preprocessor;

        default:
            if (isScriptIdentifierStart (c))
                return parseScriptIdentifier (source, false);

            // An unknown character is consumed alone, so the scan always moves on.
            source.skip();
            return T::tokenType_error;
    }
}

//==============================================================================
int JavascriptTokeniser::readNextToken (juce::CodeDocument::Iterator& source)
{
    if (! scopedStatementsEnabled)
        return readScriptToken (source);

    // A new pass starts with no open statements. This must be tested before the whitespace is
    // skipped, or leading blanks would move the iterator past 0 and keep the old stack.
    if (source.getPosition() == 0)
        scopeStack.clearQuick();

    source.skipWhitespace();
    const auto c = source.peekNextChar();

    // Inside a statement: its parentheses, chained keywords and terminating semicolon.
    // A nested parenthesis or a dot inside the parentheses falls through to the plain scan.
    bool onlyPlainScan = false;

    if (! scopeStack.isEmpty() && scopeStack.getReference (scopeStack.size() - 1).active)
    {
        auto& entry = scopeStack.getReference (scopeStack.size() - 1);

        switch (c)
        {
            case '(':
                // Only the outermost pair belongs to the statement. In ".if(f(x))" the first
                // parenthesis finds depth 0 and is coloured as scoped; the inner one finds 1 and
                // becomes an ordinary bracket.
                if (entry.parenthesisDepth++ == 0)
                {
                    skipWithWhitespace (source);
                    entry.insideParentheses = true;
                    return tokenType_scopedStatement;
                }

                onlyPlainScan = true;
                break;

            case ')':
                // Mirrors the opening case: the inner parenthesis of ".if(f(x))" finds depth 2 and
                // stays a bracket, the outer finds 1 and ends the argument.
                if (entry.parenthesisDepth-- == 1)
                {
                    skipWithWhitespace (source);
                    entry.insideParentheses = false;

                    // A colon chains another keyword. In ".if(x):lock(y)" the closing parenthesis,
                    // the colon and "lock" form one token, whose type depends on the word.
                    if (source.peekNextChar() == ':')
                    {
                        skipWithWhitespace (source);
                        return parseScriptIdentifier (source, true);
                    }

                    return tokenType_scopedStatement;
                }

                onlyPlainScan = true;
                break;

            case '.':
                // Outside the parentheses a dot continues the current statement, so no new entry
                // is pushed. Inside them it is ordinary member access.
                if (! entry.insideParentheses)
                {
                    skipWithWhitespace (source);
                    return parseScriptIdentifier (source, true);
                }

                onlyPlainScan = true;
                break;

            case ';':
                skipWithWhitespace (source);
                // The entry is only deactivated, not removed: it stays on the stack until a
                // closing brace pops it.
                entry.active = false;
                return tokenType_scopedStatement;

            default:
                break;
        }
    }

    if (! onlyPlainScan)
    {
        // A brace that pops no entry falls through to the plain scan, which also returns it as a
        // bracket.
        if (c == '}' && ! scopeStack.isEmpty())
        {
            for (auto& e : scopeStack)
                --e.braceDepth;

            if (scopeStack.getLast().braceDepth < 0)
            {
                scopeStack.removeLast();
                skipWithWhitespace (source);
                return tokenType_bracket;
            }
        }

        if (c == '{')
        {
            skipWithWhitespace (source);

            if (! scopeStack.isEmpty())
                ++scopeStack.getReference (scopeStack.size() - 1).braceDepth;

            lastWasOpenBrace = true;
            return tokenType_bracket;
        }
    }

    // A statement can start only while the brace flag is set, so a dot after other code, as in "{
    // a.b", stays punctuation.
    if (lastWasOpenBrace && source.peekNextChar() == '.')
    {
        skipWithWhitespace (source);
        scopeStack.add ({});
        return parseScriptIdentifier (source, true);
    }

    const auto result = readScriptToken (source);

    // Comments and preprocessor lines leave the flag alone, so a statement may still follow them
    // after the brace.
    if (result != tokenType_preprocessor && result != tokenType_comment)
        lastWasOpenBrace = false;

    return result;
}

juce::CodeEditorComponent::ColourScheme JavascriptTokeniser::getDefaultColourScheme()
{
    struct Type
    {
        const char* name;
        juce::uint32 colour;
    };

    // The editor looks colours up by token number, so the order must follow the token types. Names
    // must be unique, because setting an existing name replaces its colour and would shift the
    // entries after it.
    static const Type types[] =
    {
        { "Error",                 0xffbb3333 },
        { "Comment",               0xff77cc77 },
        { "Keyword",               0xffbbbbff },
        { "Operator",              0xffcccccc },
        { "Identifier",            0xffddddff },
        { "Integer",               0xffddaadd },
        { "Float",                 0xffeeaa00 },
        { "String",                0xffddaaaa },
        { "Bracket",               0xffffffff },
        { "Punctuation",           0xffcccccc },
        { "Preprocessor Text",     0xffcc7777 },
        { "ScopedStatement",       0xff88bec5 },
        { "Preprocessor Deactive", 0xff444444 }
    };

    juce::CodeEditorComponent::ColourScheme scheme;

    for (auto& t : types)
        scheme.set (t.name, juce::Colour (t.colour));

    return scheme;
}

void JavascriptTokeniser::install()
{
    // Every processor installs it; the first install serves them all.
    static bool installed = false;

    // exchange returns the old value, so only the first call passes. Another pass would wrap the
    // markdown factory around itself again.
    if (std::exchange (installed, true))
        return;

    // Each call creates a new tokeniser, because the statement stack belongs to one document's
    // pass and can't be shared.
    JSONEditor::getTokeniserFactory() = [] () -> juce::CodeTokeniser* { return new JavascriptTokeniser(); };

    auto& factory = MarkdownCodeComponentBase::getTokeniserFactory();
    // A copy, taken before the assignment below. Capturing the reference instead would make the
    // new factory call itself for the kinds it passes on.
    auto previous = factory;

    factory = [previous] (int kind) -> juce::CodeTokeniser*
    {
        switch (kind)
        {
            case 2: case 3: case 4: case 5: case 8:
                return new JavascriptTokeniser();
            default:
                // Other kinds keep their earlier tokeniser, or get none when no factory was set
                // before.
                return previous ? previous (kind) : nullptr;
        }
    };
}

} // namespace orvo
