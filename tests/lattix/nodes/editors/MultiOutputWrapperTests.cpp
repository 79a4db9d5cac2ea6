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
        editor.reset (node != nullptr ? node->makeExtraComponent() : nullptr);
    }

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

TEST (MultiOutputWrapper, StacksTheNodesEditorAboveA90PixelOutputList)
{
    auto check = [] (juce::Component* c, juce::Component& inner, juce::Component& list, juce::Rectangle<int> innerBounds, const char* path)
    {
        EXPECT_EQ (inner.getBounds(), innerBounds) << path;
        EXPECT_EQ (c->getBounds(), juce::Rectangle<int> (0, 0, innerBounds.getWidth(), innerBounds.getHeight() + 90)) << path;
        EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (0, innerBounds.getHeight(), innerBounds.getWidth(), 90)) << path;
        EXPECT_TRUE (inner.isVisible() && list.isVisible()) << path;
    };

    {
        WrappedEditorRig rig ("control.branch_cable");
        auto* w = dynamic_cast<BranchWrapper*> (rig.editor.get());
        ASSERT_NE (w, nullptr);
        EXPECT_EQ (w->getObject(), rig.node->getEditedObjectPtr());
        check (w, w->getEditor(), w->getOutputListEditor(), { 0, 0, 512, 20 }, "branch_cable");
    }

    {
        WrappedEditorRig rig ("control.xfader");
        auto* w = dynamic_cast<XFaderWrapper*> (rig.editor.get());
        ASSERT_NE (w, nullptr);
        EXPECT_NE (w->getObject(), nullptr);
        check (w, w->getEditor(), w->getOutputListEditor(), { 0, 0, 200, 120 }, "xfader");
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
    rig.holder.clearAllNetworks();
    EXPECT_EQ (w->getObject(), nullptr);
    editor.reset();

    // an object of another kind
    control::xfader<parameter::dynamic_list, faders::dynamic> fader;
    BranchWrapper wrongKind (dynamic_cast<control::branch_base<parameter::dynamic_list>*> (static_cast<mothernode*> (&fader)), nullptr);
    EXPECT_EQ (wrongKind.getObject(), nullptr);
}
