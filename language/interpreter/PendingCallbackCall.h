#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace orvo
{

class ScriptEngineOwner;
class WeakCallbackHolder;

/** The calls of one script callback that wait for its owner to hand them to the script thread
    pool: those made on an audio thread, and those a full pool refused.

    A callback holder and its copies share one, made with the holder off the audio thread. It
    has a few slots made beforehand, each with room for a call's target and a few arguments: an
    audio thread keeps its call in a free slot without allocating, freeing or locking, and
    lists this object with the owner unless it is listed already. The owner takes the calls off
    the audio thread and queues them in the order they were made. When every slot waits, the
    newest waiting call gives way to the new one where that releases nothing (the same target,
    plain values); otherwise, and for calls a slot cannot carry, the call is refused and
    counted for the owner to report.
*/
class PendingCallbackCall  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PendingCallbackCall>;

    /** How many calls of one callback can wait at once. */
    static constexpr int numSlots = 8;

    /** How many arguments (the holder's stored ones and the call's) a waiting call carries. */
    static constexpr int maxArguments = 4;

    PendingCallbackCall();
    ~PendingCallbackCall() override;

    /** Keeps the holder's call with the arguments, or counts it as refused. True when this
        object was not listed yet: the caller lists it with the holder's owner. Audio-thread
        safe: no allocation, no release, no lock.
    */
    bool keep (const WeakCallbackHolder& holder, const juce::var* arguments, int numArguments, bool highPriority) noexcept;

    /** Hands the waiting calls of the objects to the owner's script thread pool, all of them in
        the order they were made, and lets the next call list each object again. Answers how
        many calls were refused since the objects were last taken. Not on the audio thread.
    */
    static int queueCalls (const juce::Array<Ptr>& objects, ScriptEngineOwner& owner);

    /** Releases the waiting calls without running them. Not on the audio thread. */
    void forget();

    //==============================================================================
    /** The objects with calls waiting for their owner, linked through themselves: adding one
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
    struct Call;
    struct Slot;

    /** A call taken out of its slot, as a holder of its own, with its place in the order. */
    struct TakenCall
    {
        juce::uint64 order = 0;
        bool highPriority = false;
        std::shared_ptr<WeakCallbackHolder> call;
    };

    /** Moves the waiting calls made before the order into the list as holders of the owner;
        answers the refusals.
    */
    int takeCalls (ScriptEngineOwner& owner, juce::uint64 before, std::vector<TakenCall>& into);

    bool fillFreeSlot (const WeakCallbackHolder& holder, const juce::var* arguments, int numArguments,
                       bool highPriority, juce::uint64 order) noexcept;
    bool replaceNewestWaitingCall (const WeakCallbackHolder& holder, const juce::var* arguments, int numArguments,
                                   bool highPriority, juce::uint64 order) noexcept;

    std::unique_ptr<Slot[]> slots;
    std::atomic<bool> listed { false };
    std::atomic<int> numRefused { 0 };

    // the next object of the list this one is on, while listed
    PendingCallbackCall* nextListed = nullptr;

    JUCE_DECLARE_NON_COPYABLE (PendingCallbackCall)
};

} // namespace orvo
