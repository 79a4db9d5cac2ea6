#pragma once

#include "engine/foundation/ui/ScrollbarFader.h"
#include "ui/multipage/State.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace orvo::multipage
{

/** Shows a dialog state's event log as plain lines in a read-only editor: every message on a
    line of its own, a Clear message empties it. It must not outlive its state.
*/
class EventConsole  : public juce::Component
{
public:
    explicit EventConsole (State& state);
    ~EventConsole() override;

    void resized() override;

    /** The log's listener. */
    static void onConsoleMessage (EventConsole& console, MessageType type, const juce::String& text);

    /** The read-only editor with a "Clear console" item in its menu. */
    class ConsoleEditor  : public juce::CodeEditorComponent
    {
    public:
        explicit ConsoleEditor (juce::CodeDocument& d);

        void addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* e) override;
        void performPopupMenuAction (int menuItemID) override;

        ScrollbarFader fader;
    };

    static constexpr int clearConsoleItemId = 90001;

    juce::CodeDocument& getDocument() noexcept   { return document; }
    ConsoleEditor& getEditor() noexcept   { return editor; }

private:
    State& state;
    juce::CodeDocument document;
    ConsoleEditor editor { document };

    JUCE_DECLARE_WEAK_REFERENCEABLE (EventConsole)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EventConsole)
};

} // namespace orvo::multipage
