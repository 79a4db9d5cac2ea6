#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/SliderbankEditor.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace sliderbank_editor_tests
{
/** An output list that fills its area, so that a painted editor shows where it lies. */
struct FilledList  : public juce::Component
{
    void paint (juce::Graphics& g) override     { g.fillAll (juce::Colours::red); }
};

juce::Component* createFilledList (parameter::dynamic_list*, orvo::PooledUIUpdater*)
{
    return new FilledList();
}

/** A sliderbank in a network, with the editor its creator makes. */
struct SliderbankEditorRig
{
    SliderbankEditorRig()
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("control.sliderbank", "n") })));

        if (auto* node = dynamic_cast<WrapperNode*> (network->findNodeById ("n")))
            component.reset (node->makeExtraComponent());

        editor = dynamic_cast<control::sliderbank_editor*> (component.get());
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    std::unique_ptr<juce::Component> component;
    control::sliderbank_editor* editor = nullptr;
};
} // namespace sliderbank_editor_tests

using namespace sliderbank_editor_tests;

TEST (SliderbankEditor, PutsThePackInTheTop130PixelsAndTheOutputListBelow)
{
    SliderbankEditorRig rig;
    auto* e = rig.editor;
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 256, 200));

    // the slot editor shows the node's own pack, without a handle: the outputs are the sources
    auto& slot = e->getSlotEditor();
    auto& list = e->getOutputListEditor();
    ASSERT_NE (slot.getDataEditor(), nullptr);
    EXPECT_EQ (slot.getDragHandle(), nullptr);
    EXPECT_EQ (slot.getBounds(), juce::Rectangle<int> (0, 0, 256, 130));
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (0, 130, 256, 70));

    // a slot editor that sizes itself anew (a new pack) is put back in its place
    slot.setSize (512, 130);
    EXPECT_EQ (slot.getBounds(), juce::Rectangle<int> (0, 0, 256, 130));
    EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 256, 200));

    // a lower editor gives the pack at most its whole height
    struct Case { int height; juce::Rectangle<int> pack, outputs; };
    const Case cases[] = {
        { 300, { 0, 0, 256, 130 }, { 0, 130, 256, 170 } },
        { 100, { 0, 0, 256, 100 }, { 0, 100, 256, 0 } },
    };

    for (const auto& c : cases)
    {
        e->setSize (256, c.height);
        EXPECT_EQ (slot.getBounds(), c.pack) << c.height;
        EXPECT_EQ (list.getBounds(), c.outputs) << c.height;
    }
}

TEST (SliderbankEditor, PaintsThePackAboveTheOutputList)
{
    LattixExtraComponentBase::setOutputListEditorCreator (createFilledList);
    SliderbankEditorRig rig;
    LattixExtraComponentBase::setOutputListEditorCreator (nullptr);
    ASSERT_NE (rig.editor, nullptr);

    auto& e = *rig.editor;
    juce::Image img (juce::Image::ARGB, 256, 200, true);
    {
        juce::Graphics g (img);
        e.paintEntireComponent (g, false);
    }

    // the list fills the rows below the pack, across the editor's whole width
    for (int x : { 0, 128, 255 })
        for (int y : { 130, 165, 199 })
            EXPECT_EQ (img.getPixelAt (x, y), juce::Colours::red) << x << ", " << y;

    // the pack paints the rows above it and nothing of the list shows there
    int packPixels = 0, listPixels = 0;

    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 256; ++x)
        {
            const auto p = img.getPixelAt (x, y);
            listPixels += p == juce::Colours::red ? 1 : 0;
            packPixels += p.getAlpha() > 0 ? 1 : 0;
        }

    EXPECT_EQ (listPixels, 0);
    EXPECT_GT (packPixels, 0);
}
