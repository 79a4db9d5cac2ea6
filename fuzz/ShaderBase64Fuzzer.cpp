// Feeds arbitrary bytes to the script shader's reader of its stored text (ScriptShader.fromBase64):
// the first byte picks whether the rest is the text itself, a zstd frame of any bytes put into
// the memory-block text form (so that the expansion sees damaged frames and claimed sizes), or
// shader code that is compressed and written the way toBase64 writes it. A text the reader
// refuses leaves the code as it was; whatever it takes must be written by toBase64 into a text
// that reads back to the same code on another shader.
#include "engine/foundation/compression/ZCompressor.h"
#include "fuzz/FuzzCorpus.h"
#include "scripting/components/ScriptShader.h"

#include <cstddef>
#include <cstdint>

namespace
{
    using orvo::ScriptingObjects::ScriptShader;

    const char* seedCode = "void main()\n{\n    fragColor = vec4 (fragCoord.x / iResolution.x, 0.0, 0.0, 1.0);\n}";
    const char* previousCode = "void main() { fragColor = vec4 (1.0); }";

    // Larger codes are read, but compressing them again at the stored level takes seconds.
    constexpr int maxRoundTripLength = 64 * 1024;

    juce::MemoryBlock frameOf (const juce::String& code)
    {
        return orvo::fuzzing::FuzzCorpus::compressed<zstd::NoDictionaryProvider<>> (code);
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    const auto text = frameOf (seedCode).toBase64Encoding();

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText (text)),
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText (text.substring (0, text.length() / 2))),
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText ("2000000000." + text.fromFirstOccurrenceOf (".", false, false))),
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText (juce::Base64::toBase64 (frameOf (seedCode).getData(), frameOf (seedCode).getSize()))),
        FuzzCorpus::withChoice (1, frameOf (seedCode)),
        FuzzCorpus::withChoice (1, frameOf (juce::String::repeatedString ("x", 100000))),
        FuzzCorpus::withChoice (2, FuzzCorpus::fromText (seedCode)),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const auto choice = data[0] % 3;
    const auto* bytes = data + 1;
    const auto numBytes = size - 1;

    juce::String text;

    if (choice == 0)
        text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) numBytes);
    else if (choice == 1)
        text = juce::MemoryBlock (bytes, numBytes).toBase64Encoding();
    else
        text = frameOf (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) numBytes)).toBase64Encoding();

    juce::ReferenceCountedObjectPtr<ScriptShader> shader (new ScriptShader (nullptr));
    shader->compileRawCode (previousCode);
    shader->fromBase64 (text);

    const auto code = shader->getShaderCode();

    if (code == previousCode || code.length() > maxRoundTripLength)
        return 0;

    if (! shader->getFullCode().endsWith (code))
        __builtin_trap();

    juce::ReferenceCountedObjectPtr<ScriptShader> copy (new ScriptShader (nullptr));
    copy->fromBase64 (shader->toBase64());

    if (copy->getShaderCode() != code)
        __builtin_trap();

    return 0;
}
