/*
 * Checks when a listener learns that its tree was taken off its parent or, if recursive, that an
 * ancestor was. The fixture chains root, middle and leaf, and the tests remove one link and
 * compare what the callbacks recorded, running the message loop first where delivery or setup is
 * posted. Further tests end, replace or delete listeners from inside callbacks, share one root
 * among many listeners, move trees between roots and work on two threads. ParentListener is
 * covered at the end and reports the new parent instead.
 */
#include "engine/foundation/valuetree/ParentListener.h"
#include "engine/foundation/valuetree/RemoveListener.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace orvo::valuetree;

namespace
{
    struct RemoveFixture  : public ::testing::Test
    {
        RemoveFixture()
        {
            root.appendChild (middle, nullptr);
            middle.appendChild (leaf, nullptr);
        }

        RemoveListener::Callback callback()
        {
            return [this] (juce::ValueTree& t) { removed.add (t.getType().toString()); };
        }

        juce::ValueTree root { "Root" }, middle { "Middle" }, leaf { "Leaf" };
        juce::StringArray removed;
    };
}

TEST_F (RemoveFixture, FiresWhenTheTreeLeavesItsParent)
{
    RemoveListener l;
    l.setCallback (leaf, AsyncMode::Synchronously, false, callback());

    // Other becomes the second child of middle, at index 1. Its removal notifies the same parent,
    // and the listener has to ignore it because the removed child is not its own tree.
    middle.appendChild (juce::ValueTree ("Other"), nullptr);
    middle.removeChild (1, nullptr);
    EXPECT_TRUE (removed.isEmpty());

    middle.removeChild (leaf, nullptr);
    EXPECT_EQ (removed, juce::StringArray ({ "Leaf" }));
}

TEST_F (RemoveFixture, RecursiveListenerFiresWhenAnAncestorIsRemoved)
{
    for (auto recursive : { false, true })
    {
        removed.clear();
        RemoveListener l;
        l.setCallback (leaf, AsyncMode::Synchronously, recursive, callback());

        root.removeChild (middle, nullptr);
        root.appendChild (middle, nullptr);

        // A synchronous recursive call passes the tree that was actually removed, here the
        // ancestor Middle, not the watched Leaf. Without the recursive flag the leaf still has its
        // parent, so nothing is reported.
        EXPECT_EQ (removed, recursive ? juce::StringArray ({ "Middle" }) : juce::StringArray());
    }
}

TEST_F (RemoveFixture, AsynchronousRemovalReportsTheWatchedTreeLater)
{
    RemoveListener l;
    l.setCallback (leaf, AsyncMode::Asynchronously, true, callback());

    root.removeChild (middle, nullptr);
    EXPECT_TRUE (removed.isEmpty());

    orvo::testing::runMessageLoopFor (20);
    // The late call passes the watched tree, whereas the synchronous one passes the removed
    // ancestor.
    EXPECT_EQ (removed, juce::StringArray ({ "Leaf" }));
}

// The tree handed to a late callback stays the removed one whatever the callback does to its
// listener: ending it, pointing it at another tree or deleting it.
TEST_F (RemoveFixture, ALateCallbackKeepsItsTreeWhileItEndsOrReplacesItsListener)
{
    enum class Action { reset, watchAnother, deleteListener };
    struct Case { const char* name; Action action; };
    const Case cases[] = { { "reset", Action::reset },
                           { "watch another tree", Action::watchAnother },
                           { "delete the listener", Action::deleteListener } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The previous round took middle off, and leaf has to hang below root again before the
        // next listener starts.
        if (! middle.getParent().isValid())
            root.appendChild (middle, nullptr);

        juce::ValueTree other ("Other");
        root.appendChild (other, nullptr);

        auto l = std::make_unique<RemoveListener>();
        juce::String typeAfter;
        bool called = false;

        l->setCallback (leaf, AsyncMode::Asynchronously, true, [&] (juce::ValueTree& t)
        {
            called = true;

            // l->reset() ends the listener but keeps the object, while l.reset() in the last
            // branch destroys the object whose callback is running.
            if (c.action == Action::reset)
                l->reset();
            else if (c.action == Action::watchAnother)
                l->setCallback (other, AsyncMode::Asynchronously, true, [] (juce::ValueTree&) {});
            else
                l.reset();

            // Read after the action on purpose: t must still refer to the removed tree even when
            // the listener has moved on or no longer exists.
            typeAfter = t.getType().toString();
        });

        root.removeChild (middle, nullptr);
        orvo::testing::runMessageLoopFor (20);

        EXPECT_TRUE (called);
        EXPECT_EQ (typeAfter, "Leaf");
        // Ends whatever listener is left before other is removed; after the deleting case the
        // pointer is already empty.
        l.reset();
        root.removeChild (other, nullptr);
    }
}

// A callback that ends its own listener still runs to its end with what it captured: the
// listener calls a copy, not the member that the reset destroys.
TEST_F (RemoveFixture, ACallbackThatEndsItsListenerKeepsItsCapturesWhileItRuns)
{
    for (const auto mode : { AsyncMode::Synchronously, AsyncMode::Asynchronously })
    {
        SCOPED_TRACE ((int) mode);

        if (! middle.getParent().isValid())
            root.appendChild (middle, nullptr);

        RemoveListener l;
        auto token = std::make_shared<int> (1);
        // Observes the captured token without owning it, so it expires as soon as the last copy of
        // the callback is gone.
        const std::weak_ptr<int> watch (token);
        int called = 0;
        bool capturesAlive = false;

        l.setCallback (leaf, mode, true, [&, token] (juce::ValueTree&)
        {
            ++called;
            l.reset();
            // By now the listener has dropped its own callback, so only the copy being executed
            // can still keep the token alive.
            capturesAlive = ! watch.expired();
        });

        // Leaves the callback as the token's only owner. If this local pointer stayed, the check
        // would pass even when the captures had been destroyed.
        token.reset();
        root.removeChild (middle, nullptr);
        orvo::testing::runMessageLoopFor (20);

        EXPECT_EQ (called, 1);
        EXPECT_TRUE (capturesAlive);
    }
}

TEST_F (RemoveFixture, ATreeWithoutParentIsObservedOnlyAfterThePostedSetup)
{
    juce::ValueTree orphan ("Orphan");
    RemoveListener l;
    l.setCallback (orphan, AsyncMode::Synchronously, false, callback());

    // The setup is still waiting in the message loop, so this first round of adding and removing
    // goes unheard.
    root.appendChild (orphan, nullptr);
    root.removeChild (orphan, nullptr);
    EXPECT_TRUE (removed.isEmpty());

    root.appendChild (orphan, nullptr);
    // Lets the posted setup run while the orphan has a parent to observe; the removal after it is
    // the first one reported.
    orvo::testing::runMessageLoopFor (20);
    root.removeChild (orphan, nullptr);

    EXPECT_EQ (removed, juce::StringArray ({ "Orphan" }));
}

TEST_F (RemoveFixture, APostedSetupOfADeletedListenerDoesNothing)
{
    juce::ValueTree orphan ("Orphan");

    {
        // The scope ends the listener before the message loop runs, so the posted setup later
        // meets a listener that no longer exists.
        RemoveListener l;
        l.setCallback (orphan, AsyncMode::Synchronously, false, callback());
    }

    root.appendChild (orphan, nullptr);
    orvo::testing::runMessageLoopFor (20);
    root.removeChild (orphan, nullptr);

    EXPECT_TRUE (removed.isEmpty());
}

// Recursive listeners below one root share its notifications: each still hears only the
// removals that take its own tree off, whichever subtree goes and in whichever order.
TEST_F (RemoveFixture, ManyRecursiveListenersBelowOneRootEachHearOnlyTheirOwnRemoval)
{
    // root > a > (a0, a1), root > b > (b0); each listener watches one tree
    juce::ValueTree tree ("Top"), a ("A"), b ("B"), a0 ("A0"), a1 ("A1"), b0 ("B0");
    tree.appendChild (a, nullptr);
    tree.appendChild (b, nullptr);
    a.appendChild (a0, nullptr);
    a.appendChild (a1, nullptr);
    b.appendChild (b0, nullptr);

    struct Case { const char* what; std::function<void()> remove; juce::StringArray expected; };

    // Taking off a also takes a0 and a1 with it, so three listeners fire. X is watched by nobody,
    // and its removal leaves a0 in place, so nothing is heard.
    const Case cases[] =
    {
        { "a leaf",        [&] { a.removeChild (a1, nullptr); },   { "A1" } },
        { "a subtree",     [&] { tree.removeChild (a, nullptr); }, { "A", "A0", "A1" } },
        { "another one",   [&] { tree.removeChild (b, nullptr); }, { "B", "B0" } },
        { "an unwatched",  [&] { a0.appendChild (juce::ValueTree ("X"), nullptr); a0.removeChild (0, nullptr); }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // put everything back in place
        if (! a.getParent().isValid())    tree.appendChild (a, nullptr);
        // The rounds build on each other: without this, a1 would still be missing when the subtree
        // a is removed, and "A1" would not be heard.
        if (! b.getParent().isValid())    tree.appendChild (b, nullptr);
        if (! a1.getParent().isValid())   a.appendChild (a1, nullptr);

        juce::StringArray heard;
        std::vector<std::unique_ptr<RemoveListener>> listeners;

        for (auto* t : { &a, &b, &a0, &a1, &b0 })
        {
            listeners.push_back (std::make_unique<RemoveListener>());
            // The name is copied because the callback's argument is the removed tree: removing a
            // would otherwise record "A" three times instead of A, A0 and A1.
            const auto name = t->getType().toString();
            listeners.back()->setCallback (*t, AsyncMode::Synchronously, true, [&heard, name] (juce::ValueTree&) { heard.add (name); });
        }

        c.remove();
        // The order in which listeners of one root are called is not part of the expectation, so
        // both sides are compared sorted.
        heard.sort (false);
        EXPECT_EQ (heard, c.expected);
    }
}

// A callback may end other listeners of the same root or start new ones: the ended ones hear
// nothing more, even of the removal that is being reported, and the new ones hear the next.
TEST_F (RemoveFixture, ACallbackMayEndAndStartListenersOfTheSameRoot)
{
    juce::ValueTree second ("Second");
    middle.appendChild (second, nullptr);

    auto first = std::make_unique<RemoveListener>();
    auto other = std::make_unique<RemoveListener>();
    // Lives outside the callback, so that the listener started in it survives until the second
    // removal.
    std::unique_ptr<RemoveListener> late;
    juce::StringArray heard;

    first->setCallback (leaf, AsyncMode::Synchronously, true, [&] (juce::ValueTree&)
    {
        heard.add ("first");
        // other watches the same leaf and has not been called yet. Deleting it here must keep it
        // from hearing the removal now being reported.
        other.reset();

        late = std::make_unique<RemoveListener>();
        late->setCallback (second, AsyncMode::Synchronously, true, [&] (juce::ValueTree&) { heard.add ("late"); });
    });

    other->setCallback (leaf, AsyncMode::Synchronously, true, [&] (juce::ValueTree&) { heard.add ("other"); });

    middle.removeChild (leaf, nullptr);
    EXPECT_EQ (heard, juce::StringArray ({ "first" }));

    // first is still alive, but its leaf is already detached, so only the listener started inside
    // the callback answers.
    middle.removeChild (second, nullptr);
    EXPECT_EQ (heard, juce::StringArray ({ "first", "late" }));
}

// Listeners below different roots don't hear each other's removals.
TEST_F (RemoveFixture, RecursiveListenersBelowDifferentRootsStayApart)
{
    juce::ValueTree otherRoot ("OtherRoot"), otherLeaf ("OtherLeaf");
    otherRoot.appendChild (otherLeaf, nullptr);

    RemoveListener here, there;
    here.setCallback (leaf, AsyncMode::Synchronously, true, callback());
    there.setCallback (otherLeaf, AsyncMode::Synchronously, true, callback());

    // Both listeners write to the same list, so a removal heard by the wrong one would show up as
    // an extra entry.
    otherRoot.removeChild (otherLeaf, nullptr);
    EXPECT_EQ (removed, juce::StringArray ({ "OtherLeaf" }));

    root.removeChild (middle, nullptr);
    EXPECT_EQ (removed, juce::StringArray ({ "OtherLeaf", "Middle" }));
}

// The root a listener shares is the one its tree had when it started: that root becoming a child
// of another tree, the watched tree moving to another root, and undoing and redoing a removal
// each report what a listener on that root alone would hear.
TEST_F (RemoveFixture, SharedRootListenersFollowTreesThatMoveBetweenRootsAndUndoneRemovals)
{
    struct Case { const char* what; std::function<void (juce::ValueTree&, juce::UndoManager&)> steps; juce::StringArray expected; };

    // The listener stays with the root it began under. It ignores that root leaving top, as
    // nothing below the root was removed, and it hears the middle leave root but not leave top
    // later. A redo takes the middle off a second time, hence two entries.
    const Case cases[] =
    {
        { "the root becomes a child, then loses the middle", [&] (juce::ValueTree& top, juce::UndoManager&)
          {
              top.appendChild (root, nullptr);
              root.removeChild (middle, nullptr);
          }, { "Middle" } },
        { "the root leaves the tree it joined", [&] (juce::ValueTree& top, juce::UndoManager&)
          {
              top.appendChild (root, nullptr);
              top.removeChild (root, nullptr);
          }, {} },
        { "the middle moves to another root and leaves it", [&] (juce::ValueTree& top, juce::UndoManager&)
          {
              root.removeChild (middle, nullptr);
              top.appendChild (middle, nullptr);
              top.removeChild (middle, nullptr);
          }, { "Middle" } },
        { "a removal undone and redone", [&] (juce::ValueTree&, juce::UndoManager& um)
          {
              um.beginNewTransaction();
              root.removeChild (middle, &um);
              um.undo();
              um.redo();
          }, { "Middle", "Middle" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Brings each round back to the same start: root without a parent, middle directly below
        // it and leaf still inside middle.
        if (root.getParent().isValid())
            root.getParent().removeChild (root, nullptr);

        if (middle.getParent().isValid())
            middle.getParent().removeChild (middle, nullptr);

        root.appendChild (middle, nullptr);
        removed.clear();

        juce::ValueTree top ("Top");
        juce::UndoManager um;
        RemoveListener l;
        l.setCallback (leaf, AsyncMode::Synchronously, true, callback());

        c.steps (top, um);
        EXPECT_EQ (removed, c.expected);
    }
}

// Two threads each start and end listeners below a root of their own and remove their trees at
// once: the roots' shared registry keeps them apart, and each listener hears its removal once.
TEST (RemoveListenerConcurrency, ListenersBelowRootsOfTheirOwnComeAndGoOnTwoThreadsAtOnce)
{
    // Each thread passes its own counter and builds its own trees. The calls are synchronous and
    // so run on the removing thread, which is why a plain int is enough.
    auto work = [] (int& heard)
    {
        for (int round = 0; round < 200; ++round)
        {
            juce::ValueTree top ("Top"), branch ("Branch");
            top.appendChild (branch, nullptr);
            std::vector<std::unique_ptr<RemoveListener>> listeners;

            for (int i = 0; i < 20; ++i)
            {
                juce::ValueTree leaf ("Leaf");
                // The branch keeps the leaf alive after the local handle goes out of scope at the
                // end of the pass.
                branch.appendChild (leaf, nullptr);
                listeners.push_back (std::make_unique<RemoveListener>());
                listeners.back()->setCallback (leaf, AsyncMode::Synchronously, true, [&heard] (juce::ValueTree&) { ++heard; });
            }

            // half end before the removal, as owners that die while others stay
            for (int i = 0; i < 20; i += 2)
                listeners[(size_t) i].reset();

            // One removal reaches the ten listeners left, those with odd indices, through their
            // common ancestor.
            top.removeChild (branch, nullptr);
        }
    };

    int heardThere = 0, heardHere = 0;
    std::thread other ([&] { work (heardThere); });
    work (heardHere);
    other.join();

    // 200 rounds with 10 surviving listeners give 2000 calls; a lost or doubled one changes the
    // sum. The join above has to come first, since the other thread writes its counter until it
    // ends.
    EXPECT_EQ (heardHere, 200 * 10);
    EXPECT_EQ (heardThere, 200 * 10);
}

//==============================================================================
TEST_F (RemoveFixture, ParentListenerReportsTheNewParent)
{
    for (auto mode : { AsyncMode::Synchronously, AsyncMode::Asynchronously })
    {
        juce::StringArray parents;
        ParentListener l;
        // A detached leaf has an invalid parent, recorded as "none". Setting the callback reports
        // nothing by itself, or "Middle" would come first in the list.
        l.setCallback (leaf, mode, [&] (juce::ValueTree& p) { parents.add (p.isValid() ? p.getType().toString() : "none"); });

        middle.removeChild (leaf, nullptr);
        // In the asynchronous round this delivers the removal before the leaf gets its next
        // parent, so that both states are seen one by one.
        orvo::testing::runMessageLoopFor (20);
        root.appendChild (leaf, nullptr);
        orvo::testing::runMessageLoopFor (20);

        EXPECT_EQ (parents, juce::StringArray ({ "none", "Root" }));

        // Puts the leaf back for the next mode. The listener is still active here, but its list
        // has already been compared.
        root.removeChild (leaf, nullptr);
        middle.appendChild (leaf, nullptr);
    }
}
