/*
 * Tracks whether animations may be created and turns stored animation text into JSON, falling back
 * to the given text at each step that fails.
 */
#include "engine/main_controller/lottie/RLottieManager.h"

#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/Base64Helpers.h"

namespace orvo
{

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
    if (text.startsWith ("{"))
        return text;

    juce::MemoryBlock compressed;

    if (! Base64Helpers::decodeMemoryBlock (text, compressed))
        return text;

    // Built for each call, so decoding uses no manager state and works before init().
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (compressorMode, compressionLevel);
    juce::String json;

    // On failure the original text is returned, never a partly filled json.
    if (compressor.expand (compressed, json).failed())
        return text;

    return json;
}

} // namespace orvo
