// Feeds arbitrary bytes to the guarded reader of JUCE's binary tree form, plain and behind
// zlib. Whatever it accepts, written out by JUCE, must read back as JUCE's own reader reads it.
#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>

namespace
{
    using orvo::fuzzing::FuzzCorpus;

    juce::ValueTree createSeedTree()
    {
        juce::ValueTree tree ("Processor");
        tree.setProperty ("ID", "Sine Wave Generator", nullptr);
        tree.setProperty ("Gain", 0.5, nullptr);
        tree.setProperty ("Voices", 64, nullptr);
        tree.setProperty ("Offset", (juce::int64) 1 << 40, nullptr);
        tree.setProperty ("Bypassed", false, nullptr);
        tree.setProperty ("Data", juce::MemoryBlock ("\x01\x02\x03", 3), nullptr);
        tree.setProperty ("Table", juce::Array<juce::var> { 0.0, 1, "x", juce::Array<juce::var> { true } }, nullptr);

        juce::ValueTree children ("ChildProcessors");
        children.appendChild (juce::ValueTree ("Processor").setProperty ("ID", "Envelope", nullptr), nullptr);
        tree.appendChild (children, nullptr);
        return tree;
    }

    /** A tree of the size a large preset reaches. */
    juce::ValueTree createLargeSeedTree()
    {
        auto tree = createSeedTree();
        auto children = tree.getChild (0);

        for (int i = 0; i < 100; ++i)
            children.appendChild (createSeedTree().setProperty ("ID", "Module " + juce::String (i), nullptr), nullptr);

        return tree;
    }

    /** What the reader accepted, once written by JUCE, reads back as JUCE's reader reads it. */
    void checkRoundTrip (const juce::ValueTree& tree)
    {
        if (! tree.isValid())
            return;

        const auto written = FuzzCorpus::fromTree (tree);
        const auto again = orvo::ValueTreeReader::readFromData (written.getData(), written.getSize());
        const auto byJuce = juce::ValueTree::readFromData (written.getData(), written.getSize());

        if (! again.isValid() || FuzzCorpus::fromTree (again) != FuzzCorpus::fromTree (byJuce))
            __builtin_trap();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    const auto tree = createSeedTree();
    const auto large = createLargeSeedTree();
    FuzzCorpus::writeSeeds (*argc, *argv, { FuzzCorpus::fromTree (tree), FuzzCorpus::fromGZIPTree (tree),
                                            FuzzCorpus::fromTree (juce::ValueTree ("Empty")),
                                            FuzzCorpus::fromTree (large), FuzzCorpus::fromGZIPTree (large) });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    checkRoundTrip (orvo::ValueTreeReader::readFromData (data, size));
    checkRoundTrip (orvo::ValueTreeReader::readFromGZIPData (data, size));
    return 0;
}
