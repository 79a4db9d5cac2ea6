/*
 * Tests the popup in which a slider shows one intensity knob for each matrix connection to its
 * attribute, and the JSON layout data. The fixture supplies a container with two modulation
 * sources and a slider bound to a module; connect() appends a value tree that makes a source
 * modulate the slider's attribute. The tests then pass mouse and key events straight to the popup
 * or the slider and read the outcome from the connection trees. Parts of the closing and deleting
 * run through the message loop, so a popup pointer must not be used after a wait that lets it
 * close.
 */
#include "ui/controls/OvSliderHoverPopup.h"
#include "ui/controls/MatrixModulationPopupData.h"
#include "tests/engine/main_controller/support/AutomationTestModules.h"
#include "tests/support/MessageLoop.h"

#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/processors/matrix/MatrixIds.h"
#include "engine/processors/modulators/ConstantModulator.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
/** Stands for the query of a modulated attribute, so that the slider counts as modulated. */
struct AnyModulationQuery  : public ModulationDisplayValue::QueryFunction
{
    ModulationDisplayValue getDisplayValue (Processor*, double, juce::NormalisableRange<double>) const override  { return {}; }
    bool applyIntensityDrag (Processor*, bool, double) override                                                { return false; }
};

/** A mouse event at a position of the component, the press at another. */
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> pos, juce::Point<int> downPos, int clicks = 1)
{
    // One time stamp serves for the event and the press, and the drag flag at the end is false, so
    // a drag shows only in the distance between pos and downPos. Both are relative to the
    // component.
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
             &c, &c, now, downPos.toFloat(), now, clicks, false };
}

class HoverPopupTest  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        container = new GlobalModulatorContainer (&mc, "Container", 256);
        // The handler takes the container over; the member is only a plain pointer for access.
        mc.getMainSynthChain()->getHandler()->add (container, nullptr);

        // The order sets the source indices used by connect(): "A" is 0 and "B" is 1.
        for (const auto* id : { "A", "B" })
            container->getGainChain()->getHandler()->add (new ConstantModulator (&mc, id, 256, Modulation::GainMode), nullptr);

        parent.setBounds (0, 0, 400, 300);
        parent.addAndMakeVisible (slider);
        // The popup bounds and drag distances in the tests follow from these numbers: the slider
        // ends at y = 60 and is 40 px high.
        slider.setBounds (20, 20, 100, 40);
        slider.setMode (OvSlider::Linear);
        slider.setup (mc.target, ModulatorSynth::KillFadeTime, "Fade");
        slider.getModUpdater()->setQueryFunction (new AnyModulationQuery());
        // Connections name their target by this string, so it has to match the attribute the
        // slider is bound to.
        target = mc.target->getParameterIdAsString (ModulatorSynth::KillFadeTime);
    }

    // Writes without an undo manager, so connections made here leave no entry in the undo history.
    // The returned tree shares its data with the one in the container, which lets a test read
    // later edits through it. Mode 0 keeps the intensity within 0 to 1, mode 2 within -1 to 1.
    juce::ValueTree connect (int source, float intensity, int mode)
    {
        juce::ValueTree c (MatrixIds::Connection);
        c.setProperty (MatrixIds::SourceIndex, source, nullptr);
        c.setProperty (MatrixIds::TargetId, target, nullptr);
        c.setProperty (MatrixIds::Intensity, intensity, nullptr);
        c.setProperty (MatrixIds::Mode, mode, nullptr);
        container->getMatrixModulatorConnectionTree().appendChild (c, nullptr);
        return c;
    }

    // Members are destroyed in reverse order: the slider goes before its parent, and both go
    // before the modules they refer to.
    AutomationTestController mc;
    GlobalModulatorContainer* container = nullptr;
    juce::Component parent;
    OvSlider slider;
    juce::String target;
};
} // namespace

//==============================================================================
TEST (ModulatorDragDataJSON, UnknownDirectionsKeepTheLastAndSensitivityIsClamped)
{
    ModulatorDragData d;
    // 1000 lies above the upper limit of the sensitivity and becomes 100. The second drag area has
    // a width of 0 and is dropped, which leaves two of three.
    d.fromJSON (juce::JSON::parse (R"({"dragDirection": "Vertical", "mouseSensitivity": 1000, "margin": 4,
                                       "labelArea": [1, 2, 3, 4], "dragAreas": [[0, 0, 10, 10], [5, 5, 0, 10], [1, 1, 2, 2]]})"));
    EXPECT_EQ (d.dragDirection, (int) ModulatorDragData::Vertical);
    EXPECT_EQ (d.mouseSensitivity, 100.0f);
    EXPECT_EQ (d.margin, 4);
    EXPECT_EQ (d.labelArea, juce::Rectangle<int> (1, 2, 3, 4));
    EXPECT_EQ (d.dragAreas.size(), 2) << "only areas with a positive size are taken";

    // An unknown direction is not the same as a missing one: "Sideways" keeps the Vertical set
    // before, while the next object has no direction at all and falls back to Diagonal. 0.0001 is
    // raised to the lower limit.
    d.fromJSON (juce::JSON::parse (R"({"dragDirection": "Sideways", "mouseSensitivity": 0.0001})"));
    EXPECT_EQ (d.dragDirection, (int) ModulatorDragData::Vertical);
    EXPECT_EQ (d.mouseSensitivity, 0.01f);

    d.fromJSON (juce::JSON::parse (R"({"margin": 7})"));
    EXPECT_EQ (d.dragDirection, (int) ModulatorDragData::Diagonal) << "no direction means diagonal";

    d.fromJSON (juce::var (3));
    EXPECT_EQ (d.margin, 7) << "a value that is no object changes nothing";
}

TEST_F (HoverPopupTest, OneConnectionShowsOneKnobWithTheLabelBesideIt)
{
    slider.updateHoverPopup (true, true);
    EXPECT_EQ (slider.getHoverPopup(), nullptr) << "no connection, no popup";

    connect (1, 0.5f, 0);
    slider.updateHoverPopup (true, true);
    auto* popup = slider.getHoverPopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getNumRows(), 1);
    EXPECT_EQ (popup->getParentComponent(), &parent);

    // The 30 x 30 knob below the slider, the label 10 px to its right, 10 px of margin.
    EXPECT_EQ (popup->getBounds(), juce::Rectangle<int> (20, 65, 30 + 10 + 100, 30).expanded (10));
    // Layout areas are relative to the popup. Its margin puts its origin at (10, 55) in the
    // parent, so the knob at (10, 10) lies at (20, 65) there, 5 px below the slider.
    EXPECT_EQ (popup->getLayout().dragAreas[0], juce::Rectangle<int> (10, 10, 30, 30));
    EXPECT_FLOAT_EQ (popup->getShownValue (0), 0.5f);

    // Showing again keeps it alive; a hide request then leaves it.
    slider.updateHoverPopup (true, false);
    EXPECT_TRUE (popup->keepAlive);
    slider.updateHoverPopup (false, false);
    EXPECT_EQ (slider.getHoverPopup(), popup);
}

// The popups are children of the sliders' parent: opening one closes the others without
// walking children that closing them has removed.
TEST_F (HoverPopupTest, OpeningAPopupClosesTheOtherSlidersPopupsUnderTheSameWindow)
{
    // Being locals, these sliders are destroyed at the end of the test, before the fixture's
    // parent, and take themselves out of it.
    OvSlider second, third;

    for (auto* s : { &second, &third })
    {
        parent.addAndMakeVisible (s);
        s->setMode (OvSlider::Linear);
        s->setup (mc.target, ModulatorSynth::KillFadeTime, "Fade");
        s->getModUpdater()->setQueryFunction (new AnyModulationQuery());
    }

    second.setBounds (150, 20, 100, 40);
    third.setBounds (280, 20, 100, 40);
    // All three sliders are bound to the same attribute, so this one connection gives each of them
    // something to show.
    connect (0, 0.5f, 0);

    slider.updateHoverPopup (true, true);
    ASSERT_NE (slider.getHoverPopup(), nullptr);

    for (auto* s : { &second, &third })
    {
        s->updateHoverPopup (true, true);
        EXPECT_NE (s->getHoverPopup(), nullptr);
        // If the previous slider's popup stayed open, the parent would have five children here.
        EXPECT_EQ (parent.getNumChildComponents(), 4) << "three sliders and one popup";
    }

    EXPECT_EQ (slider.getHoverPopup(), nullptr);
    EXPECT_EQ (second.getHoverPopup(), nullptr);
}

TEST_F (HoverPopupTest, DraggingUpRaisesTheIntensityWithinTheRangeOfTheMode)
{
    // Row 0 shows this connection and row 1 the bipolar one, in the order of their creation.
    auto scaled = connect (0, 0.5f, 0);
    auto bipolar = connect (1, 0.0f, 2);
    slider.updateHoverPopup (true, true);
    auto* popup = slider.getHoverPopup();
    ASSERT_NE (popup, nullptr);
    ASSERT_EQ (popup->getNumRows(), 2);

    const auto row0 = popup->getLayout().dragAreas[0].getCentre();
    const auto row1 = popup->getLayout().dragAreas[1].getCentre();
    auto& undo = *mc.getControlUndoManager();
    // Starts from an empty history, so canUndo() at the end can only be true because of the drags.
    undo.clearUndoHistory();

    struct DragCase { juce::Point<int> row; int dy; float expected; juce::ValueTree* connection; };
    // The cases build on each other. The first drag takes 0.5 to 0.75, the second starts from
    // there and ends at 0, and the last one goes from -1 up to the other limit. A negative dy is a
    // drag upwards, since y grows downwards.
    DragCase cases[] = {
        { row0, -40, 0.75f, &scaled },      // up by the slider's height: + 0.25
        { row0, 400, 0.0f, &scaled },       // a scaled connection stops at 0
        { row1, 800, -1.0f, &bipolar },     // a bipolar one at -1
        { row1, -4000, 1.0f, &bipolar },
    };

    for (const auto& c : cases)
    {
        popup->mouseDown (mouseAt (*popup, c.row, c.row));
        // The press position is passed along with the current one, because the distance between
        // them is what makes up the drag.
        popup->mouseDrag (mouseAt (*popup, c.row.translated (0, c.dy), c.row));
        popup->mouseUp (mouseAt (*popup, c.row.translated (0, c.dy), c.row));
        EXPECT_FLOAT_EQ ((float) c.connection->getProperty (MatrixIds::Intensity), c.expected) << c.dy;
    }

    EXPECT_TRUE (undo.canUndo()) << "intensity changes go through the control undo manager";
}

TEST_F (HoverPopupTest, ADoubleClickRemovesTheConnectionAndTheLastRowClosesThePopup)
{
    connect (0, 0.5f, 0);
    connect (1, 0.3f, 0);
    slider.updateHoverPopup (true, true);
    auto* popup = slider.getHoverPopup();
    ASSERT_NE (popup, nullptr);

    const auto row0 = popup->getLayout().dragAreas[0].getCentre();
    // The pointer is moved onto the knob first, as it would be before a real double click.
    popup->mouseMove (mouseAt (*popup, row0, row0));
    popup->mouseDoubleClick (mouseAt (*popup, row0, row0, 2));
    EXPECT_EQ (popup->getNumRows(), 1);
    EXPECT_EQ (container->getMatrixModulatorConnectionTree().getNumChildren(), 1);
    // 0.3 belongs to the second connection, which has moved up to row 0.
    EXPECT_FLOAT_EQ (popup->getShownValue (0), 0.3f);

    // The layout is read again because the popup now has one row, and the old centre need not lie
    // on a knob any more.
    const auto first = popup->getLayout().dragAreas[0].getCentre();
    popup->mouseMove (mouseAt (*popup, first, first));
    popup->mouseDoubleClick (mouseAt (*popup, first, first, 2));
    EXPECT_EQ (container->getMatrixModulatorConnectionTree().getNumChildren(), 0);
    // The connection is gone at once, but the popup closes later through the message loop, so it
    // isn't deleted inside its own mouse callback.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return slider.getHoverPopup() == nullptr; }));
}

TEST_F (HoverPopupTest, AMatrixDragClosesThePopupAndItPaintsItsKnobs)
{
    connect (0, 1.0f, 0);
    slider.updateHoverPopup (true, true);
    auto* popup = slider.getHoverPopup();
    ASSERT_NE (popup, nullptr);

    // The image starts fully transparent, so any alpha above 0 comes from the popup's painting.
    juce::Image image (juce::Image::ARGB, popup->getWidth(), popup->getHeight(), true);
    {
        // The scope ends the graphics context before the pixels are read, so that all drawing has
        // reached the image.
        juce::Graphics g (image);
        popup->paintEntireComponent (g, false);
    }

    // A full scaled arc: its top centre is drawn, the corner of the knob area is not.
    const auto area = popup->getLayout().dragAreas[0];
    // Four pixels below the top edge, on the vertical centre line, the arc of a knob at full
    // intensity passes through.
    EXPECT_GT (image.getPixelAt (area.getCentreX(), area.getY() + 4).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (area.getX(), area.getY()).getAlpha(), 0);

    container->dragBroadcaster.sendMessage (juce::sendNotificationSync, 0, target, GlobalModulatorContainer::DragAction::DragStart);
    // Although the drag message is sent synchronously, the test lets the message loop run until
    // the popup has gone.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return slider.getHoverPopup() == nullptr; }));
}

TEST_F (HoverPopupTest, AfterTheSlidersModuleIsDeletedTheKnobsEditNothing)
{
    auto* other = new AutomationTargetSynth (&mc, "Other");
    mc.getMainSynthChain()->getHandler()->add (other, nullptr);
    slider.setup (other, ModulatorSynth::KillFadeTime, "Fade");
    // The slider now has another module, so it gets a query again as in SetUp(), and target is
    // renewed before connect() uses it.
    slider.getModUpdater()->setQueryFunction (new AnyModulationQuery());
    target = other->getParameterIdAsString (ModulatorSynth::KillFadeTime);

    auto connection = connect (0, 0.5f, 0);
    slider.updateHoverPopup (true, true);
    auto* popup = slider.getHoverPopup();
    ASSERT_NE (popup, nullptr);

    mc.getMainSynthChain()->getHandler()->remove (other, true);
    runMessageLoopFor (50);
    // The slider must have noticed the deletion, otherwise the gestures below would test an
    // ordinary popup.
    ASSERT_EQ (slider.getProcessor(), nullptr);

    const auto row = popup->getLayout().dragAreas[0].getCentre();
    popup->mouseMove (mouseAt (*popup, row, row));
    popup->mouseDown (mouseAt (*popup, row, row));
    // The same 40 px upwards add 0.25 in the drag test; here the intensity has to stay at 0.5, and
    // the double click must not remove the connection.
    popup->mouseDrag (mouseAt (*popup, row.translated (0, -40), row));
    popup->mouseUp (mouseAt (*popup, row.translated (0, -40), row));
    popup->mouseDoubleClick (mouseAt (*popup, row, row, 2));

    EXPECT_FLOAT_EQ ((float) connection.getProperty (MatrixIds::Intensity), 0.5f);
    EXPECT_EQ (container->getMatrixModulatorConnectionTree().getNumChildren(), 1);
}

TEST_F (HoverPopupTest, EnterValueTypesAnIntensityWithinTheRangeOfTheMode)
{
    auto scaled = connect (0, 0.5f, 0);
    auto bipolar = connect (1, 0.0f, 2);
    slider.updateHoverPopup (true, true);
    auto* popup = slider.getHoverPopup();
    ASSERT_NE (popup, nullptr);
    mc.getControlUndoManager()->clearUndoHistory();

    popup->openValueEditor (0);
    ASSERT_NE (popup->getValueEditor(), nullptr);
    EXPECT_EQ (popup->getValueEditor()->getText(), juce::String ("50%")) << "it starts from the shown text";
    EXPECT_TRUE (popup->keepAlive) << "typing keeps the popup open";

    struct TypeCase { int row; const char* text; int key; float expected; juce::ValueTree* connection; };
    // The cases run in order on the same connections, so the 0 expected for "nan" and for the
    // escaped "80%" is the value that "-40%" left behind.
    const TypeCase cases[] = {
        { 0, "25%", juce::KeyPress::returnKey, 0.25f, &scaled },
        { 0, "-40%", juce::KeyPress::returnKey, 0.0f, &scaled },       // a scaled connection stops at 0
        { 0, "nan", juce::KeyPress::returnKey, 0.0f, &scaled },        // no number, no change
        { 0, "80%", juce::KeyPress::escapeKey, 0.0f, &scaled },        // escape keeps the value
        { 1, "-1000", juce::KeyPress::returnKey, -1.0f, &bipolar },    // a bipolar one stops at -1
    };

    for (const auto& c : cases)
    {
        // In the first round the editor opened above is still there, so this also covers opening
        // one over another.
        popup->openValueEditor (c.row);
        // The editor is deleted while the loop runs below. A SafePointer turns null then, where a
        // plain pointer would dangle.
        juce::Component::SafePointer<juce::TextEditor> editor (popup->getValueEditor());
        ASSERT_NE (editor.getComponent(), nullptr);
        // Sets the text without notifying, so that only the key press decides between taking and
        // dropping it.
        editor->setText (c.text, juce::dontSendNotification);
        editor->keyPressed (juce::KeyPress (c.key));

        // The editor tells its listeners through the message loop.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return popup->getValueEditor() == nullptr; })) << c.text;
        EXPECT_FALSE (popup->keepAlive);
        EXPECT_FLOAT_EQ ((float) c.connection->getProperty (MatrixIds::Intensity), c.expected) << c.text;
        EXPECT_FLOAT_EQ (popup->getShownValue (c.row), c.expected) << c.text;
        // The popup forgets the editor first and the editor itself is deleted later, hence two
        // separate waits.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return editor.getComponent() == nullptr; })) << "deleted through the message loop";
    }

    EXPECT_TRUE (mc.getControlUndoManager()->canUndo()) << "typed values go through the control undo manager";
}

TEST_F (HoverPopupTest, OnlyTheLabelAndTheKnobsOfThePopupTakeThePointer)
{
    connect (0, 0.5f, 0);
    connect (1, 0.5f, 0);
    slider.updateHoverPopup (true, true);
    auto* popup = slider.getHoverPopup();
    ASSERT_NE (popup, nullptr);

    const auto& layout = popup->getLayout();
    const auto knob = layout.dragAreas[1];
    const auto label = layout.labelArea;

    struct HitCase { juce::Point<int> point; bool hit; };
    // The left and top edges belong to an area, the right and bottom ones don't, as with
    // juce::Rectangle. So getRight() is the first column outside and getRight() - 1 the last one
    // inside. The point (2, 2) lies within the 10 px of margin.
    const HitCase cases[] = {
        { knob.getCentre(), true },
        { knob.getPosition(), true },                                   // left and top edges belong to it
        { { knob.getRight(), knob.getY() + 2 }, false },                // the gap before the label
        { label.getCentre(), true },
        { { label.getRight() - 1, label.getBottom() - 1 }, true },
        { { label.getRight(), label.getCentreY() }, false },            // right edge excluded
        { { 2, 2 }, false },                                            // the margin
    };

    for (const auto& c : cases)
        EXPECT_EQ (popup->hitTest (c.point.x, c.point.y), c.hit) << c.point.toString();
}

TEST_F (HoverPopupTest, ThePopupStaysWhileKeptAliveAndClosesOnceThePointerHasBeenAwayLongEnough)
{
    connect (0, 0.5f, 0);
    slider.updateHoverPopup (true, true);
    auto* popup = slider.getHoverPopup();
    ASSERT_NE (popup, nullptr);
    // The popup looks at the real mouse pointer, so a pointer that happens to rest on this area
    // would keep it open and spoil the timing.
    ASSERT_FALSE (popup->getScreenBounds().getUnion (slider.getScreenBounds()).contains (juce::Desktop::getMousePosition()))
        << "the pointer must lie outside popup and slider";

    // Kept alive (a drag that left the popup), the popup's ticks let time away pass.
    popup->keepAlive = true;
    // Twice the delay would be enough to close the popup if the time away were counted while it is
    // kept alive.
    runMessageLoopFor (2 * OvSlider::HoverPopup::closeDelayMs);
    ASSERT_EQ (slider.getHoverPopup(), popup);

    // Let go after a last kept-alive tick: it closes, but not before the delay has passed.
    popup->timerCallback();
    const auto letGo = juce::Time::getMillisecondCounter();
    popup->keepAlive = false;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return slider.getHoverPopup() == nullptr; }, 10000));
    // The unsigned difference stays right even if the millisecond counter wraps round in between.
    EXPECT_GE (juce::Time::getMillisecondCounter() - letGo, (juce::uint32) OvSlider::HoverPopup::closeDelayMs);
}

TEST_F (HoverPopupTest, ConnectingFromTheSlidersMenuShowsThePopupAndRemovingClosesIt)
{
    slider.setModulationData (MatrixModulationPopupData::create (*container, *mc.target, ModulatorSynth::KillFadeTime));
    ASSERT_EQ (slider.getHoverPopup(), nullptr);

    // Assign source B: the popup is built with its knob.
    slider.createAssignmentMenu();
    // Assign ids follow the source index, so + 1 stands for source 1, "B".
    slider.handleAssignmentMenuResult (GlobalContainerMatrixModulationPopupData::firstAssignId + 1);
    ASSERT_NE (slider.getHoverPopup(), nullptr) << "a connection made from the menu shows the popup";
    EXPECT_EQ (slider.getHoverPopup()->getNumRows(), 1);

    // Assign source A as well: the popup that was not pinned is built again with both knobs.
    slider.createAssignmentMenu();
    slider.handleAssignmentMenuResult (GlobalContainerMatrixModulationPopupData::firstAssignId);
    ASSERT_NE (slider.getHoverPopup(), nullptr);
    // Counts both connections, so the popup was not merely left open with its single row.
    EXPECT_EQ (slider.getHoverPopup()->getNumRows(), 2);
    EXPECT_EQ (container->getMatrixModulatorConnectionTree().getNumChildren(), 2);

    // Removing a connection leaves a pinned popup and closes one that is not pinned.
    slider.getHoverPopup()->keepAlive = true;
    slider.createAssignmentMenu();
    slider.handleAssignmentMenuResult (GlobalContainerMatrixModulationPopupData::firstRemoveId);
    ASSERT_NE (slider.getHoverPopup(), nullptr);
    // The pinned popup survives the removal, while the connection itself is gone all the same.
    EXPECT_EQ (container->getMatrixModulatorConnectionTree().getNumChildren(), 1);

    slider.getHoverPopup()->keepAlive = false;
    slider.createAssignmentMenu();
    // The same id works a second time because remove ids are counted from the connections that are
    // left.
    slider.handleAssignmentMenuResult (GlobalContainerMatrixModulationPopupData::firstRemoveId);
    EXPECT_EQ (slider.getHoverPopup(), nullptr);
    EXPECT_EQ (container->getMatrixModulatorConnectionTree().getNumChildren(), 0);
}

TEST_F (HoverPopupTest, ThePointerOnTheSliderOpensThePopupAndAPressTakesAnUnpinnedOneAway)
{
    connect (0, 0.5f, 0);
    const auto centre = slider.getLocalBounds().getCentre();
    // Builds a new event for every call, so each one carries its own time. Press and current
    // position are equal, so no event looks like a drag.
    const auto at = [&] { return mouseAt (slider, centre, centre); };

    slider.mouseEnter (at());
    ASSERT_NE (slider.getHoverPopup(), nullptr) << "entering a modulated slider shows its connections";
    EXPECT_FALSE (slider.getHoverPopup()->keepAlive);

    // A press on the slider deletes a popup that is not pinned; the release shows it again.
    slider.mouseDown (at());
    EXPECT_EQ (slider.getHoverPopup(), nullptr);
    slider.mouseUp (at());
    // The popup from before the press has been deleted and this is a new one, so the tests ask the
    // slider each time and don't hold on to a pointer.
    ASSERT_NE (slider.getHoverPopup(), nullptr);

    // Entering again pins the open popup, so a press keeps it; leaving unpins it.
    slider.mouseEnter (at());
    EXPECT_TRUE (slider.getHoverPopup()->keepAlive);
    slider.mouseDown (at());
    ASSERT_NE (slider.getHoverPopup(), nullptr);
    slider.mouseUp (at());
    slider.mouseExit (at());
    ASSERT_NE (slider.getHoverPopup(), nullptr);
    // Leaving only unpins the popup. It is still open right after the exit, as closing is left to
    // its timer.
    EXPECT_FALSE (slider.getHoverPopup()->keepAlive);
}

} // namespace orvo::testing
