#pragma once

#include "engine/main_controller/settings/ToggleButtonList.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** A property row with one toggle per name, bound to a value that holds the toggles' states
    as a bit mask (bit i = toggle i). The settings window edits the MIDI input list with it.
*/
class ToggleButtonListPropertyComponent  : public juce::PropertyComponent,
                                           public ToggleButtonList::Listener,
                                           private juce::Value::Listener
{
public:
    static constexpr int baseHeight = 25;

    ToggleButtonListPropertyComponent (const juce::String& name, const juce::Value& valueToControl,
                                       const juce::StringArray& toggleNames);
    ~ToggleButtonListPropertyComponent() override;

    /** Reads the value into the toggles without notification. */
    void refresh() override;

    /** Sets one bit of the state and writes the whole mask to the value. */
    void toggleButtonWasClicked (ToggleButtonList* source, int index, bool state) override;

    juce::int64 getState() const noexcept             { return state; }
    juce::ToggleButton* getToggle (int index) const   { return list.getButton (index); }
    int getNumToggles() const noexcept                { return list.getNumButtons(); }

    void resized() override;

private:
    void valueChanged (juce::Value&) override         { refresh(); }

    juce::Value value;
    juce::int64 state = 0;
    ToggleButtonList list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleButtonListPropertyComponent)
};

} // namespace orvo
