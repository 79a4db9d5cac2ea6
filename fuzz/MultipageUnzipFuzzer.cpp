// Extracts arbitrary bytes read as a ZIP archive the way an installer dialog unpacks its
// archives. Whatever the entry names, links and sizes, nothing may appear outside the target
// folder, and a failed extraction leaves the target as empty as it was.
#include "fuzz/FuzzCorpus.h"
#include "tests/engine/sampler/archive/support/ArchiveTestWriter.h"
#include "ui/multipage/elements/ArchiveTasks.h"

#include <cstddef>
#include <cstdint>

namespace
{
    using orvo::multipage::factory::UnzipTask;

    juce::MemoryBlock zipOf (std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        juce::ZipFile::Builder builder;

        for (const auto& [name, content] : entries)
            builder.addEntry (new juce::MemoryInputStream (content, strlen (content), true), 6, name, juce::Time());

        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock zipOfBytes (const char* name, const juce::MemoryBlock& content)
    {
        juce::ZipFile::Builder builder;
        builder.addEntry (new juce::MemoryInputStream (content, true), 6, name, juce::Time());

        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    const juce::File& root()
    {
        static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("orvo-multipage-unzip-fuzz-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        return folder;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (0, zipOf ({ { "pack/a.txt", "a" }, { "pack/sub/", "" }, { "pack/sub/b.txt", "b" } })),
        FuzzCorpus::withChoice (1, zipOf ({ { "../up.txt", "x" }, { "ok.txt", "y" } })),
        FuzzCorpus::withChoice (2, zipOf ({ { "a\\..\\..\\b.txt", "x" }, { "/abs.txt", "y" }, { "C:/c.txt", "z" } })),
        FuzzCorpus::withChoice (3, zipOf ({ { "x.flac", "not flac" } })),
        // FLAC decoding of 42 bytes whose header claims ten million samples
        FuzzCorpus::withChoice (4, zipOfBytes ("x.flac", orvo::testing::ArchiveTestWriter::makeFlacClaiming (10000000))),
        // an entry one folder deeper than any name from outside may be
        FuzzCorpus::withChoice (0, zipOf ({ { (juce::String::repeatedString ("d/", 257) + "x.txt").toRawUTF8(), "x" } })),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    const auto options = data[0];
    const auto target = root().getChildFile ("parent/target");
    root().deleteRecursively();
    target.createDirectory();

    {
        juce::ZipFile zip (new juce::MemoryInputStream (data + 1, size - 1, false), true);

        UnzipTask::ExtractionOptions o;
        o.overwrite = (options & 1) != 0;
        o.skipFirstFolder = (options & 2) != 0;
        o.decodeFlac = (options & 4) != 0;

        const auto result = UnzipTask::extract (zip, target, o, nullptr);

        // Only the target below the parent, nothing beside it or above it.
        for (const auto& f : root().findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            if (f != target.getParentDirectory() && f != target && ! f.isAChildOf (target))
                __builtin_trap();

        if (result.failed() && target.getNumberOfChildFiles (juce::File::findFilesAndDirectories) != 0)
            __builtin_trap();

        // A decoded FLAC file holds no more than its bytes can: 1024 samples a byte of 4 bytes.
        for (const auto& f : target.findChildFiles (juce::File::findFiles, true, "*.wav"))
            if (f.getSize() > (juce::int64) size * 1024 * 4 + (juce::int64) size + 4096)
                __builtin_trap();
    }

    root().deleteRecursively();
    return 0;
}
