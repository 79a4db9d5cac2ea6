// Feeds arbitrary bytes to the sample-map pool's reader. The first byte picks the form: a
// sample-map file's XML text from a project or expansion folder, or the compressed tree a
// pool file embeds.
#include "engine/project/pools/PoolHelpers.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>

namespace
{
    enum Form : std::uint8_t
    {
        xmlFile = 0,
        embedded,
        numForms
    };

    /** A map of this many samples; five hundred make one of a large instrument's size. */
    juce::ValueTree createSeedMap (int numSamples)
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "Piano", nullptr);
        map.setProperty ("SaveMode", 3, nullptr);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto note = i % 128;
            juce::ValueTree sample ("sample");
            sample.setProperty ("FileName", "{PROJECT_FOLDER}piano/" + juce::String (i) + ".wav", nullptr);
            sample.setProperty ("Root", note, nullptr);
            sample.setProperty ("LoKey", note, nullptr);
            sample.setProperty ("HiKey", note, nullptr);
            map.appendChild (sample, nullptr);
        }

        return map;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    const auto map = createSeedMap (3);
    const auto large = createSeedMap (500);
    juce::MemoryOutputStream stored, largeStored;
    orvo::PoolHelpers::writeData (stored, map, {}, {}, false);
    orvo::PoolHelpers::writeData (largeStored, large, {}, {}, false);

    // A sample's file name 25,000 folders deep, which juce::File walks recursively.
    auto deep = createSeedMap (1);
    deep.getChild (0).setProperty ("FileName", "{PROJECT_FOLDER}" + juce::String::repeatedString ("a/", 25000) + "x.wav", nullptr);

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (xmlFile, FuzzCorpus::fromText (deep.toXmlString())),
        FuzzCorpus::withChoice (xmlFile, FuzzCorpus::fromText (map.toXmlString())),
        FuzzCorpus::withChoice (embedded, stored.getMemoryBlock()),
        FuzzCorpus::withChoice (xmlFile, FuzzCorpus::fromText (large.toXmlString())),
        FuzzCorpus::withChoice (embedded, largeStored.getMemoryBlock()),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    juce::ValueTree map;
    juce::var additionalData;

    if (orvo::PoolHelpers::loadData (juce::MemoryBlock (data + 1, size - 1), data[0] % numForms == embedded, map, additionalData))
        orvo::PoolHelpers::getDataSize (map);

    return 0;
}
