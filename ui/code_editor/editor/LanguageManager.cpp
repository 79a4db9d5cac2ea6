/*
 * Supplies default language behaviour: anchoring debug values, finding fold ranges and toggling
 * line comments. The fold scan is a single forward pass over the characters, which skips strings
 * and comments so that braces inside them don't count. The comment functions go through the
 * document's navigation and the editor's editing calls, and toggleComment() relies on the carets
 * having been placed beforehand.
 */
#include "ui/code_editor/editor/LanguageManager.h"
#include "ui/code_editor/editor/TextEditor.h"

namespace mcl
{

void LanguageManager::InplaceDebugValue::initialise()
{
    if (initialised)
        return;

    // location must already belong to a document. A line of 30 characters gives index 30. Once
    // maintained, the position moves with edits, and the early return above keeps a later call
    // from setting it back to the old line.
    location.setLineAndIndex (line, 99);
    location.setPositionMaintained (true);
    initialised = true;
}

FoldableLineRange::List LanguageManager::createFoldRanges (juce::CodeDocument& doc)
{
    FoldableLineRange::List result;
    // The innermost open brace range; its chain of parents serves as the stack, and result
    // receives just the outermost ranges.
    FoldableLineRange::Ptr current;
    bool lineStart = false, opened = false;

    juce::CodeDocument::Iterator it (doc);

    auto addRange = [&] (int first, int last) -> FoldableLineRange::Ptr
    {
        FoldableLineRange::Ptr r = new FoldableLineRange (doc, { first, last });

        if (current != nullptr)
        {
            r->parent = current.get();
            current->children.add (r);
        }
        else
        {
            result.add (r);
        }

        return r;
    };

    auto skipToLineEnd = [&]
    {
        // Stops before the newline, so that the main loop still sees it and sets lineStart.
        while (! it.isEOF() && it.peekNextChar() != '\n')
            it.skip();
    };

    while (! it.isEOF())
    {
        auto c = it.nextChar();

        if (c == 0)
            break;

        switch (c)
        {
            case '\t': case '\r': case ' ':
                break;
            case '\n':
                lineStart = true;
                break;
            case '"':
            {
                auto line = it.getLine();

                while (! it.isEOF() && it.nextChar() != '"') {}

                if (it.getLine() > line)
                    addRange (line, it.getLine());

                break;
            }
            case '#':
                if (hashIsComment)
                {
                    skipToLineEnd();
                    break;
                }
                [[fallthrough]];
            case '/':
            {
                if (it.peekNextChar() == '*')
                {
                    auto line = it.getLine();
                    it.skip();

                    while (! it.isEOF())
                    {
                        if (it.nextChar() == '*' && it.peekNextChar() == '/')
                        {
                            it.skip();

                            if (it.getLine() > line)
                                addRange (line, it.getLine());

                            break;
                        }
                    }
                }

                if (it.peekNextChar() == '/')
                    skipToLineEnd();

                break;
            }
            case '.':
                // Blanks, newlines and comments leave opened set, so a dot that follows them after
                // the brace still marks the range.
                if (current != nullptr && opened)
                    current->marker = true;

                opened = false;
                break;
            case '{':
            {
                auto line = it.getLine();
                opened = true;
                it.skipWhitespace();
                auto start = lineStart ? juce::jmax (0, line - 1) : line;
                current = addRange (start, start);
                break;
            }
            case '}':
                if (current != nullptr)
                {
                    current->setEnd (it.getPosition());
                    current = current->getParent().get();
                }

                opened = false;
                break;
            default:
                opened = false;
                break;
        }

        if (c != '\n')
            lineStart = lineStart && juce::CharacterFunctions::isWhitespace (c);
    }

    return result;
}

bool LanguageManager::isLineCommented (TextDocument& doc, Selection s) const
{
    // s is a copy, so the caller's selection stays put. Both ends go to the first non-blank, then
    // the cursor moves two columns on: after four blanks, columns 4 to 6 are compared.
    doc.navigate (s.cursor, TextDocument::Target::line, TextDocument::Direction::forwards);
    doc.navigate (s.anchor, TextDocument::Target::line, TextDocument::Direction::forwards);
    doc.navigate (s.cursor, TextDocument::Target::firstNonBlank, TextDocument::Direction::backwards);
    doc.navigate (s.anchor, TextDocument::Target::firstNonBlank, TextDocument::Direction::backwards);
    s.cursor.y += 2;
    return doc.getSelectionContent (s) == "//";
}

void LanguageManager::toggleComment (TextEditor& editor, bool shouldBeCommented)
{
    if (shouldBeCommented)
    {
        editor.insert ("//");
    }
    else
    {
        // Removes the next two characters whatever they are, so the line must have been found
        // commented first.
        editor.erase (TextDocument::Target::character, TextDocument::Direction::forwards);
        editor.erase (TextDocument::Target::character, TextDocument::Direction::forwards);
    }
}

} // namespace mcl
