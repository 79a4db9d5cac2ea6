/*
 * Filters a snapshot of tokens against the typed text and shows the matches as rows, with a
 * scrolling window over them and optional help underneath. setInput rebuilds the rows, then
 * selectionChanged pulls the window to selectedIndex and updates the scroll bar and the help; the
 * up, down and page keys take the same route, while the wheel and the scroll bar shift only the
 * window. Rows and help read the selection from the list instead of keeping their own. Return,
 * escape, a click and an empty list lead to the editor's closeAutocomplete, called through a weak
 * reference that is checked for null first.
 */
#include "ui/code_editor/editor/Autocomplete.h"
#include "ui/code_editor/editor/ViewScale.h"
#include "ui/code_editor/editor/HighlightComponent.h"
#include "ui/code_editor/editor/TextEditor.h"
#include "ui/code_editor/providers/SimpleDocumentTokenProvider.h"
#include "engine/markdown/SimpleMarkdownDisplay.h"

namespace mcl
{

Autocomplete::ParameterSelection::ParameterSelection (TextDocument& doc, int startIndex, int endIndex)
    : start (doc.getCodeDocument(), startIndex),
      end (doc.getCodeDocument(), endIndex)
{
    // Maintained positions move along with later edits of the document, so getSelection still
    // finds the argument after text in front of it has grown or shrunk.
    start.setPositionMaintained (true);
    end.setPositionMaintained (true);
    originalText = doc.getCodeDocument().getTextBetween (start, end);
}

Selection Autocomplete::ParameterSelection::getSelection() const
{
    return Selection (start.getLineNumber(), start.getIndexInLine(), end.getLineNumber(), end.getIndexInLine());
}

void Autocomplete::ParameterSelection::updatePath (const TextDocument& doc, const juce::AffineTransform& t)
{
    // The path is stored with the view transform already applied, and draw paints it as it is. It
    // must therefore be rebuilt after an edit or a change of the view.
    outline = HighlightComponent::getOutlinePath (doc, getSelection());
    outline.applyTransform (t);
}

void Autocomplete::ParameterSelection::draw (juce::Graphics& g, const ParameterSelection* current) const
{
    g.setColour (juce::Colour (0x1100BCFF));
    g.fillPath (outline);

    if (current == this)
    {
        g.setColour (juce::Colour (0x6600BCFF));
        g.strokePath (outline, juce::PathStrokeType (1.0f));
    }
}

//==============================================================================
Autocomplete::Item::Item (TokenCollection::Token::Ptr t, const juce::String& currentInput)
    : token (t), input (currentInput)
{
    setRepaintsOnMouseActivity (true);
}

bool Autocomplete::Item::isSelected() const
{
    if (auto* a = findParentComponentOfClass<Autocomplete>())
        return juce::isPositiveAndBelow (a->selectedIndex, a->items.size()) && a->items[a->selectedIndex] == this;

    return false;
}

juce::AttributedString Autocomplete::Item::createDisplayText() const
{
    auto* a = findParentComponentOfClass<Autocomplete>();
    auto font = a != nullptr ? a->getRowFont() : juce::Font (16.0f);
    const auto& text = token->text;
    // The search ignores case, but the pieces are cut from the token's own spelling: "val" is
    // found in "setValue" at 3 and gives "set", a bold "Val" and "ue". An empty input leaves the
    // bold piece empty.
    const auto i = text.toLowerCase().indexOf (input.toLowerCase());
    const auto l = input.length();

    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.append (text.substring (0, i), font, juce::Colours::white.withAlpha (0.7f));
    s.append (text.substring (i, i + l), font.boldened(), juce::Colours::white);
    s.append (text.substring (i + l), font, juce::Colours::white.withAlpha (0.7f));
    return s;
}

void Autocomplete::Item::mouseUp (const juce::MouseEvent&)
{
    // A click takes this row's token, whichever row is selected. Closing may delete the list and
    // this row with it, so nothing may touch members after the call.
    if (auto* a = findParentComponentOfClass<Autocomplete>())
        if (auto* e = a->editor.get())
            e->closeAutocomplete (true, token->getCodeToInsert (input), token->getSelectionRangeAfterInsert (input));
}

void Autocomplete::Item::paint (juce::Graphics& g)
{
    auto b = getLocalBounds().toFloat();
    g.fillAll (juce::Colour (0xFF373737));

    // The pixel left free at the bottom shows the darker background and so separates the rows; the
    // three on the left are filled with the token's colour further down.
    auto face = b.withTrimmedLeft (3.0f).withTrimmedBottom (1.0f);

    if (isSelected())
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF666666), 0.0f, face.getY(), juce::Colour (0xFF555555), 0.0f, face.getBottom(), false));
    }
    else
    {
        auto c = juce::Colour (0xFF444444);

        if (isMouseOver())
            c = c.brighter (0.05f);

        if (isMouseButtonDown())
            c = c.brighter (0.1f);

        g.setColour (c);
    }

    g.fillRect (face);
    g.setColour (token->colour);
    g.fillRect (b.withWidth (3.0f).withTrimmedBottom (1.0f));

    // Taking 10 from the width about the centre leaves 5 pixels on each side, and the extra 3
    // start the text at x = 8, clear of the colour strip.
    auto textArea = b.withSizeKeepingCentre (b.getWidth() - 10.0f, b.getHeight() * 0.8f).withTrimmedLeft (3.0f);
    createDisplayText().draw (g, textArea);
}

//==============================================================================
Autocomplete::HelpPopup::HelpPopup (Autocomplete* p)
    : parent (p)
{
    display = std::make_unique<orvo::SimpleMarkdownDisplay>();
    addAndMakeVisible (*display);
    // The popup is placed beside the list, not inside it, so it has to listen for the list's
    // moves. The raw parent pointer holds because the list destroys its popup in its own
    // destructor.
    parent->addComponentListener (this);
}

Autocomplete::HelpPopup::~HelpPopup()
{
    parent->removeComponentListener (this);
}

void Autocomplete::HelpPopup::refreshText()
{
    if (! juce::isPositiveAndBelow (parent->selectedIndex, parent->items.size()))
        return;

    auto description = parent->items[parent->selectedIndex]->token->description;

    // The popup is only hidden here, so the next selected token that has a description can show it
    // again.
    if (description.isEmpty())
    {
        setVisible (false);
        return;
    }

    setVisible (true);
    display->setText (description);
}

void Autocomplete::HelpPopup::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF333333));
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.drawRect (getLocalBounds(), 1);
}

void Autocomplete::HelpPopup::resized()
{
    display->setBounds (getLocalBounds().reduced (10));
}

void Autocomplete::HelpPopup::componentMovedOrResized (juce::Component& c, bool, bool)
{
    // The left edges line up and the popup starts where the list ends, at least 300 wide and at
    // most 250 high. The 20 makes up for the margin of 10 that resized takes off on both sides.
    setBounds (c.getX(), c.getBottom(), juce::jmax (c.getWidth(), 300), juce::jmin (display->getHeight() + 20, 250));
}

//==============================================================================
Autocomplete::Autocomplete (TokenCollection::Ptr c, const juce::String& input, const juce::String& previousToken,
                            int lineNumber, TextEditor* e)
    : collection (c), editor (e)
{
    // The tokens are gathered once, and setInput only filters this array, so later additions to
    // the collection appear only in a new list. The collection is used at once and must not be
    // null.
    allTokens = collection->getTokens();

    if (e != nullptr)
        allTokens.addArray (e->getDocumentTokens());

    addAndMakeVisible (scrollBar);
    scrollbarFader.addScrollBarToAnimate (scrollBar);
    setInput (input, previousToken, lineNumber);
    scrollBar.addListener (this);
}

Autocomplete::~Autocomplete()
{
    editor = nullptr;
    // The popup's destructor unregisters it from this component, so it goes while the list is
    // still intact.
    helpPopup.reset();
    masterReference.clear();
}

float Autocomplete::getScaleFactor() const
{
    if (auto* e = editor.get())
        return getViewScale (e->getViewTransform());

    return 1.0f;
}

int Autocomplete::getRowHeight() const
{
    // The row height and the row font follow the same scale and keep their proportion: at 1.5 a
    // row is 42 pixels high and its font 24.
    return juce::roundToInt (getScaleFactor() * 28.0f);
}

juce::Font Autocomplete::getRowFont() const
{
    return TextEditor::getEditorFont (getScaleFactor() * 16.0f);
}

juce::Range<int> Autocomplete::limitRange (juce::Range<int> r) const
{
    const auto n = items.size();

    if (r.getEnd() >= n && n > maxVisibleRows)
        r = r.movedToEndAt (n - 1);

    if (r.getStart() < 0)
        r = r.movedToStartAt (0);

    return r;
}

void Autocomplete::setInput (const juce::String& input, const juce::String& previousToken, int lineNumber)
{
    auto* ed = editor.get();
    // Matching below uses the bare input; the joined text serves the highlighting, the code to
    // insert and the test for a fully typed token.
    currentInput = (ed != nullptr && ed->getAutocompletePrefixesInput()) ? previousToken + input : input;

    juce::String remembered;

    // This is read before the rows are deleted. If a new match has exactly this text it is
    // selected again, otherwise the selection starts at the first row.
    if (juce::isPositiveAndBelow (selectedIndex, items.size()))
        remembered = items[selectedIndex]->token->getCodeToInsert (currentInput);

    items.clear();
    selectedIndex = 0;

    TokenCollection::List matching;
    matching.ensureStorageAllocated (maxMatches);

    for (auto* t : allTokens)
    {
        if (matching.size() > maxMatches)
            break;

        if (t->matches (input, previousToken, lineNumber))
            matching.add (t);
    }

    // With no input there is nothing to rank by, and the matches stay in the order in which the
    // tokens were gathered.
    if (input.isNotEmpty())
    {
        TokenCollection::InputSorter sorter (input);
        matching.sort (sorter);
    }

    for (auto* t : matching)
    {
        auto* item = items.add (new Item (t, currentInput));
        addAndMakeVisible (item);

        if (t->text == remembered)
            selectedIndex = items.size() - 1;
    }

    const auto n = items.size();

    if (n <= maxVisibleRows)
        displayedRange = { 0, n };
    else
    {
        displayedRange = juce::Range<int> (selectedIndex, selectedIndex + maxVisibleRows);

        if (displayedRange.getEnd() >= n)
            displayedRange = displayedRange.movedToEndAt (n - 1);
    }

    // The limits go first, because the scroll bar clips the range that selectionChanged sets to
    // the limits it has at that moment.
    scrollBar.setRangeLimits (0.0, (double) n, juce::sendNotificationAsync);
    selectionChanged();

    if (n == 0)
    {
        dismiss();
        return;
    }

    // When the only match is what has already been typed, there is nothing left to complete.
    if (n == 1 && items[0]->token->text == currentInput)
    {
        dismiss();
        return;
    }

    auto font = getRowFont();
    int width = 500;

    for (auto* i : items)
        width = juce::jmax (width, juce::roundToInt (font.getStringWidthFloat (i->token->text) + 30.0f));

    // The height covers just the displayed rows: 20 matches at scale 1 give 7 * 28 = 196 pixels, 3
    // matches give 84.
    setSize (width, displayedRange.getLength() * getRowHeight());
    // setSize lays out only when the size really changes, but the rows are new even when it stays
    // the same, so they are placed explicitly.
    resized();
    repaint();
}

void Autocomplete::selectionChanged()
{
    // An empty list stops here, which also covers the index of -1 that selectNextItem produces
    // when there are no rows.
    if (displayedRange.isEmpty())
    {
        helpPopup.reset();
        return;
    }

    // The window moves just far enough to include the selection. With rows 0 to 6 shown, selecting
    // row 7 puts the exclusive end at 8 and shows rows 1 to 7.
    if (selectedIndex < displayedRange.getStart())
        displayedRange = displayedRange.movedToStartAt (selectedIndex);
    else if (selectedIndex >= displayedRange.getEnd())
        displayedRange = displayedRange.movedToEndAt (selectedIndex + 1);

    const auto n = items.size();

    if (displayedRange.getEnd() > n)
        displayedRange = displayedRange.movedToEndAt (n - 1);

    if (displayedRange.getStart() < 0)
        displayedRange = displayedRange.movedToStartAt (0);

    scrollBar.setCurrentRange (displayedRange.getStart(), displayedRange.getLength(), juce::sendNotificationAsync);

    // Help appears only once a key has reached keyPressed, which sets showHelp, and once the list
    // has a parent to put it in. It copies the list's transform because its bounds are computed
    // from the list's untransformed ones.
    if (showHelp && helpPopup == nullptr && getParentComponent() != nullptr)
    {
        helpPopup = std::make_unique<HelpPopup> (this);
        getParentComponent()->addAndMakeVisible (*helpPopup);
        helpPopup->setTransform (getTransform());
    }

    if (helpPopup != nullptr)
    {
        // The first call places the popup before its text is set, the second measures the display
        // again afterwards.
        helpPopup->componentMovedOrResized (*this, true, true);
        helpPopup->refreshText();
        helpPopup->componentMovedOrResized (*this, true, true);
    }

    resized();
    repaint();
}

void Autocomplete::selectNextItem (bool down, int delta)
{
    if (down)
        selectedIndex = juce::jmin (items.size() - 1, selectedIndex + delta);
    else
        selectedIndex = juce::jmax (0, selectedIndex - delta);

    selectionChanged();
}

void Autocomplete::dismiss()
{
    // The list vanishes at once, but the closing waits for the message loop: setInput can get here
    // from the constructor, and closing may delete this object while its methods are still
    // running. The safe pointer covers a list deleted before the message arrives.
    setSize (0, 0);
    juce::Component::SafePointer<Autocomplete> safe (this);

    juce::MessageManager::callAsync ([safe]
    {
        if (safe != nullptr)
            if (auto* e = safe->editor.get())
                e->closeAutocomplete (false, {}, {});
    });
}

juce::String Autocomplete::getCurrentText() const
{
    if (juce::isPositiveAndBelow (selectedIndex, items.size()))
        return items[selectedIndex]->token->getCodeToInsert (currentInput);

    return {};
}

juce::Array<juce::Range<int>> Autocomplete::getSelectionRange (const juce::String& input) const
{
    if (juce::isPositiveAndBelow (selectedIndex, items.size()))
        return items[selectedIndex]->token->getSelectionRangeAfterInsert (input);

    return {};
}

void Autocomplete::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& d)
{
    // A positive delta moves towards the top: 0.5 shifts the window by 4 rows. The selection stays
    // put, and the scroll bar is updated silently because the rows are laid out right here.
    auto start = displayedRange.getStart() - (int) (8.0f * d.deltaY);
    displayedRange = limitRange (displayedRange.movedToStartAt (start));
    scrollBar.setCurrentRange (displayedRange.getStart(), displayedRange.getLength(), juce::dontSendNotification);
    resized();
}

void Autocomplete::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF282828));
}

void Autocomplete::paintOverChildren (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xFF434343));
    g.drawRect (getLocalBounds(), 1);
}

void Autocomplete::resized()
{
    auto b = getLocalBounds();
    const bool showBar = items.size() != displayedRange.getLength();
    scrollBar.setVisible (showBar);

    if (showBar)
        scrollBar.setBounds (b.removeFromRight (juce::jmin (10, b.getWidth())));

    const auto h = getRowHeight();

    // All rows get bounds, also those outside the window, which land above or below the visible
    // area. With a window starting at row 3 and rows of 28 pixels, row 3 sits at 0 and row 2 at
    // -28.
    for (int i = 0; i < items.size(); ++i)
        items[i]->setBounds (0, (i - displayedRange.getStart()) * h, b.getWidth(), h);
}

bool Autocomplete::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    showHelp = true;
    auto* e = editor.get();
    const auto mods = key.getModifiers();
    const bool plain = ! mods.isShiftDown() && ! mods.isCommandDown() && ! mods.isAltDown();
    const auto code = key.getKeyCode();

    if (plain && code == juce::KeyPress::returnKey)
    {
        if (e != nullptr)
        {
            // The editor is first asked to move to a next parameter. If it does, the code is
            // passed without selection ranges; otherwise the ranges of the chosen token go along.
            if (e->selectNextParameter (true))
                e->closeAutocomplete (false, getCurrentText(), {});
            else
                e->closeAutocomplete (true, getCurrentText(), getSelectionRange (currentInput));
        }

        return true;
    }

    if (plain && code == juce::KeyPress::escapeKey)
    {
        if (e != nullptr)
            e->closeAutocomplete (true, {}, {});

        return true;
    }

    // The list closes, but the key is reported as unhandled so that it can still take effect
    // elsewhere. Escape, in contrast, is used up.
    if (plain && (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey))
    {
        if (e != nullptr)
            e->closeAutocomplete (true, {}, {});

        return false;
    }

    if (plain && (code == juce::KeyPress::pageDownKey || code == juce::KeyPress::pageUpKey))
    {
        selectNextItem (code == juce::KeyPress::pageDownKey, maxVisibleRows);

        if (e != nullptr)
            e->repaint();

        return false;
    }

    if (plain && (code == juce::KeyPress::downKey || code == juce::KeyPress::upKey))
    {
        selectNextItem (code == juce::KeyPress::downKey, 1);
        return true;
    }

    if (e != nullptr)
        e->repaint();

    return false;
}

void Autocomplete::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    // Dragging changes only which rows are visible; the window keeps its length and selectedIndex
    // its value.
    displayedRange = displayedRange.movedToStartAt ((int) newRangeStart);
    resized();
}

} // namespace mcl
