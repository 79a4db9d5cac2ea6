/*
 * Moves text positions by characters, rows or larger units. stepCharacter() and stepRow() are the
 * basic moves and report whether they got anywhere. navigate() picks one of them and a matching
 * way to read a character according to the direction, then repeats the two until the target's
 * condition fails. Its loops end at the borders of the document because a step that can't move
 * returns false. Row steps share columnMemory, which keeps the column across shorter rows until a
 * character step clears it.
 */
#include "ui/code_editor/document/TextDocument.h"

namespace mcl
{

namespace
{
    bool isWhitespaceChar (juce::juce_wchar c)  { return juce::CharacterFunctions::isWhitespace (c); }
    bool isLetterOrDigitChar (juce::juce_wchar c) { return juce::CharacterFunctions::isLetterOrDigit (c); }
}

// A position lies between characters and a line break counts as one step: with 5 characters in row
// 2, { 2, 5 } goes forwards to { 3, 0 } and backwards from there to { 2, 5 }. Forwards it can
// reach the end row behind the text.
bool TextDocument::stepCharacter (juce::Point<int>& p, bool forwards)
{
    // A sideways move ends the run of row steps, so the next one takes its column from the new
    // place.
    columnMemory = -1;

    if (forwards)
    {
        if (p.y < getNumColumns (p.x))
        {
            ++p.y;
            return true;
        }

        if (p.x < getNumRows())
        {
            p = { p.x + 1, 0 };
            return true;
        }

        return false;
    }

    if (p.y > 0)
    {
        --p.y;
        return true;
    }

    if (p.x > 0)
    {
        p = { p.x - 1, getNumColumns (p.x - 1) };
        return true;
    }

    return false;
}

// Goes on to the next row at the end of a row and reports nothing, so loops calling it compare
// positions to notice that it is stuck.
void TextDocument::moveForwardsInRow (juce::Point<int>& p)
{
    columnMemory = -1;

    if (p.y < getNumColumns (p.x))
        ++p.y;
    else if (p.x < getNumRows())
        p = { p.x + 1, 0 };
}

bool TextDocument::stepRow (juce::Point<int>& p, bool down)
{
    const auto numRows = getNumRows();

    // An unwrapped first or last row has nothing beyond it. A wrapped one may still have visual
    // lines to step through, so it is examined below.
    if (((down && p.x >= numRows - 1) || (! down && p.x <= 0)) && getNumVisualLines (p.x) <= 1)
        return false;

    const auto lineHeight = getLineHeight();
    // On the first or last visual line of a wrapped first or last row there is nowhere to go:
    // reporting a step that did not move would keep a walk over paragraphs going for ever.
    const auto start = p;

    // Inside a wrapped row the step is made in pixels: the point one line lower or higher is
    // turned back into a position.
    if (getNumVisualLines (p.x) > 1)
    {
        auto b = getCharacterBounds (p, 2);

        if ((! down && p.x <= 0 && b.getY() <= getCharacterBounds ({ 0, 0 }, 2).getY())
            || (down && p.x >= numRows - 1 && b.getY() >= getCharacterBounds ({ p.x, getNumColumns (p.x) }, 2).getY()))
            return false;
        juce::Point<float> target (b.getX(), down ? b.getY() + lineHeight : b.getY() - lineHeight + b.getHeight());
        auto q = getIndexNearest (target);

        // Taken only if it stays in this row, short of its end, and really moves. Otherwise the
        // step goes to a neighbouring row below.
        if (q.x == p.x && q.y < getNumColumns (p.x) && q != p)
        {
            p = q;
            return true;
        }
    }

    // The first row step stores the column and later ones start from it. p.y may then lie beyond
    // the row's text until it is clamped further down.
    if (columnMemory == -1)
        columnMemory = getVisualColumn (p);
    else
        p.y = columnMemory;

    // Going up into a wrapped row has to land on its last visual line, which is found by pixels.
    // The stored column is turned back into x: column 12 with 8 px cells is 6 + 96 = 102.
    if (! down && p.x > 0 && getNumVisualLines (p.x - 1) > 1)
    {
        auto b = getCharacterBounds (p, 2);
        p = getIndexNearest ({ (float) columnMemory * lines.characterRectangle.getWidth() + GlyphArrangementArray::leftMargin,
                               b.getY() - lineHeight + b.getHeight() });
        return p != start;
    }

    p.x = juce::jlimit (0, juce::jmax (0, numRows - 1), p.x + (down ? 1 : -1));
    // Clamped before setVisualColumn(), which leaves p.y as it is when the row ends before the
    // wanted column.
    p.y = juce::jmin (getNumColumns (p.x), p.y);
    setVisualColumn (p, columnMemory);
    return p != start;
}

int TextDocument::getVisualColumn (juce::Point<int> p) const
{
    if (getNumVisualLines (p.x) <= 1)
    {
        const auto line = doc.getLine (p.x);

        if (line.length() < p.y)
            return line.length();

        return GlyphArrangementArray::getVisualColumn (line, p.y);
    }

    // In a wrapped row the column is counted from the start of the visual line, since it is worked
    // out from x: (102 - 6) / 8 = 12.
    auto r = getRowRectangles (p.x, { p.y, p.y + 1 }, 2);
    auto x = r.isEmpty() ? 0.0f : r.getRectangle (0).getX();
    return juce::roundToInt ((x - GlyphArrangementArray::leftMargin) / lines.characterRectangle.getWidth());
}

// Finds the first character at or behind the visual column. A column inside a tab goes behind it:
// with a tab width of 4, column 2 in a row starting with a tab gives p.y = 1.
void TextDocument::setVisualColumn (juce::Point<int>& p, int visualColumn) const
{
    const auto line = doc.getLine (p.x);
    int column = 0;
    int i = 0;

    for (auto ptr = line.getCharPointer(); ! ptr.isEmpty(); ++i)
    {
        if (column >= visualColumn)
        {
            p.y = i;
            return;
        }

        auto c = ptr.getAndAdvance();
        column = c == '\t' ? column - (column % GlyphArrangementArray::tabWidth) + GlyphArrangementArray::tabWidth
                           : column + 1;
    }
}

juce::juce_wchar TextDocument::getCharacterBefore (juce::Point<int> p)
{
    columnMemory = -1;

    if (p.y > 0)
        return getCharacter ({ p.x, p.y - 1 });

    // At column 0 the position behind the previous row's text is read, which the loops in
    // navigate() treat as the line break.
    if (p.x > 0)
        return getCharacter ({ p.x - 1, getNumColumns (p.x - 1) });

    // Nothing comes before the start of the document, so the first character is returned. It
    // doesn't end a run by itself; loops need the failing step to stop here.
    return getCharacter ({ 0, 0 });
}

// Changes p in place. Going backwards from the end of "x = foo_1" with identifier, the characters
// 1, _, o, o and f are crossed and the blank before them stops the move at column 4.
void TextDocument::navigate (juce::Point<int>& p, Target target, Direction direction)
{
    std::function<bool (juce::Point<int>&)> advance;
    std::function<juce::juce_wchar (juce::Point<int>&)> get;

    switch (direction)
    {
        case Direction::down:
            advance = [this] (juce::Point<int>& q)
            {
                auto row = q.x;
                stepRow (q, true);

                // Passes over folded rows. The bound on the last row ends the loop even if that
                // row is hidden.
                while (foldManager.isHidden (q.x) && q.x < getNumRows() - 1)
                    stepRow (q, true);

                return q.x != row;
            };
            get = [this] (juce::Point<int>& q) { return getCharacter (q); };
            break;
        case Direction::up:
            advance = [this] (juce::Point<int>& q)
            {
                auto result = stepRow (q, false);

                // Stops as soon as a step fails, so hidden rows at the top can't keep it running.
                while (result && foldManager.isHidden (q.x) && q.x > 0)
                    result = stepRow (q, false);

                return result;
            };
            get = [this] (juce::Point<int>& q) { return getCharacterBefore (q); };
            break;
        case Direction::forwards:
            advance = [this] (juce::Point<int>& q) { return stepCharacter (q, true); };
            get = [this] (juce::Point<int>& q) { return getCharacter (q); };
            break;
        case Direction::backwards:
            advance = [this] (juce::Point<int>& q) { return stepCharacter (q, false); };
            get = [this] (juce::Point<int>& q) { return getCharacterBefore (q); };
            break;
    }

    // A value outside the enum leaves both functions empty, and calling an empty std::function
    // throws. The two targets let through use neither.
    if ((! advance || ! get) && target != Target::document && target != Target::none)
        return;

    // Guards every loop against documents that never end a run (one advance per character).
    auto loopWhile = [&] (auto&& condition)
    {
        // Tests before it moves, so a position that already fails the condition stays where it is.
        while (condition (get (p)) && advance (p)) {}
    };

    switch (target)
    {
        case Target::untilBlank:
            loopWhile ([] (juce::juce_wchar c) { return ! isWhitespaceChar (c); });
            break;
        case Target::whitespace:
        case Target::blankLines:
            loopWhile ([] (juce::juce_wchar c) { return isWhitespaceChar (c); });
            break;
        case Target::untilPunctuation:
            loopWhile ([] (juce::juce_wchar c) { return juce::String ("{}<>()[],.;:").indexOfChar (c) == -1; });
            break;
        case Target::character:
            advance (p);
            break;
        case Target::identifier:
            loopWhile ([] (juce::juce_wchar c) { return isLetterOrDigitChar (c) || c == '_'; });
            break;
        case Target::dottedIdentifier:
            loopWhile ([] (juce::juce_wchar c) { return isLetterOrDigitChar (c) || c == '_' || c == '.'; });
            break;
        case Target::expression:
        {
            // Crosses a whole term, including calls and subscripts. Backwards from the end of "a =
            // foo(b, c).x" it passes x and the dot, jumps from the closing to the opening bracket,
            // passes foo and stops at the blank, at column 4.
            for (;;)
            {
                auto c = get (p);

                if (juce::String ("\t\n (+,-;<=?{}").indexOfChar (c) != -1)
                    break;

                if (c == ')' || c == ']' || c == '>')
                {
                    auto open = c == ')' ? '(' : (c == ']' ? '[' : '<');

                    // Inside brackets, blanks and commas don't end the term. The search gives up
                    // at a line break or a semicolon, so an unmatched bracket can't pull in the
                    // rest of the document.
                    for (;;)
                    {
                        auto r = get (p);

                        if (r == '\n' || r == ';' || r == (juce::juce_wchar) open)
                            break;

                        if (! advance (p))
                            return;
                    }
                }

                if (c == ':')
                {
                    // Going backwards, this looks one character further back: a double colon
                    // belongs to the term, a single one ends it. The pair is crossed by the step
                    // below and the common one at the end of the loop.
                    juce::Point<int> before (p.x, p.y - 1);

                    if (get (before) != ':')
                        break;

                    if (! advance (p))
                        return;
                }

                if (! advance (p))
                    return;
            }

            break;
        }
        case Target::word:
        {
            // The loops below stop when the row changes, so one word move doesn't run on through
            // several rows.
            const auto r0 = p.x;
            const bool backwards = direction == Direction::backwards;

            if (backwards && getCharacter ({ p.x, p.y - 1 }) == ';')
                advance (p);

            auto tested = [&]
            {
                return backwards ? getCharacter ({ p.x, p.y - 1 }) : getCharacter (p);
            };

            // Brackets and quotes facing the move are crossed first, closing ones backwards and
            // opening ones forwards.
            const juce::String set = backwards ? ")]}\"" : "([{\"";

            bool skipRest = false;

            while (set.indexOfChar (tested()) != -1)
            {
                if (! advance (p))
                    break;

                if (p.x != r0)
                {
                    // Crossing them led into another row, and the move ends there.
                    skipRest = true;
                    break;
                }
            }

            if (skipRest)
                break;

            // At least one character is crossed, whatever it is, so repeated moves can't get stuck
            // on punctuation.
            advance (p);

            while (isWhitespaceChar (getCharacter (p)) && p.x == r0 && advance (p)) {}

            bool crossedWord = false;

            while (isLetterOrDigitChar (getCharacter (p)) && p.x == r0)
            {
                crossedWord = true;

                if (! advance (p))
                    break;
            }

            // The loops above look at the character at p, so going backwards they overrun the word
            // by one. In "foo bar" from column 7 they stop on the blank at column 3, and this loop
            // goes forward to column 4.
            if (backwards)
            {
                while (isWhitespaceChar (getCharacter (p)) && p.x == r0)
                {
                    auto before = p;
                    moveForwardsInRow (p);

                    if (p == before)
                        break;
                }

                // The same correction for a word behind punctuation: in "(bar" the walk stops on
                // the bracket at column 0 and is put back to column 1.
                if (crossedWord && ! isLetterOrDigitChar (getCharacter (p)))
                    stepCharacter (p, true);
            }

            break;
        }
        case Target::firstNonBlank:
        {
            if (direction == Direction::forwards)
            {
                // Line breaks count as whitespace, so this can go on into later rows.
                while (isWhitespaceChar (get (p)))
                {
                    auto before = p;
                    moveForwardsInRow (p);

                    if (p == before)
                        break;
                }

                break;
            }

            if (p.y != 0 && get (p) == '\n')
                stepCharacter (p, false);

            // Tells apart a start behind text from a start within the indentation. In a row "
            // foo", a move from column 5 ends at column 2, and a move from column 2 goes on to
            // column 0.
            bool sawNonBlank = false;

            while (getCharacterBefore (p) != '\n' && ! (p.x == 0 && p.y == 0))
            {
                if (! stepCharacter (p, false))
                    break;

                if (! isWhitespaceChar (getCharacterBefore (p)))
                    sawNonBlank = true;
            }

            if (sawNonBlank)
            {
                while (isWhitespaceChar (getCharacterBefore (p)))
                {
                    auto before = p;
                    moveForwardsInRow (p);

                    if (p == before)
                        break;
                }

                // The loop stops with the first non-blank character before p; one step back puts p
                // in front of it.
                stepCharacter (p, false);
            }

            break;
        }
        case Target::visualLineStart:
        {
            if (getNumVisualLines (p.x) > 1)
            {
                const auto y0 = getCharacterBounds (p, 1).getY();

                // Walks back until the height changes, which is one step too far, and the step
                // after the loop undoes that. At the start of the document p is already right and
                // the method returns.
                while (getCharacterBounds (p, 1).getY() == y0)
                    if (! stepCharacter (p, false))
                        return;

                stepCharacter (p, true);
            }
            else
            {
                navigate (p, Target::firstNonBlank, direction);
            }

            break;
        }
        case Target::token:
        {
            const auto t = getToken (p, -1);

            while (advance (p))
            {
                // An empty row has no character that could carry a token, so it counts as part of
                // the current one and a token spanning blank rows isn't cut.
                auto now = getNumColumns (p.x) == 0 ? t : getToken (p, -1);

                if (now != t)
                    break;
            }

            break;
        }
        case Target::line:
            // Backwards, the line break read is the one before p, so the move ends at column 0;
            // forwards it ends behind the text.
            while (get (p) != '\n' && advance (p)) {}
            break;
        case Target::visualLineEnd:
        {
            if (getNumVisualLines (p.x) > 1)
            {
                const auto y0 = getCharacterBounds (p, 1).getY();

                for (;;)
                {
                    // Tested before moving, so p never leaves the row and the decrement below
                    // can't go under column 0.
                    if (get (p) == '\n' || ! advance (p))
                        break;

                    if (getCharacterBounds (p, 2).getY() > y0)
                    {
                        --p.y;
                        break;
                    }
                }
            }
            else
            {
                navigate (p, Target::line, direction);
            }

            break;
        }
        case Target::paragraph:
            for (;;)
            {
                const auto before = p;
                auto isBefore = [] (juce::Point<int> a, juce::Point<int> b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };

                // An empty row ends the paragraph, and a start on one doesn't move. A row holding
                // just blanks has columns and is passed.
                if (getNumColumns (p.x) <= 0 || ! advance (p))
                    break;

                // A row step lands by position; near wrapped rows it can land back below
                // (or above) where it started, and the walk would go round for ever.
                const bool onwards = (direction == Direction::down || direction == Direction::forwards) ? isBefore (before, p) : isBefore (p, before);

                if (! onwards)
                {
                    p = before;
                    break;
                }
            }
            break;
        case Target::none:
            break;
        // Goes to the end of the last row's text, not to the row behind it that getEnd() returns.
        case Target::document:
            if (direction == Direction::down || direction == Direction::forwards)
                p = { juce::jmax (0, getNumRows() - 1), getNumColumns (getNumRows() - 1) };
            else
                p = {};
            break;
    }
}

void TextDocument::navigateSelections (Target target, Direction direction, SelectionPart part)
{
    for (auto& s : selections)
    {
        switch (part)
        {
            case SelectionPart::cursor: navigate (s.cursor, target, direction); break;
            case SelectionPart::anchor: navigate (s.anchor, target, direction); break;
            // The anchor is set after the cursor has moved, so the selection collapses at the new
            // place.
            case SelectionPart::both:   navigate (s.cursor, target, direction); s.anchor = s.cursor; break;
        }
    }

    // Sent once after the loop, so listeners see all selections in their new places. The move
    // itself is not recorded for undo.
    sendSelectionChangeMessage();
}

} // namespace mcl
