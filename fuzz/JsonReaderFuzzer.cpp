// Feeds arbitrary bytes, as a UTF-8 text, to the guarded JSON parser, as a sample archive's
// metadata and a user preset's data text reach it. Whatever it accepts must nest no deeper
// than its limit.
#include "engine/foundation/helpers/JsonReader.h"
#include "fuzz/FuzzCorpus.h"
#include "fuzz/ValueDepth.h"

#include <cstddef>
#include <cstdint>

namespace
{
    /** Metadata of an archive with this many entries in its list of files. */
    juce::String createSeedMetadata (int numFiles)
    {
        juce::MemoryOutputStream text;
        text << "{\"Name\": \"Strings\", \"Version\": \"1.0.0\", \"BitDepth\": 24, \"Gain\": -1.5e-3,"
             << " \"Note\": \"a 'quoted' \\\"text\\\" with [brackets] {and} \\u00e4\", \"Files\": [";

        for (int i = 0; i < numFiles; ++i)
            text << (i > 0 ? ", " : "") << "{\"Name\": \"Strings.ch" << i << "\", \"Size\": " << ((juce::int64) i * 1000003) << ", \"Split\": true}";

        text << "], \"Empty\": {}, \"Nothing\": null, \"Flags\": [true, false, - 7, 'single']}";
        return text.toUTF8();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (createSeedMetadata (1)),
        FuzzCorpus::fromText (createSeedMetadata (1000)),
        FuzzCorpus::fromText (juce::String::repeatedString ("[{\"a\":", 100) + "1" + juce::String::repeatedString ("}]", 100)),
        // A dialog's HTTP parameters nested past the limit, and a page's script value as the web
        // view reads it: one value wrapped in an array.
        FuzzCorpus::fromText (juce::String::repeatedString ("{\"a\":", 1000)),
        FuzzCorpus::fromText ("[\"text\"]"),
        FuzzCorpus::fromText ("[" + juce::String::repeatedString ("[", 1000) + "]"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    // The bytes as they are, broken sequences too: a juce::String can hold them.
    const auto* start = reinterpret_cast<const char*> (data);
    const juce::String text (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + size));

    if (orvo::fuzzing::getNestingDepth (orvo::JsonReader::parse (text)) > orvo::JsonReader::maxDepth)
        __builtin_trap();

    return 0;
}
