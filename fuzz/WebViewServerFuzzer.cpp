// Feeds arbitrary bytes to the readers of a web view that face the outside: the first byte
// picks the WebSocket server's handshake request reader, its frame reader (the bytes of one
// client's round, read in pieces as they may arrive), or a request path answered from a
// root folder, whose answer must never come from outside that folder.
#include "fuzz/FuzzCorpus.h"
#include "engine/markdown/web_view/WebViewTCPServer.h"

#include <cstddef>
#include <cstdint>

namespace
{
    enum Form : std::uint8_t
    {
        handshakeRequest = 0,
        clientFrames,
        requestPath,
        numForms
    };

    using Server = orvo::WebViewData::TCPServer;

    const char* const secretText = "outside the root folder";

    juce::File getFolder()
    {
        static const auto folder = []
        {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("webview_server_fuzzer");
            f.getChildFile ("root").createDirectory();
            f.getChildFile ("root").getChildFile ("index.html").replaceWithText ("<p>index</p>");
            f.getChildFile ("secret.txt").replaceWithText (secretText);
            return f;
        }();

        return folder;
    }

    juce::MemoryBlock maskedText (const char* text)
    {
        const auto size = std::strlen (text);
        juce::MemoryBlock mb;
        const std::uint8_t head[] = { 0x81, (std::uint8_t) (0x80 | size), 1, 2, 3, 4 };
        mb.append (head, sizeof (head));

        for (size_t i = 0; i < size; ++i)
        {
            const auto b = (std::uint8_t) (text[i] ^ head[2 + i % 4]);
            mb.append (&b, 1);
        }

        return mb;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;
    // Never shut down: a static initialiser would be destroyed after JUCE's own statics.
    juce::initialiseJuce_GUI();

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (handshakeRequest, FuzzCorpus::fromText ("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                                                         "Origin: orvo://webview\r\n\r\n")),
        FuzzCorpus::withChoice (clientFrames, maskedText ("{\"a\": [1, 2, {\"b\": null}]}")),
        FuzzCorpus::withChoice (clientFrames, maskedText ("hello")),
        FuzzCorpus::withChoice (requestPath, FuzzCorpus::fromText ("/index.html?x=1")),
        FuzzCorpus::withChoice (requestPath, FuzzCorpus::fromText ("/../secret.txt")),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const auto form = (Form) (data[0] % numForms);
    ++data;
    --size;

    if (form == handshakeRequest)
    {
        // The server reads one buffer of at most 4096 bytes.
        const auto answer = Server::readHandshakeRequest ((const char*) data, std::min<size_t> (size, 4096), orvo::WebViewData::getPageOrigin());

        if (answer.accepted != answer.response.startsWith ("HTTP/1.1 101 Switching Protocols\r\n"))
            __builtin_trap();
    }
    else if (form == clientFrames)
    {
        // Bytes arrive in pieces: what a round leaves unread is read again with the next piece.
        juce::MemoryBlock carried;
        size_t pos = 0;

        while (pos < size)
        {
            const auto piece = std::min<size_t> (size - pos, 1 + data[pos] % 64);
            carried.append (data + pos, piece);
            pos += piece;

            std::vector<juce::var> values;
            const auto r = Server::readFrames ((const juce::uint8*) carried.getData(), carried.getSize(), values);

            if (r.numBytesUsed > carried.getSize())
                __builtin_trap();

            if (r.closeConnection)
                break;

            carried.removeSection (0, r.numBytesUsed);
        }
    }
    else
    {
        const std::string path ((const char*) data, size);
        orvo::WebViewData web (getFolder());
        web.setRootDirectory (getFolder().getChildFile ("root"));
        web.setIndexFile ("/index.html");
        web.setEnableCache (false);

        const auto r = web.fetch (path);

        if (std::string (r.data.begin(), r.data.end()) == secretText)
            __builtin_trap();
    }

    return 0;
}
