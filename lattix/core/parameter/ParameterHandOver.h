#pragma once

#include "lattix/core/VoiceIndexHandler.h"
#include "lattix/core/parameter/dynamic_base.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace lattix::parameter
{

/** Carries parameter values from other threads (a host, a knob, a macro, a script) to the
    thread that renders a node, which applies them at the start of its next call.

    The node's setters and the state they derive (ramps, smoothers, coefficients, ranges,
    Faust zones) stay plain fields that only the rendering thread touches. A value set on the
    rendering thread, or before the node is prepared, is applied at once, so a render on one
    thread sees every value exactly where it saw it before. Between the preparation and the
    first block no thread is the rendering one: the audio thread may start its first block at
    any moment, so even the preparing thread's values wait for it. Values that waited arrive
    in the order they were sent, each one (a run of one slot's values as its last): a slot's
    setter may read what another one set, so only the order they were sent in leaves the node
    where the senders left it. Past maxWaitingValues between two blocks a slot keeps only its
    newest value, and those arrive in the order of their newest sends.

    The owner gives each parameter a slot with getCallback(), calls prepare() when it is
    prepared, beginRender() at the top of each block and frame, and applyWaiting() in a reset.
*/
class ParameterHandOver
{
public:
    ParameterHandOver() = default;

    /** The values that wait in the order they were sent, between two blocks. */
    static constexpr int maxWaitingValues = 64;

    /** Makes room for the slots; not while audio runs (it allocates). */
    void setNumSlots (int numSlots)
    {
        slots.reset (numSlots > 0 ? new Slot[(size_t) numSlots] : nullptr);
        size = numSlots > 0 ? numSlots : 0;

        for (int i = 0; i < size; ++i)
        {
            slots[(size_t) i].owner = this;
            slots[(size_t) i].index = i;
        }
    }

    int getNumSlots() const noexcept                    { return size; }

    /** While it lives, values sent on this thread apply at once: the network that owns the
        node has found that no other thread renders it (the sender holds its write lock).
    */
    struct ScopedApplyAtOnce
    {
        ScopedApplyAtOnce() noexcept : previous (applyAtOnce)   { applyAtOnce = true; }
        ~ScopedApplyAtOnce() noexcept                           { applyAtOnce = previous; }

        const bool previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedApplyAtOnce)
    };

    /** The callback that hands values on to target through slot index; a target that applies
        on the calling thread is returned as it is.
    */
    ParameterCallback getCallback (int index, ParameterCallback target) noexcept
    {
        if (! juce::isPositiveAndBelow (index, size) || target.onCallingThread)
            return target;

        auto& s = slots[(size_t) index];
        s.target = target;
        return { &s, &Slot::send };
    }

    /** Values that waited are applied first. From here on values wait until a thread renders
        (and then for it); a later preparation, on the editing thread while the audio thread
        keeps rendering, leaves the rendering thread as it is, so the values the editing thread
        sends afterwards still wait for the audio thread.
    */
    void prepare (VoiceIndexHandler* handler = nullptr) noexcept
    {
        int64_t unprepared = notPrepared;
        renderingThread.compare_exchange_strong (unprepared, preparedButNotRendered, std::memory_order_acq_rel);
        applyPending (handler);
    }

    /** Audio thread, at the top of a block: marks the calling thread as the rendering one
        and applies the values that other threads sent since the last call. With a voice
        handler they reach every voice, as a value set outside voice rendering does.
    */
    void beginRender (VoiceIndexHandler* handler = nullptr) noexcept
    {
        const auto me = VoiceIndexHandler::getCurrentThreadId();

        if (renderingThread.load (std::memory_order_relaxed) != me)
            renderingThread.store (me, std::memory_order_release);

        if (anyPending.load (std::memory_order_acquire))
            applyPending (handler);
    }

    /** A reset, which may run on the editing thread while the audio is kept out: applies the
        values that waited but leaves the rendering thread as it is, so that the values the
        editing thread sends afterwards, while the audio thread renders again, still wait.
    */
    void applyWaiting (VoiceIndexHandler* handler = nullptr) noexcept
    {
        if (anyPending.load (std::memory_order_acquire))
            applyPending (handler);
    }

private:
    struct Slot
    {
        static void send (void* o, double v) noexcept
        {
            auto& s = *static_cast<Slot*> (o);
            s.owner->handOver (s, v);
        }

        ParameterHandOver* owner = nullptr;
        int index = 0;
        ParameterCallback target;
        std::atomic<double> value { 0.0 };
        std::atomic<uint64_t> sentAs { 0 };
        std::atomic<bool> pending { false };

        // the rendering thread's own, while it applies
        bool taken = false;
        double takenValue = 0.0;
        uint64_t takenAs = 0;
        uint64_t appliedAs = 0;
    };

    void handOver (Slot& s, double v) noexcept
    {
        const auto t = renderingThread.load (std::memory_order_acquire);

        if (t == notPrepared || applyAtOnce || t == VoiceIndexHandler::getCurrentThreadId())
        {
            s.target.call (v);
            return;
        }

        const auto sentAs = numSent.fetch_add (1, std::memory_order_relaxed) + 1;

        if (! queueFull.load (std::memory_order_acquire) && queue.push (s.index, v, sentAs))
        {
            anyPending.store (true, std::memory_order_release);
            return;
        }

        // no room: the slot keeps its newest value, merged by its number when applied
        queueFull.store (true, std::memory_order_release);

        // nought marks the pair as being written, so the applier never takes a new value with
        // an old number (it would let an older queued value follow it)
        s.sentAs.store (0, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        s.value.store (v, std::memory_order_relaxed);
        s.sentAs.store (sentAs, std::memory_order_release);
        s.pending.store (true, std::memory_order_release);
        anyPending.store (true, std::memory_order_release);
    }

    void applyPending (VoiceIndexHandler* handler) noexcept
    {
        // One thread applies at a time (a preparation on the editing thread may meet the audio
        // thread's block): the slots' taken marks are the applier's own. The other leaves the
        // values to it, or to its own next call, and never waits.
        if (applying.exchange (true, std::memory_order_acquire))
            return;

        applyTaken (handler);
        applying.store (false, std::memory_order_release);
    }

    void applyTaken (VoiceIndexHandler* handler) noexcept
    {
        if (! anyPending.exchange (false, std::memory_order_acq_rel))
            return;

        const VoiceIndexHandler::ScopedRenderingThread allVoices (handler);

        // the senders go back to the queue; what they left in the slots is taken below
        queueFull.store (false, std::memory_order_release);
        int numTaken = 0;

        for (int i = 0; i < size; ++i)
        {
            auto& s = slots[(size_t) i];
            s.taken = s.pending.exchange (false, std::memory_order_acquire);

            if (s.taken)
            {
                s.takenAs = s.sentAs.load (std::memory_order_acquire);
                s.takenValue = s.value.load (std::memory_order_relaxed);
                std::atomic_thread_fence (std::memory_order_acquire);

                // a sender is writing the pair: it marks the slot pending again when done
                if (s.takenAs == 0 || s.sentAs.load (std::memory_order_relaxed) != s.takenAs)
                {
                    s.taken = false;
                    continue;
                }

                ++numTaken;
            }
        }

        // The queue's values and the overflowed slots' newest ones, merged by the order they
        // were sent. A run of one slot's values arrives as its last: a setter given values one
        // after another with nothing between ends where the last one alone leaves it.
        WaitingValue held;
        bool holding = false;

        // A sender that met a full queue may leave its value in the slot after this took the
        // slots, and its next value in the queue: a value older than one its slot already got
        // is dropped, so the newest always stays.
        auto apply = [] (Slot& s, double v, uint64_t sentAs)
        {
            if (sentAs < s.appliedAs)
                return;

            s.appliedAs = sentAs;
            s.target.call (v);
        };

        auto applyTakenSentBefore = [&] (uint64_t sentAs)
        {
            // a few slots overflow at a time, so a scan for the oldest is cheap and needs no storage
            while (numTaken > 0)
            {
                Slot* oldest = nullptr;

                for (int i = 0; i < size; ++i)
                    if (auto& s = slots[(size_t) i]; s.taken && (oldest == nullptr || s.takenAs < oldest->takenAs))
                        oldest = &s;

                if (oldest->takenAs > sentAs)
                    return;

                oldest->taken = false;
                --numTaken;
                apply (*oldest, oldest->takenValue, oldest->takenAs);
            }
        };

        auto applyHeld = [&]
        {
            applyTakenSentBefore (held.sentAs);

            if (juce::isPositiveAndBelow (held.slot, size))
                apply (slots[(size_t) held.slot], held.value, held.sentAs);
        };

        for (WaitingValue next; queue.pop (next);)
        {
            // an overflowed value sent inside the run breaks it
            if (holding && (next.slot != held.slot || numTaken > 0))
                applyHeld();

            held = next;
            holding = true;
        }

        if (holding)
            applyHeld();

        applyTakenSentBefore (std::numeric_limits<uint64_t>::max());
    }

    /** A value that waits in the queue: which slot, what value, and its number among the sends. */
    struct WaitingValue
    {
        int slot = -1;
        double value = 0.0;
        uint64_t sentAs = 0;
    };

    /** A bounded queue of the values in the order they were sent: any number of sending
        threads, one applier at a time. Its cells are made with it; push and pop never wait
        nor allocate (each cell's turn number says whose it is, as in Vyukov's bounded queue).
    */
    class WaitingQueue
    {
    public:
        WaitingQueue() noexcept
        {
            for (size_t i = 0; i < (size_t) maxWaitingValues; ++i)
                cells[i].turn.store (i, std::memory_order_relaxed);
        }

        /** Any thread: false when the queue is full. */
        bool push (int slot, double value, uint64_t sentAs) noexcept
        {
            auto pos = enqueuePos.load (std::memory_order_relaxed);

            for (;;)
            {
                auto& c = cells[pos % (size_t) maxWaitingValues];
                const auto turn = c.turn.load (std::memory_order_acquire);
                const auto diff = (int64_t) (turn - pos);

                if (diff == 0)
                {
                    if (enqueuePos.compare_exchange_weak (pos, pos + 1, std::memory_order_relaxed))
                    {
                        c.value = { slot, value, sentAs };
                        c.turn.store (pos + 1, std::memory_order_release);
                        return true;
                    }
                }
                else if (diff < 0)
                {
                    return false;
                }
                else
                {
                    pos = enqueuePos.load (std::memory_order_relaxed);
                }
            }
        }

        /** The applier: false when no value is ready (one still being written waits, with
            those after it, for the next call).
        */
        bool pop (WaitingValue& result) noexcept
        {
            auto& c = cells[dequeuePos % (size_t) maxWaitingValues];

            if (c.turn.load (std::memory_order_acquire) != dequeuePos + 1)
                return false;

            result = c.value;
            c.turn.store (dequeuePos + (size_t) maxWaitingValues, std::memory_order_release);
            ++dequeuePos;
            return true;
        }

    private:
        struct Cell
        {
            std::atomic<size_t> turn { 0 };
            WaitingValue value;
        };

        Cell cells[(size_t) maxWaitingValues];
        std::atomic<size_t> enqueuePos { 0 };
        size_t dequeuePos = 0;   // the applier's own

        JUCE_DECLARE_NON_COPYABLE (WaitingQueue)
    };

    static inline thread_local bool applyAtOnce = false;

    // No thread id is either of these: the first is the null thread, the second no address.
    static constexpr int64_t notPrepared = 0;
    static constexpr int64_t preparedButNotRendered = -1;

    std::unique_ptr<Slot[]> slots;
    int size = 0;
    std::atomic<int64_t> renderingThread { notPrepared };
    std::atomic<bool> anyPending { false };
    std::atomic<bool> applying { false };
    std::atomic<uint64_t> numSent { 0 };
    std::atomic<bool> queueFull { false };
    WaitingQueue queue;

    JUCE_DECLARE_NON_COPYABLE (ParameterHandOver)
};

} // namespace lattix::parameter
