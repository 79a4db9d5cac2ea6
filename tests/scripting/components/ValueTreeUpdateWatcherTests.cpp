/*
 * Pins down which edits of a value tree make a watcher call its listener, and how often. The tests
 * edit the tree and compare the listener's call count straight afterwards, without running a
 * message loop, so reports have to arrive within the edit itself. A ScopedDelayer holds reports
 * back and sends them as one when it ends. The last tests cover edits made from inside a report,
 * and listeners or watchers that are destroyed early.
 */
#include "scripting/components/ValueTreeUpdateWatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace orvo
{
namespace
{

struct CountingListener  : public ValueTreeUpdateWatcher::Listener
{
    void valueTreeNeedsUpdate() override
    {
        ++count;

        if (onUpdate)
            onUpdate();
    }

    int count = 0;
    std::function<void()> onUpdate;
};

struct WatcherFixture  : public ::testing::Test
{
    // The members already exist when this body runs, so the watcher sees the child being added and
    // reports it. Setting the count back lets each test start from zero.
    WatcherFixture()
    {
        tree.appendChild (child, nullptr);
        listener.count = 0;
    }

    juce::ValueTree tree { "ContentProperties" };
    juce::ValueTree child { "Component" };
    // Declared before the watcher that receives its address, so it is built first and destroyed
    // last.
    CountingListener listener;
    ValueTreeUpdateWatcher watcher { tree, &listener };
};

} // namespace

using ValueTreeUpdates = WatcherFixture;

TEST_F (ValueTreeUpdates, OnlyStructureAndTheIdAndParentPropertiesReport)
{
    struct Case { const char* what; std::function<void (juce::ValueTree&, juce::ValueTree&)> edit; int reports; };

    // The last row makes two structural edits, an append and a move, and therefore expects two
    // reports.
    const Case cases[] = {
        { "text", [] (auto&, auto& c) { c.setProperty ("text", "x", nullptr); }, 0 },
        { "id", [] (auto&, auto& c) { c.setProperty ("id", "Knob", nullptr); }, 1 },
        { "parentComponent", [] (auto&, auto& c) { c.setProperty ("parentComponent", "Panel", nullptr); }, 1 },
        { "grandchild added", [] (auto&, auto& c) { c.appendChild (juce::ValueTree ("Component"), nullptr); }, 1 },
        { "child removed", [] (auto& t, auto&) { t.removeChild (0, nullptr); }, 1 },
        { "order changed", [] (auto& t, auto&) { t.appendChild (juce::ValueTree ("Component"), nullptr); t.moveChild (0, 1, nullptr); }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree t ("ContentProperties"), ch ("Component");
        // The child goes in before the watcher exists, so this append is not counted.
        t.appendChild (ch, nullptr);
        CountingListener l;
        ValueTreeUpdateWatcher w (t, &l);

        c.edit (t, ch);
        EXPECT_EQ (l.count, c.reports);
    }
}

TEST_F (ValueTreeUpdates, EditsInsideADelayerReportOnceAtItsEnd)
{
    {
        ValueTreeUpdateWatcher::ScopedDelayer delayer (&watcher);

        for (int i = 0; i < 10; ++i)
            tree.appendChild (juce::ValueTree ("Component"), nullptr);

        EXPECT_EQ (listener.count, 0);
    }

    EXPECT_EQ (listener.count, 1);

    {
        // The pending mark stays once set: a later batch without edits reports again.
        ValueTreeUpdateWatcher::ScopedDelayer delayer (&watcher);
    }

    EXPECT_EQ (listener.count, 2);
}

TEST_F (ValueTreeUpdates, ADelayerWithoutEditsReportsNothing)
{
    {
        ValueTreeUpdateWatcher::ScopedDelayer delayer (&watcher);
        child.setProperty ("text", "not structural", nullptr);
    }

    EXPECT_EQ (listener.count, 0);
}

TEST_F (ValueTreeUpdates, NestedDelayersEndTheBatchAtTheInnerEnd)
{
    ValueTreeUpdateWatcher::ScopedDelayer outer (&watcher);
    tree.appendChild (juce::ValueTree ("Component"), nullptr);

    {
        ValueTreeUpdateWatcher::ScopedDelayer inner (&watcher);
    }

    EXPECT_EQ (listener.count, 1);

    tree.appendChild (juce::ValueTree ("Component"), nullptr);
    EXPECT_EQ (listener.count, 2) << "after the inner end, edits report at once";
}

TEST_F (ValueTreeUpdates, TheListenersOwnEditsDoNotReportAgain)
{
    // The listener edits the tree from inside its own report. If those edits reported too, the
    // append would call this function again without end. They still take effect: the fixture's
    // child, the one appended below and the one appended here make 3.
    listener.onUpdate = [this]
    {
        tree.appendChild (juce::ValueTree ("Component"), nullptr);
        child.setProperty ("id", "Renamed", nullptr);
    };

    tree.appendChild (juce::ValueTree ("Component"), nullptr);
    EXPECT_EQ (listener.count, 1);
    EXPECT_EQ (tree.getNumChildren(), 3);
}

TEST (ValueTreeUpdatesWithoutListener, AWatcherWhoseListenerIsGoneReportsToNobody)
{
    juce::ValueTree tree ("ContentProperties");
    auto listener = std::make_unique<CountingListener>();
    ValueTreeUpdateWatcher watcher (tree, listener.get());
    ValueTreeUpdateWatcher nobody (tree, nullptr);

    // The watcher still stands when its listener is deleted, so the append below has to notice
    // that rather than call a dead object.
    listener.reset();
    tree.appendChild (juce::ValueTree ("Component"), nullptr);

    std::unique_ptr<ValueTreeUpdateWatcher::ScopedDelayer> delayer;
    {
        // The watcher dies at the end of this block while the delayer made for it lives on.
        auto gone = std::make_unique<ValueTreeUpdateWatcher> (tree, nullptr);
        delayer = std::make_unique<ValueTreeUpdateWatcher::ScopedDelayer> (gone.get());
    }

    // A delayer that outlives its watcher ends without touching it.
    delayer.reset();
    SUCCEED();
}

} // namespace orvo
