/*
 * Decodes one WebSocket frame from the front of a byte range in a single forward pass: fixed
 * header, extended length, masking key, payload. Each stage checks that its bytes have arrived
 * before reading them, and headerSize grows along the way to mark where the next stage starts.
 * Nothing is remembered between calls, so an incomplete frame is parsed again from its first byte
 * once more data is there.
 */
#include "engine/foundation/network/WebSocketMessage.h"

#include <cstring>

namespace orvo
{

namespace
{
    constexpr juce::uint8 textOpcode = 1;
    constexpr juce::uint8 binaryOpcode = 2;

    constexpr juce::uint8 opcodeMask = 0x0F;
    constexpr juce::uint8 maskFlag = 0x80;
    constexpr juce::uint8 lengthMask = 0x7F;
    constexpr juce::uint8 sixteenBitLength = 126;
    constexpr juce::uint8 sixtyFourBitLength = 127;

    constexpr std::size_t baseHeaderSize = 2;
    constexpr std::size_t maskingKeySize = 4;

    const char* const unsupportedOpcode = "Unsupported opcode: ";
    const char* const incompleteFrame = "Incomplete frame";
    const char* const frameTooLong = "Frame too long: ";

    // Shifts in the most significant byte first: 0x01 0x2C gives 1 * 256 + 44 = 300. At most eight
    // bytes fit the result.
    std::uint64_t readBigEndian (const juce::uint8* bytes, std::size_t numBytes) noexcept
    {
        std::uint64_t value = 0;

        for (std::size_t i = 0; i < numBytes; ++i)
            value = (value << 8) | bytes[i];

        return value;
    }
}

std::size_t WebSocketMessage::decodeFrame (const juce::uint8* data, std::size_t numBytesAvailable)
{
    // Clears what an earlier call left behind, so the exits below set only what differs from a
    // complete, supported frame.
    result = juce::Result::ok();
    text.clear();
    buffer = nullptr;
    state = FrameState::complete;

    auto reportIncomplete = [this]
    {
        state = FrameState::incomplete;
        result = juce::Result::fail (incompleteFrame);
        return std::size_t (0);
    };

    if (data == nullptr || numBytesAvailable < baseHeaderSize)
        return reportIncomplete();

    const auto opcode = (juce::uint8) (data[0] & opcodeMask);
    const auto isMasked = (data[1] & maskFlag) != 0;
    const auto lengthField = (juce::uint8) (data[1] & lengthMask);

    std::size_t headerSize = baseHeaderSize;
    std::uint64_t payloadLength = lengthField;

    // Values up to 125 are the length itself; 126 means that two length bytes follow, 127 eight.
    if (lengthField == sixteenBitLength || lengthField == sixtyFourBitLength)
    {
        const std::size_t extendedSize = lengthField == sixteenBitLength ? 2 : 8;

        if (numBytesAvailable < headerSize + extendedSize)
            return reportIncomplete();

        payloadLength = readBigEndian (data + headerSize, extendedSize);
        headerSize += extendedSize;
    }

    // Checked before completeness: a caller cannot wait for a payload it will never take.
    if (payloadLength > maxPayloadLength)
    {
        state = FrameState::tooLong;
        result = juce::Result::fail (frameTooLong + juce::String ((juce::uint64) payloadLength) + " bytes");
        return 0;
    }

    const juce::uint8* maskingKey = nullptr;

    if (isMasked)
    {
        if (numBytesAvailable < headerSize + maskingKeySize)
            return reportIncomplete();

        maskingKey = data + headerSize;
        headerSize += maskingKeySize;
    }

    // The limit check keeps this within 16 MiB, so the cast loses nothing even with a 32-bit
    // size_t.
    const auto numPayloadBytes = (std::size_t) payloadLength;

    // The subtraction cannot wrap, because every growth of headerSize was checked against
    // numBytesAvailable first.
    if (numBytesAvailable - headerSize < numPayloadBytes)
        return reportIncomplete();

    const auto* payload = data + headerSize;

    // The index counts from the start of the payload, since the key repeats every four bytes: byte
    // 5 uses key byte 1.
    auto payloadByte = [payload, maskingKey] (std::size_t i)
    {
        return maskingKey != nullptr ? (juce::uint8) (payload[i] ^ maskingKey[i % maskingKeySize]) : payload[i];
    };

    if (opcode == textOpcode)
    {
        text.resize (numPayloadBytes);

        for (std::size_t i = 0; i < numPayloadBytes; ++i)
            text[i] = (char) payloadByte (i);
    }
    else if (opcode == binaryOpcode)
    {
        // Rounds down: a 10-byte payload gives two samples, and its last two bytes are consumed
        // but not decoded.
        const auto numSamples = (int) (numPayloadBytes / sizeof (float));
        buffer = new juce::VariantBuffer (numSamples);
        auto* samples = numSamples > 0 ? buffer->buffer.getWritePointer (0) : nullptr;

        for (int k = 0; k < numSamples; ++k)
        {
            juce::uint8 bytes[sizeof (float)];

            for (std::size_t b = 0; b < sizeof (float); ++b)
                bytes[b] = payloadByte ((std::size_t) k * sizeof (float) + b);

            // Combines the unmasked bytes as little-endian on any host; memcpy then keeps the bit
            // pattern, where a cast would convert the number.
            const auto bits = juce::ByteOrder::littleEndianInt (bytes);
            std::memcpy (samples + k, &bits, sizeof (float));
        }
    }
    else
    {
        // The state stays complete and the size is still returned, so the caller can step over
        // this frame.
        result = juce::Result::fail (unsupportedOpcode + juce::String ((int) opcode));
    }

    return headerSize + numPayloadBytes;
}

} // namespace orvo
