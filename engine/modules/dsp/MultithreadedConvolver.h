#pragma once

#include "engine/foundation/notification/LockfreeQueue.h"
#include "engine/modules/dsp/UniformPartitionedConvolver.h"

#include <atomic>
#include <thread>
#include <vector>

namespace orvo
{

/** A two-stage partitioned convolver whose long tail blocks can be computed on a background
    thread.

    The head stage convolves the start of the impulse in partitions of the host's block size
    (rounded up to a power of two) without latency. The tail stage convolves the rest in long
    partitions, one block of input at a time; it starts two tail blocks into the impulse, so the
    computation of a tail block has a whole block's time before its output is needed. That
    computation runs on a BackgroundThread when one is set and inline otherwise. The convolution
    engine owns two of these, one per output channel.
*/
class MultithreadedConvolver  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MultithreadedConvolver>;

    //==============================================================================
    /** The thread that computes the tail blocks of the convolvers pointing at it.

        The audio thread hands it convolvers through a lock-free queue and never wakes it
        through a lock: the thread looks for work at short intervals.
    */
    class BackgroundThread  : public juce::Thread
    {
    public:
        explicit BackgroundThread (const juce::String& name);

        /** Stops the thread and releases what waits for deletion. */
        ~BackgroundThread() override;

        void run() override;

        /** Queues a convolver's tail block; false when the queue is full. Audio thread: no
            allocation, no lock.
        */
        bool addJob (MultithreadedConvolver* c) noexcept;

        /** Hands over a convolver that must not be deleted on the calling thread: the thread
            releases it, and c is null afterwards.

            With mayReleaseNow (callers off the audio thread) it goes at once when the thread
            neither runs nor works, or when the list has no room. Without it (the audio thread)
            a full list returns false and leaves the reference in c: the caller keeps it and
            tries again later, so that nothing is freed on its thread.
        */
        bool addPendingDelete (Ptr& c, bool mayReleaseNow) noexcept;

        /** Releases every convolver waiting for deletion. Not on the audio thread. */
        void releasePendingDeletes();

        /** 1 while the thread works through its queue, else 0. */
        int getIsBusy() const noexcept              { return isBusy.load(); }

        /** How often the thread has come out of its queue: a caller that sees it change
            knows the thread has been idle since it looked, even if it never saw it idle.
        */
        juce::uint32 getNumIdlePoints() const noexcept  { return numIdlePoints.load(); }

        /** The most tail blocks worked through before the thread passes its idle point: a
            queue refilled as fast as it is worked would otherwise never let it pass.
        */
        static constexpr int maxJobsBetweenIdlePoints = 16;

        /** The number of convolvers pointing at this thread. */
        int getNumUsers() const noexcept            { return numUsers.load(); }

        /** How long the idle thread waits before it looks at its queue again. */
        static constexpr int pollIntervalMs = 1;

    private:
        friend class MultithreadedConvolver;

        std::atomic<int> isBusy { 0 };
        std::atomic<juce::uint32> numIdlePoints { 0 };
        std::atomic<int> numUsers { 0 };
        LockfreeQueue<Ptr> queue { 512 };
        LockfreeQueue<Ptr> pendingDelete { 64 };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundThread)
    };

    //==============================================================================
    /** An empty convolver: it outputs silence until init(). */
    MultithreadedConvolver() = default;

    /** Waits for a running tail block and leaves its thread. */
    ~MultithreadedConvolver() override;

    /** Builds both stages for the impulse: head partitions of headBlockSize, tail partitions
        of tailBlockSize (both rounded up to powers of two, the tail at least the head). An
        impulse of no samples leaves the convolver empty. Allocates: never on the audio thread.
    */
    void init (int headBlockSize, int tailBlockSize, const float* impulse, int impulseLength);

    /** Frees both stages: the convolver outputs silence. */
    void reset();

    /** Zeroes the history of both stages and the positions, after a running tail block ended;
        nothing is freed.
    */
    void clearBuffers() noexcept;

    /** Convolves numSamples samples of input into output (overwritten). Audio thread: no
        allocation; it waits for the background thread only when a tail block is late.
    */
    void process (const float* input, float* output, int numSamples) noexcept;

    //==============================================================================
    /** Points the convolver at a thread (null: tail blocks inline), moving its user count;
        starts a thread that is not running at the highest priority. Not on the audio thread.
    */
    void setThread (BackgroundThread* newThread);

    BackgroundThread* getThread() const noexcept    { return thread.load(); }

    /** Starts the computation of the tail block just gathered: queued on the thread, or at
        once without one (or when its queue is full).
    */
    virtual void startBackgroundProcessing() noexcept;

    /** Spins until the tail block handed over last is finished. */
    virtual void waitForBackgroundProcessing() noexcept;

    /** Computes the tail block handed over last. Called by startBackgroundProcessing() or the
        thread.
    */
    void doBackgroundProcessing() noexcept;

    bool isEmpty() const noexcept                   { return head.isEmpty(); }
    int getHeadBlockSize() const noexcept           { return headBlockSize; }
    int getTailBlockSize() const noexcept           { return tailBlockSize; }

private:
    UniformPartitionedConvolver head, tail;
    int headBlockSize = 0;
    int tailBlockSize = 0;
    int tailPosition = 0;

    std::vector<float> tailInput, tailWorkInput, tailOutput, tailPrecalculated;

    std::atomic<bool> backgroundProcessing { false };
    std::atomic<BackgroundThread*> thread { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultithreadedConvolver)
};

} // namespace orvo
