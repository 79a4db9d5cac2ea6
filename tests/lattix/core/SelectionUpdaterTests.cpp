#include "lattix/core/SelectionUpdater.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace selection_updater_tests
{
struct SelectionRecorder  : public DspNetwork::SelectionListener
{
    void selectionChanged (const juce::Array<juce::WeakReference<NodeBase>>& selectedNodes) override
    {
        ++calls;
        last.clear();

        for (auto& n : selectedNodes)
            if (n != nullptr)
                last.add (n->getId());
    }

    int calls = 0;
    juce::StringArray last;
};
} // namespace selection_updater_tests

using namespace selection_updater_tests;

TEST (SelectionUpdater, ListenersLearnTheSelectedNodesAfterEachChange)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("core.gain", "a"), nettest::makeNode ("core.gain", "b") })));

    SelectionRecorder first, second;
    n->getSelectionUpdater().addSelectionListener (&first);
    n->getSelectionUpdater().addSelectionListener (&second);
    n->getSelectionUpdater().addSelectionListener (&first);

    // the updater joins the selection on the message loop
    orvo::testing::runMessageLoopFor (50);

    n->addToSelection (n->findNodeById ("a"), 0);
    n->addToSelection (n->findNodeById ("b"), DspNetwork::shiftModifier);
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return first.last.size() == 2; }));

    EXPECT_EQ (first.last, juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (second.last, first.last);
    EXPECT_EQ (first.calls, second.calls);

    n->getSelectionUpdater().removeSelectionListener (&second);
    const auto before = second.calls;
    n->deselect (n->findNodeById ("a"));
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return first.last.size() == 1; }));
    EXPECT_EQ (first.last, juce::StringArray ({ "b" }));
    EXPECT_EQ (second.calls, before);
}

TEST (SelectionUpdater, ASelectionMadeBeforeTheMessageLoopRunsReachesTheListeners)
{
    // a network made on the message thread and selected in the same turn (a script's init,
    // a paste) told nobody: its updater joined the selection only on the loop's first turn
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("core.gain", "a") })));

    SelectionRecorder recorder;
    n->getSelectionUpdater().addSelectionListener (&recorder);
    n->addToSelection (n->findNodeById ("a"), 0);

    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return recorder.calls > 0; }, 500));
    EXPECT_EQ (recorder.last, juce::StringArray ({ "a" }));
}

TEST (SelectionUpdater, ANetworkGoneBeforeTheLoopRunsLeavesNothingBehind)
{
    nettest::TestNetworkHolder holder;
    holder.getOrCreate ("x");
    holder.clearAllNetworks();
    orvo::testing::runMessageLoopFor (20);
}
