/*
 * Turns pauses in typing into a popup list of matching items and writes the chosen one back into
 * the editor. Each edit restarts a timer; when it fires, showAutocomplete() refreshes the items
 * and creates, refilters or drops the popup. The popup filters its own copy of the items, and its
 * scroll bar, counted in rows, decides which of them are painted. The owner holds the popup in a
 * unique_ptr while the popup refers back weakly. The popup therefore never deletes itself: it
 * posts a request that ends in closeAutocompleteFromPopup().
 */
#include "engine/foundation/ui/TextEditorWithAutocompleteComponent.h"

#include "engine/foundation/ui/TopLevelWindowWithOptionalOpenGL.h"

namespace orvo
{

namespace
{
    const juce::String noItemsText ("No items found");
}

//==============================================================================
void TextEditorWithAutocompleteComponent::LookAndFeelMethods::drawAutocompleteBackground (juce::Graphics& g, juce::Component& popup,
                                                                                          juce::Rectangle<float> area,
                                                                                          const juce::StringArray& visibleItems,
                                                                                          int selectedIndex)
{
    // The 10 pixels on each side leave room for the shadow. With seven rows the popup is 7 * 28 +
    // 25 = 221 high, so 201 remain here and 198.5 after the top inset below, enough for the 196
    // the rows take.
    auto content = area.reduced (10.0f);

    juce::DropShadow (juce::Colours::black.withAlpha (0.7f), 10, {}).drawForRectangle (g, content.toNearestInt());

    g.setColour (juce::Colour (0xff222222));
    g.fillRoundedRectangle (content, 5.0f);
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawRoundedRectangle (content, 5.0f, 2.0f);

    content.removeFromLeft (10.0f);
    content.removeFromTop (2.5f);

    if (auto* list = dynamic_cast<Autocomplete*> (&popup))
        g.setFont (list->getFont());

    // A list that ran empty closes on a later message, so it can still be painted once in this
    // state.
    if (visibleItems.isEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.drawText (noItemsText, content, juce::Justification::centred, true);
        return;
    }

    // This can be null, because the search follows the popup's parents and the popup sits in a
    // window. The default drawAutocompleteItem() ignores the argument; an override has to accept
    // null.
    auto* owner = dynamic_cast<juce::Component*> (popup.findParentComponentOfClass<TextEditorWithAutocompleteComponent>());

    for (int i = 0; i < visibleItems.size(); ++i)
    {
        const auto row = content.removeFromTop (juce::jmin ((float) Autocomplete::rowHeight, content.getHeight()));
        drawAutocompleteItem (g, owner, visibleItems[i], row, i == selectedIndex);
    }
}

void TextEditorWithAutocompleteComponent::LookAndFeelMethods::drawAutocompleteItem (juce::Graphics& g, juce::Component*,
                                                                                    const juce::String& itemText,
                                                                                    juce::Rectangle<float> rowArea,
                                                                                    bool isSelected)
{
    auto textColour = juce::Colours::white.withAlpha (0.6f);

    if (isSelected)
    {
        g.setColour (textColour);
        // The highlight starts left of the text at a fixed x. In a popup 300 wide the row spans 20
        // to 290 and the highlight 13 to 277. The limits at zero keep a squeezed row from giving a
        // negative size.
        g.fillRoundedRectangle ({ 13.0f,
                                  rowArea.getY() + 1.0f,
                                  juce::jmax (0.0f, rowArea.getWidth() - 6.0f),
                                  juce::jmax (0.0f, rowArea.getHeight() - 2.0f) },
                                3.0f);
        textColour = juce::Colours::black.withAlpha (0.8f);
    }

    g.setColour (textColour);
    g.drawText (itemText, rowArea, juce::Justification::centredLeft, true);
}

//==============================================================================
TextEditorWithAutocompleteComponent::Autocomplete::Autocomplete (TextEditorWithAutocompleteComponent& ownerToUse,
                                                                 int numItemsToShowToUse)
    : juce::ComponentMovementWatcher (dynamic_cast<juce::Component*> (ownerToUse.getTextEditor())),
      numItemsToShow (juce::jmax (1, numItemsToShowToUse)),
      owner (&ownerToUse)
{
    scrollbar.addListener (this);
    addAndMakeVisible (scrollbar);
    fader.addScrollBarToAnimate (scrollbar);

    // Must precede setInput(), which filters this copy. Without useDynamicAutocomplete the copy is
    // never renewed, so an open popup doesn't see later changes to the owner's items.
    allItems = ownerToUse.items;
    // The bar counts in rows, so the wheel can leave it between two of them; getFirstVisibleRow()
    // rounds, and a start of 2.6 shows row 3 first.
    scrollbar.setSingleStepSize (0.2);

    auto* editor = ownerToUse.getTextEditor();

    if (editor != nullptr)
        font = editor->getFont();

    // If nothing matches, this already asks for the popup to close. The request has to be
    // deferred, as the owner's pointer is not set until this constructor returns.
    setInput (editor != nullptr ? editor->getText() : juce::String());

    // The extra 20 pixels are the 10 pixel margins of the drawing. An editor 400 wide gets a popup
    // 420 wide, and the shift by -10 below lines the visible frame up with the editor's edges.
    setSize (juce::jmax (minimumWidth, (editor != nullptr ? editor->getWidth() : 0) + 20),
             numItemsToShow * rowHeight + frameHeight);
    setWantsKeyboardFocus (true);

    if (editor == nullptr)
        return;

    // A window that draws through OpenGL hosts the popup itself, so that it is drawn with the rest.
    juce::Component* container = nullptr;

    for (auto* c = editor->getParentComponent(); c != nullptr && container == nullptr; c = c->getParentComponent())
        if (dynamic_cast<TopLevelWindowWithOptionalOpenGL*> (c) != nullptr)
            container = c;

    // Without an OpenGL window among the ancestors, the outermost component hosts the popup.
    if (container == nullptr)
        container = editor->getTopLevelComponent();

    // An editor without a parent is its own top-level component. The popup then exists but is
    // never placed or shown.
    if (container == editor)
        return;

    // The popup becomes a child of the container, so the editor's corner is needed in the
    // container's coordinates, however deeply the editor is nested.
    const auto topLeft = container->getLocalPoint (editor, juce::Point<int>());
    setTopLeftPosition (topLeft.translated (-10, editor->getHeight()));

    // Has to come before the popup is made visible: fadeIn() does nothing for a component that is
    // already visible and opaque.
    setAlpha (0.0f);
    container->addAndMakeVisible (this);
    juce::Desktop::getInstance().getAnimator().fadeIn (this, fadeInMs);
}

TextEditorWithAutocompleteComponent::Autocomplete::~Autocomplete()
{
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    scrollbar.removeListener (this);
    removeChildComponent (&scrollbar);
}

// For "red, Gr" the items are matched against "gr". For "red," nothing is left after the comma,
// and an empty entry matches every item.
void TextEditorWithAutocompleteComponent::Autocomplete::setInput (const juce::String& text)
{
    // A text may list several entries separated by commas: only the one being typed is matched,
    // without the blank that follows the comma.
    const auto lastEntry = text.fromLastOccurrenceOf (",", false, false).toLowerCase().trim();

    // Items that come from a Parent are asked again on every refresh: the owner's list is the fresh one.
    if (auto* o = owner.get())
        if (o->useDynamicAutocomplete)
            allItems = o->items;

    visibleItems.clearQuick();

    for (const auto& item : allItems)
        if (lastEntry.isEmpty() || item.toLowerCase().contains (lastEntry))
            visibleItems.add (item);

    // The limits go first because the bar clips its current range to them. With three matches and
    // seven rows the range becomes 0 to 3.
    scrollbar.setRangeLimits (0.0, (double) visibleItems.size(), juce::dontSendNotification);
    scrollbar.setCurrentRange (0.0, (double) numItemsToShow, juce::dontSendNotification);
    // Without a notification, since filtering while the user types must not put a preview over the
    // text. The index is 0 even for an empty list, so code that reads the selected item has to
    // check it.
    setSelectedIndex (0, juce::dontSendNotification);

    repaint();

    if (visibleItems.isEmpty())
        closeLater (true);
}

void TextEditorWithAutocompleteComponent::Autocomplete::setSelectedIndex (int newIndex, juce::NotificationType notification)
{
    // The index is stored unchecked; callers that pass a notification test it against the list
    // first.
    selectedIndex = newIndex;

    // The end of the range is exclusive. With seven rows from 0, selecting row 7 moves the start
    // to max(4, 1) = 4. With two rows, selecting row 2 gives max(-1, 1) = 1. The bar clips a start
    // too near the end of the list.
    const auto visible = scrollbar.getCurrentRange();

    // Moving down keeps three rows above the selection in view; a list of fewer rows keeps as
    // many as fit, so that the selection itself never drops out of sight.
    if (selectedIndex < visible.getStart())
        scrollbar.setCurrentRangeStart ((double) selectedIndex, juce::dontSendNotification);
    else if (selectedIndex >= visible.getEnd())
        scrollbar.setCurrentRangeStart ((double) juce::jmax (selectedIndex - 3, selectedIndex - numItemsToShow + 1),
                                        juce::dontSendNotification);

    if (notification != juce::dontSendNotification)
        if (auto* o = owner.get())
            o->setTextFromAutocomplete (visibleItems[selectedIndex]);

    repaint();
}

bool TextEditorWithAutocompleteComponent::Autocomplete::applySelection()
{
    if (auto* o = owner.get())
    {
        // An empty list has nothing to apply: the text stays as typed instead of being wiped.
        if (auto* editor = o->getTextEditor(); editor != nullptr && juce::isPositiveAndBelow (selectedIndex, visibleItems.size()))
        {
            // Item and text are both copied before the editor is emptied below.
            const auto item = visibleItems[selectedIndex];
            const auto text = editor->getText();

            // setText() does nothing when the text is unchanged. After a preview the editor may
            // already hold the item, so it is emptied first to make the next call send its change
            // message.
            editor->setText ({}, false);
            // Only the entry after the last comma is replaced: "red, gr" with the item "green"
            // becomes "red, green".
            editor->setText (text.containsChar (',') ? text.upToLastOccurrenceOf (",", false, false) + ", " + item
                                                     : item,
                             true);
        }
    }

    // The popup closes even when there was nothing to apply, and the result marks the key as
    // handled.
    return requestClose();
}

bool TextEditorWithAutocompleteComponent::Autocomplete::requestClose()
{
    closeLater (false);
    return true;
}

void TextEditorWithAutocompleteComponent::Autocomplete::closeLater (bool onlyWhileNothingMatches)
{
    // Either object may be gone when the message is delivered, so the lambda captures weak
    // references instead of this.
    juce::WeakReference<TextEditorWithAutocompleteComponent> safeOwner (owner.get());
    juce::Component::SafePointer<Autocomplete> self (this);

    // Deferred, so that the popup is never deleted inside its own key or mouse handler. A list
    // that ran empty may have been filled again by then (escape shows every item): it stays.
    juce::MessageManager::callAsync ([safeOwner, self, onlyWhileNothingMatches]
    {
        if (self == nullptr || (onlyWhileNothingMatches && ! self->visibleItems.isEmpty()))
            return;

        if (auto* ownerNow = safeOwner.get())
            ownerNow->closeAutocompleteFromPopup (self.getComponent());
    });
}

//==============================================================================
void TextEditorWithAutocompleteComponent::Autocomplete::paint (juce::Graphics& g)
{
    // The owner's look decides, not the window's that hosts the popup.
    LookAndFeelMethods* drawing = nullptr;

    if (auto* ownerComponent = dynamic_cast<juce::Component*> (owner.get()))
        drawing = dynamic_cast<LookAndFeelMethods*> (&ownerComponent->getLookAndFeel());

    if (drawing == nullptr)
        drawing = &defaultMethods;

    const auto firstRow = getFirstVisibleRow();
    juce::StringArray rows;

    // An index past the end yields an empty string, so three matches in a list of seven rows give
    // four blank ones. With no match the array stays empty, which is how the drawing code
    // recognises that case.
    if (! visibleItems.isEmpty())
        for (int k = 0; k < numItemsToShow; ++k)
            rows.add (visibleItems[firstRow + k]);

    // The index is relative to the first visible row. Once the selection is scrolled out of view
    // it is negative or past the last row, and no row is highlighted.
    drawing->drawAutocompleteBackground (g, *this, getLocalBounds().toFloat(), rows, selectedIndex - firstRow);
}

void TextEditorWithAutocompleteComponent::Autocomplete::resized()
{
    // For a popup 300 wide, 280 are available and the bar covers x 275 to 289, just inside the
    // frame that ends at 290.
    const auto available = juce::jmax (0, getWidth() - 20);
    const auto barWidth = juce::jmin (available, 16);

    scrollbar.setBounds (available - barWidth + 11, 11, juce::jmax (0, barWidth - 2), juce::jmax (0, getHeight() - 22));
}

void TextEditorWithAutocompleteComponent::Autocomplete::mouseDown (const juce::MouseEvent& e)
{
    // Integer division truncates toward zero, so the frame above the first row selects it too.
    const auto row = (e.getPosition().y - 15) / rowHeight + getFirstVisibleRow();

    // Clicks on the blank rows below the last match are ignored.
    if (juce::isPositiveAndBelow (row, visibleItems.size()))
        setSelectedIndex (row, juce::sendNotification);
}

void TextEditorWithAutocompleteComponent::Autocomplete::mouseDoubleClick (const juce::MouseEvent&)
{
    // The position is not read: the first press has already selected the row, and a double click
    // outside the rows applies the current selection.
    applySelection();
}

void TextEditorWithAutocompleteComponent::Autocomplete::mouseWheelMove (const juce::MouseEvent& e,
                                                                        const juce::MouseWheelDetails& wheel)
{
    scrollbar.mouseWheelMove (e, wheel);
}

bool TextEditorWithAutocompleteComponent::Autocomplete::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::upKey || key == juce::KeyPress::downKey)
    {
        const auto newIndex = selectedIndex + (key == juce::KeyPress::upKey ? -1 : 1);

        // At either end the selection stays put instead of wrapping, and the key is left for
        // others to handle.
        if (! juce::isPositiveAndBelow (newIndex, visibleItems.size()))
            return false;

        setSelectedIndex (newIndex, juce::sendNotification);
        return true;
    }

    if (key == juce::KeyPress::escapeKey)
        return requestClose();

    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::tabKey)
        return applySelection();

    return false;
}

void TextEditorWithAutocompleteComponent::Autocomplete::componentMovedOrResized (bool, bool)
{
    // The popup's position is worked out once, in the constructor, so it closes rather than follow
    // an editor that moves.
    requestClose();
}

void TextEditorWithAutocompleteComponent::Autocomplete::componentVisibilityChanged()
{
    // isShowing() also covers a hidden ancestor, not just the editor itself.
    if (auto* watched = getComponent(); watched == nullptr || ! watched->isShowing())
        requestClose();
}

//==============================================================================
bool TextEditorWithAutocompleteComponent::AutocompleteNavigator::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::tabKey)
    {
        // Tab leaves the typed text as it is; within the popup's own keyPressed() the same key
        // applies the selection.
        if (owner->isAutocompleteVisible())
            owner->dismissAutocomplete();

        if (auto* editor = owner->getTextEditor())
            editor->moveKeyboardFocusToSibling (true);

        return true;
    }

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        // Without a popup, or at the end of its list, the key is not consumed and stays with the
        // editor.
        if (auto* popup = owner->getCurrentAutocomplete())
        {
            const auto newIndex = popup->getSelectedIndex() + (code == juce::KeyPress::upKey ? -1 : 1);

            if (juce::isPositiveAndBelow (newIndex, popup->getNumItems()))
            {
                popup->setSelectedIndex (newIndex, juce::sendNotification);
                return true;
            }
        }
    }

    return false;
}

//==============================================================================
TextEditorWithAutocompleteComponent::~TextEditorWithAutocompleteComponent()
{
    // The derived part is already destroyed here, so a late callback would call the pure virtual
    // getTextEditor().
    stopTimer();
    currentAutocomplete = nullptr;
}

void TextEditorWithAutocompleteComponent::timerCallback()
{
    // If the focus has moved on during the pause, no popup opens.
    if (auto* editor = getTextEditor())
        if (juce::Component::getCurrentlyFocusedComponent() == editor)
            showAutocomplete (editor->getText());

    stopTimer();
}

void TextEditorWithAutocompleteComponent::setTextFromAutocomplete (juce::String text)
{
    if (! allowTextFromAutocomplete)
        return;

    // Sent without a change message, so a preview neither starts the timer nor refilters the list
    // being browsed.
    if (auto* editor = getTextEditor())
        editor->setText (text, false);
}

void TextEditorWithAutocompleteComponent::textEditorTextChanged (juce::TextEditor&)
{
    // Starting a running timer begins the pause anew: edits at 0, 300 and 600 ms lead to one
    // lookup at about 1000 ms.
    startTimer (typingPauseMs);
}

void TextEditorWithAutocompleteComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    if (currentAutocomplete != nullptr)
        currentAutocomplete->applySelection();
}

void TextEditorWithAutocompleteComponent::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    if (currentAutocomplete != nullptr)
    {
        dismissAutocomplete();
    }
    else
    {
        // Opens with the items of the last refresh, since a Parent is asked in showAutocomplete()
        // alone.
        openAutocomplete();

        // Escape offers the whole list, whatever has been typed.
        if (currentAutocomplete != nullptr)
            currentAutocomplete->setInput ({});
    }
}

//==============================================================================
void TextEditorWithAutocompleteComponent::showAutocomplete (const juce::String& text)
{
    if (useDynamicAutocomplete)
    {
        // Cleared first, so that the list is empty when no ancestor provides items.
        items.clear();

        if (auto* self = dynamic_cast<juce::Component*> (this))
        {
            if (auto* parent = self->findParentComponentOfClass<Parent>())
                items = parent->getAutocompleteItems (getIdForAutocomplete());
        }
    }

    // The order of the branches matters. Without a popup, existing items open one even for an
    // empty text; with a popup already open, an empty text removes it.
    if (! items.isEmpty() && currentAutocomplete == nullptr)
    {
        openAutocomplete();
    }
    else if (text.isEmpty())
    {
        currentAutocomplete = nullptr;
    }
    else if (currentAutocomplete != nullptr)
    {
        currentAutocomplete->setInput (text);
    }
}

void TextEditorWithAutocompleteComponent::openAutocomplete()
{
    if (getTextEditor() != nullptr)
        currentAutocomplete = std::make_unique<Autocomplete> (*this, numVisibleRows);
}

void TextEditorWithAutocompleteComponent::closeAutocompleteFromPopup (Autocomplete* popup)
{
    if (popup == nullptr || popup != currentAutocomplete.get())
        return;

    dismissAutocomplete();

    // The popup can hold the keyboard focus, so it is handed back. An editor that is no longer
    // showing, one reason for closing, can't take it.
    if (auto* editor = getTextEditor())
        if (editor->isShowing())
            editor->grabKeyboardFocus();
}

void TextEditorWithAutocompleteComponent::dismissAutocomplete()
{
    // A pending lookup would otherwise open the popup again, for instance after the change that
    // applySelection() sends.
    stopTimer();

    if (currentAutocomplete != nullptr)
    {
        juce::Desktop::getInstance().getAnimator().fadeOut (currentAutocomplete.get(), fadeOutMs);
        currentAutocomplete = nullptr;
    }
}

} // namespace orvo
