// Feeds arbitrary text to the reader of the sample maps that scripts store as Base64 of a
// compressed tree (Sampler.loadSampleMapFromBase64). Whatever it reads must be a tree that
// compresses and reads back to the same tree.
#include "engine/foundation/compression/ZCompressor.h"
#include "fuzz/FuzzCorpus.h"
#include "scripting/api/Sampler.h"

#include <cstddef>
#include <cstdint>

namespace
{
    using orvo::ScriptingApi::Sampler;

    // Builds a map and stores it in the form the reader takes. JUCE's toBase64Encoding writes the
    // number of bytes, a dot and then the characters, so the result is not standard Base64.
    juce::String storedMap (int numSamples)
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "Stored", nullptr);

        for (int i = 0; i < numSamples; ++i)
        {
            juce::ValueTree sample ("sample");
            sample.setProperty ("FileName", "{PROJECT_FOLDER}" + juce::String (i) + ".wav", nullptr);
            sample.setProperty ("Root", 60, nullptr);
            map.appendChild (sample, nullptr);
        }

        zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, 19);
        juce::MemoryBlock frame;
        compressor.compress (map, frame);
        return frame.toBase64Encoding();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    // The third seed is cut after 30 characters, so its byte count promises more than follows. In
    // "4.AAAAAA" the count fits: six characters of six bits hold the 32 bits of four bytes. The
    // last one announces almost a gigabyte and brings a single character.
    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (storedMap (1)),
        FuzzCorpus::fromText (storedMap (40)),
        FuzzCorpus::fromText (storedMap (3).substring (0, 30)),
        FuzzCorpus::fromText ("4.AAAAAA"),
        FuzzCorpus::fromText ("999999999.A"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto tree = Sampler::sampleMapFromBase64 (text);

    // Text that holds no map is an ordinary result, not a failure.
    if (! tree.isValid())
        return 0;

    // Set up as in storedMap, so the second read meets the same kind of frame as the seeds.
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, 19);
    juce::MemoryBlock frame;

    if (compressor.compress (tree, frame).failed())
        return 0;

    // Compares type, properties and children in depth, since the second read makes a new tree. If
    // that read fails, its invalid tree is not equivalent either, so this traps too.
    if (! Sampler::sampleMapFromBase64 (frame.toBase64Encoding()).isEquivalentTo (tree))
        __builtin_trap();

    return 0;
}
