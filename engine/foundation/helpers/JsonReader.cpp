#include "engine/foundation/helpers/JsonReader.h"

#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orvo
{

namespace
{
    /** Walks a text as JUCE's JSON parser reads it, with the same steps over characters and
        white space, counting the arrays and objects it would have open instead of recursing,
        and the different property names it would add.
        Where the parser stops at an error the walk may read on, which can only refuse more; it
        never counts fewer levels than the parser would open.
    */
    class JsonNestingScanner
    {
    public:
        explicit JsonNestingScanner (const juce::String& text)
            : input (text.getCharPointer())
        {
        }

        bool isWithinLimits (int maxDepth, int maxNames)
        {
            // The whole text is one object or array; anything else gives void at once.
            input = input.findEndOfWhitespace();

            if (*input != '{' && *input != '[')
                return true;

            for (int depth = 0;;)
            {
                input = input.findEndOfWhitespace();
                const auto startOfCharacter = input;
                const auto c = input.getAndAdvance();

                switch (c)
                {
                    case 0:
                        return true;

                    case '[':
                    case '{':
                        if (++depth > maxDepth)
                            return false;

                        break;

                    case ']':
                    case '}':
                        // The outermost value is complete; the parser reads no further.
                        if (--depth == 0)
                            return true;

                        break;

                    case '"':
                    case '\'':
                    {
                        const auto start = input;

                        if (! skipString (c))
                            return true;

                        // A string before a colon is a property name. Spelled the same, names
                        // are the same; spelled differently (escapes) they count twice, which can
                        // only refuse more.
                        if (*input.findEndOfWhitespace() == ':')
                        {
                            names.emplace (start.getAddress(), (size_t) (input.getAddress() - start.getAddress()));

                            if ((int) names.size() > maxNames)
                                return false;
                        }

                        break;
                    }

                    case '-':
                        // The parser takes the next character after white space as the first
                        // digit, whatever it is; at the end of the text it reads on past it.
                        input = input.findEndOfWhitespace();

                        if (input.isEmpty() || ! skipNumber())
                            return false;

                        break;

                    case '0': case '1': case '2': case '3': case '4':
                    case '5': case '6': case '7': case '8': case '9':
                        input = startOfCharacter;

                        if (! skipNumber())
                            return false;

                        break;

                    default:
                        break;
                }
            }
        }

    private:
        /** Moves past a number as the parser reads it from its first digit (any character after
            a minus); false where the parser's counters would overflow. It adds up the digits
            before a point or exponent in 64 bits, and then reads the whole number again as a
            double, adding up the exponent's digits and the integer digits past the significant
            ones in 32 bits.
        */
        bool skipNumber()
        {
            if (isAtNonAsciiByte())
                return false;

            const auto start = input;
            auto value = (juce::int64) input.getAndAdvance() - '0';

            for (;;)
            {
                if (isAtNonAsciiByte())
                    return false;

                const auto c = *input;

                if (c >= '0' && c <= '9')
                {
                    if (__builtin_mul_overflow (value, (juce::int64) 10, &value)
                         || __builtin_add_overflow (value, (juce::int64) (c - '0'), &value))
                        return false;

                    ++input;
                    continue;
                }

                if (c == 'e' || c == 'E' || c == '.')
                {
                    input = start;
                    return skipDoubleValue();
                }

                return true;
            }
        }

        /** Moves past a number as juce::CharacterFunctions::readDoubleValue() reads it; false
            where its exponent would overflow.
        */
        bool skipDoubleValue()
        {
            constexpr int maxSignificantDigits = 18;
            constexpr juce::int64 maxExponent = std::numeric_limits<int>::max();

            input = input.findEndOfWhitespace();
            const auto endOfWhitespace = input;

            if (isAtNonAsciiByte())
                return false;

            if (*input == '-' || *input == '+')
                ++input;

            if (isAtNonAsciiByte())
                return false;

            if (juce::CharacterFunctions::toLowerCase (*input) == 'n'
                 || juce::CharacterFunctions::toLowerCase (*input) == 'i')
            {
                input = endOfWhitespace;
                return true;
            }

            int numSignificantDigits = 0;
            juce::int64 extraExponent = 0;
            bool pointFound = false, leadingZeros = false;

            for (;;)
            {
                if (isAtNonAsciiByte())
                    return false;

                if (input.isDigit())
                {
                    const auto digit = input.getAndAdvance() - '0';

                    if (numSignificantDigits >= maxSignificantDigits)
                    {
                        if (! pointFound)
                            ++extraExponent;

                        continue;
                    }

                    if (! pointFound && numSignificantDigits == 0 && digit == 0)
                    {
                        leadingZeros = true;
                        continue;
                    }

                    ++numSignificantDigits;
                }
                else if (! pointFound && *input == '.')
                {
                    ++input;
                    pointFound = true;
                }
                else
                {
                    break;
                }
            }

            if (! leadingZeros && numSignificantDigits == 0)
            {
                input = endOfWhitespace;
                return true;
            }

            if (*input == 'e' || *input == 'E')
            {
                const auto startOfExponent = input;
                ++input;

                if (isAtNonAsciiByte())
                    return false;

                const auto isNegative = *input == '-';

                if (*input == '-' || *input == '+')
                    ++input;

                const auto startOfDigits = input;
                juce::int64 exponent = 0;

                while (! isAtNonAsciiByte() && input.isDigit())
                {
                    exponent = exponent * 10 + (input.getAndAdvance() - '0');

                    if (exponent > maxExponent)
                        return false;
                }

                if (isAtNonAsciiByte())
                    return false;

                if (input == startOfDigits)
                    input = startOfExponent;

                if (! isNegative && extraExponent + exponent > maxExponent)
                    return false;
            }

            return true;
        }

        /** Moves past the rest of a string that began with this quote; false where the parser
            reports an error instead.
        */
        bool skipString (juce::juce_wchar quote)
        {
            constexpr int numUnicodeEscapeDigits = 4;

            for (;;)
            {
                auto c = input.getAndAdvance();

                if (c == quote)
                    return true;

                if (c == '\\')
                {
                    c = input.getAndAdvance();

                    if (c == 'u')
                    {
                        c = 0;

                        for (int i = 0; i < numUnicodeEscapeDigits; ++i)
                        {
                            const auto digit = juce::CharacterFunctions::getHexDigitValue (input.getAndAdvance());

                            if (digit < 0)
                                return false;

                            c = (c << 4) + (juce::juce_wchar) digit;
                        }
                    }
                }

                if (c == 0)
                    return false;
            }
        }

        /** A number is plain ASCII. The parser decodes whatever bytes it meets there as UTF-8 and
            then steps over them by their lead byte alone, so a broken sequence at the end of the
            text takes it past the terminator: such texts are refused.
        */
        bool isAtNonAsciiByte() const noexcept
        {
            return (signed char) *input.getAddress() < 0;
        }

        juce::String::CharPointerType input;
        std::unordered_set<std::string_view> names;
    };
}

//==============================================================================
namespace
{
    int readHexQuad (juce::String::CharPointerType p) noexcept
    {
        int value = 0;

        for (int i = 0; i < 4; ++i)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());

            if (digit < 0)
                return -1;

            value = (value << 4) + digit;
        }

        return value;
    }

    /** The text with each escaped surrogate pair inside its strings ("\ud83d\ude00", as
        JavaScript and other writers escape characters beyond the first plane) replaced by the
        character itself: juce's parser would make each half a character of its own, which is
        no valid text.
    */
    juce::String joinEscapedSurrogatePairs (const juce::String& text)
    {
        if (! text.containsIgnoreCase ("\\ud"))
            return text;

        juce::String result;
        result.preallocateBytes (text.getNumBytesAsUTF8());
        bool inString = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (! inString)
            {
                inString = c == '"';
                result += c;
                continue;
            }

            if (c == '"')
            {
                inString = false;
                result += c;
                continue;
            }

            if (c != '\\' || p.isEmpty())
            {
                result += c;
                continue;
            }

            if (*p == 'u')
            {
                auto q = p;
                ++q;
                const auto high = readHexQuad (q);

                if (high >= 0xd800 && high <= 0xdbff)
                {
                    auto r = q + 4;

                    if (*r == '\\' && *(r + 1) == 'u')
                    {
                        const auto low = readHexQuad (r + 2);

                        if (low >= 0xdc00 && low <= 0xdfff)
                        {
                            result += (juce::juce_wchar) (0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00));
                            p = r + 6;
                            continue;
                        }
                    }
                }
            }

            // Any other escape stays as it is, its second character with it (so "\\\\" is one).
            result += c;
            result += p.getAndAdvance();
        }

        return result;
    }
}

juce::var JsonReader::parse (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = std::strlen (bytes);

    // A sequence cut short, at the end or before a zero byte, would lead the steps over the
    // text past its terminator.
    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) numBytes))
        return parse (textFromBytes (bytes, numBytes));

    if (! JsonNestingScanner (text).isWithinLimits (maxDepth, maxNames))
        return {};

    return juce::JSON::parse (joinEscapedSurrogatePairs (text));
}

juce::Result JsonReader::parse (const juce::String& text, juce::var& result)
{
    result = juce::var();

    const auto* bytes = text.toRawUTF8();
    const auto numBytes = std::strlen (bytes);

    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) numBytes))
        return parse (textFromBytes (bytes, numBytes), result);

    if (! JsonNestingScanner (text).isWithinLimits (maxDepth, maxNames))
        return juce::Result::fail ("The text nests more than " + juce::String (maxDepth) + " arrays and objects deep, has more than "
                                   + juce::String (maxNames) + " different names or a minus sign without a number");

    return juce::JSON::parse (joinEscapedSurrogatePairs (text), result);
}

juce::String JsonReader::textFromBytes (const void* data, size_t numBytes)
{
    const auto* b = static_cast<const juce::uint8*> (data);
    std::vector<juce::juce_wchar> chars;
    chars.reserve (numBytes + 1);

    for (size_t i = 0; i < numBytes && b[i] != 0;)
    {
        const auto lead = b[i];

        if (lead < 0x80)
        {
            chars.push_back ((juce::juce_wchar) lead);
            ++i;
            continue;
        }

        const int numExtra = (lead >= 0xc2 && lead < 0xe0) ? 1
                           : (lead >= 0xe0 && lead < 0xf0) ? 2
                           : (lead >= 0xf0 && lead < 0xf5) ? 3 : 0;

        auto c = (juce::juce_wchar) (lead & (0x7f >> (numExtra + 1)));
        bool complete = numExtra > 0 && i + (size_t) numExtra < numBytes;

        for (int k = 1; complete && k <= numExtra; ++k)
        {
            const auto next = b[i + (size_t) k];
            complete = (next & 0xc0) == 0x80;
            c = (c << 6) | (juce::juce_wchar) (next & 0x3f);
        }

        const juce::juce_wchar shortest[] = { 0, 0x80, 0x800, 0x10000 };

        if (! complete || c < shortest[numExtra] || c > 0x10ffff || (c >= 0xd800 && c < 0xe000))
        {
            chars.push_back (0xfffd);
            ++i;
            continue;
        }

        chars.push_back (c);
        i += (size_t) numExtra + 1;
    }

    chars.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (chars.data()));
}

} // namespace orvo
