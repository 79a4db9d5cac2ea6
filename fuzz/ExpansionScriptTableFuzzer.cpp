// Feeds arbitrary bytes to the restore of a full-instrument expansion's encrypted scripts: the
// input is the base64 "Data" of the script table's entry, decoded, decrypted with the
// expansion's cipher and expanded into the preset node's "Script". A restore leaves text there;
// anything else leaves the hash.
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/JsonReader.h"
#include "engine/project/expansions/Expansion.h"
#include "fuzz/FuzzCorpus.h"
#include "scripting/objects/ScriptExpansionHandler.h"

#include <cstddef>
#include <cstdint>

namespace
{
    const juce::String fuzzKey ("fuzz key");

    juce::String encryptedScript (const juce::String& script)
    {
        zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, 19);
        juce::MemoryBlock bytes;
        compressor.compress (script, bytes);
        orvo::Expansion::createCipher (fuzzKey)->encrypt (bytes);
        return bytes.toBase64Encoding();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (encryptedScript ("Console.print('a');")),
        FuzzCorpus::fromText (encryptedScript (juce::String::repeatedString ("var x = 1;\n", 200))),
        FuzzCorpus::fromText (encryptedScript ("x").substring (0, 12)),
        FuzzCorpus::fromText ("8.AAAAAAAAAAA"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto cipher = orvo::Expansion::createCipher (fuzzKey);

    juce::ValueTree table ("Scripts"), entry ("Script"), preset ("Processor"), child ("Processor");
    entry.setProperty ("Hash", 3, nullptr);
    entry.setProperty ("Data", orvo::JsonReader::textFromBytes (data, size), nullptr);
    table.appendChild (entry, nullptr);
    child.setProperty ("Script", 3, nullptr);
    preset.appendChild (child, nullptr);

    const auto n = orvo::ScriptExpansionHandler::restoreEncryptedScripts (preset, table, cipher.get());
    const auto restored = child.getProperty ("Script");

    if ((n == 1) != restored.isString() || n > 1)
        __builtin_trap();

    return 0;
}
