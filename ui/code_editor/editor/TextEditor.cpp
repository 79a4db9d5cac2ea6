/*
 * Keeps the view of a code document in step with its text, selection, zoom and scroll position.
 * Edits arrive in the two codeDocument callbacks and go to refreshRows(), which discards the old
 * layout, updates folds where needed and starts the completion timer. Scrolling and zooming change
 * zoom, textOffsetX or textOffsetY. These paths meet in refreshViewTransform(), which builds one
 * transform and passes it to the caret, gutter, highlight, scroll bars and labels. The flags
 * updatingScrollBars and updatingView stop the notifications sent there from starting another
 * round.
 */
#include "ui/code_editor/editor/TextEditor.h"
#include "ui/code_editor/editor/ViewScale.h"
#include "ui/code_editor/editor/ErrorMarker.h"
#include "ui/code_editor/editor/AutofixComponent.h"
#include "ui/code_editor/editor/SearchBoxComponent.h"
#include "ui/code_editor/providers/SimpleDocumentTokenProvider.h"
#include "ui/code_editor/full/FullEditor.h"
#include "engine/markdown/SimpleMarkdownDisplay.h"
#include "engine/foundation/notification/SafeAsyncCall.h"

namespace mcl
{

namespace
{
    /** The twelve token types of the colour scheme, indexed like JUCE's C++ tokeniser. */
    const std::pair<const char*, juce::uint32> defaultScheme[] = {
        { "Error", 0xFFBB3333 }, { "Comment", 0xFF77CC77 }, { "Keyword", 0xFFBBBBFF },
        { "Operator", 0xFFCCCCCC }, { "Identifier", 0xFFDDDDFF }, { "Integer", 0xFFDDAADD },
        { "Float", 0xFFEEAA00 }, { "String", 0xFFDDAAAA }, { "Bracket", 0xFFFFFFFF },
        { "Punctuation", 0xFFCCCCCC }, { "Preprocessor Text", 0xFFCC7777 }, { "Deactivated", 0xFF666666 }
    };

    // isInactive() compares with these strictly: ten listeners or 2000 lines are still within the
    // limit.
    constexpr int editorInactiveListenerCount = 10;
    constexpr int editorInactiveLineCount = 2000;
    constexpr float minZoom = 0.5f, maxZoom = 4.0f;
}

//==============================================================================
void TextEditor::AutocompleteTimer::timerCallback()
{
    // Stopping after the refresh makes this a one-shot timer, although JUCE timers repeat by
    // default.
    editor.refreshAutocomplete (false);
    stopTimer();
}

void TextEditor::AutocompleteTimer::restart()
{
    // Starting a running timer begins its wait again, so the refresh comes after a pause in
    // typing. An open list follows after 30 ms; a closed one waits 400 ms, and only if it may open
    // by itself.
    if (editor.currentAutocomplete != nullptr)
        startTimer (30);
    else if (editor.autocompleteShowsByItself)
        startTimer (400);
}

//==============================================================================
TextEditor::TextEditor (TextDocument& doc)
    : codeDocument (doc.getCodeDocument()),
      document (doc),
      caret (doc),
      gutter (doc),
      highlight (doc),
      linebreakDisplay (doc)
{
    // A token collection's rebuild thread posts repaints through threadStateChanged().
    orvo::SafeAsyncCall::prepareForCallsFromOtherThreads (*this);

    plainLookAndFeel = std::make_unique<juce::LookAndFeel_V3>();

    document.addSelectionListener (this);
    startTimer (500);

    // There is a caret from the start, because code such as setZoom() reads selection 0 without
    // checking the count.
    document.setSelections ({ Selection (juce::Point<int> { 0, 0 }) }, false);

    codeDocument.addListener (this);
    // isInactive() reads this count, so the +1 here must be matched by the -1 in the destructor.
    CoallescatedCodeDocumentListener::countListener (codeDocument, 1);
    addAndMakeVisible (verticalScrollBar);
    document.reRegister();
    verticalScrollBar.addListener (this);
    scrollbarFader.addScrollBarToAnimate (verticalScrollBar);
    scrollbarFader.addScrollBarToAnimate (horizontalScrollBar);

    setFont (getEditorFont (14.0f).withHeight (19.0f));
    scrollVertically (0.0f);

    setWantsKeyboardFocus (true);
    addAndMakeVisible (linebreakDisplay);
    addAndMakeVisible (highlight);
    addAndMakeVisible (caret);
    addAndMakeVisible (gutter);
    addAndMakeVisible (horizontalScrollBar);
    horizontalScrollBar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x0DFFFFFF));
    horizontalScrollBar.addListener (this);

    // These colours apply until a tokeniser is set; setTokeniser() then replaces the whole scheme
    // with the tokeniser's own.
    colourScheme = {};

    for (auto& e : defaultScheme)
        colourScheme.set (e.first, juce::Colour (e.second));

    setColour (juce::CodeEditorComponent::highlightColourId, juce::Colour (0xFF606060));
    setColour (juce::CodeEditorComponent::backgroundColourId, juce::Colour (0xFF282829));
    setColour (juce::CodeEditorComponent::lineNumberTextId, juce::Colour (0xFFFFFFFF));
    setColour (juce::CodeEditorComponent::lineNumberBackgroundId, juce::Colour (0x33FFFFFF));
    setColour (juce::CaretComponent::caretColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::CodeEditorComponent::defaultTextColourId, juce::Colour (0xFFBBBBBB));
    setOpaque (false);

    refreshRows ({});
}

TextEditor::~TextEditor()
{
    // The token collection can outlive the editor, so it is detached before the members it might
    // call back into are torn down.
    if (tokenCollection != nullptr)
    {
        tokenCollection->removeListener (this);
        tokenCollection->documentGoes (codeDocument);
    }

    codeDocument.removeListener (this);
    CoallescatedCodeDocumentListener::countListener (codeDocument, -1);
    // These objects refer to the editor or its document and are destroyed while both are intact.
    // The search box matters most: its destructor clears the document's search results and calls
    // its listeners.
    currentAutocomplete.reset();
    searchBox.reset();
    autofix.reset();
    inplaceValues.clear();
    masterReference.clear();
}

//==============================================================================
void TextEditor::setFont (juce::Font newFont)
{
    document.setFont (newFont);
    // The layout depends on the font's measurements, so the whole document is invalidated and not
    // just the visible rows.
    document.invalidate ({});
    repaint();
}

void TextEditor::setReadOnly (bool shouldBeReadOnly)
{
    readOnly = shouldBeReadOnly;
    caret.setVisible (! readOnly);
}

void TextEditor::scrollVertically (float deltaY)
{
    // The offset stays between the view height less the zoomed text height, and 0. A view of 400
    // with text of 1000 allows -600 to 0; text shorter than the view is held at 0. A call with
    // deltaY 0 therefore just clamps again, which other methods use after setting textOffsetY or
    // changing the size.
    const auto h = zoom * document.getBounds().getHeight();
    gutter.setViewTransform (juce::AffineTransform::scale (zoom));
    textOffsetX = gutter.getGutterWidth() + scrollX;
    textOffsetY = juce::jlimit (juce::jmin ((float) getHeight() - h, 0.0f), 0.0f, textOffsetY + deltaY);
    refreshViewTransform();
}

void TextEditor::zoomBy (float factor)
{
    closeAutocomplete (false, {}, {});
    // The limits are applied here and not in setZoom(), which takes its value as given. A factor
    // of 1.5 at zoom 3 would give 4.5 and is held at 4.
    setZoom (juce::jlimit (minZoom, maxZoom, factor * zoom));
}

void TextEditor::setZoom (float newZoom)
{
    // Zooming keeps one anchor still on the screen: the caret's row if it is in view, otherwise
    // the first visible row. Points hold the row in x and the column in y.
    const auto firstLine = getFirstLineOnScreen();
    const auto visible = juce::Range<int> (firstLine, firstLine + getNumVisibleRows());
    auto anchor = document.getSelection (0).cursor;

    if (! visible.contains (anchor.x))
        anchor.x = firstLine;

    auto before = document.getPosition (anchor, TextDocument::Metric::top).transformedBy (viewTransform);

    zoom = newZoom;
    // The order matters: the wrap width depends on the zoom, and the anchor's new position needs
    // both the new wrapping and the new transform. If the anchor moves from 100 to 200, the view
    // scrolls by -100, as far as the limits allow.
    updateWrapWidth();
    refreshViewTransform();

    if (lineBreaksEnabled)
    {
        auto after = document.getPosition (anchor, TextDocument::Metric::top).transformedBy (viewTransform);
        scrollVertically (-(after.y - before.y));
    }
}

void TextEditor::centreOnRow (float row, bool roundToPixels)
{
    // Half the visible rows go above the wanted one: with 40 rows in view, row 100 puts row 80 at
    // the top.
    const auto target = (int) (row - (float) getNumVisibleRows() * 0.5f);
    auto glyphs = document.getRowGlyphs (target, {}, -1, false);
    auto top = glyphs.getNumGlyphs() > 0 ? glyphs.getBoundingBox (0, 1, true).getY() : 0.0f;

    if (roundToPixels)
        top = std::round (top);

    if (-top != textOffsetY)
    {
        textOffsetY = zoom * juce::jlimit (juce::jmin ((float) getHeight() / zoom - document.getBounds().getHeight(), 0.0f), 0.0f, -top);
        refreshViewTransform();
    }
}

int TextEditor::getNumVisibleRows() const
{
    // Counts unwrapped rows. A height of 600 at zoom 2, with a font height of 16 and a spacing of
    // 1.25, gives 600 / 2 / 20 = 15.
    return juce::roundToInt ((float) getHeight() / zoom / (document.getFontHeight() * document.getLineSpacing()));
}

void TextEditor::updateWrapWidth()
{
    // The pixel width is divided by the zoom because the document lays out its text unzoomed: 640
    // less a gutter of 40 at zoom 2 wraps at 300. Without line breaks, -1 is passed instead of a
    // width.
    auto w = lineBreaksEnabled ? (int) (((float) wrapWidth - gutter.getGutterWidth()) / zoom) : -1;
    document.setMaxLineWidth (w);
}

bool TextEditor::isInactive() const
{
    // All three conditions must hold. The edit callbacks return early for such an editor, so a
    // long document open in many hidden editors does not refresh every one of them for each
    // keystroke.
    return CoallescatedCodeDocumentListener::getNumListeners (codeDocument) > editorInactiveListenerCount
        && codeDocument.getNumLines() > editorInactiveLineCount
        && ! isShowing();
}

void TextEditor::replaceDisplayedLines (const juce::String& text)
{
    document.replaceAll (text);
    repaint();
}

void TextEditor::setErrorMessage (const juce::String& message)
{
    // The fix button was built with a reference to the current error, so it has to go before that
    // error is replaced or deleted.
    autofix.reset();

    if (message.isNotEmpty())
        currentError = std::make_unique<ErrorMarker> (document, message, 0);
    else
        currentError.reset();

    // The fix button only appears when it has something to offer.
    if (currentError != nullptr)
    {
        auto fix = std::make_unique<AutofixComponent> (*this, *currentError);

        if (fix->analyse())
        {
            autofix = std::move (fix);
            addAndMakeVisible (*autofix);
        }
    }

    repaint();
}

void TextEditor::addWarningMessage (const juce::String& message, bool isWarning)
{
    warnings.add (new ErrorMarker (document, message, isWarning ? 1 : 0));
    repaint();
}

void TextEditor::clearDiagnostics()
{
    // The same order as in setErrorMessage(): the fix button goes before the error it refers to.
    autofix.reset();
    currentError.reset();
    warnings.clear();
    repaint();
}

void TextEditor::markDeactivatedRanges (const juce::Array<juce::Range<int>>& lineRanges)
{
    if (! deactivatedRangesEnabled)
        return;

    // Each call replaces the earlier ranges; they do not add up.
    deactivatedRanges.clear();

    for (auto r : lineRanges)
    {
        juce::CodeDocument::Position a (codeDocument, r.getStart(), 0);
        // One character back from the start of the first line is the end of the line before it. At
        // the start of the document the position stays at 0.
        a.moveBy (-1);
        juce::CodeDocument::Position b (codeDocument, r.getEnd(), 0);

        // Walks back from the start of the end line over line breaks and blanks to the last
        // visible character, so blank lines at the end of a range are not included. The test for
        // position 0 ends the walk in a blank document.
        while (b.getPosition() > 0)
        {
            b.moveBy (-1);
            auto c = b.getCharacter();

            if (c != 0 && ! juce::CharacterFunctions::isWhitespace (c))
                break;
        }

        a.setPositionMaintained (true);
        b.setPositionMaintained (true);
        deactivatedRanges.add (new std::pair<juce::CodeDocument::Position, juce::CodeDocument::Position> (a, b));
    }

    repaint();
}

//==============================================================================
void TextEditor::resized()
{
    // The strips are cut off from the right in turn, and what is left sets the wrap width. At a
    // width of 800 with line breaks on, 800 - 14 - 15 - 16 leaves 755; updateWrapWidth() then
    // takes off the gutter. The caret, highlight and gutter cover the full area because they draw
    // through the view transform.
    auto b = getLocalBounds();
    caret.setBounds (b);
    verticalScrollBar.setBounds (b.removeFromRight (juce::jmin (14, b.getWidth())));
    linebreakDisplay.setVisible (lineBreaksEnabled);

    if (lineBreaksEnabled)
        linebreakDisplay.setBounds (b.removeFromRight (juce::jmin (15, b.getWidth())));

    wrapWidth = (int) ((float) b.getWidth() - 6.0f - 10.0f);
    updateWrapWidth();

    highlight.setBounds (getLocalBounds());
    highlight.updateSelections();

    horizontalScrollBar.setVisible (! lineBreaksEnabled);
    auto hb = getLocalBounds();
    hb.removeFromLeft (juce::jmin ((int) gutter.getGutterWidth(), hb.getWidth()));
    horizontalScrollBar.setBounds (hb.removeFromBottom (juce::jmin (14, hb.getHeight())));

    gutter.setBounds (getLocalBounds());

    if (searchBox != nullptr)
    {
        // The search box grows with the zoomed line height: a line of 20 pixels gives 20 * 1.2 + 5
        // = 29, but never more than the editor's height.
        auto h = juce::jmin (getHeight(), (int) (document.getFontHeight() * document.getLineSpacing() * getViewScale (viewTransform) * 1.2f + 5.0f));
        searchBox->setBounds (getLocalBounds().removeFromBottom (h));
    }

    // A new height changes how far the text may scroll, so the offset is clamped again and the
    // transform passed on.
    scrollVertically (0.0f);
}

void TextEditor::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    // refreshViewTransform() moves the bars itself with a synchronous notification; without this
    // test its own update would come back as a user's scroll.
    if (updatingScrollBars)
        return;

    // The bars work in unzoomed document units, while the offsets are negative pixels: a start of
    // 100 at zoom 2 becomes -200.
    const auto v = (float) -newRangeStart * zoom;

    if (bar == &verticalScrollBar)
    {
        textOffsetY = juce::jlimit (-document.getBounds().getHeight() * zoom, 0.0f, v);
    }
    else
    {
        scrollX = v;
        textOffsetX = v == 0.0f ? gutter.getGutterWidth() : v;
    }

    refreshViewTransform();
}

void TextEditor::timerCallback()
{
    // Runs every 500 ms from the constructor's startTimer(), so edits made between two ticks are
    // undone together. The text and the selections have separate undo managers, and both are cut
    // at the same moment.
    codeDocument.getUndoManager().beginNewTransaction();
    document.getUndoManager()->beginNewTransaction();
}

void TextEditor::focusGained (FocusChangeType cause)
{
    if (focusCallback)
        focusCallback (true, cause);

    caret.startTimer (50);
}

void TextEditor::focusLost (FocusChangeType cause)
{
    if (focusCallback)
        focusCallback (false, cause);

    // When the focus moves into a markdown display, such as one showing help, the completion list
    // stays open and the caret timer keeps running.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        if (focused->findParentComponentOfClass<orvo::SimpleMarkdownDisplay>() != nullptr)
            return;

    closeAutocomplete (false, {}, {});
    caret.stopTimer();
    caret.repaint();
}

const TokenCollection::List& TextEditor::getDocumentTokens()
{
    // The list is rebuilt on demand, not on every edit. The returned reference stays the same, but
    // its contents change with the first call after an edit.
    if (! documentTokensAreCurrent)
    {
        documentTokens.clear();
        SimpleDocumentTokenProvider::addDocumentTokens (documentTokens, codeDocument);
        documentTokensAreCurrent = true;
    }

    return documentTokens;
}

void TextEditor::codeDocumentTextDeleted (int startIndex, int endIndex)
{
    // The flag is cleared before the inactive test, so a hidden editor does not return old tokens
    // later.
    documentTokensAreCurrent = false;

    if (isInactive())
        return;

    // After a deletion the remaining text meets at the start index, so the range is that single
    // line however many lines were removed.
    juce::CodeDocument::Position a (codeDocument, startIndex);
    auto line = a.getLineNumber();
    refreshRows ({ line, juce::jmax (line, line + 1) });
    juce::ignoreUnused (endIndex);
}

void TextEditor::codeDocumentTextInserted (const juce::String& text, int index)
{
    documentTokensAreCurrent = false;

    if (isInactive())
        return;

    juce::CodeDocument::Position a (codeDocument, index);
    auto b = a.movedBy (text.length());
    refreshRows ({ a.getLineNumber(), juce::jmax (a.getLineNumber(), b.getLineNumber() + 1) });
}

//==============================================================================
void TextEditor::refreshRows (juce::Range<int> rows)
{
    if (insertingCompletion)
        return;

    // An empty range stands for the whole document, as in the constructor's refreshRows ({}).
    document.invalidate (rows);

    // Creating the fold ranges goes over the whole document, so an edit within one line does not
    // trigger it.
    if (languageManager != nullptr && (rows.isEmpty() || rows.getLength() > 1))
        refreshFoldRanges();

    tokenHighlights.clearQuick();

    // Completion follows partial edits; a full refresh, or an insertion that covers every line,
    // does not start the timer.
    if (! rows.isEmpty() && rows.getLength() != codeDocument.getNumLines())
        autocompleteTimer.restart();

    refreshViewTransform();

    if (currentError != nullptr)
        currentError->updateRectangles();

    for (auto* w : warnings)
        w->updateRectangles();
}

void TextEditor::activate()
{
    if (isInactive())
        refreshRows ({});

    if (isShowing())
        grabKeyboardFocus();
}

juce::Font TextEditor::getEditorFont (float height)
{
    // The geometry counts columns in cells of one space's width, so the font must be
    // monospaced; where "Consolas" is not installed the platform's monospaced font stands in.
    static const bool hasConsolas = juce::Font::findAllTypefaceNames().contains ("Consolas");
    return juce::Font (hasConsolas ? juce::String ("Consolas") : juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain);
}

void TextEditor::refreshViewTransform()
{
    // A positive offset means that the text is not scrolled sideways. It is then set to the
    // current gutter width, so the text moves along when the gutter gets wider or narrower.
    if (textOffsetX > 0.0f)
        textOffsetX = gutter.getGutterWidth();

    if (currentAutocomplete != nullptr)
        closeAutocomplete (true, {}, {});

    // Document points are scaled first and shifted afterwards, so the offsets are in screen
    // pixels. With zoom 2 and offsets 40 and -100, the point (10, 80) lands at (60, 60).
    viewTransform = juce::AffineTransform::scale (zoom).translated (textOffsetX, textOffsetY);

    highlight.setViewTransform (viewTransform);
    caret.setViewTransform (viewTransform);
    gutter.setViewTransform (viewTransform);

    if (autofix != nullptr)
        autofix->updatePosition();

    // The arrow strip has its own left edge and does not scroll sideways, so it gets the vertical
    // offset only.
    linebreakDisplay.setTransform (juce::AffineTransform::scale (zoom).translated (0.0f, textOffsetY));

    const auto d = document.getBounds();
    // The inverse transform gives the visible part of the document in its own units, which the
    // scroll bars and the row lookup below need.
    const auto v = getLocalBounds().toFloat().transformedBy (viewTransform.inverted());

    {
        const juce::ScopedValueSetter<bool> svs (updatingScrollBars, true);
        verticalScrollBar.setRangeLimits (d.getY(), juce::jmax (d.getY(), d.getBottom()), juce::sendNotificationAsync);
        verticalScrollBar.setCurrentRange (v.getY(), juce::jmax (0.0f, v.getHeight()), juce::sendNotificationSync);

        if (! lineBreaksEnabled)
        {
            horizontalScrollBar.setRangeLimits (d.getX(), juce::jmax (d.getX(), d.getRight()), juce::sendNotificationAsync);
            horizontalScrollBar.setCurrentRange (v.getX(), juce::jmax (0.0f, v.getWidth()), juce::sendNotificationSync);
        }
    }

    const auto rows = document.getRowRangeIn (v);

    {
        // The document reports its displayed rows through displayedRowsChanged(); the flag keeps
        // this editor from centring on rows it has just set itself.
        const juce::ScopedValueSetter<bool> svs (updatingView, true);
        document.setDisplayedRows (rows);
    }

    updateStickyLines (rows);

    for (auto* label : inplaceValues)
        label->updatePosition();

    repaint();
}

void TextEditor::updateStickyLines (juce::Range<int> rows)
{
    // Sticky lines come from the fold map of an enclosing full editor; without one they stay.
    auto* full = dynamic_cast<FullEditor*> (getParentComponent());

    if (full == nullptr)
        return;

    stickyLines.clearQuick();

    if (! showStickyLines)
        return;

    // The painters' row range starts one row above the visible area, so the next row is the first
    // one in view.
    const auto r = rows.getStart() + 1;

    // Down the rows holding the line, depth first with a stack of its own: the outline nests
    // as deeply as the text's brackets.
    juce::Array<const FoldMap::Item*> pending;
    const auto& top = full->foldMap.getItems();

    // Items are pushed in reverse so that the stack returns them in document order, here and for
    // the children below.
    for (int i = top.size(); --i >= 0;)
        pending.add (top.getUnchecked (i));

    while (! pending.isEmpty())
    {
        auto* item = pending.removeAndReturn (pending.size() - 1);

        if (item->range == nullptr)
            continue;

        auto lines = item->range->getLineRange();

        if (lines.contains (r))
        {
            stickyLines.add (lines.getStart());

            for (int i = item->children.size(); --i >= 0;)
                pending.add (item->children.getUnchecked (i));
        }
    }
}

void TextEditor::selectionChanged()
{
    highlight.updateSelections();
    caret.restartBlink();
    caret.repaint();
    gutter.repaint();
    highlight.setVisible (currentParameter == nullptr);
    updateBracketMatch();
    scrollToCaret();
}

void TextEditor::updateBracketMatch()
{
    bracketPositions[0] = {};
    bracketPositions[1] = {};
    bracketMatchVisible = false;

    if (document.getNumSelections() == 0)
        return;

    const auto first = document.getSelection (0);
    const auto caretPos = first.cursor;
    // The bracket looked at is the one just before the first caret; at column 0 there is none, and
    // 0 stands in for it.
    auto ch = caretPos.y > 0 ? document.getCharacter ({ caretPos.x, caretPos.y - 1 }) : (juce::juce_wchar) 0;
    // The two strings correspond by index, so a closer's position gives its opener. A new pair
    // must be added at the same place in both.
    const juce::String closers ("\")}]>"), openers ("\"({[<");
    auto index = closers.indexOfChar (ch);

    if (index == -1 || ch == 0)
        return;

    const auto partner = openers[index];
    juce::CodeDocument::Position p (codeDocument, caretPos.x, caretPos.y);
    p.moveBy (-1);
    int counter = 0;
    bool found = false;

    while (p.getPosition() > 0)
    {
        p.moveBy (-1);
        auto c = p.getCharacter();

        // Quotes open and close with the same character and cannot nest, so the nearest earlier
        // quote is taken as the partner.
        if (ch == '"')
        {
            if (c == '"')
            {
                found = true;
                break;
            }

            continue;
        }

        // Each further closer on the way back must be paid off by an opener first. In "(a(b))",
        // from the last bracket, the inner closer raises the counter to 1, the inner opener lowers
        // it to 0, and the outer opener takes it to -1, which is the match.
        if (c == ch)
            ++counter;
        else if (c == partner && --counter < 0)
        {
            found = true;
            break;
        }
    }

    // One is added to the column so that the position lies behind the opener, just as the caret
    // lies behind the closer.
    if (found)
        bracketPositions[0] = Selection (juce::Point<int> { p.getLineNumber(), p.getIndexInLine() + 1 });

    bracketPositions[1] = first;
    bracketMatchVisible = true;
}

void TextEditor::displayedRowsChanged (juce::Range<int> rows)
{
    if (updatingView)
        return;

    // Rows set from elsewhere are centred on their middle: 10 to 50 leads to row 30.
    centreOnRow ((float) (rows.getStart() + (rows.getEnd() - rows.getStart()) / 2), true);
}

void TextEditor::searchResultsChanged()
{
    if (document.getNumSelections() > 0)
    {
        const auto r = document.getSelection (0).cursor.x;
        const auto v = getLocalBounds().toFloat().transformedBy (viewTransform.inverted());

        // The view moves only if the caret's row is out of sight. It then leaves four rows of
        // context above the caret, fewer near the top, and scrollVertically (0.0f) applies the
        // limits.
        if (! document.getRowRangeIn (v).contains (r))
        {
            textOffsetY = -document.getVerticalPosition (juce::jmax (r - 4, 0), TextDocument::Metric::top) * zoom;
            scrollVertically (0.0f);
        }
    }

    tokenHighlights.clearQuick();
    repaint();
}

void TextEditor::setLanguageManager (LanguageManager* newManager)
{
    // The editor owns the manager. Resetting a unique_ptr to the pointer it already holds would
    // delete the object still in use, hence the comparison; setTokeniser() does the same.
    if (newManager != languageManager.get())
        languageManager.reset (newManager);

    // Null removes the manager but leaves the tokeniser and the fold ranges as they were.
    if (newManager == nullptr)
        return;

    newManager->setupEditor (this);
    setTokeniser (newManager->createTokeniser());
    refreshFoldRanges();
}

void TextEditor::setTokeniser (juce::CodeTokeniser* newTokeniser)
{
    if (newTokeniser != tokeniser.get())
        tokeniser.reset (newTokeniser);

    // Without a tokeniser the colours of the previous one stay in use.
    if (tokeniser != nullptr)
        colourScheme = tokeniser->getDefaultColourScheme();

    repaint();
}

void TextEditor::refreshFoldRanges()
{
    if (languageManager != nullptr)
        document.getFoldManager().setRanges (languageManager->createFoldRanges (codeDocument));

    rebuildInplaceValues();
}

void TextEditor::rebuildInplaceValues()
{
    // The old labels go first, so without a manager, or when it reports no values, none are left
    // on the screen.
    inplaceValues.clear();
    juce::Array<LanguageManager::InplaceDebugValue*> values;

    if (languageManager != nullptr && languageManager->getInplaceDebugValues (values))
    {
        for (auto* v : values)
            addAndMakeVisible (inplaceValues.add (new InplaceDebugValueComponent (*this, v)));
    }

    repaint();
}

int TextEditor::getFirstLineOnScreen() const
{
    const auto area = getLocalBounds().toFloat().transformedBy (viewTransform.inverted());
    auto row = document.getRowRangeIn (area).getStart();

    // The painters' row range starts one row above the area; the first row that reaches into
    // it is wanted here (half a pixel of slack for the rounding of the inverted transform).
    while (row + 1 < document.getNumRows()
            && document.getVerticalPosition (row + 1, TextDocument::Metric::top) <= area.getY() + 0.5f)
        ++row;

    return row;
}

void TextEditor::setFirstLineOnScreen (int row)
{
    // The reverse of getFirstLineOnScreen(), within the scroll limits: a row near the end may not
    // reach the top of the view.
    textOffsetY = -document.getVerticalPosition (row, TextDocument::Metric::top) * zoom;
    scrollVertically (0.0f);
}

void TextEditor::setLineBreaksEnabled (bool shouldBeEnabled)
{
    if (lineBreaksEnabled == shouldBeEnabled)
        return;

    lineBreaksEnabled = shouldBeEnabled;

    // Wrapped text has no horizontal scroll bar, so a remaining sideways offset could not be
    // scrolled back.
    if (lineBreaksEnabled)
        scrollX = 0.0f;

    resized();
    updateWrapWidth();
}

void TextEditor::setAutocompleteEnabled (bool shouldBeEnabled)
{
    autocompleteEnabled = shouldBeEnabled;

    if (currentAutocomplete != nullptr)
    {
        // The list is a key listener of this editor and must be taken off before it is deleted, or
        // the next key press would call a dead object. An open list closes whichever value is
        // passed.
        removeKeyListener (currentAutocomplete.get());
        currentAutocomplete.reset();
    }
}

void TextEditor::setLineMarkers (const std::map<int, int>& markers)
{
    lineMarkers.clear();

    for (auto& m : markers)
    {
        juce::CodeDocument::Position p (codeDocument, m.first - 1, 0);
        p.setPositionMaintained (true);
        lineMarkers.add (new std::pair<juce::CodeDocument::Position, int> (p, m.second));
    }

    repaint();
}

void TextEditor::addPopupMenuHook (PopupMenuHook menu, PopupMenuResultHook result)
{
    // Both lists grow together, so a menu hook and its result hook share the same index.
    popupMenuHooks.add (std::move (menu));
    popupMenuResultHooks.add (std::move (result));
}

} // namespace mcl
