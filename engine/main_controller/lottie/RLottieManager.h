#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** The loader of the Lottie library (rlottie), through which animations are created.

    It starts uninitialised, with a failure that tells the caller to call init(); views of
    animations show that failure's text. The library is linked into the program, so init()
    always succeeds here. It also turns the stored text form of an animation back into its
    JSON (decompressIfNeeded()). Message thread.
*/
class RLottieManager
{
public:
    RLottieManager();
    virtual ~RLottieManager();

    /** Makes the library ready and answers the new state. */
    juce::Result init();

    /** Failed with notInitialisedMessage until init() succeeds. */
    juce::Result getInitResult() const      { return initResult; }

    bool isInitialised() const noexcept     { return initResult.wasOk(); }

    /** The JSON of an animation text: a text starting with "{" is JSON already and comes back
        unchanged; any other is read as the stored form (memory-block text of a zstd frame,
        made without dictionary) and comes back expanded. A text that does not decode or
        expand comes back unchanged.
    */
    static juce::String decompressIfNeeded (const juce::String& text);

    static constexpr const char* notInitialisedMessage = "This Manager is not initialised. Call init() before using it";

    /** The zstd compressor of the stored form: both directions, level 19. */
    static constexpr int compressorMode = 2;
    static constexpr int compressionLevel = 19;

private:
    juce::Result initResult;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RLottieManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RLottieManager)
};

} // namespace orvo
