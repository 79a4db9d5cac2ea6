#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace orvo
{

class Processor;

/** One attribute of a module whose change needs memory, a lock or a reload, and so may not be
    applied on the audio thread, where a learned controller, a macro or a host parameter sets
    it.

    The module's applyAttribute() hands every new value of the attribute to set(). On the
    audio thread set() keeps the value and asks the lock-free dispatcher to call the module's
    applyAttribute() again on the message thread, where set() lets the change through; there
    the module builds the new state and hands it to the audio side as it does for any change
    made by its editor. Values that come while the change waits replace the kept one, so the
    latest wins and only one change is queued at a time. getValue() answers the latest value
    at once, so that the attribute reads back as it was set.
*/
class DeferredAttribute
{
public:
    /** The owner must outlive the object; it is usually a member of the owner. */
    DeferredAttribute (Processor& owner, int attributeIndex, float initialValue) noexcept;

    /** Stores the value. Answers true when the caller applies it now; false on the audio
        thread, where the change is queued for the message thread. Any thread; never blocks
        and never allocates.
    */
    bool set (float newValue) noexcept;

    /** The latest value set, applied or still waiting. */
    float getValue() const noexcept             { return value.load (std::memory_order_acquire); }

    /** True while a change waits for the message thread. */
    bool isPending() const noexcept             { return pending.load (std::memory_order_acquire); }

    /** True on the threads that must not apply such a change themselves: the audio threads. */
    static bool mustDefer (Processor& p) noexcept;

private:
    Processor& owner;
    const int index;
    std::atomic<float> value;
    std::atomic<bool> pending { false };
    std::atomic<juce::Thread::ThreadID> applyingThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (DeferredAttribute)
};

} // namespace orvo
