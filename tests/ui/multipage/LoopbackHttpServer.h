#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <map>

namespace orvo::multipage::testing
{

/** A one-connection-at-a-time HTTP server on the loopback interface that answers each path
    with a fixed status and body. A body marked as cut declares its full length but the
    connection closes after half of it, as a dropped download does.
*/
struct LoopbackHttpServer  : private juce::Thread
{
    struct Answer
    {
        int status = 200;
        juce::MemoryBlock body;
        bool cutHalfway = false;

        // After half of the body the connection stays open and silent for this long, as a
        // stalled transfer does (until the server goes).
        int stallHalfwayMs = 0;
    };

    LoopbackHttpServer()  : juce::Thread ("Loopback HTTP")
    {
        std::signal (SIGPIPE, SIG_IGN);   // a client that goes away must not end the test program
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~LoopbackHttpServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (4000);
    }

    void setAnswer (const juce::String& path, Answer a)
    {
        const juce::ScopedLock sl (lock);
        answers[path] = std::move (a);
    }

    juce::String getURL (const juce::String& path) const
    {
        return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + path;
    }

    /** The request lines seen so far ("GET /a?x=1"). */
    juce::StringArray getRequests() const
    {
        const juce::ScopedLock sl (lock);
        return requests;
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

            if (client == nullptr)
                return;

            serve (*client);
        }
    }

    void serve (juce::StreamingSocket& client)
    {
        juce::MemoryBlock request;
        char buffer[4096];

        while (! request.toString().contains ("\r\n\r\n") && request.getSize() < 65536)
        {
            if (client.waitUntilReady (true, 2000) != 1)
                return;

            const auto n = client.read (buffer, (int) sizeof (buffer), false);

            if (n <= 0)
                return;

            request.append (buffer, (size_t) n);
        }

        const auto firstLine = request.toString().upToFirstOccurrenceOf ("\r\n", false, false);
        const auto target = firstLine.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" ", false, false);
        const auto path = target.upToFirstOccurrenceOf ("?", false, false);

        Answer a;
        a.status = 404;

        {
            const juce::ScopedLock sl (lock);
            requests.add (firstLine.upToLastOccurrenceOf (" ", false, false));

            if (auto it = answers.find (path); it != answers.end())
                a = it->second;
        }

        const juce::String header = "HTTP/1.1 " + juce::String (a.status) + (a.status == 200 ? " OK" : " Error")
                                    + "\r\nContent-Length: " + juce::String ((juce::int64) a.body.getSize())
                                    + "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
        writeAll (client, header.toRawUTF8(), header.getNumBytesAsUTF8());

        const auto half = a.body.getSize() / 2;
        const auto numToSend = (a.cutHalfway || a.stallHalfwayMs > 0) ? half : a.body.getSize();
        writeAll (client, a.body.getData(), numToSend);

        if (a.stallHalfwayMs > 0)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) a.stallHalfwayMs;

            while (! threadShouldExit() && juce::Time::getMillisecondCounter() < end)
                wait (10);

            writeAll (client, static_cast<const char*> (a.body.getData()) + half, a.body.getSize() - half);
        }

        client.close();
    }

    // One send may take only part of the bytes.
    static void writeAll (juce::StreamingSocket& client, const void* data, size_t numBytes)
    {
        auto* p = static_cast<const char*> (data);

        while (numBytes > 0)
        {
            if (client.waitUntilReady (false, 2000) != 1)
                return;

            const auto n = client.write (p, (int) juce::jmin (numBytes, (size_t) 65536));

            if (n <= 0)
                return;

            p += n;
            numBytes -= (size_t) n;
        }
    }

    juce::StreamingSocket listener;
    juce::CriticalSection lock;
    std::map<juce::String, Answer> answers;
    juce::StringArray requests;
};

} // namespace orvo::multipage::testing
