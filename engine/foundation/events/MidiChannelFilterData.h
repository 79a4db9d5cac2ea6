#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace orvo
{

/** The set of MIDI channels the main synth chain accepts: one flag per channel and one for
    all channels.

    The synth chain reads it for every block and marks the events of disabled channels as
    ignored; the main controller saves it with the plug-in state as one integer; channel
    panels, the settings and the script API switch channels on and off. The message thread
    writes single flags while the audio thread reads them, so each flag is a relaxed atomic:
    a reader sees it either before or after a change, and reading never locks.
*/
class MidiChannelFilterData
{
public:
    static constexpr int numChannels = 16;

    /** Every channel flag off and the all-channels flag on: everything passes until a
        selection is made.
    */
    MidiChannelFilterData() noexcept = default;

    /** Reads the stored form: bit 0 is the all-channels flag, bit i + 1 the flag of channel
        index i; other bits are ignored.
    */
    void restoreFromData (int data) noexcept
    {
        const auto bits = (unsigned int) data;

        allChannelsEnabled.store ((bits & 1u) != 0, std::memory_order_relaxed);

        for (int i = 0; i < numChannels; ++i)
            channelEnabled[i].store (((bits >> (i + 1)) & 1u) != 0, std::memory_order_relaxed);
    }

    /** The stored form that restoreFromData() reads; a new record exports 1. */
    int exportData() const noexcept
    {
        unsigned int bits = areAllChannelsEnabled() ? 1u : 0u;

        for (int i = 0; i < numChannels; ++i)
            if (channelEnabled[i].load (std::memory_order_relaxed))
                bits |= 1u << (i + 1);

        return (int) bits;
    }

    /** The channel flags are kept while all channels are on, so switching it off again
        restores the previous selection.
    */
    void setEnableAllChannels (bool shouldBeEnabled) noexcept
    {
        allChannelsEnabled.store (shouldBeEnabled, std::memory_order_relaxed);
    }

    bool areAllChannelsEnabled() const noexcept
    {
        return allChannelsEnabled.load (std::memory_order_relaxed);
    }

    /** Sets the flag of channel index 0..15 (MIDI channel index + 1); other indexes are
        ignored.
    */
    void setEnableMidiChannel (int channelIndex, bool shouldBeEnabled) noexcept
    {
        jassert (juce::isPositiveAndBelow (channelIndex, numChannels));

        if (juce::isPositiveAndBelow (channelIndex, numChannels))
            channelEnabled[channelIndex].store (shouldBeEnabled, std::memory_order_relaxed);
    }

    /** The flag of channel index 0..15; false for other indexes. Safe on the audio thread. */
    bool isChannelEnabled (int channelIndex) const noexcept
    {
        if (juce::isPositiveAndBelow (channelIndex, numChannels))
            return channelEnabled[channelIndex].load (std::memory_order_relaxed);

        return false;
    }

private:
    std::atomic<bool> channelEnabled[numChannels] = {};
    std::atomic<bool> allChannelsEnabled { true };
};

} // namespace orvo
