#include "scripting/processors/ScriptSourceFiles.h"

namespace orvo
{

namespace
{
constexpr int compressionLevel = 9;

// A compressed script that expands beyond this is refused: scripts are text a person wrote.
constexpr juce::int64 maxDecompressedSize = 64 * 1024 * 1024;
}

juce::String ScriptSourceFiles::compressScript (const juce::String& script)
{
    juce::MemoryOutputStream compressed;

    {
        juce::GZIPCompressorOutputStream zipper (compressed, compressionLevel, 0);
        zipper.write (script.toRawUTF8(), script.getNumBytesAsUTF8() + 1);
        zipper.flush();
    }

    return compressed.getMemoryBlock().toBase64Encoding();
}

juce::String ScriptSourceFiles::decompressScript (const juce::String& compressed)
{
    juce::MemoryBlock mb;

    if (compressed.isEmpty() || ! mb.fromBase64Encoding (compressed))
        return {};

    juce::MemoryInputStream input (mb, false);
    juce::GZIPDecompressorInputStream unzipper (input);
    juce::MemoryOutputStream text;

    char buffer[4096];

    for (;;)
    {
        const auto numRead = unzipper.read (buffer, (int) sizeof (buffer));

        if (numRead <= 0)
            break;

        text.write (buffer, (size_t) numRead);

        if ((juce::int64) text.getDataSize() > maxDecompressedSize)
            return {};
    }

    // The stored text ends with its zero byte; a text without one is taken whole.
    const auto* data = static_cast<const char*> (text.getData());
    const auto size = text.getDataSize();
    size_t length = 0;

    while (length < size && data[length] != 0)
        ++length;

    return juce::String::fromUTF8 (data, (int) length);
}

} // namespace orvo
