#pragma once

#include "engine/project/pools/SharedPoolBase.h"

#include <array>

namespace orvo
{

class ModulatorSamplerSoundPool;

using AudioSampleBufferPool = SharedPoolBase<juce::AudioBuffer<float>>;
using ImagePool = SharedPoolBase<juce::Image>;
using SampleMapPool = SharedPoolBase<juce::ValueTree>;
using MidiFilePool = SharedPoolBase<SharedFileReference<juce::MidiFile>>;
using AdditionalDataPool = SharedPoolBase<SharedFileReference<juce::String>>;

using PooledAudioFile = AudioSampleBufferPool::PoolEntryHandle;
using PooledImage = ImagePool::PoolEntryHandle;
using PooledSampleMap = SampleMapPool::PoolEntryHandle;
using PooledMidiFile = MidiFilePool::PoolEntryHandle;
using PooledAdditionalData = AdditionalDataPool::PoolEntryHandle;

/** The pools of one file handler: audio files, images, sample maps, MIDI files, the texts of
    additional data files and the sampler sound pool.

    The pool of a sub-directory type sits at position type + 7 of the collection's array.
*/
class PoolCollection
{
public:
    static constexpr int poolIndexOffset = 7;
    static constexpr int numPoolSlots = FileHandlerBase::numSubDirectories + poolIndexOffset;

    PoolCollection (MainController* mc, FileHandlerBase* handler);
    ~PoolCollection();

    /** Clears the data of every pool. */
    void clear();

    /** The pool of a sub-directory type, or null for a type without a pool. */
    PoolBase* getPoolBase (FileHandlerBase::SubDirectories type) const noexcept;

    AudioSampleBufferPool& getAudioSampleBufferPool() noexcept   { return *audioPool; }
    ImagePool& getImagePool() noexcept                           { return *imagePool; }
    SampleMapPool& getSampleMapPool() noexcept                   { return *sampleMapPool; }
    MidiFilePool& getMidiFilePool() noexcept                     { return *midiPool; }

    /** The pool of the additional data files (sub-directory AdditionalSourceCode). */
    AdditionalDataPool& getAdditionalDataPool() noexcept         { return *additionalDataPool; }

    /** The sampler sound pool of the Samples type. */
    ModulatorSamplerSoundPool* getSamplePool() const noexcept    { return samplePool.get(); }

private:
    std::unique_ptr<AudioSampleBufferPool> audioPool;
    std::unique_ptr<ImagePool> imagePool;
    std::unique_ptr<SampleMapPool> sampleMapPool;
    std::unique_ptr<MidiFilePool> midiPool;
    std::unique_ptr<AdditionalDataPool> additionalDataPool;

    std::unique_ptr<ModulatorSamplerSoundPool> samplePool;

    std::array<PoolBase*, (size_t) numPoolSlots> dataPools {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PoolCollection)
};

} // namespace orvo
