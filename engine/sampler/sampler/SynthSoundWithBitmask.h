#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace orvo
{

/** A synthesiser sound that belongs to groups: a round-robin group number, or a 64-bit mask
    of groups when a group manager sorts the sounds, and a purged flag.
*/
class SynthSoundWithBitmask  : public juce::SynthesiserSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SynthSoundWithBitmask>;

    ~SynthSoundWithBitmask() override = default;

    /** True when the sound plays at this velocity (0..127). */
    virtual bool matchesVelocity (int velocity) = 0;

    /** Stores the group value; subclasses may also record it elsewhere. */
    virtual void setGroupValue (juce::int64 newGroup, bool useUndo)     { juce::ignoreUnused (useUndo); group.store (newGroup, std::memory_order_relaxed); }

    /** The keys the sound plays, as a range with an exclusive end. */
    virtual juce::Range<int> getKeyLimits() const = 0;

    /** Stores the flag; subclasses release their audio as well. */
    virtual void setSoundPurged (bool shouldBePurged)                   { purged = shouldBePurged; }

    juce::int64 getGroupValue() const noexcept                          { return group.load (std::memory_order_relaxed); }
    juce::uint64 getBitmask() const noexcept                            { return (juce::uint64) group.load (std::memory_order_relaxed); }
    bool isPurged() const noexcept                                      { return purged.load(); }

protected:
    // Atomic: the message thread sets it from the tree while the loading thread's refreshes
    // and starting voices read it.
    std::atomic<juce::int64> group { 0 };
    // Atomic: a purge asked for on the message thread and one queued on the loading thread
    // may both set it, while voices read it when they start.
    std::atomic<bool> purged { false };

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (SynthSoundWithBitmask)
};

} // namespace orvo
