#include "engine/foundation/dispatch/SingleValueSource.h"

namespace orvo::dispatch
{

template <typename T>
SingleValueSource<T>::SingleValueSource (SourceManager& manager, SourceOwner* owner, const HashedCharPtr& id, int index)
    : Source (manager, owner, id),
      valueSender (*this, 0, HashedCharPtr (valueSenderId)),
      sourceIndex (index)
{
    static_assert (std::atomic<T>::is_always_lock_free, "the value is set from the audio thread");

    valueSender.setMinNumSlots (1);
    addToManager();
}

template <typename T>
SingleValueSource<T>::~SingleValueSource()
{
    removeFromManager();
    shutdownSenders();
}

template <typename T>
void SingleValueSource<T>::setValue (T newValue, DispatchType type)
{
    // Stored before the send, so that every delivery the send causes reads this value or a newer one.
    value.store (newValue);
    valueSender.sendChangeMessage (0, type);
}

template <typename T>
SlotSender* SingleValueSource<T>::getSlotSender (juce::uint8 index)
{
    return index == 0 ? &valueSender : nullptr;
}

//==============================================================================
template <typename T>
SingleValueSource<T>::Listener::Listener (RootObject& root, ListenerOwner* owner, Callback callbackToUse)
    : dispatch::Listener (root, owner),
      callback (std::move (callbackToUse))
{
}

template <typename T>
SingleValueSource<T>::Listener::~Listener()
{
    // A sync delivery on another thread must not reach the callback while it is destroyed.
    disconnectAllSignals();
}

template <typename T>
void SingleValueSource<T>::Listener::slotChanged (const EventData& e)
{
    if (auto* source = dynamic_cast<SingleValueSource*> (e.source))
        if (callback)
            callback (*source, source->getValue());
}

template class SingleValueSource<float>;

} // namespace orvo::dispatch
