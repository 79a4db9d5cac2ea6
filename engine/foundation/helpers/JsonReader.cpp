#include "engine/foundation/helpers/JsonReader.h"

#include <string_view>
#include <unordered_set>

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

                        if (input.isEmpty())
                            return false;

                        input.getAndAdvance();
                        break;

                    default:
                        break;
                }
            }
        }

    private:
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

        juce::String::CharPointerType input;
        std::unordered_set<std::string_view> names;
    };
}

//==============================================================================
juce::var JsonReader::parse (const juce::String& text)
{
    if (! JsonNestingScanner (text).isWithinLimits (maxDepth, maxNames))
        return {};

    return juce::JSON::parse (text);
}

} // namespace orvo
