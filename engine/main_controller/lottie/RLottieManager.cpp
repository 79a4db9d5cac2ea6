#include "engine/main_controller/lottie/RLottieManager.h"

#include "engine/foundation/compression/ZCompressor.h"

namespace orvo
{

namespace
{
    /** Whether the text has the memory-block text form: a byte count, a dot and the data,
        with a count that the data can fill. JUCE's decoder allocates the count before it
        reads the data, so a damaged or hostile count must not reach it.
    */
    bool isPlausibleMemoryBlockText (const juce::String& text)
    {
        constexpr int maxCountDigits = 18;
        const auto dot = text.indexOfChar ('.');

        if (dot <= 0 || dot > maxCountDigits || ! text.substring (0, dot).containsOnly ("0123456789"))
            return false;

        const auto numDataCharacters = (juce::int64) (text.length() - dot - 1);
        const auto maxBytes = (numDataCharacters * 6 + 7) / 8;
        const auto numBytes = text.substring (0, dot).getLargeIntValue();

        return numBytes <= maxBytes;
    }
}

RLottieManager::RLottieManager()
    : initResult (juce::Result::fail (notInitialisedMessage))
{
}

RLottieManager::~RLottieManager() = default;

juce::Result RLottieManager::init()
{
    initResult = juce::Result::ok();
    return initResult;
}

juce::String RLottieManager::decompressIfNeeded (const juce::String& text)
{
    if (text.startsWith ("{") || ! isPlausibleMemoryBlockText (text))
        return text;

    juce::MemoryBlock compressed;

    if (! compressed.fromBase64Encoding (text))
        return text;

    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (compressorMode, compressionLevel);
    juce::String json;

    if (compressor.expand (compressed, json).failed())
        return text;

    return json;
}

} // namespace orvo
