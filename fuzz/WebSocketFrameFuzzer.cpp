// Feeds arbitrary received bytes to the WebSocket frame decoder the way the web view's
// server walks them: frame after frame, advancing by the returned length.
#include "engine/foundation/network/WebSocketMessage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    std::size_t position = 0;
    orvo::WebSocketMessage message;

    while (position < size)
    {
        const auto available = size - position;
        const auto used = message.decodeFrame (data + position, available);

        if (used > available)
            __builtin_trap();

        if (used == 0)
        {
            if (message.state == orvo::WebSocketMessage::FrameState::complete)
                __builtin_trap();

            break;
        }

        if (message.buffer != nullptr && (std::size_t) message.buffer->size * sizeof (float) > used)
            __builtin_trap();

        position += used;
    }

    return 0;
}
