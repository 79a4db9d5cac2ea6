/*
 * Checks the shared table base through a small in-memory table, and then the MIDI learn and macro
 * tables against the fixture's processor. Edits enter through a range call, a cell's slider or
 * button, or the panel's row methods, and the tests then read the underlying ranges or connections
 * to see that just the addressed row changed. Style sheet tests put the table under a root
 * component that holds parsed CSS, which has to be in place before the table gets its bounds.
 * Changes that are delivered asynchronously need the message loop to run before they are checked.
 */
#include "ui/floating_tiles/panels/FrontendMacroPanel.h"
#include "ui/floating_tiles/panels/MidiLearnPanel.h"
#include "ui/css/CSSRootComponent.h"
#include "ui/css/Parser.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"
#include "tests/support/MessageLoop.h"

namespace orvo::testing
{
namespace
{
/** A table with rows of its own: each row a range inside 0..10. */
class RangeTable  : public TableFloatingTileBase
{
public:
    ORVO_PANEL_TYPE_ID ("RangeTable")

    explicit RangeTable (FloatingTile* t)  : TableFloatingTileBase (t) { initTable(); }

    // Also writes the base class's numRows, so the base's count follows the array whenever the
    // table asks.
    int getNumRows() override                                               { return numRows = ranges.size(); }
    void removeAssignment (int row) override                                { ranges.remove (row); }
    // juce::Array::set() appends when the index is past the end, so a call with a stale row would
    // make the table grow. The base has to check the row first.
    bool setParameterRange (int row, juce::NormalisableRange<double> r) override { ranges.set (row, r); return true; }
    // For a row out of range, juce::Array's operator[] returns a default-constructed range instead
    // of reading past the end.
    juce::NormalisableRange<double> getParameterRange (int row) const override { return ranges[row]; }
    bool indexIsValid (int row) const override                              { return juce::isPositiveAndBelow (row, ranges.size()); }
    bool isInverted (int) const override                                    { return false; }
    juce::NormalisableRange<double> getFullRange (int) const override       { return { 0.0, 10.0 }; }
    ValueToTextConverter getValueToTextConverter (int) const override       { return {}; }
    void setInverted (int, bool) override {}
    juce::String getIndexName() const override                              { return "Index"; }
    juce::String getCellText (int row, int) const override                  { return "Row " + juce::String (row); }

    // Member initialisers run before the constructor body, so both rows exist by the time
    // initTable() is called.
    juce::Array<juce::NormalisableRange<double>> ranges { juce::NormalisableRange<double> (2.0, 8.0), juce::NormalisableRange<double> (0.0, 10.0) };
};

// A parent that carries a style sheet for the components below it. The tests fill its css member
// from a parser.
struct SheetRoot  : public juce::Component, public simple_css::CSSRootComponent {};
} // namespace

using TablePanelsTest = PanelFixture;

TEST_F (TablePanelsTest, ARangeEndCannotBeDraggedPastTheOtherEnd)
{
    RangeTable t (&tile);

    // result is what setRangeValue() returns; start and end are the row's range afterwards.
    struct Case { int column; double value; double result; double start; double end; };
    const Case cases[] =
    {
        { TableFloatingTileBase::MinColumn, 9.0, 8.0, 2.0, 8.0 },   // onto and past the maximum: unchanged
        { TableFloatingTileBase::MinColumn, 8.0, 8.0, 2.0, 8.0 },
        { TableFloatingTileBase::MinColumn, 3.0, 3.0, 3.0, 8.0 },
        { TableFloatingTileBase::MaxColumn, 3.0, 3.0, 3.0, 8.0 },   // onto the minimum: unchanged
        { TableFloatingTileBase::MaxColumn, 6.0, 6.0, 3.0, 6.0 },
    };

    // All cases edit row 0 of the same table, so each starts from the range the previous one left.
    // The third moves the start from 2 to 3, which is why the fourth, a maximum of 3, meets the
    // minimum: it returns 3 and leaves 3..8 as it was.
    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ (t.setRangeValue (0, c.column, c.value), c.result) << c.column << " " << c.value;
        EXPECT_DOUBLE_EQ (t.ranges[0].start, c.start);
        EXPECT_DOUBLE_EQ (t.ranges[0].end, c.end);
    }

    // A row that no longer exists changes nothing.
    t.setRangeValue (5, TableFloatingTileBase::MinColumn, 1.0);
    // Still two rows: had the call reached setParameterRange(), the array would have gained a
    // third.
    EXPECT_EQ (t.ranges.size(), 2);
}

TEST_F (TablePanelsTest, TheSliderOfAMinColumnSnapsBackAndResetsToTheFullRange)
{
    RangeTable t (&tile);
    t.setSize (400, 200);
    // Passing nullptr as the existing component makes the table create a new cell, which the
    // caller then owns.
    auto* c = dynamic_cast<TableFloatingTileBase::ValueSliderColumn*> (t.refreshComponentForCell (0, TableFloatingTileBase::MinColumn, false, nullptr));
    ASSERT_NE (c, nullptr);
    // Declared after the table, so the cell is destroyed first.
    std::unique_ptr<juce::Component> owner (c);

    EXPECT_DOUBLE_EQ (c->slider->getValue(), 2.0);
    // The synchronous notification runs the column's handler inside this call. The handler refuses
    // 9 because the row's maximum is 8, and the slider is set back to that limit before the next
    // line reads it.
    c->slider->setValue (9.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (c->slider->getValue(), 8.0);
    // The double-click value is the start of getFullRange(), 0, and not the row's own start, 2.
    EXPECT_DOUBLE_EQ (c->slider->getDoubleClickReturnValue(), 0.0);
}

TEST_F (TablePanelsTest, WithoutAStyleSheetSelectedRowsGetAWhiteFillAndTheTableFillsThePanel)
{
    RangeTable t (&tile);
    t.setSize (300, 200);
    EXPECT_EQ (t.getTable().getBounds(), t.getLocalBounds());

    juce::Image image (juce::Image::ARGB, 50, 20, true);
    {
        // The graphics context ends with this scope, so the drawing is complete before the pixel
        // is read.
        juce::Graphics g (image);
        t.paintRowBackground (g, 0, 50, 20, true);
    }
    // The image starts transparent, so the pixel shows the fill itself: white with alpha 0x33, one
    // fifth opaque.
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colour (0x33ffffff));

    EXPECT_GE (t.getTable().getHeader().getColumnWidth (TableFloatingTileBase::IndexColumn), 30);
    EXPECT_EQ (t.getTable().getHeader().getColumnName (TableFloatingTileBase::IndexColumn), "Index");
}

TEST_F (TablePanelsTest, ATableSheetWithAMarginInsetsTheTable)
{
    SheetRoot root;
    simple_css::Parser parser ("table { margin: 10px; }");
    parser.parse();
    root.css = parser.getCSSValues();

    RangeTable t (&tile);
    // The table joins the root before it gets its bounds, so the layout done by setBounds() can
    // already find the sheet.
    root.addAndMakeVisible (t);
    t.setBounds (0, 0, 300, 200);

    // Ten pixels go on each side: 300 - 20 = 280 and 200 - 20 = 180.
    EXPECT_EQ (t.getTable().getBounds(), juce::Rectangle<int> (10, 10, 280, 180));
}

TEST_F (TablePanelsTest, ButtonAndRangeSliderSheetsWidenTheirFixedWidthColumns)
{
    SheetRoot root;
    simple_css::Parser parser ("button { width: 110px; } .range-slider { width: 95px; }");
    parser.parse();
    root.css = parser.getCSSValues();

    RangeTable t (&tile);
    root.setSize (600, 200);
    root.addAndMakeVisible (t);
    t.setBounds (0, 0, 600, 200);

    const auto& header = t.getTable().getHeader();
    EXPECT_EQ (header.getColumnWidth (TableFloatingTileBase::InvertedColumn), 110);
    EXPECT_EQ (header.getColumnWidth (TableFloatingTileBase::MinColumn), 95);
    EXPECT_EQ (header.getColumnWidth (TableFloatingTileBase::MaxColumn), 95);
    EXPECT_EQ (header.getColumnName (TableFloatingTileBase::InvertedColumn), "Inverted");
    // The index counts visible columns from zero, so the maximum is the fifth column.
    EXPECT_EQ (header.getIndexOfColumnId (TableFloatingTileBase::MaxColumn, true), 4);
}

TEST_F (TablePanelsTest, TheMidiLearnTableIsEmptyWithoutAssignments)
{
    MidiLearnPanel panel (&tile);
    EXPECT_EQ (panel.getNumRows(), 0);
    EXPECT_EQ (panel.getIndexName(), "CC #");
    EXPECT_FALSE (panel.indexIsValid (0));
    // Asking for a row that does not exist still gives a usable range, ending at 1.
    EXPECT_EQ (panel.getParameterRange (0).end, 1.0);
}

TEST_F (TablePanelsTest, WithMacrosDisabledTheMacroTableIsEmptyAndSaysSo)
{
    // Switched off before the panel is built, so the panel starts in the disabled state.
    processor.getMacroManager().setMacrosEnabled (false);
    FrontendMacroPanel panel (&tile);
    panel.setSize (500, 100);

    EXPECT_EQ (panel.getNumRows(), 0);

    const auto image = paintToImage (panel);
    bool foundRed = false;

    // The exact place of the red text depends on the font, so the scan covers the full width of
    // the 20 rows around the middle and stops at the first pixel that is clearly red.
    for (int x = 0; x < 500 && ! foundRed; ++x)
        for (int y = 40; y < 60 && ! foundRed; ++y)
            foundRed = image.getPixelAt (x, y).getRed() > 0x40 && image.getPixelAt (x, y).getGreen() < 0x40;

    EXPECT_TRUE (foundRed);
}

TEST_F (TablePanelsTest, AControllerLearnedElsewhereJoinsTheMidiLearnTableAtTheHandlersNextChange)
{
    MidiLearnPanel panel (&tile);
    panel.setSize (500, 200);
    ASSERT_EQ (panel.getTable().getNumRows(), 0);

    auto* handler = processor.getMacroManager().getMidiControlAutomationHandler();
    ASSERT_NE (handler, nullptr);
    handler->prepareMidiLearn (processor.getMainSynthChain(), 0, { 0.0, 1.0 }, {}, -1);
    // The panel takes no part in this assignment. The notification is asynchronous, so the new row
    // can appear only once the message loop has run.
    handler->completeMidiLearn ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, 7 }, juce::sendNotificationAsync);

    EXPECT_TRUE (runMessageLoopUntil ([&] { return panel.getTable().getNumRows() == 1; }));
    EXPECT_EQ (panel.getCellText (0, TableFloatingTileBase::IndexColumn), "7");
    EXPECT_EQ (panel.getCellText (0, TableFloatingTileBase::ParameterColumn),
               processor.getMainSynthChain()->getParameterIdAsString (0));
}

TEST_F (TablePanelsTest, InvertingAMacroConnectionFromTheTableFlipsOnlyThatConnection)
{
    auto* chain = processor.getMainSynthChain();
    auto* macro = chain->getMacroControlData (0);
    ASSERT_NE (macro, nullptr);

    // Two connections of one macro give rows 0 and 1, so a flip that ignored the row would show on
    // the other one.
    for (int attribute : { 0, 1 })
        macro->connectParameter (chain, attribute, "P" + juce::String (attribute), {}, { 0.0, 1.0 }, false, false,
                                 juce::dontSendNotification);

    processor.getMacroManager().setMacrosEnabled (true);
    FrontendMacroPanel panel (&tile);
    panel.setSize (600, 200);
    ASSERT_EQ (panel.getNumRows(), 2);

    std::unique_ptr<juce::Component> cell (panel.refreshComponentForCell (1, TableFloatingTileBase::InvertedColumn, false, nullptr));
    auto* b = dynamic_cast<TableFloatingTileBase::InvertedButton*> (cell.get());
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (b->button->getButtonText(), "Normal");

    b->button->triggerClick();
    // triggerClick() posts the click as a message; without running the loop the button would still
    // read "Normal".
    runMessageLoopFor (20);

    EXPECT_EQ (b->button->getButtonText(), "Inverted");
    EXPECT_TRUE (macro->getParameterData (1)->isInverted());
    EXPECT_FALSE (macro->getParameterData (0)->isInverted());
}

TEST_F (TablePanelsTest, MacroRowsNameTheirParameterAndMacroAndEditOnlyTheirOwnConnection)
{
    auto* chain = processor.getMainSynthChain();
    auto* first = chain->getMacroControlData (0);
    auto* third = chain->getMacroControlData (2);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (third, nullptr);
    first->setMacroName ("Brightness");
    third->setMacroName ("Space");

    first->connectParameter (chain, 0, "Gain", {}, { 0.0, 1.0 }, false, false, juce::dontSendNotification);
    third->connectParameter (chain, 1, "Balance", {}, { 0.0, 1.0 }, false, false, juce::dontSendNotification);

    processor.getMacroManager().setMacrosEnabled (true);
    FrontendMacroPanel panel (&tile);
    // The second macro has no connections and takes no row, so row 0 belongs to the first macro
    // and row 1 to the third.
    ASSERT_EQ (panel.getNumRows(), 2) << "every macro's connections, macro by macro";

    struct Case { int row; int column; const char* text; };
    const Case cases[] = {
        { 0, TableFloatingTileBase::ParameterColumn, "Gain" },
        { 0, TableFloatingTileBase::IndexColumn, "Brightness" },
        { 1, TableFloatingTileBase::ParameterColumn, "Balance" },
        { 1, TableFloatingTileBase::IndexColumn, "Space" },
        { 1, TableFloatingTileBase::InvertedColumn, "" },
        { 2, TableFloatingTileBase::ParameterColumn, "" },
    };

    // The Inverted column has no text because its cell holds a button. Row 2 is one past the end
    // and gives an empty text.
    for (const auto& c : cases)
        EXPECT_EQ (panel.getCellText (c.row, c.column), juce::String (c.text)) << c.row << " " << c.column;

    EXPECT_EQ (panel.getIndexName(), "Source");

    // Row 1 of the table is connection 0 of the third macro, so the checks use a different index
    // on each side.
    EXPECT_TRUE (panel.setParameterRange (1, { 0.25, 0.75 }));
    EXPECT_DOUBLE_EQ (third->getParameterData (0)->getTargetRange().start, 0.25);
    EXPECT_DOUBLE_EQ (third->getParameterData (0)->getTargetRange().end, 0.75);
    EXPECT_DOUBLE_EQ (panel.getParameterRange (1).end, 0.75);
    EXPECT_DOUBLE_EQ (panel.getFullRange (1).end, 1.0) << "the full range stays";
    EXPECT_DOUBLE_EQ (first->getParameterData (0)->getTargetRange().start, 0.0);
    EXPECT_FALSE (panel.setParameterRange (5, { 0.25, 0.75 })) << "no such row";

    panel.removeAssignment (1);
    EXPECT_EQ (third->getNumParameters(), 0);
    EXPECT_EQ (first->getNumParameters(), 1) << "the other macro keeps its connection";

    // A row past the end removes nothing.
    panel.removeAssignment (7);
    EXPECT_EQ (first->getNumParameters(), 1);
    EXPECT_EQ (panel.getNumRows(), 1);
}

} // namespace orvo::testing
