/*
 * Exercises the modulation matrix views: the table matrix with its search bar, header and source
 * draggers, and the slider matrix rows. The fixture builds four table rows by hand from plain
 * connection trees, so the filter tests can read back which rows are visible and the toggle test
 * can read the tree a row writes to. Delayed or queued effects, such as the filter timer and
 * triggered clicks, need the message loop to run before they can be checked. The other tests call
 * the views directly and read the result at once.
 */
#include "ui/floating_tiles/panels/MatrixViews.h"
#include "engine/modules/modulators/LfoModulator.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"
#include "tests/support/MessageLoop.h"

namespace orvo::testing
{
namespace
{
/** A table matrix with one row per connection: target id, source name, aux source name. */
struct TableMatrixFixture  : public PanelFixture
{
    TableMatrixFixture()
    {
        const char* rows[][3] = {
            { "Filter Freq", "LFO 1", "" },
            { "Gain", "Velocity", "Lfo 2" },
            { "Pitch", "Envelope", "Random" },
            { "", "Macro", "" },
        };

        for (auto& r : rows)
        {
            juce::ValueTree c (MatrixIds::Connection);
            c.setProperty (MatrixIds::TargetId, r[0], nullptr);
            c.setProperty (MatrixIds::SourceIndex, 1, nullptr);
            c.setProperty (MatrixIds::Mode, 2, nullptr);
            // A ValueTree is a handle on shared data, so the copy kept here sees what the row
            // writes: the toggle test reads Inverted through connections[1], not through the row.
            connections.add (c);

            auto* row = new MatrixContent::Row (&processor, c);
            // Each selector gets one item with id 1, the same number as the SourceIndex set above.
            // The id can't be 0, which a ComboBox keeps for "nothing selected".
            row->sourceSelector.addItem (r[1], 1);
            row->sourceSelector.setSelectedId (1, juce::dontSendNotification);

            if (juce::String (r[2]).isNotEmpty())
            {
                row->auxSelector.addItem (r[2], 1);
                row->auxSelector.setSelectedId (1, juce::dontSendNotification);
            }

            // A component doesn't own the children added this way, so the row has to be kept in
            // rowList and deleted by the fixture.
            matrix.addAndMakeVisible (row);
            rowList.add (row);
        }
    }

    ~TableMatrixFixture() override
    {
        // This body runs before the members are destroyed, so each row takes itself out of matrix
        // while matrix still exists. Letting matrix go first would leave the rows to outlive their
        // parent.
        for (auto* r : rowList)
            delete r;
    }

    juce::String visibleRows() const
    {
        // The names come in the order of construction, whatever the layout does. isVisible reads
        // the row's own flag, so no window is needed.
        juce::StringArray names;

        for (auto* r : rowList)
            if (r->isVisible())
                names.add (r->sourceSelector.getText());

        return names.joinIntoString (",");
    }

    MatrixContent matrix { &processor };
    juce::Array<juce::ValueTree> connections;
    juce::Array<MatrixContent::Row*> rowList;
};

using TableMatrix = TableMatrixFixture;
} // namespace

TEST_F (TableMatrix, ARowStaysVisibleWhenItsTargetSourceOrAuxSourceHoldsTheFilter)
{
    struct Case { const char* filter; const char* visible; };
    // All cases run on the same matrix, so each one also checks that rows hidden by the one before
    // come back: "gain" hides Envelope, and "random" must show it again through its aux source
    // while hiding Velocity.
    const Case cases[] = {
        { "",       "LFO 1,Velocity,Envelope,Macro" },
        { "lfo",    "LFO 1,Velocity" },            // a source and an aux source
        { "LFO",    "LFO 1,Velocity" },            // the same, whatever the case
        { "gain",   "Velocity" },                  // a target id
        { "random", "Envelope" },
        { "macro",  "Macro" },                     // a row without a target id
        { "xyz",    "" },
    };

    for (const auto& c : cases)
    {
        matrix.applySearchFilter (c.filter);
        EXPECT_EQ (visibleRows(), c.visible) << "filter '" << c.filter << "'";
    }
}

TEST_F (TableMatrix, TypingFiltersThreeHundredMillisecondsAfterTheLastKeyAndClearingShowsAll)
{
    auto& bar = matrix.getSearchBar();
    EXPECT_EQ (bar.getName(), "search");
    EXPECT_FALSE (bar.isEditableOnDoubleClick());
    EXPECT_TRUE (bar.isEditableOnSingleClick());

    juce::TextEditor editor;
    // Setting the text silently leaves the explicit call below as the one event that stands for a
    // key press.
    editor.setText ("LFO", juce::dontSendNotification);
    bar.onEditorTextChanged (editor);
    EXPECT_EQ (bar.getPendingFilter(), "lfo");
    // The pending filter is already stored in lower case, but no message loop has run since the
    // key, so a timer can't have fired yet, however slow the machine is.
    EXPECT_EQ (visibleRows(), "LFO 1,Velocity,Envelope,Macro") << "nothing before the delay";

    // The delay itself isn't measured: the filtered state may arrive at any time within the limit.
    EXPECT_TRUE (runMessageLoopUntil ([this] { return visibleRows() == "LFO 1,Velocity"; }, 5000));

    // The clear button shows with text and empties the filter.
    bar.setText ("lfo", juce::dontSendNotification);
    // Called by hand, because the bar never opened this editor itself.
    bar.editorHidden (&bar, editor);
    EXPECT_TRUE (bar.getClearButton().isVisible());

    // triggerClick only posts the click, so the rows change once the loop below runs.
    bar.getClearButton().triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([this] { return visibleRows() == "LFO 1,Velocity,Envelope,Macro"; }, 5000));
    EXPECT_TRUE (bar.getText().isEmpty());
    EXPECT_FALSE (bar.getClearButton().isVisible());

    bar.editorHidden (&bar, editor);
    EXPECT_FALSE (bar.getClearButton().isVisible()) << "an empty field has no clear button";
}

TEST_F (TableMatrix, TheClearButtonTakesASquareAtTheRightOfTheBar)
{
    struct Case { int w, h; juce::Rectangle<int> expected; };
    // The side is the bar's height: with 200 x 30 the button starts at 200 - 30 = 170. A bar
    // narrower than it is high gives the button its full width, 20, and x stays at 0 instead of
    // going negative.
    const Case cases[] = {
        { 200, 30, { 170, 0, 30, 30 } },
        { 20, 30,  { 0, 0, 20, 30 } },
    };

    for (const auto& c : cases)
    {
        matrix.getSearchBar().setSize (c.w, c.h);
        EXPECT_EQ (matrix.getSearchBar().getClearButton().getBounds(), c.expected) << c.w << " x " << c.h;
    }
}

TEST_F (TableMatrix, ATableRowAnswersFromItsConnectionAndWritesItsToggles)
{
    // Row 1 is the "Gain" target with the source "Velocity"; the source index 1 and mode 2
    // expected below are the values the fixture wrote to its tree.
    auto* row = rowList[1];
    EXPECT_EQ (row->getTargetId(), "Gain");
    EXPECT_EQ (row->getNumSliders(), 1);
    EXPECT_EQ (row->getSlider (0), &row->intensitySlider);
    // A table row has a single slider, so an index past the first still answers with it; a slider
    // matrix row returns null there instead.
    EXPECT_EQ (row->getSlider (7), &row->intensitySlider);
    EXPECT_EQ (row->getSourceIndex (0), 1);
    EXPECT_EQ (row->getModulationMode (0), 2);
    EXPECT_EQ (row->getRowHeight(), 48);
    EXPECT_EQ (matrix.getMatrixTypeName(), "TableMatrix");
    EXPECT_EQ (matrix.getSliderStyle(), 7);

    row->invertedButton.triggerClick();
    runMessageLoopFor (20);
    EXPECT_TRUE ((bool) connections[1][MatrixIds::Inverted]);

    // Through the undo manager, so that the change can be taken back.
    processor.getControlUndoManager()->undo();
    // The fixture never sets Inverted, so this holds whether the undo writes false or removes the
    // property: a missing one reads as a void var, which converts to false.
    EXPECT_FALSE ((bool) connections[1][MatrixIds::Inverted]);
}

//==============================================================================
TEST_F (TableMatrix, AnUnconnectedSliderShowsTheModeOfItsTargetsModulation)
{
    struct Case { int modulationMode; bool bipolar; int expected; };
    // The first case sets bipolar on a gain modulation and still expects Scale; the polarity shows
    // in the two pitch cases.
    const Case cases[] = {
        { Modulation::GainMode,  true,  SliderMatrix::Row::Scale },
        { Modulation::PitchMode, false, SliderMatrix::Row::Unipolar },
        { Modulation::PitchMode, true,  SliderMatrix::Row::Bipolar },
    };

    for (const auto& c : cases)
    {
        LfoModulator target (&processor, "Target", c.modulationMode);
        target.setIsBipolar (c.bipolar);

        // Declared after target and so destroyed before it: the row never outlives the modulator
        // it was rebuilt for. Of its three sliders only number 1 gets a connection, which leaves 0
        // and 2 to follow the target.
        SliderMatrix::Row row (&processor, "Target", 3);
        juce::ValueTree connected (MatrixIds::Connection);
        connected.setProperty (MatrixIds::Mode, 1, nullptr);
        row.setConnection (1, connected);
        row.rebuildForProcessor (&target);

        EXPECT_EQ (row.getModulationMode (0), c.expected) << c.modulationMode << " " << c.bipolar;
        EXPECT_EQ (row.getModulationMode (2), c.expected) << c.modulationMode << " " << c.bipolar;
        // The connection was set before the rebuild, so this also shows that rebuilding from the
        // target leaves a connected slider's mode alone.
        EXPECT_EQ (row.getModulationMode (1), 1) << "a connected slider keeps the connection's mode";
        EXPECT_EQ (row.getModulationMode (5), 0) << "past the sliders";
    }
}

TEST_F (TableMatrix, ASliderRowHasOneSliderPerSourceAndNoneBeyond)
{
    SliderMatrix grid (&processor);
    SliderMatrix::Row row (&processor, "Gain", 3);

    EXPECT_EQ (grid.getMatrixTypeName(), "SliderMatrix");
    EXPECT_EQ (row.getNumSliders(), 3);
    EXPECT_NE (row.getSlider (2), nullptr);
    EXPECT_EQ (row.getSlider (5), nullptr);
    // An index below zero gives null just like one past the end, so callers can pass an unchecked
    // index and test the result.
    EXPECT_EQ (row.getSlider (-1), nullptr);
    EXPECT_EQ (row.getSourceIndex (2), 2);
    EXPECT_EQ (row.getRowHeight(), 28);
    EXPECT_EQ (row.getTargetId(), "Gain");
}

TEST_F (TableMatrix, TheIntensitySliderDragsUnlessAModifierGestureTakesTheClick)
{
    MatrixBase::IntensitySlider slider;
    slider.setSize (100, 20);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.7, juce::dontSendNotification);
    // The reset value 0.25 differs from the start value 0.7 and from the middle of the slider,
    // where the presses land (x 50 of 100), so reading 0.25 shows a reset and not a jump to the
    // mouse.
    slider.setDoubleClickReturnValue (true, 0.25);
    slider.setModifierAction (SliderWithShiftTextBox::resetToDefaultAction,
                              { juce::ModifierKeys::altModifier, 0, 0 });

    auto eventWith = [&slider] (juce::ModifierKeys mods)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (source, { 50.0f, 10.0f }, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &slider, &slider, now, { 50.0f, 10.0f }, now, 1, false);
    };

    const auto plain = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    slider.mouseDown (eventWith (plain));
    EXPECT_TRUE (slider.dragging);
    slider.mouseUp (eventWith (juce::ModifierKeys()));
    EXPECT_FALSE (slider.dragging);

    // withFlags adds alt to the left button, so the press differs from the plain one by the
    // modifier alone.
    slider.mouseDown (eventWith (plain.withFlags (juce::ModifierKeys::altModifier)));
    EXPECT_FALSE (slider.dragging) << "the reset gesture took the press";
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.25);
}

TEST_F (TableMatrix, TheTableHeaderNamesEachConnectionColumnAndThePlotter)
{
    MatrixContent::Header header;
    const char* expected[][2] = {
        { "sourceindex", "Source" }, { "targetid", "Target" }, { "mode", "Mode" }, { "inverted", "Inverted" },
        { "intensity", "Intensity" }, { "auxindex", "Aux" }, { "auxintensity", "Aux Intensity" }, { "plotter", "Plotter" },
    };

    // An assertion rather than an expectation, because the loop below dereferences columns 0 to 7.
    ASSERT_EQ (header.getNumColumns(), 8);

    for (int i = 0; i < 8; ++i)
    {
        auto* column = header.getColumn (i);
        EXPECT_EQ (column->getProperties()["id"].toString(), expected[i][0]);
        EXPECT_EQ (column->getText(), expected[i][1]);
        EXPECT_EQ (column->getParentComponent(), &header);
        // The whole style string is compared, so the order and spacing of its declarations count
        // as well as their values.
        EXPECT_EQ (column->getProperties()["style"].toString(),
                   juce::String ("content: '") + expected[i][1] + "';height: 24px;font-weight: bold;font-family: 'Lato';"
                       + "font-size: 14px;color:rgba(255,255,255,0.4);");
    }
}

TEST_F (TableMatrix, TheControllerLightsTheDraggerOfTheCurrentSource)
{
    LambdaBroadcaster<int> currentSource;
    MatrixContent::Controller controller (currentSource, { "LFO", "Velocity", "Random" });
    ASSERT_EQ (controller.getNumDraggers(), 3);
    EXPECT_EQ (controller.getDragger (1)->getTextForAutoSize(), "Velocity");

    // -1 matches no dragger. Coming last, after 2 has been lit, it checks that the lit one goes
    // dark again. The synchronous message reaches the controller before sendMessage returns, so no
    // loop is needed.
    for (int current : { 1, 2, -1 })
    {
        currentSource.sendMessage (juce::sendNotificationSync, current);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (controller.getDragger (i)->active, i == current) << "current " << current << ", dragger " << i;
    }
}

TEST_F (TableMatrix, ADraggerOutsideAnyStyledRootDrawsNothing)
{
    LambdaBroadcaster<int> currentSource;
    MatrixContent::Controller controller (currentSource, { "LFO" });
    auto* dragger = controller.getDragger (0);
    dragger->setSize (80, 24);
    // Set active so that even the highlighted state is shown to paint nothing.
    dragger->active = true;

    const auto image = paintToImage (*dragger);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

} // namespace orvo::testing
