#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/FileAnalyserEditor.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace file_analyser_editor_tests
{
/** The view a node editor sits in: a parameter source with the node's tree and undo manager. */
struct AnalyserNodeView  : public juce::Component,
                           public ParameterSourceObject
{
    juce::ValueTree getValueTree() const override               { return tree; }
    juce::UndoManager* getUndoManager() const override          { return undoManager; }
    NodeSpecs getCurrentSpecs() const override                  { return {}; }
    double getParameterValue (int) const override               { return 0.0; }
    ParameterRange getParameterRange (int) const override       { return {}; }

    juce::ValueTree tree;
    juce::UndoManager* undoManager = nullptr;
};
} // namespace file_analyser_editor_tests

using namespace file_analyser_editor_tests;

TEST (FileAnalyserEditor, ItsModeBoxSitsAboveTheAudioFileSlotAndSwitchesTheModeUndoably)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("control.file_analyser", "f") })));
    network->setUndoEnabled (true);
    auto* node = dynamic_cast<WrapperNode*> (network->findNodeById ("f"));
    ASSERT_NE (node, nullptr);

    std::unique_ptr<juce::Component> component (node->makeExtraComponent());
    auto* e = dynamic_cast<file_analysers::dynamic::editor*> (component.get());
    ASSERT_NE (e, nullptr);

    // the mode box on top, the audio file slot's editor (with the output's handle) below
    EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 500, 128));
    EXPECT_EQ (e->getModeSelector().getBounds(), juce::Rectangle<int> (0, 0, 500, 28));
    EXPECT_EQ (e->getSlotEditor().getBounds(), juce::Rectangle<int> (0, 28, 500, 100));
    EXPECT_EQ (e->getSlotEditor().getExternalButton().getName(), juce::String ("AudioFile"));
    ASSERT_NE (e->getDragHandle(), nullptr);
    EXPECT_EQ (e->getDragHandle()->getParentComponent(), &e->getSlotEditor());
    EXPECT_EQ (e->getDragHandle()->getBounds(), juce::Rectangle<int> (30, 74, 440, 24)) << "the slot editor's handle row";
    EXPECT_EQ (e->getSlotEditor().getExternalButton().getBounds(), juce::Rectangle<int> (475, 75, 22, 22));
    EXPECT_EQ (e->getModeSelector().getNumItems(), 0) << "filled inside a node view";

    AnalyserNodeView view;
    view.tree = node->getValueTree();
    view.undoManager = node->getUndoManager();
    ASSERT_NE (view.undoManager, nullptr);
    view.addAndMakeVisible (*e);

    ASSERT_EQ (e->getModeSelector().getNumItems(), 3);
    const char* names[] = { "Peak", "Pitch", "Length" };

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (e->getModeSelector().getItemText (i), juce::String (names[i]));

    auto modeTree = node->getPropertyTree().getChildWithProperty ("ID", "Mode");
    const auto before = network->getValueTree().toXmlString();
    view.undoManager->beginNewTransaction();
    e->getModeSelector().setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (modeTree["Value"].toString(), juce::String ("Length"));

    view.undoManager->undo();
    EXPECT_EQ (network->getValueTree().toXmlString(), before);

    // and it paints the box (the handle draws once the graph gives it its node)
    juce::Image img (juce::Image::ARGB, e->getWidth(), e->getHeight(), true);
    {
        juce::Graphics g (img);
        e->paintEntireComponent (g, false);
    }

    const auto box = e->getModeSelector().getBounds();
    int drawn = 0;

    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            drawn += img.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    EXPECT_GT (drawn, box.getWidth());

    view.removeChildComponent (e);
}
