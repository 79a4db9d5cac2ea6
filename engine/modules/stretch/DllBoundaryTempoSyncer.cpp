/*
 * Relays tempo events to a fixed array of slots that hold their targets weakly. The event handlers
 * store the new state and then walk the slots under the read lock, while registering and
 * deregistering change them under the write lock. numListeners is the end of the used range, not
 * the number of live targets, since slots below it may be empty.
 */
#include "engine/modules/stretch/DllBoundaryTempoSyncer.h"

namespace kurn::Types
{

DllBoundaryTempoSyncer::~DllBoundaryTempoSyncer()
{
    for (auto& slot : slots)
        slot = nullptr;
}

template <typename Function>
void DllBoundaryTempoSyncer::forEachTarget (const Function& f)
{
    // A thread that holds the write side delivers without counting; a disabled lock isn't taken.
    const orvo::SpinReadWriteLock::ScopedReadLock sl (lock);

    for (int i = 0; i < numListeners; ++i)
    {
        // The strong reference keeps the slot's holder alive during the call, not the target
        // itself.
        const ListenerSlot::Ptr keepAlive (slots[(size_t) i]);

        if (keepAlive != nullptr)
            if (auto* target = keepAlive->target.get())
                f (*target);
    }
}

void DllBoundaryTempoSyncer::onTempoChange (double newTempo)
{
    // Written so that a NaN on either side counts as a change.
    if (newTempo == tempo)
        return;

    tempo = newTempo;
    forEachTarget ([newTempo] (orvo::TempoListener& t) { t.onTempoChange (newTempo); });
}

void DllBoundaryTempoSyncer::onTransportChange (bool isPlaying, double ppqPosition)
{
    if (isPlaying == playing && ppqPosition == position)
        return;

    playing = isPlaying;
    position = ppqPosition;
    forEachTarget ([isPlaying, ppqPosition] (orvo::TempoListener& t) { t.onTransportChange (isPlaying, ppqPosition); });
}

void DllBoundaryTempoSyncer::onResync (double ppqPosition)
{
    // With the position stored here, a later onTransportChange with the same position and playing
    // state is not forwarded.
    position = ppqPosition;
    forEachTarget ([ppqPosition] (orvo::TempoListener& t) { t.onResync (ppqPosition); });
}

void DllBoundaryTempoSyncer::bindToMasterClock (const orvo::MasterClock& clock) noexcept
{
    // Only the clock's address is kept, so the clock must outlive every count made through it.
    setQuarterFunction ([] (const void* c, int samplePosition) noexcept
                        {
                            return static_cast<const orvo::MasterClock*> (c)->getQuartersSince (samplePosition);
                        },
                        &clock);
}

//==============================================================================
bool DllBoundaryTempoSyncer::registerItem (orvo::TempoListener* target)
{
    if (target == nullptr)
        return false;

    const orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);

    // a second registration of the same target keeps its one slot, so it hears each change once
    for (int i = 0; i < numListeners; ++i)
        if (auto& slot = slots[(size_t) i]; slot != nullptr && slot->target == target)
            return true;

    // Must follow the search above: with slot 0 free and the target in slot 2, a single pass would
    // register it twice.
    for (int i = 0; i < maxNumListeners; ++i)
    {
        auto& slot = slots[(size_t) i];

        if (slot == nullptr || slot->target == nullptr)
        {
            slot = new ListenerSlot (target);
            numListeners = juce::jmax (numListeners, i + 1);
            return true;
        }
    }

    return false;
}

void DllBoundaryTempoSyncer::deregisterItem (orvo::TempoListener* target)
{
    const orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);

    for (int i = 0; i < numListeners; ++i)
        if (auto& slot = slots[(size_t) i]; slot != nullptr && slot->target == target)
            slot = nullptr;

    // Trims empty slots at the end only: with slots 0 and 2 used, removing the target in 2 lowers
    // the count from 3 to 1, while removing the one in 0 leaves it at 3.
    while (numListeners > 0 && slots[(size_t) numListeners - 1] == nullptr)
        --numListeners;
}

} // namespace kurn::Types
