#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace orvo
{

/** Counts the users of something one writer replaces while others (the audio thread among
    them) go on using it, so that the writer waits for exactly the users that may still hold
    the old one, and never for those that came after.

    A user counts itself into the current phase, then checks that the phase is still current:
    a user that slept between reading the phase and counting itself may find it flipped
    meanwhile, and counted in the old phase it would take the new thing, which the next
    replacement lets go without waiting for that phase. It counts itself out and again in the
    phase that is current. The writer publishes the new thing, flips the phase and waits for
    the old phase's count to drain. Users never wait and never allocate.
*/
class TwoPhaseUseCount
{
public:
    TwoPhaseUseCount() = default;

    /** One user's count for its scope. Audio-thread safe. */
    class ScopedUse
    {
    public:
        explicit ScopedUse (const TwoPhaseUseCount& c) noexcept
            : count (c)
        {
            for (;;)
            {
                phase = count.currentPhase.load();
                count.numUsers[(size_t) phase].fetch_add (1);

                if (count.currentPhase.load() == phase)
                    break;

                count.numUsers[(size_t) phase].fetch_sub (1);
            }
        }

        ~ScopedUse() noexcept           { count.numUsers[(size_t) phase].fetch_sub (1); }

        /** The phase this use counts in (0 or 1): current when it began. */
        int getPhase() const noexcept   { return phase; }

    private:
        const TwoPhaseUseCount& count;
        int phase = 0;

        JUCE_DECLARE_NON_COPYABLE (ScopedUse)
    };

    /** The phase new users count in. */
    int getCurrentPhase() const noexcept            { return currentPhase.load(); }

    /** The writer (one at a time): makes the other phase current; returns the old one. */
    int flip() noexcept
    {
        const auto oldPhase = currentPhase.load();
        currentPhase.store (1 - oldPhase);
        return oldPhase;
    }

    /** The writer: waits until no user counts in the phase. Yields, so never on the audio thread. */
    void waitForUsersOf (int phase) const noexcept
    {
        while (numUsers[(size_t) phase].load() != 0)
            juce::Thread::yield();
    }

private:
    std::atomic<int> currentPhase { 0 };
    mutable std::array<std::atomic<int>, 2> numUsers {};

    JUCE_DECLARE_NON_COPYABLE (TwoPhaseUseCount)
};

} // namespace orvo
