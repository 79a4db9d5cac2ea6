/*
 * Creates smoothed parameter nodes in a network and tests the editor they supply: its layout, the
 * activity dot and the mode box. The editor polls, so the tests call timerCallback by hand to let
 * it pick up a smoother's movement or a new parent component. SmootherEditorRig holds the node,
 * its editor and its smoother, while SmootherNodeView stands in for the surrounding node view from
 * which the mode box gets its tree and undo manager.
 */
#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/SmoothedParameter.h"
#include "lattix/nodes/control/SmootherEditor.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace smoother_editor_tests
{
/** The view a node editor sits in: a parameter source with the node's tree and undo manager. */
struct SmootherNodeView  : public juce::Component,
                           public ParameterSourceObject
{
    // Only the tree and the undo manager matter to these tests; the other answers are neutral
    // defaults.
    juce::ValueTree getValueTree() const override               { return tree; }
    juce::UndoManager* getUndoManager() const override          { return undoManager; }
    PrepareSpecs getCurrentSpecs() const override                  { return {}; }
    double getParameterValue (int) const override               { return 0.0; }
    ParameterRange getParameterRange (int) const override       { return {}; }

    juce::ValueTree tree;
    // Not owned: it points to the manager of the rig's node.
    juce::UndoManager* undoManager = nullptr;
};

struct SmootherEditorRig
{
    // A step that fails leaves its pointer null, so each test asserts the pointers it uses before
    // going on.
    SmootherEditorRig()
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("control.smoothed_parameter", "s") })));
        // The mode box test takes back its change through the node's undo manager, which is why
        // undo is switched on.
        network->setUndoEnabled (true);
        node = dynamic_cast<WrapperNode*> (network->findNodeById ("s"));
        component.reset (node != nullptr ? node->makeExtraComponent() : nullptr);
        editor = dynamic_cast<smoothers::dynamic_base::editor*> (component.get());

        // Going through mothernode lets dynamic_cast find the base class at run time, without
        // naming the voice count or the scaled flag of the node's object.
        if (node != nullptr)
            if (auto* s = dynamic_cast<control::smoothed_parameter_base*> (static_cast<mothernode*> (node->getEditedObjectPtr())))
                smoother = s->getSmootherObject();
    }

    juce::ValueTree modeTree() const    { return node->getPropertyTree().getChildWithProperty ("ID", "Mode"); }

    // The order of the members matters: JUCE is initialised first and shut down last, and the
    // component is destroyed before the holder with the network. The plain pointers refer to
    // objects owned elsewhere.
    const juce::ScopedJuceInitialiser_GUI gui;
    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    WrapperNode* node = nullptr;
    std::unique_ptr<juce::Component> component;
    smoothers::dynamic_base::editor* editor = nullptr;
    smoothers::dynamic_base* smoother = nullptr;
};
} // namespace smoother_editor_tests

using namespace smoother_editor_tests;

TEST (SmootherEditor, LaysOutTheModeBoxAboveTheHandleAndTheActivityDotAtTheRight)
{
    SmootherEditorRig rig;
    ASSERT_NE (rig.editor, nullptr);
    auto* e = rig.editor;
    // The height is the 24 px box, a 10 px gap and the 24 px handle.
    EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 200, 58));
    EXPECT_EQ (e->getModeSelector().getBounds(), juce::Rectangle<int> (0, 0, 200, 24));
    ASSERT_NE (e->getDragHandle(), nullptr);
    EXPECT_EQ (e->getDragHandle()->getBounds(), juce::Rectangle<int> (0, 34, 200, 24));
    // The dot lies in the handle's row, 5 px from its top, right and bottom edges: 181 + 14 = 195
    // and 39 + 14 = 53.
    EXPECT_EQ (e->getActivityArea(), juce::Rectangle<float> (181.0f, 39.0f, 14.0f, 14.0f));
}

TEST (SmootherEditor, TheDotLightsOnlyWhileTheSmootherMoves)
{
    SmootherEditorRig rig;
    ASSERT_NE (rig.editor, nullptr);
    ASSERT_NE (rig.smoother, nullptr);
    auto* e = rig.editor;

    // Calls paint alone, so the child components are left out, and reads the pixel in the middle
    // of the dot from an image that starts transparent.
    auto dotColour = [e]
    {
        juce::Image img (juce::Image::ARGB, e->getWidth(), e->getHeight(), true);
        juce::Graphics g (img);
        e->paint (g);
        const auto c = e->getActivityArea().getCentre().roundToInt();
        return img.getPixelAt (c.x, c.y);
    };

    e->timerCallback();
    EXPECT_EQ (e->getActivityColour(), juce::Colour (0xff808080));
    const auto grey = dotColour();
    // 0.4 * 255 = 102; the tolerance allows for rounding in the renderer.
    EXPECT_NEAR (grey.getAlpha(), 102, 2) << "alpha 0.4";
    EXPECT_NEAR (grey.getRed(), grey.getGreen(), 2) << "grey";

    rig.smoother->set (0.5);
    // Setting a target is not enough: the step marks the movement, and the tick after it reads the
    // mark.
    rig.smoother->advance();
    e->timerCallback();
    EXPECT_EQ (e->getActivityColour(), juce::Colour (0xff90ffb1));
    const auto lit = dotColour();
    EXPECT_NEAR (lit.getAlpha(), 102, 2);
    // The lit colour has 0xff green against 0x90 red, a distance of 0x6f, so 0x40 leaves room for
    // rounding at this low alpha.
    EXPECT_GT (lit.getGreen(), lit.getRed() + 0x40) << "green";

    // the tick cleared the mark: without a new step the dot goes grey
    e->timerCallback();
    EXPECT_EQ (e->getActivityColour(), juce::Colour (0xff808080));

    // a disabled smoother keeps its value and never marks a change
    rig.smoother->enabled = false;
    rig.smoother->set (0.9);
    const auto last = rig.smoother->getLastValue();
    // The step returns the earlier value although the target is now 0.9.
    EXPECT_EQ (rig.smoother->advance(), last);
    e->timerCallback();
    EXPECT_EQ (e->getActivityColour(), juce::Colour (0xff808080));
}

TEST (SmootherEditor, TheModeBoxSwitchesTheSmootherUndoably)
{
    SmootherEditorRig rig;
    ASSERT_NE (rig.editor, nullptr);
    ASSERT_NE (rig.smoother, nullptr);
    auto* e = rig.editor;
    // The editor has no parent yet, so it has no tree from which to fill the box.
    EXPECT_EQ (e->getModeSelector().getNumItems(), 0) << "filled inside a node view";

    SmootherNodeView view;
    view.tree = rig.node->getValueTree();
    view.undoManager = rig.node->getUndoManager();
    ASSERT_NE (view.undoManager, nullptr);
    view.addAndMakeVisible (*e);
    // The tick after the editor joins the view fills the box.
    e->timerCallback();

    ASSERT_EQ (e->getModeSelector().getNumItems(), 3);
    const char* names[] = { "NoSmoothing", "Linear Ramp", "Low Pass" };

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (e->getModeSelector().getItemText (i), juce::String (names[i]));

    const auto before = rig.network->getValueTree().toXmlString();
    // A transaction of its own makes the undo below take back the mode change and nothing earlier.
    view.undoManager->beginNewTransaction();
    // The synchronous notification runs the change before the next line reads the tree.
    e->getModeSelector().setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (rig.modeTree()["Value"].toString(), juce::String ("Low Pass"));
    EXPECT_EQ (rig.smoother->getModeIndex(), 2);

    view.undoManager->undo();
    EXPECT_EQ (rig.smoother->getModeIndex(), 1);
    // Comparing the whole network's XML shows that the undo leaves no other trace in the tree.
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);

    // a name that is none of the three ramps linearly
    rig.modeTree().setProperty ("Value", "Wobble", nullptr);
    EXPECT_EQ (rig.smoother->getModeIndex(), 1);
    // The rig owns the editor, so the editor leaves the view before the view goes out of scope.
    view.removeChildComponent (e);
}

TEST (SmootherEditor, EveryFormOfTheNodeShowsIt)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        // Four forms in all: mono and poly, each scaled and unscaled.
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));

        for (auto id : { "smoothed_parameter", "smoothed_parameter_unscaled" })
        {
            auto* n = network->createFromValueTree (true, nettest::makeNode (juce::String ("control.") + id, id), true);
            ASSERT_NE (n, nullptr) << id;
            // A node of another type leaves the pointer empty, so the expectation fails instead of
            // the test crashing.
            std::unique_ptr<juce::Component> c (dynamic_cast<WrapperNode*> (n) != nullptr ? dynamic_cast<WrapperNode*> (n)->makeExtraComponent() : nullptr);
            EXPECT_NE (dynamic_cast<smoothers::dynamic_base::editor*> (c.get()), nullptr) << id << (poly ? " poly" : "");
        }
    }
}
