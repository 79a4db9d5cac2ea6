#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace lattix
{

/** Brings an editor's read of the network tree back a little later, after a TreeReadAttempt
    found a long edit under way. The failures of one editor share one retry, and the message
    thread idles until it is due instead of trying the lock again as fast as it can. A retry
    due after this object is gone (with its editor) is dropped. Message thread only.
*/
class TreeReadRetry
{
public:
    TreeReadRetry() = default;

    void later (std::function<void()> read)
    {
        if (posted)
            return;

        posted = true;

        juce::Timer::callAfterDelay (retryDelayMs, [weak = juce::WeakReference<TreeReadRetry> (this), read = std::move (read)]
        {
            if (auto* r = weak.get())
            {
                r->posted = false;
                read();
            }
        });
    }

private:
    // short against a person's eye, long against a lock that is tried again
    static constexpr int retryDelayMs = 10;

    bool posted = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TreeReadRetry)
    JUCE_DECLARE_NON_COPYABLE (TreeReadRetry)
};

} // namespace lattix
