#pragma once

#include "ui/data_editors/OvPropertyPanelLookAndFeel.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace lattix
{

/** A colour property: its hexadecimal text, editable, beside a swatch that opens a colour
    selector. Colours are stored as ARGB integers.
*/
class ColourSelectorPropertyComponent  : public juce::PropertyComponent
{
public:
    ColourSelectorPropertyComponent (juce::ValueTree data, const juce::Identifier& id, juce::UndoManager* um);

    void refresh() override;

    /** A string is read as hexadecimal, a number as ARGB. */
    static juce::Colour readColour (const juce::var& v);

    class ColourComp  : public juce::Component,
                        private juce::Label::Listener,
                        public juce::ChangeListener
    {
    public:
        explicit ColourComp (ColourSelectorPropertyComponent& owner);

        void refresh();
        void storeColour (juce::Colour c);

        void resized() override;
        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void changeListenerCallback (juce::ChangeBroadcaster* b) override;

        juce::Label label;
        juce::Colour colour;

    private:
        void labelTextChanged (juce::Label*) override;

        ColourSelectorPropertyComponent& parent;
    };

    /** The colour selector shown in a call-out box. */
    class Popup  : public juce::Component,
                   private juce::ChangeListener
    {
    public:
        explicit Popup (ColourComp& target);
        ~Popup() override;

        void resized() override;

        juce::ColourSelector selector;

    private:
        // The property panel may be rebuilt while the popup is open.
        void changeListenerCallback (juce::ChangeBroadcaster* b) override
        {
            if (target != nullptr)
                target->changeListenerCallback (b);
        }

        juce::Component::SafePointer<ColourComp> target;
        juce::LookAndFeel_V4 laf;
    };

    ColourComp& getColourComp() noexcept    { return comp; }

private:
    juce::Value value;
    ColourComp comp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourSelectorPropertyComponent)
};

} // namespace lattix
