/*
 * Throws node errors as a code plus two integers and turns them into display text only when asked.
 * The code decides what the two integers mean: a needed and a found value in the mismatch cases,
 * but a line and column, a hash or packed numbers in others. Whoever raises an error must
 * therefore fill them the way the matching case of the switch reads them.
 */
#include "lattix/core/Error.h"

namespace lattix
{

void Error::throwError (uint32_t code, int expected, int actual)
{
    throw Error { code, expected, actual };
}

namespace
{
// Starts with the `**` that ends the bold title opened in getErrorMessage, so it has to be
// appended right after the title. The found value comes first, then the expected one.
juce::String mismatchPieces (const Error& e)
{
    juce::String s;
    s << "**:  \n`" << e.actual << "` (expected: `" << e.expected << "`)";
    return s;
}

// Unpacks a version stored as major * 1000000 + minor * 1000 + patch. For example, 2050003 gives
// 2, then 50003 / 1000 = 50, then 3, so "2.50.3". The parts are not zero-padded.
juce::String versionText (int value)
{
    juce::String s;
    s << (value / 1000000) << "." << ((value % 1000000) / 1000) << "." << (value % 1000);
    return s;
}
} // namespace

juce::String Error::getErrorMessage (const Error& e)
{
    // Opens a bold title for the cases that append to `s`; those returning a literal leave it out.
    juce::String s = "**";

    switch (e.code)
    {
        case NoMatchingParent:          return "Can't find suitable parent node";
        case ChannelMismatch:           s << "Channel amount mismatch" << mismatchPieces (e); return s;
        case BlockSizeMismatch:         s << "Blocksize mismatch" << mismatchPieces (e); return s;
        case IllegalFrameCall:          s << "Can't be used in frame processing context"; return s;
        case IllegalBlockSize:          s << "Illegal block size: " << e.actual; return s;
        case SampleRateMismatch:        s << "Samplerate mismatch" << mismatchPieces (e); return s;
        case InitialisationError:       return "Initialisation error";
        case TooManyChildNodes:         s << "Number of child nodes (" << e.actual << ") exceed channels (" << e.expected << ")."; return s;
        case TooManyModulationSources:  s << "Number of modulation sources (" << e.actual << ") exceed limit (" << e.expected << ")."; return s;
        // Here `expected` carries the line and `actual` the column.
        case CompileFail:               s << "Compilation error** at Line " << e.expected << ", Column " << e.actual; return s;
        case NodeDebuggerEnabled:       return "Node is being debugged";
        case DeprecatedNode:            return "Buffer used multiple times";
        // `actual` selects the reason here; a value other than 1 or 2 gives an empty message.
        case IllegalMode:
            if (e.actual == 1) return "The OpType is not SetValue\n(use control.pma instead)";
            if (e.actual == 2) return "The Converter is not identity\n(use the control.xfader instead)";
            return {};
        case IllegalPolyphony:          return "Can't use this node in a polyphonic network";
        case IllegalMonophony:          return "Can't use this node in a monophonic network";
        case IllegalBypassConnection:   return "Use a `container.soft_bypass` node";
        case CompilationRequired:       return "You need to compile networks with this node. Check the `AllowCompilation` flag in the network properties to remove the error.";
        case CompilationForbidden:      return "Can't compile networks with this node. Uncheck the `AllowCompilation` flag to remove the error.";
        case FaustDisabled:             return "Faust is disabled. Enable faust and recompile ORVO.";
        // `actual` packs both channel counts as inputs * 1000 + outputs: 2004 reads as 2 inputs
        // and 4 outputs. The output count must stay below 1000 or it spills into the inputs.
        case FaustChannelMismatch:
            s << "Faust node channel mismatch. Expected channels: `" << e.expected << "`"
              << "  \nActual input channels: `" << (e.actual / 1000) << "`"
              << "  \nActual output channels: `" << (e.actual % 1000) << "`";
            return s;
        case FaustVersion:
            s << "Your Faust version is too old (" << versionText (e.actual) << "). "
              << "Min required version: " << versionText (e.expected) << ". ";
            return s;
        case CloneMismatch:             return "Clone container must have equal child nodes";
        case UnscaledModRangeMismatch:  s << "Unscaled mod range mismatch.  \n> Copy range to source"; return s;
        case UncompiledThirdPartyNode:  s << "Uncompiled Third Party Node. Export the DLL and restart ORVO to load this node."; return s;
        case NoGlobalManager:           return "No global routing manager present.";
        case NoMatchingGlobalCable:     s << "No global cable found with hash `" << e.expected << "`"; return s;
        case NoMatchingNeuralNetwork:   s << "No neural network found with hash `" << e.expected << "`"; return s;
        // Codes without a case, such as RootIdMismatch, show just their two values.
        default:                        s << mismatchPieces (e); return s;
    }
}

} // namespace lattix
