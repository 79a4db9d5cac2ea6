/*
 * Records the change types that an AnyListener hands to anythingChanged and compares them with the
 * expected sequence. Attaching a root tree is itself reported, so tests of later changes clear the
 * recorder after setRootTree. With an interval set through setMillisecondsBetweenUpdates, changes
 * are collected and arrive once the message loop runs.
 */
#include "engine/foundation/valuetree/AnyListener.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvo::valuetree;

namespace
{
    const juce::Identifier a ("a"), b ("b");

    struct RecordingAnyListener  : public AnyListener
    {
        using AnyListener::AnyListener;

        void anythingChanged (CallbackType cb) override    { reports.add ((int) cb); }

        juce::Array<int> reports;
    };
}

TEST (AnyListener, SettingTheRootReportsThePendingTypeOnce)
{
    juce::ValueTree tree ("T");
    RecordingAnyListener l (AsyncMode::Synchronously);
    l.setRootTree (tree);

    // No change is pending yet when the root is set, so the report carries Nothing.
    EXPECT_EQ (l.reports, juce::Array<int> ({ AnyListener::Nothing }));
}

TEST (AnyListener, SynchronousChangesAreReportedWithTheirType)
{
    juce::ValueTree tree ("T");
    RecordingAnyListener l (AsyncMode::Synchronously);
    l.setRootTree (tree);
    l.reports.clear();

    tree.setProperty (a, 1, nullptr);
    tree.appendChild (juce::ValueTree ("C"), nullptr);
    tree.appendChild (juce::ValueTree ("D"), nullptr);
    tree.moveChild (0, 1, nullptr);
    // After the move the order is D, C, so this removes D.
    tree.removeChild (0, nullptr);

    EXPECT_EQ (l.reports, juce::Array<int> ({ AnyListener::PropertyChange, AnyListener::ChildAdded, AnyListener::ChildAdded,
                                              AnyListener::ChildOrderChanged, AnyListener::ChildDeleted }));
}

TEST (AnyListener, CoalescedBurstIsOneReportOfTheMostSignificantChange)
{
    juce::ValueTree tree ("T");
    RecordingAnyListener l (AsyncMode::Synchronously);
    l.setMillisecondsBetweenUpdates (20);
    l.setRootTree (tree);
    l.reports.clear();

    tree.setProperty (a, 1, nullptr);
    tree.appendChild (juce::ValueTree ("C"), nullptr);
    // This change comes last, yet ChildAdded is expected: significance decides, not order.
    tree.setProperty (b, 1, nullptr);
    EXPECT_TRUE (l.reports.isEmpty());

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! l.reports.isEmpty(); }));
    // Runs for three more intervals to catch a second report.
    orvo::testing::runMessageLoopFor (60);
    EXPECT_EQ (l.reports, juce::Array<int> ({ AnyListener::ChildAdded }));
}

TEST (AnyListener, SwitchedOffTypesAndFailedConditionsAreNotReported)
{
    juce::ValueTree tree ("T");
    RecordingAnyListener l (AsyncMode::Synchronously);
    l.setRootTree (tree);
    l.setForwardCallback (AnyListener::ChildAdded, false);
    l.setPropertyCondition ([] (juce::ValueTree&, const juce::Identifier& id) { return id == a; });
    l.reports.clear();

    tree.appendChild (juce::ValueTree ("C"), nullptr);
    // Fails the condition, which lets property a through alone.
    tree.setProperty (b, 1, nullptr);
    tree.setProperty (a, 1, nullptr);

    EXPECT_EQ (l.reports, juce::Array<int> ({ AnyListener::PropertyChange }));
}

TEST (AnyListener, AsynchronousDeliveryReportsOnceAfterTheLoopRuns)
{
    juce::ValueTree tree ("T");
    RecordingAnyListener l (AsyncMode::Synchronously);
    // An interval of 0 still defers delivery to the message loop, despite the synchronous mode
    // given above, and merges both changes into one report.
    l.setMillisecondsBetweenUpdates (0);
    l.setRootTree (tree);
    l.reports.clear();

    tree.setProperty (a, 1, nullptr);
    tree.setProperty (b, 1, nullptr);
    orvo::testing::runMessageLoopFor (20);

    EXPECT_EQ (l.reports, juce::Array<int> ({ AnyListener::PropertyChange }));
}
