#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

namespace orvo
{

/** Outside documents that declare a document type only to name it: HTML's "<!DOCTYPE html>",
    or a configuration file's declaration of the file that defines its format.

    XmlReader refuses every document type, because XmlDocument looks up the entities of one
    (reading the file it names, too). XmlDocument reads a declaration only when the document
    uses an entity besides XML's five, and XmlReader refuses those entities anyway, so taking
    out a declaration that declares nothing of its own changes nothing else the reader gives.
*/
struct XmlDocumentType
{
    /** The text without its document type declaration, where that declaration stands where
        XmlDocument reads one (after the header and any comments) and holds no declarations
        of its own ("[...]") and no markup; any other text as it is.
    */
    static juce::String removeNamingDeclaration (const juce::String& text)
    {
        auto p = text.getCharPointer();

        // As XmlDocument skips white space, comments and processing instructions, the header
        // among them, before it looks for the declaration.
        for (;;)
        {
            p.incrementToEndOfWhitespace();

            const auto skipTo = [&p] (const char* start, const char* end)
            {
                const auto startLength = (int) std::strlen (start);

                if (p.compareUpTo (juce::CharPointer_ASCII (start), startLength) != 0)
                    return false;

                // the end is looked for after the opener, as XmlDocument does: "<!-->" and
                // "<?>" open one that runs on
                const auto found = juce::CharacterFunctions::find (p + startLength, juce::CharPointer_ASCII (end));

                if (found.isEmpty())
                    return false;

                p = found + (int) std::strlen (end);
                return true;
            };

            if (! skipTo ("<!--", "-->") && ! skipTo ("<?", "?>"))
                break;
        }

        if (p.compareUpTo (juce::CharPointer_ASCII ("<!DOCTYPE"), 9) != 0)
            return text;

        auto end = p + 9;

        for (;; ++end)
        {
            const auto c = *end;

            if (c == 0 || c == '<' || c == '[')
                return text;

            if (c == '>')
                break;
        }

        return juce::String (text.getCharPointer(), p) + juce::String (end + 1);
    }
};

} // namespace orvo
