#include "language/interpreter/PendingCallbackCall.h"

#include "language/interpreter/WeakCallbackHolder.h"

#include <algorithm>
#include <array>

namespace orvo
{

namespace
{
    // A slot's state and the order of its call share one word: whoever changes one sees both.
    enum SlotState : juce::uint64 { freeSlot, filling, waiting, taking };

    constexpr juce::uint64 makeWord (juce::uint64 order, SlotState state) noexcept    { return (order << 2) | state; }
    constexpr SlotState stateOf (juce::uint64 word) noexcept                         { return (SlotState) (word & 3u); }
    constexpr juce::uint64 orderOf (juce::uint64 word) noexcept                      { return word >> 2; }

    constexpr int maxLooks = 16;

    // The order of the calls of every callback, so that the owner queues them as they came.
    std::atomic<juce::uint64> callOrder { 1 };

    /** A copy of the value takes a reference at most: binary data and native functions would be
        copied onto the heap.
    */
    bool canCarry (const juce::var& v) noexcept
    {
        return ! v.isBinaryData() && ! v.isMethod();
    }

    /** Overwriting the value never releases anything. */
    bool isPlain (const juce::var& v) noexcept
    {
        return v.isVoid() || v.isUndefined() || v.isInt() || v.isInt64() || v.isBool() || v.isDouble();
    }

    bool isSameValue (const juce::var& a, const juce::var& b) noexcept
    {
        return a.hasSameTypeAs (b) && (a.isObject() ? a.getObject() == b.getObject() : a == b);
    }
}

//==============================================================================
/** A call's target and arguments. An empty one holds nothing, so that filling it on the audio
    thread only takes references; the owner moves everything out again.
*/
struct PendingCallbackCall::Call
{
    bool hasTargetOf (const WeakCallbackHolder& h) const noexcept
    {
        return weakCallback.get() == h.weakCallback.get() && engine.get() == h.engineToUse.get()
            && weakThisObject.get() == h.weakThisObject.get() && isSameValue (thisObject, h.thisObject)
            && isSameValue (anonymousFunctionRef, h.anonymousFunctionRef) && sourceId == h.sourceId;
    }

    bool holdsPlainArguments() const noexcept
    {
        for (int i = 0; i < numArguments; ++i)
            if (! isPlain (arguments[(size_t) i]))
                return false;

        return true;
    }

    /** Writes the stored and the given arguments over the call's (which are empty or plain). */
    void setArguments (const WeakCallbackHolder& h, const juce::var* values, int numValues) noexcept
    {
        int n = 0;

        for (const auto& v : h.args)
            arguments[(size_t) n++] = v;

        for (int i = 0; i < numValues; ++i)
            arguments[(size_t) n++] = values[i];

        for (int i = n; i < numArguments; ++i)
            arguments[(size_t) i] = juce::var();

        numArguments = n;
    }

    /** Takes the call's target and arguments from the holder into this empty call. */
    void fillFrom (const WeakCallbackHolder& h, const juce::var* values, int numValues, bool isHighPriority) noexcept
    {
        highPriority = isHighPriority;
        sourceId = h.sourceId;
        callNumber = h.callNumber;
        numExpectedArgs = h.numExpectedArgs;
        anonymousFunctionRef = h.anonymousFunctionRef;
        thisObject = h.thisObject;
        weakCallback = h.weakCallback;
        weakThisObject = h.weakThisObject;
        engine = h.engineToUse;
        setArguments (h, values, numValues);
    }

    /** Moves everything into the holder (made for it, empty). */
    void moveInto (WeakCallbackHolder& h)
    {
        h.sourceId = std::move (sourceId);
        h.callNumber = callNumber;
        h.highPriority = highPriority;
        h.numExpectedArgs = numExpectedArgs;
        h.anonymousFunctionRef = std::move (anonymousFunctionRef);
        h.thisObject = std::move (thisObject);
        h.weakCallback = std::move (weakCallback);
        h.weakThisObject = std::move (weakThisObject);
        h.engineToUse = std::move (engine);
        h.args.ensureStorageAllocated (numArguments);

        for (int a = 0; a < numArguments; ++a)
            h.args.add (std::move (arguments[(size_t) a]));

        numArguments = 0;
    }

    bool highPriority = false;
    juce::Identifier sourceId;
    juce::int64 callNumber = 0;
    int numExpectedArgs = 0;
    juce::var anonymousFunctionRef, thisObject;
    juce::WeakReference<WeakCallbackHolder::CallableObject> weakCallback;
    juce::WeakReference<DebugableObjectBase> weakThisObject;
    juce::WeakReference<OrvoJavascriptEngine> engine;
    std::array<juce::var, (size_t) maxArguments> arguments;
    int numArguments = 0;
};

/** A call's place: its state and its order in one word, which whoever changes one sees both. */
struct PendingCallbackCall::Slot
{
    std::atomic<juce::uint64> word { makeWord (0, freeSlot) };
    Call call;
};

//==============================================================================
PendingCallbackCall::PendingCallbackCall()
    : slots (std::make_unique<Slot[]> ((size_t) numSlots))
{
}

PendingCallbackCall::~PendingCallbackCall() = default;

bool PendingCallbackCall::keep (const WeakCallbackHolder& holder, const juce::var* arguments, int numArguments,
                                bool highPriority) noexcept
{
    bool carried = holder.capturedLocals.size() == 0 && holder.args.size() + numArguments <= maxArguments;

    for (int i = 0; carried && i < numArguments; ++i)
        carried = canCarry (arguments[i]);

    for (const auto& v : holder.args)
        carried = carried && canCarry (v);

    const auto order = callOrder.fetch_add (1);

    // A look fails only where another thread got on meanwhile (a slot taken by the owner is
    // free a moment later, one replaced by another audio thread is the newer one to replace):
    // a few more looks, never a wait.
    bool kept = false;

    for (int round = 0; carried && ! kept && round < maxLooks; ++round)
        kept = fillFreeSlot (holder, arguments, numArguments, highPriority, order)
            || replaceNewestWaitingCall (holder, arguments, numArguments, highPriority, order);

    if (! kept)
        numRefused.fetch_add (1);

    // raised once the call waits: an owner that takes the calls meanwhile lowers it first
    return ! listed.exchange (true);
}

bool PendingCallbackCall::fillFreeSlot (const WeakCallbackHolder& h, const juce::var* arguments, int numArguments,
                                        bool highPriority, juce::uint64 order) noexcept
{
    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slots[(size_t) i];
        auto expected = makeWord (0, freeSlot);

        if (! s.word.compare_exchange_strong (expected, makeWord (order, filling)))
            continue;

        // every field is empty: the copies only take references
        s.call.fillFrom (h, arguments, numArguments, highPriority);
        s.word.store (makeWord (order, waiting));
        return true;
    }

    return false;
}

bool PendingCallbackCall::replaceNewestWaitingCall (const WeakCallbackHolder& h, const juce::var* arguments, int numArguments,
                                                    bool highPriority, juce::uint64 order) noexcept
{
    Slot* newest = nullptr;
    juce::uint64 newestWord = 0;

    for (int i = 0; i < numSlots; ++i)
    {
        const auto w = slots[(size_t) i].word.load();

        if (stateOf (w) == waiting && (newest == nullptr || orderOf (w) > orderOf (newestWord)))
        {
            newest = &slots[(size_t) i];
            newestWord = w;
        }
    }

    // taken or replaced meanwhile: the word differs
    if (newest == nullptr || ! newest->word.compare_exchange_strong (newestWord, makeWord (orderOf (newestWord), filling)))
        return false;

    auto& call = newest->call;
    bool plain = call.holdsPlainArguments() && h.args.size() == 0;

    for (int i = 0; plain && i < numArguments; ++i)
        plain = isPlain (arguments[i]);

    // Anything else would release a value here: the waiting call stays as it was.
    const bool replaced = plain && call.hasTargetOf (h);

    if (replaced)
    {
        call.highPriority = highPriority;
        call.callNumber = h.callNumber;
        call.setArguments (h, arguments, numArguments);
    }

    newest->word.store (makeWord (replaced ? order : orderOf (newestWord), waiting));
    return replaced;
}

int PendingCallbackCall::takeCalls (ScriptEngineOwner& owner, juce::uint64 before, std::vector<TakenCall>& into)
{
    // Moved out, not copied, so that a slot is held for a moment only and nothing is released
    // here; the holders are made once the slots are free again.
    std::array<Call, (size_t) numSlots> taken;
    std::array<juce::uint64, (size_t) numSlots> orders {};
    int numTaken = 0;

    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slots[(size_t) i];
        auto w = s.word.load();

        // A later call waits for the next round: an earlier one of its thread may still be on
        // its way into a slot looked at already.
        if (stateOf (w) != waiting || orderOf (w) >= before || ! s.word.compare_exchange_strong (w, makeWord (orderOf (w), taking)))
            continue;

        taken[(size_t) numTaken] = std::move (s.call);
        orders[(size_t) numTaken++] = orderOf (w);
        s.call.numArguments = 0;
        s.word.store (makeWord (0, freeSlot));
    }

    for (int i = 0; i < numTaken; ++i)
    {
        std::shared_ptr<WeakCallbackHolder> h (new WeakCallbackHolder (&owner, WeakCallbackHolder::WithoutPendingCalls()));
        const auto highPriority = taken[(size_t) i].highPriority;
        taken[(size_t) i].moveInto (*h);
        into.push_back ({ orders[(size_t) i], highPriority, std::move (h) });
    }

    return numRefused.exchange (0);
}

int PendingCallbackCall::queueCalls (const juce::Array<Ptr>& objects, ScriptEngineOwner& owner)
{
    // Lowered first: a call kept from here on lists its object again, and every call made
    // before this moment is on its way into a slot or in one.
    for (auto& o : objects)
        o->listed.store (false);

    const auto before = callOrder.load();
    std::vector<TakenCall> calls;
    int refused = 0;

    for (auto& o : objects)
        refused += o->takeCalls (owner, before, calls);

    // Those left (later ones, and those still on their way into a slot) list their object
    // again as they finish: its flag was down before they did.
    std::sort (calls.begin(), calls.end(), [] (const TakenCall& a, const TakenCall& b) { return a.order < b.order; });

    // Off the audio thread the pool never refuses: a full queue's jobs wait in its overflow.
    for (auto& c : calls)
        if (! owner.addCallbackJob ([call = c.call] { return call->callWithStoredArguments(); }, c.highPriority))
            ++refused;

    return refused;
}

void PendingCallbackCall::forget()
{
    listed.store (false);
    numRefused.store (0);

    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slots[(size_t) i];
        auto w = s.word.load();

        if (stateOf (w) == waiting && s.word.compare_exchange_strong (w, makeWord (orderOf (w), taking)))
        {
            const auto released = std::move (s.call);
            s.call.numArguments = 0;
            s.word.store (makeWord (0, freeSlot));
        }
    }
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
        // read before the object can be listed again, which only its owner's taking allows
        auto* next = c->nextListed;

        // newest first on the list: the first to come goes first
        taken.insert (0, Ptr (c));
        c->decReferenceCount();
        c = next;
    }

    return taken;
}

} // namespace orvo
