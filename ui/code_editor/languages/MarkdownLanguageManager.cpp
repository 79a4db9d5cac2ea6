/*
 * Colours Markdown text and finds its foldable sections. Folding takes two passes: the first lists
 * the heading and fence lines with their levels, the second turns that list into nested line
 * ranges. The second pass relies on the list being in line order and on headings inside a fenced
 * block having been left out. The editor setup turns off autocomplete and breakpoints.
 */
#include "ui/code_editor/languages/MarkdownLanguageManager.h"
#include "ui/code_editor/editor/TextEditor.h"

namespace mcl
{

namespace
{
    // Stands in the level field of an item to mark a fence. It is larger than any usual heading
    // level, so the search for the end of a section passes over fences.
    constexpr int fenceLevel = 9000;

    /** Headings in their colour, code spans and fences as strings, the rest as plain text. */
    struct MarkdownTokeniser  : public juce::CodeTokeniser
    {
        int readNextToken (juce::CodeDocument::Iterator& it) override
        {
            auto c = it.nextChar();

            if (c == '#')
            {
                while (! it.isEOF() && it.peekNextChar() != '\n')
                    it.skip();

                return 2;
            }

            if (c == '`')
            {
                // Stops before a newline, so an unclosed span ends with its line. A line "```cpp"
                // becomes two tokens, first the two backticks and then "`cpp", both in the code
                // colour.
                while (! it.isEOF() && it.peekNextChar() != '`' && it.peekNextChar() != '\n')
                    it.skip();

                if (it.peekNextChar() == '`')
                    it.skip();

                return 7;
            }

            return 4;
        }

        juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override
        {
            juce::CodeEditorComponent::ColourScheme s;
            // The row order gives the numbers that readNextToken returns: 2 is Heading, 4 is Text
            // and 7 is Code. Inserting or moving a row shifts them.
            const std::pair<const char*, juce::uint32> types[] = {
                { "Error", 0xFFBB3333 }, { "Comment", 0xFF77CC77 }, { "Heading", 0xFFBBBBFF }, { "Operator", 0xFFCCCCCC },
                { "Text", 0xFFDDDDDD }, { "Integer", 0xFFDDAADD }, { "Float", 0xFFEEAA00 }, { "Code", 0xFFDDAAAA }
            };

            for (auto& t : types)
                s.set (t.first, juce::Colour (t.second));

            return s;
        }
    };
}

juce::CodeTokeniser* MarkdownLanguageManager::createTokeniser()
{
    return new MarkdownTokeniser();
}

FoldableLineRange::List MarkdownLanguageManager::createFoldRanges (juce::CodeDocument& doc)
{
    juce::Array<std::pair<int, int>> items;
    bool inCode = false;
    const auto numLines = doc.getNumLines();

    for (int l = 0; l < numLines; ++l)
    {
        auto line = doc.getLine (l);

        if (line.startsWith ("--") || line.startsWith ("``"))
        {
            items.add ({ l, fenceLevel });
            inCode = ! inCode;
        }
        else if (line.startsWithChar ('#') && ! inCode)
        {
            int level = 0;

            while (line[level] == '#')
                ++level;

            items.add ({ l, level });
        }
    }

    FoldableLineRange::List result;
    FoldableLineRange::Ptr current;
    bool skip = false;

    auto levelAt = [&items] (int line)
    {
        for (auto& i : items)
            if (i.first == line)
                return i.second;

        return 0;
    };

    auto addTo = [&] (FoldableLineRange::Ptr parent, int a, int b) -> FoldableLineRange::Ptr
    {
        FoldableLineRange::Ptr r = new FoldableLineRange (doc, { a, b });

        if (parent != nullptr)
        {
            r->parent = parent.get();
            parent->children.add (r);
        }
        else
        {
            result.add (r);
        }

        return r;
    };

    for (int i = 0; i < items.size(); ++i)
    {
        const auto [a, level] = items[i];

        if (level == fenceLevel)
        {
            if (skip)
            {
                skip = false;
                continue;
            }

            skip = true;

            // After an opening fence no heading is listed until the next fence, so the next item
            // is the closing fence or there is none. An unclosed block gets no range.
            if (i + 1 < items.size() && items[i + 1].second == fenceLevel)
                addTo (current, a, juce::jmax (a, items[i + 1].first));

            continue;
        }

        if (level > 3)
            continue;

        int end = numLines - 1;

        for (int j = i + 1; j < items.size(); ++j)
        {
            if (items[j].second <= level)
            {
                if (items[j].first > a)
                    end = items[j].first - 1;

                break;
            }
        }

        // Climbs out of sections of equal or deeper level, so that the new range becomes a child
        // of the nearest heading with fewer marks, or a top-level range when none is left.
        while (current != nullptr && levelAt (current->getLineRange().getStart()) >= level)
            current = current->getParent().get();

        current = addTo (current, a, end);
    }

    return result;
}

void MarkdownLanguageManager::setupEditor (TextEditor* editor)
{
    editor->setAutocompleteEnabled (false);
    editor->setBreakpointsActive (false);
    editor->getGutter().repaint();
}

} // namespace mcl
