#pragma once

#include "engine/foundation/values/ValueToTextConverter.h"
#include "ui/controls/SliderWithShiftTextBox.h"
#include "ui/css/StyleSheetLookAndFeel.h"
#include "ui/data_editors/OvPropertyPanelLookAndFeel.h"
#include "ui/data_editors/TableHeaderLookAndFeel.h"
#include "ui/floating_tiles/FloatingTileContent.h"

#include <memory>

namespace orvo
{

/** The common base of the assignment tables (MIDI learn, macro edit): one row per assignment
    with an index column, the parameter name, an "Inverted" toggle and two sliders for the
    lower and upper end of the assignment's range.

    A subclass supplies the rows through the pure virtual row interface and calls initTable()
    in its constructor. When the interface has a style-sheet root, the table, its rows, cells,
    header, buttons and sliders are styled by its sheets; otherwise the plain drawing applies.
*/
class TableFloatingTileBase  : public FloatingTileContent,
                               public juce::Component,
                               public juce::TableListBoxModel
{
public:
    enum ColumnId
    {
        IndexColumn = 1,
        ParameterColumn = 3,
        InvertedColumn = 4,
        MinColumn = 5,
        MaxColumn = 6
    };

    static constexpr int headerHeight = 22;
    static constexpr int defaultColumnWidth = 70;
    static constexpr int minColumnWidth = 30;

    //==============================================================================
    /** The slider of the "Min" and "Max" columns, editing one end of a row's range. */
    class ValueSliderColumn  : public juce::Component,
                               public juce::Slider::Listener
    {
    public:
        /** A bar slider whose mouse presses first go to the modifier actions. */
        class RangeSlider  : public juce::Slider,
                             public SliderWithShiftTextBox
        {
        public:
            void mouseDown (const juce::MouseEvent& e) override;
            void mouseDoubleClick (const juce::MouseEvent& e) override;
        };

        explicit ValueSliderColumn (TableFloatingTileBase& owner);
        ~ValueSliderColumn() override;

        void resized() override;
        void sliderValueChanged (juce::Slider* s) override;

        TableFloatingTileBase& table;
        OvPropertyPanelLookAndFeel lookAndFeel;
        std::unique_ptr<RangeSlider> slider;
        int row = -1;
        int columnId = MinColumn;
    };

    /** The toggle of the "Inverted" column. */
    class InvertedButton  : public juce::Component,
                            public juce::Button::Listener
    {
    public:
        explicit InvertedButton (TableFloatingTileBase& owner);
        ~InvertedButton() override;

        void resized() override;
        void buttonClicked (juce::Button* b) override;

        std::unique_ptr<juce::TextButton> button;
        TableFloatingTileBase& table;
        int row = -1;
        OvPropertyPanelLookAndFeel lookAndFeel;
    };

    //==============================================================================
    explicit TableFloatingTileBase (FloatingTile* parentTile);
    ~TableFloatingTileBase() override;

    /** Sets up the table, its colours, header and columns; the subclass constructor calls it. */
    void initTable();

    /** The range-editing rule of the slider columns: the new range end (or start), or the
        limit it may not pass when the range is left unchanged.
    */
    double setRangeValue (int row, int columnId, double newValue);

    void restoreFromObject (const juce::var& object) override;

    //==============================================================================
    virtual void removeAssignment (int row) = 0;
    virtual bool setParameterRange (int row, juce::NormalisableRange<double> range) = 0;
    virtual juce::NormalisableRange<double> getParameterRange (int row) const = 0;
    virtual bool indexIsValid (int row) const = 0;
    virtual bool isInverted (int row) const = 0;
    virtual juce::NormalisableRange<double> getFullRange (int row) const = 0;
    virtual ValueToTextConverter getValueToTextConverter (int row) const = 0;
    virtual void setInverted (int row, bool value) = 0;
    virtual juce::String getIndexName() const = 0;
    virtual juce::String getCellText (int row, int columnId) const = 0;

    //==============================================================================
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void selectedRowsChanged (int) override {}

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TableListBox& getTable() noexcept                    { return table; }
    const juce::Font& getTableFont() const noexcept            { return font; }
    juce::Colour getTextColour() const noexcept                { return textColour; }
    juce::Colour getItemColour() const noexcept                { return itemColour; }

protected:
    /** The interface's style sheet for a selector, or null without a root or sheet. */
    simple_css::StyleSheet::Ptr getSheet (const juce::String& selector);

    simple_css::CSSRootComponent* getRoot();

    juce::Colour textColour;
    juce::Colour itemColour;
    juce::TableListBox table;
    juce::Font font;
    int numRows = 0;
    std::unique_ptr<TableHeaderLookAndFeel> headerLookAndFeel;
    std::unique_ptr<simple_css::StyleSheetLookAndFeel> cssLookAndFeel;

private:
    bool cellsInitialised = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TableFloatingTileBase)
};

} // namespace orvo
