// Feeds arbitrary bytes, as a favourites file below a user's preset folder may hold them, to
// the reader: every key it gives must be trimmed, non-empty, on one line and listed once.
#include "fuzz/FuzzCorpus.h"
#include "ui/controls/preset_browser/PresetFavorites.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText ("Grand\nKeys/Piano/Grand\n  Saw  \n\nGrand\r\n"),
        juce::MemoryBlock ("\xc3\xa9t\xc3\xa9\n\xff\xfe", 8),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto keys = orvo::PresetFavorites::parse (data, size);

    for (int i = 0; i < keys.size(); ++i)
    {
        const auto& k = keys[i];

        if (k.isEmpty() || k != k.trim() || k.containsAnyOf ("\r\n") || keys.indexOf (k) != i)
            __builtin_trap();
    }

    return 0;
}
