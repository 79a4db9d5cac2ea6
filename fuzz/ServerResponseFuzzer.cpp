// Feeds arbitrary bytes, as the body of a web server's answer, to the reader that turns it into
// the script value a Server callback receives, and, read as compressed JSON text, to
// Engine.uncompressJSON and Engine.decodeBase64ValueTree, which scripts use on data they fetched.
#include "scripting/api/Engine.h"
#include "scripting/api/GlobalServer.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    juce::MemoryBlock frame;
    frame.fromBase64Encoding (orvo::ScriptingApi::Engine::compressJSON (juce::JSON::parse ("{\"a\": [1, 2, {\"b\": \"c\"}]}")));

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText ("{\"status\": \"ok\", \"items\": [1, 2.5, \"three\", null, true], \"user\": {\"name\": \"x\"}}"),
        FuzzCorpus::fromText ("[{\"id\": 1}, {\"id\": 2}]"),
        FuzzCorpus::fromText ("plain text answer"),
        FuzzCorpus::fromText (juce::String::repeatedString ("[{\"a\":", 100) + "1" + juce::String::repeatedString ("}]", 100)),
        frame,
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream body (data, size, false);
    const auto text = orvo::GlobalServer::responseText (body);

    const auto response = orvo::GlobalServer::parseResponse (text);

    // Whatever is not an object or array comes back as the text itself.
    if (! response.isObject() && ! response.isArray() && response.toString() != text)
        __builtin_trap();

    // The same bytes as the frame of a compressed JSON text, in JUCE's Base64 form.
    const auto b64 = juce::MemoryBlock (data, size).toBase64Encoding();
    orvo::ScriptingApi::Engine::uncompressJSON (b64);

    // Fetched data may also carry a value tree, plain or as a zstd frame.
    orvo::ScriptingApi::Engine::decodeBase64ValueTree (b64);
    return 0;
}
