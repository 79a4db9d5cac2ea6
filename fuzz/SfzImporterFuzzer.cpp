// Feeds arbitrary bytes to the SFZ importer as an instrument folder: the bytes split at each
// zero byte into the instrument file and up to two files it may include ("a.sfz" and
// "sub/b.sfz", which may include each other, themselves or the instrument). Whatever imports
// must name only samples inside the folder and have at least one round-robin group; failures
// must come as parsing errors. The folder also holds a link "out" to a folder beside it: no
// sample may be named through it.
#include "engine/modules/sampler/SfzImporter.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>

namespace
{
    const char* const fileNames[] = { "instrument.sfz", "a.sfz", "sub/b.sfz" };

    /** The folder of this process, written again for every input. Named at random: parallel
        fuzzing jobs start within the same millisecond.
    */
    juce::File getFolder()
    {
        static const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                             .getChildFile ("Fuzzed_Sfz_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        return folder;
    }

    juce::MemoryBlock join (const juce::StringArray& files)
    {
        juce::MemoryBlock seed;

        for (int i = 0; i < files.size(); ++i)
        {
            if (i > 0)
                seed.append ("", 1);

            seed.append (files[i].toRawUTF8(), files[i].getNumBytesAsUTF8());
        }

        return seed;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText ("<region> sample=piano.wav lokey=c3 hikey=60"),
        join ({ "/* kit */\r\n#define $V 40\r\n<control> default_path=Samples\\Kit\r\n<global> volume=-3\tset_cc1=0\r\n"
                "<master> tune=5\r\n<group> hivel=$V group_label=Soft lorand=0 hirand=0.5\r\n"
                "<region> sample=snare soft.wav key=d3 // snare\r\n#include \"a.sfz\"\r\n",
                "<group> seq_length=2 seq_position=2\n<region> sample=../x.wav\n#include \"sub/b.sfz\"\n",
                "<effect> type=x\n<region> sample=b.wav loop_mode=loop_continuous loop_start=1 loop_end=9 offset=1 end=10 pan=-20\n" }),
        join ({ "<group>\n#include \"a.sfz\"\n<region> sample=c.wav", "#include \"a.sfz\"\n" }),
        FuzzCorpus::fromText ("#include \"out/o.sfz\"\n<region> sample=out/o.wav\n<region> sample=out/../a.wav\n"),
        FuzzCorpus::fromText ("<group> lovel=1 <region> sample=a.wav lokey=eb4 volume=-6.5\n"
                              "  <region> sample=b.wav group_volume=-0.5 <curve> v000=0 <region> sample=c.wav\n"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto folder = getFolder();
    folder.deleteRecursively();
    folder.getChildFile ("sub").createDirectory();

    const auto outside = folder.getSiblingFile (folder.getFileName() + "_outside");

    if (! outside.isDirectory())
    {
        outside.createDirectory();
        outside.getChildFile ("o.sfz").replaceWithText ("<region> sample=o.wav\n");
        outside.getChildFile ("o.wav").replaceWithText ("x");
    }

    outside.createSymbolicLink (folder.getChildFile ("out"), true);

    std::size_t start = 0;

    for (int i = 0; i < 3 && start <= size; ++i)
    {
        auto next = start;

        while (next < size && data[next] != 0)
            ++next;

        folder.getChildFile (fileNames[i]).replaceWithData (data + start, next - start);
        start = next + 1;
    }

    orvo::SfzImporter importer (folder.getChildFile (fileNames[0]), nullptr);

    try
    {
        const auto tree = importer.importSfz();

        if ((int) tree["RRGroupAmount"] < 1)
            __builtin_trap();

        for (const auto& sample : tree)
            if (sample.hasProperty ("FileName") && (! sample["FileName"].toString().startsWith (folder.getFullPathName() + "/")
                                                    || sample["FileName"].toString().startsWith (folder.getFullPathName() + "/out/")))
                __builtin_trap();
    }
    catch (const orvo::SfzImporter::SfzParsingError&)
    {
    }

    return 0;
}
