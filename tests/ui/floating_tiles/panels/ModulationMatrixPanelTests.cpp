/*
 * Checks the table and grid views of modulation connections, the source controller and the panels
 * that hold them, on an instrument with a real global modulator container. The fixture builds the
 * container and its two LFO sources; tests then append, change or remove children of the
 * container's connection tree and read the effect from the views, which follow the tree as it
 * changes. A source is addressed by its position in the source list, a target by its name.
 * Triggered button clicks, editor changes and drag broadcasts arrive through the message loop, so
 * the tests run it before they look at such results.
 */
#include "ui/floating_tiles/panels/ModulationMatrixPanel.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/controls/OvSlider.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"

#include "engine/modules/ModuleTypes.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/modules/modulators/LfoModulator.h"
#include "engine/processors/chains/FactoryType.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
/** An instrument whose global modulator container holds the sources "LFO1" and "LFO2". */
struct MatrixPanelFixture  : public ::testing::Test
{
    // The module types are registered first since the factory is asked for them by name right
    // after. The order in which the LFOs are added fixes the source indices used in the tests:
    // "LFO1" is 0 and "LFO2" is 1.
    MatrixPanelFixture()
    {
        registerModuleTypes();
        auto* chain = processor.getMainSynthChain();
        container = dynamic_cast<GlobalModulatorContainer*> (chain->getFactoryType()->createFromType ("GlobalModulatorContainer", "Container").release());
        chain->getHandler()->add (container, nullptr);

        auto* sources = container->getGainChain();

        for (auto* id : { "LFO1", "LFO2" })
            sources->getHandler()->add (sources->getFactoryType()->createFromType ("LFO", id).release(), nullptr);
    }

    // Fills in the properties before appending, so listeners of the tree meet a complete
    // connection rather than one without source or target. An aux index of -1 means that no aux
    // source is set. The returned ValueTree refers to the same node as the child in the tree, so a
    // caller can change a property or remove the connection through it.
    juce::ValueTree connect (int sourceIndex, const juce::String& target, double intensity = 0.5)
    {
        juce::ValueTree c (MatrixIds::Connection);
        c.setProperty (MatrixIds::SourceIndex, sourceIndex, nullptr);
        c.setProperty (MatrixIds::TargetId, target, nullptr);
        c.setProperty (MatrixIds::Intensity, intensity, nullptr);
        c.setProperty (MatrixIds::AuxIndex, -1, nullptr);
        container->getMatrixModulatorConnectionTree().appendChild (c, nullptr);
        return c;
    }

    /** True when any pixel of the area was painted. */
    static bool anyPainted (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return true;

        return false;
    }

    TestInstrumentProcessor processor;
    // Declared after the processor, so it is destroyed first, while the processor it points to
    // still exists.
    FloatingTile tile { &processor, nullptr };
    GlobalModulatorContainer* container = nullptr;
};

using ModulationMatrixPanels = MatrixPanelFixture;
} // namespace

TEST_F (ModulationMatrixPanels, AConnectionAddedToTheTreeShowsARowAndGoesWithIt)
{
    // One connection before the panel is made and one after it cover the two ways a row comes
    // about: from the initial tree and from a later child.
    connect (0, "Existing");
    ModulationMatrixPanel panel (&tile);
    panel.setSize (600, 300);

    auto* matrix = panel.getMatrix();
    ASSERT_NE (matrix, nullptr);
    EXPECT_EQ (matrix->getMatrixTypeName(), "TableMatrix");
    ASSERT_EQ (matrix->getNumRows(), 1) << "the connections already there";
    ASSERT_NE (matrix->getHeader(), nullptr);
    EXPECT_EQ (matrix->getHeader()->getNumColumns(), 8);

    auto added = connect (1, "Later");
    ASSERT_EQ (matrix->getNumRows(), 2);
    auto* row = matrix->getRow (1);
    EXPECT_EQ (row->getTargetId(), "Later");
    EXPECT_EQ (row->sourceSelector.getText(), "LFO2");
    EXPECT_EQ (row->auxSelector.getText(), "") << "no aux source";
    EXPECT_DOUBLE_EQ (row->intensitySlider.getValue(), 0.5);

    // The rows stand below the search bar and the header, one row height each.
    EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (0, 32 + 24 + 48, 600, 48));

    // The new row paints where it stands; below the rows nothing is painted.
    const auto image = paintToImage (panel);
    EXPECT_TRUE (anyPainted (image, row->getBounds()));
    // With the row from y = 104 to 152, the checked strip starts at 153 and is 300 - 152 - 1 = 147
    // pixels high, which reaches the panel's lower edge.
    EXPECT_FALSE (anyPainted (image, { 0, row->getBottom() + 1, 600, 300 - row->getBottom() - 1 }));

    // A removed connection takes its row away.
    container->getMatrixModulatorConnectionTree().removeChild (added, nullptr);
    EXPECT_EQ (matrix->getNumRows(), 1);
    EXPECT_EQ (matrix->getRow (0)->getTargetId(), "Existing");
}

TEST_F (ModulationMatrixPanels, ATableForOneTargetShowsOnlyItsConnections)
{
    MatrixContent matrix (&processor);
    matrix.setConnectionTree (container->getMatrixModulatorConnectionTree(), { "LFO1", "LFO2" }, "Mine");

    connect (0, "Other");
    connect (1, "Mine");
    ASSERT_EQ (matrix.getNumRows(), 1);
    // Row indices count the rows shown, not the tree's children: row 0 here is the second
    // connection, from source 1.
    EXPECT_EQ (matrix.getRow (0)->getSourceIndex (0), 1);
}

TEST_F (ModulationMatrixPanels, TheGridHasARowPerTargetAndASliderPerSourceThatFollowsItsConnection)
{
    SliderMatrix matrix (&processor);
    // The grid's size comes from the two name lists, so rows and sliders exist before there is a
    // connection; an unconnected slider reports an invalid ValueTree.
    matrix.setConnectionTree (container->getMatrixModulatorConnectionTree(), { "LFO1", "LFO2" }, { "A", "B" });
    matrix.setSize (400, 200);

    ASSERT_EQ (matrix.getNumRows(), 2);
    EXPECT_EQ (matrix.getRow (0)->getNumSliders(), 2);
    EXPECT_FALSE (matrix.getRow (1)->getConnection (1).isValid());

    auto c = connect (1, "B", 0.75);
    // ValueTree equality means the same shared node, so this proves that the slider is tied to the
    // added child and not to a copy.
    EXPECT_EQ (matrix.getRow (1)->getConnection (1), c);
    EXPECT_DOUBLE_EQ (matrix.getRow (1)->getSlider (1)->getValue(), 0.75);
    EXPECT_FALSE (matrix.getRow (0)->getConnection (1).isValid()) << "another target";
    EXPECT_EQ (matrix.getRow (1)->getBounds(), juce::Rectangle<int> (0, 32 + 28, 400, 28));
    EXPECT_EQ (matrix.getRow (1)->getSlider (1)->getBounds(), juce::Rectangle<int> (200, 0, 200, 28));

    // In the grid a removed connection clears the slider's link while the row itself stays, unlike
    // in the table.
    container->getMatrixModulatorConnectionTree().removeChild (c, nullptr);
    EXPECT_FALSE (matrix.getRow (1)->getConnection (1).isValid());
}

TEST_F (ModulationMatrixPanels, TheControllerPanelShowsADraggerPerSourceAndLightsTheSelectedOne)
{
    ModulationMatrixControlPanel panel (&tile);
    panel.setSize (300, 40);

    auto* content = panel.getContent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->controller.getBounds(), juce::Rectangle<int> (0, 0, 300, 40)) << "the controller fills its parent";
    ASSERT_EQ (content->controller.getNumDraggers(), 2);
    EXPECT_EQ (content->controller.getDragger (1)->getName(), "LFO2");
    EXPECT_FALSE (content->hostsPopups());

    // Sent synchronously, so the active flags can be read on the next lines without running the
    // message loop.
    panel.getCurrentSourceBroadcaster().sendMessage (juce::sendNotificationSync, 1);
    EXPECT_FALSE (content->controller.getDragger (0)->active);
    EXPECT_TRUE (content->controller.getDragger (1)->active);

    // Each call makes a new controller for the caller.
    std::unique_ptr<juce::Component> other (panel.createMatrixComponent ("Target"));
    auto* parent = dynamic_cast<ModulationMatrixControlPanel::FloatingTileParent*> (other.get());
    ASSERT_NE (parent, nullptr);
    EXPECT_NE (parent, content);
    EXPECT_NE (dynamic_cast<simple_css::CSSRootComponent*> (parent), nullptr);
}

TEST_F (ModulationMatrixPanels, TheTileRegistryCreatesBothPanelsAtTheirNumbers)
{
    struct Case { const char* id; int number; };
    const Case cases[] = { { "ModulationMatrix", 78 }, { "ModulationMatrixController", 79 } };

    const auto& registry = tile.getPanelTypeRegistry();

    for (const auto& c : cases)
    {
        EXPECT_TRUE (registry.hasCreator (c.id)) << c.id;
        EXPECT_EQ (registry.getMenuValueForId (c.id), c.number) << c.id;
        auto panel = registry.createFromId (c.id, &tile);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getPanelTypeId().toString(), c.id);
    }

    EXPECT_NE (dynamic_cast<ModulationMatrixPanel*> (registry.createFromId ("ModulationMatrix", &tile).get()), nullptr);

    // Without an instrument, or without a container, the panels stay empty.
    FloatingTile bare (nullptr, nullptr);
    ModulationMatrixPanel empty (&bare);
    EXPECT_EQ (empty.getMatrix(), nullptr);
    ModulationMatrixControlPanel emptyController (&bare);
    // The two panels differ without an instrument: the table panel has no matrix at all, while the
    // controller panel still has content, with no draggers in it.
    EXPECT_EQ (emptyController.getContent()->controller.getNumDraggers(), 0);
}
TEST_F (ModulationMatrixPanels, TheSearchBarHidesRowsWhoseTargetAndSourcesMissTheFilter)
{
    MatrixContent matrix (&processor);
    matrix.setConnectionTree (container->getMatrixModulatorConnectionTree(), { "LFO1", "LFO2" });
    matrix.setSize (600, 300);
    connect (0, "Cutoff");
    connect (1, "Pan");
    auto aux = connect (1, "Gain");
    // "Gain" gets LFO2 as its source and LFO1 as its aux source, so both names find it in the
    // cases below.
    aux.setProperty (MatrixIds::AuxIndex, 0, nullptr);
    // The aux index was written after the row had been made, and the tree is then set again. The
    // row count of three shows that a second call replaces the rows instead of adding to them.
    matrix.setConnectionTree (container->getMatrixModulatorConnectionTree(), { "LFO1", "LFO2" });
    ASSERT_EQ (matrix.getNumRows(), 3);

    auto& bar = matrix.getSearchBar();
    EXPECT_EQ (bar.getName(), "search");

    // Without a window the label's own editor loses its focus at once: the bar hears a
    // stand-alone editor the way it hears its own.
    juce::TextEditor editor;
    bar.editorShown (&bar, editor);

    // Each text has to differ from the one before it, because a TextEditor reports no change when
    // it is set to the text it already holds. The empty text therefore cannot stand first, where
    // the new editor is already empty.
    struct Case { const char* typed; bool cutoff, pan, gain; };
    const Case cases[] = {
        { "LFO1", true, false, true },     // a source, and an aux source
        { "lfo1", true, false, true },     // the same in lower case
        { "PAN", false, true, false },     // a target id
        { "lfo2", false, true, true },
        { "nothing", false, false, false },
        { "", true, true, true },
    };

    for (const auto& k : cases)
    {
        // The editor tells its listeners from the message loop; the filter follows 300 ms later.
        editor.setText (k.typed, true);
        // 600 ms covers the editor's message and the 300 ms delay with room to spare; a run
        // shorter than the delay would read the visibility left by the previous case.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (600);
        EXPECT_EQ (bar.getPendingFilter(), juce::String (k.typed).toLowerCase());

        EXPECT_EQ (matrix.getRow (0)->isVisible(), k.cutoff) << k.typed;
        EXPECT_EQ (matrix.getRow (1)->isVisible(), k.pan) << k.typed;
        EXPECT_EQ (matrix.getRow (2)->isVisible(), k.gain) << k.typed;
    }

    // A hidden row paints nothing where it stands.
    editor.setText ("pan", true);
    // 50 ms is enough for the editor's message but too short for the delayed filter, so
    // applyPendingFilter() is what puts "pan" into effect.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    bar.applyPendingFilter();
    const auto image = paintToImage (matrix);
    EXPECT_FALSE (anyPainted (image, matrix.getRow (0)->getBounds()));
    EXPECT_TRUE (anyPainted (image, matrix.getRow (1)->getBounds()));

    // Typed text shows the clear button once editing ends; a click empties the filter.
    bar.setText ("pan", juce::dontSendNotification);
    bar.editorHidden (&bar, editor);
    EXPECT_TRUE (bar.getClearButton().isVisible());
    bar.setSize (200, 30);
    // The button is a square as high as the bar, at its right edge: 200 - 30 = 170.
    EXPECT_EQ (bar.getClearButton().getBounds(), juce::Rectangle<int> (170, 0, 30, 30));

    // triggerClick() posts its click as a message, so nothing happens until the loop runs. The
    // rows are expected back after 50 ms, so the clear button must not wait for the typing delay.
    bar.getClearButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (bar.getText(), "");
    EXPECT_FALSE (bar.getClearButton().isVisible());

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (matrix.getRow (i)->isVisible()) << i;

    // Emptied in the editor, the field hides its clear button.
    bar.setText ("x", juce::dontSendNotification);
    bar.editorHidden (&bar, editor);
    EXPECT_TRUE (bar.getClearButton().isVisible());
    bar.setText ({}, juce::dontSendNotification);
    bar.editorHidden (&bar, editor);
    EXPECT_FALSE (bar.getClearButton().isVisible());
}

TEST_F (ModulationMatrixPanels, TableRowsAnswerForTheirConnectionAndWriteTheirSwitches)
{
    MatrixContent matrix (&processor);
    matrix.setConnectionTree (container->getMatrixModulatorConnectionTree(), { "LFO1", "LFO2" });
    auto c = connect (1, "Cutoff");
    c.setProperty (MatrixIds::Mode, 2, nullptr);
    ASSERT_EQ (matrix.getNumRows(), 1);
    auto* row = matrix.getRow (0);

    // A table row stands for one connection, so its index arguments make no difference: the source
    // is 1 even when asked for at index 3.
    EXPECT_EQ (row->getNumSliders(), 1);
    EXPECT_EQ (row->getSlider (0), row->getSlider (7)) << "the one intensity slider whatever the index";
    EXPECT_EQ (row->getSourceIndex (3), 1);
    EXPECT_EQ (row->getModulationMode (0), 2);
    EXPECT_EQ (row->getRowHeight(), 48);

    row->invertedButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE ((bool) c[MatrixIds::Inverted]);
    // The type is checked as well as the value, since the cast above would also accept the integer
    // 1.
    EXPECT_TRUE (c[MatrixIds::Inverted].isBool());

    // The header's columns: the connection properties in order, then the plotter.
    auto* header = matrix.getHeader();
    ASSERT_NE (header, nullptr);
    juce::StringArray labels;

    for (int i = 0; i < header->getNumColumns(); ++i)
        labels.add (header->getColumn (i)->getText());

    EXPECT_EQ (labels.joinIntoString ("|"), "Source|Target|Mode|Inverted|Intensity|Aux|Aux Intensity|Plotter");
}

TEST_F (ModulationMatrixPanels, UnconnectedGridSlidersTakeTheModeOfTheirTarget)
{
    SliderMatrix matrix (&processor);
    matrix.setConnectionTree (container->getMatrixModulatorConnectionTree(), { "LFO1", "LFO2", "LFO3" }, { "Pitch", "Gain" });
    auto c = connect (1, "Pitch");
    c.setProperty (MatrixIds::Mode, 1, nullptr);

    LfoModulator pitch (&processor, "PitchLfo", Modulation::PitchMode);
    pitch.setIsBipolar (true);
    LfoModulator gain (&processor, "GainLfo", Modulation::GainMode);
    gain.setIsBipolar (true);

    auto* pitchRow = matrix.getRow (0);
    auto* gainRow = matrix.getRow (1);
    pitchRow->rebuildForProcessor (&pitch);
    gainRow->rebuildForProcessor (&gain);

    // An unconnected slider takes its mode from the target's processor, here 2 for bipolar pitch.
    // A connection overrides that, as source 1 keeps its stored mode 1.
    EXPECT_EQ (pitchRow->getModulationMode (0), 2) << "bipolar pitch";
    EXPECT_EQ (pitchRow->getModulationMode (1), 1) << "the connection's own mode";
    EXPECT_EQ (gainRow->getModulationMode (0), 0) << "gain scales";
    EXPECT_EQ (gainRow->getModulationMode (9), 0) << "out of range";
    // Beyond the three sources there is no slider to return, so callers have to test the pointer;
    // a table row would hand out its one slider instead.
    EXPECT_EQ (pitchRow->getSlider (5), nullptr);
    EXPECT_EQ (pitchRow->getSourceIndex (2), 2);
    EXPECT_EQ (pitchRow->getRowHeight(), 28);
}

TEST_F (ModulationMatrixPanels, ADraggerOutsideAStyledRootDrawsNothing)
{
    MatrixContent::Controller::ModulationDragger dragger ("LFO1");
    dragger.setSize (80, 24);
    // Set to active so that the highlighted state is covered too: without a styled root above it
    // even a selected dragger paints no pixel.
    dragger.active = true;
    const auto image = paintToImage (dragger);
    EXPECT_FALSE (anyPainted (image, { 0, 0, 80, 24 }));
    EXPECT_EQ (dragger.getTextForAutoSize(), "LFO1");
}
TEST_F (ModulationMatrixPanels, DraggingASourceMarksTheSlidersAndReleasingItEndsTheMatrixDrag)
{
    // Controller and slider need a common parent that is a DragAndDropContainer, because JUCE
    // looks for one among the parents of the component being dragged.
    struct Window  : public juce::Component,
                     public juce::DragAndDropContainer {} window;

    LambdaBroadcaster<int> currentSource;
    MatrixContent::Controller controller (currentSource, { "LFO1", "LFO2" }, &processor);
    OvSlider slider;
    window.setSize (400, 200);
    window.addAndMakeVisible (controller);
    window.addAndMakeVisible (slider);
    controller.setBounds (0, 0, 200, 30);
    slider.setBounds (0, 50, 100, 40);

    struct Log
    {
        juce::StringArray events;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Log)
    } log;

    container->dragBroadcaster.addListener (log, [] (Log& l, int source, juce::String target, GlobalModulatorContainer::DragAction a)
    {
        // Writes source, quoted target and action number, so the end of a drag without a target
        // reads -1 '' and then the number of DragEnd.
        l.events.add (juce::String (source) + " '" + target + "' " + juce::String ((int) a));
    }, false);

    auto* dragger = controller.getDragger (1);
    ASSERT_NE (dragger, nullptr);
    EXPECT_EQ (dragger->getSourceIndex(), 1);

    const auto now = juce::Time::getCurrentTime();
    // Builds a left-button event whose press was at (5, 5). The last argument tells whether the
    // mouse has moved since the press, and the dragger goes by it: with false, mouseDrag() starts
    // nothing.
    auto event = [&] (juce::Point<float> pos, bool dragged)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys::leftButtonModifier,
                                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, dragger, dragger, now, { 5.0f, 5.0f }, now, 1, dragged);
    };

    dragger->mouseDrag (event ({ 5.0f, 5.0f }, false));
    EXPECT_NE ((int) slider.getProperties()[MatrixIds::modulationDragState], 1) << "no drag before the mouse moves";

    dragger->mouseDrag (event ({ 30.0f, 40.0f }, true));
    EXPECT_EQ ((int) slider.getProperties()[MatrixIds::modulationDragState], 1);

    dragger->mouseUp (event ({ 30.0f, 40.0f }, true));
    EXPECT_EQ ((int) slider.getProperties()[MatrixIds::modulationDragState], 0);
    // The mark on the slider is cleared within mouseUp(), but the broadcast reaches the log
    // through the message loop, so the test waits for it.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return log.events.size() == 1; }));
    EXPECT_EQ (log.events.joinIntoString (","), "-1 '' " + juce::String ((int) GlobalModulatorContainer::DragAction::DragEnd));

    // The broadcaster belongs to the fixture's container and outlives this local log, so the
    // listener is taken off before the log goes out of scope.
    container->dragBroadcaster.removeListener (&log);
}


TEST_F (ModulationMatrixPanels, ClickingADraggerSelectsItsSourceUnlessSourcesAreNotSelectable)
{
    struct Window  : public juce::Component,
                     public juce::DragAndDropContainer {} window;

    LambdaBroadcaster<int> currentSource;
    MatrixContent::Controller controller (currentSource, { "LFO1", "LFO2" }, &processor);
    window.setSize (400, 200);
    window.addAndMakeVisible (controller);
    controller.setBounds (0, 0, 200, 30);

    struct Log
    {
        juce::StringArray events;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Log)
    } log;

    container->selectionBroadcaster.addListener (log, [] (Log& l, int index, juce::String id)
    {
        l.events.add (juce::String (index) + " " + id);
    }, false);

    auto* dragger = controller.getDragger (1);
    ASSERT_NE (dragger, nullptr);

    const auto now = juce::Time::getCurrentTime();
    auto event = [&] (juce::Point<float> pos, bool dragged)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys::leftButtonModifier,
                                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, dragger, dragger, now, { 5.0f, 5.0f }, now, 1, dragged);
    };

    // A click selects.
    dragger->mouseUp (event ({ 5.0f, 5.0f }, false));
    // Read without running the message loop, unlike the drag log: the selection reaches its
    // listener within mouseUp().
    EXPECT_EQ (log.events.joinIntoString (","), "1 LFO2");

    // A drag that ends on release selects nothing.
    dragger->mouseDrag (event ({ 30.0f, 40.0f }, true));
    dragger->mouseUp (event ({ 30.0f, 40.0f }, true));
    EXPECT_EQ (log.events.size(), 1);

    // With the sources not selectable, a click sends nothing.
    container->getMatrixProperties().selectableSources = false;
    dragger->mouseUp (event ({ 5.0f, 5.0f }, false));
    EXPECT_EQ (log.events.size(), 1);

    container->getMatrixProperties().selectableSources = true;
    container->selectionBroadcaster.removeListener (&log);
}

} // namespace orvo::testing
