#pragma once

#include "engine/main_controller/UpdateDispatcher.h"

#include <juce_data_structures/juce_data_structures.h>

#include <utility>

namespace orvo
{

/** A value-tree listener that collects property changes from any thread and replays them
    one by one on the message thread, through an UpdateDispatcher.

    A property changed several times before the delivery is replayed once; distinct changes
    come in the order of their first change. The script-created component wrappers derive
    from it to follow their components' trees.
*/
class AsyncValueTreePropertyListener  : public juce::ValueTree::Listener
{
public:
    /** The room reserved for pending changes before the list grows. */
    static constexpr int pendingCapacity = 1024;

    AsyncValueTreePropertyListener (juce::ValueTree stateToListenTo,
                                    juce::WeakReference<UpdateDispatcher> dispatcherToUse);
    ~AsyncValueTreePropertyListener() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Called on the message thread for each collected change. */
    virtual void asyncValueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) = 0;

    /** Replays every pending change, first in first out, without holding the lock while the
        handler runs; changes posted meanwhile are delivered in the same pass.
    */
    virtual void handlePendingChanges();

private:
    struct AsyncHandler  : public UpdateDispatcher::Listener
    {
        AsyncHandler (AsyncValueTreePropertyListener& o, UpdateDispatcher* d)
            : UpdateDispatcher::Listener (d), owner (o) {}

        void handleAsyncUpdate() override    { owner.handlePendingChanges(); }

        AsyncValueTreePropertyListener& owner;
    };

    using PendingChange = std::pair<juce::ValueTree, juce::Identifier>;

    juce::ValueTree state;
    juce::WeakReference<UpdateDispatcher> dispatcher;
    AsyncHandler asyncHandler;

    juce::CriticalSection pendingLock;
    juce::Array<PendingChange> pendingChanges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsyncValueTreePropertyListener)
};

} // namespace orvo
