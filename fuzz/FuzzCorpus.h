#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace orvo::fuzzing
{

/** Helpers the fuzz targets share: the valid inputs each target writes into its corpus before
    a run, so that the fuzzer starts past the format's first checks, and the input split into a
    choice byte and the bytes proper.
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
};

} // namespace orvo::fuzzing
