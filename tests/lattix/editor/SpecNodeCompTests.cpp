/*
 * Builds a one-node network around a specs node, prepares it at a known rate and block size, and
 * checks the report text and the painting of the node's component. The rig holds everything the
 * component reads, so it has to outlive the component in each test.
 */
#include "lattix/editor/ContainerComponent.h"
#include "lattix/editor/SpecNodeComp.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace spec_node_comp_tests
{
struct SpecCompRig
{
    explicit SpecCompRig (int numChannels)
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("analyse.specs", "s") })));
        // The cast gives null if the node is absent or of another type, which is why the tests
        // assert on it before use.
        node = dynamic_cast<analyse::SpecNode*> (network->findNodeById ("s"));
        network->setChannelCount (numChannels);
        network->prepareToPlay (44100.0, 512);
    }

    // Members are destroyed in reverse order, so declaring this first keeps JUCE initialised until
    // the holder is gone.
    const juce::ScopedJuceInitialiser_GUI gui;
    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    analyse::SpecNode* node = nullptr;
};
} // namespace spec_node_comp_tests

using namespace spec_node_comp_tests;

TEST (SpecNodeComp, ReportsChannelsRateBlockMidiPolyphonyAndValues)
{
    SpecCompRig rig (2);
    ASSERT_NE (rig.node, nullptr);

    auto comp = createComponentForNode (rig.node);
    auto* spec = dynamic_cast<analyse::SpecNode::Comp*> (comp.get());
    ASSERT_NE (spec, nullptr) << "the graph shows the specs node with its report";

    EXPECT_EQ (spec->createReport().getText(),
               juce::String ("Channel Amount: 2\nSamplerate: 44100 | Block Size: 512\nMIDI: false |Polyphony: false\nValues: [ 0, 0 ]\n"));

    // labels in the bold face, values in Consolas
    const auto report = spec->createReport();
    // Guards the indexed reads below: attribute 0 is the first label and attribute 1 its value.
    ASSERT_GE (report.getNumAttributes(), 2);
    EXPECT_EQ (report.getAttribute (0).colour, juce::Colour (0x99FFFFFF));
    EXPECT_EQ (report.getAttribute (1).colour, juce::Colour (0xE5FFFFFF));
    EXPECT_EQ (report.getAttribute (1).font.getTypefaceName(), juce::String ("Consolas"));
}

TEST (SpecNodeComp, ShowsEmptyBracketsWithoutChannelsAndPaintsItsDarkTextBox)
{
    SpecCompRig rig (0);
    ASSERT_NE (rig.node, nullptr);
    analyse::SpecNode::Comp comp (rig.node, nullptr);
    EXPECT_TRUE (comp.createReport().getText().endsWith ("Values: [  ]\n"));

    comp.setSize (256, 150);
    // 256 less 10 on both sides gives 236, and 150 less 34 above and 10 below gives 106. The box
    // thus ends at x 246 and y 140, which puts (240, 135) inside it and (5, 100) outside.
    EXPECT_EQ (comp.getTextBox(), juce::Rectangle<int> (10, 34, 236, 106));

    juce::Image img (juce::Image::ARGB, 256, 150, true);
    {
        juce::Graphics g (img);
        comp.paint (g);
    }

    EXPECT_EQ (img.getPixelAt (5, 100), juce::Colour (0xff353535)) << "the node box outside the text box";
    EXPECT_EQ (img.getPixelAt (240, 135), juce::Colour (0xff262626)) << "the dark text box";
}
