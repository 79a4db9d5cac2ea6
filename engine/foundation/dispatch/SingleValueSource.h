#pragma once

#include "engine/foundation/dispatch/Listener.h"
#include "engine/foundation/dispatch/SlotSender.h"

#include <functional>

namespace orvo::dispatch
{

//==============================================================================
/** A source that publishes one value, such as a custom automation slot's value.

    It has one sender, "value", with one slot: setting the value stores it and marks that slot
    as changed, so that listeners read the value itself when their delivery runs. Between two
    flushes of an asynchronous queue many changes reach each listener once, with the value
    that is current when the flush runs. Its Listener hands that value to a stored callback.
*/
template <typename T>
class SingleValueSource  : public Source
{
public:
    static constexpr const char* valueSenderId = "value";

    /** The index tells listeners of several sources which one changed (a custom automation
        slot passes its position in the list); -1 when the owner has none.
    */
    SingleValueSource (SourceManager& manager, SourceOwner* owner, const HashedCharPtr& id, int index = -1);
    ~SingleValueSource() override;

    //==============================================================================
    /** Stores the value and sends slot 0 of the "value" sender with the dispatch type (the value
        is stored also for ignore, which sends nothing).

        Any thread. Real-time safe when the sync listeners are: an atomic store and the send.
    */
    void setValue (T newValue, DispatchType type);

    /** The value set last (the default value of T until set). */
    T getValue() const noexcept    { return value.load(); }

    /** The index given at construction. */
    int getIndex() const noexcept    { return sourceIndex; }

    int getNumSlotSenders() const override    { return 1; }
    SlotSender* getSlotSender (juce::uint8 index) override;

    //==============================================================================
    /** A dispatch listener that passes the current value of the single-value source whose
        change it receives, together with that source, to its callback.

        It registers with the usual listener calls (the source's sender 0, any dispatch type);
        events of other kinds of source are ignored. The callback runs on the thread that
        delivers: the sending thread for sync, the message thread otherwise.
    */
    class Listener  : public dispatch::Listener
    {
    public:
        using Callback = std::function<void (SingleValueSource& source, T value)>;

        Listener (RootObject& root, ListenerOwner* owner, Callback callbackToUse);
        ~Listener() override;

        /** Reads the source's value and calls the callback with the source and the value. */
        void slotChanged (const EventData& e) override;

    private:
        const Callback callback;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Listener)
    };

private:
    SlotSender valueSender;
    std::atomic<T> value {};
    const int sourceIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleValueSource)
};

extern template class SingleValueSource<float>;

} // namespace orvo::dispatch
