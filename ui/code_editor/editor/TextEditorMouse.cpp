/*
 * Turns mouse input into caret moves, selections, menus, scrolling and zoom for the editor. A
 * press clears the token highlights, then tries parameter outlines, the context menus, shift
 * extension and caret placement in that order, and the first match ends the handling. Dragging and
 * multiple clicks build on the selection the press left behind. Pointer positions pass through the
 * inverse of viewTransform to become document points, whose x is the row and y the column. Each
 * menu is built by one method and its result handled by another, so the item ids in the two have
 * to agree.
 */
#include "ui/code_editor/editor/TextEditor.h"

#include "ui/code_editor/full/FullEditor.h"
#include "ui/data_editors/PopupLookAndFeel.h"

namespace mcl
{

namespace
{
    // JUCE 7's modifier keys know no back or forward mouse buttons: such clicks never reach
    // the editor as buttons, so nothing is left to ignore.
    bool isBackOrForwardButton (const juce::ModifierKeys& m)
    {
        juce::ignoreUnused (m);
        return false;
    }
}

void TextEditor::mouseDown (const juce::MouseEvent& e)
{
    if (isBackOrForwardButton (e.mods))
        return;

    tokenHighlights.clearQuick();
    closeAutocomplete (false, {}, {});

    for (auto* p : parameterSelections)
    {
        // Outlines are tested in component coordinates, so this has to come before the position is
        // mapped into the document. The first outline that contains the point wins.
        if (p->outline.getBounds().contains (e.position.roundToInt().toFloat()))
        {
            setParameterSelection (parameterSelections, p, true);
            return;
        }
    }

    // Reached when no outline was hit, so a press elsewhere drops the current parameter.
    currentParameter = nullptr;
    const auto pos = document.getIndexNearest (e.position.transformedBy (viewTransform.inverted()));

    // The second and third press leave the selection alone, since mouseDoubleClick sets it for
    // those click counts.
    if (e.getNumberOfClicks() >= 2)
        return;

    if (e.mods.isRightButtonDown() || (e.mods.isMiddleButtonDown() && ! readOnly))
    {
        // Shown synchronously, each with a look-and-feel of its own that lives as long as the
        // menu; the editor may be gone when the menu's loop returns.
        juce::WeakReference<TextEditor> weak (this);
        // The middle button, or shift with the right button, picks the bookmark menu. Shift is
        // tested here first, so with the right button it does not extend the selection.
        const bool bookmarks = e.mods.isMiddleButtonDown() || e.mods.isShiftDown();
        auto menu = bookmarks ? createBookmarkMenu() : createEditingMenu (e);
        orvo::PopupLookAndFeel menuLookAndFeel;
        menu.setLookAndFeel (&menuLookAndFeel);

       #if JUCE_MODAL_LOOPS_PERMITTED
        const auto result = menu.show();
       #else
        // Without modal loops the result stays 0, which matches no menu item.
        const auto result = 0;
        jassertfalse;
       #endif

        if (auto* ed = weak.get())
        {
            if (bookmarks)
                ed->handleBookmarkMenuResult (result);
            else
                ed->handleEditingMenuResult (result);
        }

        return;
    }

    if (e.mods.isShiftDown())
    {
        // The end further from the clicked row stays fixed. With the selection's ends on rows 4
        // and 10 the middle is 7: a click on row 9 keeps s.cursor, and one on row 7 or above keeps
        // s.anchor.
        auto s = document.getSelection (0).ordered();
        const auto middle = (s.cursor.x + s.anchor.x) / 2;
        auto fixed = pos.x > middle ? s.cursor : s.anchor;
        document.setSelections ({ Selection (pos, fixed) }, false);
        tokenHighlights.clearQuick();
        return;
    }

    // A click exactly on an existing caret changes nothing, so a set of several carets survives it
    // and a command click adds no duplicate.
    for (auto& s : document.getSelections())
        if (s.isCollapsed() && s.cursor == pos)
            return;

    if (e.mods.isCommandDown())
        document.addSelection (Selection (pos));
    else
        document.setSelections ({ Selection (pos) }, true);

    if (! readOnly)
        activate();
}

juce::PopupMenu TextEditor::createBookmarkMenu() const
{
    juce::PopupMenu m;
    auto bookmarks = document.getBookmarks();

    if (! bookmarks.isEmpty())
    {
        m.addSectionHeader ("Custom Bookmarks");

        for (auto& b : bookmarks)
            m.addItem (b.lineNumber + 1, b.title);
    }

    m.addSeparator();
    m.addItem (-1, "Add custom bookmark");

    // The fold ranges: each top-level one, then its direct children indented.
    const auto& roots = document.getFoldManager().getRoots();

    if (! roots.isEmpty())
    {
        m.addSeparator();
        m.addSectionHeader ("Automatic bookmarks");

        for (auto* r : roots)
        {
            const auto b = r->getBookmark();
            m.addItem (b.lineNumber + 1, b.title);

            for (auto* c : r->children)
            {
                const auto cb = c->getBookmark();
                m.addItem (cb.lineNumber + 1, "   " + cb.title);
            }
        }
    }

    return m;
}

void TextEditor::handleBookmarkMenuResult (int result)
{
    if (result == -1)
    {
        // Both ends go to the first non-blank character, so the selection is collapsed and the
        // title goes in front of the code, replacing none of it.
        document.navigateSelections (Target::firstNonBlank, Direction::backwards, TextDocument::SelectionPart::both);
        insert ("//! Enter bookmark title\n");
        auto s = document.getSelection (0);
        juce::CodeDocument::Position c (codeDocument, s.cursor.x, s.cursor.y);
        // The inserted text is 25 characters long with its newline, and the cursor stands behind
        // it. Going back 21 lands after the four characters "//! ", going back 1 lands before the
        // newline, so the 20 characters of the placeholder end up selected, ready to be typed
        // over. Changing the text means changing these offsets.
        auto anchor = c.movedBy (-21);
        auto caretPos = c.movedBy (-1);
        document.setSelections ({ Selection (caretPos, anchor) }, true);
    }
    else if (result != 0)
    {
        // Puts the chosen row at the top of the view: a row top of 1200 at zoom 1.5 gives an
        // offset of -1800. The scroll by zero then takes the new offset through the usual
        // scrolling path.
        textOffsetY = -document.getVerticalPosition (result - 1, TextDocument::Metric::top) * zoom;
        scrollVertically (0.0f);
    }

    repaint();
}

juce::PopupMenu TextEditor::createEditingMenu (const juce::MouseEvent& e)
{
    juce::PopupMenu m;
    const auto first = document.getSelection (0);
    auto& um = codeDocument.getUndoManager();
    // Two histories are in play: the code document's manager serves Undo and Redo, while the text
    // document's own manager serves Back and Forward.
    auto* selectionUndo = document.getUndoManager();

    m.addItem (1, "Cut", ! first.isCollapsed());
    m.addItem (2, "Copy", ! first.isCollapsed());
    m.addItem (3, "Paste", juce::SystemClipboard::getTextFromClipboard().isNotEmpty());
    m.addItem (4, "Select All");
    m.addSeparator();
    m.addItem (5, "Undo", um.canUndo());
    m.addItem (6, "Redo", um.canRedo());
    m.addSectionHeader ("View options");
    m.addItem (8, "Back", selectionUndo->canUndo());
    m.addItem (7, "Forward", selectionUndo->canRedo());
    m.addItem (9, "Fold all");
    m.addItem (10, "Unfold all");
    m.addItem (12, "Enable line breaks", true, lineBreaksEnabled);
    m.addItem (13, "Autoshow Autocomplete", true, autocompleteShowsByItself);
    m.addItem (14, "Show sticky lines on top", true, showStickyLines);

    // Hooks add their items after the built-in ones. Their ids share one number space with the ids
    // above, and the result hooks see a result before the built-in switch does.
    for (auto& h : popupMenuHooks)
        if (h)
            h (*this, m, e);

    return m;
}

void TextEditor::handleEditingMenuResult (int result)
{
    // The first hook to return true claims the result and the built-in actions are skipped. Hooks
    // are also called with 0, when nothing was chosen, so they have to check the id.
    for (auto& h : popupMenuResultHooks)
    {
        if (h && h (*this, result))
        {
            repaint();
            return;
        }
    }

    switch (result)
    {
        case 1: cut(); break;
        case 2: copy(); break;
        case 3: paste(); break;
        case 4: selectAll(); break;
        case 5: codeDocument.getUndoManager().undo(); break;
        case 6: codeDocument.getUndoManager().redo(); break;
        case 7: document.getUndoManager()->redo(); break;
        case 8: document.getUndoManager()->undo(); break;
        case 9:
        case 10:
        {
            // Both items share this code: 9 sets every range to folded and 10 to unfolded. The
            // fold state is updated once, after all flags are set.
            for (auto* r : document.getFoldManager().getAllRanges())
                r->setFolded (result == 9);

            document.getFoldManager().updateFoldState ({});
            break;
        }
        // Kept by the enclosing full editor, which saves them and applies them here; an
        // editor on its own keeps its state.
        case 12: FullEditor::saveSetting (this, "LineBreaks", ! lineBreaksEnabled); break;
        case 13: FullEditor::saveSetting (this, "AutoAutocomplete", ! autocompleteShowsByItself); break;
        case 14: FullEditor::saveSetting (this, "ShowStickyLines", ! showStickyLines); break;
        default: break;
    }

    repaint();
}

void TextEditor::mouseDrag (const juce::MouseEvent& e)
{
    // Small jitter between press and release does not count as a drag in JUCE, so a plain click
    // keeps its caret.
    if (e.mods.isMiddleButtonDown() || ! e.mouseWasDraggedSinceMouseDown())
        return;

    const auto inverse = viewTransform.inverted();

    if (e.mods.isAltDown())
    {
        auto a = document.getIndexNearest (e.mouseDownPosition.transformedBy (inverse));
        auto b = document.getIndexNearest (e.position.transformedBy (inverse));
        juce::Array<Selection> column;

        // Column selection with one entry per row, whichever way the drag went. A press at row 3,
        // column 2 dragged to row 5, column 8 gives three selections, each with its anchor at
        // column 2 and its cursor at column 8.
        for (int r = juce::jmin (a.x, b.x); r <= juce::jmax (a.x, b.x); ++r)
            column.add (Selection (juce::Point<int> { r, b.y }, juce::Point<int> { r, a.y }));

        document.setSelections (column, true);
        tokenHighlights.clearQuick();
        return;
    }

    auto p = e.position;
    // Over the gutter the pointer is treated as 5 pixels to the right of it: with a gutter of 40,
    // an x of 12 becomes 45.
    p.x = juce::jmax (p.x, gutter.getGutterWidth() + 5.0f);
    auto pos = document.getIndexNearest (p.transformedBy (inverse));
    auto first = document.getSelection (0);
    // Collapses multiple selections into one. The first selection's anchor and token are kept, so
    // just the cursor end follows the pointer.
    document.setSelections ({ Selection (pos, first.anchor).withToken (first.token) }, true);
    scrollToCaret();
    tokenHighlights.clearQuick();
}

void TextEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isBackOrForwardButton (e.mods))
        return;

    if (e.getNumberOfClicks() == 2)
    {
        // The two ends move apart from the clicked spot, the cursor to the start of the identifier
        // and the anchor to its end.
        document.navigateSelections (Target::identifier, Direction::backwards, TextDocument::SelectionPart::cursor);
        document.navigateSelections (Target::identifier, Direction::forwards, TextDocument::SelectionPart::anchor);

        tokenHighlights.clearQuick();
        const auto first = document.getSelection (0);
        const auto word = document.getSelectionContent (first);

        if (word.isNotEmpty())
        {
            for (int row = 0; row < document.getNumRows(); ++row)
            {
                const auto& line = document.getLine (row);

                for (int i = line.indexOf (word); i != -1; i = line.indexOf (i + 1, word))
                {
                    // A zero stands in for the character before the line start. Neither it nor the
                    // terminator at the line end is a letter or digit, so matches at the edges
                    // count. For "gain" in "gain2 gain", the match at 0 is rejected because of the
                    // 2 and the one at 6 is kept.
                    auto before = i > 0 ? line[i - 1] : (juce::juce_wchar) 0;
                    auto after = line[i + word.length()];

                    if (juce::CharacterFunctions::isLetterOrDigit (before) || juce::CharacterFunctions::isLetterOrDigit (after))
                        continue;

                    Selection s (row, i, row, i + word.length());

                    // The clicked word is already shown as the selection, so it is left out,
                    // whichever way round its ends are.
                    if (s != first.ordered() && s != first)
                        tokenHighlights.add (s);
                }
            }
        }

        repaint();
    }
    else if (e.getNumberOfClicks() == 3)
    {
        for (auto& s : document.getSelections())
        {
            document.navigate (s.cursor, Target::line, Direction::backwards);
            document.navigate (s.anchor, Target::line, Direction::forwards);
        }

        // The ends were moved directly rather than through setSelections, so the change has to be
        // announced here.
        document.sendSelectionChangeMessage();
        tokenHighlights.clearQuick();
    }
    else
    {
        tokenHighlights.clearQuick();
    }
}

void TextEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& d)
{
    if (e.mods.isCommandDown())
    {
        // A deltaY of 0.5 zooms by 1.1 and one of -0.5 by 0.9; no movement gives a factor of 1.
        zoomBy (d.deltaY / 5.0f + 1.0f);
        return;
    }

    if (! lineBreaksEnabled && (e.mods.isShiftDown() || d.deltaX != 0.0f))
    {
        auto delta = e.mods.isShiftDown() ? d.deltaY : d.deltaX;

        // A move in the negative direction starts no higher than minus the gutter width. With a
        // gutter of 40, scrollX at 0 and a delta of -0.1, it first drops to -40 and then to -56.
        if (delta < 0.0f)
            scrollX = juce::jmin (scrollX, -gutter.getGutterWidth());

        scrollX = juce::jmax (scrollX + delta * 160.0f, -document.getBounds().getWidth() * zoom);
    }

    // With shift held the wheel has already been used for horizontal movement, so the vertical
    // step is zero, but the call is still made.
    scrollVertically ((e.mods.isShiftDown() ? 0.0f : d.deltaY) * 160.0f);
}

void TextEditor::mouseMagnify (const juce::MouseEvent&, float scaleFactor)
{
    zoomBy (scaleFactor);
}

juce::MouseCursor TextEditor::getMouseCursor()
{
    return (float) getMouseXYRelative().x < gutter.getGutterWidth() ? juce::MouseCursor::NormalCursor
                                                                   : juce::MouseCursor::IBeamCursor;
}

} // namespace mcl
