/*
 * Tests the WebSocket server on two levels. The functions for base64, the handshake and frame
 * reading are called directly on bytes built in memory, while the running server is driven through
 * sockets on the loopback interface. Small helpers build the client's requests and frames, and
 * decodeServerFrame takes the server's own frames apart. The server calls back on its own threads,
 * so RunningServer keeps log lines and messages behind one lock and tests poll with waitFor. A
 * test that depends on the server knowing a client first waits until that client is counted.
 */
#include "engine/markdown/web_view/WebViewTCPServer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <fcntl.h>
#include <netinet/in.h>

namespace orvo
{

using Server = WebViewData::TCPServer;

namespace
{
    // The origin a handshake must carry to be accepted. It comes from the code under test, so the
    // requests built here and the server's check go by the same value.
    const juce::String origin = WebViewData::getPageOrigin();

    // Puts the given headers into an otherwise complete upgrade request. Headers passed in must
    // end with their own \r\n, since what is added behind them is the blank line that ends the
    // header block.
    juce::String request (const juce::String& headers)
    {
        return "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + headers + "\r\n";
    }

    // Runs the handshake check on a text without a socket. The size counts UTF-8 bytes and leaves
    // out the terminating zero.
    Server::HandshakeAnswer answer (const juce::String& text)
    {
        return Server::readHandshakeRequest (text.toRawUTF8(), text.getNumBytesAsUTF8(), origin);
    }

    /** A client frame: final, masked with a fixed key. */
    std::vector<juce::uint8> clientFrame (int opcode, const void* payload, size_t size)
    {
        // 0x80 marks the frame as final and the low bits hold the opcode: a text frame (1) starts
        // with 0x81, a close frame (8) with 0x88.
        std::vector<juce::uint8> f { (juce::uint8) (0x80 | opcode) };
        // With a fixed key a test can work out the bytes on the wire: positions 0, 4, 8 and so on
        // are XORed with 1.
        const juce::uint8 key[4] = { 1, 2, 3, 4 };

        // Up to 125 bytes the length fits into the second byte, whose top bit says that the frame
        // is masked. Longer payloads take the two-byte form below. The eight-byte form is not
        // written here, so size must not exceed 65535.
        if (size <= 125)
            f.push_back ((juce::uint8) (0x80 | size));
        else
        {
            // 126 announces a 16-bit length, high byte first: 2000 bytes give 0x07, 0xD0.
            f.push_back (0x80 | 126);
            f.push_back ((juce::uint8) (size >> 8));
            f.push_back ((juce::uint8) size);
        }

        f.insert (f.end(), key, key + 4);

        for (size_t i = 0; i < size; ++i)
            f.push_back (static_cast<const juce::uint8*> (payload)[i] ^ key[i % 4]);

        return f;
    }

    std::vector<juce::uint8> textFrame (const std::string& s) { return clientFrame (1, s.data(), s.size()); }

    /** The message fields of a frame the server wrote. */
    struct Decoded
    {
        // 1 for text and 2 for a buffer of samples. It is a byte of the message itself, as the
        // frame's opcode does not tell the two apart.
        int type = 0;
        juce::String id;
        std::vector<juce::uint8> data;
    };

    // Takes one server frame off the bytes at pos. An incomplete frame gives false and leaves pos
    // and out as they were, so the caller can try again after its next read. Success moves pos to
    // the start of the next frame.
    bool decodeServerFrame (const std::vector<juce::uint8>& bytes, size_t& pos, Decoded& out)
    {
        if (bytes.size() < pos + 2)
            return false;

        size_t p = pos;
        // The server sends final binary frames, for text messages too. A mismatch is reported as a
        // failure, but decoding goes on.
        EXPECT_EQ (bytes[p], 0x82);
        // The low seven bits are the length itself up to 125; 126 and 127 say that two or eight
        // length bytes follow.
        juce::uint64 length = bytes[p + 1] & 0x7f;
        p += 2;

        if (length == 126)
        {
            if (bytes.size() < p + 2) return false;
            length = ((juce::uint64) bytes[p] << 8) | bytes[p + 1];
            p += 2;
        }
        else if (length == 127)
        {
            if (bytes.size() < p + 8) return false;
            length = 0;
            for (int i = 0; i < 8; ++i) length = (length << 8) | bytes[p + (size_t) i];
            p += 8;
        }

        if (bytes.size() < p + length)
            return false;

        // Inside the message, numbers run low byte first, unlike the frame's own length. The order
        // is a type byte, two bytes of id length, the id, four bytes of data length and the data.
        out.type = bytes[p];
        const auto idLength = (size_t) (bytes[p + 1] | (bytes[p + 2] << 8));
        // The id length counts a terminating zero: "x" is stored with length 2, so one is taken
        // off.
        out.id = juce::String::fromUTF8 ((const char*) bytes.data() + p + 3, (int) idLength - 1);
        // d is the position of the data length. For the id "x" in a short frame, p is 2 and d is 2
        // + 3 + 2 = 7, so the data starts at 11.
        const auto d = p + 3 + idLength;
        const auto dataLength = (size_t) bytes[d] | ((size_t) bytes[d + 1] << 8) | ((size_t) bytes[d + 2] << 16) | ((size_t) bytes[d + 3] << 24);
        out.data.assign (bytes.begin() + (std::ptrdiff_t) d + 4, bytes.begin() + (std::ptrdiff_t) (d + 4 + dataLength));
        pos = p + length;
        return true;
    }

    /** A WebSocket client on the loopback interface. */
    struct TestClient
    {
        // Connects and does the handshake; true means that the server answered with status 101. If
        // the server closes without an answer, the read loop ends with an empty response and the
        // result is false.
        bool connect (int port, const juce::String& originToSend = origin)
        {
            if (! socket.connect ("127.0.0.1", port, 2000))
                return false;

            const auto req = request ("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: " + originToSend + "\r\nSec-WebSocket-Version: 13\r\n");
            socket.write (req.toRawUTF8(), (int) req.getNumBytesAsUTF8());

            juce::String response;
            char c;

            // Reading single bytes stops exactly behind the blank line. A larger read could
            // swallow frames sent right after the answer, and receive() would miss them.
            while (! response.endsWith ("\r\n\r\n") && socket.waitUntilReady (true, 5000) == 1 && socket.read (&c, 1, true) == 1)
                response += c;

            return response.startsWith ("HTTP/1.1 101");
        }

        void send (const std::vector<juce::uint8>& bytes)
        {
            socket.write (bytes.data(), (int) bytes.size());
        }

        /** Reads until n messages arrived or the time is up. */
        std::vector<Decoded> receive (size_t n, int timeoutMs = 2000)
        {
            std::vector<Decoded> messages;
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

            // One read can hold several frames, so the result may have more than n messages.
            // Asking for more than expected and letting the time run out shows that nothing
            // further came.
            while (messages.size() < n && juce::Time::getMillisecondCounter() < end)
            {
                if (socket.waitUntilReady (true, 20) == 1)
                {
                    juce::uint8 chunk[4096];
                    const auto num = socket.read (chunk, sizeof (chunk), false);

                    // Zero is a closed connection and a negative number a failed read. Both end
                    // the wait early with the messages decoded so far.
                    if (num <= 0)
                        break;

                    received.insert (received.end(), chunk, chunk + num);
                }

                Decoded d;

                while (decodeServerFrame (received, readPos, d))
                    messages.push_back (d);
            }

            return messages;
        }

        juce::StreamingSocket socket;
        std::vector<juce::uint8> received;
        // The first byte in received that is not decoded yet. Bytes left over by one receive(),
        // such as half a frame, are kept for the next.
        size_t readPos = 0;
    };

    /** A data with a started server on a free port and a thread-safe message log. */
    struct RunningServer
    {
        RunningServer()
        {
            // Set before a server exists, so that its first lines are logged too. The lock is
            // needed because the server's threads call this.
            data->setErrorLogger ([this] (const juce::String& m) { const juce::ScopedLock sl (lock); log.add (m); });

            // Tries ports from 20000 to 59999 until a server starts. One that could not start is
            // destroyed at the end of its round.
            for (int attempt = 0; attempt < 20 && server == nullptr; ++attempt)
            {
                auto s = std::make_unique<Server> (*data, 20000 + juce::Random::getSystemRandom().nextInt (40000));

                if (s->start())
                    server = std::move (s);
            }

            server->setMessageCallback ([this] (const juce::var& v) { const juce::ScopedLock sl (lock); messages.add (v); return juce::var(); });
        }

        // The server's threads log until it stops, so it goes before the log they write to.
        ~RunningServer()
        {
            server.reset();
            // The logger captures this and the data is reference-counted, so the logger is taken
            // out before this object goes.
            data->setErrorLogger (nullptr);
        }

        // Checks the condition under the lock, so it may read log and messages while the server's
        // threads write to them. The sleep lies outside the lock, otherwise those threads would be
        // held up for it.
        bool waitFor (std::function<bool()> condition, int timeoutMs = 3000)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

            while (juce::Time::getMillisecondCounter() < end)
            {
                {
                    const juce::ScopedLock sl (lock);

                    if (condition())
                        return true;
                }

                juce::Thread::sleep (5);
            }

            // One last look after the deadline, for a change that came during the final sleep.
            const juce::ScopedLock sl (lock);
            return condition();
        }

        WebViewData::Ptr data { new WebViewData (juce::File{}) };
        std::unique_ptr<Server> server;
        juce::CriticalSection lock;
        juce::StringArray log;
        juce::Array<juce::var> messages;
    };
}

//==============================================================================
TEST (WebViewTCPServer, Base64MatchesTheRfcVectors)
{
    // The lengths run through the remainders of a division by three: "foob" leaves one byte and
    // ends in two pad characters, "fooba" leaves two and ends in one, "foobar" needs none.
    const struct { const char* in; const char* out; } cases[] = {
        { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" }, { "fooba", "Zm9vYmE=" }, { "foobar", "Zm9vYmFy" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Server::base64Encode (c.in, std::strlen (c.in)), c.out) << c.in;
}

TEST (WebViewTCPServer, TheSampleKeyGivesTheSampleAcceptValue)
{
    // Key and result are the example pair of the WebSocket standard, so the calculation is checked
    // against a value that does not come from this code.
    EXPECT_EQ (Server::createAcceptValue ("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");

    const auto a = answer (request ("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: " + origin + "\r\n"));
    ASSERT_TRUE (a.accepted);
    // The whole answer is compared, so the order of the headers and the closing blank line count
    // as well.
    EXPECT_EQ (a.response, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
}

TEST (WebViewTCPServer, OnlyHandshakesWithAKeyFromThePagesOriginAreAnswered)
{
    const auto originLine = "Origin: " + origin + "\r\n";

    // Among the accepted rows, spaces behind the key do not change the accept value, and of two
    // key headers the first counts. The refused rows show that the header name is matched by case,
    // that the space after its colon is needed and that the key must not be empty. The origin has
    // to be present and equal to the page's; "null" is refused like a foreign one.
    const struct { juce::String headers; bool accepted; const char* accept; } cases[] = {
        { "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" + originLine,          true,  "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=" },
        { "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==   \r\n" + originLine,       true,  "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=" },
        { "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Key: other\r\n" + originLine, true, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=" },
        { "sec-websocket-key: dGhlIHNhbXBsZSBub25jZQ==\r\n" + originLine,          false, "" },
        { "Sec-WebSocket-Key:dGhlIHNhbXBsZSBub25jZQ==\r\n" + originLine,           false, "" },
        { "Sec-WebSocket-Key: \r\n" + originLine,                                  false, "" },
        { originLine,                                                              false, "" },
        { "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: https://evil.example\r\n", false, "" },
        { "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: null\r\n",       false, "" },
        { "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n",                       false, "" },
    };

    for (const auto& c : cases)
    {
        const auto a = answer (request (c.headers));
        EXPECT_EQ (a.accepted, c.accepted) << c.headers;

        if (c.accepted)
        {
            EXPECT_TRUE (a.response.contains (c.accept)) << c.headers;
        }
        else
        {
            // A refused request gets no answer text, not even an error status.
            EXPECT_TRUE (a.response.isEmpty()) << c.headers;
        }
    }
}

TEST (WebViewTCPServer, ARequestThatIsNoValidTextIsRefused)
{
    // Bytes a fuzzer sent: a header line of bytes above 0x7f that form no UTF-8.
    const juce::String encoded ("AEdFVCAvIEhUVFAvMS4xDQqKioqKioqKioqKioqKioqKioqKioqKioqKioqKSG9zdDogMTIxKCF5IWYjOCNqdG5veVx5iJqddmlldw0KDQo=");
    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, encoded));

    // Leaves out the first decoded byte and takes one off the size to match.
    EXPECT_FALSE (Server::readHandshakeRequest (static_cast<const char*> (decoded.getData()) + 1, decoded.getDataSize() - 1, origin).accepted);

    // An otherwise good request gets one header line that is no UTF-8. It is still accepted: such
    // bytes must not hide the key and origin lines behind them.
    const auto withKey = request ("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: " + origin + "\r\n");
    std::string bytes (withKey.toRawUTF8());
    // Inserted into a std::string, which takes the bytes as they are. In front of Host the line
    // precedes the headers that matter, so the reader has to get past it.
    bytes.insert (bytes.find ("Host"), "X-Junk: \x8a\xff\xc3\r\n");
    EXPECT_TRUE (Server::readHandshakeRequest (bytes.data(), bytes.size(), origin).accepted);
}

TEST (WebViewTCPServer, AKeyBeyondTheFirstReadIsNotSeen)
{
    juce::String padding;

    // A line has 53 bytes, so the loop ends after 80 lines with 4240, which puts the key header
    // beyond byte 4096.
    while (padding.length() < 4200)
        padding << "X-Padding: 0123456789012345678901234567890123456789\r\n";

    const auto text = request (padding + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: " + origin + "\r\n");

    // The server reads one buffer of 4096 bytes.
    EXPECT_FALSE (Server::readHandshakeRequest (text.toRawUTF8(), 4096, origin).accepted);
}

TEST (WebViewTCPServer, FramesCarryTypeIdAndDataWithRfcLengths)
{
    // Chosen for a message of 300 bytes: 7 for the type and the two lengths, 3 for "ab" with its
    // zero, 290 for the data. That is above 125, so the header is 0x82, 126, 0x01, 0x2C and the
    // frame has 4 + 300 = 304 bytes.
    const std::string payload (300 - 7 - 3, 'a');
    Server::Data d ("ab", Server::Data::Text, payload.data(), payload.size());

    auto* f = static_cast<const juce::uint8*> (d.getFrame());
    EXPECT_EQ (f[0], 0x82);
    EXPECT_EQ (f[1], 126);
    EXPECT_EQ (f[2], 0x01);
    EXPECT_EQ (f[3], 0x2C);
    EXPECT_EQ (d.getFrameSize(), 304u);

    // Two characters but four bytes, so a data length counted in characters would show.
    const juce::String umlauts (juce::CharPointer_UTF8 ("\xc3\xa4\xc3\xb6"));
    Server::Data small ("x", Server::Data::Text, umlauts.toRawUTF8(), umlauts.getNumBytesAsUTF8());

    std::vector<juce::uint8> bytes (static_cast<const juce::uint8*> (small.getFrame()),
                                    static_cast<const juce::uint8*> (small.getFrame()) + small.getFrameSize());
    size_t pos = 0;
    Decoded decoded;
    ASSERT_TRUE (decodeServerFrame (bytes, pos, decoded));
    EXPECT_EQ (decoded.type, 1);
    EXPECT_EQ (decoded.id, "x");
    EXPECT_EQ (decoded.data.size(), 4u);
    // dataOffset counts from the start of the frame. Here it is 15 - 4 = 11: 2 header bytes, 3 for
    // type and id length, 2 for the id and 4 for the data length.
    EXPECT_EQ (small.dataOffset, small.getFrameSize() - 4);
}

TEST (WebViewTCPServer, FramesOfOneReadBecomeValuesInOrder)
{
    // Eight bytes of binary payload that must come back as a buffer of two samples.
    const float samples[] = { 1.0f, 2.0f };
    auto bytes = clientFrame (2, samples, sizeof (samples));

    for (const auto& t : { std::string ("{\"a\": 5}"), std::string ("plain") })
    {
        const auto f = textFrame (t);
        bytes.insert (bytes.end(), f.begin(), f.end());
    }

    std::vector<juce::var> values;
    const auto r = Server::readFrames (bytes.data(), bytes.size(), values);

    EXPECT_EQ (r.numBytesUsed, bytes.size());
    EXPECT_FALSE (r.closeConnection);
    ASSERT_EQ (values.size(), 3u);

    // The values keep the order of the frames. A text that parses as JSON becomes an object, while
    // "plain" stays a string.
    auto* buffer = juce::VariantBuffer::getBuffer (values[0]);
    ASSERT_NE (buffer, nullptr);
    EXPECT_EQ (buffer->size, 2);
    EXPECT_EQ ((int) values[1]["a"], 5);
    EXPECT_EQ (values[2].toString(), "plain");
}

TEST (WebViewTCPServer, OnlyAnOversizedFrameClosesTheConnection)
{
    const auto complete = textFrame ("hello");
    const auto ping = clientFrame (9, "p", 1);

    // The marker 127 with a 64-bit length of 0x7fffffffffffffff and four mask bytes. No payload
    // follows, so the length alone must decide.
    std::vector<juce::uint8> tooLong { 0x81, 0x80 | 127, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 1, 2, 3, 4 };
    std::vector<juce::uint8> pingThenText (ping);
    pingThenText.insert (pingThenText.end(), complete.begin(), complete.end());
    std::vector<juce::uint8> textThenHalf (complete);
    textThenHalf.insert (textThenHalf.end(), complete.begin(), complete.begin() + 4);

    // used is the number of bytes the caller is done with. The ping is reported and takes the text
    // behind it along: 7 + 11 = 18 bytes and no value. An incomplete tail stays for the next read,
    // here 4 of 15 bytes. Broken UTF-8 closes the connection as the oversized frame does, but its
    // 2 + 4 + 2 = 8 bytes count as used.
    const struct { const char* name; std::vector<juce::uint8> bytes; size_t values; size_t used; bool close; const char* error; } cases[] = {
        { "oversized",          tooLong,       0, 0,                       true,  "" },
        { "unsupported opcode", pingThenText,  0, pingThenText.size(),     false, "Unsupported opcode: 9" },
        { "incomplete tail",    textThenHalf,  1, complete.size(),         false, "" },
        { "header only",        { 0x81 },      0, 0,                       false, "" },
        { "text that is no UTF-8", textFrame ("\xc3\x28"), 0, 8,          true,  "Invalid UTF-8" },
    };

    for (const auto& c : cases)
    {
        std::vector<juce::var> values;
        const auto r = Server::readFrames (c.bytes.data(), c.bytes.size(), values);
        EXPECT_EQ (values.size(), c.values) << c.name;
        EXPECT_EQ (r.numBytesUsed, c.used) << c.name;
        EXPECT_EQ (r.closeConnection, c.close) << c.name;

        if (*c.error != 0)
        {
            EXPECT_TRUE (r.error.startsWith (c.error)) << c.name << ": " << r.error;
        }
    }
}

//==============================================================================
TEST (WebViewTCPServer, ADeeplyNestedJsonTextIsRefusedWithoutOverflowingTheStack)
{
    // Well inside the longest frame accepted, and far deeper than a recursive parser survives
    // on the small stack of this thread.
    const auto depth = 30000;
    // 6 + 30000 + 30000 + 1 = 60007 bytes, which still fits the 16-bit length that clientFrame
    // writes.
    const auto text = "{\"a\": " + std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']') + "}";
    const auto frame = clientFrame (1, text.data(), text.size());

    // Runs readFrames on a thread with a stack of 512 KB, so the result does not depend on the
    // stack of the main thread. It refers to the frame without copying it, so the frame must
    // outlive the thread. The results may be read once the thread has ended.
    struct Reader  : public juce::Thread
    {
        explicit Reader (const std::vector<juce::uint8>& f) : juce::Thread ("frame reader", 512 * 1024), bytes (f) {}

        void run() override
        {
            result = Server::readFrames (bytes.data(), bytes.size(), values);
        }

        const std::vector<juce::uint8>& bytes;
        Server::FrameReadResult result;
        std::vector<juce::var> values;
    };

    Reader reader (frame);
    ASSERT_TRUE (reader.startThread());
    ASSERT_TRUE (reader.waitForThreadToExit (20000));

    // The frame is used up and leaves one void value: its content is dropped, but reading can go
    // on behind it.
    EXPECT_EQ (reader.result.numBytesUsed, frame.size());
    ASSERT_EQ (reader.values.size(), 1u);
    EXPECT_TRUE (reader.values[0].isVoid());
}

TEST (WebViewTCPServer, ExchangesFramesWithALoopbackClient)
{
    RunningServer s;
    ASSERT_NE (s.server, nullptr);

    TestClient client;
    ASSERT_TRUE (client.connect (s.server->getPort()));
    // connect() returns as soon as the answer is read, which may be before the server counts the
    // client.
    ASSERT_TRUE (s.waitFor ([&] { return s.server->getNumClients() == 1; }));

    client.send (textFrame ("{\"note\": 60}"));
    client.send (textFrame ("hello"));
    // The two frames may reach the server in one read or in two; both ways must give two messages
    // in this order.
    ASSERT_TRUE (s.waitFor ([&] { return s.messages.size() == 2; }));
    EXPECT_EQ ((int) s.messages[0]["note"], 60);
    EXPECT_EQ (s.messages[1].toString(), "hello");

    s.server->sendString ("greeting", juce::String (juce::CharPointer_UTF8 ("gr\xc3\xbc\xc3\x9f")));
    auto received = client.receive (1);
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].type, 1);
    EXPECT_EQ (received[0].id, "greeting");
    EXPECT_EQ (std::string (received[0].data.begin(), received[0].data.end()), "gr\xc3\xbc\xc3\x9f");

    EXPECT_TRUE (s.log.contains ("Client connected!"));
    EXPECT_TRUE (s.log.contains ("WebSocket handshake successful."));
}

TEST (WebViewTCPServer, AForeignOriginGetsNoAnswerAndIsNotAdded)
{
    RunningServer s;
    ASSERT_NE (s.server, nullptr);

    TestClient foreign;
    EXPECT_FALSE (foreign.connect (s.server->getPort(), "https://evil.example"));
    // There is no event to wait for when a client must not appear, so the server gets a moment in
    // which a wrong entry would show.
    juce::Thread::sleep (50);
    EXPECT_EQ (s.server->getNumClients(), 0);
}

TEST (WebViewTCPServer, AClientWithAMalformedFrameIsDroppedAndTheOthersGoOn)
{
    RunningServer s;
    ASSERT_NE (s.server, nullptr);

    TestClient good, bad;
    ASSERT_TRUE (good.connect (s.server->getPort()));
    ASSERT_TRUE (bad.connect (s.server->getPort()));
    ASSERT_TRUE (s.waitFor ([&] { return s.server->getNumClients() == 2; }));

    // The oversized frame from the table above, now sent through a socket: the server must drop
    // this client from its count.
    bad.send ({ 0x81, 0x80 | 127, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 1, 2, 3, 4 });
    ASSERT_TRUE (s.waitFor ([&] { return s.server->getNumClients() == 1; }));

    good.send (textFrame ("still here"));
    ASSERT_TRUE (s.waitFor ([&] { return s.messages.size() == 1; }));
    EXPECT_EQ (s.messages[0].toString(), "still here");

    // After the drop, both directions are tried with the client that is left.
    s.server->sendString ("id", "to the good one");
    EXPECT_EQ (good.receive (1).size(), 1u);
}

TEST (WebViewTCPServer, ALongFrameIsReadWhateverByteFallsAtAReadBoundary)
{
    RunningServer s;
    ASSERT_NE (s.server, nullptr);

    TestClient client;
    ASSERT_TRUE (client.connect (s.server->getPort()));
    ASSERT_TRUE (s.waitFor ([&] { return s.server->getNumClients() == 1; }));

    // The server reads 1024 bytes at a time: after the 8 header bytes, payload byte 1016 is
    // the first of the second read, and masked it is the first byte of a close frame.
    std::vector<juce::uint8> payload (2000, 0);
    // Stored as 0x89. Position 1016 is a multiple of 4, so its key byte is 1 and it goes out as
    // 0x88.
    payload[1016] = 0x88 ^ 1;
    const auto frame = clientFrame (2, payload.data(), payload.size());
    // Guards the arithmetic: with another header size or key, the test would no longer put this
    // byte at the boundary.
    ASSERT_EQ (frame[1024], 0x88);

    client.send (frame);
    ASSERT_TRUE (s.waitFor ([&] { return s.messages.size() == 1; }));
    EXPECT_EQ (s.server->getNumClients(), 1);

    // A real close frame still ends the connection.
    client.send (clientFrame (8, nullptr, 0));
    EXPECT_TRUE (s.waitFor ([&] { return s.server->getNumClients() == 0; }));
}

TEST (WebViewTCPServer, OnlyTheNewestUnsentMessagePerIdIsSent)
{
    RunningServer s;
    ASSERT_NE (s.server, nullptr);

    // Queued before any client: the message thread keeps them until one is there.
    s.server->sendString ("value", "first");
    s.server->sendString ("other", "kept");
    s.server->sendString ("value", "second");

    TestClient client;
    ASSERT_TRUE (client.connect (s.server->getPort()));

    // Asks for three messages, so a left-over "first" would be noticed. "second" comes ahead of
    // "other": a newer message takes the older one's place in the queue instead of going to its
    // end.
    const auto received = client.receive (3, 500);
    ASSERT_EQ (received.size(), 2u);
    EXPECT_EQ (received[0].id, "value");
    EXPECT_EQ (std::string (received[0].data.begin(), received[0].data.end()), "second");
    EXPECT_EQ (received[1].id, "other");
}

TEST (WebViewTCPServer, AMarkedBufferGoesOutOnceWithItsSamples)
{
    RunningServer s;
    ASSERT_NE (s.server, nullptr);

    TestClient client;
    ASSERT_TRUE (client.connect (s.server->getPort()));
    ASSERT_TRUE (s.waitFor ([&] { return s.server->getNumClients() == 1; }));

    juce::VariantBuffer::Ptr buffer (new juce::VariantBuffer (3));
    buffer->buffer.setSample (0, 1, 0.5f);
    // Adding a buffer is enough to send it, without updateBuffer. The index 263 comes out as the
    // id "7", the remainder after 256, and updateBuffer (7) below means the same buffer.
    s.server->addBuffer (256 + 7, buffer.get());

    auto first = client.receive (1);
    ASSERT_EQ (first.size(), 1u);
    EXPECT_EQ (first[0].type, 2);
    EXPECT_EQ (first[0].id, "7");
    ASSERT_EQ (first[0].data.size(), 12u);
    float samples[3];
    std::memcpy (samples, first[0].data.data(), 12);
    EXPECT_EQ (samples[1], 0.5f);

    // Two marks in quick succession give one message: a mark works like a flag, not a count.
    s.server->updateBuffer (7);
    s.server->updateBuffer (7);
    EXPECT_EQ (client.receive (2, 300).size(), 1u);
}

TEST (WebViewTCPServer, AMarkedBufferGoesToEveryClient)
{
    RunningServer s;
    ASSERT_NE (s.server, nullptr);

    TestClient first, second;
    ASSERT_TRUE (first.connect (s.server->getPort()));
    ASSERT_TRUE (second.connect (s.server->getPort()));
    ASSERT_TRUE (s.waitFor ([&] { return s.server->getNumClients() == 2; }));

    juce::VariantBuffer::Ptr buffer (new juce::VariantBuffer (4));
    s.server->addBuffer (2, buffer.get());
    EXPECT_EQ (first.receive (1).size(), 1u);
    // Had the mark been cleared after the first client's copy, this one would wait in vain.
    EXPECT_EQ (second.receive (1).size(), 1u);

    s.server->updateBuffer (2);
    EXPECT_EQ (first.receive (1).size(), 1u);
    EXPECT_EQ (second.receive (1).size(), 1u);
}

namespace
{
    /** Queues more than the loopback buffers hold, under distinct ids so none replaces another. */
    void queueManyLargeMessages (Server& server, int numMessages)
    {
        // 256 KB per message: 128 of them make 32 MB, 64 make 16 MB.
        std::vector<char> block (256 * 1024, 'x');

        for (int i = 0; i < numMessages; ++i)
            server.sendBinary ("m" + juce::String (i), block.data(), block.size());
    }
}

TEST (WebViewTCPServer, AClientThatNeverReadsIsDroppedAndTheOthersGoOn)
{
    RunningServer s;
    ASSERT_NE (s.server, nullptr);

    TestClient stalled, reader;
    ASSERT_TRUE (stalled.connect (s.server->getPort()));
    ASSERT_TRUE (s.waitFor ([&] { return s.server->getNumClients() == 1; }));

    queueManyLargeMessages (*s.server, 128);

    ASSERT_TRUE (reader.connect (s.server->getPort()));
    s.server->sendString ("after", "for the reader");

    // The blocks and "after" make at most 129 messages. How many blocks the reader gets is left
    // open; "after" has to be among them.
    const auto received = reader.receive (129, 6000);
    EXPECT_TRUE (std::any_of (received.begin(), received.end(), [] (const Decoded& m) { return m.id == "after"; }));
    EXPECT_TRUE (s.waitFor ([&] { return s.server->getNumClients() == 1; }));

    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (s.server->stop (2000));
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2500u);
}

TEST (WebViewTCPServer, AClientThatGoesAwayWhileBeingSentToDoesNotEndTheProgram)
{
    // A write to a reset connection raises SIGPIPE, whose default action ends the process.
    RunningServer s;
    ASSERT_NE (s.server, nullptr);

    TestClient client;
    ASSERT_TRUE (client.connect (s.server->getPort()));
    ASSERT_TRUE (s.waitFor ([&] { return s.server->getNumClients() == 1; }));

    queueManyLargeMessages (*s.server, 64);
    // Once one message has arrived the server is busy sending, so the close below meets it with
    // more still to write.
    client.receive (1, 1000);

    // An abortive close: the peer answers every further segment with a reset.
    const linger abort { 1, 0 };
    ::setsockopt (client.socket.getRawSocketHandle(), SOL_SOCKET, SO_LINGER, &abort, sizeof (abort));
    client.socket.close();

    EXPECT_TRUE (s.waitFor ([&] { return s.server->getNumClients() == 0; }, 5000));

    // A new client that connects and gets a message shows that accepting and sending both go on.
    TestClient next;
    ASSERT_TRUE (next.connect (s.server->getPort()));
    s.server->sendString ("id", "still serving");
    EXPECT_EQ (next.receive (1).size(), 1u);
}

TEST (WebViewTCPServer, DeletingTheServerClosesItsClients)
{
    RunningServer s;
    ASSERT_NE (s.server, nullptr);

    TestClient client;
    ASSERT_TRUE (client.connect (s.server->getPort()));
    ASSERT_TRUE (s.waitFor ([&] { return s.server->getNumClients() == 1; }));

    const auto start = juce::Time::getMillisecondCounter();
    // The destructor of RunningServer resets the pointer again, which does nothing on an empty
    // one.
    s.server.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2500u);

    char c;
    // A closed connection counts as readable; the read that yields no byte tells it from arriving
    // data.
    EXPECT_EQ (client.socket.waitUntilReady (true, 1000), 1);
    EXPECT_LE (client.socket.read (&c, 1, false), 0);
}

TEST (WebViewTCPServer, ASilentClientIsDroppedAfterThreeSecondsAndTheNextOneIsServed)
{
    RunningServer s;
    ASSERT_NE (s.server, nullptr);

    juce::StreamingSocket silent;
    ASSERT_TRUE (silent.connect ("127.0.0.1", s.server->getPort(), 2000));
    ASSERT_TRUE (s.waitFor ([&] { return s.log.contains ("Client connected!"); }));

    // The clock starts after the server has logged the silent client, so a little of the three
    // seconds may be gone already, hence the lower limit of 2500.
    const auto start = juce::Time::getMillisecondCounter();
    TestClient next;
    // The handshake answer comes after the silent client is given up. The 5000 ms that connect()
    // waits for a byte cover this.
    ASSERT_TRUE (next.connect (s.server->getPort()));
    const auto waited = juce::Time::getMillisecondCounter() - start;

    EXPECT_GE (waited, 2500u);
    EXPECT_LT (waited, 5000u);
    ASSERT_TRUE (s.waitFor ([&] { return s.server->getNumClients() == 1; }));

    // The silent one got no answer: its connection was closed.
    char c;
    EXPECT_EQ (silent.waitUntilReady (true, 1000), 1);
    EXPECT_LE (silent.read (&c, 1, false), 0);
}

TEST (WebViewTCPServer, ASilentClientDoesNotHoldUpAShutdown)
{
    RunningServer s;
    ASSERT_NE (s.server, nullptr);

    // Connected, but it never sends its request: the connection thread waits for it.
    juce::StreamingSocket silent;
    ASSERT_TRUE (silent.connect ("127.0.0.1", s.server->getPort(), 2000));
    ASSERT_TRUE (s.waitFor ([&] { return s.log.contains ("Client connected!"); }));

    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (s.server->stop (2000));
    // Far less than the three seconds a silent client is given, so stop() has to cut that wait
    // short.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 500u);
}

TEST (WebViewTCPServer, TheDataServesTheClientScriptOnceTheSocketIsEnabled)
{
    WebViewData data (juce::File{});
    EXPECT_TRUE (data.fetch ("/orvowebsocket-min.js").data.empty());

    // -1 asks for a random port.
    data.setEnableWebSocket (-1);
    ASSERT_NE (data.getServer(), nullptr);
    EXPECT_TRUE (juce::isPositiveAndBelow (data.getServer()->getPort(), 65536));

    const auto script = data.fetch ("/orvowebsocket-min.js");
    EXPECT_EQ (script.mimeType, "text/javascript");
    EXPECT_NE (std::string (script.data.begin(), script.data.end()).find ("class OrvoWebSocketServer"), std::string::npos);
    EXPECT_TRUE (data.setWebSocketCallback ([] (const juce::var&) { return juce::var(); }));
}

TEST (WebViewTCPServer, ARandomPortIsAFreeOneThatBrowsersConnectTo)
{
    // Browsers refuse ports such as 69 or 6000 (a page's socket fails at once there) and only
    // root may listen below 1024, so a random port must come from the dynamic range.
    WebViewData data (juce::File{});

    for (int i = 0; i < 200; ++i)
    {
        // Destroyed at the end of its round, so its port is given back before the next server
        // starts.
        Server server (data, -1);
        ASSERT_TRUE (server.start()) << "port " << server.getPort();
        EXPECT_GE (server.getPort(), 49152);
        EXPECT_LT (server.getPort(), 65536);
    }
}

TEST (WebViewTCPServer, ItsSocketsAreNotInheritedByChildProcesses)
{
    RunningServer s;
    TestClient client;
    ASSERT_TRUE (client.connect (s.server->getPort()));
    ASSERT_TRUE (s.waitFor ([&] { return s.server->getNumClients() == 1; }));

    // The listener, the accepted connection and the test's own client all sit on the port;
    // the client is ours, so only the server's two are asked for.
    int serverSockets = 0;

    // Linux lists the open descriptors of the process here, each named by its number.
    for (const auto& entry : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFilesAndDirectories, false))
    {
        const auto fd = entry.getFileName().getIntValue();
        sockaddr_in local {}, peer {};
        socklen_t length = sizeof (local), peerLength = sizeof (peer);

        // Anything but an IPv4 socket drops out before its port is looked at. The test's client
        // has a local port of its own, so it is passed over although it is connected to this one.
        if (::getsockname (fd, reinterpret_cast<sockaddr*> (&local), &length) != 0
             || local.sin_family != AF_INET || ntohs (local.sin_port) != s.server->getPort())
            continue;

        // A listening socket has no peer, so getpeername fails on it.
        const auto isListener = ::getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &peerLength) != 0;
        EXPECT_NE (::fcntl (fd, F_GETFD) & FD_CLOEXEC, 0) << (isListener ? "listener" : "connection") << " fd " << fd;
        ++serverSockets;
    }

    // Without this count the test would also pass if the loop had matched nothing.
    EXPECT_EQ (serverSockets, 2);
}

} // namespace orvo
