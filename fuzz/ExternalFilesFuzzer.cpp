// Feeds arbitrary bytes to the readers of the external files. The first byte picks the form: a
// project's "ExternalFiles.xml" as the build tool reads it (merged with the project's folders),
// or the compressed tree the program carries.
#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "fuzz/FuzzCorpus.h"
#include "tools/embed/ProjectEmbedder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
    enum Form : std::uint8_t
    {
        xmlFile = 0,
        compressed,
        numForms
    };

    constexpr int compressorMode = 2;
    constexpr int compressionLevel = 19;

    using ExternalFilesCompressor = zstd::ZCompressor<orvo::JavascriptDictionaryProvider>;

    /** External files with this many fonts, each with a few hundred bytes of data. */
    juce::ValueTree createSeedTree (int numFonts)
    {
        juce::ValueTree files ("ExternalFiles");
        juce::ValueTree fonts ("CustomFonts");

        for (int i = 0; i < numFonts; ++i)
            fonts.appendChild (juce::ValueTree ("Font").setProperty ("Name", "Lato " + juce::String (i), nullptr)
                                                       .setProperty ("Data", juce::MemoryBlock (300, true), nullptr), nullptr);

        files.appendChild (fonts, nullptr);
        files.appendChild (juce::ValueTree ("DefaultPreset").setProperty ("FileName", "Init.preset", nullptr), nullptr);
        return files;
    }

    /** One project folder for the whole run, removed at exit (the object itself outlives that). */
    const juce::File& getProjectFolder()
    {
        static const auto* folder = []
        {
            auto* f = new juce::File (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                          .getChildFile ("orvo-external-files-fuzz-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())));
            f->createDirectory();
            return f;
        }();

        return *folder;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    getProjectFolder();
    std::atexit ([] { getProjectFolder().deleteRecursively(); });

    const auto tree = createSeedTree (1);
    const auto large = createSeedTree (100);

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (xmlFile, FuzzCorpus::fromText (tree.toXmlString())),
        FuzzCorpus::withChoice (compressed, FuzzCorpus::compressed<orvo::JavascriptDictionaryProvider> (tree)),
        FuzzCorpus::withChoice (xmlFile, FuzzCorpus::fromText (large.toXmlString())),
        FuzzCorpus::withChoice (compressed, FuzzCorpus::compressed<orvo::JavascriptDictionaryProvider> (large)),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    if (data[0] % numForms == xmlFile)
    {
        const auto& folder = getProjectFolder();
        folder.getChildFile (orvo::ProjectEmbedder::externalFilesFileName).replaceWithData (data + 1, size - 1);

        juce::ValueTree externalFiles;
        orvo::ProjectEmbedder::createExternalFiles (folder, externalFiles);
    }
    else
    {
        juce::ValueTree externalFiles;
        ExternalFilesCompressor (compressorMode, compressionLevel).expand (juce::MemoryBlock (data + 1, size - 1), externalFiles);
    }

    return 0;
}
