/*
 * Splits markdown source and snippet code into coloured tokens for a text editor. The first
 * character read decides the token's type and how far the iterator moves, and the next call goes
 * on from there. The returned number is an index into the colour scheme, which ties each enum to
 * the order of the set calls.
 */
#include "engine/markdown/MarkdownTokeniser.h"

namespace orvo
{

namespace
{
    using CodeIterator = juce::CodeDocument::Iterator;

    // Leaves c itself unread, so the caller decides whether it belongs to the token; without a c
    // it stops at the end of the text.
    void skipUpTo (CodeIterator& source, juce::juce_wchar c)
    {
        while (! source.isEOF() && source.peekNextChar() != c)
            source.skip();
    }

    // Stops after the line break, or at the end.
    void skipLine (CodeIterator& source)
    {
        source.skipToEndOfLine();
    }

    // The iterator comes by value: the test reads ahead on a copy and the caller's position stays
    // at the start of the line.
    bool lineStartsWith (CodeIterator source, const char* text)
    {
        for (auto* p = text; *p != 0; ++p)
            if (source.isEOF() || source.nextChar() != (juce::juce_wchar) *p)
                return false;

        return true;
    }
}

int MarkdownParser::Tokeniser::readNextToken (CodeIterator& source)
{
    source.skipWhitespace();

    switch (source.peekNextChar())
    {
        case '!':
        case '[':
            source.skip();

            if (! source.isEOF())
                skipUpTo (source, ']');

            // In "![logo](a.png)" the first search stops at "]" and this one at ")", which the
            // skip below takes into the token.
            skipUpTo (source, ')');
            source.skip();
            return link;

        case '#':
            skipLine (source);
            return headline;

        case '*':
            while (source.peekNextChar() == '*')
                source.skip();

            skipUpTo (source, '*');

            while (source.peekNextChar() == '*')
                source.skip();

            return highlighted;

        case '-':
        {
            source.skip();
            const auto second = source.nextChar();

            // A list item such as "- a" ends here with two characters consumed; the third is read
            // only after "--".
            if (second != '-' || source.nextChar() != '-')
                return normal;

            // The header block between its "---" lines is one token.
            skipLine (source);

            while (! source.isEOF())
            {
                const auto closes = lineStartsWith (source, "---");
                skipLine (source);

                if (closes)
                    break;
            }

            return metadata;
        }

        case '>':
            skipLine (source);
            return comment;

        case '`':
            source.skip();

            if (! source.isEOF())
                skipUpTo (source, '`');

            source.skip();
            return fixed;

        case '|':
            skipLine (source);
            return table;

        default:
            // Plain text moves on one character at a time, so a marker in the middle of a line is
            // still found.
            source.skip();
            return normal;
    }
}

juce::CodeEditorComponent::ColourScheme MarkdownParser::Tokeniser::getDefaultColourScheme()
{
    // Entries stand in the order of TokenType: link is 6 and takes the seventh colour.
    juce::CodeEditorComponent::ColourScheme scheme;
    scheme.set ("normal", juce::Colour (0xffaaaaaa));
    scheme.set ("headline", juce::Colour (0xff90ffb1).withAlpha (0.7f));
    scheme.set ("highlighted", juce::Colour (0xffffffff));
    scheme.set ("fixed", juce::Colour (0xffadd8e6));
    scheme.set ("comment", juce::Colour (0xff777777));
    scheme.set ("metadata", juce::Colour (0xffaa7777));
    scheme.set ("link", juce::Colour (0xff8888ff));
    scheme.set ("table", juce::Colour (0xffcccccc));
    return scheme;
}

//==============================================================================
int MarkdownParser::SnippetTokeniser::readNextToken (CodeIterator& source)
{
    if (source.nextChar() == '{')
    {
        skipLine (source);
        return content;
    }

    return normal;
}

juce::CodeEditorComponent::ColourScheme MarkdownParser::SnippetTokeniser::getDefaultColourScheme()
{
    juce::CodeEditorComponent::ColourScheme scheme;
    scheme.set ("normal", juce::Colour (0xffaaaaaa));
    scheme.set ("content", juce::Colour (0xff555555));
    return scheme;
}

} // namespace orvo
