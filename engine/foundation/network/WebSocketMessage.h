#pragma once

#include "engine/foundation/variant/VariantBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvo
{

/** One message received over a WebSocket connection (RFC 6455), decoded from one frame.

    The web view's local server calls decodeFrame() repeatedly over the bytes it has
    received, advancing by the returned count: a text frame becomes text, a binary frame a
    float buffer that scripts use directly, any other frame type a failed result. A frame
    that has not fully arrived yet is reported as incomplete and nothing of it is consumed;
    a frame longer than maxPayloadLength is rejected, and the connection cannot continue
    after it.
*/
struct WebSocketMessage
{
    /** What decodeFrame() found at the start of the bytes. */
    enum class FrameState
    {
        complete,   // the frame was read (result tells whether its type is supported)
        incomplete, // more bytes are needed; nothing was consumed
        tooLong     // the payload exceeds maxPayloadLength; nothing was consumed
    };

    /** The longest payload accepted, in bytes. */
    static constexpr std::uint64_t maxPayloadLength = 16 * 1024 * 1024;

    /** Decodes the frame that starts at data, reading no more than numBytesAvailable bytes.

        Returns the number of bytes the frame occupies (header plus payload), or 0 when the
        frame is incomplete or too long. Every field of this message is set anew.
    */
    std::size_t decodeFrame (const juce::uint8* data, std::size_t numBytesAvailable);

    juce::Result result = juce::Result::ok();
    std::string text;
    juce::VariantBuffer::Ptr buffer;
    FrameState state = FrameState::complete;
};

} // namespace orvo
