/*
 * Copies a state's event log into a code document that a read-only editor shows. The logger calls
 * the static onConsoleMessage from construction until the destructor removes the listener, so the
 * state has to exist for that whole time.
 */
#include "ui/multipage/EventConsole.h"

namespace orvo::multipage
{

EventConsole::ConsoleEditor::ConsoleEditor (juce::CodeDocument& d)
    : juce::CodeEditorComponent (d, nullptr)
{
}

void EventConsole::ConsoleEditor::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* e)
{
    // Added before the base class's entries, so it stands at the top. Its ID must differ from
    // those the base editor uses.
    menu.addItem (clearConsoleItemId, "Clear console", true, false);
    juce::CodeEditorComponent::addPopupMenuItems (menu, e);
}

void EventConsole::ConsoleEditor::performPopupMenuAction (int menuItemID)
{
    juce::CodeEditorComponent::performPopupMenuAction (menuItemID);

    // Only the shown text goes; the state's log stays as it is.
    if (menuItemID == clearConsoleItemId)
        getDocument().replaceAllContent ({});
}

//==============================================================================
EventConsole::EventConsole (State& s)
    : state (s)
{
    setName ("Console");

    editor.setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));
    editor.setLineNumbersShown (false);
    editor.setColour (juce::CodeEditorComponent::backgroundColourId, juce::Colour (0xff161616));
    editor.setColour (juce::CodeEditorComponent::defaultTextColourId, juce::Colour (0xff999999));
    editor.setColour (juce::CodeEditorComponent::highlightColourId, juce::Colours::white.withAlpha (0.3f));
    // Read-only stops typing in the editor; text inserted through the document still arrives.
    editor.setReadOnly (true);
    // The editor keeps its scroll bars to itself: the vertical one is found among its children.
    for (auto* child : editor.getChildren())
        if (auto* bar = dynamic_cast<juce::ScrollBar*> (child); bar != nullptr && bar->isVertical())
            editor.fader.addScrollBarToAnimate (*bar);

    document.clearUndoHistory();
    // Every message is an insertion into the document, and without this limit the undo history
    // would grow along with the log.
    document.getUndoManager().setMaxNumberOfStoredUnits (0, 0);
    addAndMakeVisible (editor);

    state.getEventLogger().addListener (*this, onConsoleMessage, true);
}

EventConsole::~EventConsole()
{
    state.getEventLogger().removeListener (this);
    masterReference.clear();
}

void EventConsole::resized()
{
    editor.setBounds (getLocalBounds());
}

void EventConsole::onConsoleMessage (EventConsole& console, MessageType type, const juce::String& text)
{
    auto& doc = console.document;

    if (type == MessageType::Clear)
    {
        doc.replaceAllContent ({});
        return;
    }

    // The line break comes before the text: the messages "a" and "b" give an empty first line,
    // then "a", then "b".
    doc.insertText (doc.getNumCharacters(), "\n" + text);
    console.editor.scrollToKeepCaretOnScreen();
}

} // namespace orvo::multipage
