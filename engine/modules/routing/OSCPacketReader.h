#pragma once

#include <juce_osc/juce_osc.h>

#include <vector>

namespace lattix
{
namespace routing
{

/** Reads one received OSC packet (a message or a bundle) from bytes another program sent.

    JUCE's own packet reader builds address texts from the received bytes unchecked, and its
    address tokeniser runs past the end of texts that are not valid UTF-8, so a single hostile
    datagram could bring the process down. This reader checks every length, every padding and
    alignment, that addresses are printable ASCII (as OSC requires) and that string arguments
    are valid UTF-8 before anything becomes a juce::String or a juce::OSCMessage.

    It accepts what JUCE's reader accepts: messages with a type tag string of the types int32,
    float32, string, blob and colour, and bundles (nested ones too) of such messages.
*/
struct OSCPacketReader
{
    /** Bundles may nest this deep; the reader recurses once per level. */
    static constexpr int maxBundleDepth = 32;

    /** JUCE matches an address against a pattern recursively, one level per character:
        received addresses longer than this are matched against no pattern, so that a single
        datagram can't exhaust the receiving thread's stack.
    */
    static constexpr int maxMatchedAddressLength = 1024;

    /** Parses the whole packet. True and every message in packet order (bundles flattened)
        when all of it is well formed; false and no messages otherwise.
    */
    static bool read (const void* data, size_t numBytes, std::vector<juce::OSCMessage>& messages);

    /** True when the bytes are complete, well-formed UTF-8 (null bytes included). */
    static bool isValidUTF8 (const char* data, size_t numBytes) noexcept;

    /** True when the text may stand as an OSC address pattern: a leading "/" and printable
        ASCII characters other than space and "#".
    */
    static bool isValidAddressPattern (const char* text, size_t numBytes) noexcept;

    /** Builds a pattern from text made in this program (script texts, cable ids, domains).
        JUCE's tokeniser runs past the end of texts that are not valid UTF-8, and refuses
        every non-ASCII character anyway, so such texts get its format error before it sees
        them. Throws juce::OSCFormatError like the pattern's own constructor.
    */
    static juce::OSCAddressPattern makeAddressPattern (const juce::String& text);
};

} // namespace routing
} // namespace lattix
