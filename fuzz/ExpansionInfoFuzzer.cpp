// Feeds arbitrary bytes to the reader of expansion descriptions, as an installed expansion's
// "info.vxi" or "expansion_info.xml" or an archive's "header.dat" reaches it from disk, in the
// XML form (a first byte '<') or the binary tree form.
#include "engine/project/expansions/ExpansionArchiveHeader.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>

namespace
{
    /** A description with this many embedded scripts, as a full expansion carries them. */
    juce::ValueTree createSeedDescription (int numScripts)
    {
        juce::ValueTree root ("Expansion");
        juce::ValueTree info ("ExpansionInfo");
        info.setProperty ("Name", "Strings", nullptr);
        info.setProperty ("Version", "1.0.0", nullptr);
        info.setProperty ("Tags", "Orchestral, Legato", nullptr);
        root.appendChild (info, nullptr);

        juce::ValueTree scripts ("Scripts");

        for (int i = 0; i < numScripts; ++i)
            scripts.appendChild (juce::ValueTree ("Script").setProperty ("FileName", "Script" + juce::String (i) + ".js", nullptr)
                                                           .setProperty ("Content", juce::String::repeatedString ("Console.print(1);\n", 20), nullptr), nullptr);

        root.appendChild (scripts, nullptr);
        return root;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    const auto description = createSeedDescription (1);
    const auto large = createSeedDescription (150);

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromTree (description),
        FuzzCorpus::fromText (description.toXmlString()),
        FuzzCorpus::fromText (description.getChild (0).toXmlString()),
        FuzzCorpus::fromTree (large),
        FuzzCorpus::fromText (large.toXmlString()),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    orvo::ExpansionArchiveHeader::readExpansionInfo (juce::MemoryBlock (data, size));
    return 0;
}
