#include "scripting/objects/ScriptDownloadObject.h"

#include "scripting/objects/ScriptFile.h"

namespace orvo
{
namespace ScriptingObjects
{
namespace
{
    using V = juce::var;

    ScriptDownloadObject& downloadOf (ApiClass* a)     { return *static_cast<ScriptDownloadObject*> (a); }

    constexpr int httpPartialContent = 206;
    constexpr int httpRangeNotSatisfiable = 416;
    constexpr int httpFirstError = 400;
    constexpr juce::uint32 speedInterval = 1000;
    constexpr juce::uint32 slowReadMs = 100, fastReadMs = 20;
    constexpr int firstReadSize = 1024, minReadSize = 16;
}

ScriptDownloadObject::ScriptDownloadObject (ScriptEngineOwner* owner, OrvoJavascriptEngine* e, const juce::URL& u,
                                            const juce::File& t, const juce::var& f)
    : ConstScriptingObject (owner, 0),
      url (u),
      target (t),
      engine (e),
      callback (owner, this, e, f, 1)
{
    callback.refreshFunction();

    addFunction0 ("abort", [] (ApiClass* a) -> V { return downloadOf (a).abort(); });
    addFunction0 ("getStatusText", [] (ApiClass* a) -> V { return downloadOf (a).getStatusText(); });
    addFunction0 ("isRunning", [] (ApiClass* a) -> V { return downloadOf (a).isRunning(); });
    addFunction0 ("resume", [] (ApiClass* a) -> V { return downloadOf (a).resume(); });
    addFunction0 ("stop", [] (ApiClass* a) -> V { return downloadOf (a).stop(); });
    addFunction0 ("getDownloadSize", [] (ApiClass* a) -> V { return downloadOf (a).getDownloadSize(); });
    addFunction0 ("getNumBytesDownloaded", [] (ApiClass* a) -> V { return downloadOf (a).getNumBytesDownloaded(); });
    addFunction0 ("getProgress", [] (ApiClass* a) -> V { return downloadOf (a).getProgress(); });
    addFunction0 ("getDownloadSpeed", [] (ApiClass* a) -> V { return downloadOf (a).getDownloadSpeed(); });
    addFunction0 ("getFullURL", [] (ApiClass* a) -> V { return downloadOf (a).getFullURL(); });

    addFunction0 ("getDownloadedTarget", [] (ApiClass* a) -> V
    {
        auto& d = downloadOf (a);
        return V (new ScriptFile (d.getScriptProcessor(), d.getTargetFile(), d.engine.get()));
    });
}

ScriptDownloadObject::~ScriptDownloadObject()
{
    // The server's transfer threads hold their downloads: none runs by now.
    jassert (! transferring.load());
    closeTransfer();
}

juce::Identifier ScriptDownloadObject::getObjectName() const
{
    static const juce::Identifier id ("Download");
    return id;
}

ScriptDownloadObject* ScriptDownloadObject::getDownloadOf (const juce::var& value)
{
    return dynamic_cast<ScriptDownloadObject*> (value.getObject());
}

//==============================================================================
bool ScriptDownloadObject::abort() noexcept
{
    // Under the lock that the target is opened under: the abort comes either before that, and
    // the target stays as it was, or after, when the body's first bytes are on their way in.
    const juce::ScopedLock sl (connectionLock);
    abortRequested.store (true);

    // A quiet server keeps a read or a connection attempt waiting: it is broken off, also
    // while the download still connects.
    const auto wasRunning = running.load();

    if (wasRunning)
        stopRequested.store (true);

    cancelConnection();
    return wasRunning;
}

bool ScriptDownloadObject::stop() noexcept
{
    if (! running.load())
        return false;

    paused.store (true);
    cancelConnection();
    return true;
}

void ScriptDownloadObject::cancelConnection()
{
    const juce::ScopedLock sl (connectionLock);

    if (connection != nullptr)
        connection->cancel();
}

void ScriptDownloadObject::cancelTransfer()
{
    closing.store (true);
    cancelConnection();
}

bool ScriptDownloadObject::resume() noexcept
{
    if (running.load() || finished.load() || aborted.load())
        return false;

    resumeRequested.store (true);
    return true;
}

juce::String ScriptDownloadObject::getStatusText() const
{
    if (running.load())    return "Downloading";
    if (aborted.load())    return "Aborted";
    if (finished.load())   return "Completed";
    if (paused.load())     return "Paused";
    return "Waiting";
}

double ScriptDownloadObject::getDownloadSize() const noexcept
{
    return (double) (resumeOffset.load() + totalLength.load());
}

double ScriptDownloadObject::getNumBytesDownloaded() const noexcept
{
    return (double) (resumeOffset.load() + bytesDownloaded.load());
}

double ScriptDownloadObject::getProgress() const noexcept
{
    // The share of the whole file that the target holds. Counting the resume offset on both
    // sides once more would show a resumed download further on than it is, and past 1 when the
    // server gives no length.
    if (finished.load())
        return 1.0;

    const auto total = totalLength.load();

    if (total <= 0)
        return 0.0;

    const auto offset = resumeOffset.load();
    return juce::jlimit (0.0, 1.0, (double) (offset + bytesDownloaded.load()) / (double) (offset + total));
}

int ScriptDownloadObject::getDownloadSpeed() const noexcept
{
    if (! running.load())
        return 0;

    return (int) juce::jmax (bytesLastSecond.load(), bytesThisSecond.load());
}

void ScriptDownloadObject::dropCallback()
{
    const juce::ScopedLock sl (callbackLock);
    callbackDropped = true;
}

//==============================================================================
bool ScriptDownloadObject::wantsToStart() const noexcept
{
    return ! transferring.load() && ! running.load() && ! finished.load() && ! aborted.load() && ! abortRequested.load()
            && ! closing.load()
            && (resumeRequested.load() || ! paused.load());
}

void ScriptDownloadObject::runTransfer (const juce::String& extraHeaders, int timeoutMs)
{
    startTransfer (extraHeaders, timeoutMs);

    while (transferNextChunk())
    {
    }

    closeTransfer();
    transferring.store (false);
}

void ScriptDownloadObject::startTransfer (const juce::String& extraHeaders, int timeoutMs)
{
    resumeRequested.store (false);
    paused.store (false);
    bytesDownloaded.store (0);
    totalLength.store (0);
    bytesLastSecond.store (0);
    bytesThisSecond.store (0);
    lastSpeedMove = juce::Time::getMillisecondCounter();
    readSize = firstReadSize;

    const auto present = target.existsAsFile() ? target.getSize() : (juce::int64) 0;
    auto headers = extraHeaders;

    if (present > 0)
        headers << (headers.isEmpty() ? "" : "\r\n") << "Range: bytes=" << juce::String (present) << "-";

    // The connection is made here rather than by the URL, so that an abort can break off
    // the wait for a server that accepts and never answers.
    auto web = std::make_unique<juce::WebInputStream> (url, false);

    if (headers.isNotEmpty())
        web->withExtraHeaders (headers);

    if (timeoutMs != 0)
        web->withConnectionTimeout (timeoutMs);

    web->withNumRedirectsToFollow (5);

    {
        const juce::ScopedLock sl (connectionLock);

        if (closing.load())
            return;

        if (abortRequested.load())
        {
            aborted.store (true);
            sendStateToCallback();
            return;
        }

        connection = web.get();
    }

    const auto connected = web->connect (nullptr) && ! web->isError() && ! closing.load() && ! abortRequested.load();
    const auto status = web->getStatusCode();

    if (! connected)
    {
        {
            const juce::ScopedLock sl (connectionLock);
            connection = nullptr;
        }

        web.reset();

        if (closing.load())
            return;
    }

    // The stream is kept under its name from here on: closeTransfer() takes it away.
    stream = std::move (web);
    auto* connectionStream = stream.get();

    // The target already holds everything the server has.
    if (connectionStream != nullptr && present > 0 && status == httpRangeNotSatisfiable)
    {
        closeTransfer();
        resumeOffset.store (present);
        finished.store (true);
        sendStateToCallback();
        return;
    }

    // A failing server leaves the target as it was: an error page is not the file.
    if (connectionStream == nullptr || status >= httpFirstError)
    {
        closeTransfer();
        aborted.store (true);
        sendStateToCallback();
        return;
    }

    continuing = present > 0 && status == httpPartialContent;

    // The target itself is opened only once the body's first bytes are there (openTarget()):
    // until then an abort, a pause or a body that never comes leaves it as it was.
    if (target.isDirectory() || ! target.getParentDirectory().createDirectory())
    {
        closeTransfer();
        aborted.store (true);
        sendStateToCallback();
        return;
    }

    resumeOffset.store (continuing ? present : 0);
    totalLength.store (juce::jmax ((juce::int64) 0, connectionStream->getTotalLength()));

    buffer.malloc ((size_t) chunkSize);
    stopRequested.store (false);
    running.store (true);
    sendStateToCallback();
}

bool ScriptDownloadObject::transferNextChunk()
{
    if (! running.load())
        return false;

    // A request may have broken off the read below: it is what ended the transfer then.
    const auto reactToRequests = [this]
    {
        if (closing.load())
        {
            closeTransfer();
            return true;
        }

        if (abortRequested.load() || stopRequested.load())
        {
            closeTarget();
            aborted.store (true);
            endTransfer();
            return true;
        }

        if (paused.load())
        {
            endTransfer();
            return true;
        }

        return false;
    };

    if (reactToRequests())
        return false;

    // A read returns only once it has all it asked for, or the server closes: against a slow
    // server it is made smaller, so that a pause, the progress and the other downloads do not
    // wait for a whole chunk to trickle in.
    const auto readStart = juce::Time::getMillisecondCounter();
    const auto numRead = stream->read (buffer.get(), readSize);
    const auto readTime = juce::Time::getMillisecondCounter() - readStart;

    if (readTime > slowReadMs)
        readSize = juce::jmax (minReadSize, readSize / 4);
    else if (numRead == readSize && readTime < fastReadMs)
        readSize = juce::jmin (chunkSize, readSize * 2);

    if (numRead > 0)
    {
        if (output == nullptr && ! openTarget())
            return false;

        if (! output->write (buffer.get(), (size_t) numRead))
        {
            closeTarget();
            aborted.store (true);
            endTransfer();
            return false;
        }

        countBytes (numRead);
    }

    if (reactToRequests())
        return false;

    const auto total = totalLength.load();
    const auto received = bytesDownloaded.load();

    if (numRead <= 0 || stream->isExhausted() || (total > 0 && received >= total))
    {
        // A connection that broke off early leaves the bytes it brought: the download waits,
        // paused, for a resume that continues from them. Without a length, only a transfer
        // that ended without an error (a server that went quiet past the time-out is one)
        // has the whole file.
        const auto whole = total > 0 ? received >= total : ! stream->isError();

        // An empty file is a file too: the target is made (or emptied) for it.
        if (whole && output == nullptr && ! openTarget())
            return false;

        // Whoever sees the download end may read the target at once: its bytes are in it first.
        // Bytes the disk did not take end the download aborted, never completed.
        if (! closeTarget())
            aborted.store (true);
        else if (whole)
            finished.store (true);
        else
            paused.store (true);

        endTransfer();
        return false;
    }

    return true;
}

bool ScriptDownloadObject::openTarget()
{
    {
        const juce::ScopedLock sl (connectionLock);

        // A request that came since the last look wins: the target is not touched for it.
        // The rest the server sends belongs right after the bytes present at the start: a
        // target deleted, cut or grown since would take it at the wrong place. The download
        // waits, paused, for a resume that asks again from what the target holds then.
        if (continuing && target.getSize() != resumeOffset.load())
            paused.store (true);

        if (! (abortRequested.load() || stopRequested.load() || paused.load() || closing.load()))
        {
            auto out = std::make_unique<juce::FileOutputStream> (target);

            // A server that ignored the range sends the whole file, which replaces the bytes
            // present from here on.
            if (out->openedOk() && (continuing || (out->setPosition (0) && out->truncate().wasOk())))
            {
                output = std::move (out);
                return true;
            }

            aborted.store (true);
        }
    }

    // The requests end the transfer as they would after a read.
    if (closing.load())
    {
        closeTransfer();
        return false;
    }

    if (abortRequested.load() || stopRequested.load())
        aborted.store (true);

    endTransfer();
    return false;
}

bool ScriptDownloadObject::handleAbortWhileIdle()
{
    if (transferring.load() || running.load() || aborted.load() || finished.load() || ! abortRequested.load())
        return false;

    aborted.store (true);
    sendStateToCallback();
    return true;
}

bool ScriptDownloadObject::closeTarget()
{
    // The stream keeps small writes until it is flushed, and a disk that fills up takes only a
    // part of them then without an error: the file must hold every byte the stream was given.
    auto written = true;

    if (output != nullptr)
    {
        output->flush();
        written = output->getStatus().wasOk() && target.getSize() == output->getPosition();
    }

    output.reset();
    return written;
}

void ScriptDownloadObject::closeTransfer()
{
    closeTarget();

    {
        const juce::ScopedLock sl (connectionLock);
        connection = nullptr;
    }

    stream.reset();
    running.store (false);
}

void ScriptDownloadObject::endTransfer()
{
    closeTransfer();
    sendStateToCallback();
}

void ScriptDownloadObject::countBytes (juce::int64 numBytes)
{
    bytesDownloaded.fetch_add (numBytes);
    bytesThisSecond.fetch_add (numBytes);

    const auto now = juce::Time::getMillisecondCounter();

    if (now - lastSpeedMove > speedInterval)
    {
        bytesLastSecond.store (bytesThisSecond.exchange (0));
        lastSpeedMove = now;
        sendStateToCallback();
    }
}

void ScriptDownloadObject::sendStateToCallback()
{
    // A new object for each call: the script reads it while the transfer goes on.
    auto* state = new juce::DynamicObject();
    const auto offset = resumeOffset.load();
    state->setProperty ("numDownloaded", bytesDownloaded.load() + offset);
    state->setProperty ("numTotal", totalLength.load() + offset);
    const juce::var stateValue (state);

    const juce::ScopedLock sl (callbackLock);

    if (callbackDropped || ! callback.isCallable())
        return;

    auto call = callback;
    call.setThisObjectRefCounted (juce::var (this));
    call.call ({ stateValue });
}

} // namespace ScriptingObjects
} // namespace orvo
