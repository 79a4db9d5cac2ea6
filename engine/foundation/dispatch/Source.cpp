#include "engine/foundation/dispatch/Source.h"
#include "engine/foundation/dispatch/SlotSender.h"

namespace orvo::dispatch
{

Source::Source (SourceManager& m, SourceOwner* o, const HashedCharPtr& sourceId)
    : Suspendable (m.getRootObject(), &m),
      parentManager (m),
      sourceOwner (o),
      dispatchId (sourceId)
{
    // Created here, so that taking a weak reference later never allocates.
    masterReference.getSharedPointer (this);
}

Source::~Source()
{
    removeFromManager();
}

HashedCharPtr Source::getDispatchId() const
{
    const juce::SpinLock::ScopedLockType sl (idLock);
    return dispatchId;
}

void Source::setDispatchId (const HashedCharPtr& newId)
{
    const juce::SpinLock::ScopedLockType sl (idLock);
    dispatchId = newId;
}

bool Source::matchesPath (const DispatchPath& path) const
{
    // A path names its manager first: a source of another manager with the same id is not meant.
    return parentManager.matchesPath (path) && path[DispatchPath::sourceLevel].matches (getDispatchId());
}

namespace
{
    bool addressesSender (const DispatchPath& path, const SlotSender& sender)
    {
        return path[DispatchPath::slotLevel].isWildcard()
            && path[DispatchPath::senderLevel].matches (sender.getDispatchId());
    }
}

void Source::applyState (const DispatchPath& path, State newState)
{
    sourceState = newState;

    for (int i = 0; i < getNumSlotSenders(); ++i)
    {
        auto* sender = getSlotSender ((juce::uint8) i);

        if (sender == nullptr || ! addressesSender (path, *sender))
            continue;

        for (auto type : { DispatchType::sync, DispatchType::async, DispatchType::asyncHiPriority })
        {
            // A listener called by this resume may have started a suspender of the whole tree
            // on another thread: what is left stays paused for it (it paused it already).
            if (newState == State::Running && getRootObject().getState() == State::Paused)
                return;

            auto& queue = sender->getListenerQueue (type);

            if (queue.getState() != newState)
                queue.setState (newState);
        }
    }
}

void Source::sendHeldChanges (const DispatchPath& path)
{
    const juce::WeakReference<Source> alive (this);

    // What the sync listeners missed while paused arrives at once, whether or not the queue was
    // paused; a queue paused again meanwhile keeps it for its own resumption.
    for (int i = 0; alive != nullptr && i < getNumSlotSenders(); ++i)
        if (auto* sender = getSlotSender ((juce::uint8) i))
            if (addressesSender (path, *sender) && sender->getListenerQueue (DispatchType::sync).getState() == State::Running)
                sender->flush (DispatchType::sync);
}

void Source::flush (DispatchType type)
{
    const juce::WeakReference<Source> alive (this);

    for (int i = 0; alive != nullptr && i < getNumSlotSenders(); ++i)
        if (auto* sender = getSlotSender ((juce::uint8) i))
            sender->flush (type);
}

bool Source::hasPendingSlots()
{
    for (int i = 0; i < getNumSlotSenders(); ++i)
        if (auto* sender = getSlotSender ((juce::uint8) i))
            if (sender->hasPendingSlots())
                return true;

    return false;
}

void Source::forEachListenerQueue (DispatchType type,
                                   const std::function<void (juce::uint8, DispatchType, ListenerQueue*)>& f)
{
    for (int i = 0; i < getNumSlotSenders(); ++i)
    {
        auto* sender = getSlotSender ((juce::uint8) i);

        if (sender == nullptr)
            continue;

        auto call = [&] (DispatchType t) { f ((juce::uint8) i, t, &sender->getListenerQueue (t)); };

        switch (type)
        {
            case DispatchType::send:
                call (DispatchType::sync);
                call (DispatchType::async);
                call (DispatchType::asyncHiPriority);
                break;

            case DispatchType::sync:
            case DispatchType::asyncHiPriority:
                call (type);
                break;

            case DispatchType::ignore:
            case DispatchType::async:
            default:
                call (DispatchType::async);
                break;
        }
    }
}

void Source::addToManager()
{
    if (! registered)
    {
        parentManager.addSource (*this);
        registered = true;
    }
}

void Source::removeFromManager()
{
    if (registered)
    {
        parentManager.removeSource (*this);
        registered = false;
    }
}

void Source::shutdownSenders()
{
    for (int i = 0; i < getNumSlotSenders(); ++i)
        if (auto* sender = getSlotSender ((juce::uint8) i))
            sender->shutdown();
}

} // namespace orvo::dispatch
