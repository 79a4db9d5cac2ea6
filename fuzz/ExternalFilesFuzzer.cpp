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

    juce::ValueTree createSeedTree()
    {
        juce::ValueTree files ("ExternalFiles");
        juce::ValueTree fonts ("CustomFonts");
        fonts.appendChild (juce::ValueTree ("Font").setProperty ("Name", "Lato", nullptr).setProperty ("Data", juce::MemoryBlock ("font", 4), nullptr), nullptr);
        files.appendChild (fonts, nullptr);
        files.appendChild (juce::ValueTree ("DefaultPreset").setProperty ("FileName", "Init.preset", nullptr), nullptr);
        return files;
    }

    /** One project folder for the whole run, removed at exit. */
    juce::File getProjectFolder()
    {
        static const juce::File folder = []
        {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("orvo-external-files-fuzz-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
            f.createDirectory();
            std::atexit ([] { getProjectFolder().deleteRecursively(); });
            return f;
        }();

        return folder;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    const auto tree = createSeedTree();
    juce::MemoryBlock frame;
    ExternalFilesCompressor (compressorMode, compressionLevel).compress (tree, frame);

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (xmlFile, FuzzCorpus::fromText (tree.toXmlString())),
        FuzzCorpus::withChoice (compressed, frame),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    if (data[0] % numForms == xmlFile)
    {
        const auto folder = getProjectFolder();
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
