/*
 * Turns key presses into edits, caret moves and editor commands. keyPressed() tests keys in a
 * fixed order, from read-only mode and hooks through commands and navigation down to plain text,
 * and the first match wins, so moving a test can change what a key does. Commands in the table are
 * matched by their id through the window's key mappings; the other shortcuts are compared
 * directly. Bracket and quote handling shares lastInsertWasPair with erase(), which lets one
 * Backspace remove both halves of a fresh pair. Edits end in insert(), which works on all
 * selections, while many decisions look only at the first or last one.
 */
#include "ui/code_editor/editor/TextEditor.h"
#include "ui/code_editor/editor/ViewScale.h"
#include "ui/code_editor/editor/SourceFormatter.h"
#include "engine/foundation/ui/TopLevelWindowWithKeyMappings.h"

namespace mcl
{

namespace
{
    // One shortcut offered to the window's key mappings. The id ties the entry to the
    // isCommandKey() tests in keyPressed(), so both have to be changed together; the key is the
    // default.
    struct EditorCommand
    {
        const char* id;
        const char* description;
        juce::KeyPress key;
    };

    const EditorCommand* getEditorCommands (int& num)
    {
        // Built on the first call and kept for the program's life, so the returned pointer stays
        // valid.
        static const EditorCommand commands[] = {
            { "show_autocomplete", "Show Autocomplete", juce::KeyPress (juce::KeyPress::escapeKey) },
            { "goto_definition", "Goto definition", juce::KeyPress (juce::KeyPress::F12Key) },
            { "show_search", "Search in current file", juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0) },
            { "select_token", "Select current token", juce::KeyPress ('t', juce::ModifierKeys::commandModifier, 0) },
            { "comment_line", "Toggle comment for line", juce::KeyPress ('#', juce::ModifierKeys::commandModifier, 0) },
            { "beautify", "Beautify selection", juce::KeyPress ('b', juce::ModifierKeys::commandModifier, 0) }
        };

        num = (int) std::size (commands);
        return commands;
    }

    // The two strings run in parallel: the character at an index in one closes or opens the one at
    // the same index in the other. handleClosingCharacter() relies on this, finding '}' at index 2
    // and from it '{'.
    const juce::String openingChars ("\"({[<");
    const juce::String closingChars ("\")}]>");

    juce::juce_wchar partnerOf (juce::juce_wchar c)
    {
        switch (c)
        {
            case '"': return '"';
            case '(': return ')';
            case '<': return '>';
            case '[': return ']';
            case '{': return '}';
            // Zero means the character has no partner. As zero can also stand for no character,
            // callers first check that the character is an opening one.
            default:  return 0;
        }
    }

    bool isCtrlKey (const juce::KeyPress& k, int code, bool shift = false)
    {
        // The modifiers have to match exactly, so Ctrl+Shift+Z doesn't count as Ctrl+Z unless
        // shift is asked for.
        return k == juce::KeyPress (code, juce::ModifierKeys::commandModifier | (shift ? juce::ModifierKeys::shiftModifier : 0), 0);
    }
}

void TextEditor::registerKeyCommands (juce::Component* c)
{
    int num = 0;
    auto* commands = getEditorCommands (num);

    for (int i = 0; i < num; ++i)
        orvo::TopLevelWindowWithKeyMappings::addShortcut (c, "Code Editor", commands[i].id, commands[i].description, commands[i].key);
}

bool TextEditor::isCommandKey (const juce::KeyPress& key, const char* commandId)
{
    return orvo::TopLevelWindowWithKeyMappings::matches (this, key, juce::Identifier (commandId));
}

void TextEditor::selectAll()
{
    for (auto& s : document.getSelections())
    {
        s.anchor = {};
        // Each selection is stretched over the whole document, with the cursor at its end. The
        // lower limit keeps the row at 0 if the document has no rows.
        s.cursor = { juce::jmax (0, document.getNumRows() - 1), document.getNumColumns (document.getNumRows() - 1) };
    }

    document.sendSelectionChangeMessage();
}

void TextEditor::addCaret (bool down)
{
    // The new caret is a copy of the last selection with both ends moved by one row, so repeated
    // calls build a column in the direction of travel.
    auto s = document.getSelections().getLast();
    document.navigate (s.cursor, Target::character, down ? Direction::down : Direction::up);
    document.navigate (s.anchor, Target::character, down ? Direction::down : Direction::up);
    document.addSelection (s);
    scrollToCaret();
    clearTokenHighlights();
}

void TextEditor::selectNextOccurrence()
{
    auto last = document.getSelections().getLast();
    auto s = last.ordered();
    // An empty selection matches after one step: a caret one character further on.
    auto text = document.getSelectionContent (s);
    auto a = s.cursor, b = s.anchor;

    // Both ends advance one character at a time, keeping the window's length, until its content
    // equals the selected text. For a word in columns 0 to 3 that occurs again at column 8, the
    // eighth step matches. At the end of the document the search stops without wrapping round, and
    // the selections stay as they are.
    for (;;)
    {
        if (! document.stepCharacter (a, true) || ! document.stepCharacter (b, true))
            return;

        if (document.getSelectionContent (Selection (a, b)) == text)
            break;
    }

    // The new selection runs in the same direction as the last one, so later Shift movements act
    // alike on both.
    document.addSelection (last.isOrdered() ? Selection (a, b) : Selection (b, a));
    scrollToCaret();
    clearTokenHighlights();
}

bool TextEditor::erase (Target target, Direction direction)
{
    auto& last = document.getSelections().getReference (document.getNumSelections() - 1);
    auto c = last.cursor;
    // In column 0 the row has no character before the caret, so zero is used, which is no opening
    // character.
    auto before = c.y > 0 ? document.getCharacter ({ c.x, c.y - 1 }) : (juce::juce_wchar) 0;
    auto at = document.getCharacter (c);

    // With the caret between a bracket pair that was just inserted, the selection is widened by
    // one character to each side and both go at once. Any caret move through moveCarets() or other
    // insert in between clears the flag, and the characters are then deleted singly.
    if (lastInsertWasPair && openingChars.indexOfChar (before) != -1 && partnerOf (before) == at)
    {
        document.navigateSelections (Target::character, Direction::backwards, TextDocument::SelectionPart::anchor);
        document.navigateSelections (Target::character, Direction::forwards, TextDocument::SelectionPart::cursor);
        return insert ({});
    }

    // A collapsed caret first selects the text up to the target; an existing selection is deleted
    // as it stands.
    if (document.getSelections().getLast().isCollapsed())
        document.navigateSelections (target, direction, TextDocument::SelectionPart::cursor);

    return insert ({});
}

bool TextEditor::indentBlock (bool unindent)
{
    auto s = document.getSelection (0).ordered();
    juce::CodeDocument::Position start (codeDocument, s.cursor.x, s.cursor.y), end (codeDocument, s.anchor.x, s.anchor.y);
    // Maintained positions shift along with edits to the document, so the original selection can
    // be restored after the tabs have gone in or out.
    start.setPositionMaintained (true);
    end.setPositionMaintained (true);

    juce::Array<Selection> carets;

    // One caret is set in column 0 of each row touched, both end rows included. A selection from
    // row 2 to row 4 gives three carets, and a single insert indents all three rows.
    for (int r = s.cursor.x; r <= s.anchor.x; ++r)
        carets.add (Selection (juce::Point<int> { r, 0 }));

    if (! unindent)
    {
        document.setSelections (carets, false);
        insert ("\t");
    }
    else
    {
        auto first = s.cursor;

        // A selection starting in column 0 says nothing about the indentation, so the first
        // non-blank column is looked up instead. If that is 0 too, there is nothing to take away.
        if (first.y == 0)
            document.navigate (first, Target::firstNonBlank, Direction::forwards);

        auto line = document.getLine (s.cursor.x);

        if (first.y != 0 && (line.startsWithChar (' ') || line.startsWithChar ('\t')))
        {
            document.setSelections (carets, false);
            // The carets step behind the first character of their rows, so that erasing backwards
            // removes just that character.
            document.navigateSelections (Target::character, Direction::forwards, TextDocument::SelectionPart::both);
            erase (Target::character, Direction::backwards);
        }
    }

    document.setSelections ({ Selection (start, end) }, false);
    clearTokenHighlights();
    return true;
}

bool TextEditor::toggleCommentForSelections()
{
    if (languageManager == nullptr)
        return false;

    int commented = 0;

    for (auto& s : document.getSelections())
        commented += languageManager->isLineCommented (document, s) ? 1 : 0;

    // Selections that are partly commented are refused, and nothing changes. With two of three
    // lines commented the count is 2, neither 0 nor 3.
    if (commented != 0 && commented != document.getNumSelections())
        return false;

    // The document keeps pointers to maintained positions, so each is a heap object that stays at
    // its address while the array grows.
    juce::OwnedArray<juce::CodeDocument::Position> held;

    for (auto& s : document.getSelections())
    {
        auto* p = held.add (new juce::CodeDocument::Position (codeDocument, s.cursor.x, s.cursor.y));
        p->setPositionMaintained (true);
    }

    // Going to the line's end and back to the first non-blank character gives a start that doesn't
    // depend on the caret's column.
    document.navigateSelections (Target::line, Direction::forwards, TextDocument::SelectionPart::both);
    document.navigateSelections (Target::firstNonBlank, Direction::backwards, TextDocument::SelectionPart::both);
    languageManager->toggleComment (*this, commented == 0);

    juce::Array<Selection> restored;

    // Only the cursors were recorded, so the selections come back as carets, shifted by whatever
    // was added or removed before them.
    for (auto* p : held)
        restored.add (Selection (juce::Point<int> { p->getLineNumber(), p->getIndexInLine() }));

    document.setSelections (restored, false);
    return true;
}

bool TextEditor::beautify()
{
    auto s = document.getSelection (0);
    const bool wasEmpty = s.isCollapsed();

    // Without a selection the fold range around the caret is formatted. Outside any fold there is
    // nothing to do, but the key still counts as handled.
    if (wasEmpty)
    {
        auto& folds = document.getFoldManager();
        auto r = folds.getRangeContaining (s.cursor.x);

        if (r == nullptr)
            return true;

        auto range = r->getLineRange();

        // In a range of more than 50 lines only the direct child holding the caret is taken, if
        // there is one.
        if (range.getLength() > 50)
            for (auto* c : r->children)
                if (c->getLineRange().contains (s.cursor.x))
                    range = c->getLineRange();

        document.setSelections ({ Selection (range.getStart(), 0, range.getEnd(), 0) }, false);
    }

    auto text = document.getSelectionContent (document.getSelection (0));
    auto formatted = SourceFormatter::format (text, languageManager != nullptr ? languageManager->getLanguageId() : juce::Identifier());

    // A failed format or an unchanged result makes no edit, so it adds no text change to the undo
    // history.
    if (formatted.wasOk() && formatted.text != text)
        insert (formatted.text);

    if (wasEmpty)
        document.setSelections ({ s }, false);

    return true;
}

bool TextEditor::insertLineBreak (const juce::KeyPress& key)
{
    // A line break ends the parameter mode, so Tab no longer jumps between parameters afterwards.
    setParameterSelection ({}, nullptr, true);
    const auto mods = key.getModifiers();

    if (mods.isCommandDown())
    {
        auto c = document.getSelections().getLast().cursor;
        auto p = c;
        document.navigate (p, Target::line, Direction::backwards);
        auto q = p;
        document.navigate (q, Target::firstNonBlank, Direction::forwards);
        auto indent = document.getSelectionContent (Selection (p, q));
        document.navigateSelections (Target::line, Direction::forwards, TextDocument::SelectionPart::both);
        // Opens a brace block below the line at the same indentation. For a line indented by 4
        // spaces the new rows are 4 spaces and a brace, 4 spaces and a tab, and 4 spaces and the
        // closing brace.
        insert ("\n" + indent + "{\n" + indent + "\t\n" + indent + "}");
        // From behind the closing brace the carets go to the start of its row and one character
        // back, which is the end of the tabbed row in the middle.
        document.navigateSelections (Target::line, Direction::backwards, TextDocument::SelectionPart::both);
        document.navigateSelections (Target::character, Direction::backwards, TextDocument::SelectionPart::both);
        return true;
    }

    // Shift breaks behind the whole line wherever the caret is in it, and the final insert then
    // puts a semicolon before the break.
    if (mods.isShiftDown())
        document.navigateSelections (Target::line, Direction::forwards, TextDocument::SelectionPart::both);

    auto c = document.getSelections().getLast().cursor;
    auto lineStart = c;
    document.navigate (lineStart, Target::line, Direction::backwards);
    auto before = document.getSelectionContent (Selection (lineStart, c));
    // The indentation is the length lost by trimming: 4 spaces and 5 other characters give 9 - 5 =
    // 4. It is measured at the last caret and used for all of them.
    auto indent = before.substring (0, before.length() - before.trimCharactersAtStart (" \t").length());
    auto previous = c.y > 0 ? document.getCharacter ({ c.x, c.y - 1 }) : (juce::juce_wchar) 0;

    if (previous == '{')
    {
        // Two breaks are inserted, so a closing brace behind the caret ends up in a row of its own
        // at the old indentation, with the caret in the tabbed row between. This branch comes
        // before the semicolon, so Shift adds none after an opening brace.
        insert ("\n\t" + indent);
        insert ("\n" + indent);
        document.navigateSelections (Target::line, Direction::backwards, TextDocument::SelectionPart::both);
        document.navigateSelections (Target::character, Direction::backwards, TextDocument::SelectionPart::both);
        return true;
    }

    return insert ((mods.isShiftDown() ? ";" : "") + juce::String ("\n") + indent);
}

bool TextEditor::handleOpeningCharacter (juce::juce_wchar c)
{
    auto first = document.getSelection (0);
    const auto end = first.tail();
    juce::CodeDocument::Position reference (codeDocument, end.x, end.y);
    bool complete = false;

    if (c == '(' || c == '[' || c == '{')
    {
        const auto all = codeDocument.getAllContent();
        int opens = 0, closes = 0;

        // A closing bracket is added only if the whole document has as many opening as closing
        // ones of this kind. With three opening and two closing, the typed one is taken to be the
        // counterpart of a bracket already there and goes in alone.
        for (auto p = all.getCharPointer(); ! p.isEmpty();)
        {
            auto ch = p.getAndAdvance();
            opens += ch == c ? 1 : 0;
            closes += ch == partnerOf (c) ? 1 : 0;
        }

        complete = opens == closes;
    }
    else if (c == '"')
    {
        // An even number of quotes before the end of the selection means that the new one starts a
        // string and needs a partner. An odd number means that a string is open.
        const auto text = codeDocument.getTextBetween (juce::CodeDocument::Position (codeDocument, 0), reference);
        int quotes = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            quotes += p.getAndAdvance() == '"' ? 1 : 0;

        complete = quotes % 2 == 0;
    }

    juce::String selected;

    // Selected text is put inside the brackets, so typing '(' over x gives (x). The placeholder of
    // the active parameter isn't kept but replaced by the typed character.
    if (! first.isCollapsed() && (currentParameter == nullptr || currentParameter->getSelection() != first))
        selected = document.getSelectionContent (first);

    // This one is never paired, and a selection is replaced by it.
    if (c == '<')
        return insert ("<");

    if (complete)
    {
        insert (juce::String::charToString (c) + selected + juce::String::charToString (partnerOf (c)));
        // The flag is set after insert(), which clears it. The carets then go back through
        // navigateSelections(), as moveCarets() would clear it again.
        lastInsertWasPair = true;
        document.navigateSelections (Target::character, Direction::backwards, TextDocument::SelectionPart::both);
        clearTokenHighlights();
        return true;
    }

    // An unpaired quote steps over a quote at the caret; otherwise it goes in with the
    // selected text behind it, as an opening bracket does.
    if (c == '"' && document.getCharacter (first.cursor) == '"')
        return handleClosingCharacter (c);

    return insert (juce::String::charToString (c) + selected);
}

bool TextEditor::handleClosingCharacter (juce::juce_wchar c)
{
    auto first = document.getSelection (0);

    // Typing a closing character in front of the same one usually steps over it, so a pair
    // completed automatically can be typed out by hand.
    if (document.getCharacter (first.cursor) == c)
    {
        const auto line = document.getLine (first.cursor.x);
        const auto opening = openingChars[closingChars.indexOfChar (c)];
        int sum = 0;

        for (auto p = line.getCharPointer(); ! p.isEmpty();)
        {
            auto ch = p.getAndAdvance();

            if (c == '"')
            {
                // Quotes leave the sum at 0, so a quote typed before a quote always steps over it.
                if (ch == '"') { ++sum; --sum; }
                continue;
            }

            if (ch == opening)
                ++sum;
            else if (closingChars.indexOfChar (ch) != -1)
                --sum;
        }

        // The sum is the line's opening brackets of this kind minus its closing characters of any
        // kind. Three '(' and one ')' give 2, so another bracket goes in; with one of each the sum
        // is 0 and the caret moves past.
        if (sum <= 1)
        {
            document.navigateSelections (Target::character, Direction::forwards, TextDocument::SelectionPart::both);
            clearTokenHighlights();
            return true;
        }
    }

    return insert (juce::String::charToString (c));
}

bool TextEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    const bool shift = mods.isShiftDown();

    // Tested before the hooks and all else, so a read-only editor reacts to select all and copy
    // only. Other keys are reported as unhandled and can travel on to parent components.
    if (readOnly)
    {
        if (isCtrlKey (key, 'a')) { selectAll(); return true; }
        if (isCtrlKey (key, 'c')) return copy();
        return false;
    }

    autocompleteTimer.stopTimer();
    tooltip.hide();

    // The first hook that returns true uses up the key, ahead of all built-in handling. Empty
    // hooks are skipped.
    for (auto& h : keyPressHooks)
        if (h && h (key))
            return true;

    // Lets a tab pass the control character test near the end, where it would otherwise be
    // refused.
    const bool tabFlag = tabInsertsCharacter && key.getTextCharacter() == '\t';

    if (isCommandKey (key, "show_autocomplete"))
    {
        setParameterSelection ({}, nullptr, true);
        bool anySelected = false;

        for (auto& s : document.getSelections())
            anySelected = anySelected || ! s.isCollapsed();

        // Each press does one step: it collapses selections if there are any, otherwise reduces
        // several carets to the last one, otherwise closes the search box, and only with none of
        // these opens the autocomplete.
        if (anySelected)
        {
            for (auto& s : document.getSelections())
                s.anchor = s.cursor;

            document.sendSelectionChangeMessage();
            clearTokenHighlights();
        }
        else if (document.getNumSelections() == 1)
        {
            if (searchBox != nullptr)
                closeSearchBox();
            else
                refreshAutocomplete (true);
        }
        else
        {
            document.setSelections ({ document.getSelections().getLast() }, true);
            clearTokenHighlights();
        }

        return true;
    }

    // Must come before the general Ctrl block, which would take the same arrow keys as a paragraph
    // move.
    if (mods.isCommandDown() && mods.isAltDown() && (code == juce::KeyPress::downKey || code == juce::KeyPress::upKey))
    {
        addCaret (code == juce::KeyPress::downKey);
        return true;
    }

    if (mods.isCommandDown() && (code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey))
    {
        // Only Shift is passed on from here.
        const juce::ModifierKeys m (shift ? juce::ModifierKeys::shiftModifier : 0);
        return moveCarets (m, Target::document, code == juce::KeyPress::homeKey ? Direction::backwards : Direction::forwards);
    }

    if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
    {
        // A screen's worth of lines, as far as the arrow keys would go line by line.
        const juce::ModifierKeys m (shift ? juce::ModifierKeys::shiftModifier : 0);
        const auto direction = code == juce::KeyPress::pageDownKey ? Direction::down : Direction::up;

        // The lower limit makes the key move at least one row even if no row counts as visible.
        for (int i = juce::jmax (1, getNumVisibleRows()); --i >= 0;)
            moveCarets (m, Target::character, direction);

        return true;
    }

    if (mods.isCommandDown())
    {
        const juce::ModifierKeys moveMods (shift ? juce::ModifierKeys::shiftModifier | juce::ModifierKeys::commandModifier : 0);

        if (code == juce::KeyPress::rightKey) return moveCarets (moveMods, Target::word, Direction::forwards);
        if (code == juce::KeyPress::leftKey)  return moveCarets (moveMods, Target::word, Direction::backwards);

        if (code == juce::KeyPress::downKey || code == juce::KeyPress::upKey)
        {
            const bool down = code == juce::KeyPress::downKey;
            const juce::ModifierKeys m (shift ? juce::ModifierKeys::shiftModifier | juce::ModifierKeys::commandModifier
                                              : juce::ModifierKeys::commandModifier);
            // Without Shift both calls move the carets. With Shift the first does nothing, and the
            // second moves the lines of a single selection by one row.
            moveCarets (m, Target::whitespace, down ? Direction::forwards : Direction::backwards);
            return moveCarets (m, Target::paragraph, down ? Direction::down : Direction::up);
        }

        // With text selected this is skipped, and the plain Delete handling further down removes
        // the selection.
        if (code == juce::KeyPress::deleteKey && document.getSelection (0).isCollapsed())
        {
            extendCarets (Target::word, Direction::forwards);
            return insert ({});
        }

        if (code == juce::KeyPress::backspaceKey)
        {
            extendCarets (Target::word, Direction::backwards);
            return insert ({});
        }

        if ((isCtrlKey (key, 'e') || isCtrlKey (key, 'e', true)) && currentError != nullptr)
        {
            document.setSelections ({ currentError->getSelection() }, true);
            return true;
        }

        // Other Ctrl keys close the popup at once and insert nothing, before the shortcuts below
        // act on the document.
        if (code != juce::KeyPress::deleteKey)
            closeAutocomplete (false, {}, {});
    }

    if (code == juce::KeyPress::tabKey)
    {
        // An active parameter takes Tab first, even though its placeholder is selected and would
        // otherwise lead to indentation.
        if (currentParameter != nullptr && selectNextParameter (true))
            return true;

        // A plain Tab with no selection isn't handled here; it goes on to the end, where tabFlag
        // decides whether it is inserted.
        if (! document.getSelection (0).isCollapsed() || shift)
            return indentBlock (shift);
    }

    if (isCommandKey (key, "goto_definition"))
    {
        if (! definitionLookup)
            return false;

        jumpToDefinition (document.getSelection (0));
        return true;
    }

    const juce::ModifierKeys moveMods (shift ? juce::ModifierKeys::shiftModifier : 0);

    if (code == juce::KeyPress::rightKey) return moveCarets (moveMods, Target::character, Direction::forwards);
    if (code == juce::KeyPress::leftKey)  return moveCarets (moveMods, Target::character, Direction::backwards);

    if (code == juce::KeyPress::downKey || code == juce::KeyPress::upKey)
    {
        if (mods.isAltDown())
        {
            addCaret (code == juce::KeyPress::downKey);
            return true;
        }

        return moveCarets (moveMods, Target::character, code == juce::KeyPress::downKey ? Direction::down : Direction::up);
    }

    if (code == juce::KeyPress::backspaceKey)
    {
        if (mods.isShiftDown() || mods.isCommandDown() || mods.isAltDown())
            return false;

        return erase (Target::character, Direction::backwards);
    }

    if (code == juce::KeyPress::deleteKey)
    {
        // Delete looks forward only, so the flag is cleared to keep erase() from taking the
        // opening bracket behind the caret as well.
        lastInsertWasPair = false;
        return erase (Target::character, Direction::forwards);
    }

    if (code == juce::KeyPress::homeKey) return moveCarets (moveMods, Target::visualLineStart, Direction::backwards);
    if (code == juce::KeyPress::endKey)  return moveCarets (moveMods, Target::visualLineEnd, Direction::forwards);

    if (isCtrlKey (key, '+') || isCtrlKey (key, '=')) { zoomBy (1.1f); return true; }
    if (isCtrlKey (key, '-')) { zoomBy (0.9f); return true; }

    if (isCtrlKey (key, 'a')) { selectAll(); return true; }
    if (isCtrlKey (key, 'd')) { selectNextOccurrence(); return true; }

    if (isCtrlKey (key, 'l'))
    {
        // The anchor goes to the line's start and the cursor to its end. The selections are
        // changed in place, so the message has to be sent by hand.
        for (auto& s : document.getSelections())
        {
            document.navigate (s.anchor, Target::line, Direction::backwards);
            document.navigate (s.cursor, Target::line, Direction::forwards);
        }

        document.sendSelectionChangeMessage();
        return true;
    }

    // Returns false if there is nothing to undo, which leaves the key unhandled.
    if (isCtrlKey (key, 'z')) return codeDocument.getUndoManager().undo();
    if (isCtrlKey (key, 'z', true)) return codeDocument.getUndoManager().redo();

    if (isCommandKey (key, "select_token"))
    {
        document.navigateSelections (Target::identifier, Direction::backwards, TextDocument::SelectionPart::anchor);
        document.navigateSelections (Target::identifier, Direction::forwards, TextDocument::SelectionPart::cursor);
        clearTokenHighlights();
        return true;
    }

    if (isCommandKey (key, "beautify"))
        return beautify();

    if (isCommandKey (key, "comment_line"))
        return toggleCommentForSelections();

    if (isCtrlKey (key, 'x')) return cut();
    if (isCtrlKey (key, 'c')) return copy();
    if (isCtrlKey (key, 'v')) return paste();

    if (isCommandKey (key, "show_search"))
    {
        showSearchBox();
        return true;
    }

    if (code == juce::KeyPress::returnKey)
        return insertLineBreak (key);

    const auto c = key.getTextCharacter();

    // Brackets and quotes are tested before the modifier check below, so they still go in on
    // keyboards that need Alt or Ctrl to type them. The zero test keeps out keys without a text
    // character.
    if (c == '"' || (openingChars.indexOfChar (c) != -1 && c != 0))
        return handleOpeningCharacter (c);

    if (closingChars.indexOfChar (c) != -1 && c != 0)
        return handleClosingCharacter (c);

    if (c < 32 && ! tabFlag)
        return false;

    // Shortcuts that nothing above has taken must not end up as text; false leaves them to the
    // parent components.
    if (mods.isCommandDown() || mods.isAltDown())
        return false;

    return insert (juce::String::charToString (c));
}

void TextEditor::showSearchBox()
{
    auto scale = getViewScale (viewTransform);
    // Assigning a new box destroys one that is already open, so calling this again starts a fresh
    // search.
    searchBox = std::make_unique<SearchBoxComponent> (document, scale);
    addAndMakeVisible (*searchBox);
    searchBox->addListener (this);
    // The height follows the scaled line height but never exceeds the editor's. A font height of
    // 16 with spacing 1.5 at scale 1 gives 24 * 1.2 + 5 = 33.8, cut to 33.
    auto h = juce::jmin (getHeight(), (int) (document.getFontHeight() * document.getLineSpacing() * scale * 1.2f + 5.0f));
    searchBox->setBounds (getLocalBounds().removeFromBottom (h));

    auto text = document.getSelectionContent (document.getSelection (0));

    // The first selection's text becomes the search text; with a bare caret the field is left
    // alone.
    if (text.isNotEmpty())
        searchBox->editor.setText (text, true);

    if (isShowing())
        searchBox->editor.grabKeyboardFocus();
}

void TextEditor::closeSearchBox()
{
    // A null pointer is what marks the search as closed: scrollToCaret() then uses the full height
    // again, and the next Escape-style command opens the autocomplete.
    searchBox.reset();
    repaint();
}

} // namespace mcl
