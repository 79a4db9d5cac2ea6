/*
 * Builds a one-node network for each test and checks the editor that the node makes for itself:
 * its layout, the values a drag writes, and what it shows after a parameter changes. PadEditorRig
 * holds the network and the editor, and the tests stop early if the editor is not of the expected
 * type. From there they push in parameter values or hand-made mouse events and read back parameter
 * trees, editor state or painted pixels. Timer ticks are called directly, so no test waits for a
 * real timer.
 */
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/Parameter.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/InputToggleEditor.h"
#include "lattix/nodes/control/ResetterEditor.h"
#include "lattix/nodes/control/XyEditor.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace control_pad_editors_tests
{
// The member order matters: gui is built first and destroyed last, so JUCE is up for the whole
// life of the others, while the editor is destroyed first, before the holder. The network and node
// pointers are not deleted by the rig.
struct PadEditorRig
{
    explicit PadEditorRig (const juce::String& path)
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode (path, "m") })));
        network->setUndoEnabled (true);
        // A node that is missing or of another type leaves this null and the editor empty. get()
        // then returns null too, which the ASSERT_NE at the start of each test turns into a
        // failure instead of a crash.
        node = dynamic_cast<WrapperNode*> (network->findNodeById ("m"));
        editor.reset (node != nullptr ? node->makeExtraComponent() : nullptr);
    }

    template <typename T> T* get() const     { return dynamic_cast<T*> (editor.get()); }

    // Paints into a freshly cleared image, so an alpha of 0 means that nothing was drawn at that
    // pixel. The colour stays set on the editor after the call.
    juce::Colour pixelAt (int x, int y, juce::Colour nodeColour)
    {
        editor->setColour (LattixExtraComponentBase::nodeColourId, nodeColour);
        juce::Image img (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            // The inner scope ends the Graphics object, and with it the drawing, before the pixel
            // is read.
            juce::Graphics g (img);
            editor->paintEntireComponent (g, false);
        }
        return img.getPixelAt (x, y);
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    WrapperNode* node = nullptr;
    std::unique_ptr<juce::Component> editor;
};

// A left-button event at p, in the component's own coordinates. The press position is p as well,
// so the event carries no drag distance and the editor has to work from the position alone.
juce::MouseEvent dragAt (juce::Component& c, juce::Point<float> p)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return { source, p, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false };
}
} // namespace control_pad_editors_tests

using namespace control_pad_editors_tests;

TEST (XyEditor, LaysOutPadAndOutputHandles)
{
    PadEditorRig rig ("control.xy");
    auto* e = rig.get<control::xy_editor>();
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 200, 210));
    EXPECT_EQ (e->getPadArea(), juce::Rectangle<float> (1, 1, 170, 170));
    EXPECT_EQ (e->getYSource().getBounds(), juce::Rectangle<int> (174, 2, 24, 168));
    EXPECT_EQ (e->getXSource().getBounds(), juce::Rectangle<int> (2, 174, 168, 24));
    EXPECT_EQ (e->getXSource().getName(), "X");
    EXPECT_EQ (e->getYSource().getName(), "Y");
    // An index beyond the two outputs still gets the second name.
    EXPECT_EQ (control::xy_editor::getOutputName (5), "Y");
}

TEST (XyEditor, DragsWriteUnclampedValuesThroughTheUndoManager)
{
    PadEditorRig rig ("control.xy");
    auto* e = rig.get<control::xy_editor>();
    ASSERT_NE (e, nullptr);
    auto xTree = rig.node->getParameterFromIndex (0)->getTreeData();
    auto yTree = rig.node->getParameterFromIndex (1)->getTreeData();
    const auto before = rig.node->getValueTree().toXmlString();

    struct Case { float mx, my; double x, y; };
    // The usable span is the pad's 170 pixels less the 24 of the dot, so 146, and it starts at 1 +
    // 12 = 13. Pixel 13 is therefore 0 and pixel 159 is 1, with y reversed. Pixel 0 lies 13 before
    // the span and gives x = -13/146 and y = 1 + 13/146, which must reach the tree unclamped.
    const Case cases[] = { { 13, 13, 0.0, 1.0 }, { 159, 159, 1.0, 0.0 }, { 0, 0, -13.0 / 146.0, 1.0 + 13.0 / 146.0 } };

    for (const auto& c : cases)
    {
        e->mouseDown (dragAt (*e, { c.mx, c.my }));
        e->mouseDrag (dragAt (*e, { c.mx, c.my }));
        EXPECT_NEAR ((double) xTree[PropertyIds::Value], c.x, 1e-9) << c.mx;
        EXPECT_NEAR ((double) yTree[PropertyIds::Value], c.y, 1e-9) << c.my;
    }

    auto* um = rig.node->getUndoManager();
    ASSERT_NE (um, nullptr);

    // However the drags were grouped into transactions, undoing them all must restore the node's
    // tree exactly, so a write that bypassed the undo manager would show up here.
    while (um->canUndo())
        um->undo();

    EXPECT_EQ (rig.node->getValueTree().toXmlString(), before);
}

TEST (XyEditor, TrailFollowsTheSentValuesAndShrinksToTheDotWhenIdle)
{
    PadEditorRig rig ("control.xy");
    auto* e = rig.get<control::xy_editor>();
    ASSERT_NE (e, nullptr);
    rig.node->getParameterFromName ("X")->setValueSync (2.0);
    rig.node->getParameterFromName ("Y")->setValueSync (0.25);

    // More ticks than the 19 points the trail holds, so points from before the change have all
    // been pushed out and only the resting position is left.
    for (int i = 0; i < 25; ++i)
        e->timerCallback();

    EXPECT_EQ (e->getCurrent(), control::xy_editor::Point (1.0f, 0.75f)) << "clamped, y from the top";
    ASSERT_EQ (e->getHistory().size(), 19);

    for (const auto& p : e->getHistory())
        EXPECT_EQ (p, e->getCurrent());

    // the dot of (1, 0.75) sits at the pad's right, three quarters down, in the node colour
    const auto dot = e->getDotArea (e->getCurrent());
    // Left edge 1 + 146 * 1 = 147 and top 1 + 146 * 0.75 = 110.5, the same 146 pixel span that the
    // drags use.
    EXPECT_EQ (dot, juce::Rectangle<float> (147, 1 + 146 * 0.75f, 24, 24));
    // A transparent node colour stands for no colour, and the editor then draws in its own grey.
    EXPECT_EQ (rig.pixelAt ((int) dot.getCentreX(), (int) dot.getCentreY(), juce::Colours::transparentBlack), juce::Colour (0xffaaaaaa));
    EXPECT_EQ (rig.pixelAt ((int) dot.getCentreX(), (int) dot.getCentreY(), juce::Colours::red), juce::Colours::red);
}

TEST (ResetterEditor, FlashesOnEachResetAndFadesToItsFloor)
{
    PadEditorRig rig ("control.resetter");
    auto* e = rig.get<control::resetter_editor>();
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 100, 30));
    EXPECT_EQ (e->getFlashArea(), juce::Rectangle<float> (73, 3, 24, 24));
    EXPECT_EQ (e->getDragHandle().getBounds(), e->getLocalBounds());

    rig.node->getParameterFromIndex (0)->setValueSync (1.0);
    e->timerCallback();
    EXPECT_FLOAT_EQ (e->getAlpha(), 0.7f);

    // Each tick keeps 0.8 of the alpha: 0.7 * 0.8 = 0.56. Nine ticks after the flash it would be
    // about 0.094, so the 20 further ticks below are enough to reach the floor of 0.1.
    e->timerCallback();
    EXPECT_FLOAT_EQ (e->getAlpha(), 0.56f);

    for (int i = 0; i < 20; ++i)
        e->timerCallback();

    EXPECT_FLOAT_EQ (e->getAlpha(), 0.1f);

    // Setting 0 flashes just as setting 1 did: the change triggers it, not a high value.
    rig.node->getParameterFromIndex (0)->setValueSync (0.0);
    e->timerCallback();
    EXPECT_FLOAT_EQ (e->getAlpha(), 0.7f);
}

TEST (InputToggleEditor, LightsTheBarOfTheSentInputInTheFallbackColour)
{
    PadEditorRig rig ("control.input_toggle");
    auto* e = rig.get<control::input_toggle_editor>();
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 300, 59));
    // The width of 300 is split into thirds of 100, and each bar is inset by 3 on both sides: 100
    // + 3 = 103, with 94 left. The pixels at x 150 and 250 below are the middles of the two bars.
    EXPECT_EQ (e->getBarArea (0), juce::Rectangle<float> (103, 44, 94, 5));
    EXPECT_EQ (e->getBarArea (1), juce::Rectangle<float> (203, 44, 94, 5));
    EXPECT_EQ (e->getDragHandle().getBounds(), juce::Rectangle<int> (0, 10, 300, 24));

    struct Case { double input; bool firstLit; };

    for (const auto c : { Case { 0.0, true }, Case { 1.0, false } })
    {
        rig.node->getParameterFromName ("Input")->setValueSync (c.input);
        const auto a = rig.pixelAt (150, 46, juce::Colours::transparentBlack);
        const auto b = rig.pixelAt (250, 46, juce::Colours::transparentBlack);
        const auto lit = c.firstLit ? a : b;
        const auto dim = c.firstLit ? b : a;
        EXPECT_EQ (lit, juce::Colour (0xffadadad)) << c.input;
        // The unlit bar is still drawn, at a fifth of full alpha (51 of 255); the tolerance allows
        // for rounding.
        EXPECT_NEAR (dim.getAlpha(), 0.2 * 255, 1.5) << c.input;
        EXPECT_EQ (rig.pixelAt (50, 46, juce::Colours::transparentBlack).getAlpha(), 0) << "the left third stays empty";
    }
}
