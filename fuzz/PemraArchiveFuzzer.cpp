// Feeds arbitrary bytes to the sample-archive extractor as the first part of a downloaded
// archive. Whatever the bytes say, nothing may be written outside the target folder.
#include "engine/sampler/archive/PemraArchiver.h"

#include <cstddef>
#include <cstdint>

namespace
{
    /** One folder for the whole run: each input gets a fresh archive and target below it. */
    juce::File getRunFolder()
    {
        static const juce::File folder = []
        {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("orvo-archive-fuzz-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
            f.createDirectory();
            return f;
        }();

        return folder;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto run = getRunFolder();
    const auto archive = run.getChildFile ("Fuzz.vr1");
    const auto target = run.getChildFile ("target");

    archive.replaceWithData (data, size);
    target.deleteRecursively();
    target.createDirectory();

    double fileProgress = 0.0, partProgress = 0.0, totalProgress = 0.0;

    pemra::PemraArchiver::ExtractionOptions options;
    options.overwriteMode = pemra::PemraArchiver::ForceOverwrite;
    options.archiveFile = archive;
    options.targetDirectory = target;
    options.fileProgress = &fileProgress;
    options.partProgress = &partProgress;
    options.totalProgress = &totalProgress;

    pemra::PemraArchiver archiver;
    archiver.extractSampleData (options);

    // The run folder holds only the archive and the target folder; anything else escaped.
    for (const auto& f : run.findChildFiles (juce::File::findFilesAndDirectories, false))
        if (f != archive && f != target)
            __builtin_trap();

    return 0;
}
