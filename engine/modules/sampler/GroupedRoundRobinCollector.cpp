/*
 * Sorts the sampler's sounds into one list per round robin group, so that a note looks through the
 * active group alone. rebuild() fills new lists aside and swaps them in under the write lock,
 * while collectSounds() reads them under the read lock. Group numbers start at 1 and list indices
 * at 0.
 */
#include "engine/modules/sampler/GroupedRoundRobinCollector.h"

namespace orvo
{

ModulatorSampler::GroupedRoundRobinCollector::GroupedRoundRobinCollector (ModulatorSampler& ownerSampler)
    : sampler (&ownerSampler)
{
    ownerSampler.getSampleMap()->addListener (this);
    triggerAsyncUpdate();
}

ModulatorSampler::GroupedRoundRobinCollector::~GroupedRoundRobinCollector()
{
    // Comes first, so that no queued update reaches an object being torn down.
    cancelPendingUpdate();

    if (auto* s = sampler.get())
        s->getSampleMap()->removeListener (this);
}

void ModulatorSampler::GroupedRoundRobinCollector::samplePropertyChanged (ModulatorSamplerSound*, const juce::Identifier& id, const juce::var&)
{
    if (id == SampleIds::RRGroup)
        triggerAsyncUpdate();
}

void ModulatorSampler::GroupedRoundRobinCollector::rebuild()
{
    auto* s = sampler.get();

    if (s == nullptr)
        return;

    const auto numGroups = (int) s->getAttribute (ModulatorSampler::RRGroupAmount);
    juce::Array<SoundArray> newLists;

    if (numGroups > 0)
    {
        newLists.resize (numGroups);
        SoundIterator it (s);

        while (auto* sound = it.getNextSound())
        {
            const auto g = sound->getGroupValue();

            // Group 3 goes to index 2. Sounds outside 1..numGroups land in no list and are not
            // collected.
            if (g >= 1 && g <= numGroups)
                newLists.getReference ((int) g - 1).add (sound);
        }
    }

    {
        SpinReadWriteLock::ScopedWriteLock sl (groupLock);
        groupLists.swapWith (newLists);
    }

    // The old lists (and any sound only they still held) go here, outside the lock.
}

void ModulatorSampler::GroupedRoundRobinCollector::collectSounds (const OrvoEvent& e, ModulatorSynth::SoundList& soundsToStart)
{
    auto* s = sampler.get();

    if (s == nullptr)
        return;

    SpinReadWriteLock::ScopedReadLock sl (groupLock);

    const auto g = s->getActiveRRGroup();

    if (g < 1 || g > groupLists.size())
        return;

    const auto note = e.getNoteNumber() + e.getTransposeAmount();
    const auto velocity = (float) e.getVelocity() / 127.0f;

    // A sound can be waiting for deletion and still be listed until the next rebuild().
    for (auto* sound : groupLists.getReference (g - 1))
        if (! sound->isDeletePending() && s->soundAppliesToEvent (sound, e.getChannel(), note, velocity))
            soundsToStart.add (sound);
}

} // namespace orvo
