#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "lattix/core/parameter/dynamic_base.h"

namespace lattix::parameter
{

/** A modulation output or macro parameter that forwards every value to a swappable target.

    The target is replaced on the thread that edits connections while the audio thread may be
    calling: the swap holds the holder's own write lock, a call its read side, so a call reaches
    the old or the new target, never a destroyed one.
*/
class dynamic_base_holder  : public dynamic_base
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<dynamic_base_holder>;

    dynamic_base_holder() = default;

    /** How many holders one value may pass through on one thread. Stored connections can form
        a cycle (two macros driving each other): a value stops at the first holder it already
        passed, and at this depth, instead of recursing until the stack overflows.
    */
    static constexpr int maxForwardingDepth = 16;

    /** Stores the value, then forwards it to the target under the read lock. Audio-thread safe. */
    void call (double v) noexcept override
    {
        lastValue = v;
        forward (v, false, false);
    }

    /** As call(), passing the part on to the target. */
    void callPart (double v, bool callingThreadPart) noexcept override
    {
        lastValue = v;
        forward (v, callingThreadPart, true);
    }

    double getDisplayValue() const noexcept override
    {
        return target != nullptr ? target->getDisplayValue() : lastValue.load();
    }

    /** As the target does; a path deeper than the forwarding limit ends (as values do) there. */
    bool appliesOnCallingThread (int depth = 0) const noexcept override
    {
        if (depth >= maxForwardingDepth)
            return false;

        // Asked under the read lock, as a value is forwarded: a copy of the target taken out
        // of the lock would be its last owner once the target is swapped meanwhile, and the
        // asking thread (a sender, maybe an audio thread) would destroy it. A holder already
        // on this thread's path answers no instead of taking its read side twice.
        ScopedPathEntry entry (*this);

        if (! entry.entered)
            return false;

        orvo::SpinReadWriteLock::ScopedReadLock sl (lock);
        return target != nullptr && target->appliesOnCallingThread (depth + 1);
    }

    ParameterRange getRange() const noexcept override
    {
        return target != nullptr ? target->getRange() : ParameterRange();
    }

    /** A holder's range update is its forwarding to the target. */
    void updateRange (const juce::ValueTree& parameterTree) override
    {
        forwardToTarget (parameterTree);
    }

    /** Passes the range update on to the target unless the block flag is set. */
    virtual void forwardToTarget (const juce::ValueTree& parameterTree)
    {
        if (! blockRangeUpdates && target != nullptr)
            target->updateRange (parameterTree);
    }

    /** Swaps the target under the write lock and sends it the current value. A holder given
        as new target that blocks range updates hands over its own target instead.
    */
    void setTarget (dynamic_base::Ptr newTarget)
    {
        if (auto* other = dynamic_cast<dynamic_base_holder*> (newTarget.get()); other != nullptr && other != this && other->blockRangeUpdates)
            newTarget = other->target;

        if (newTarget.get() == this)
            newTarget = nullptr;

        dynamic_base::Ptr old;

        {
            orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);
            old = target;
            target = newTarget;

            if (target != nullptr)
                target->call (lastValue);
        }
        // the old target is released here, outside the lock
    }

    dynamic_base* getTarget() const noexcept    { return target.get(); }

    /** While set, range updates are not passed on. */
    bool blockRangeUpdates = false;

private:
    /** The holders a value (or a question) passes through on this thread: entering one that
        is already on the path, or one beyond the depth limit, fails.
    */
    struct ScopedPathEntry
    {
        struct Path
        {
            const dynamic_base_holder* holders[maxForwardingDepth];
            int size = 0;
        };

        static Path& getPath() noexcept
        {
            static thread_local Path path;
            return path;
        }

        explicit ScopedPathEntry (const dynamic_base_holder& h) noexcept
        {
            auto& path = getPath();

            if (path.size >= maxForwardingDepth)
                return;

            for (int i = 0; i < path.size; ++i)
                if (path.holders[i] == &h)
                    return;

            path.holders[path.size++] = &h;
            entered = true;
        }

        ~ScopedPathEntry()
        {
            if (entered)
                --getPath().size;
        }

        bool entered = false;
    };

    void forward (double v, bool callingThreadPart, bool onlyPart) noexcept
    {
        ScopedPathEntry entry (*this);

        if (! entry.entered)
            return;

        orvo::SpinReadWriteLock::ScopedReadLock sl (lock);

        if (target != nullptr)
        {
            if (onlyPart)
                target->callPart (v, callingThreadPart);
            else
                target->call (v);
        }
    }

    dynamic_base::Ptr target;
    mutable orvo::SpinReadWriteLock lock;
};

} // namespace lattix::parameter
