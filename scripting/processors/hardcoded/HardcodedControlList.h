#pragma once

#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/complex_data/Table.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace orvo
{

/** The interface controls of a hardcoded script processor: knobs, buttons, combo boxes, tables,
    slider packs, panels and labels, each with a name, a value and its properties, kept in
    creation order.

    The hardcoded processors build their controls with the add operations the script interface
    offers (an add with an existing name returns that control and moves it), expose them as
    their attributes and save their values. Properties are set on the message thread (or while
    the processor is built or restored); values are single atomic stores and loads, so the
    callbacks on the audio thread may read them while a control changes.
*/
class HardcodedControlList
{
public:
    /** The component kinds the hardcoded processors use. */
    enum class Kind
    {
        Knob = 0,
        Button,
        ComboBox,
        Table,
        SliderPack,
        Panel,
        Label
    };

    //==============================================================================
    /** One control. */
    class Control
    {
    public:
        Control (Kind k, const juce::Identifier& controlName);

        const juce::Identifier& getName() const noexcept    { return name; }
        Kind getKind() const noexcept                       { return kind; }

        /** The value; any thread (the callbacks read it on the audio thread). */
        double getValue() const noexcept                    { return value.load (std::memory_order_relaxed); }
        void setValue (double newValue) noexcept            { value.store (newValue, std::memory_order_relaxed); }

        /** A property by its name ("text", "min", "max", "stepSize", "width" ...). */
        juce::var getProperty (const juce::Identifier& id, const juce::var& fallback = {}) const;
        Control& set (const juce::Identifier& id, const juce::var& newValue);

        /** A value from outside (a stored state, a host parameter) as the control may hold it:
            within "min" and "max" when the control has them, else within the int range the
            callbacks convert to; false for a value that is not a finite number.
        */
        bool limitValue (double& v) const;

        /** Shows or hides the control ("visible"). */
        void showControl (bool shouldBeShown)               { set ("visible", shouldBeShown); }
        bool isVisible() const                              { return (bool) getProperty ("visible", true); }

        /** Whether the value is stored with the processor's state ("saveInPreset", default on). */
        bool isSavedInPreset() const                        { return (bool) getProperty ("saveInPreset", true); }

        void setPosition (int x, int y);
        juce::Point<int> getPosition() const noexcept       { return position; }

        //==============================================================================
        /** Combo boxes: the item list; the value 1 is the first item. */
        void addItem (const juce::String& text)             { items.add (text); }
        void setItems (const juce::StringArray& newItems)   { items = newItems; }
        const juce::StringArray& getItems() const noexcept  { return items; }

        //==============================================================================
        /** Tables and slider packs: links the control to the processor's data object. */
        void setTable (Table* t) noexcept                   { table = t; }
        Table* getTable() const noexcept                    { return static_cast<Table*> (table.get()); }

        /** The table's value at a position 0..1; 1 without a table. */
        float getTableValue (float x) const;

        void setSliderPack (SliderPackData* p) noexcept     { sliderPack = p; }
        SliderPackData* getSliderPack() const noexcept      { return static_cast<SliderPackData*> (sliderPack.get()); }

        /** The slider pack's value at an index; 0 beyond the pack or without one. Audio-safe. */
        float getSliderPackValue (int index) const noexcept;
        int getNumSliders() const noexcept;

    private:
        const Kind kind;
        const juce::Identifier name;
        std::atomic<double> value { 0.0 };
        juce::NamedValueSet properties;
        juce::Point<int> position;
        juce::StringArray items;
        juce::WeakReference<ComplexDataUIBase> table, sliderPack;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Control)
    };

    //==============================================================================
    HardcodedControlList();
    ~HardcodedControlList();

    /** Creates a control of the kind, or returns the existing one of that name moved to x, y. */
    Control& add (Kind kind, const juce::String& name, int x, int y);

    Control& addKnob (const juce::String& name, int x, int y)          { return add (Kind::Knob, name, x, y); }
    Control& addButton (const juce::String& name, int x, int y)        { return add (Kind::Button, name, x, y); }
    Control& addComboBox (const juce::String& name, int x, int y)      { return add (Kind::ComboBox, name, x, y); }
    Control& addTable (const juce::String& name, int x, int y)         { return add (Kind::Table, name, x, y); }
    Control& addSliderPack (const juce::String& name, int x, int y)    { return add (Kind::SliderPack, name, x, y); }
    Control& addPanel (const juce::String& name, int x, int y)         { return add (Kind::Panel, name, x, y); }
    Control& addLabel (const juce::String& name, int x, int y)         { return add (Kind::Label, name, x, y); }

    int getNumControls() const noexcept                     { return controls.size(); }
    Control* getControl (int index) const noexcept          { return controls[index]; }
    Control* findControl (const juce::Identifier& name) const noexcept;
    int indexOf (const juce::Identifier& name) const noexcept;
    int indexOf (const Control* c) const noexcept           { return controls.indexOf (c); }

    //==============================================================================
    void setWidth (int w) noexcept                          { width = w; }
    void setHeight (int h) noexcept                         { height = h; }
    int getWidth() const noexcept                           { return width; }
    int getHeight() const noexcept                          { return height; }
    void setName (const juce::String& n)                    { interfaceName = n; }
    const juce::String& getName() const noexcept            { return interfaceName; }
    void setColour (juce::Colour c) noexcept                { colour = c; }
    juce::Colour getColour() const noexcept                 { return colour; }

    //==============================================================================
    /** The "Content" tree: one "Control" child per saved control with "type", "id" and
        "value" (slider packs and tables: their data as text in "data").
    */
    juce::ValueTree exportState() const;

    /** Restores the values of the controls the tree names, control by control; names it does
        not know are skipped.
    */
    void restoreFromValueTree (const juce::ValueTree& contentTree);

    /** The text of a kind as it is stored in "type". */
    static juce::String getKindName (Kind k);

private:
    juce::OwnedArray<Control> controls;
    int width = 600, height = 50;
    juce::String interfaceName;
    juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HardcodedControlList)
};

} // namespace orvo
