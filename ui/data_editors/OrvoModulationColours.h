#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The ten colours a node's modulation can be marked with, and the property row that picks
    one for a node's "ModColour".
*/
struct OrvoModulationColours
{
    static constexpr int numColours = 10;

    /** The colour of an index; indexes outside the table give colour 0. */
    static juce::Colour getColour (int index) noexcept;

    /** The index a stored value names: colour 0 for a void, undefined, non-numeric or
        out-of-range value.
    */
    static int getIndexFromValue (const juce::var& v) noexcept;

    /** A row of ten colour cells; a click stores the index of the cell under the mouse. */
    class Selector  : public juce::PropertyComponent
    {
    public:
        /** Marks "no cell under the mouse". */
        static constexpr int noHover = numColours;

        Selector (const juce::Value& valueToControl, const juce::String& name);

        void refresh() override         { repaint(); }
        void paint (juce::Graphics& g) override;
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;

        /** The area the cells share, from the look-and-feel. */
        juce::Rectangle<float> getContentArea();

        /** One cell: a tenth of the content area's width. */
        juce::Rectangle<float> getCellArea (int index);

        int getHoverIndex() const noexcept      { return hoverIndex; }

        juce::Value value;

    private:
        int hoverIndex = noHover;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Selector)
    };
};

} // namespace orvo
