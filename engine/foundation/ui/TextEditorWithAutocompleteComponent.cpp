#include "engine/foundation/ui/TextEditorWithAutocompleteComponent.h"

namespace orvo
{

namespace
{
    const juce::String noItemsText ("No items found");

    TextEditorWithAutocompleteComponent::LookAndFeelMethods& getDefaultAutocompleteDrawing()
    {
        static TextEditorWithAutocompleteComponent::LookAndFeelMethods defaultDrawing;
        return defaultDrawing;
    }
}

//==============================================================================
void TextEditorWithAutocompleteComponent::LookAndFeelMethods::drawAutocompleteBackground (juce::Graphics& g, juce::Component& popup,
                                                                                          juce::Rectangle<float> area,
                                                                                          const juce::StringArray& visibleItems,
                                                                                          int selectedIndex)
{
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

    if (visibleItems.isEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.drawText (noItemsText, content, juce::Justification::centred, true);
        return;
    }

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
                                                                 int numVisibleRows)
    : owner (&ownerToUse),
      allItems (ownerToUse.items),
      currentItems (ownerToUse.items),
      numRows (juce::jmax (1, numVisibleRows))
{
    auto* editor = ownerToUse.getTextEditor();

    if (editor != nullptr)
        font = editor->getFont();

    setWantsKeyboardFocus (false);
    setSize (juce::jmax (minimumWidth, editor != nullptr ? editor->getWidth() : 0),
             numRows * rowHeight + frameHeight);
}

void TextEditorWithAutocompleteComponent::Autocomplete::filter (const juce::String& text)
{
    // A text may list several entries separated by commas: only the one being typed is matched,
    // without the blank that follows the comma.
    const auto lastEntry = text.fromLastOccurrenceOf (",", false, false).trim();

    // The owner's list is the fresh one when its items come from a Parent.
    const auto& source = owner != nullptr ? owner->items : allItems;

    currentItems.clearQuick();

    for (const auto& item : source)
        if (item.contains (lastEntry))
            currentItems.add (item);

    selectedIndex = 0;
    firstVisibleIndex = 0;
    repaint();
}

void TextEditorWithAutocompleteComponent::Autocomplete::setSelectedIndex (int newIndex, juce::NotificationType notification)
{
    selectedIndex = newIndex;

    if (selectedIndex < firstVisibleIndex)
        firstVisibleIndex = juce::jmax (0, selectedIndex);
    else if (selectedIndex >= firstVisibleIndex + numRows)
        firstVisibleIndex = selectedIndex - numRows + 1;

    if (notification != juce::dontSendNotification)
        if (auto* o = owner.get())
            o->setTextFromAutocomplete (currentItems[selectedIndex]);

    repaint();
}

bool TextEditorWithAutocompleteComponent::Autocomplete::chooseSelectedItem()
{
    auto* o = owner.get();

    if (o == nullptr)
        return true;

    if (auto* editor = o->getTextEditor())
    {
        // An empty list has nothing to choose: the text stays as typed.
        if (juce::isPositiveAndBelow (selectedIndex, currentItems.size()))
        {
            const auto item = currentItems[selectedIndex];
            const auto text = editor->getText();

            editor->setText (text.containsChar (',') ? text.upToLastOccurrenceOf (",", false, false) + ", " + item
                                                     : item,
                             true);
        }
    }

    juce::WeakReference<TextEditorWithAutocompleteComponent> safeOwner (o);

    juce::MessageManager::callAsync ([safeOwner]
    {
        if (auto* ownerNow = safeOwner.get())
        {
            ownerNow->dismissAutocomplete();

            if (auto* editor = ownerNow->getTextEditor())
                if (editor->isShowing())
                    editor->grabKeyboardFocus();
        }
    });

    return true;
}

void TextEditorWithAutocompleteComponent::Autocomplete::paint (juce::Graphics& g)
{
    auto* drawing = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());

    if (drawing == nullptr)
        drawing = &getDefaultAutocompleteDrawing();

    juce::StringArray visibleItems;

    for (int i = firstVisibleIndex; i < juce::jmin (currentItems.size(), firstVisibleIndex + numRows); ++i)
        visibleItems.add (currentItems[i]);

    drawing->drawAutocompleteBackground (g, *this, getLocalBounds().toFloat(), visibleItems,
                                         selectedIndex - firstVisibleIndex);
}

//==============================================================================
bool TextEditorWithAutocompleteComponent::AutocompleteNavigator::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::tabKey)
    {
        if (owner->isAutocompleteVisible())
            owner->dismissAutocomplete();

        if (auto* editor = owner->getTextEditor())
            editor->moveKeyboardFocusToSibling (true);

        return true;
    }

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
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
    stopTimer();
    currentAutocomplete = nullptr;
}

void TextEditorWithAutocompleteComponent::timerCallback()
{
    if (auto* editor = getTextEditor())
        if (juce::Component::getCurrentlyFocusedComponent() == editor)
            showAutocomplete (editor->getText());

    stopTimer();
}

void TextEditorWithAutocompleteComponent::setTextFromAutocomplete (juce::String text)
{
    if (! allowTextFromAutocomplete)
        return;

    if (auto* editor = getTextEditor())
        editor->setText (text, false);
}

void TextEditorWithAutocompleteComponent::textEditorTextChanged (juce::TextEditor&)
{
    startTimer (typingPauseMs);
}

void TextEditorWithAutocompleteComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    if (currentAutocomplete != nullptr)
        currentAutocomplete->chooseSelectedItem();
}

void TextEditorWithAutocompleteComponent::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    if (currentAutocomplete != nullptr)
        dismissAutocomplete();
    else
        openAutocomplete();
}

//==============================================================================
void TextEditorWithAutocompleteComponent::showAutocomplete (const juce::String& text)
{
    if (useDynamicAutocomplete)
    {
        items.clear();

        if (auto* self = dynamic_cast<juce::Component*> (this))
        {
            if (auto* parent = self->findParentComponentOfClass<Parent>())
                items = parent->getAutocompleteItems (getIdForAutocomplete());
        }
    }

    if (! items.isEmpty() && currentAutocomplete == nullptr)
    {
        openAutocomplete();

        // The popup shows what matches the text typed so far, not the whole list.
        if (currentAutocomplete != nullptr && text.isNotEmpty())
            currentAutocomplete->filter (text);
    }
    else if (text.isEmpty())
    {
        currentAutocomplete = nullptr;
    }
    else if (currentAutocomplete != nullptr)
    {
        currentAutocomplete->filter (text);
    }
}

void TextEditorWithAutocompleteComponent::openAutocomplete()
{
    auto* editor = getTextEditor();

    if (editor == nullptr)
        return;

    currentAutocomplete = std::make_unique<Autocomplete> (*this, numVisibleRows);

    auto* host = editor->getTopLevelComponent();
    const auto editorArea = host->getLocalArea (editor, editor->getLocalBounds());

    currentAutocomplete->setTopLeftPosition (editorArea.getX(), editorArea.getBottom());
    host->addAndMakeVisible (*currentAutocomplete);
}

void TextEditorWithAutocompleteComponent::dismissAutocomplete()
{
    stopTimer();

    if (currentAutocomplete != nullptr)
    {
        juce::Desktop::getInstance().getAnimator().fadeOut (currentAutocomplete.get(), fadeOutMs);
        currentAutocomplete = nullptr;
    }
}

} // namespace orvo
