#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** A property row with one toggle per name, bound to a value that holds the toggles' states
    as a bit mask (bit i = toggle i). The settings window edits the MIDI input list with it.
*/
class ToggleButtonListPropertyComponent  : public juce::PropertyComponent,
                                           private juce::Value::Listener
{
public:
    static constexpr int toggleWidth = 250;
    static constexpr int toggleHeight = 26;
    static constexpr int rowHeight = 28;
    static constexpr int baseHeight = 25;

    ToggleButtonListPropertyComponent (const juce::String& name, const juce::Value& valueToControl,
                                       const juce::StringArray& toggleNames);
    ~ToggleButtonListPropertyComponent() override;

    /** Reads the value into the toggles without notification. */
    void refresh() override;

    /** Sets one bit of the state and writes the whole mask to the value. */
    void toggleButtonWasClicked (int index, bool state);

    juce::int64 getState() const noexcept             { return state; }
    juce::ToggleButton* getToggle (int index) const   { return toggles[index]; }
    int getNumToggles() const noexcept                { return toggles.size(); }

    void resized() override;

private:
    void valueChanged (juce::Value&) override         { refresh(); }

    /** Holds the toggles below the row's label. */
    struct ToggleList  : public juce::Component
    {
        void resized() override;
        juce::OwnedArray<juce::ToggleButton>* buttons = nullptr;
    };

    juce::Value value;
    juce::StringArray names;
    juce::int64 state = 0;
    juce::OwnedArray<juce::ToggleButton> toggles;
    ToggleList list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleButtonListPropertyComponent)
};

} // namespace orvo
