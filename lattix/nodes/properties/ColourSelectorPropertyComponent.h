#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace lattix
{

/** The property panel row of a node's colour: a swatch that opens a colour selector, whose
    choice is stored as a 32-bit ARGB number (0 to 4294967295). Message thread.
*/
class ColourSelectorPropertyComponent  : public juce::PropertyComponent
{
public:
    /** The swatch; it listens to the selector it opens. */
    class ColourComp  : public juce::Component,
                        public juce::ChangeListener
    {
    public:
        /** The selector in a call-out box. */
        class Popup  : public juce::Component
        {
        public:
            explicit Popup (ColourComp& owner);
            ~Popup() override;

            void resized() override;

            juce::ColourSelector selector;
        };

        /** Stores the selector's colour in the nearest enclosing property row; writes nothing
            outside one.
        */
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;

        juce::Colour getColour() const;
    };

    ColourSelectorPropertyComponent (const juce::String& propertyName, juce::Value colourValue);

    void refresh() override                                 { comp.repaint(); }

    /** The stored number as a colour (a text of a hex or decimal number is read as well). */
    static juce::Colour toColour (const juce::var& stored);

    /** The number a colour is stored as: non-negative, 0 to 4294967295. */
    static juce::int64 toStoredValue (juce::Colour c) noexcept  { return (juce::int64) c.getARGB(); }

    juce::Value value;
    ColourComp comp;
};

} // namespace lattix
