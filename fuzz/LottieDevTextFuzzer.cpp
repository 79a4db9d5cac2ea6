// Feeds arbitrary bytes, as pasted clipboard text, to the Lottie development view: the first
// byte picks whether the rest is pasted as it is or first turned into the compressed text form
// (so that the expansion and the animation loader see real frames too). The view loads it,
// paints, scrubs to the end, compresses its document and loads that back. A text the view
// refuses must leave it with an empty document and no animation to play; a document it
// compresses must load back to the same document.
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/main_controller/lottie/RLottieManager.h"
#include "fuzz/FuzzCorpus.h"
#include "script_editor/RLottieDevComponent.h"

#include <cstddef>
#include <cstdint>

namespace
{
    orvo::RLottieManager* manager = nullptr;

    /** A small animation: one red square moving over ten frames. */
    const char* seedAnimation = R"({"v":"5.5.2","fr":25,"ip":0,"op":10,"w":64,"h":64,"nm":"square","ddd":0,"assets":[],
"layers":[{"ddd":0,"ind":1,"ty":4,"nm":"box","sr":1,"ao":0,"ip":0,"op":10,"st":0,"bm":0,
"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]},
"p":{"a":1,"k":[{"t":0,"s":[16,32,0],"e":[48,32,0],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":9,"s":[48,32,0]}]}},
"shapes":[{"ty":"gr","nm":"group","it":[
{"ty":"rc","nm":"rect","d":1,"s":{"a":0,"k":[20,20]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0}},
{"ty":"fl","nm":"fill","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100},"r":1},
{"ty":"tr","nm":"transform","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100},"sk":{"a":0,"k":0},"sa":{"a":0,"k":0}}]}]}]})";

    juce::String compress (const juce::String& text)
    {
        zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (orvo::RLottieManager::compressorMode,
                                                                    orvo::RLottieManager::compressionLevel);
        juce::MemoryBlock compressed;
        compressor.compress (text, compressed);
        return compressed.toBase64Encoding();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    // Never shut down: a static initialiser would be destroyed after JUCE's own statics.
    juce::initialiseJuce_GUI();
    manager = new orvo::RLottieManager();
    manager->init();

    const juce::String animation (seedAnimation);

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText (animation)),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText (animation)),
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText (compress (animation))),
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText (animation.replace ("\"op\":10", "\"op\":1e9").replace ("\"w\":64", "\"w\":-3"))),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText (juce::String::repeatedString ("[{\"a\":", 100) + "1" + juce::String::repeatedString ("}]", 100))),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    // Copied first: JUCE reads UTF-16 in place and needs it aligned, which data + 1 is not.
    const juce::MemoryBlock restBytes (data + 1, size - 1);
    const auto rest = juce::String::createStringFromData (restBytes.getData(), (int) restBytes.getSize());
    const auto pasted = (data[0] & 1) != 0 ? compress (rest) : rest;

    orvo::RLottieDevComponent view (manager);
    view.setSize (120, 150);
    view.loadFromText (pasted);

    const auto shown = view.getDocument().getAllContent();
    const auto* animation = view.getPlayer().getAnimation();

    if (shown.isEmpty() && animation != nullptr && animation->isValid())
        __builtin_trap();

    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);

    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, true);
        view.getTimeline().setValue (1.0, juce::sendNotificationSync);
        view.paintEntireComponent (g, true);
    }

    if (shown.isEmpty())
        return 0;

    view.compressDocument();
    view.loadFromText (view.getDocument().getAllContent());

    if (view.getDocument().getAllContent() != shown)
        __builtin_trap();

    return 0;
}
