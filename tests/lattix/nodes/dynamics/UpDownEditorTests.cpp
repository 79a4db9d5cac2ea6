/*
 * Tests the compressor's editor on a node inside a prepared network: first its fixed layout, then
 * its peak meter. The meter test fills the display buffer's read side by hand and calls the timer
 * callback directly, so neither audio processing nor a running message loop is needed.
 */
#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/dynamics/UpDownEditor.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace updown_editor_tests
{
// Builds the network, prepares it and then asks the node for its editor. If the node isn't found
// or the component has another type, the editor stays null, so tests assert on it before use.
struct UpDownRig
{
    UpDownRig()
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("dynamics.updown_comp", "u") })));
        node = dynamic_cast<WrapperNode*> (network->findNodeById ("u"));
        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 512);

        if (node != nullptr)
        {
            editor.reset (dynamic_cast<dynamics::updown_editor*> (node->makeExtraComponent()));
            slot = static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot());
        }
    }

    juce::AudioSampleBuffer& readBuffer()      { return slot->getDisplayBuffer (0)->getReadBuffer(); }

    // Members are destroyed in reverse order: the editor goes first, then the holder with the
    // network, and JUCE's GUI setup last.
    const juce::ScopedJuceInitialiser_GUI gui;
    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    WrapperNode* node = nullptr;
    data::pimpl::dynamic_base* slot = nullptr;
    std::unique_ptr<dynamics::updown_editor> editor;
};
} // namespace updown_editor_tests

using namespace updown_editor_tests;

TEST (UpDownEditor, LaysOutHandleCurveAndMeterColumn)
{
    UpDownRig rig;
    ASSERT_NE (rig.editor, nullptr) << "the editor table makes it for the node's display slot";
    EXPECT_EQ (rig.editor->getBounds(), juce::Rectangle<int> (0, 0, 358, 330));
    EXPECT_EQ (rig.editor->getDragHandle().getBounds(), juce::Rectangle<int> (0, 302, 358, 28));
    // The curve is a square of 282, the 302 above the handle less a margin of 10 at top and
    // bottom. It ends at x = 320, 2 pixels before the meter.
    EXPECT_EQ (rig.editor->getCurveView().getBounds(), juce::Rectangle<int> (38, 10, 282, 282));
    EXPECT_EQ (rig.editor->getMeterArea(), juce::Rectangle<float> (322, 10, 18, 282));
}

TEST (UpDownEditor, TheMeterJumpsToThePeakAndDecaysWhileTheBufferIsClear)
{
    UpDownRig rig;
    ASSERT_NE (rig.editor, nullptr);
    ASSERT_NE (rig.slot, nullptr);
    // the interface's copy of the ring buffer, as a read would leave it
    auto& b = rig.readBuffer();
    b.setSize (1, 2048);

    b.clear();
    // A negative sample shows that the meter uses the magnitude, not just the maximum.
    b.setSample (0, 3, -0.5f);
    rig.editor->timerCallback();
    EXPECT_FLOAT_EQ (rig.editor->getPeak(), 0.5f) << "the larger magnitude of minimum and maximum";

    b.clear();
    rig.editor->timerCallback();
    EXPECT_FLOAT_EQ (rig.editor->getPeak(), 0.5f * 0.97f);
    rig.editor->timerCallback();
    EXPECT_FLOAT_EQ (rig.editor->getPeak(), 0.5f * 0.97f * 0.97f);

    // the white part grows down from the top of the black column
    juce::Image img (juce::Image::ARGB, 358, 330, true);
    {
        juce::Graphics g (img);
        rig.editor->paint (g);
    }

    const auto m = rig.editor->getMeterArea();
    // The peak is now about 0.470, so 282 * 0.470 gives 132 white rows. The probes at y = 12 and y
    // = 146 keep clear of the edges, where rounding could blend the colours.
    const auto whiteRows = (int) (m.getHeight() * rig.editor->getPeak());
    EXPECT_EQ (img.getPixelAt ((int) m.getCentreX(), (int) m.getY() + 2), juce::Colours::white);
    EXPECT_EQ (img.getPixelAt ((int) m.getCentreX(), (int) m.getY() + whiteRows + 4), juce::Colours::black);
}
