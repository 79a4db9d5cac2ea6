#include "engine/foundation/valuetree/ChildListener.h"

#include "engine/foundation/valuetree/TreeFunctions.h"

#include <optional>

namespace orvo::valuetree
{

ChildListener::~ChildListener()
{
    // A delivery in progress on the message thread still uses this object, so the destruction
    // waits for it; a callback that destroys its own listener leaves a delivery that finds it gone.
    stopDeliveries();
    swapWatchedTree (parentTree, {});
}

void ChildListener::setCallback (juce::ValueTree parent, AsyncMode newMode, const Callback& f)
{
    swapWatchedTree (parentTree, {});

    {
        const juce::ScopedLock sl (pendingLock);
        pendingChildren.clear();
        mode = newMode;
        callback = f;
        ++delivery->generation;
    }

    swapWatchedTree (parentTree, parent);

    sendInitialChildren();
}

void ChildListener::reset()
{
    // Owners reset their listeners before they free what the callback uses: a callback running
    // on the message thread is waited for, giving way as the destruction does.
    const ScopedDeliveryWait dw (delivery->lock, treeLock.get());

    {
        // The tree lock comes first, as on the thread that changes the tree. A delivery reads
        // under both, so it sees the listener either as it was or reset.
        std::optional<SpinReadWriteLock::ScopedWriteLock> wl;

        if (treeLock != nullptr)
            wl.emplace (*treeLock);

        const juce::ScopedLock sl (pendingLock);
        ++delivery->generation;
        parentTree.removeListener (this);
        parentTree = {};
        pendingChildren.clear();
        callback = {};
    }

    Base::reset();
}

juce::Array<juce::ValueTree> ChildListener::getExistingChildren() const
{
    juce::Array<juce::ValueTree> children;

    for (const auto& c : parentTree)
        children.add (c);

    return children;
}

void ChildListener::sendInitialChildren()
{
    switch (mode)
    {
        case AsyncMode::Synchronously:
        {
            const IterationProtector protector (parentTree, treeLock);
            auto f = callback;

            // The children are collected first, so that a callback that changes the tree does
            // not disturb the walk; under the read side, as another thread may change it.
            juce::Array<juce::ValueTree> visited, parents;

            {
                std::optional<SpinReadWriteLock::ScopedReadLock> rl;

                if (treeLock != nullptr)
                    rl.emplace (*treeLock);

                visited = getTreesVisitedOnAttach();

                for (const auto& c : visited)
                    parents.add (c.getParent());
            }

            for (int i = 0; i < visited.size(); ++i)
            {
                auto& c = visited.getReference (i);
                lastParent = parents[i];
                removeIndex = -1;

                if (f && isReported (c))
                    f (c, true);
            }

            break;
        }

        case AsyncMode::Asynchronously:
        {
            juce::Array<juce::ValueTree> existing;

            {
                std::optional<SpinReadWriteLock::ScopedReadLock> rl;

                if (treeLock != nullptr)
                    rl.emplace (*treeLock);

                existing = getExistingChildren();
            }

            const juce::ScopedLock sl (pendingLock);
            pendingChildren.clear();

            for (const auto& c : existing)
                pendingChildren.add ({ c, true });

            triggerAsyncUpdate();
            break;
        }

        case AsyncMode::Coalesced:
        {
            const juce::ScopedLock sl (pendingLock);
            pendingChildren.clear();
            pendingChildren.add ({ parentTree, true });
            triggerAsyncUpdate();
            break;
        }
    }
}

void ChildListener::queue (const juce::ValueTree& tree, bool added)
{
    const juce::ScopedLock sl (pendingLock);
    pendingChildren.addIfNotAlreadyThere ({ tree, added });
    triggerAsyncUpdate();
}

void ChildListener::valueTreeChildAdded (juce::ValueTree& p, juce::ValueTree& child)
{
    if ((p != parentTree && ! descendantEvents) || ! isReported (child))
        return;

    switch (mode)
    {
        case AsyncMode::Synchronously:
            lastParent = p;

            if (callback)
                callback (child, true);

            break;

        case AsyncMode::Asynchronously:    queue (child, true); break;
        case AsyncMode::Coalesced:         queue (parentTree, true); break;
    }
}

void ChildListener::valueTreeChildRemoved (juce::ValueTree& p, juce::ValueTree& child, int index)
{
    if ((p != parentTree && ! descendantEvents) || ! isReported (child))
        return;

    if (mode == AsyncMode::Synchronously)
    {
        lastParent = p;
        removeIndex = index;

        if (callback)
            callback (child, false);

        return;
    }

    queue (child, false);
}

void ChildListener::handleAsyncUpdate()
{
    Callback f;

    // The watched parent and its children are read in the frame, as a new callback may swap
    // the parent.
    deliverPending ([&]
    {
        juce::Array<PendingChild> pending, delivered;
        pending.swapWith (pendingChildren);
        f = callback;

        if (! f)
            return delivered;

        for (const auto& p : pending)
        {
            if (p.tree == parentTree)
            {
                for (const auto& c : getExistingChildren())
                    delivered.add ({ c, p.added });
            }
            else
            {
                delivered.add (p);
            }
        }

        return delivered;
    },
    [&] (PendingChild& d) { f (d.tree, d.added); });
}

//==============================================================================
RecursiveTypedChildListener::RecursiveTypedChildListener()
{
    setReportDescendantChildEvents (true);
}

RecursiveTypedChildListener::~RecursiveTypedChildListener()
{
    stopDeliveries();
}

bool RecursiveTypedChildListener::isReported (const juce::ValueTree& child) const
{
    return childTypes.contains (child.getType());
}

juce::Array<juce::ValueTree> RecursiveTypedChildListener::getTreesVisitedOnAttach() const
{
    // The watched tree itself counts too: a parent of a watched type reports itself first.
    juce::Array<juce::ValueTree> trees;
    forEachParentFirst (parentTree, [&] (juce::ValueTree& t) { trees.add (t); });
    return trees;
}

juce::Array<juce::ValueTree> RecursiveTypedChildListener::getExistingChildren() const
{
    juce::Array<juce::ValueTree> children;

    forEach (parentTree, [&] (juce::ValueTree& c)
    {
        if (c != parentTree && isReported (c))
            children.add (c);

        return false;
    }, IterationType::ParentFirst);

    return children;
}

} // namespace orvo::valuetree
