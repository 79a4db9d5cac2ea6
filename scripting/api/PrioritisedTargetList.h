#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** The listener targets of a script broadcaster, kept in the order in which they are called:
    higher priority first, and targets of equal priority in the order in which they were added.
    TargetType answers getPriority() (an int); the list owns its targets.
*/
template <typename TargetType>
class PrioritisedTargetList
{
public:
    PrioritisedTargetList() = default;

    /** Inserts the target after every target whose priority is not lower (found by binary
        search) and returns the index at which it was placed.
    */
    int insert (std::unique_ptr<TargetType> newTarget)
    {
        jassert (newTarget != nullptr);

        const auto priority = newTarget->getPriority();
        int low = 0, high = targets.size();

        // The first position whose target has a lower priority than the new one.
        while (low < high)
        {
            const auto middle = low + (high - low) / 2;

            if (targets.getUnchecked (middle)->getPriority() < priority)
                high = middle;
            else
                low = middle + 1;
        }

        targets.insert (low, newTarget.release());
        return low;
    }

    /** Deletes the target; false when it is not in the list. */
    bool remove (TargetType* target)
    {
        const auto index = targets.indexOf (target);

        if (index < 0)
            return false;

        targets.remove (index);
        return true;
    }

    void clear()                                    { targets.clear(); }

    int size() const noexcept                       { return targets.size(); }
    TargetType* operator[] (int index) const        { return targets[index]; }

    TargetType* const* begin() const noexcept       { return targets.begin(); }
    TargetType* const* end() const noexcept         { return targets.end(); }

private:
    juce::OwnedArray<TargetType> targets;

    JUCE_DECLARE_NON_COPYABLE (PrioritisedTargetList)
};

} // namespace orvo
