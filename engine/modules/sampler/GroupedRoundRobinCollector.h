#pragma once

#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/SampleMap.h"

#include <juce_events/juce_events.h>

namespace orvo
{

/** A sound collector that keeps the sampler's sounds sorted into one list per round-robin
    group, so that a note-on tests only the sounds of the current group instead of all.

    The sampler installs it with setSortByRRGroup(). It rebuilds its lists on the message
    thread whenever the sample map reports a load, a changed sound count or a changed
    "RRGroup"; the audio thread reads them under the read side of its lock.
*/
class ModulatorSampler::GroupedRoundRobinCollector  : public ModulatorSynth::SoundCollectorBase,
                                                      public SampleMap::Listener,
                                                      private juce::AsyncUpdater
{
public:
    /** Listens to the sampler's map and sorts its sounds soon after. */
    explicit GroupedRoundRobinCollector (ModulatorSampler& ownerSampler);
    ~GroupedRoundRobinCollector() override;

    /** The sounds of the sampler's current group that apply to the note-on. Audio thread. */
    void collectSounds (const OrvoEvent& e, ModulatorSynth::SoundList& soundsToStart) override;

    void sampleMapLoaded (PooledFileReference) override        { triggerAsyncUpdate(); }
    void sampleCountChanged() override                          { triggerAsyncUpdate(); }
    void sampleMapCleared() override                            { triggerAsyncUpdate(); }
    void samplePropertyChanged (ModulatorSamplerSound*, const juce::Identifier& id, const juce::var&) override;

    /** Sorts the sounds at once (the asynchronous update does the same). Message thread. */
    void rebuild();

    int getNumGroupLists() const noexcept                       { return groupLists.size(); }

private:
    void handleAsyncUpdate() override                           { rebuild(); }

    using SoundArray = juce::ReferenceCountedArray<ModulatorSamplerSound>;

    SpinReadWriteLock groupLock;
    juce::WeakReference<ModulatorSampler> sampler;
    juce::Array<SoundArray> groupLists;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupedRoundRobinCollector)
};

} // namespace orvo
