#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace orvo
{

class Processor;

/** Knows which processors a deferred job (a SafeFunctionCall) runs on at this moment, so that
    a processor is never deleted under a job on another thread and no job starts on a
    processor whose deletion has begun.

    A job claims its processor through the processor's weak reference, under the registry's
    lock; the deletion clears the processor's weak references under the same lock and then
    waits until the claims of other threads on the processor and its descendants are given
    back (Processor::prepareForDeletion). So a job either finds its processor gone or is waited
    for. A deletion never waits for a job of its own thread, so a job may delete its own
    processor. The main controller owns one.
*/
class ProcessorJobRegistry
{
public:
    ProcessorJobRegistry();

    //==============================================================================
    /** Claims the processor of a job for the scope, when it still exists and is not pending
        deletion. Worker threads only (the claim may allocate).
    */
    class ScopedClaim
    {
    public:
        ScopedClaim (ProcessorJobRegistry& registry, const juce::WeakReference<Processor>& processor);
        ~ScopedClaim();

        /** The claimed processor, or null when the job must not run. */
        Processor* getProcessor() const noexcept       { return claimed; }

        /** True when the processor no longer existed. */
        bool wasDeleted() const noexcept                { return deleted; }

    private:
        ProcessorJobRegistry& owner;
        Processor* claimed = nullptr;
        bool deleted = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedClaim)
    };

    //==============================================================================
    /** A processor that a script call holds for its scope, on whichever thread it runs. Off
        the audio thread it is claimed, so that its deletion waits until the scope ends, and is
        null once its deletion has begun; on the audio thread it is the plain pointer, which
        the deletion's audio lock keeps there, without a claim (a claim may allocate). Without
        a registry nothing is held.
    */
    template <typename ProcessorType>
    class HeldProcessor
    {
    public:
        HeldProcessor (ProcessorJobRegistry* registry, const juce::WeakReference<Processor>& processor, bool onAudioThread)
        {
            if (registry == nullptr)
                return;

            if (onAudioThread)
            {
                held = dynamic_cast<ProcessorType*> (processor.get());
                return;
            }

            claim.emplace (*registry, processor);
            held = dynamic_cast<ProcessorType*> (claim->getProcessor());
        }

        ProcessorType* get() const noexcept                      { return held; }

    private:
        std::optional<ScopedClaim> claim;
        ProcessorType* held = nullptr;

        JUCE_DECLARE_NON_COPYABLE (HeldProcessor)
    };

    //==============================================================================
    /** Calls the function while no job can claim a processor. The deletion clears the weak
        references of the processors in it. The function must take no other lock.
    */
    void callWhileNoJobStarts (const std::function<void()>& f);

    /** Waits until no thread but the calling one holds a claim on any of the processors.
        Never for the audio thread; the caller holds none of the engine's locks, which the job
        may be waiting for.
    */
    void waitForJobsOn (const juce::Array<const Processor*>& processors);

    /** How many claims are held now, for tests. */
    int getNumClaims() const;

private:
    struct Claim
    {
        const Processor* processor;
        juce::Thread::ThreadID thread;
    };

    bool isClaimedByOtherThread (const juce::Array<const Processor*>& processors) const;

    mutable std::mutex lock;
    std::condition_variable claimGivenBack;
    std::vector<Claim> claims;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorJobRegistry)
};

} // namespace orvo
