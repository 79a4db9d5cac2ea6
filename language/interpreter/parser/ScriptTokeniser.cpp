/*
 * Cuts script text into tokens on demand, one per advance(): space and comments are skipped,
 * location is set to the start of the token, then readToken() leaves the kind in currentType and
 * the value of names and literals in currentValue. The text is copied and cleaned of broken UTF-8
 * first, and p walks that copy inside location, so p is valid only as long as location keeps its
 * text. Number readers are tried in a fixed order, and those that fail leave p where it was so the
 * next can try the same text. Errors are raised through location.
 */
#include "language/interpreter/parser/ScriptTokeniser.h"

#include <cwctype>
#include <clocale>
#include <cstdlib>
#include <string>

namespace orvo
{

namespace
{
    using namespace TokenTypes;

    // The order is free here: readToken() compares whole words, so "in" can't match the start of
    // "inline".
    const TokenType keywords[] = { if_, do_, in, var, for_, new_, register_var, else_, null_, true_, case_,
                                   while_, break_, false_, const_, local_, return_, typeof_, switch_, inline_,
                                   global_, extern_, default_, include_, continue_, function, undefined,
                                   namespace_, isDefined };

    // Tried from first to last, so a longer operator must stand before each one it starts with.
    // With "=" ahead of "==", the text "a == b" would give two assign tokens.
    const TokenType operators[] = { semicolon, dot, comma, openParen, closeParen, openBrace, closeBrace,
                                    openBracket, closeBracket, colon, question, typeEquals, equals, arrow,
                                    assign, typeNotEquals, notEquals, logicalNot, plusEquals, plusplus, plus,
                                    minusEquals, minusminus, minus, timesEquals, times, divideEquals, divide,
                                    moduloEquals, modulo, xorEquals, bitwiseXor, andEquals, logicalAnd,
                                    bitwiseAnd, orEquals, logicalOr, bitwiseOr, leftShiftEquals,
                                    lessThanOrEqual, leftShift, lessThan, rightShiftUnsigned,
                                    rightShiftEquals, rightShift, greaterThanOrEqual, greaterThan, hash };

    /** Script text from outside may hold broken UTF-8, which the character pointers would read
        past its end: every byte that starts no complete sequence becomes a '?'.
    */
    juce::String makeValidUTF8 (const juce::String& text)
    {
        // The pointer refers to the bytes inside text, so it is valid only while text is
        // unchanged.
        const auto* bytes = reinterpret_cast<const juce::uint8*> (text.toRawUTF8());
        const auto numBytes = (int) text.getNumBytesAsUTF8();

        // The added 1 takes in the terminating zero. Text that is already valid goes back without
        // being rebuilt.
        if (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), numBytes + 1))
            return text;

        juce::MemoryOutputStream out;

        for (int i = 0; i < numBytes;)
        {
            const auto b = bytes[i];
            // The lead byte gives the sequence length, and 0 marks a byte that can't lead one: a
            // stray continuation byte, 0xc0, 0xc1, or 0xf5 and above.
            int length = b < 0x80 ? 1 : (b >= 0xc2 && b < 0xe0) ? 2 : (b >= 0xe0 && b < 0xf0) ? 3 : (b >= 0xf0 && b < 0xf5) ? 4 : 0;

            // A sequence cut off by the end of the text or by a byte that is no continuation sets
            // length to 0, which also ends this loop.
            for (int k = 1; k < length; ++k)
                if (i + k >= numBytes || (bytes[i + k] & 0xc0) != 0x80)
                    length = 0;

            if (length == 0)
            {
                out.writeByte ('?');
                ++i;
            }
            else
            {
                out.write (bytes + i, (size_t) length);
                i += length;
            }
        }

        return out.toUTF8();
    }

    bool isIdentifierStart (juce::juce_wchar c) noexcept
    {
        // The test for c > 0 comes first because iswalpha() is only defined for values a wint_t
        // character can have.
        return c == '_' || (c > 0 && std::iswalpha ((wint_t) c));
    }

    bool isIdentifierBody (juce::juce_wchar c) noexcept
    {
        return c == '_' || (c > 0 && std::iswalnum ((wint_t) c));
    }
}

// The members must be built in this order: p is taken from the program text that location holds.
// The first token is read here, so currentType is valid as soon as the object exists.
ScriptTokeniser::ScriptTokeniser (const juce::String& code, const juce::String& externalFile)
    : location (makeValidUTF8 (code), externalFile), currentType (TokenTypes::eof), p (location.program.getCharPointer())
{
    skipWhitespaceAndComments();
    location.location = p;
    currentType = readToken();
}

void ScriptTokeniser::advance()
{
    skipWhitespaceAndComments();
    location.location = p;
    currentType = readToken();
}

void ScriptTokeniser::expect (TokenType expected)
{
    if (currentType != expected)
        location.throwError ("Found " + getTokenName (currentType) + " when expecting " + getTokenName (expected));

    advance();
}

juce::String ScriptTokeniser::getTokenName (TokenType t)
{
    // The "$" marks kinds that have no fixed spelling; it is dropped and the name shown without
    // quotes.
    return t[0] == '$' ? juce::String (t + 1) : ("'" + juce::String (t) + "'");
}

//==============================================================================
void ScriptTokeniser::skipWhitespaceAndComments()
{
    for (;;)
    {
        // 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
        while (*p == ' ' || (*p >= 9 && *p <= 13))
            ++p;

        if (*p == '/')
        {
            auto c2 = p;
            ++c2;

            if (*c2 == '/')
            {
                // Stops on the line feed, or on the terminating zero when the last line has none;
                // the next round skips the line feed as space.
                p = juce::CharacterFunctions::find (p, (juce::juce_wchar) '\n');
                continue;
            }

            if (*c2 == '*')
            {
                // Moved before the search so that the error for an unclosed comment points at its
                // opening.
                location.location = p;

                auto end = c2;
                ++end;
                end = juce::CharacterFunctions::find (end, juce::CharPointer_ASCII ("*/"));

                if (end.isEmpty())
                    location.throwError ("Unterminated '/*' comment");

                // The text runs up to, but not including, the closing mark. A plain block comment
                // clears lastComment, so it separates a documentation comment from what follows; a
                // line comment leaves it in place.
                const juce::String comment (p, end);
                lastComment = comment.contains ("/**") ? comment.fromFirstOccurrenceOf ("/**", false, false).trim()
                                                       : juce::String();

                p = end + 2;
                continue;
            }
        }

        break;
    }
}

bool ScriptTokeniser::matchToken (TokenType name, size_t len) noexcept
{
    if (p.compareUpTo (juce::CharPointer_ASCII (name), (int) len) != 0)
        return false;

    // Operators are plain ASCII, so the number of bytes in the name is also the number of
    // characters to step over.
    p += (int) len;
    return true;
}

ScriptTokeniser::TokenType ScriptTokeniser::readToken()
{
    if (*p == 0)
        return TokenTypes::eof;

    if (isIdentifierStart (*p))
    {
        auto end = p;

        while (isIdentifierBody (*++end)) {}

        // Length in bytes, not characters, because it is compared with strlen() and used by
        // memcmp().
        const auto len = (size_t) (end.getAddress() - p.getAddress());

        for (auto k : keywords)
        {
            if (std::strlen (k) == len && std::memcmp (k, p.getAddress(), len) == 0)
            {
                p = end;
                return k;
            }
        }

        currentValue = juce::String (p, end);
        p = end;
        return TokenTypes::identifier;
    }

    if (p.isDigit())
    {
        // The order matters: the octal reader accepts a lone "0", so before the others it would
        // split "0x1F" into 0 and a name, and "0.5" into 0 and .5.
        if (parseHexLiteral() || parseFloatLiteral() || parseOctalLiteral() || parseDecimalLiteral())
            return TokenTypes::literal;

        location.throwError ("Syntax error in numeric constant");
    }

    if (parseStringLiteral (*p))
        return TokenTypes::literal;

    // A point starts a number only when a digit follows; otherwise p is unmoved and the point
    // becomes the dot operator below.
    if (*p == '.' && parseFloatLiteral())
        return TokenTypes::literal;

    for (auto op : operators)
        if (matchToken (op, std::strlen (op)))
            return op;

    location.throwError ("Unexpected character '" + juce::String::charToString (*p) + "' in source");
}

bool ScriptTokeniser::parseStringLiteral (juce::juce_wchar quoteType)
{
    if (quoteType != '"' && quoteType != '\'')
        return false;

    // The reader moves p past the closing quote and puts the unescaped text into currentValue.
    auto r = juce::JSON::parseQuotedString (p, currentValue);

    if (r.failed())
        location.throwError (r.getErrorMessage());

    return true;
}

bool ScriptTokeniser::parseHexLiteral()
{
    if (*p != '0' || (p[1] != 'x' && p[1] != 'X'))
        return false;

    auto t = p;
    t += 2;

    if (juce::CharacterFunctions::getHexDigitValue (*t) < 0)
        return false;

    juce::int64 v = 0;

    for (;;)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (*t);

        if (digit < 0)
            break;

        // Shifted as unsigned so that overflow is defined: beyond 16 digits the upper bits drop
        // out, and 0xFFFFFFFFFFFFFFFF becomes -1.
        v = (juce::int64) (((juce::uint64) v << 4) + (juce::uint64) digit);
        ++t;
    }

    currentValue = v;
    p = t;
    return true;
}

bool ScriptTokeniser::parseFloatLiteral()
{
    int numDigits = 0;
    auto t = p;

    while (t.isDigit())  { ++t; ++numDigits; }

    const bool hasPoint = *t == '.';

    if (hasPoint)
        while ((++t).isDigit())  ++numDigits;

    // Refuses a lone point, while "1." and ".5" both pass with one digit.
    if (numDigits == 0)
        return false;

    auto c = *t;
    const bool hasExponent = c == 'e' || c == 'E';

    if (hasExponent)
    {
        ++t;
        c = *t;

        if (c == '+' || c == '-')
            ++t;

        // In "1e" or "1e+" the exponent has no digits: nothing is consumed, and the integer
        // readers take just the 1.
        if (! t.isDigit())
            return false;

        while ((++t).isDigit()) {}
    }

    // A plain run of digits is left to the integer readers, so that 12 stays an integer and
    // doesn't become 12.0.
    if (! (hasExponent || hasPoint))
        return false;

    currentValue = parseDoubleValue (p);
    p = t;
    return true;
}

double ScriptTokeniser::parseDoubleValue (juce::CharPointer_UTF8 text)
{
    // juce's reader keeps the exponent in an int (1e4294967297 read as 10.0) and writes more
    // than three digits of a mantissa's surplus exponent as garbage: the number is copied out
    // here and handed to the C library's reader, which saturates.
    auto s = text.findEndOfWhitespace();
    std::string literal;

    if (*s == '-' || *s == '+')
    {
        if (*s == '-')
            literal += '-';

        ++s;
    }

    bool hasDigits = false;

    // The first character that is no digit, or a second point, ends the mantissa: "1.2.3" reads as
    // 1.2.
    for (bool pointSeen = false;; ++s)
    {
        if (s.isDigit())            hasDigits = true;
        else if (*s != '.' || pointSeen)  break;
        else                        pointSeen = true;

        literal += (char) *s;
    }

    if (! hasDigits)
        return juce::CharacterFunctions::getDoubleValue (text);

    if (*s == 'e' || *s == 'E')
    {
        auto e = s + 1;
        std::string exponent ("e");

        if (*e == '+' || *e == '-')
            exponent += (char) *e++;

        for (; e.isDigit(); ++e)
            exponent += (char) *e;

        // An exponent without digits is left out, so "12.5e+" reads as 12.5.
        if (exponent.back() != 'e' && exponent.back() != '+' && exponent.back() != '-')
            literal += exponent;
    }

    // The fixed "C" locale keeps "." as the decimal point whatever locale the process has set. It
    // is made on the first call and kept for later ones.
    static const auto cLocale = newlocale (LC_ALL_MASK, "C", nullptr);
    return strtod_l (literal.c_str(), nullptr, cLocale);
}

bool ScriptTokeniser::parseOctalLiteral()
{
    auto t = p;

    if (*t != '0')
        return false;

    juce::uint64 v = 0;

    for (;;)
    {
        // Starts behind the leading 0. "017" gives 1 * 8 + 7 = 15, "08" raises the error, and a
        // lone "0" ends at once with 0.
        const auto digit = (int) (*++t - '0');

        if (juce::isPositiveAndBelow (digit, 8))
            v = v * 8 + (juce::uint64) digit;
        else if (juce::isPositiveAndBelow (digit, 10))
            location.throwError ("Decimal digit in octal constant");
        else
            break;
    }

    currentValue = (juce::int64) v;
    p = t;
    return true;
}

bool ScriptTokeniser::parseDecimalLiteral()
{
    // Reached only for a number that starts with 1 to 9, so at least one digit is read. It can't
    // fail and therefore moves p directly.
    juce::uint64 v = 0;

    for (;; ++p)
    {
        const auto digit = (int) (*p - '0');

        if (juce::isPositiveAndBelow (digit, 10))
            v = v * 10 + (juce::uint64) digit;
        else
            break;
    }

    currentValue = (juce::int64) v;
    return true;
}

} // namespace orvo
