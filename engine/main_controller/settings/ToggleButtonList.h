#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace orvo
{

/** A column of toggle buttons, one per name, that reports each click with its index.

    The settings window's MIDI input row shows the input devices with it. Each toggle is
    toggleWidth by toggleHeight pixels, placed rowHeight pixels below the previous one, so the
    list is rowHeight pixels high per name. The list is also a timer: while its owner runs it,
    every tick asks the listener to check the list (for example whether the names changed).
    The toggles are drawn with black text.
*/
class ToggleButtonList  : public juce::Component,
                          public juce::Timer
{
public:
    /** Hears the clicks of the list's toggles and the timer's ticks. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A toggle was clicked (or set with a notification); value is its new state. */
        virtual void toggleButtonWasClicked (ToggleButtonList* list, int index, bool value) = 0;

        /** Called on every tick of the list's timer. */
        virtual void periodicCheckCallback (ToggleButtonList* list)   { juce::ignoreUnused (list); }
    };

    static constexpr int toggleWidth = 250;
    static constexpr int toggleHeight = 26;
    static constexpr int rowHeight = 28;

    ToggleButtonList (const juce::StringArray& names, Listener* listenerToUse);
    ~ToggleButtonList() override;

    /** Replaces all toggles with one per name (all off) and resizes the list. */
    void rebuildList (const juce::StringArray& names);

    /** Sets one toggle's state; an index outside the list is ignored. */
    void setValue (int index, bool value, juce::NotificationType notify);

    int getNumButtons() const noexcept                  { return buttons.size(); }

    /** The font of the toggle texts; until one is set, the look-and-feel's own size is used. */
    void setFont (const juce::Font& newFont);
    std::optional<juce::Font> getFont() const;

    /** The toggle at the index, or null outside the list. */
    juce::ToggleButton* getButton (int index) const     { return buttons[index]; }

    void resized() override;
    void timerCallback() override;

private:
    class BlackTextLookAndFeel;

    Listener* listener;

    // Declared before the toggles, so that it outlives them.
    std::unique_ptr<juce::LookAndFeel> toggleLookAndFeel;
    juce::OwnedArray<juce::ToggleButton> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleButtonList)
};

} // namespace orvo
