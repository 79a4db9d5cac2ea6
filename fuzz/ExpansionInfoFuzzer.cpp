// Feeds arbitrary bytes to the reader of expansion descriptions, as an installed expansion's
// "info.vxi" or "expansion_info.xml" or an archive's "header.dat" reaches it from disk, in the
// XML form (a first byte '<') or the binary tree form.
#include "engine/project/expansions/ExpansionArchiveHeader.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>

namespace
{
    juce::ValueTree createSeedDescription()
    {
        juce::ValueTree root ("Expansion");
        juce::ValueTree info ("ExpansionInfo");
        info.setProperty ("Name", "Strings", nullptr);
        info.setProperty ("Version", "1.0.0", nullptr);
        info.setProperty ("Tags", "Orchestral, Legato", nullptr);
        root.appendChild (info, nullptr);
        root.appendChild (juce::ValueTree ("Scripts"), nullptr);
        return root;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    const auto description = createSeedDescription();
    juce::MemoryOutputStream binary;
    description.writeToStream (binary);

    FuzzCorpus::writeSeeds (*argc, *argv, {
        binary.getMemoryBlock(),
        FuzzCorpus::fromText (description.toXmlString()),
        FuzzCorpus::fromText (description.getChild (0).toXmlString()),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    orvo::ExpansionArchiveHeader::readExpansionInfo (juce::MemoryBlock (data, size));
    return 0;
}
