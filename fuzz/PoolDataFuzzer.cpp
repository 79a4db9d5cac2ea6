// Feeds arbitrary bytes to the pools as the ".dat" files of the application-data folder reach
// them: the first byte picks the pool (audio files, images, sample maps, MIDI files, additional
// data), the second whether the rest is the file itself or the tree it holds, compressed here
// first so that the fuzzer works on the tree rather than on zstd's bit stream. The sample-map,
// MIDI and additional-data pools then load every entry the file gave them.
#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/main_controller/MainController.h"
#include "engine/project/files/ProjectHandler.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/project/pools/PoolHelpers.h"
#include "fuzz/FuzzCorpus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace
{
    using orvo::fuzzing::FuzzCorpus;
    using NoDictionary = zstd::NoDictionaryProvider<void>;

    constexpr orvo::FileHandlerBase::SubDirectories poolTypes[] = {
        orvo::FileHandlerBase::AudioFiles,
        orvo::FileHandlerBase::Images,
        orvo::FileHandlerBase::SampleMaps,
        orvo::FileHandlerBase::MidiFiles,
        orvo::FileHandlerBase::AdditionalSourceCode
    };

    /** A controller without a module tree: the pools only need its services. */
    class PoolController  : public orvo::MainController
    {
    public:
        orvo::ModulatorSynthChain* getMainSynthChain() override              { return nullptr; }
        const orvo::ModulatorSynthChain* getMainSynthChain() const override  { return nullptr; }
    };

    /** Made once and kept for the whole run; the pools are emptied after every input. */
    orvo::ProjectHandler& getHandler()
    {
        static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
        static auto* controller = new PoolController();
        static auto* handler = new orvo::ProjectHandler (controller);

        juce::ignoreUnused (juceInitialiser);
        return *handler;
    }

    juce::ValueTree createSeedTree (const juce::MemoryBlock& entryData, const juce::String& name)
    {
        juce::ValueTree pool ("PoolData");
        juce::ValueTree entry ("Entry");
        entry.setProperty ("ID", name, nullptr);
        entry.setProperty ("Data", entryData, nullptr);
        pool.appendChild (entry, nullptr);
        return pool;
    }

    juce::MemoryBlock withChoices (std::uint8_t pool, std::uint8_t asTree, const juce::MemoryBlock& bytes)
    {
        return FuzzCorpus::withChoice (pool, FuzzCorpus::withChoice (asTree, bytes));
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    getHandler();

    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0.0);
    notes.addEvent (juce::MidiMessage::noteOff (1, 60), 96.0);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (96);
    midi.addTrack (notes);
    juce::MemoryOutputStream midiBytes;
    midi.writeTo (midiBytes, 1);

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Piano", nullptr);

    for (int i = 0; i < 500; ++i)
        map.appendChild (juce::ValueTree ("sample").setProperty ("FileName", "{PROJECT_FOLDER}" + juce::String (i) + ".wav", nullptr), nullptr);

    juce::MemoryOutputStream mapBytes;
    orvo::PoolHelpers::writeData (mapBytes, map, {}, {}, false);

    const auto midiPool = createSeedTree (midiBytes.getMemoryBlock(), "Loops/Groove.mid");
    const auto mapPool = createSeedTree (mapBytes.getMemoryBlock(), "Piano.xml");

    const juce::String text ("{ \"gain\": 0.5 }");
    const auto textPool = createSeedTree (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), "presets/gain.json");

    FuzzCorpus::writeSeeds (*argc, *argv, {
        withChoices (3, 0, FuzzCorpus::compressed<NoDictionary> (midiPool)),
        withChoices (2, 0, FuzzCorpus::compressed<NoDictionary> (mapPool)),
        withChoices (3, 1, FuzzCorpus::fromTree (midiPool)),
        withChoices (2, 1, FuzzCorpus::fromTree (mapPool)),
        withChoices (4, 1, FuzzCorpus::fromTree (textPool)),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;

    auto& handler = getHandler();
    const auto type = poolTypes[data[0] % std::size (poolTypes)];
    auto* pool = handler.getPoolCollection().getPoolBase (type);
    auto* provider = pool->getDataProvider();

    juce::MemoryBlock fileData (data + 2, size - 2);

    if ((data[1] & 1) != 0)
        fileData = FuzzCorpus::compressed<NoDictionary> (fileData);

    provider->restorePool (fileData);

    for (const auto& reference : provider->getListOfAllEmbeddedReferences())
        provider->getEmbeddedData (reference.getEmbeddedReference());

    if (type == orvo::FileHandlerBase::SampleMaps || type == orvo::FileHandlerBase::MidiFiles
         || type == orvo::FileHandlerBase::AdditionalSourceCode)
        pool->loadAllFilesFromDataProvider();

    pool->clearData();
    provider->clear();
    return 0;
}
