/*
 * Builds real nodes in a network and checks the wrapper that stacks a node's editor above its
 * output list. The tests cover the layout, the unpainted gap between the two, and the reference to
 * the node's object, which has to become null when the node is deleted. The rig makes the network,
 * the node and the editor in that order, and each test casts the editor to the exact wrapper type
 * it expects.
 */
#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/BranchCable.h"
#include "lattix/nodes/control/BranchEditor.h"
#include "lattix/nodes/control/XFader.h"
#include "lattix/nodes/control/XFaderEditor.h"
#include "lattix/nodes/editors/MultiOutputWrapper.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace multi_output_wrapper_tests
{
/** A node in a network, with the editor its creator makes. */
struct WrappedEditorRig
{
    explicit WrappedEditorRig (const char* path)
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode (path, "n") })));
        node = dynamic_cast<WrapperNode*> (network->findNodeById ("n"));
        // A missing node leaves the editor null, which the tests catch when their cast gives null.
        editor.reset (node != nullptr ? node->makeExtraComponent() : nullptr);
    }

    // Members are destroyed in reverse order: the editor goes first, then the holder with its
    // network, and the GUI initialiser last.
    const juce::ScopedJuceInitialiser_GUI gui;
    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    WrapperNode* node = nullptr;
    std::unique_ptr<juce::Component> editor;
};

using BranchWrapper = parameter::ui::multi_output_wrapper<control::branch_base<parameter::dynamic_list>, control::branch_editor>;
using XFaderWrapper = parameter::ui::multi_output_wrapper<control::xfader<parameter::dynamic_list, faders::dynamic>, control::xfader_editor>;
} // namespace multi_output_wrapper_tests

using namespace multi_output_wrapper_tests;

TEST (MultiOutputWrapper, PutsTheOutputListTenPixelsBelowTheNodesEditor)
{
    // the wrapper is 90 pixels taller than the editor: a 10-pixel gap, then 80 for the list
    auto check = [] (juce::Component* c, juce::Component& inner, juce::Component& list, juce::Rectangle<int> innerBounds, const char* path)
    {
        // For the 512 x 20 branch editor this gives a wrapper of 512 x 110 with the list at y =
        // 30; for the 200 x 120 fader editor, 200 x 210 with the list at y = 130.
        const auto w = innerBounds.getWidth(), h = innerBounds.getHeight();
        EXPECT_EQ (inner.getBounds(), innerBounds) << path;
        EXPECT_EQ (c->getBounds(), juce::Rectangle<int> (0, 0, w, h + 90)) << path;
        EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (0, h + 10, w, 80)) << path;
        EXPECT_TRUE (inner.isVisible() && list.isVisible()) << path;
    };

    {
        WrappedEditorRig rig ("control.branch_cable");
        auto* w = dynamic_cast<BranchWrapper*> (rig.editor.get());
        ASSERT_NE (w, nullptr);
        // The wrapper has to refer to the node's own object, not to a copy.
        EXPECT_EQ (w->getObject(), rig.node->getEditedObjectPtr());
        check (w, w->getEditor(), w->getOutputListEditor(), { 0, 0, 512, 20 }, "branch_cable");
    }

    {
        WrappedEditorRig rig ("control.xfader");
        auto* w = dynamic_cast<XFaderWrapper*> (rig.editor.get());
        ASSERT_NE (w, nullptr);
        EXPECT_NE (w->getObject(), nullptr);
        check (w, w->getEditor(), w->getOutputListEditor(), { 0, 0, 200, 120 }, "xfader");

        // a shorter wrapper keeps the editor's height first, then the gap, then the list
        w->setSize (200, 125);
        // Of the 125 pixels the editor takes 120 and the gap gets the remaining 5, so the list
        // starts at 125 with no height. Neither part reaches past the wrapper.
        EXPECT_EQ (w->getEditor().getBounds(), juce::Rectangle<int> (0, 0, 200, 120));
        EXPECT_EQ (w->getOutputListEditor().getBounds(), juce::Rectangle<int> (0, 125, 200, 0));
    }
}

namespace multi_output_wrapper_tests
{
/** An output list that fills its area, so that a painted wrapper shows where it lies. */
struct FilledList  : public juce::Component
{
    void paint (juce::Graphics& g) override     { g.fillAll (juce::Colours::red); }
};

juce::Component* createFilledList (parameter::dynamic_list*, orvo::PooledUIUpdater*)
{
    return new FilledList();
}
} // namespace multi_output_wrapper_tests

TEST (MultiOutputWrapper, PaintsNothingInTheGapAboveTheOutputList)
{
    // The list is created while the rig builds the editor, so the creator must be in place before
    // that. It is removed again straight afterwards, ahead of the ASSERT lines, which could leave
    // the test early and keep it installed for others.
    LattixExtraComponentBase::setOutputListEditorCreator (createFilledList);
    WrappedEditorRig rig ("control.xfader");
    LattixExtraComponentBase::setOutputListEditorCreator (nullptr);

    auto* w = dynamic_cast<XFaderWrapper*> (rig.editor.get());
    ASSERT_NE (w, nullptr);
    // The rows read below are fixed numbers that hold only for this size, so the test stops here
    // if it differs.
    ASSERT_EQ (w->getBounds(), juce::Rectangle<int> (0, 0, 200, 210));

    juce::Image img (juce::Image::ARGB, w->getWidth(), w->getHeight(), true);
    {
        // The graphics context is closed before any pixel is read, so that drawing has finished.
        juce::Graphics g (img);
        w->paintEntireComponent (g, false);
    }

    // Samples both edges and the middle. Rows 120 to 129 are the whole gap, and 130 and 209 are
    // the first and last rows of the list.
    for (int x : { 0, 100, 199 })
    {
        for (int y = 120; y < 130; ++y)
            EXPECT_EQ (img.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y << ": the gap";

        for (int y : { 130, 170, 209 })
            EXPECT_EQ (img.getPixelAt (x, y), juce::Colours::red) << x << ", " << y << ": the list";
    }
}

TEST (MultiOutputWrapper, LetsGoOfADeletedNodeAndGivesAWrongObjectAnEmptyReference)
{
    WrappedEditorRig rig ("control.branch_cable");
    auto* w = dynamic_cast<BranchWrapper*> (rig.editor.get());
    ASSERT_NE (w, nullptr);
    ASSERT_NE (w->getObject(), nullptr);

    // the editor outlives its network
    auto editor = std::move (rig.editor);
    // Deletes the node while the local pointer keeps the wrapper alive, so w is still valid and
    // only its object reference turns null.
    rig.holder.clearAllNetworks();
    EXPECT_EQ (w->getObject(), nullptr);
    // Destroys the editor with its node already gone, so its destructor has to cope with a null
    // object.
    editor.reset();

    // an object of another kind
    control::xfader<parameter::dynamic_list, faders::dynamic> fader;
    // Going through the common base makes this a runtime check. The fader is not a branch_base, so
    // the cast gives null and the wrapper is built on a null object, which its constructor must
    // accept.
    BranchWrapper wrongKind (dynamic_cast<control::branch_base<parameter::dynamic_list>*> (static_cast<mothernode*> (&fader)), nullptr);
    EXPECT_EQ (wrongKind.getObject(), nullptr);
}
