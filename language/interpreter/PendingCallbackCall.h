#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace orvo
{

class ScriptEngineOwner;
class WeakCallbackHolder;

/** The newest call of one script callback that a full script queue refused, kept until the
    callback's owner can queue it again.

    A callback holder and its copies share one, made with the holder off the audio thread. The
    audio thread that meets the refusal keeps the call here, in place of an older one still
    waiting, and puts this object on its owner's list unless it is there already: however many
    calls a busy script thread refuses, the newest of each callback still runs. Keeping a call
    takes a spin lock and listing a compare-and-swap; neither allocates.
*/
class PendingCallbackCall  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PendingCallbackCall>;

    PendingCallbackCall() = default;

    /** Keeps the call in place of an older one waiting here (released here, as a refused call
        is). True when this object was not listed yet: the caller lists it with its owner.
        Audio-thread safe.
    */
    bool keep (std::shared_ptr<WeakCallbackHolder> call, bool highPriority) noexcept;

    /** Hands the waiting call to the owner's script thread pool, and lets the next refused
        call list this object again. False when none waited. Not on the audio thread.
    */
    bool queueAgain (ScriptEngineOwner& owner);

    /** Releases the waiting call without running it. */
    void forget() noexcept;

    //==============================================================================
    /** The objects with a call waiting for their owner, linked through themselves: adding one
        never allocates or locks, and it holds a reference to each until they are taken.
    */
    class List
    {
    public:
        List() = default;
        ~List();

        /** Lists the object (which keep() said was not listed). Audio-thread safe. */
        void add (PendingCallbackCall& call) noexcept;

        /** Takes every listed object, in the order they came. One thread at a time. */
        juce::Array<Ptr> takeAll();

    private:
        std::atomic<PendingCallbackCall*> head { nullptr };

        JUCE_DECLARE_NON_COPYABLE (List)
    };

private:
    std::shared_ptr<WeakCallbackHolder> takeCall (bool& highPriority) noexcept;

    juce::SpinLock lock;
    std::shared_ptr<WeakCallbackHolder> waitingCall;
    bool waitingHighPriority = false;
    bool listed = false;

    // the next object of the list this one is on, while listed
    PendingCallbackCall* nextListed = nullptr;

    JUCE_DECLARE_NON_COPYABLE (PendingCallbackCall)
};

} // namespace orvo
