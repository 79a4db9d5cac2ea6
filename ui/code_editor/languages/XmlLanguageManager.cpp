/*
 * Derives fold ranges and their titles from XML text without needing the whole document to be well
 * formed. One scan reduces the text to a list of tags with name, kind and starting line; a second
 * pass pairs opening with closing tags and nests their ranges. Titles are made separately, by
 * parsing a single line as if it were a complete element.
 */
#include "ui/code_editor/languages/XmlLanguageManager.h"
#include "ui/code_editor/editor/TextEditor.h"
#include "engine/foundation/helpers/XmlReader.h"

namespace mcl
{

namespace
{
    struct XmlTag
    {
        juce::String name;
        bool closing = false, selfClosing = false, processingInstruction = false;
        int line = 0;
    };
}

FoldableLineRange::List XmlLanguageManager::createFoldRanges (juce::CodeDocument& doc)
{
    juce::Array<XmlTag> tags;
    XmlTag current;
    bool collecting = false;
    juce::CodeDocument::Iterator it (doc);

    while (! it.isEOF())
    {
        auto c = it.nextChar();

        if (c == 0)
            break;

        if (c == '<')
        {
            current = {};
            current.line = it.getLine();
            current.processingInstruction = it.peekNextChar() == '?';
            collecting = true;
        }
        else if (c == '"' || c == '\'')
        {
            // Skips to the matching quote, so that a slash or an angle bracket inside an attribute
            // value is not taken for part of a tag.
            while (! it.isEOF() && it.nextChar() != c) {}
        }
        else if (c == '/')
        {
            // The name tells the two uses of the slash apart: in "</a>" it is still empty, so the
            // tag only closes, while in "<a/>" it is already "a" and the tag is self-closing as
            // well. Both flags are then set, which is why selfClosing is tested first below.
            current.closing = true;
            current.selfClosing = current.name.isNotEmpty();
        }
        else if (c == '>')
        {
            if (! current.processingInstruction)
                tags.add (current);

            collecting = false;
        }
        else if (c == ' ' || c == '\t')
        {
            // A space ends the name, so that attribute names are not appended to it.
            collecting = false;
        }
        else if (collecting && juce::CharacterFunctions::isLetterOrDigit (c))
        {
            current.name += juce::String::charToString (c);
        }
    }

    FoldableLineRange::List result;
    FoldableLineRange::Ptr open;

    auto add = [&] (int a, int b) -> FoldableLineRange::Ptr
    {
        FoldableLineRange::Ptr r = new FoldableLineRange (doc, { a, b });

        if (open != nullptr)
        {
            r->parent = open.get();
            open->children.add (r);
        }
        else
        {
            result.add (r);
        }

        return r;
    };

    for (int i = 0; i < tags.size(); ++i)
    {
        const auto& t = tags.getReference (i);

        if (t.selfClosing)
        {
            auto b = i + 1 < tags.size() ? tags[i + 1].line - 1 : t.line;

            if (b > t.line && open != nullptr)
                add (t.line, b);
        }
        else if (t.closing)
        {
            if (open != nullptr)
                open = open->getParent().get();
        }
        else
        {
            // Counts nested tags of the same name to find the right partner: for "<a><a></a></a>"
            // the depth goes 1, 2, 1, 0 and the last tag is chosen. Without a partner no range is
            // made.
            int depth = 1;

            for (int j = i + 1; j < tags.size(); ++j)
            {
                const auto& o = tags.getReference (j);

                if (o.selfClosing || o.name != t.name)
                    continue;

                depth += o.closing ? -1 : 1;

                if (depth == 0)
                {
                    // An element closed on its own line gets a range too, because its closing tag
                    // will step out of open again.
                    open = add (t.line, juce::jmax (t.line, o.line));
                    break;
                }
            }
        }
    }

    return result;
}

void XmlLanguageManager::formatRangeTitle (juce::String& s)
{
    // Works on a copy, so a line that cannot be parsed keeps its title. An opening tag is made
    // self-closing to parse alone: <item ID="x"> is read as <item ID="x"/> and titled <item (x)>.
    auto text = s;

    if (! text.trim().endsWith ("/>"))
        text = text.replace (">", "/>");

    // The line is whatever was typed: JUCE's parser never returns from some of them.
    auto xml = orvo::XmlReader::parse (text);

    if (xml == nullptr)
        return;

    s = "<" + xml->getTagName();

    // The order is a ranking: the first attribute present supplies the title and the rest are
    // ignored.
    for (auto* a : { "FileName", "ID", "id", "name", "file" })
    {
        if (xml->hasAttribute (a))
        {
            s << " (" << xml->getStringAttribute (a) << ")";
            break;
        }
    }

    s << ">";
}

void XmlLanguageManager::setupEditor (TextEditor* editor)
{
    editor->setBreakpointsActive (false);
    editor->getGutter().repaint();
}

} // namespace mcl
