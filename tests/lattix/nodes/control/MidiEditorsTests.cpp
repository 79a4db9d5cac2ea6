/*
 * Builds a real network around one MIDI node, lets that node make its own editor, and checks the
 * editor's layout, values and painted pixels. The tests call timerCallback() by hand, so each
 * refresh happens at a known point: a value goes into the node's object, one tick carries it to
 * the editor, and getters or an image show the result. Some behaviour needs a parent that is a
 * parameter source, and for that a test puts the editor into a small view. The rig keeps owning
 * the editor while the view has it as a child.
 */
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/MidiCcEditor.h"
#include "lattix/nodes/control/MidiLogicEditor.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace midi_editors_tests
{
/** The view a node editor sits in: a parameter source. */
struct MidiNodeView  : public juce::Component,
                   public ParameterSourceObject
{
    juce::ValueTree getValueTree() const override               { return tree; }
    // With a null manager juce::ValueTree applies a change without recording it for undo.
    juce::UndoManager* getUndoManager() const override          { return nullptr; }
    PrepareSpecs getCurrentSpecs() const override                  { return {}; }
    double getParameterValue (int) const override               { return 0.0; }
    ParameterRange getParameterRange (int) const override       { return {}; }

    // Invalid until a test assigns one. Copies of a juce::ValueTree share their data, so assigning
    // the node's tree here gives access to the node itself, not to a snapshot.
    juce::ValueTree tree;
};

// One node with the id "m" inside a container "box", and the editor it makes. The container's path
// is a parameter because the MIDI nodes judge their context by what surrounds them.
struct MidiEditorRig
{
    // The factories have to be registered before the network is built, since its nodes are made
    // from their paths. If "m" is not found as a WrapperNode, the editor stays null; the tests
    // notice this at their dynamic_cast, which turns null into null and stops at the ASSERT_NE.
    MidiEditorRig (const juce::String& path, const juce::String& containerPath)
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode (containerPath, "box", { nettest::makeNode (path, "m") }) })));
        node = dynamic_cast<WrapperNode*> (network->findNodeById ("m"));
        editor.reset (node != nullptr ? node->makeExtraComponent() : nullptr);
    }

    // Members are destroyed in reverse order, so the order here matters: the editor goes first,
    // then the holder, and JUCE's GUI is shut down last.
    const juce::ScopedJuceInitialiser_GUI gui;
    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    WrapperNode* node = nullptr;
    std::unique_ptr<juce::Component> editor;
};
} // namespace midi_editors_tests

using namespace midi_editors_tests;

TEST (MidiLogicEditor, LaysOutMeterModeAndHandleAndFillsTheMeterInTheNodeColour)
{
    MidiEditorRig rig ("control.midi", "container.midichain");
    auto* e = dynamic_cast<midi_logic::dynamic::editor*> (rig.editor.get());
    ASSERT_NE (e, nullptr);
    // The 58 pixels from the top: the meter takes 0 to 8, a caption row 8 to 26 and the controls
    // 26 to 50, which leaves 8 below them. Across, the mode box is 100 wide, then come a gap of 10
    // and the handle's 146, together 256.
    EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 256, 58));
    EXPECT_EQ (e->getMeterBounds(), juce::Rectangle<int> (0, 0, 256, 8));
    EXPECT_EQ (e->getModeSelector().getBounds(), juce::Rectangle<int> (0, 26, 100, 24));
    EXPECT_EQ (e->getDragHandle().getBounds(), juce::Rectangle<int> (110, 26, 146, 24));
    EXPECT_EQ (e->getModeSelector().getNumItems(), 0) << "filled inside a node view";

    MidiNodeView view;
    view.tree = rig.node->getValueTree();
    view.addAndMakeVisible (*e);
    e->timerCallback();
    EXPECT_EQ (e->getModeSelector().getNumItems(), 5);
    EXPECT_EQ (e->getModeSelector().getItemText (2), juce::String ("NoteNumber"));

    // A dynamic_cast needs a polymorphic type to start from, hence the step through mothernode. It
    // gives null if the node runs another logic, so the write below cannot hit a wrong object.
    auto* object = dynamic_cast<control::midi<midi_logic::dynamic>*> (static_cast<mothernode*> (rig.node->getEditedObjectPtr()));
    ASSERT_NE (object, nullptr);
    // Written straight into the logic, so no MIDI event is needed; the next tick reads it.
    object->logic.lastValue.store (0.5f);

    e->setColour (LattixExtraComponentBase::nodeColourId, juce::Colours::red);
    e->timerCallback();
    EXPECT_EQ (e->getValueColour(), juce::Colours::red);
    EXPECT_FLOAT_EQ (e->getShownValue(), 0.5f);

    juce::Image img (juce::Image::ARGB, 256, 58, true);
    {
        // The inner block ends the juce::Graphics before the pixels are read.
        juce::Graphics g (img);
        e->paint (g);
    }

    // A value of 0.5 fills 128 of the 256 pixels, so x = 64 lies well inside the bar and x = 192
    // well outside. Row 4 is the middle of the 8 pixel meter.
    EXPECT_EQ (img.getPixelAt (64, 4), juce::Colours::red) << "the left half is filled";
    EXPECT_NE (img.getPixelAt (192, 4), juce::Colours::red);

    // without a colour of its own the value colour is white
    e->removeColour (LattixExtraComponentBase::nodeColourId);
    e->timerCallback();
    EXPECT_EQ (e->getValueColour(), juce::Colours::white);

    // choosing a mode stores it in the node's property
    e->getModeSelector().setSelectedItemIndex (1, juce::sendNotificationSync);
    // The synchronous notification runs the box's listeners before the call returns, so the
    // property can be read without a message loop.
    EXPECT_EQ (rig.node->getPropertyTree().getChildWithProperty ("ID", "Mode")["Value"].toString(), juce::String ("Velocity"));
    view.removeChildComponent (e);
}

// Calls paint() directly, which draws the editor without its child components. Ink found in the
// image is therefore the editor's own, not that of the combo box or the drag handle.
TEST (MidiLogicEditor, CaptionsTheModeBoxAndTheValueInTheRowAboveThem)
{
    MidiEditorRig rig ("control.midi", "container.midichain");
    auto* e = dynamic_cast<midi_logic::dynamic::editor*> (rig.editor.get());
    ASSERT_NE (e, nullptr);

    juce::Image img (juce::Image::ARGB, 256, 58, true);
    {
        juce::Graphics g (img);
        e->paint (g);
    }

    // ink counted by alpha only: the captions' glyphs, whatever the font, over a clear image
    auto inkIn = [&img] (juce::Rectangle<int> r)
    {
        int n = 0;

        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                n += img.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        return n;
    };

    // The 18 pixels between the meter, which ends at 8, and the controls, which start at 26.
    const auto row = juce::Rectangle<int> (0, 8, 256, 18);
    EXPECT_GT (inkIn (row.withWidth (50)), 0) << "\"Mode\" starts above the combo box";
    EXPECT_EQ (inkIn (row.withLeft (60).withRight (110)), 0) << "a short word, then nothing up to the handle's column";
    EXPECT_GT (inkIn (row.withLeft (110)), 0) << "the value's caption above the handle";
    EXPECT_EQ (inkIn ({ 0, 26, 256, 32 }), 0) << "nothing painted over the controls' row and below";
}

TEST (MidiCcEditor, ChecksTheMidiContextOnceInsideANodeView)
{
    // The rig's network is not polyphonic, so the container alone decides whether the node has a
    // MIDI context.
    struct Case { const char* container; bool expectError; };

    for (auto c : { Case { "container.chain", true }, Case { "container.midichain", false } })
    {
        MidiEditorRig rig ("control.midi_cc", c.container);
        auto* e = dynamic_cast<control::midi_cc_editor*> (rig.editor.get());
        ASSERT_NE (e, nullptr) << c.container;

        auto& errors = rig.network->getErrorHandler();

        // A tick without a parent view must not count as the check. If it did, the flag would be
        // set here and the tick inside the view would report nothing.
        e->timerCallback();
        EXPECT_FALSE (e->hasCheckedContext()) << "not inside a node view yet";
        EXPECT_EQ (errors.getErrorForNode (rig.node).code, (uint32_t) 0);

        MidiNodeView view;
        view.addAndMakeVisible (*e);
        e->timerCallback();
        EXPECT_TRUE (e->hasCheckedContext());
        // Comparing two booleans covers both containers: the plain chain must give a non-zero
        // code, the midichain must leave it at 0.
        EXPECT_EQ (errors.getErrorForNode (rig.node).code != 0, c.expectError) << c.container;

        // once only: a cleared error stays cleared
        errors.removeError (rig.node);
        // For the plain chain this is the telling step: a check on every tick would set the error
        // again.
        e->timerCallback();
        EXPECT_EQ (errors.getErrorForNode (rig.node).code, (uint32_t) 0);
        view.removeChildComponent (e);
    }
}

TEST (MidiCcEditor, AChangedValueLightsTheBarWhichFadesToHalf)
{
    MidiEditorRig rig ("control.midi_cc", "container.midichain");
    auto* e = dynamic_cast<control::midi_cc_editor*> (rig.editor.get());
    ASSERT_NE (e, nullptr);

    auto* object = dynamic_cast<control::midi_cc_editor::MidiCc*> (static_cast<mothernode*> (rig.node->getEditedObjectPtr()));
    ASSERT_NE (object, nullptr);
    object->getParameter().call (0.25);

    e->timerCallback();
    EXPECT_FLOAT_EQ (e->getBrightness(), 1.0f);
    EXPECT_DOUBLE_EQ (e->getShownValue(), 0.25);

    e->timerCallback();
    EXPECT_FLOAT_EQ (e->getBrightness(), 0.9f);

    // The first tick after the change gave 1.0 and the second 0.9. Twenty more are enough to reach
    // the lower limit, and the exact 0.5 shows that the bar stays there and does not go dark.
    for (int i = 0; i < 20; ++i)
        e->timerCallback();

    EXPECT_FLOAT_EQ (e->getBrightness(), 0.5f);

    // the bar: value times the inner width, never narrower than it is high
    const juce::Rectangle<float> area (0.0f, 0.0f, 108.0f, 24.0f);
    // The bar keeps 2 pixels from each side, so 108 x 24 leaves 104 x 20. Half of 104 is 52; a
    // value of 0 would give no width and is raised to the height of 20; a value of 1 gives the
    // full 104.
    EXPECT_FLOAT_EQ (control::midi_cc_editor::getBarBounds (area, 0.5).getWidth(), 52.0f);
    EXPECT_FLOAT_EQ (control::midi_cc_editor::getBarBounds (area, 0.0).getWidth(), 20.0f);
    EXPECT_FLOAT_EQ (control::midi_cc_editor::getBarBounds (area, 1.0).getWidth(), 104.0f);
}

TEST (MidiCcEditor, PutsTheMeterAboveTheDragHandleAndFillsTheBarInWhite)
{
    MidiEditorRig rig ("control.midi_cc", "container.midichain");
    auto* e = dynamic_cast<control::midi_cc_editor*> (rig.editor.get());
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 256, 32));
    EXPECT_EQ (e->getDragHandle().getBounds(), juce::Rectangle<int> (0, 8, 256, 24));
    EXPECT_EQ (e->getMeterArea(), juce::Rectangle<float> (0, 0, 256, 8));
    // No tick has run yet, so the editor still shows its starting value.
    EXPECT_DOUBLE_EQ (e->getShownValue(), 0.0);

    auto* object = dynamic_cast<control::midi_cc_editor::MidiCc*> (static_cast<mothernode*> (rig.node->getEditedObjectPtr()));
    ASSERT_NE (object, nullptr);
    // One tick only: it is the one with a brightness of 1.0, before the fade starts. The value 1.0
    // makes the bar reach the pixel at x = 128.
    object->getParameter().call (1.0);
    e->timerCallback();

    juce::Image img (juce::Image::ARGB, 256, 32, true);
    {
        juce::Graphics g (img);
        e->paint (g);
    }

    EXPECT_EQ (img.getPixelAt (128, 4), juce::Colours::white) << "a full bar across the meter";
    // Row 20 lies inside the handle's bounds, 8 to 32, where paint() must leave the image clear.
    EXPECT_EQ (img.getPixelAt (128, 20).getAlpha(), 0) << "the meter stays above the handle";
}
