// Feeds arbitrary bytes to the sample-archive extractor as the first part of a downloaded
// archive. Whatever the bytes say, nothing may be written outside the target folder, and no
// monolith may be decoded from FLAC data that can't hold the samples its header claims.
#include "engine/sampler/archive/PemraArchiver.h"
#include "fuzz/FuzzCorpus.h"
#include "tests/engine/sampler/archive/support/ArchiveTestWriter.h"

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

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::testing::ArchiveTestWriter;
    using Marker = ArchiveTestWriter::Marker;

    const auto archiveOf = [] (const juce::MemoryBlock& flac)
    {
        const auto f = getRunFolder().getChildFile ("seed.vr1");
        ArchiveTestWriter().metadata ("{\"Name\": \"Seed\"}").entry ("s.ch1", juce::Time (2020, 1, 1, 0, 0))
            .monolithData (flac, true, Marker::EndMonolith).marker (Marker::EndOfArchive).writeTo (f);

        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        f.deleteFile();
        return bytes;
    };

    orvo::fuzzing::FuzzCorpus::writeSeeds (*argc, *argv, {
        archiveOf (ArchiveTestWriter::makeFlacData (1, 300)),
        // 42 bytes of FLAC claiming ten million samples
        archiveOf (ArchiveTestWriter::makeFlacClaiming (10000000)),
    });

    return 0;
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
