#include "language/interpreter/PendingCallbackCall.h"

#include "language/interpreter/WeakCallbackHolder.h"

namespace orvo
{

bool PendingCallbackCall::keep (std::shared_ptr<WeakCallbackHolder> call, bool highPriority) noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);

    // the older call goes with the moved-in value's old owner, after the lock
    std::swap (waitingCall, call);
    waitingHighPriority = highPriority;

    const bool wasListed = listed;
    listed = true;
    return ! wasListed;
}

std::shared_ptr<WeakCallbackHolder> PendingCallbackCall::takeCall (bool& highPriority) noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);

    // a call kept from here on lists this object again
    listed = false;
    highPriority = waitingHighPriority;
    return std::move (waitingCall);
}

bool PendingCallbackCall::queueAgain (ScriptEngineOwner& owner)
{
    bool highPriority = false;
    auto call = takeCall (highPriority);

    if (call == nullptr)
        return false;

    // Off the audio thread the pool never refuses: a full queue's jobs wait in its overflow.
    if (! owner.addCallbackJob ([call] { return call->callWithStoredArguments(); }, highPriority))
        if (keep (call, highPriority))
            owner.addRefusedCallback (*this);

    return true;
}

void PendingCallbackCall::forget() noexcept
{
    bool highPriority = false;
    takeCall (highPriority);
}

//==============================================================================
PendingCallbackCall::List::~List()
{
    for (auto& c : takeAll())
        c->forget();
}

void PendingCallbackCall::List::add (PendingCallbackCall& call) noexcept
{
    // The list's reference, given back by takeAll(). The object is on no list while its flag
    // is down, so its link is free to write.
    call.incReferenceCount();
    call.nextListed = head.load (std::memory_order_relaxed);

    while (! head.compare_exchange_weak (call.nextListed, &call, std::memory_order_release, std::memory_order_relaxed))
    {}
}

juce::Array<PendingCallbackCall::Ptr> PendingCallbackCall::List::takeAll()
{
    auto* c = head.exchange (nullptr, std::memory_order_acquire);
    juce::Array<Ptr> taken;

    while (c != nullptr)
    {
        // read before the object can be listed again, which only queueAgain() allows
        auto* next = c->nextListed;

        // newest first on the list: the first to come goes first
        taken.insert (0, Ptr (c));
        c->decReferenceCount();
        c = next;
    }

    return taken;
}

} // namespace orvo
