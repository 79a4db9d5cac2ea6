#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/FileAnalyserEditor.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

TEST (FileAnalyserEditor, ShowsTheModeAboveTheAudioFileWithItsHandleAndWritesTheMode)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("control.file_analyser", "f") })));
    network->setUndoEnabled (true);
    auto* node = dynamic_cast<WrapperNode*> (network->findNodeById ("f"));
    ASSERT_NE (node, nullptr);

    std::unique_ptr<juce::Component> c (node->makeExtraComponent());
    auto* e = dynamic_cast<file_analysers::dynamic::editor*> (c.get());
    ASSERT_NE (e, nullptr);

    // 500 x 128: the mode in the top 28 pixels, the audio file below with the output's handle
    EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 500, 128));
    EXPECT_EQ (e->getModeSelector().getBounds(), juce::Rectangle<int> (0, 0, 500, 28));
    auto& slot = e->getSlotEditor();
    EXPECT_EQ (slot.getBounds(), juce::Rectangle<int> (0, 28, 500, 100));
    EXPECT_NE (slot.getEditor(), nullptr);
    ASSERT_NE (slot.getDragger(), nullptr);
    EXPECT_TRUE (slot.getLocalBounds().contains (slot.getDragger()->getBounds()));

    // a slot editor that sizes itself anew is put back in its place
    slot.setSize (512, 130);
    EXPECT_EQ (slot.getBounds(), juce::Rectangle<int> (0, 28, 500, 100));

    // bound to the node, the box offers the three modes and stores a choice undoably
    e->initialise (node);
    auto& modes = e->getModeSelector();
    ASSERT_EQ (modes.getNumItems(), 3);
    EXPECT_EQ (modes.getItemText (0), "Peak");
    EXPECT_EQ (modes.getItemText (1), "Pitch");
    EXPECT_EQ (modes.getItemText (2), "Length");

    auto modeValue = [node] { return node->getPropertyTree().getChildWithProperty ("ID", "Mode")["Value"].toString(); };
    const auto before = modeValue();
    network->getUndoManager()->beginNewTransaction();
    modes.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (modeValue(), "Length");
    network->getUndoManager()->undo();
    EXPECT_EQ (modeValue(), before);

    // and paints: the mode row and the file's area below it
    juce::Image img (juce::Image::ARGB, 500, 128, true);
    {
        juce::Graphics g (img);
        e->paintEntireComponent (g, false);
    }

    auto paintedIn = [&img] (juce::Rectangle<int> r)
    {
        int n = 0;

        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                n += img.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        return n;
    };

    EXPECT_GT (paintedIn ({ 0, 0, 500, 28 }), 500);
    EXPECT_GT (paintedIn ({ 0, 28, 500, 100 }), 500);
}
