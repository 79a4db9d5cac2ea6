/*
 * Feeds hand-built WebSocket frames to decodeFrame and checks the returned length, the state, the
 * result and the decoded payload. Two small helpers join a header and a filler payload, and two
 * constant frames serve as samples in several tests. The return value counts the header and
 * payload bytes used, and is 0 while a frame is incomplete or when it is too long. A reader of a
 * stream therefore advances by that value.
 */
#include "engine/foundation/network/WebSocketMessage.h"

#include <gtest/gtest.h>

#include <vector>

using orvo::WebSocketMessage;
using Bytes = std::vector<juce::uint8>;
using State = WebSocketMessage::FrameState;

namespace
{
    // The bytes are copied as given, so lengthByte and extendedLength have to match: 126 is
    // followed by two big-endian bytes, 127 by eight.
    Bytes frameHeader (juce::uint8 first, juce::uint8 lengthByte, const Bytes& extendedLength = {})
    {
        Bytes bytes { first, lengthByte };
        bytes.insert (bytes.end(), extendedLength.begin(), extendedLength.end());
        return bytes;
    }

    // The length field is left alone, so numBytes has to agree with what the header announces.
    Bytes withPayload (Bytes header, size_t numBytes, juce::uint8 value = 'x')
    {
        header.insert (header.end(), numBytes, value);
        return header;
    }

    const Bytes hello { 0x81, 0x05, 'h', 'e', 'l', 'l', 'o' };
    // Bit 0x80 of the second byte announces a mask, and the next four bytes are its key. The first
    // payload byte decodes as 0x7f ^ 0x37 = 0x48, which is 'H'.
    const Bytes maskedHello { 0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58 };
}

TEST (WebSocketMessage, TextFramesDecodeWithAndWithoutMask)
{
    struct Case { Bytes frame; std::string text; size_t length; };

    // Lengths add up header, key and payload: 2 + 4 + 5 = 11 for the masked frame, 2 + 2 + 256 =
    // 260 with a 16-bit length. 126 is the smallest payload that needs the 16-bit form.
    const Case cases[] = {
        { hello, "hello", 7 },
        { maskedHello, "Hello", 11 },
        { withPayload (frameHeader (0x81, 126, { 0x01, 0x00 }), 256), std::string (256, 'x'), 260 },
        { withPayload (frameHeader (0x01, 126, { 0x00, 0x7e }), 126), std::string (126, 'x'), 130 }, // FIN bit ignored
    };

    for (const auto& c : cases)
    {
        WebSocketMessage message;
        EXPECT_EQ (message.decodeFrame (c.frame.data(), c.frame.size()), c.length);
        EXPECT_TRUE (message.result.wasOk());
        EXPECT_EQ (message.state, State::complete);
        EXPECT_EQ (message.text, c.text);
    }
}

TEST (WebSocketMessage, BinaryFramesBecomeFloatBuffers)
{
    const float samples[] = { 0.5f, -2.0f };
    const juce::uint8 key[] = { 0x12, 0x34, 0x56, 0x78 };

    // Nine masked bytes are two floats and one byte over; with 2 header bytes and 4 key bytes the
    // frame is 15 long.
    Bytes frame { 0x82, 0x80 | 9 };
    frame.insert (frame.end(), key, key + 4);

    const auto* raw = reinterpret_cast<const juce::uint8*> (samples);

    for (size_t i = 0; i < 8; ++i)
        frame.push_back ((juce::uint8) (raw[i] ^ key[i % 4]));

    // The key repeats every four bytes, so payload index 8 is masked with key[0] again.
    frame.push_back ((juce::uint8) (0xAA ^ key[0])); // a ninth byte that fills no float

    WebSocketMessage message;
    EXPECT_EQ (message.decodeFrame (frame.data(), frame.size()), 15u);
    // Fatal on failure, because the next lines dereference the buffer.
    ASSERT_NE (message.buffer, nullptr);
    EXPECT_EQ (message.buffer->size, 2);
    EXPECT_EQ ((float) message.buffer->getSample (0), 0.5f);
    EXPECT_EQ ((float) message.buffer->getSample (1), -2.0f);
    EXPECT_TRUE (message.text.empty());
}

TEST (WebSocketMessage, OtherOpcodesFailButAreSkippedByTheirLength)
{
    // Continuation (0), close, ping and pong (8 to 10) and two reserved opcodes.
    for (juce::uint8 opcode : { 0, 3, 8, 9, 10, 15 })
    {
        const auto frame = withPayload (frameHeader ((juce::uint8) (0x80 | opcode), 3), 3);

        WebSocketMessage message;
        EXPECT_EQ (message.decodeFrame (frame.data(), frame.size()), 5u);
        // The state describes the framing and the result the content: a complete frame with a
        // failed result can still be stepped over.
        EXPECT_EQ (message.state, State::complete);
        EXPECT_TRUE (message.result.failed());
        EXPECT_EQ (message.result.getErrorMessage(), "Unsupported opcode: " + juce::String (opcode));
    }
}

TEST (WebSocketMessage, SixtyFourBitLengthIsReadFromItsEightBytes)
{
    // 0x010000 is 65536, one more than 16 bits can hold. The total is 2 + 8 + 65536 = 65546.
    const auto frame = withPayload (frameHeader (0x81, 127, { 0, 0, 0, 0, 0, 0x01, 0x00, 0x00 }), 65536, 'a');

    WebSocketMessage message;
    EXPECT_EQ (message.decodeFrame (frame.data(), frame.size()), 65546u);
    EXPECT_EQ (message.text.size(), 65536u);
    EXPECT_EQ (message.text.back(), 'a');
}

TEST (WebSocketMessage, FramesCutShortAreIncompleteAndNotReadPastTheirEnd)
{
    const Bytes longFrame = withPayload (frameHeader (0x82, 127, { 0, 0, 0, 0, 0, 0, 0x01, 0x00 }), 256);
    const Bytes sixteenBitFrame = withPayload (frameHeader (0x81, 126, { 0x01, 0x00 }), 256);

    for (const auto* frame : { &hello, &maskedHello, &longFrame, &sixteenBitFrame })
    {
        // Cuts inside the header, the extended length, the key and the payload are all covered,
        // from no bytes at all up to one byte short.
        for (size_t available = 0; available < frame->size(); ++available)
        {
            // An exact-size copy, so that a read past the available bytes is a sanitizer finding.
            std::vector<juce::uint8> received (frame->begin(), frame->begin() + (std::ptrdiff_t) available);

            WebSocketMessage message;
            EXPECT_EQ (message.decodeFrame (received.data(), received.size()), 0u) << available;
            EXPECT_EQ (message.state, State::incomplete) << available;
            EXPECT_TRUE (message.result.failed());
        }
    }
}

TEST (WebSocketMessage, PayloadsBeyondTheLimitAreRejectedBeforeTheyArrive)
{
    struct Case { Bytes header; State expected; };

    // The limit is 0x01000000, or 16777216 bytes. Only headers are passed in, so a length within
    // the limit still waits for its payload, while a larger one is refused at once, even before
    // the mask key has arrived. Adding a header size to the all-ones length would wrap around in
    // 64 bits.
    const Case cases[] = {
        { frameHeader (0x82, 127, { 0, 0, 0, 0, 0x01, 0, 0, 0 }), State::incomplete },           // exactly the limit
        { frameHeader (0x82, 127, { 0, 0, 0, 0, 0x01, 0, 0, 0x01 }), State::tooLong },
        { frameHeader (0x82, 127, { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff }), State::tooLong },
        { frameHeader (0x82, 0x80 | 127, { 0x80, 0, 0, 0, 0, 0, 0, 0 }), State::tooLong },
    };

    for (const auto& c : cases)
    {
        WebSocketMessage message;
        EXPECT_EQ (message.decodeFrame (c.header.data(), c.header.size()), 0u);
        EXPECT_EQ (message.state, c.expected);
        EXPECT_TRUE (message.result.failed());
    }
}

TEST (WebSocketMessage, ConsecutiveFramesAreWalkedByTheReturnedLength)
{
    Bytes stream = hello;
    stream.insert (stream.end(), { 0x89, 0x00 }); // ping
    stream.insert (stream.end(), maskedHello.begin(), maskedHello.end());

    std::vector<std::string> texts;
    size_t position = 0;
    // One message decodes all three frames, so the failure left by the ping must not stick to the
    // text frame after it.
    WebSocketMessage message;

    while (position < stream.size())
    {
        const auto used = message.decodeFrame (stream.data() + position, stream.size() - position);
        // A return of 0 would leave the position where it is and the loop would never end.
        ASSERT_GT (used, 0u);

        if (message.result.wasOk())
            texts.push_back (message.text);

        position += used;
    }

    EXPECT_EQ (texts, (std::vector<std::string> { "hello", "Hello" }));
    EXPECT_EQ (message.buffer, nullptr);
}
