#pragma once

#include "language/interpreter/RootObject.h"

namespace orvo
{

/** The fixed token kinds of the script language, compared by pointer. */
namespace TokenTypes
{
    inline constexpr char identifier[] = "$identifier";
    inline constexpr char literal[] = "$literal";
    inline constexpr char eof[] = "$eof";

    inline constexpr char if_[] = "if";
    inline constexpr char do_[] = "do";
    inline constexpr char in[] = "in";
    inline constexpr char var[] = "var";
    inline constexpr char for_[] = "for";
    inline constexpr char new_[] = "new";
    inline constexpr char register_var[] = "reg";
    inline constexpr char else_[] = "else";
    inline constexpr char null_[] = "null";
    inline constexpr char true_[] = "true";
    inline constexpr char case_[] = "case";
    inline constexpr char while_[] = "while";
    inline constexpr char break_[] = "break";
    inline constexpr char false_[] = "false";
    inline constexpr char const_[] = "const";
    inline constexpr char local_[] = "local";
    inline constexpr char return_[] = "return";
    inline constexpr char typeof_[] = "typeof";
    inline constexpr char switch_[] = "switch";
    inline constexpr char inline_[] = "inline";
    inline constexpr char global_[] = "global";
    inline constexpr char extern_[] = "extern";
    inline constexpr char default_[] = "default";
    inline constexpr char include_[] = "include";
    inline constexpr char continue_[] = "continue";
    inline constexpr char function[] = "function";
    inline constexpr char undefined[] = "undefined";
    inline constexpr char namespace_[] = "namespace";
    inline constexpr char isDefined[] = "isDefined";

    inline constexpr char semicolon[] = ";";
    inline constexpr char dot[] = ".";
    inline constexpr char comma[] = ",";
    inline constexpr char openParen[] = "(";
    inline constexpr char closeParen[] = ")";
    inline constexpr char openBrace[] = "{";
    inline constexpr char closeBrace[] = "}";
    inline constexpr char openBracket[] = "[";
    inline constexpr char closeBracket[] = "]";
    inline constexpr char colon[] = ":";
    inline constexpr char question[] = "?";
    inline constexpr char typeEquals[] = "===";
    inline constexpr char equals[] = "==";
    inline constexpr char arrow[] = "=>";
    inline constexpr char assign[] = "=";
    inline constexpr char typeNotEquals[] = "!==";
    inline constexpr char notEquals[] = "!=";
    inline constexpr char logicalNot[] = "!";
    inline constexpr char plusEquals[] = "+=";
    inline constexpr char plusplus[] = "++";
    inline constexpr char plus[] = "+";
    inline constexpr char minusEquals[] = "-=";
    inline constexpr char minusminus[] = "--";
    inline constexpr char minus[] = "-";
    inline constexpr char timesEquals[] = "*=";
    inline constexpr char times[] = "*";
    inline constexpr char divideEquals[] = "/=";
    inline constexpr char divide[] = "/";
    inline constexpr char moduloEquals[] = "%=";
    inline constexpr char modulo[] = "%";
    inline constexpr char xorEquals[] = "^=";
    inline constexpr char bitwiseXor[] = "^";
    inline constexpr char andEquals[] = "&=";
    inline constexpr char logicalAnd[] = "&&";
    inline constexpr char bitwiseAnd[] = "&";
    inline constexpr char orEquals[] = "|=";
    inline constexpr char logicalOr[] = "||";
    inline constexpr char bitwiseOr[] = "|";
    inline constexpr char leftShiftEquals[] = "<<=";
    inline constexpr char lessThanOrEqual[] = "<=";
    inline constexpr char leftShift[] = "<<";
    inline constexpr char lessThan[] = "<";
    inline constexpr char rightShiftUnsigned[] = ">>>";
    inline constexpr char rightShiftEquals[] = ">>=";
    inline constexpr char rightShift[] = ">>";
    inline constexpr char greaterThanOrEqual[] = ">=";
    inline constexpr char greaterThan[] = ">";
    inline constexpr char hash[] = "#";

    using TokenType = const char*;
}

/** Turns script text into tokens, one of look-ahead at a time. The parser derives from it; the
    declaration pre-pass runs its own instance over the same text.
*/
class ScriptTokeniser
{
public:
    using TokenType = TokenTypes::TokenType;
    using CodeLocation = OrvoJavascriptEngine::RootObject::CodeLocation;

    ScriptTokeniser (const juce::String& code, const juce::String& externalFile);
    virtual ~ScriptTokeniser() = default;

    /** Skips space and comments, then reads the next token. */
    void advance();

    /** Raises "Found x when expecting y" unless the current token is of that kind; then advances. */
    void expect (TokenType expected);

    /** A ";" unless the text has ended. */
    void expectEndOfStatement()
    {
        if (currentType != TokenTypes::eof)
            expect (TokenTypes::semicolon);
    }

    bool matchIf (TokenType expected)
    {
        if (currentType == expected)
        {
            advance();
            return true;
        }

        return false;
    }

    bool matchesAny (TokenType a, TokenType b) const noexcept                   { return currentType == a || currentType == b; }
    bool matchesAny (TokenType a, TokenType b, TokenType c) const noexcept      { return matchesAny (a, b) || currentType == c; }

    /** The name of a token kind in messages: "identifier" or "'('". */
    static juce::String getTokenName (TokenType t);

    /** Reads the number at the start of a text as a double (space, sign, digits, point, exponent),
        as juce's reader does; texts without digits go to juce's reader. Exponents of any length
        and mantissas of thousands of digits give infinity or zero where juce's reader overflows.
    */
    static double parseDoubleValue (juce::CharPointer_UTF8 text);

    /** The last documentation comment, taken and cleared. */
    juce::String takeLastComment()
    {
        auto c = lastComment;
        lastComment = {};
        return c;
    }

    CodeLocation location;
    TokenType currentType;
    juce::var currentValue;
    juce::String lastComment;

protected:
    TokenType readToken();
    void skipWhitespaceAndComments();

    juce::String::CharPointerType p;

private:
    bool matchToken (TokenType name, size_t len) noexcept;
    bool parseHexLiteral();
    bool parseFloatLiteral();
    bool parseOctalLiteral();
    bool parseDecimalLiteral();
    bool parseStringLiteral (juce::juce_wchar quoteType);
};

} // namespace orvo
