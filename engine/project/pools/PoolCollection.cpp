/*
 * Builds six pools for one file handler and enters them in an array of base pointers, by
 * sub-directory type. The typed members own the pools and the array only points into them, so
 * getPoolBase() hands out pointers that end with the collection. A slot that no pool claims stays
 * null.
 */
#include "engine/project/pools/PoolCollection.h"

#include "engine/project/pools/ModulatorSamplerSoundPool.h"

namespace orvo
{

PoolCollection::PoolCollection (MainController* mc, FileHandlerBase* handler)
    : audioPool (std::make_unique<AudioSampleBufferPool> (mc, handler)),
      imagePool (std::make_unique<ImagePool> (mc, handler)),
      sampleMapPool (std::make_unique<SampleMapPool> (mc, handler)),
      midiPool (std::make_unique<MidiFilePool> (mc, handler)),
      additionalDataPool (std::make_unique<AdditionalDataPool> (mc, handler)),
      samplePool (std::make_unique<ModulatorSamplerSoundPool> (mc, handler))
{
    dataPools[(size_t) (FileHandlerBase::AudioFiles + poolIndexOffset)] = audioPool.get();
    dataPools[(size_t) (FileHandlerBase::Images + poolIndexOffset)] = imagePool.get();
    dataPools[(size_t) (FileHandlerBase::SampleMaps + poolIndexOffset)] = sampleMapPool.get();
    dataPools[(size_t) (FileHandlerBase::MidiFiles + poolIndexOffset)] = midiPool.get();
    dataPools[(size_t) (FileHandlerBase::AdditionalSourceCode + poolIndexOffset)] = additionalDataPool.get();
    dataPools[(size_t) (FileHandlerBase::Samples + poolIndexOffset)] = samplePool.get();
}

// Defined here because the header only forward-declares ModulatorSamplerSoundPool, and its
// unique_ptr needs the complete type to delete it.
PoolCollection::~PoolCollection() = default;

void PoolCollection::clear()
{
    for (auto* p : dataPools)
        if (p != nullptr)
            p->clearData();
}

PoolBase* PoolCollection::getPoolBase (FileHandlerBase::SubDirectories type) const noexcept
{
    // Type -7 would land in slot 0; anything outside the array gives null.
    const auto index = (int) type + poolIndexOffset;

    if (juce::isPositiveAndBelow (index, numPoolSlots))
        return dataPools[(size_t) index];

    return nullptr;
}

} // namespace orvo
