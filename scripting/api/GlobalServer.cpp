#include "scripting/api/GlobalServer.h"

#include "engine/foundation/helpers/JsonReader.h"

namespace orvo
{

class GlobalServer::WebThread  : public juce::Thread
{
public:
    explicit WebThread (GlobalServer& s)  : juce::Thread ("Server Thread"), server (s) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            const auto downloadsRun = server.serviceDownloads();
            PendingCallback::Ptr next;

            {
                const juce::ScopedLock sl (server.lock);
                next = server.pendingCalls.getFirst();
            }

            if (next == nullptr)
            {
                // While transfers run, one that ends frees its slot for a waiting download soon.
                wakeUp.wait (downloadsRun ? 20 : 500);
                continue;
            }

            server.perform (*next);

            int numLeft = 0;

            {
                const juce::ScopedLock sl (server.lock);
                server.pendingCalls.removeObject (next.get());
                server.lastCall = next;
                numLeft = server.pendingCalls.size();
            }

            server.sendQueueChange (numLeft);
        }
    }

    void notify()   { wakeUp.signal(); }

    void stop()
    {
        signalThreadShouldExit();
        wakeUp.signal();
        // Every wait on the thread is broken off by now: it is waited for, never killed.
        stopThread (-1);
    }

private:
    GlobalServer& server;
    juce::WaitableEvent wakeUp;
};

//==============================================================================
class GlobalServer::TransferThread  : public juce::Thread
{
public:
    TransferThread (ScriptingObjects::ScriptDownloadObject::Ptr d, const juce::String& h, int t)
        : juce::Thread ("Download Thread"), download (std::move (d)), headers (h), timeoutMs (t)
    {
    }

    ~TransferThread() override
    {
        // The download breaks off its waits once cancelled: the thread ends soon, never killed.
        waitForThreadToExit (-1);
    }

    void run() override     { download->runTransfer (headers, timeoutMs); }

    const ScriptingObjects::ScriptDownloadObject::Ptr download;

private:
    const juce::String headers;
    const int timeoutMs;
};

//==============================================================================
namespace
{
    juce::StringPairArray copyParameters (const juce::var& parameters)
    {
        juce::StringPairArray pairs (false);

        if (auto* object = parameters.getDynamicObject())
            for (const auto& p : object->getProperties())
                pairs.set (p.name.toString(), p.value.toString());

        return pairs;
    }
}

GlobalServer::PendingCallback::PendingCallback (WeakCallbackHolder callbackToUse, const juce::String& url,
                                                const juce::var& params, bool post, const void* callerToUse)
    : callback (std::move (callbackToUse)), subURL (url), parameters (copyParameters (params)), isPost (post),
      caller (callerToUse)
{
}

bool GlobalServer::PendingCallback::callbackExists() const
{
    return ! dropped.load() && callback.isCallable();
}

//==============================================================================
GlobalServer::GlobalServer()
    : timeoutMessage (juce::String()),
      probeURLs ({ "http://www.google.com", "http://www.amazon.com" }),
      webThread (std::make_unique<WebThread> (*this))
{
    webThread->startThread();
}

GlobalServer::~GlobalServer()
{
    // A call waiting for a quiet server is broken off, so that the thread ends soon.
    {
        const juce::ScopedLock sl (callConnectionLock);
        closing.store (true);

        if (callConnection != nullptr)
            callConnection->cancel();
    }

    webThread->stop();

    // Scripts may keep their downloads: none may hold a connection once the thread is gone.
    const juce::ScopedLock sl (lock);

    for (auto& d : downloads)
    {
        d.download->cancelTransfer();
        d.download->dropCallback();
    }

    for (auto* t : transfers)
        t->download->cancelTransfer();

    transfers.clear();
    downloads.clear();
}

void GlobalServer::setBaseURL (const juce::String& url)
{
    lastBaseURLChange.store (juce::Time::getMillisecondCounter());

    {
        const juce::ScopedLock sl (lock);
        baseURL = juce::URL (url);
    }

    webThread->notify();
}

juce::URL GlobalServer::getBaseURL() const
{
    const juce::ScopedLock sl (lock);
    return baseURL;
}

void GlobalServer::setHttpHeader (const juce::String& header)
{
    const juce::ScopedLock sl (lock);
    extraHeader = header;
}

juce::String GlobalServer::getHttpHeader() const
{
    const juce::ScopedLock sl (lock);
    return extraHeader;
}

void GlobalServer::setTimeoutMessageString (const juce::String& message)
{
    const juce::ScopedLock sl (lock);
    timeoutMessage = message;
}

void GlobalServer::setOnlineProbeURLs (const juce::StringArray& urls)
{
    const juce::ScopedLock sl (lock);
    probeURLs = urls;
}

//==============================================================================
void GlobalServer::addPendingCallback (PendingCallback::Ptr call)
{
    if (call == nullptr)
        return;

    int numPending = 0;

    {
        const juce::ScopedLock sl (lock);
        pendingCalls.add (call);
        numPending = pendingCalls.size();
    }

    sendQueueChange (numPending);
    webThread->notify();
}

bool GlobalServer::resendLastCall()
{
    {
        const juce::ScopedLock sl (lock);

        if (lastCall == nullptr || ! lastCall->callbackExists())
            return false;

        // Queued already: the web thread must not answer it while it is reset here.
        if (pendingCalls.contains (lastCall.get()))
            return true;

        lastCall->status = 0;
        lastCall->response = juce::var();
        lastCall->finished.store (false);
        pendingCalls.add (lastCall);
    }

    webThread->notify();
    return true;
}

void GlobalServer::forgetCallsOf (const void* caller)
{
    if (caller == nullptr)
        return;

    const juce::ScopedLock delivering (deliveryLock);
    const juce::ScopedLock sl (lock);

    for (auto* call : pendingCalls)
        if (call->caller == caller)
            call->dropped.store (true);

    if (lastCall != nullptr && lastCall->caller == caller)
        lastCall->dropped.store (true);

    for (auto& d : downloads)
        if (d.caller == caller)
            d.download->dropCallback();
}

//==============================================================================
ScriptingObjects::ScriptDownloadObject::Ptr GlobalServer::getActiveDownloadFor (const juce::File& target) const
{
    const juce::ScopedLock sl (lock);

    for (auto& d : downloads)
        if (d.download->getTargetFile() == target && ! d.download->isFinished() && ! d.download->isAborted())
            return d.download;

    return nullptr;
}

void GlobalServer::addDownload (ScriptingObjects::ScriptDownloadObject::Ptr download, const void* caller)
{
    if (download == nullptr)
        return;

    {
        const juce::ScopedLock sl (lock);
        downloads.add ({ download, caller });
    }

    webThread->notify();
}

juce::ReferenceCountedArray<ScriptingObjects::ScriptDownloadObject> GlobalServer::getPendingDownloads() const
{
    juce::ReferenceCountedArray<ScriptingObjects::ScriptDownloadObject> list;
    const juce::ScopedLock sl (lock);

    for (auto& d : downloads)
        list.add (d.download);

    return list;
}

void GlobalServer::cleanFinishedDownloads() noexcept
{
    cleanUpRequested.store (true);
    webThread->notify();
}

juce::URL GlobalServer::getDownloadURL (const juce::String& subURL, const juce::var& parameters) const
{
    auto url = getCallURL (subURL);
    const auto pairs = copyParameters (parameters);

    for (int i = 0; i < pairs.size(); ++i)
        url = url.withParameter (pairs.getAllKeys()[i], pairs.getAllValues()[i]);

    return url;
}

bool GlobalServer::serviceDownloads()
{
    juce::Array<ScriptingObjects::ScriptDownloadObject::Ptr> list;
    juce::String header;

    {
        const juce::ScopedLock sl (lock);

        if (cleanUpRequested.exchange (false))
            downloads.removeIf ([] (const DownloadEntry& d) { return d.download->isFinished() || d.download->isAborted(); });

        for (auto& d : downloads)
            list.add (d.download);

        header = extraHeader;
    }

    for (int i = transfers.size(); --i >= 0;)
        if (! transfers[i]->isThreadRunning())
            transfers.remove (i);

    int numRunning = 0;

    for (auto& d : list)
        if (d->isTransferring())
            ++numRunning;

    for (auto& d : list)
    {
        if (d->isTransferring() || d->handleAbortWhileIdle())
            continue;

        if (d->wantsToStart() && numRunning < numAllowedDownloads.load())
        {
            d->setTransferring (true);
            auto* t = transfers.add (new TransferThread (d, header, timeoutMs.load()));

            if (t->startThread())
            {
                ++numRunning;
            }
            else
            {
                // No thread, no transfer: the download waits and is tried again.
                transfers.removeObject (t);
                d->setTransferring (false);
            }
        }
    }

    return ! transfers.isEmpty();
}

juce::ReferenceCountedArray<GlobalServer::PendingCallback> GlobalServer::getPendingCalls() const
{
    const juce::ScopedLock sl (lock);
    return pendingCalls;
}

int GlobalServer::getNumPendingCallbacks() const
{
    const juce::ScopedLock sl (lock);
    return pendingCalls.size();
}

void GlobalServer::addListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (l);
}

void GlobalServer::removeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (l);
}

void GlobalServer::sendQueueChange (int numPending)
{
    const juce::ScopedLock sl (listenerLock);

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->queueChanged (numPending);
}

//==============================================================================
bool GlobalServer::isOnline() const
{
    juce::StringArray urls;

    {
        const juce::ScopedLock sl (lock);
        urls = probeURLs;
    }

    for (const auto& u : urls)
    {
        auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                           .withConnectionTimeoutMs (10000)
                           .withNumRedirectsToFollow (5);

        if (juce::URL (u).createInputStream (options) != nullptr)
            return true;
    }

    return false;
}

juce::String GlobalServer::responseText (juce::InputStream& body)
{
    juce::MemoryBlock bytes;
    body.readIntoMemoryBlock (bytes);
    return responseText (bytes);
}

juce::String GlobalServer::createResponseTooLargeMessage (juce::int64 limitBytes)
{
    return "The answer is larger than " + juce::File::descriptionOfSizeInBytes (limitBytes)
         + ", the most a call keeps in memory: it was not read. Download large files with Server.downloadFile.";
}

namespace
{
    /** Reads the body up to the limit; false (and the bytes read so far dropped) past it. */
    bool readBodyWithin (juce::InputStream& body, juce::int64 limit, juce::MemoryBlock& bytes)
    {
        if (const auto announced = body.getTotalLength(); announced > limit)
            return false;

        constexpr int chunkSize = 65536;
        juce::HeapBlock<char> chunk (chunkSize);
        juce::MemoryOutputStream out (bytes, false);

        while (! body.isExhausted())
        {
            const auto n = body.read (chunk.get(), chunkSize);

            if (n <= 0)
                break;

            if ((juce::int64) out.getDataSize() + n > limit)
            {
                out.reset();
                return false;
            }

            out.write (chunk.get(), (size_t) n);
        }

        out.flush();
        bytes.setSize (out.getDataSize());
        return true;
    }
}

juce::String GlobalServer::responseText (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    // UTF-16 with its byte-order mark, as JUCE reads it; UTF-8 without one.
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data)
                       || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data)))
        return juce::String::createStringFromData (data, (int) size);

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        data += 3;
        size -= 3;
    }

    return JsonReader::textFromBytes (data, size);
}

juce::var GlobalServer::parseResponse (const juce::String& text)
{
    const auto trimmed = text.trimStart();

    if (trimmed.startsWithChar ('{') || trimmed.startsWithChar ('['))
    {
        auto parsed = JsonReader::parse (text);

        if (parsed.isObject() || parsed.isArray())
            return parsed;
    }

    return text;
}

juce::URL GlobalServer::getCallURL (const juce::String& subURL) const
{
    auto url = getBaseURL().getChildURL (subURL);

    if (addTrailingSlash.load() && ! url.toString (false).endsWithChar ('/'))
        url = juce::URL (url.toString (false) + "/");

    return url;
}

void GlobalServer::perform (PendingCallback& call)
{
    auto url = getCallURL (call.subURL);

    for (int i = 0; i < call.parameters.size(); ++i)
        url = url.withParameter (call.parameters.getAllKeys()[i], call.parameters.getAllValues()[i]);

    juce::String header;
    juce::var timeoutResponse;

    {
        const juce::ScopedLock sl (lock);
        header = extraHeader;
        timeoutResponse = timeoutMessage;
    }

    // The stream is made here rather than by the URL, so that the destructor can break off
    // the wait for a server that has gone quiet.
    juce::WebInputStream stream (url, call.isPost);

    if (header.isNotEmpty())
        stream.withExtraHeaders (header);

    if (const auto timeout = timeoutMs.load(); timeout != 0)
        stream.withConnectionTimeout (timeout);

    stream.withNumRedirectsToFollow (5);

    bool mayConnect = false;

    {
        const juce::ScopedLock sl (callConnectionLock);
        mayConnect = ! closing.load();

        if (mayConnect)
            callConnection = &stream;
    }

    const auto connected = mayConnect && stream.connect (nullptr) && ! stream.isError();
    juce::var response;

    auto status = stream.getStatusCode();

    if (connected)
    {
        // A call keeps its answer in memory: a body past the limit is not read on, or an
        // answer without end would take all of it.
        juce::MemoryBlock bytes;

        if (readBodyWithin (stream, maximumResponseBytes.load(), bytes))
        {
            response = parseResponse (responseText (bytes));
        }
        else
        {
            status = 0;
            response = createResponseTooLargeMessage (maximumResponseBytes.load());
        }
    }
    else
    {
        response = parseResponse (timeoutResponse.toString());
    }

    {
        const juce::ScopedLock sl (callConnectionLock);
        callConnection = nullptr;
    }

    call.status = status;
    call.response = response;
    call.finished.store (true);

    // The caller may be torn down on its own thread: forgetCallsOf() waits for this.
    const juce::ScopedLock delivering (deliveryLock);

    if (call.callbackExists())
        call.callback.call ({ status, response });
}

} // namespace orvo
