#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/foundation/tempo/MasterClock.h"
#include "engine/main_controller/tempo/TempoListener.h"

#include <array>

namespace lattix::routing
{
class GlobalRoutingManager;
}

namespace kurn::Types
{

/** Receives the main controller's tempo events once and passes them on to the tempo syncers
    that live behind the boundary of a compiled node library.

    Tempo events come from the audio thread: each delivery holds the read side of the relay's
    lock for the whole loop, so a registration on another thread (which takes the write side)
    never changes the list under it. Targets are held by weak reference; one that is gone is
    skipped.
*/
class DllBoundaryTempoSyncer : public orvo::TempoListener
{
public:
    static constexpr int maxNumListeners = 256;

    DllBoundaryTempoSyncer() = default;
    ~DllBoundaryTempoSyncer() override;

    //==============================================================================
    /** Forwarded only when the tempo changed (a NaN counts as a change). */
    void onTempoChange (double newTempo) override;

    /** Forwarded only when the playing state or the position changed. */
    void onTransportChange (bool isPlaying, double ppqPosition) override;

    /** Always forwarded. */
    void onResync (double ppqPosition) override;

    //==============================================================================
    /** Adds a target to the first free slot (under the write side of the lock); false when all
        slots are used. A target already registered keeps its slot. Not for the audio thread.
    */
    bool registerItem (orvo::TempoListener* target);

    /** Frees the target's slot (under the write side of the lock). Not for the audio thread. */
    void deregisterItem (orvo::TempoListener* target);

    int getNumListeners() const noexcept            { return numListeners; }

    //==============================================================================
    /** Counts the quarter notes between a sample position and the clock's current position. */
    using QuarterFunction = double (*) (const void* clock, int samplePosition) noexcept;

    /** Binds the quarter count to a clock; set once by the owner before audio runs. */
    void setQuarterFunction (QuarterFunction f, const void* clock) noexcept   { quarterFunction = f; quarterClock = clock; }

    /** Binds the quarter count to the main controller's master clock. */
    void bindToMasterClock (const orvo::MasterClock& clock) noexcept;

    bool hasQuarterFunction() const noexcept        { return quarterFunction != nullptr; }

    /** The quarter notes since a sample position by the bound clock; 0 while none is bound.
        Audio thread: allocates nothing and never waits.
    */
    double getQuartersSince (int samplePosition) const noexcept
    {
        return quarterFunction != nullptr ? quarterFunction (quarterClock, samplePosition) : 0.0;
    }

    /** A modulation value that node code publishes to the network's owner: a changed flag
        and the value. Written on the audio thread, taken by the owner on the audio thread.
    */
    struct ModValue
    {
        /** The value when it changed since the last call (and clears the flag), else false. */
        bool takeModValue (float& v) noexcept
        {
            if (changed == 0)
                return false;

            changed = 0;
            v = value;
            return true;
        }

        int changed = 0;
        float value = 0.0f;
    };

    /** Publishes the owner's record to node code; set once by the owner before audio runs. */
    void setModValue (ModValue* m) noexcept         { modValue = m; }
    ModValue* getModValue() const noexcept          { return modValue; }

    /** The global routing manager whose event-data table node code reads and writes; set by
        the owner before audio runs, null where there is none.
    */
    void setRoutingManager (lattix::routing::GlobalRoutingManager* m) noexcept      { routingManager = m; }
    lattix::routing::GlobalRoutingManager* getRoutingManager() const noexcept       { return routingManager; }

    double getTempo() const noexcept                { return tempo; }
    /** Any thread: the interface reads it while audio runs. */
    bool isPlaying() const noexcept                 { return playing.load(); }
    double getPosition() const noexcept             { return position; }

private:
    /** A slot's holder; a delivery keeps it alive for the length of its call. */
    struct ListenerSlot : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<ListenerSlot>;
        explicit ListenerSlot (orvo::TempoListener* t) : target (t) {}
        juce::WeakReference<orvo::TempoListener> target;
    };

    template <typename Function>
    void forEachTarget (const Function& f);

    double tempo = 0.0;
    std::atomic<bool> playing { false };
    double position = 0.0;
    QuarterFunction quarterFunction = nullptr;
    const void* quarterClock = nullptr;
    ModValue* modValue = nullptr;
    lattix::routing::GlobalRoutingManager* routingManager = nullptr;
    orvo::SpinReadWriteLock lock;
    std::array<ListenerSlot::Ptr, (size_t) maxNumListeners> slots;
    int numListeners = 0;

    JUCE_DECLARE_NON_COPYABLE (DllBoundaryTempoSyncer)
};

} // namespace kurn::Types
