/*
 * Applies text edits, clipboard actions, caret moves and completion-parameter selection to the
 * document's list of selections. Typing, cutting, pasting and moving lines all go through
 * insert(), which replaces the content of each selection in turn; deleting is an insert of empty
 * text over a widened selection. Points hold the row in x and the column in y, and an ordered
 * selection has its cursor at the earlier end. Code that changes selections by reference has to
 * send the selection change message itself. Changes of the active parameter can go through the
 * undo manager as an Action.
 */
#include "ui/code_editor/editor/TextEditor.h"
#include "engine/foundation/ui/TopLevelWindowWithKeyMappings.h"
#include "engine/foundation/ui/TopLevelWindowWithOptionalOpenGL.h"

namespace mcl
{

// The old list and parameter are read from the editor here, so an Action has to be created before
// the editor's state changes. Otherwise undo() would put back the new state.
TextEditor::Action::Action (TextEditor& e, const Autocomplete::ParameterSelection::List& list, Autocomplete::ParameterSelection::Ptr current)
    : editor (&e), oldList (e.parameterSelections), newList (list), oldCurrent (e.currentParameter), newCurrent (current)
{
}

bool TextEditor::Action::perform()
{
    // The editor can be deleted while the undo manager still holds this action. The pointer is
    // then null, and returning false reports the step as failed.
    if (auto* e = editor.get())
    {
        e->setParameterSelectionInternal (newList, newCurrent);
        return true;
    }

    return false;
}

bool TextEditor::Action::undo()
{
    if (auto* e = editor.get())
    {
        e->setParameterSelectionInternal (oldList, oldCurrent);
        return true;
    }

    return false;
}

//==============================================================================
bool TextEditor::insert (const juce::String& text)
{
    tokenHighlights.clearQuick();
    // The flag holds for the whole edit and gets its former value back on leaving the method.
    const juce::ScopedValueSetter<bool> svs (updatingView, true);

    // With no active parameter a leftover parameter list is dropped, as an undoable step. With one
    // active the list stays, so text can be typed into a parameter and Tab can still go on to the
    // next.
    if (currentParameter == nullptr)
        setParameterSelection ({}, nullptr, true);

    for (int i = 0; i < document.getNumSelections(); ++i)
    {
        Transaction t;
        t.selection = document.getSelection (i);
        t.content = text;
        t.direction = Transaction::Direction::forwards;

        // The callback finds its selection by index, since the list can have changed by the time
        // it runs. An index that no longer exists is ignored.
        std::unique_ptr<Transaction::Undoable> u (t.makeUndoable (document, [this, i] (const Transaction& inverse)
        {
            auto& sels = document.getSelections();

            if (! juce::isPositiveAndBelow (i, sels.size()))
                return;

            // An inverse marked forwards gives the selection back in full. Otherwise the selection
            // collapses to a caret at the inverse's anchor.
            if (inverse.direction == Transaction::Direction::forwards)
                sels.set (i, inverse.selection);
            else
                sels.set (i, Selection (inverse.selection.anchor));

            document.sendSelectionChangeMessage();

            if (inverse.affectedArea.getWidth() > 0.0f && inverse.affectedArea.getHeight() > 0.0f)
                repaint();
        }));

        u->perform();
    }

    scrollToCaret();
    tokenHighlights.clearQuick();
    // Cleared on each insert, so a caller that has just inserted a bracket pair must set the flag
    // after this call, not before it.
    lastInsertWasPair = false;

    if (text.isEmpty() && currentAutocomplete == nullptr)
        autocompleteTimer.stopTimer();

    return true;
}

namespace
{
    // Covers the caret's line together with the line break in front of it. For a caret in row 3
    // the start goes to column 0 and then one character back, to the end of row 2; the end is the
    // end of row 3. Removing that range leaves no blank row behind.
    Selection widenedToLineWithBreak (TextDocument& doc, Selection s)
    {
        auto start = s.cursor;
        doc.navigate (start, TextDocument::Target::line, TextDocument::Direction::backwards);
        doc.navigate (start, TextDocument::Target::character, TextDocument::Direction::backwards);
        auto end = s.cursor;
        doc.navigate (end, TextDocument::Target::line, TextDocument::Direction::forwards);
        return Selection (start, end);
    }

    bool hasNonBlank (const juce::String& s)
    {
        return s.containsNonWhitespaceChars();
    }
}

bool TextEditor::cut()
{
    auto s = document.getSelection (0);
    const bool wasEmpty = s.isCollapsed();

    if (wasEmpty)
    {
        s = widenedToLineWithBreak (document, s);
        document.getSelections().set (0, s);
        document.sendSelectionChangeMessage();
    }

    auto text = document.getSelectionContent (s);

    // Cutting blank text still removes it, but leaves the clipboard's content as it was.
    if (hasNonBlank (text))
        juce::SystemClipboard::copyTextToClipboard (text);

    insert ({});

    if (wasEmpty)
    {
        // Removing the line together with its leading break puts the caret at the end of the row
        // above. One step down reaches the row that followed the cut line, and the second move
        // goes to its first non-blank character.
        moveCarets ({}, Target::character, Direction::down);
        moveCarets ({}, Target::firstNonBlank, Direction::backwards);
    }

    return true;
}

bool TextEditor::copy()
{
    // The separate list is refilled when the number of selections isn't one, with one entry per
    // selection in list order. The system clipboard gets the first selection in either case.
    if (document.getNumSelections() != 1)
    {
        multiSelectionClipboard.clear();

        for (auto& s : document.getSelections())
            multiSelectionClipboard.add (document.getSelectionContent (s));
    }

    auto s = document.getSelection (0);

    if (s.isCollapsed())
        s = widenedToLineWithBreak (document, s);

    juce::SystemClipboard::copyTextToClipboard (document.getSelectionContent (s));
    return true;
}

bool TextEditor::paste()
{
    // The entries are handed out one per caret only if their number matches the carets. Three
    // copied pieces pasted at three carets go in piecewise; at two carets the system clipboard's
    // text goes in at both.
    if (multiSelectionClipboard.size() == document.getNumSelections() && ! multiSelectionClipboard.isEmpty())
    {
        for (int i = 0; i < document.getNumSelections(); ++i)
        {
            Transaction t;
            t.selection = document.getSelection (i);
            t.content = multiSelectionClipboard[i];
            std::unique_ptr<Transaction::Undoable> u (t.makeUndoable (document, [this, i] (const Transaction& inverse)
            {
                auto& sels = document.getSelections();

                if (juce::isPositiveAndBelow (i, sels.size()))
                    sels.set (i, Selection (inverse.selection.anchor));

                scrollToCaret();
                clearTokenHighlights();
            }));
            u->perform();
        }

        document.sendSelectionChangeMessage();
        repaint();
        return true;
    }

    auto text = juce::SystemClipboard::getTextFromClipboard();
    auto s = document.getSelection (0);
    auto p = s.cursor;
    document.navigate (p, Target::firstNonBlank, Direction::backwards);
    auto before = document.getSelectionContent (Selection (p, s.cursor));

    // Reindenting applies only when nothing but blanks stand between the line's start and a
    // collapsed caret. Text pasted behind code or over a selection goes in unchanged.
    if (! before.containsNonWhitespaceChars() && s.isCollapsed())
    {
        auto lines = juce::StringArray::fromLines (text);

        if (! lines.isEmpty())
        {
            auto first = lines[0];
            // The first line's indentation is taken off the lines that start with it, then the
            // caret's own indentation is put before each line but the first, which already has it.
            // With a tab before the caret, a first line indented by 4 spaces and a second by 6
            // become the bare first line and a second line with a tab and 2 spaces.
            auto common = first.substring (0, first.length() - first.trimStart().length());

            for (auto& l : lines)
                if (common.isNotEmpty() && l.startsWith (common))
                    l = l.fromFirstOccurrenceOf (common, false, false);

            lines.set (0, lines[0].trimCharactersAtStart (" \t"));

            for (int i = 1; i < lines.size(); ++i)
                lines.set (i, before + lines[i]);

            text = lines.joinIntoString ("\n");
        }
    }

    auto result = insert (text);
    autocompleteTimer.stopTimer();
    return result;
}

bool TextEditor::moveCarets (juce::ModifierKeys mods, Target target, Direction direction)
{
    lastInsertWasPair = false;
    const bool shiftCtrl = mods.isShiftDown() && mods.isCommandDown();

    // Ctrl with an up or down key arrives as two calls, whitespace and then paragraph. With Shift
    // also held the first must do nothing, or the selection would change before the second call
    // moves the lines.
    if (shiftCtrl && target == Target::whitespace)
        return true;

    // A single selection has its whole rows moved by one. At the first or last row, or with
    // several selections, control falls through to the ordinary caret movement below.
    if (shiftCtrl && (direction == Direction::down || direction == Direction::up) && document.getNumSelections() == 1)
    {
        auto s = document.getSelection (0).ordered();
        const bool possible = direction == Direction::up ? s.cursor.x > 0 : s.anchor.x < document.getNumRows() - 1;

        if (possible)
        {
            const auto token = s.token;
            document.setSelections ({ s }, true);

            // A cursor already in column 0 is at the line's start and is left alone.
            if (s.cursor.y != 0)
                document.navigateSelections (Target::line, Direction::backwards, TextDocument::SelectionPart::cursor);

            document.navigateSelections (Target::line, Direction::forwards, TextDocument::SelectionPart::anchor);
            // One character past the line's end takes the line break along, so the removed text is
            // made of whole rows.
            document.navigateSelections (Target::character, Direction::forwards, TextDocument::SelectionPart::anchor);
            auto removed = document.getSelectionContent (document.getSelection (0));
            insert ({});

            auto f = document.getSelection (0).ordered();
            const auto delta = direction == Direction::up ? -1 : 1;
            f.cursor.x += delta;
            f.anchor.x += delta;
            f.token = token;

            // With rows A, B and C, moving B down removes it with its break and leaves two rows.
            // The target row is 1 + 1 = 2, which no longer exists, so B goes behind C.
            if (f.cursor.x >= document.getNumRows())
            {
                // The line below was the last one and has no line break to insert in front
                // of: the moved lines go behind it, led by a line break of their own.
                auto endRow = document.getNumRows() - 1;
                document.setSelections ({ Selection (juce::Point<int> { endRow, document.getNumColumns (endRow) }).withToken (token) }, true);
                insert ("\n" + (removed.endsWithChar ('\n') ? removed.dropLastCharacters (1) : removed));
            }
            else
            {
                document.setSelections ({ f }, true);
                insert (removed);
            }

            // The original selection returns with its columns unchanged and both rows shifted by
            // one, so repeated key presses keep moving the same text.
            auto moved = s;
            moved.cursor.x += delta;
            moved.anchor.x += delta;
            moved.token = token;
            document.setSelections ({ moved }, true);
            autocompleteTimer.stopTimer();
            return true;
        }
    }

    for (auto& s : document.getSelections())
    {
        document.navigate (s.cursor, target, direction);

        // Without Shift the anchor follows the cursor and the selection collapses; with Shift it
        // stays and the selection grows or shrinks.
        if (! mods.isShiftDown())
            s.anchor = s.cursor;
    }

    document.sendSelectionChangeMessage();
    scrollToCaret();
    clearTokenHighlights();
    return true;
}

bool TextEditor::extendCarets (Target target, Direction direction)
{
    document.navigateSelections (target, direction, TextDocument::SelectionPart::cursor);
    scrollToCaret();
    clearTokenHighlights();
    return true;
}

bool TextEditor::expandSelections (Target target)
{
    // The anchor takes the earlier end and the cursor the later one, so a following Shift movement
    // extends from the far end.
    document.navigateSelections (target, Direction::backwards, TextDocument::SelectionPart::anchor);
    document.navigateSelections (target, Direction::forwards, TextDocument::SelectionPart::cursor);
    clearTokenHighlights();
    return true;
}

void TextEditor::scrollToCaret()
{
    // Before the first layout there is no visible area to scroll into.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    auto c = document.getNumSelections() > 0 ? document.getSelections().getLast().cursor : juce::Point<int>();
    auto top = document.getVerticalPosition (c.x, TextDocument::Metric::top) * zoom + textOffsetY;
    auto bottom = document.getVerticalPosition (c.x, TextDocument::Metric::bottom) * zoom + textOffsetY;
    auto ch = juce::Parallelogram<float> (document.getCharacterBounds (c, 2)).transformedBy (viewTransform).getBoundingBox();
    const auto G = gutter.getGutterWidth();

    // A caret whose right edge is at 830 in a view 800 wide lowers scrollX by 30. The vertical
    // scroll by zero that follows leaves the row position alone.
    if (ch.getRight() > (float) getWidth())
    {
        scrollX -= ch.getRight() - (float) getWidth();
        scrollVertically (0.0f);
    }
    else if (G > 0.0f && ch.getX() < G && scrollX < 0.0f)
    {
        // A caret hidden behind the gutter is brought out by the overlap, but scrollX stops at 0:
        // with a gutter of 50, a caret at 20 and scrollX at -100 the result is -70.
        scrollX = juce::jmin (0.0f, scrollX + (G - ch.getX()));
        scrollVertically (0.0f);
    }

    // An open search box takes twice its height off the usable area, so the caret's row stays
    // clear of it. A view of 600 with a box of 30 leaves 540.
    auto visibleHeight = (float) getHeight() - (searchBox != nullptr ? 2.0f * (float) searchBox->getHeight() : 0.0f);

    if (top < 0.0f)
        scrollVertically (-top);
    else if (bottom > visibleHeight)
        scrollVertically (visibleHeight - bottom);

    auto& folds = document.getFoldManager();

    // A caret inside a folded range would be invisible, so the fold is opened.
    if (folds.isHidden (c.x))
        folds.unfold (c.x);
}

//==============================================================================
void TextEditor::setParameterSelection (const Autocomplete::ParameterSelection::List& list,
                                        Autocomplete::ParameterSelection::Ptr current, bool useUndo)
{
    // The undo manager takes ownership of the action and performs it at once, which leads back to
    // setParameterSelectionInternal().
    if (useUndo)
        codeDocument.getUndoManager().perform (new Action (*this, list, current));
    else
        setParameterSelectionInternal (list, current);
}

void TextEditor::setParameterSelectionInternal (const Autocomplete::ParameterSelection::List& list,
                                                Autocomplete::ParameterSelection::Ptr current)
{
    parameterSelections = list;
    currentParameter = current;

    if (current != nullptr)
    {
        // The parameter's text becomes the only selection, so the next typed character replaces
        // it.
        document.setSelections ({ current->getSelection() }, false);
        document.columnMemory = -1;
    }

    highlight.setVisible (currentParameter == nullptr);

    // Focus can only be taken by a component that is on screen.
    if (isShowing())
        grabKeyboardFocus();

    repaint();
}

bool TextEditor::selectNextParameter (bool useUndo)
{
    if (currentParameter == nullptr)
        return false;

    auto index = parameterSelections.indexOf (currentParameter.get());

    // Past the last parameter, or if the current one isn't in the list, the parameter mode ends
    // and the caret goes to the position kept for after the completion. With three parameters, the
    // third call from the first one gets there.
    if (index != -1 && index + 1 < parameterSelections.size())
    {
        setParameterSelection (parameterSelections, parameterSelections[index + 1], useUndo);
    }
    else
    {
        setParameterSelection (parameterSelections, nullptr, useUndo);
        document.columnMemory = -1;
        document.setSelections ({ Selection (juce::Point<int> { positionAfterCompletion.getLineNumber(), positionAfterCompletion.getIndexInLine() }) }, true);
    }

    return true;
}

bool TextEditor::selectParameter (int index, bool useUndo)
{
    setParameterSelection (parameterSelections, parameterSelections[index], useUndo);
    return true;
}

void TextEditor::clearParameterSelection (bool useUndo)
{
    setParameterSelection ({}, nullptr, useUndo);
}

juce::Component* TextEditor::getAutocompleteParent()
{
    // The popup's parent is the window root if one is found, else the nearest ancestor with key
    // mappings, else the editor itself, so the result is never null.
    if (auto* root = dynamic_cast<juce::Component*> (orvo::TopLevelWindowWithOptionalOpenGL::findRoot (this)))
        return root;

    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (dynamic_cast<orvo::TopLevelWindowWithKeyMappings*> (p) != nullptr)
            return p;

    return this;
}

void TextEditor::closeAutocomplete (bool async, const juce::String& code, juce::Array<juce::Range<int>> ranges)
{
    if (! autocompleteEnabled)
        return;

    if (currentAutocomplete != nullptr)
    {
        // Code and ranges are captured by value, because the caller's string may be gone by the
        // time an asynchronous close runs.
        auto close = [code, ranges] (TextEditor& e)
        {
            // Another close may have run between posting and execution, so the popup is checked
            // again.
            if (e.currentAutocomplete == nullptr)
                return;

            // The popup is a key listener of the editor and has to be unregistered before it is
            // destroyed, or the next key press would reach a dead object.
            e.removeKeyListener (e.currentAutocomplete.get());

            // The animator fades a snapshot of a shown popup, so the popup itself can go now.
            juce::Desktop::getInstance().getAnimator().fadeOut (e.currentAutocomplete.get(), 300);

            if (auto* parent = e.currentAutocomplete->getParentComponent())
                parent->removeChildComponent (e.currentAutocomplete.get());

            // The popup is released before the completion goes in, so the insertion runs with no
            // autocomplete open.
            e.currentAutocomplete.reset();

            if (code.isNotEmpty())
                e.insertCompletion (code, ranges);

            e.autocompleteSelection = {};
            e.repaint();
        };

        if (async)
        {
            // The editor may be deleted before the message is handled; the weak reference then
            // yields null and nothing happens.
            juce::WeakReference<TextEditor> weak (this);
            juce::MessageManager::callAsync ([weak, close]
            {
                if (auto* e = weak.get())
                    close (*e);
            });
        }
        else
        {
            close (*this);
        }
    }

    repaint();
}

} // namespace mcl
