#pragma once

#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/complex_data/Table.h"
#include "scripting/components/ScriptComponent.h"

#include <juce_core/juce_core.h>

namespace orvo
{

/** The interface controls of a hardcoded script processor, kept as components of its script
    interface ("Content"): knobs, buttons, combo boxes, tables, slider packs, panels and labels,
    each with a name, a value and its properties, in creation order.

    The hardcoded processors build their controls with the add operations the script interface
    offers (an add with an existing name returns that control and moves it), expose them as
    their attributes and save their values. Properties are set on the message thread (or while
    the processor is built or restored); the callbacks on the audio thread read the values.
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
    /** One control: a script component with the properties the hardcoded processors use. */
    class Control  : public ScriptingApi::Content::ScriptComponent
    {
    public:
        Control (ScriptingApi::Content* parentContent, Kind k, const juce::Identifier& controlName);

        Kind getKind() const noexcept                       { return kind; }

        /** The value as a number (0 for anything else); any thread. */
        double getNumber() const;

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

        /** The hardcoded processors show their controls through their own editors. */
        ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory&, int) override  { return nullptr; }

        bool isButton() const override                      { return kind == Kind::Button; }
        bool isPanel() const override                       { return kind == Kind::Panel; }

        /** Panels and labels hold no value; the others unless "saveInPreset" is off. */
        bool isSavedInPreset() const override;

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
        juce::Point<int> position;
        juce::StringArray items;
        juce::WeakReference<ComplexDataUIBase> table, sliderPack;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Control)
    };

    //==============================================================================
    /** The controls live in the content; the list is only its view of them. */
    explicit HardcodedControlList (ScriptingApi::Content* contentToUse);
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

    int getNumControls() const noexcept;
    Control* getControl (int index) const noexcept;
    Control* findControl (const juce::Identifier& name) const noexcept;
    int indexOf (const juce::Identifier& name) const noexcept;
    int indexOf (const Control* c) const noexcept;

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
    /** Adds the data of the slider packs and tables, as text in "data", to the children of a
        "Content" tree the content exported (one child per saved control, named after it).
    */
    void addDataToState (juce::ValueTree& contentTree) const;

    /** Restores the values (and data) of the controls the tree names, control by control;
        names it does not know are skipped, values are limited (limitValue).
    */
    void restoreFromValueTree (const juce::ValueTree& contentTree);

private:
    ScriptingApi::Content* content;
    int width = 600, height = 50;
    juce::String interfaceName;
    juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HardcodedControlList)
};

} // namespace orvo
