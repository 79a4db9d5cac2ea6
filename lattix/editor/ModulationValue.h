#pragma once

#include <atomic>

namespace lattix
{

/** A value that a node's audio code hands to its editor without a lock: the audio side stores
    the value and then sets the flag, the editor reads the value and clears the flag.
*/
struct ModulationValue
{
    int changed = 0;
    float value = 0.0f;

    void set (float newValue) noexcept
    {
        std::atomic_ref<float> (value).store (newValue, std::memory_order_relaxed);
        std::atomic_ref<int> (changed).store (1, std::memory_order_release);
    }

    /** The value when the flag was set (and clears the flag). */
    bool take (float& result) noexcept
    {
        if (std::atomic_ref<int> (changed).load (std::memory_order_acquire) == 0)
            return false;

        result = std::atomic_ref<float> (value).load (std::memory_order_relaxed);
        std::atomic_ref<int> (changed).store (0, std::memory_order_relaxed);
        return true;
    }
};

} // namespace lattix
