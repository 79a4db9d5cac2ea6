#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace lattix
{

/** A node's configuration fault: a code with the value the node needed and the one it got.

    Node code throws it from `prepare`, or records it with the network's error handler; while
    any is recorded, the network does not process. The texts are `getErrorMessage`'s.
*/
struct Error
{
    /** The codes; their texts are fixed (see getErrorMessage). */
    enum Code : uint32_t
    {
        OK = 0,
        NoMatchingParent = 1,
        RootIdMismatch = 2,
        ChannelMismatch = 3,
        BlockSizeMismatch = 4,
        IllegalFrameCall = 5,
        IllegalBlockSize = 6,
        SampleRateMismatch = 7,
        InitialisationError = 8,
        TooManyChildNodes = 9,
        TooManyModulationSources = 10,
        CompileFail = 11,
        NodeDebuggerEnabled = 12,
        DeprecatedNode = 13,
        IllegalMode = 14,
        IllegalPolyphony = 15,
        IllegalMonophony = 16,
        IllegalBypassConnection = 17,
        CompilationRequired = 18,
        CompilationForbidden = 19,
        FaustDisabled = 20,
        FaustChannelMismatch = 21,
        FaustVersion = 22,
        CloneMismatch = 23,
        IllegalCompilation = 24,
        UnscaledModRangeMismatch = 25,
        UncompiledThirdPartyNode = 26,
        NoGlobalManager = 27,
        NoMatchingGlobalCable = 28,
        NoMatchingNeuralNetwork = 29,
        AllRemovable = 30   ///< not an error: selects every code but 14 and 17 for removal
    };

    uint32_t code = OK;
    int expected = 0;
    int actual = 0;

    /** Builds an error and throws it; never returns. */
    [[noreturn]] static void throwError (uint32_t code, int expected = 0, int actual = 0);

    /** The message text of an error (its fixed form per code). */
    static juce::String getErrorMessage (const Error& e);

    bool operator== (const Error& other) const noexcept
    {
        return code == other.code && expected == other.expected && actual == other.actual;
    }
};

} // namespace lattix
