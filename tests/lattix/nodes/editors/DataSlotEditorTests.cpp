#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/editors/DataSlotEditor.h"
#include "lattix/nodes/editors/ExtraDragWrapper.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;
using lattix::data::ui::DataSlotEditor;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace data_slot_editor_tests
{
struct SlotEditorRig
{
    explicit SlotEditorRig (const juce::String& path)
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode (path, "n") })));
        network->setUndoEnabled (true);
        node = dynamic_cast<WrapperNode*> (network->findNodeById ("n"));
        component.reset (node != nullptr ? node->makeExtraComponent() : nullptr);
        // the sliderbank stacks its slot editor above its output list
        editor = findWrappedEditor<DataSlotEditor> (component.get());
    }

    data::pimpl::dynamic_base* slot() const     { return static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot()); }

    const juce::ScopedJuceInitialiser_GUI gui;
    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    WrapperNode* node = nullptr;
    std::unique_ptr<juce::Component> component;
    DataSlotEditor* editor = nullptr;
};
} // namespace data_slot_editor_tests

using namespace data_slot_editor_tests;

TEST (DataSlotEditor, EachDataNodeShowsTheEditorOfItsSlotsObject)
{
    struct Case { const char* path; bool handle; };

    for (auto c : { Case { "control.cable_pack", true }, Case { "control.clone_pack", true }, Case { "control.cable_table", true },
                    Case { "control.sliderbank", false }, Case { "control.pack_resizer", false }, Case { "control.pack3_writer", false },
                    Case { "core.granulator", false }, Case { "core.stretch_player", false } })
    {
        SlotEditorRig rig (c.path);
        ASSERT_NE (rig.editor, nullptr) << c.path;
        ASSERT_NE (rig.slot(), nullptr) << c.path;
        ASSERT_NE (rig.editor->getDataEditor(), nullptr) << c.path << ": the embedded object's editor";
        EXPECT_EQ (rig.editor->getDragHandle() != nullptr, c.handle) << c.path;

        // the data editor fills what the top row and the handle leave
        const auto row = DataSlotEditor::rowHeight;
        const auto handle = c.handle ? DataSlotEditor::handleHeight : 0;
        EXPECT_EQ (rig.editor->getDataEditor()->getY(), row) << c.path;
        EXPECT_EQ (rig.editor->getDataEditor()->getBottom(), rig.editor->getHeight() - handle) << c.path;
        EXPECT_FALSE (rig.editor->getExternalButton().getToggleState()) << c.path << ": embedded";
        EXPECT_EQ (rig.editor->getSlotSelector().getText(), juce::String ("Embedded")) << c.path;
    }
}

TEST (DataSlotEditor, ChoosingAnIndexWritesItUndoablyAndLightsTheButton)
{
    SlotEditorRig rig ("control.cable_pack");
    ASSERT_NE (rig.editor, nullptr);
    auto tree = rig.slot()->getDataTree();
    auto* um = rig.node->getUndoManager();
    ASSERT_NE (um, nullptr);
    um->beginNewTransaction();

    rig.editor->getSlotSelector().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ ((int) tree["Index"], 1);
    EXPECT_TRUE (rig.editor->getExternalButton().getToggleState());

    um->undo();
    EXPECT_EQ ((int) tree.getProperty ("Index", -1), -1);
    rig.editor->timerCallback();
    EXPECT_FALSE (rig.editor->getExternalButton().getToggleState());
}

TEST (DataSlotEditor, ASlotWithoutADataObjectShowsOnlyItsControlsAtTheDefaultSize)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    DataSlotEditor withHandle (nullptr, nullptr, true);
    EXPECT_EQ (withHandle.getBounds(), juce::Rectangle<int> (0, 0, 512, 130));
    EXPECT_EQ (withHandle.getDataEditor(), nullptr);
    ASSERT_NE (withHandle.getDragHandle(), nullptr);
    EXPECT_TRUE (withHandle.getDragHandle()->isVisible());

    DataSlotEditor plain (nullptr, nullptr, false);
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (0, 0, 512, 130));
    EXPECT_EQ (plain.getDragHandle(), nullptr);
    EXPECT_TRUE (plain.getExternalButton().isVisible());
}
