#pragma once

#include "engine/foundation/compression/ZCompressor.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>

namespace orvo::fuzzing
{

/** Helpers the fuzz targets share: the valid inputs each target writes into its corpus before
    a run, so that the fuzzer starts past the format's first checks, made in the forms the
    program stores (texts, trees, compressed frames), and the input split into a choice byte and
    the bytes proper.
*/
struct FuzzCorpus
{
    /** Writes the seeds as "seed-N" files into the first corpus folder named on the command
        line (libFuzzer reads the folder after this); without one it does nothing.
    */
    static void writeSeeds (int argc, char** argv, const juce::Array<juce::MemoryBlock>& seeds)
    {
        for (int i = 1; i < argc; ++i)
        {
            const juce::String argument (argv[i]);

            if (argument.startsWithChar ('-'))
                continue;

            const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argument);

            if (! folder.isDirectory())
                continue;

            for (int s = 0; s < seeds.size(); ++s)
                folder.getChildFile ("seed-" + juce::String (s)).replaceWithData (seeds.getReference (s).getData(),
                                                                                 seeds.getReference (s).getSize());
            return;
        }
    }

    /** A seed for a target that reads a choice byte first. */
    static juce::MemoryBlock withChoice (std::uint8_t choice, const juce::MemoryBlock& bytes)
    {
        juce::MemoryBlock seed (&choice, 1);
        seed.append (bytes.getData(), bytes.getSize());
        return seed;
    }

    static juce::MemoryBlock fromText (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    /** A tree in JUCE's binary form. */
    static juce::MemoryBlock fromTree (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    /** A tree in JUCE's binary form behind zlib, as GZIPCompressorOutputStream writes it. */
    static juce::MemoryBlock fromGZIPTree (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;

        {
            juce::GZIPCompressorOutputStream zipper (out);
            tree.writeToStream (zipper);
        }

        return out.getMemoryBlock();
    }

    /** A file, text, tree or block as the program stores it through a compressor with the
        provider's dictionary.
    */
    template <typename Provider, typename Object>
    static juce::MemoryBlock compressed (const Object& object)
    {
        constexpr int compressionLevel = 19;

        juce::MemoryBlock frame;
        zstd::ZCompressor<Provider> (zstd::ZCompressorBase::both, compressionLevel).compress (object, frame);
        return frame;
    }
};

} // namespace orvo::fuzzing
