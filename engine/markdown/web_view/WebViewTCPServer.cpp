/*
 * Runs a WebSocket server on the loopback address that carries messages and sample buffers between
 * native code and a page. One thread accepts connections and performs the handshake; the other
 * works in rounds, reading each client's frames, passing their values to the callback and then
 * sending marked buffers and queued messages. Senders only queue a message or set a flag, and the
 * next round with a client does the socket work. clientLock guards the clients and the buffer
 * items, messageLock the queue, callbackLock the callback. Stopping closes the sockets first, then
 * ends the threads, and only then frees the clients.
 */
#include "engine/markdown/web_view/WebViewTCPServer.h"

#include "engine/foundation/helpers/JsonReader.h"
#include "engine/foundation/network/WebSocketMessage.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

namespace orvo
{

namespace
{
    constexpr int handshakeBufferSize = 4096;
    constexpr int handshakeTimeoutMs = 3000;
    constexpr int handshakeWaitSliceMs = 20;
    constexpr int readChunkSize = 1024;
    // A client's read loop ends when nothing arrives for this long, so each connected client adds
    // at least this wait to a round.
    constexpr int readWaitMs = 5;
    constexpr int idleSleepMs = 25;
    constexpr int roundSleepMs = 5;
    constexpr int writeTimeoutMs = 1000;
    // The final-frame bit 0x80 together with the WebSocket opcode 8, a close.
    constexpr juce::uint8 closeFrameByte = 0x88;

    // A random port comes from the dynamic range: below it lie privileged ports and the ones
    // browsers refuse to connect to (69, 6000, 10080...), where a page could never reach us.
    constexpr int firstRandomPort = 49152;
    // 65536 - 49152 gives 16384 ports. The random number stays below that count, so the highest
    // port picked is 65535.
    constexpr int numRandomPorts = 65536 - firstRandomPort;
    constexpr int maxRandomPortAttempts = 16;

    int pickRandomPort()
    {
        return firstRandomPort + juce::Random::getSystemRandom().nextInt (numRandomPorts);
    }

    // A client may hold back at most one frame of the longest accepted size.
    constexpr size_t maxCarriedBytes = (size_t) WebSocketMessage::maxPayloadLength + 14;

    const char* const keyHeader = "Sec-WebSocket-Key: ";
    const char* const websocketGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    const char* const responseHead = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ";

    /** Keeps a socket out of every process this one starts (WebKit's helpers, shell commands):
        an inherited listener would hold the port and take connections after we close it. */
    void closeOnExec (int handle)
    {
        // The present flags are read first, so that setting the new one leaves the others as they
        // are.
        if (handle >= 0)
            ::fcntl (handle, F_SETFD, ::fcntl (handle, F_GETFD) | FD_CLOEXEC);
    }

    //==============================================================================
    /** SHA-1 (FIPS 180-4), only for the handshake's accept value. */
    std::array<juce::uint8, 20> sha1 (const juce::uint8* data, size_t numBytes)
    {
        juce::uint32 h[5] = { 0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0 };

        std::vector<juce::uint8> message (data, data + numBytes);
        const auto bitLength = (juce::uint64) numBytes * 8;
        message.push_back (0x80);

        // Stopping at 56 leaves eight bytes of the last block for the bit length. A usual
        // 24-character key plus the 36-character GUID makes 60 bytes, 61 with the marker byte;
        // zeros fill up to 120, and the length brings it to 128, two blocks.
        while (message.size() % 64 != 56)
            message.push_back (0);

        for (int i = 7; i >= 0; --i)
            message.push_back ((juce::uint8) (bitLength >> (i * 8)));

        auto rotl = [] (juce::uint32 x, int n) { return (x << n) | (x >> (32 - n)); };

        for (size_t chunk = 0; chunk < message.size(); chunk += 64)
        {
            juce::uint32 w[80];

            // SHA-1 reads its words with the highest byte first, whatever the byte order of the
            // machine.
            for (int i = 0; i < 16; ++i)
                w[i] = ((juce::uint32) message[chunk + (size_t) i * 4] << 24) | ((juce::uint32) message[chunk + (size_t) i * 4 + 1] << 16)
                     | ((juce::uint32) message[chunk + (size_t) i * 4 + 2] << 8) | (juce::uint32) message[chunk + (size_t) i * 4 + 3];

            for (int i = 16; i < 80; ++i)
                w[i] = rotl (w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

            auto a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];

            for (int i = 0; i < 80; ++i)
            {
                juce::uint32 f, k;

                if (i < 20)      { f = (b & c) | (~b & d);            k = 0x5A827999; }
                else if (i < 40) { f = b ^ c ^ d;                     k = 0x6ED9EBA1; }
                else if (i < 60) { f = (b & c) | (b & d) | (c & d);   k = 0x8F1BBCDC; }
                else             { f = b ^ c ^ d;                     k = 0xCA62C1D6; }

                const auto temp = rotl (a, 5) + f + e + k + w[i];
                // The order matters: each variable takes its neighbour's old value before that
                // neighbour is overwritten.
                e = d; d = c; c = rotl (b, 30); b = a; a = temp;
            }

            h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
        }

        std::array<juce::uint8, 20> digest;

        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 4; ++j)
                digest[(size_t) (i * 4 + j)] = (juce::uint8) (h[i] >> (24 - j * 8));

        return digest;
    }

    /** Writes every byte or fails. The reads leave the socket non-blocking, so a client
        that reads slowly gets the rest once it has room, and one that stops reading fails
        after a while instead of holding the round. No SIGPIPE: a peer that went away
        must not end the host's process.
    */
    bool writeAll (juce::StreamingSocket& socket, const void* data, size_t numBytes)
    {
        const auto handle = socket.getRawSocketHandle();

        // A socket that was closed has no handle left, so nothing is tried.
        if (handle < 0)
            return false;

        auto* p = static_cast<const char*> (data);
        // One deadline holds for the whole call. Partial progress does not renew it, so a client
        // that takes a few bytes now and then cannot stretch the wait.
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) writeTimeoutMs;

        while (numBytes > 0)
        {
            const auto n = ::send (handle, p, numBytes, MSG_NOSIGNAL | MSG_DONTWAIT);

            if (n > 0)
            {
                p += n;
                numBytes -= (size_t) n;
                continue;
            }

            if (n < 0 && errno == EINTR)
                continue;

            // Only a full send buffer is worth waiting for; any other error means the connection
            // is lost.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                return false;

            const auto now = juce::Time::getMillisecondCounter();

            if (now >= deadline)
                return false;

            pollfd pfd { handle, POLLOUT, 0 };

            // A poll that times out is not handled here: the loop tries to send once more, and the
            // deadline test above then ends it.
            if (::poll (&pfd, 1, (int) (deadline - now)) < 0 && errno != EINTR)
                return false;
        }

        return true;
    }

    // Used for the fields inside the payload, which the page's script reads as little-endian.
    void writeLittleEndian (juce::MemoryOutputStream& out, juce::uint64 value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            out.writeByte ((char) (value >> (i * 8)));
    }

    // Used for the extended length in the frame header, which WebSocket defines with the highest
    // byte first.
    void writeBigEndian (juce::MemoryOutputStream& out, juce::uint64 value, int numBytes)
    {
        for (int i = numBytes; --i >= 0;)
            out.writeByte ((char) (value >> (i * 8)));
    }
}

//==============================================================================
class WebViewData::TCPServer::ConnectionThread  : public juce::Thread
{
public:
    explicit ConnectionThread (TCPServer& s) : juce::Thread ("TCP Connection Thread"), server (s) {}
    // The thread has to end while this object is still whole, because run() reaches the server
    // through it.
    ~ConnectionThread() override { stopThread (1000); }

    void run() override { server.runConnectionLoop (*this); }

    TCPServer& server;
};

class WebViewData::TCPServer::CommunicationThread  : public juce::Thread
{
public:
    explicit CommunicationThread (TCPServer& s) : juce::Thread ("TCP Message Thread"), server (s) {}
    ~CommunicationThread() override { stopThread (1000); }

    void run() override
    {
        while (! threadShouldExit())
            server.runMessageRound (*this);
    }

    TCPServer& server;
};

//==============================================================================
WebViewData::TCPServer::Data::Data (const juce::Identifier& idToUse, Type type, const void* bytes, size_t numBytes)
    : id (idToUse)
{
    // Builds the complete frame once, so that the same bytes can go to every client. The payload
    // is a type byte, a two-byte id length, the id with a closing zero, a four-byte data length
    // and the data; the 7 below is 1 + 2 + 4. With the id "0" and 16 data bytes, idLength is 2,
    // payloadLength 25 and dataOffset 11.
    const auto idText = id.toString();
    const auto idLength = (juce::uint64) idText.getNumBytesAsUTF8() + 1;
    const auto payloadLength = (juce::uint64) numBytes + idLength + 7;

    // A final binary frame, for texts too: the page tells the two kinds apart by the type byte in
    // the payload.
    stream.writeByte ((char) 0x82);

    // Length bytes 126 and 127 announce a longer length field, so 125 is the most that fits
    // directly. A payload of 300 bytes is written as 126, 0x01, 0x2C. The mask bit stays clear, as
    // a server sends its frames unmasked.
    if (payloadLength <= 125)
    {
        stream.writeByte ((char) payloadLength);
    }
    else if (payloadLength <= 65535)
    {
        stream.writeByte ((char) 126);
        writeBigEndian (stream, payloadLength, 2);
    }
    else
    {
        stream.writeByte ((char) 127);
        writeBigEndian (stream, payloadLength, 8);
    }

    stream.writeByte ((char) type);
    writeLittleEndian (stream, idLength, 2);
    stream.write (idText.toRawUTF8(), idLength - 1);
    stream.writeByte (0);
    writeLittleEndian (stream, (juce::uint64) numBytes, 4);

    // Remembered so that a buffer's frame can later get new samples in place, without building the
    // header again.
    dataOffset = (size_t) stream.getPosition();

    if (numBytes > 0)
        stream.write (bytes, numBytes);
}

bool WebViewData::TCPServer::Data::send (juce::StreamingSocket& socket)
{
    return writeAll (socket, stream.getData(), stream.getDataSize());
}

WebViewData::TCPServer::BufferItem::BufferItem (int indexToUse, juce::VariantBuffer* b)
    : numSamples (b != nullptr ? b->size : 0),
      buffer (b),
      index ((juce::uint8) indexToUse)
{
    // The frame gets its full size here, filled with silence, so a later round only copies samples
    // into it. A null buffer gives a frame without data.
    std::vector<float> zeros ((size_t) numSamples, 0.0f);
    message = new Data (juce::String ((int) index), Data::Binary, zeros.data(), zeros.size() * sizeof (float));
}

// Clears the mark and refreshes the prepared frame. The answer is true for every marked item, even
// when there are no samples to copy; the frame then goes out with what it already holds.
bool WebViewData::TCPServer::BufferItem::takeMark()
{
    if (! dirty.exchange (false))
        return false;

    if (buffer != nullptr && numSamples > 0 && buffer->size > 0)
    {
        // Writes straight into the stream's memory behind the header. This works because neither
        // the id nor the data length of the frame changes.
        auto* frame = const_cast<char*> (static_cast<const char*> (message->stream.getData())) + message->dataOffset;
        // The buffer may have changed its size since the frame was built, so both lengths limit
        // the copy. Only the first channel is sent.
        const auto n = juce::jmin (numSamples, buffer->size);
        std::memcpy (frame, buffer->buffer.getReadPointer (0), (size_t) n * sizeof (float));
    }

    return true;
}

//==============================================================================
WebViewData::TCPServer::TCPServer (WebViewData& p, int portToUse)
    : connectionThread (std::make_unique<ConnectionThread> (*this)),
      communicationThread (std::make_unique<CommunicationThread> (*this)),
      parent (p),
      port (portToUse == -1 ? pickRandomPort() : portToUse),
      randomPort (portToUse == -1)
{
}

WebViewData::TCPServer::~TCPServer()
{
    // Both threads use the buffers, the queue and the callback, so they have to be stopped before
    // any of these is cleared.
    stop (1000);

    {
        const juce::ScopedLock sl (clientLock);

        while (! buffers.empty())
            buffers.pop_back();
    }

    {
        const juce::ScopedLock sl (messageLock);

        for (int i = pendingMessages.size(); --i >= 0;)
            pendingMessages.remove (i);
    }

    const juce::ScopedLock sl (callbackLock);
    messageCallback = nullptr;
}

bool WebViewData::TCPServer::start()
{
    // Loopback only: no other machine may reach the scripts.
    listening = listener.createListener (port, "127.0.0.1");

    // Any free port will do for a random one, so one taken by another program is no failure.
    for (int attempt = 1; ! listening && randomPort && attempt < maxRandomPortAttempts; ++attempt)
    {
        // The try before the loop counts as the first, so up to 15 more follow. The port member
        // keeps the last number tried, which is also the one the error message names.
        port = pickRandomPort();
        listening = listener.createListener (port, "127.0.0.1");
    }

    // After a failed listen the handle may be negative, which the helper ignores.
    closeOnExec (listener.getRawSocketHandle());

    if (! listening)
    {
        parent.logError ("Failed to create server on port " + juce::String (port));
        return false;
    }

    communicationThread->startThread (juce::Thread::Priority::normal);
    connectionThread->startThread (juce::Thread::Priority::normal);
    return true;
}

bool WebViewData::TCPServer::stop (int timeoutMs)
{
    // Closing the sockets first makes both threads leave their blocking calls.
    listener.close();

    {
        // Held only while the sockets are closed. Both threads take this lock themselves, so
        // keeping it during the waits below could leave them stuck until the timeout.
        const juce::ScopedLock sl (clientLock);

        for (auto& c : clients)
            c->socket->close();
    }

    const auto connectionStopped = connectionThread->stopThread (timeoutMs);
    const auto communicationStopped = communicationThread->stopThread (timeoutMs);

    const juce::ScopedLock sl (clientLock);

    // The message thread works with plain client pointers outside the lock, so clients are freed
    // only after the attempts to stop it.
    while (! clients.empty())
        clients.pop_back();

    return connectionStopped && communicationStopped;
}

int WebViewData::TCPServer::getNumClients() const
{
    const juce::ScopedLock sl (clientLock);
    return (int) clients.size();
}

//==============================================================================
void WebViewData::TCPServer::sendString (const juce::Identifier& id, const juce::String& text)
{
    // The length counts UTF-8 bytes, not characters: a text of one "é" is sent as two bytes. No
    // closing zero is sent, since the data length precedes the text.
    queueMessage (new Data (id, Data::Text, text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

void WebViewData::TCPServer::sendBinary (const juce::Identifier& id, const void* bytes, size_t numBytes)
{
    queueMessage (new Data (id, Data::Binary, bytes, numBytes));
}

void WebViewData::TCPServer::queueMessage (Data::Ptr message)
{
    const juce::ScopedLock sl (messageLock);

    // Per id only the newest unsent message is kept.
    for (int i = 0; i < pendingMessages.size(); ++i)
    {
        if (pendingMessages[i]->id == message->id)
        {
            // The newer message takes over the old one's place in the order: after A1, B1 and A2
            // the queue holds A2, B1.
            pendingMessages.set (i, message);
            return;
        }
    }

    // The queue is emptied only by a round that began with a client connected, so until a page
    // connects the newest message of each id waits here.
    pendingMessages.add (message);
}

void WebViewData::TCPServer::addBuffer (int index, juce::VariantBuffer* buffer)
{
    // Indices are kept modulo 256, as in updateBuffer, so 256 addresses the same item as 0.
    const auto key = (juce::uint8) index;
    const juce::ScopedLock sl (clientLock);

    for (auto& item : buffers)
    {
        if (item->index == key)
        {
            if (item->buffer.get() != buffer)
                item->buffer = buffer;

            // The prepared frame keeps its size.
            item->numSamples = juce::jmin (buffer != nullptr ? buffer->size : 0, item->numSamples);
            // The next round sends the replaced buffer without a call to updateBuffer.
            item->dirty = true;
            return;
        }
    }

    buffers.push_back (std::make_unique<BufferItem> (key, buffer));
}

void WebViewData::TCPServer::updateBuffer (int index)
{
    // A flag per index: no lock and no allocation, so a script may mark a buffer from any
    // callback. The message thread passes the mark on to the items of that index.
    markedBuffers[(juce::uint8) index].store (true, std::memory_order_release);
}

void WebViewData::TCPServer::setMessageCallback (std::function<juce::var (const juce::var&)> f)
{
    // A round copies the callback under this lock and calls the copy later, so the previous
    // function may still run after this method has returned.
    const juce::ScopedLock sl (callbackLock);
    messageCallback = std::move (f);
}

//==============================================================================
juce::String WebViewData::TCPServer::base64Encode (const void* bytes, size_t numBytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto* b = static_cast<const juce::uint8*> (bytes);

    std::string out;
    // Every started group of three bytes gives four characters: a 20-byte digest needs 22 / 3 = 7
    // groups, so 28 characters.
    out.reserve ((numBytes + 2) / 3 * 4);

    for (size_t i = 0; i < numBytes; i += 3)
    {
        const auto remaining = numBytes - i;
        // Missing bytes of the last group count as zero and are not read. A single byte 0x4D gives
        // the group 0x4D0000, which is written as "TQ==".
        const juce::uint32 group = ((juce::uint32) b[i] << 16)
                                 | (remaining > 1 ? (juce::uint32) b[i + 1] << 8 : 0u)
                                 | (remaining > 2 ? (juce::uint32) b[i + 2] : 0u);

        out += alphabet[(group >> 18) & 63];
        out += alphabet[(group >> 12) & 63];
        out += remaining > 1 ? alphabet[(group >> 6) & 63] : '=';
        out += remaining > 2 ? alphabet[group & 63] : '=';
    }

    return juce::String (out);
}

juce::String WebViewData::TCPServer::createAcceptValue (const juce::String& key)
{
    // The key is hashed as the text the client sent; its base64 is not decoded first.
    const auto text = key + websocketGuid;
    const auto digest = sha1 (reinterpret_cast<const juce::uint8*> (text.toRawUTF8()), text.getNumBytesAsUTF8());
    return base64Encode (digest.data(), digest.size());
}

WebViewData::TCPServer::HandshakeAnswer WebViewData::TCPServer::readHandshakeRequest (const char* bytes, size_t numBytes,
                                                                                        const juce::String& allowedOrigin)
{
    // The request stays raw bytes until the two values are found: a peer's bytes need not be
    // valid text, and only printable ASCII may become the key or the origin.
    const std::string request (bytes, (size_t) (std::find (bytes, bytes + numBytes, '\0') - bytes));
    const std::string keyPrefix (keyHeader);

    auto trim = [] (std::string s)
    {
        const auto isBlank = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };

        while (! s.empty() && isBlank (s.back()))   s.pop_back();
        while (! s.empty() && isBlank (s.front()))  s.erase (0, 1);

        return s;
    };

    auto isPrintableAscii = [] (const std::string& s)
    {
        // Blanks inside the value are refused as well as control and non-ASCII bytes. An empty
        // text passes this test, which is why the key is tested for emptiness separately.
        return std::all_of (s.begin(), s.end(), [] (char c) { return c > 0x20 && c < 0x7f; });
    };

    std::string key, origin;
    bool keyFound = false, originFound = false;

    // A last line without a line feed is still read: its end is set to the request's size, and the
    // next start then lies beyond it and ends the loop.
    for (size_t lineStart = 0; lineStart <= request.size();)
    {
        auto lineEnd = request.find ('\n', lineStart);

        if (lineEnd == std::string::npos)
            lineEnd = request.size();

        auto line = request.substr (lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        if (! line.empty() && line.back() == '\r')
            line.pop_back();

        // The first key line counts; later ones are passed over.
        if (! keyFound && line.compare (0, keyPrefix.size(), keyPrefix) == 0)
        {
            key = trim (line.substr (keyPrefix.size()));
            keyFound = true;
            continue;
        }

        const auto colon = line.find (':');

        // "Origin" has six characters, so a colon at index 6 means that nothing else belongs to
        // the name. Its case is ignored, and a second such line has no effect.
        if (! originFound && colon == 6 && juce::String (line.substr (0, 6)).equalsIgnoreCase ("Origin"))
        {
            origin = trim (line.substr (colon + 1));
            originFound = true;
        }
    }

    // Only the pages of this data may connect: a web site open in any browser on this
    // machine could otherwise talk to the scripts.
    if (key.empty() || ! isPrintableAscii (key) || ! isPrintableAscii (origin) || origin != allowedOrigin.toStdString())
        return {};

    HandshakeAnswer answer;
    answer.accepted = true;
    // The empty line ends the HTTP answer; from the next byte on the connection carries frames.
    answer.response = responseHead + createAcceptValue (juce::String (key)) + "\r\n\r\n";
    return answer;
}

bool WebViewData::TCPServer::performHandshake (juce::StreamingSocket& socket, const juce::String& allowedOrigin,
                                                juce::Thread* threadToWatch)
{
    char buffer[handshakeBufferSize];
    std::memset (buffer, 0, sizeof (buffer));

    // The wait is cut into slices, so that a silent client cannot hold up a shutdown.
    bool ready = false;

    // 150 slices of 20 ms make up the three seconds a client has to send its request.
    for (int waited = 0; ! ready && waited < handshakeTimeoutMs; waited += handshakeWaitSliceMs)
    {
        if (threadToWatch != nullptr && threadToWatch->threadShouldExit())
            return false;

        const auto r = socket.waitUntilReady (true, handshakeWaitSliceMs);

        // A negative answer is a socket error, 0 an elapsed slice and 1 data to read.
        if (r < 0)
            return false;

        ready = r == 1;
    }

    if (! ready)
        return false;

    // Takes what has arrived, up to the buffer's size, without waiting for the buffer to fill.
    const auto numRead = socket.read (buffer, handshakeBufferSize, false);

    if (numRead <= 0)
        return false;

    const auto answer = readHandshakeRequest (buffer, (size_t) numRead, allowedOrigin);

    if (! answer.accepted)
        return false;

    const auto numBytes = (int) answer.response.getNumBytesAsUTF8();
    // An answer written only in part counts as a failure. The caller then lets go of the socket,
    // which closes the connection.
    return socket.write (answer.response.toRawUTF8(), numBytes) == numBytes;
}

//==============================================================================
WebViewData::TCPServer::FrameReadResult WebViewData::TCPServer::readFrames (const juce::uint8* bytes, size_t numBytes,
                                                                              std::vector<juce::var>& values)
{
    // Decodes frames from the start of the bytes until they run out or a frame ends the pass.
    // Values decoded before that point stay in the list, and the caller delivers them even when
    // the connection is to be closed.
    FrameReadResult r;
    WebSocketMessage message;

    while (r.numBytesUsed < numBytes)
    {
        // Known by its first byte only at a frame's start: inside a payload any byte may be 0x88.
        if (bytes[r.numBytesUsed] == closeFrameByte)
        {
            r.closeConnection = true;
            r.error = "Connection closed by client";
            r.numBytesUsed = numBytes;
            break;
        }

        const auto used = message.decodeFrame (bytes + r.numBytesUsed, numBytes - r.numBytesUsed);

        // numBytesUsed still points at the start of this frame, so the caller keeps its bytes and
        // offers them again together with what arrives next.
        if (message.state == WebSocketMessage::FrameState::incomplete)
            break;

        // A frame over the limit would never fit into what a client may hold back, so waiting for
        // its remainder is pointless and the connection ends.
        if (message.state == WebSocketMessage::FrameState::tooLong)
        {
            r.closeConnection = true;
            r.error = message.result.getErrorMessage();
            break;
        }

        r.numBytesUsed += used;

        if (message.result.failed())
        {
            // The rest of this round's bytes cannot be trusted to start at a frame.
            r.error = message.result.getErrorMessage();
            r.numBytesUsed = numBytes;
            break;
        }

        if (message.buffer == nullptr && ! juce::CharPointer_UTF8::isValidString (message.text.data(), (int) message.text.size()))
        {
            // A page never sends such text (RFC 6455 fails the connection for it).
            r.error = "Invalid UTF-8 in a text frame";
            r.closeConnection = true;
            break;
        }

        // Binary frames arrive as buffers. A text is parsed as JSON only when its very first
        // character is an opening brace; "[1,2]", "5" or a brace after a blank is handed over as a
        // plain string.
        if (message.buffer != nullptr)
            values.emplace_back (message.buffer.get());
        else if (message.text.rfind ("{", 0) == 0)
            values.push_back (JsonReader::parse (juce::String::fromUTF8 (message.text.data(), (int) message.text.size())));
        else
            values.emplace_back (juce::String::fromUTF8 (message.text.data(), (int) message.text.size()));
    }

    return r;
}

//==============================================================================
void WebViewData::TCPServer::runConnectionLoop (juce::Thread& thread)
{
    const auto origin = WebViewData::getPageOrigin();

    while (! thread.threadShouldExit())
    {
        // Blocks until a client comes or stop() closes the listener.
        std::unique_ptr<juce::StreamingSocket> socket (listener.waitForNextConnection());

        if (socket != nullptr)
            closeOnExec (socket->getRawSocketHandle());

        if (socket == nullptr)
        {
            // No socket and a closed listener mean a shutdown; with the listener still open the
            // failure concerned one connection, and the loop waits for the next.
            if (! listener.isConnected())
                return;

            continue;
        }

        if (thread.threadShouldExit())
            return;

        parent.logError ("Client connected!");

        // Done on this thread and outside clientLock, so clients already connected are served
        // while a new one is still being checked. A refused socket closes at the end of this pass.
        if (performHandshake (*socket, origin, &thread))
        {
            parent.logError ("WebSocket handshake successful.");

            auto client = std::make_unique<Client>();
            client->socket = std::move (socket);

            const juce::ScopedLock sl (clientLock);
            clients.push_back (std::move (client));
        }
    }
}

void WebViewData::TCPServer::runMessageRound (juce::Thread& thread)
{
    // Returns before the queue and the marks are touched, so both are still there for the first
    // client that connects.
    if (getNumClients() == 0)
    {
        juce::Thread::sleep (idleSleepMs);
        return;
    }

    // Only this thread removes clients, so an index stays valid between the locked accesses.
    for (size_t i = 0; ! thread.threadShouldExit();)
    {
        Client* client = nullptr;

        {
            const juce::ScopedLock sl (clientLock);

            if (i >= clients.size())
                break;

            // The pointer outlives the lock: if the other thread adds a client and the list grows,
            // only the owning pointers move, not the clients themselves.
            client = clients[i].get();
        }

        juce::MemoryOutputStream collected;
        // Starts with the unfinished frame left from the last round, so that a frame split over
        // several reads is decoded as one.
        collected.write (client->carried.getData(), client->carried.getSize());
        client->carried.reset();

        bool dropClient = false;
        juce::uint8 chunk[readChunkSize];

        while (client->socket->waitUntilReady (true, readWaitMs) == 1)
        {
            const auto numRead = client->socket->read (chunk, readChunkSize, false);

            if (numRead < 0)
            {
                parent.logError ("Connection closed by client");
                dropClient = true;
                break;
            }

            if (numRead == 0)
            {
                // Readable but nothing to read: the peer has gone.
                dropClient = true;
                break;
            }

            collected.write (chunk, (size_t) numRead);

            // The 14 bytes on top of the longest payload are the largest frame header: 2 fixed
            // bytes, 8 of extended length and 4 of mask. The limit also covers everything one
            // client brings in a single round.
            if (collected.getDataSize() > maxCarriedBytes)
            {
                dropClient = true;
                break;
            }
        }

        if (! dropClient && collected.getDataSize() > 0)
        {
            std::vector<juce::var> values;
            const auto r = readFrames (static_cast<const juce::uint8*> (collected.getData()), collected.getDataSize(), values);

            if (r.error.isNotEmpty())
                parent.logError (r.error);

            // Bytes that were not used are the beginning of a frame and wait for the next round,
            // unless the client is leaving anyway.
            if (r.closeConnection)
                dropClient = true;
            else if (r.numBytesUsed < collected.getDataSize())
                client->carried.append (static_cast<const char*> (collected.getData()) + r.numBytesUsed,
                                        collected.getDataSize() - r.numBytesUsed);

            // Called through a copy with none of the server's locks held, so a slow callback
            // blocks neither senders nor setMessageCallback.
            std::function<juce::var (const juce::var&)> callback;

            {
                const juce::ScopedLock sl (callbackLock);
                callback = messageCallback;
            }

            if (callback)
                for (const auto& v : values)
                    callback (v);
        }

        if (dropClient)
        {
            const juce::ScopedLock sl (clientLock);
            clients.erase (clients.begin() + (std::ptrdiff_t) i);
            // The next client has moved to index i, so the index stays.
            continue;
        }

        ++i;
    }

    juce::ReferenceCountedArray<Data> taken;
    int numDropped = 0;

    {
        const juce::ScopedLock sl (messageLock);
        // Swapping holds the lock only for a moment; senders can queue new messages while the
        // sockets are being written. The local array keeps the messages alive until the round
        // ends.
        taken.swapWith (pendingMessages);
    }

    {
        // Covers both the copying and the writing, so addBuffer cannot exchange an item's buffer
        // halfway and waits until the clients are served.
        const juce::ScopedLock sl (clientLock);

        std::vector<Data*> due;

        for (auto& b : buffers)
        {
            // The mark is cleared before the samples are copied. If a script marks the buffer
            // again during the copy, the new mark remains and the next round sends it once more.
            if (markedBuffers[b->index].exchange (false, std::memory_order_acquire))
                b->dirty = true;

            // Taken once per round, so that every client gets the marked buffers.
            if (b->takeMark())
                due.push_back (b->message.get());
        }

        // Within a round the buffers go out before the messages.
        for (auto* m : taken)
            due.push_back (m);

        // A client whose frame could not be written whole has lost its place in the stream.
        for (size_t i = 0; i < clients.size();)
        {
            // Stops at the first frame that fails, so nothing more is written to a stream that may
            // have been cut in the middle of a frame.
            const auto sent = std::all_of (due.begin(), due.end(), [&] (Data* m) { return m->send (*clients[i]->socket); });

            if (sent)
            {
                ++i;
                continue;
            }

            clients.erase (clients.begin() + (std::ptrdiff_t) i);
            ++numDropped;
        }
    }

    // Logged outside the client lock: the logger may take locks of its own.
    for (int i = 0; i < numDropped; ++i)
        parent.logError ("Client dropped: it does not take its messages");

    // Gives the processor a rest between rounds, and lets marks and messages gather so that
    // repeated ones are sent once.
    juce::Thread::sleep (roundSleepMs);
}

//==============================================================================
const char* WebViewData::TCPServer::getClientScript() noexcept
{
    // The page's half of the protocol: receive() reads the fields in the order and byte order in
    // which Data writes them, so the two must change together. Messages sent before the socket is
    // open are queued and follow once it opens. The id length includes the closing zero, hence the
    // minus one. Samples are copied with slice because a Float32Array needs an offset divisible by
    // four, and with the id "0" the data starts at byte 9 of the payload.
    return "class OrvoWebSocketServer{constructor(t){this.port=t;this.listeners=[];this.queue=[];this.socket=null;"
           "window.addEventListener('load',()=>this.open());window.addEventListener('beforeunload',()=>{if(this.socket)this.socket.close();});}"
           "open(){console.log('WebSocket port: '+this.port);const s=new WebSocket('ws://127.0.0.1:'+this.port);s.binaryType='arraybuffer';"
           "s.onopen=()=>{this.socket=s;for(const m of this.queue){console.log(m);s.send(m);}this.queue=[];};"
           "s.onmessage=e=>this.receive(e.data);}"
           "send(m){if(this.socket)this.socket.send(m);else this.queue.push(m);}"
           "addEventListener(c){this.listeners.push(c);}"
           "receive(b){const v=new DataView(b);let o=0;const type=v.getUint8(o);o+=1;const idLength=v.getUint16(o,true);o+=2;"
           "const id=new TextDecoder('utf-8').decode(new Uint8Array(b,o,Math.max(0,idLength-1)));o+=idLength;"
           "const dataLength=v.getUint32(o,true);o+=4;"
           "const data=type===1?new TextDecoder('utf-8').decode(new Uint8Array(b,o,dataLength)):new Float32Array(b.slice(o,o+dataLength));"
           "for(const l of this.listeners)l(id,data);}}";
}

} // namespace orvo
