#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/main_controller/UpdateDispatcher.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <utility>

namespace orvo
{

/** A value-tree listener that collects property changes from any thread and replays them
    one by one on the message thread, through an UpdateDispatcher.

    A property changed several times before the delivery is replayed once; distinct changes
    come in the order of their first change. The script-created component wrappers derive
    from it to follow their components' trees.

    A tree that another thread changes walks its listener list on that thread: given the lock
    that thread stores under, the listener joins and leaves the list under its write side, so
    it never leaves (and goes) while a store is telling it. The list holds a small final
    member, not this object, so that a property change on that thread never makes a virtual
    call into a derived object the message thread is destroying.
*/
class AsyncValueTreePropertyListener  : public juce::ValueTree::Listener
{
public:
    /** The room reserved for pending changes before the list grows. */
    static constexpr int pendingCapacity = 1024;

    AsyncValueTreePropertyListener (juce::ValueTree stateToListenTo,
                                    juce::WeakReference<UpdateDispatcher> dispatcherToUse,
                                    std::shared_ptr<SpinReadWriteLock> treeLockToUse = nullptr);
    ~AsyncValueTreePropertyListener() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Called on the message thread for each collected change. */
    virtual void asyncValueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) = 0;

    /** Replays every pending change, first in first out, without holding the lock while the
        handler runs; changes posted meanwhile are delivered in the same pass.
    */
    virtual void handlePendingChanges();

private:
    /** The entry in the tree's listener list: property changes are collected without a
        virtual call; the other changes go to this object's listener methods.
    */
    struct TreeListener final  : public juce::ValueTree::Listener
    {
        explicit TreeListener (AsyncValueTreePropertyListener& o) : owner (o) {}

        void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override   { owner.collectChange (t, id); }
        // The child and redirect changes reach the owner on the message thread only.
        void valueTreeChildAdded (juce::ValueTree& p, juce::ValueTree& c) override                { if (isOnMessageThread()) owner.valueTreeChildAdded (p, c); }
        void valueTreeChildRemoved (juce::ValueTree& p, juce::ValueTree& c, int i) override       { if (isOnMessageThread()) owner.valueTreeChildRemoved (p, c, i); }
        void valueTreeChildOrderChanged (juce::ValueTree& p, int a, int b) override               { if (isOnMessageThread()) owner.valueTreeChildOrderChanged (p, a, b); }
        void valueTreeParentChanged (juce::ValueTree& t) override                                  { owner.collectParentChange (t); }
        void valueTreeRedirected (juce::ValueTree& t) override                                     { if (isOnMessageThread()) owner.valueTreeRedirected (t); }

        AsyncValueTreePropertyListener& owner;
    };

    static bool isOnMessageThread();
    void collectChange (juce::ValueTree& tree, const juce::Identifier& property);

    /** A parent change on another thread than the message thread is told to this object on the
        message thread, with the pending property changes: this object (a view) may be going
        there, and its weak references are made there only.
    */
    void collectParentChange (juce::ValueTree& tree);

    struct AsyncHandler  : public UpdateDispatcher::Listener
    {
        AsyncHandler (AsyncValueTreePropertyListener& o, UpdateDispatcher* d)
            : UpdateDispatcher::Listener (d), owner (o) {}

        void handleAsyncUpdate() override    { owner.handlePendingChanges(); }

        AsyncValueTreePropertyListener& owner;
    };

    using PendingChange = std::pair<juce::ValueTree, juce::Identifier>;

    juce::ValueTree state;
    std::shared_ptr<SpinReadWriteLock> treeLock;
    juce::WeakReference<UpdateDispatcher> dispatcher;
    AsyncHandler asyncHandler;

    juce::CriticalSection pendingLock;
    juce::Array<PendingChange> pendingChanges;
    bool parentChangePending = false;
    TreeListener treeListener { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsyncValueTreePropertyListener)
};

} // namespace orvo
