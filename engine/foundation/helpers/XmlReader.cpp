#include "engine/foundation/helpers/XmlReader.h"

#include "engine/foundation/helpers/RegularFile.h"
#include "engine/foundation/helpers/Utf8Text.h"

#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <unordered_set>

namespace orvo
{

namespace
{
    /*  A value tree reads an attribute named "base64:..." as "<size>.<characters>" and makes a
        block of that size before it decodes: a negative or huge size asks for the whole address
        space, and more characters than the size holds are written past the block. Only what the
        value tree itself writes is let through: a size in decimal digits and exactly the number
        of base64 characters it takes.
    */
    bool isValueTreeBlock (const juce::String& value)
    {
        const auto dot = value.indexOfChar ('.');

        if (dot <= 0 || dot > 10)
            return false;

        const auto digits = value.substring (0, dot);

        if (! digits.containsOnly ("0123456789"))
            return false;

        const auto size = (juce::int64) digits.getLargeIntValue();
        const auto chars = value.substring (dot + 1);

        if (size > (juce::int64) std::numeric_limits<int>::max() || (juce::int64) chars.length() != (size * 8 + 5) / 6)
            return false;

        // MemoryBlock's own alphabet: "." stands for six zero bits, and there is no "/".
        return chars.containsOnly (".+0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    }

    /** Walks a text step by step as XmlDocument parses it, counting the nesting that its
        recursion would reach instead of recursing. Every place where XmlDocument reports an
        error ends the walk with a refusal, and so do a document type and entities other than
        XML's own, which XmlDocument would look up in the document type. The names of elements
        and attributes are counted on the way, and the values of byte-block attributes checked
        as they stand in the text (a value tree writes their characters without escapes), so
        that nothing walks XmlDocument's attribute lists, which it can only do by index.
    */
    class NestingScanner
    {
    public:
        enum class Refusal
        {
            none,
            malformed,
            tooDeep,
            tooManyNames,
            badBlock
        };

        explicit NestingScanner (const juce::String& text)
            : input (text.getCharPointer())
        {
        }

        Refusal check (int maxDepth, int maxNames)
        {
            nameLimit = maxNames;

            if (isWithinLimits (maxDepth))
                return Refusal::none;

            return refusal != Refusal::none ? refusal : Refusal::malformed;
        }

    private:
        bool isWithinLimits (int maxDepth)
        {
            if (input.isEmpty())
                return false;

            // The declaration and processing instructions before the document element.
            skipNextWhiteSpace();

            if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
            {
                const auto headerEnd = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));

                if (headerEnd.isEmpty())
                    return false;

                input = headerEnd + 2;
                skipNextWhiteSpace();
            }

            if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
                return false;

            switch (readStartTag())
            {
                case StartTag::refused: return false;
                case StartTag::none:
                case StartTag::closed:  return true;
                case StartTag::opened:  break;
            }

            // Each level is one of XmlDocument's nested calls that reads an element's children.
            for (int depth = 1; depth > 0;)
            {
                if (depth > maxDepth)
                {
                    refusal = Refusal::tooDeep;
                    return false;
                }

                const auto beforeWhiteSpace = input;
                skipNextWhiteSpace();

                if (outOfData)
                    return false;

                if (*input == '<')
                {
                    if (input[1] == '/')
                    {
                        const auto closeTag = input.indexOf ((juce::juce_wchar) '>');

                        if (closeTag >= 0)
                            input += closeTag + 1;

                        --depth;
                        continue;
                    }

                    if (input[1] == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                    {
                        if (! skipCData())
                            return false;

                        continue;
                    }

                    switch (readStartTag())
                    {
                        case StartTag::refused: return false;
                        case StartTag::none:    --depth; break;
                        case StartTag::opened:  ++depth; break;
                        case StartTag::closed:  break;
                    }
                }
                else
                {
                    input = beforeWhiteSpace;

                    if (! skipText())
                        return false;

                    // A processing instruction followed by text sends XmlDocument back to
                    // where it started, for ever.
                    if (input == beforeWhiteSpace)
                        return false;
                }
            }

            return true;
        }

        enum class StartTag
        {
            none,       // no element here
            closed,     // an element without children to read
            opened,     // an element whose children follow
            refused
        };

        /** XmlDocument's test for the characters of names: a table below 160, the letters
            and digits of the locale above.
        */
        static bool isIdentifierChar (juce::juce_wchar c) noexcept
        {
            static constexpr juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };
            constexpr int tableSize = (int) std::size (legalChars) * 32;

            if ((int) c < tableSize)
                return (int) c >= 0 && (legalChars[c >> 5] & (juce::uint32) (1 << (c & 31))) != 0;

            return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
        }

        static juce::String::CharPointerType findEndOfToken (juce::String::CharPointerType p) noexcept
        {
            while (isIdentifierChar (*p))
                ++p;

            return p;
        }

        /** Counts a name of an element or an attribute; false past the limit. JUCE keeps every
            name in one table of the whole program, in a time that grows with its size.
        */
        bool addName (juce::String::CharPointerType start, juce::String::CharPointerType end)
        {
            names.emplace (start.getAddress(), (size_t) (end.getAddress() - start.getAddress()));

            if ((int) names.size() <= nameLimit)
                return true;

            refusal = Refusal::tooManyNames;
            return false;
        }

        juce::juce_wchar readNextChar() noexcept
        {
            const auto c = input.getAndAdvance();

            if (c == 0)
            {
                outOfData = true;
                --input;
            }

            return c;
        }

        void skipNextWhiteSpace()
        {
            for (;;)
            {
                input.incrementToEndOfWhitespace();

                if (input.isEmpty())
                {
                    outOfData = true;
                    return;
                }

                if (*input != '<')
                    return;

                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;

                    if (! skipPast ("-->"))
                        return;

                    continue;
                }

                if (input[1] == '?')
                {
                    input += 2;

                    if (! skipPast ("?>"))
                        return;

                    continue;
                }

                return;
            }
        }

        /** Moves past the next occurrence of the text; without one, the data has run out. */
        bool skipPast (const char* text)
        {
            const auto index = input.indexOf (juce::CharPointer_ASCII (text));

            if (index < 0)
            {
                outOfData = true;
                return false;
            }

            input += index + (int) std::strlen (text);
            return true;
        }

        StartTag readStartTag()
        {
            skipNextWhiteSpace();

            if (outOfData || *input != '<')
                return StartTag::none;

            ++input;
            auto endOfToken = findEndOfToken (input);

            if (endOfToken == input)
            {
                skipNextWhiteSpace();
                endOfToken = findEndOfToken (input);

                if (endOfToken == input)
                    return StartTag::refused;
            }

            if (! addName (input, endOfToken))
                return StartTag::refused;

            input = endOfToken;

            for (;;)
            {
                skipNextWhiteSpace();
                const auto c = *input;

                if (c == '/' && input[1] == '>')
                {
                    input += 2;
                    return StartTag::closed;
                }

                if (c == '>')
                {
                    ++input;
                    return StartTag::opened;
                }

                if (! isIdentifierChar (c))
                    return outOfData ? StartTag::closed : StartTag::refused;

                const auto nameStart = input;
                input = findEndOfToken (input);

                if (! addName (nameStart, input))
                    return StartTag::refused;

                const bool isBlock = juce::CharacterFunctions::compareUpTo (nameStart, juce::CharPointer_ASCII ("base64:"), 7) == 0;
                skipNextWhiteSpace();

                if (readNextChar() != '=')
                    return StartTag::refused;

                skipNextWhiteSpace();

                // An attribute without quotes ends the element without an error.
                if (*input != '"' && *input != '\'')
                    return StartTag::closed;

                const auto valueStart = input + 1;

                if (! skipQuotedString())
                    return StartTag::refused;

                if (isBlock)
                {
                    const auto valueEnd = input - 1;

                    if (valueEnd.getAddress() < valueStart.getAddress()
                        || ! isValueTreeBlock (juce::String (valueStart, valueEnd)))
                    {
                        refusal = Refusal::badBlock;
                        return StartTag::refused;
                    }
                }
            }
        }

        bool skipQuotedString()
        {
            const auto quote = readNextChar();

            while (! outOfData)
            {
                const auto c = readNextChar();

                if (c == quote)
                    return true;

                --input;

                if (c == '&')
                {
                    if (! skipEntity())
                        return false;

                    continue;
                }

                for (;;)
                {
                    const auto character = *input;

                    if (character == quote)
                    {
                        ++input;
                        return true;
                    }

                    if (character == '&')
                        break;

                    if (character == 0)
                        return false;

                    ++input;
                }
            }

            return true;
        }

        /** XML's five entities and character references; anything else is refused. */
        bool skipEntity()
        {
            ++input;

            for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                const auto length = (int) std::strlen (name);

                if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
                {
                    input += length;
                    return true;
                }
            }

            if (*input != '#')
                return false;

            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;
                constexpr int maxHexDigits = 8;

                for (int numDigits = 0; input[0] != ';'; ++input)
                    if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numDigits > maxHexDigits)
                        return false;

                ++input;
                return true;
            }

            if (input[0] < '0' || input[0] > '9')
                return false;

            constexpr int maxDecimalCharacters = 12;

            for (int numCharacters = 0; input[0] != ';'; ++input)
                if (input[0] == 0 || ++numCharacters > maxDecimalCharacters)
                    return false;

            ++input;
            return true;
        }

        bool skipCData()
        {
            input += 9;

            for (;;)
            {
                const auto c = *input;

                if (c == 0)
                    return false;

                if (c == ']' && input[1] == ']' && input[2] == '>')
                {
                    input += 3;
                    return true;
                }

                ++input;
            }
        }

        /** A run of text and comments up to the next tag. */
        bool skipText()
        {
            for (;;)
            {
                const auto c = *input;

                if (c == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        input += 4;

                        if (! skipPast ("-->"))
                            return false;

                        continue;
                    }

                    return true;
                }

                if (c == 0)
                    return false;

                if (c == '&')
                {
                    if (! skipEntity())
                        return false;

                    continue;
                }

                while (*input != '<' && *input != '&' && *input != 0)
                    ++input;
            }
        }

        juce::String::CharPointerType input;
        bool outOfData = false;
        Refusal refusal = Refusal::none;
        int nameLimit = 0;
        std::unordered_set<std::string> names;
    };
}

std::unique_ptr<juce::XmlElement> XmlReader::parse (const juce::String& text)
{
    std::unique_ptr<juce::XmlElement> xml;
    parse (text, xml);
    return xml;
}

juce::Result XmlReader::parse (const juce::String& text, std::unique_ptr<juce::XmlElement>& result)
{
    result.reset();

    // Both walks step through the text by characters; a broken UTF-8 sequence before the end
    // would make them step past it.
    const auto* raw = text.toRawUTF8();

    if (! Utf8Text::isValid (raw, std::strlen (raw)))
        return juce::Result::fail ("The text is no valid UTF-8");

    using Refusal = NestingScanner::Refusal;

    switch (NestingScanner (text).check (maxDepth, maxNames))
    {
        case Refusal::none:         break;
        case Refusal::tooDeep:      return juce::Result::fail ("The document nests more than " + juce::String (maxDepth) + " elements deep");
        case Refusal::tooManyNames: return juce::Result::fail ("The document has more than " + juce::String (maxNames) + " different names");
        case Refusal::badBlock:     return juce::Result::fail ("The document holds a block of bytes in a form a value tree does not write");
        case Refusal::malformed:    return juce::Result::fail ("The document is no well-formed XML, declares a document type or uses entities other than XML's own");
    }

    juce::XmlDocument document (text);
    result = document.getDocumentElement();

    if (result == nullptr)
    {
        const auto error = document.getLastParseError();
        return juce::Result::fail (error.isNotEmpty() ? error : juce::String ("The text holds no XML element"));
    }

    return juce::Result::ok();
}

std::unique_ptr<juce::XmlElement> XmlReader::parse (const juce::File& file)
{
    juce::MemoryBlock data;

    if (! RegularFile::loadData (file, data))
        return {};

    // As XmlDocument reads a file: UTF-16 by its byte-order mark, UTF-8 otherwise.
    return parse (juce::String::createStringFromData (data.getData(), (int) data.getSize()));
}

} // namespace orvo
