/*
 * Drives the connection list editor of a multi-output node without a window: the add and delete
 * buttons, the layout of the drag handles, the list of all connections, and the conversion of a
 * connection into a pair of local cable nodes. ListRig owns the network, the node and the editor,
 * and its helpers change the node and then tick the updater by hand, because the handles follow
 * the output count only at a tick. The connection rows follow changes of the value tree through
 * the message loop instead, so those tests run the loop before they look at the rows again.
 */
#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/core/LocalCableConversion.h"
#include "lattix/editor/DynamicListEditor.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestModulationNodes.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;
using Editor = parameter::ui::dynamic_list_editor;

namespace
{
/** A multi-output node in a chain with two gains, undo on, and its connection list editor. */
struct ListRig
{
    ListRig()
    {
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
            nettest::makeLinearGain ("g1"), nettest::makeLinearGain ("g2") })));
        network->setUndoEnabled (true);
        node = nettest::addNode<nettest::TestMultiOutputNode> (*network, *dynamic_cast<NodeContainer*> (network->getRootNode()),
                                                               makeNode ("test.multi", "multi"));
        editor = std::make_unique<Editor> (&node->outputs, &updater);
        editor->setSize (200, 80);
    }

    // The editor is deleted while the node and the updater it was given still exist, and the
    // message loop then runs whatever is pending before the network goes.
    ~ListRig()
    {
        editor = nullptr;
        orvo::testing::runMessageLoopFor (30);
    }

    int count() const   { return node->outputs.getNumOutputs(); }

    // The new transaction after the change separates it from whatever the test does next, so a
    // later undo takes back only that step. The tick lets the editor rebuild its handles for the
    // new count.
    void setCount (int n)
    {
        node->setNodePropertyValue ("NumParameters", n);
        network->getUndoManager()->beginNewTransaction();
        updater.timerCallback();
    }

    void click (const char* name)
    {
        editor->buttonClicked (&editor->getButton (name));
        updater.timerCallback();
    }

    // Appends to the output's connection tree without an undo manager, so the connection belongs
    // to the setup and no undo removes it. The returned tree lets a test check whether it still
    // has a parent.
    juce::ValueTree connect (int output, const char* target)
    {
        auto connections = node->outputs.getConnectionsTree (node->outputs.getOutput (output)->switchTarget);
        juce::ValueTree c ("Connection");
        c.setProperty ("NodeId", target, nullptr);
        c.setProperty ("ParameterId", "Gain", nullptr);
        connections.appendChild (c, nullptr);
        return c;
    }

    // Declared first and therefore destroyed last, after the network and the editor that uses it.
    orvo::PooledUIUpdater updater { false };
    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    nettest::TestMultiOutputNode* node = nullptr;
    std::unique_ptr<Editor> editor;
};
} // namespace

TEST (DynamicListEditor, AddAndDeleteStopAtEightAndZeroOutputs)
{
    ListRig r;
    // Starting at 7, the first click reaches the upper limit of 8 and the second must change
    // nothing. The lower limit is approached the same way, from 1.
    r.setCount (7);
    ASSERT_EQ (r.count(), 7);
    EXPECT_EQ (r.editor->getNumDragComponents(), 7);

    r.click ("add");
    EXPECT_EQ (r.count(), 8);
    r.click ("add");
    EXPECT_EQ (r.count(), 8);

    r.setCount (1);
    r.click ("delete");
    EXPECT_EQ (r.count(), 0);
    r.click ("delete");
    EXPECT_EQ (r.count(), 0);
    EXPECT_EQ (r.editor->getNumDragComponents(), 0);
}

TEST (DynamicListEditor, UndoingTheCountRebuildsTheHandlesAtTheNextTick)
{
    ListRig r;
    r.setCount (2);
    r.click ("add");
    ASSERT_EQ (r.editor->getNumDragComponents(), 3);

    // The undo reverts the count at once but leaves the three handles in place; only the tick
    // brings them down to two.
    r.network->getUndoManager()->undo();
    EXPECT_EQ (r.editor->getNumDragComponents(), 3);
    r.updater.timerCallback();
    EXPECT_EQ (r.editor->getNumDragComponents(), 2);
}

TEST (DynamicListEditor, LaysOutTheButtonRowAndSharesTheRestAmongTheHandles)
{
    ListRig r;
    r.setCount (2);

    // Each button is 18 wide with 4 pixels between neighbours, so the left edges step by 22: 2,
    // 24, 46.
    EXPECT_EQ (r.editor->getButton ("add").getBounds(), juce::Rectangle<int> (2, 7, 18, 18));
    EXPECT_EQ (r.editor->getButton ("delete").getBounds(), juce::Rectangle<int> (24, 7, 18, 18));
    EXPECT_EQ (r.editor->getButton ("edit").getBounds(), juce::Rectangle<int> (46, 7, 18, 18));

    // 80 high: 5 + 22 + 5 off the top and 10 off the bottom leave 38 rows for the handles.
    EXPECT_EQ (r.editor->getDragComponent (0)->getBounds(), juce::Rectangle<int> (0, 32, 100, 38));
    EXPECT_EQ (r.editor->getDragComponent (1)->getBounds(), juce::Rectangle<int> (100, 32, 100, 38));
}

TEST (DynamicListEditor, HandleLabelsGoRightOfTheIconWhenWideAndBelowWhenTall)
{
    ListRig r;
    r.setCount (1);
    auto* d = r.editor->getDragComponent (0);

    d->setSize (100, 40);
    EXPECT_EQ (d->getIconArea(), juce::Rectangle<float> (10.0f, 10.0f, 20.0f, 20.0f));
    EXPECT_EQ (d->getLabelArea(), juce::Rectangle<float> (40.0f, 10.0f, 50.0f, 20.0f));
    // The horizontal offset runs from the middle of the handle to the middle of the icon, 20 - 50
    // = -30. The vertical one is measured from the bottom edge and lifted by 3 more: 20 - 40 - 3 =
    // -23.
    EXPECT_DOUBLE_EQ ((double) d->getProperties()["circleOffsetX"], 20.0 - 50.0);
    EXPECT_DOUBLE_EQ ((double) d->getProperties()["circleOffsetY"], 20.0 - 40.0 - 3.0);

    // Taller than wide, the icon is centred in the height, from 30 to 50, and the label starts 6
    // pixels below it at 56.
    d->setSize (30, 80);
    EXPECT_EQ (d->getIconArea(), juce::Rectangle<float> (5.0f, 30.0f, 20.0f, 20.0f));
    EXPECT_EQ (d->getLabelArea(), juce::Rectangle<float> (5.0f, 56.0f, 20.0f, 20.0f));
    EXPECT_EQ (d->textFunction (0), "1");

    // The function receives the index counted from zero, while the default text counts from one.
    // The same handle is read after the tick, so a tick with an unchanged count has to keep the
    // handle objects.
    r.editor->outputTextFunctions.add ([] (int i) { return "out" + juce::String (i); });
    r.updater.timerCallback();
    EXPECT_EQ (d->textFunction (0), "out0");
}

TEST (DynamicListEditor, TheListOfAllConnectionsKeepsOnlyConnectedOutputs)
{
    ListRig r;
    r.setCount (3);

    Editor::MultiConnectionEditor none (&r.node->outputs);
    EXPECT_EQ (none.getWidth(), 0);
    EXPECT_EQ (none.getNumEditors(), 0);

    r.connect (0, "g1");
    r.connect (2, "g1");
    r.connect (2, "g2");

    Editor::MultiConnectionEditor some (&r.node->outputs);
    // The second output has no connection and gets no editor. The two connections of the third
    // share one, which makes two columns of 416 pixels rather than three.
    EXPECT_EQ (some.getNumEditors(), 2);
    EXPECT_EQ (some.getWidth(), 2 * 416);
    EXPECT_EQ (some.getHeight(), 48);
    EXPECT_EQ (some.getName(), "Edit Connections");
}

TEST (DynamicListEditor, DeletingAConnectionRowRemovesItUndoablyAndTheRowsFollow)
{
    ListRig r;
    r.setCount (1);
    auto output = r.node->outputs.getOutput (0)->switchTarget;
    // Appended before the valid connection, so the one without a target node becomes row 0.
    auto gone = r.connect (0, "missing");
    r.connect (0, "g1");

    Editor::MultiConnectionEditor::WrappedOutputEditor wrapped (r.node, output);
    EXPECT_EQ (wrapped.getName(), "Output 1");
    auto* rows = wrapped.getOutputEditor();
    ASSERT_NE (rows, nullptr);
    ASSERT_EQ (rows->getNumRows(), 2);

    // A target that does not exist still gets its row and both buttons.
    auto* row = rows->getRow (0);
    row->resized();
    EXPECT_TRUE (row->getDeleteButton().isVisible());
    EXPECT_TRUE (row->getLocalButton().isVisible());
    EXPECT_EQ (row->getDeleteButton().getBounds(), juce::Rectangle<int> (378, 2, 20, 20));

    r.network->getUndoManager()->beginNewTransaction();
    row->buttonClicked (&row->getDeleteButton());
    EXPECT_FALSE (gone.getParent().isValid());

    // The tree has already lost the connection here, but the rows are updated later from the
    // message loop. From now on the test asks the row list and no longer touches the old row.
    orvo::testing::runMessageLoopFor (30);
    EXPECT_EQ (rows->getNumRows(), 1);
    EXPECT_EQ (rows->getHeight(), 24);

    r.network->getUndoManager()->undo();
    orvo::testing::runMessageLoopFor (30);
    EXPECT_EQ (rows->getNumRows(), 2);
}

TEST (DynamicListEditor, LocalReplacesAnOutputsConnectionByANamedCablePairInOneUndoableStep)
{
    lattix::NodeLibrary::registerFactories();

    struct Case { const char* answer; int numCables; };

    for (auto c : { Case { "out_v", 2 }, Case { "", 0 } })
    {
        ListRig r;
        r.setCount (1);
        r.connect (0, "g1");
        r.network->getUndoManager()->beginNewTransaction();
        // The whole network as text serves as the reference: both an empty answer and a single
        // undo after a conversion have to lead back to exactly this state.
        const auto first = r.network->getValueTree().toXmlString();

        Editor::MultiConnectionEditor::WrappedOutputEditor wrapped (r.node, r.node->outputs.getOutput (0)->switchTarget);
        auto* row = wrapped.getOutputEditor()->getRow (0);
        ASSERT_NE (row, nullptr);
        row->resized();
        ASSERT_TRUE (row->getLocalButton().isVisible());
        EXPECT_EQ (row->getLocalButton().getBounds(), juce::Rectangle<int> (26, 2, 20, 20));
        EXPECT_EQ (row->getLocalButton().getTooltip(), "Replace connection with local cable node");

        juce::StringArray prompts;
        // Answers the name prompt in place of a modal window. The lambda refers to the local
        // prompts and the current case, so the provider has to be removed before they go out of
        // scope, but only after the message loop has run.
        orvo::MessageWithIcon::setAnswerProvider ([&] (auto, const juce::String&, const juce::String& message)
        {
            prompts.add (message);
            return juce::var (c.answer);
        });

        row->buttonClicked (&row->getLocalButton());
        orvo::testing::runMessageLoopFor (30);
        orvo::MessageWithIcon::setAnswerProvider ({});

        EXPECT_EQ (prompts, juce::StringArray (LocalCableConversion::namePrompt));
        const auto cables = LocalCableConversion::findLocalCableTrees (r.network->getValueTree(), "out_v");
        ASSERT_EQ (cables.size(), c.numCables) << c.answer;

        if (c.numCables == 0)
        {
            EXPECT_EQ (r.network->getValueTree().toXmlString(), first);
            continue;
        }

        // The output now feeds the source cable; the gain hangs on the target cable.
        const auto connections = r.node->outputs.getConnectionsTree (r.node->outputs.getOutput (0)->switchTarget);
        // The old connection to the gain is replaced, not kept beside the new one, so the output
        // still has exactly one child.
        ASSERT_EQ (connections.getNumChildren(), 1);
        EXPECT_EQ (connections.getChild (0)["NodeId"].toString(), "out_source");

        // A row of a connection into a cable offers no second conversion.
        Editor::MultiConnectionEditor::WrappedOutputEditor cableRows (r.node, r.node->outputs.getOutput (0)->switchTarget);
        ASSERT_EQ (cableRows.getOutputEditor()->getNumRows(), 1);
        EXPECT_FALSE (cableRows.getOutputEditor()->getRow (0)->getLocalButton().isVisible());

        r.network->getUndoManager()->undo();
        EXPECT_EQ (r.network->getValueTree().toXmlString(), first);
    }
}
