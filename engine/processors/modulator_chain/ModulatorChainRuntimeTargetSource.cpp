/*
 * Hands a chain's control-rate values to node networks and records the state of the event slot
 * each voice plays. Connecting and disconnecting both end in changeConnection(), which sizes the
 * buffer that writeToConnection() then fills from the audio thread. Changers queue on
 * connectionChangeLock and allocate outside the spin lock; the audio side merely tries the spin
 * lock and skips its write when it is taken.
 */
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/synths/ModulatorSynth.h"

namespace orvo
{

namespace
{
    // The hashes by which node networks ask for a chain's values.
    constexpr int genericChainHash = 5000;
    constexpr int soundGeneratorPitchHash = 90001;
    constexpr int soundGeneratorGainHash = 90002;
}

ModulatorChain::RuntimeTargetSource::RuntimeTargetSource (ModulatorChain& owner)
    : chain (owner)
{
    // -1 means that the voice holds no event slot.
    voiceEventSlots.fill (-1);
}

int ModulatorChain::RuntimeTargetSource::getRuntimeHash() const
{
    // The hash depends on where the chain sits in its parent, so it is looked up on each call; -1
    // reports a chain without a parent or one its parent doesn't list.
    auto* parent = chain.getParentProcessor();

    if (parent == nullptr)
        return -1;

    int childIndex = -1;

    for (int i = 0; i < parent->getNumChildProcessors(); ++i)
    {
        if (parent->getChildProcessor (i) == &chain)
        {
            childIndex = i;
            break;
        }
    }

    if (childIndex == -1)
        return -1;

    // The gain and pitch indices have their meaning in a ModulatorSynth alone; under another
    // parent the same child index yields the generic hash.
    if (dynamic_cast<const ModulatorSynth*> (parent) != nullptr)
    {
        if (childIndex == ModulatorSynth::GainModulation)
            return soundGeneratorGainHash;

        if (childIndex == ModulatorSynth::PitchModulation)
            return soundGeneratorPitchHash;
    }

    return genericChainHash;
}

ORVO_AUDIO_HOT_PATH void ModulatorChain::RuntimeTargetSource::writeToConnection (const float* values, float constant,
                                                             int firstControlIndex, int numControlValues) noexcept
{
    // Every voice of every chain calls this: without a network, two atomic read-modify-writes
    // of the lock would be all it did. A connection made meanwhile misses this block only.
    if (numConnections.load (std::memory_order_relaxed) <= 0)
        return;

    const juce::SpinLock::ScopedTryLockType sl (connectionLock);

    // The count is read again because the last connection may have gone since the unlocked test. A
    // range that doesn't fit is dropped whole: with a length of 64, 8 values from index 60 would
    // end at 68 and nothing is written.
    if (! sl.isLocked() || numConnections.load() <= 0 || numControlValues <= 0
         || firstControlIndex + numControlValues > connectionLength.load())
        return;

    unchanged.store (false);
    auto* destination = connectionValues.get() + firstControlIndex;

    if (values != nullptr)
        juce::FloatVectorOperations::copy (destination, values, numControlValues);
    else
        juce::FloatVectorOperations::fill (destination, constant, numControlValues);
}

void ModulatorChain::RuntimeTargetSource::setConnectionLength (int numControlValues) noexcept
{
    // When a changer holds the lock the length stays as it is, since changeConnection() sets one
    // itself. The limit to the capacity keeps later writes inside the buffer.
    const juce::SpinLock::ScopedTryLockType sl (connectionLock);

    if (sl.isLocked())
        connectionLength.store (juce::jlimit (0, connectionCapacity, numControlValues));
}

runtime_target::connection ModulatorChain::RuntimeTargetSource::createConnection()
{
    static constexpr auto change = [] (runtime_target::source_base* s, bool add)
    {
        auto* source = static_cast<RuntimeTargetSource*> (s);
        const auto* mc = source->chain.getMainController();
        // The controller's maximum is preferred to the chain's own block size; a largest block of
        // 512 samples gives 64 values.
        const auto largestBlock = mc != nullptr && mc->getMaximumBlockSize() > 0 ? mc->getMaximumBlockSize()
                                                                                 : source->chain.getBlockSize();
        source->changeConnection (add, juce::jmax (0, largestBlock / 8));
        return true;
    };

    auto c = source_base::createConnection();
    c.connectFunction = [] (runtime_target::source_base* s, runtime_target::target_base*) { return change (s, true); };
    c.disconnectFunction = [] (runtime_target::source_base* s, runtime_target::target_base*) { return change (s, false); };
    c.payload[0] = this;
    return c;
}

void ModulatorChain::RuntimeTargetSource::changeConnection (bool add, int numControlValues)
{
    const juce::ScopedLock changeSl (connectionChangeLock);

    // The count stops at 0 on a surplus disconnect, and reaching 0 also drops the length to 0,
    // which releases the buffer.
    const auto newCount = add ? numConnections.load() + 1 : juce::jmax (0, numConnections.load() - 1);
    const auto newLength = newCount == 0 ? 0 : juce::jmax (0, numControlValues);

    // Only changers touch the capacity, and they hold the change lock.
    const bool replaceBuffer = newLength != connectionCapacity;
    juce::HeapBlock<float> otherBuffer;

    // Allocated before the spin lock is taken, so the lock is held just for the swap.
    if (replaceBuffer && newLength > 0)
        otherBuffer.calloc ((size_t) newLength);

    {
        const juce::SpinLock::ScopedLockType sl (connectionLock);

        if (replaceBuffer)
        {
            otherBuffer.swapWith (connectionValues);
            connectionCapacity = newLength;
        }

        // Length, count and buffer change under one lock, so a writer that gets the lock sees them
        // agree.
        connectionLength.store (newLength);
        numConnections.store (newCount);
    }

    // The old buffer (if any) is freed here, after the audio thread can no longer reach it.
}

void ModulatorChain::RuntimeTargetSource::startVoice (int voiceIndex) noexcept
{
    voiceEventSlots[(size_t) voiceIndex] = lastEventSlot;

    if (lastEventSlot != -1)
        eventSlotStates[(size_t) lastEventSlot] = EventSlotPlaying;
}

void ModulatorChain::RuntimeTargetSource::markVoiceEnded (int voiceIndex) noexcept
{
    // A voice without a slot holds -1, which fails the range test, so a repeated call for the same
    // voice leaves the states alone.
    const int slot = voiceEventSlots[(size_t) voiceIndex];

    if (juce::isPositiveAndBelow (slot, numEventSlots))
        eventSlotStates[(size_t) slot] = EventSlotEnded;

    voiceEventSlots[(size_t) voiceIndex] = -1;
}

} // namespace orvo
