#pragma once

#include "engine/foundation/dispatch/ListenerQueue.h"
#include "engine/foundation/dispatch/SourceManager.h"

namespace orvo::dispatch
{

class SlotSender;

/** Marker base of the objects that own dispatch sources (modules, automation slots). */
class SourceOwner
{
public:
    virtual ~SourceOwner() = default;
};

//==============================================================================
/** One object that publishes changes: a module, an automation slot.

    Its changes are grouped into numbered slot senders, which subclasses own; a path's second
    level addresses the source by id.

    A subclass calls addToManager() at the end of its constructor, once its senders exist, and
    removeFromManager() and then shutdownSenders() at the start of its destructor, before its
    senders die: the manager's flushes on the message thread must only ever see whole senders.
*/
class Source  : public Suspendable
{
public:
    Source (SourceManager& manager, SourceOwner* owner, const HashedCharPtr& id);
    ~Source() override;

    HashedCharPtr getDispatchId() const override;

    /** Matches the path's second level. */
    bool matchesPath (const DispatchPath& path) const override;

    /** Takes the state and applies it to the queues of the senders the path addresses. */
    void applyState (const DispatchPath& path, State newState) override;
    void sendHeldChanges (const DispatchPath& path) override;

    State getState() const noexcept    { return sourceState.load(); }

    //==============================================================================
    virtual int getNumSlotSenders() const = 0;

    /** The sender with the index, or null. */
    virtual SlotSender* getSlotSender (juce::uint8 index) = 0;

    /** Flushes the queues of the type of every sender, in index order. */
    void flush (DispatchType type);

    /** True while a sender holds pending slots. */
    bool hasPendingSlots();

    /** Calls the function for every sender's queue that the type selects: all three for
        send (sync, async, high priority), else the queue of the type (async for ignore).
    */
    void forEachListenerQueue (DispatchType type,
                               const std::function<void (juce::uint8 senderIndex, DispatchType, ListenerQueue*)>& f);

    SourceManager& getManager() const noexcept    { return parentManager; }
    SourceOwner* getOwner() const noexcept        { return sourceOwner; }

protected:
    /** Replaces the id, and so the key by which paths address this source. */
    void setDispatchId (const HashedCharPtr& newId);

    /** Joins the manager's list, so that its flushes and paths reach this source. */
    void addToManager();

    /** Leaves the manager's list; safe to call more than once. */
    void removeFromManager();

    /** Clears every sender's pending slots and disconnects all of its listeners. */
    void shutdownSenders();

private:
    std::atomic<State> sourceState { State::Running };
    SourceManager& parentManager;
    SourceOwner* const sourceOwner;

    mutable juce::SpinLock idLock;
    HashedCharPtr dispatchId;
    bool registered = false;

    // Lets the flushes notice a source that a listener destroyed from its callback.
    JUCE_DECLARE_WEAK_REFERENCEABLE (Source)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Source)
};

} // namespace orvo::dispatch
