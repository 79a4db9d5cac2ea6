#pragma once

#include "engine/markdown/web_view/WebViewData.h"

#include <array>
#include <atomic>

namespace orvo
{

/** The local WebSocket server of a web view: pages shown in the instrument's web views
    exchange messages with the scripts through it.

    It listens on the IPv4 loopback interface only and answers only handshakes whose
    "Origin" is the one of the pages its data serves (a page of any other site in any other
    browser gets no answer). A connection thread accepts one client at a time and runs the
    handshake; a message thread reads the clients' frames, hands every message to the
    callback and sends the queued messages and the marked buffers to every client. A client
    that sends a malformed or oversized frame is dropped; the others go on.
*/
class WebViewData::TCPServer
{
public:
    /** One outgoing message, encoded once as a complete frame. */
    struct Data  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Data>;

        enum Type { Text = 1, Binary = 2 };

        Data (const juce::Identifier& id, Type type, const void* bytes, size_t numBytes);
        ~Data() override = default;

        /** Writes the whole frame; true when every byte was written. */
        bool send (juce::StreamingSocket& socket);

        const void* getFrame() const noexcept                     { return stream.getData(); }
        size_t getFrameSize() const noexcept                      { return stream.getDataSize(); }

        juce::Identifier id;
        size_t dataOffset = 0;
        juce::MemoryOutputStream stream { 256 };
    };

    /** A float buffer that is sent whenever it is marked. */
    struct BufferItem
    {
        BufferItem (int index, juce::VariantBuffer* buffer);

        /** When marked: clears the mark, copies the samples into the prepared frame and
            returns true; the frame then goes to every client.
        */
        bool takeMark();

        int numSamples = 0;
        Data::Ptr message;
        juce::VariantBuffer::Ptr buffer;
        std::atomic<bool> dirty { true };
        juce::uint8 index = 0;
    };

    /** What the request reader made of a handshake request. */
    struct HandshakeAnswer
    {
        bool accepted = false;
        juce::String response;
    };

    /** A port of -1 picks a random free one that browsers connect to. */
    TCPServer (WebViewData& parent, int port);
    ~TCPServer();

    /** Binds the listener to the loopback interface and starts both threads. */
    bool start();

    /** Closes the listener and the clients and stops the threads. */
    bool stop (int timeoutMs);

    int getPort() const noexcept                                  { return port; }
    bool isListening() const noexcept                             { return listening; }
    int getNumClients() const;

    //==============================================================================
    void sendString (const juce::Identifier& id, const juce::String& text);
    void sendBinary (const juce::Identifier& id, const void* bytes, size_t numBytes);

    /** Only the low 8 bits of the index count. */
    void addBuffer (int index, juce::VariantBuffer* buffer);

    /** Marks the buffers of the index to be sent in the next round. Lock-free: safe on the
        audio thread.
    */
    void updateBuffer (int index);

    void setMessageCallback (std::function<juce::var (const juce::var&)> f);

    //==============================================================================
    /** Runs the opening handshake on an accepted socket; true when the reply was written.
        The wait for the request (at most 3000 ms) ends early when the thread is asked to exit.
    */
    static bool performHandshake (juce::StreamingSocket& socket, const juce::String& allowedOrigin,
                                  juce::Thread* threadToWatch = nullptr);

    /** Reads a handshake request: accepted only with a "Sec-WebSocket-Key: " line and an
        "Origin" header equal to allowedOrigin; the answer then holds the 101 reply.
    */
    static HandshakeAnswer readHandshakeRequest (const char* bytes, size_t numBytes, const juce::String& allowedOrigin);

    /** The accept value of a key (Base64 of the SHA-1 of key and the RFC 6455 GUID). */
    static juce::String createAcceptValue (const juce::String& key);

    static juce::String base64Encode (const void* bytes, size_t numBytes);

    /** What the frame reader found in a client's bytes. */
    struct FrameReadResult
    {
        size_t numBytesUsed = 0;    // complete frames consumed; the rest waits for more bytes
        bool closeConnection = false;
        juce::String error;
    };

    /** Decodes the complete frames at the start of the bytes into values: a text frame that
        begins with "{" as parsed JSON, any other text as a string, a binary frame as a float
        buffer. A close frame or a frame too long closes the connection; an unsupported opcode
        drops the rest.
    */
    static FrameReadResult readFrames (const juce::uint8* bytes, size_t numBytes, std::vector<juce::var>& values);

    /** The page-side client, served at "/orvowebsocket-min.js". */
    static const char* getClientScript() noexcept;

private:
    class ConnectionThread;
    class CommunicationThread;

    struct Client
    {
        std::unique_ptr<juce::StreamingSocket> socket;
        juce::MemoryBlock carried;
    };

    void queueMessage (Data::Ptr message);
    void runConnectionLoop (juce::Thread& thread);
    void runMessageRound (juce::Thread& thread);

    std::unique_ptr<ConnectionThread> connectionThread;
    std::unique_ptr<CommunicationThread> communicationThread;
    juce::StreamingSocket listener;
    std::vector<std::unique_ptr<Client>> clients;
    juce::CriticalSection messageLock, clientLock, callbackLock;
    WebViewData& parent;
    std::function<juce::var (const juce::var&)> messageCallback;
    juce::ReferenceCountedArray<Data> pendingMessages;
    std::vector<std::unique_ptr<BufferItem>> buffers;
    std::array<std::atomic<bool>, 256> markedBuffers {};
    int port = 0;
    bool randomPort = false;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TCPServer)
};

} // namespace orvo
