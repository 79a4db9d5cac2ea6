#include "ui/multipage/elements/NetworkTasks.h"

#include "engine/foundation/helpers/JsonReader.h"
#include "ui/multipage/PropertyIds.h"

namespace orvo::multipage::factory
{

namespace
{
    /** Cancels a stream when the job thread is told to stop: a read from a server that has
        gone silent would hold the thread past the stop's wait, after which it is killed.
    */
    struct CancelOnStop  : private juce::Thread::Listener
    {
        CancelOnStop (juce::Thread* jobThread, juce::WebInputStream& s)
            : thread (jobThread), stream (s)
        {
            if (thread == nullptr)
                return;

            thread->addListener (this);

            // A stop asked for before this listened.
            if (thread->threadShouldExit())
                stream.cancel();
        }

        ~CancelOnStop() override
        {
            // Once removed, no stop is cancelling the stream any more.
            if (thread != nullptr)
                thread->removeListener (this);
        }

        void exitSignalSent() override   { stream.cancel(); }

        juce::Thread* const thread;
        juce::WebInputStream& stream;
    };
}

juce::String DownloadTask::getSizeText (juce::int64 numBytes)
{
    if (numBytes < 1048576)
        return juce::String (numBytes / 1024) + "kB";

    return juce::String (numBytes / 1048576) + "MB";
}

DownloadTask::DownloadTask (Dialog& d, int w, const juce::var& description)
    : BackgroundTask (d, w, description)
{
    job->taskFunction = [] (WaitJob& j)
    {
        auto& s = j.getState();
        const auto info = j.getInfo();
        const auto idText = info[PropertyId::ID].toString();
        const auto usePost = (bool) info[PropertyId::UsePost];
        const auto extraHeaders = info[PropertyId::ExtraHeaders].toString();
        auto target = j.getFileFromProperty (PropertyId::Target);

        if (target.isDirectory())
            return juce::Result::fail ("Target must not be a directory");

        std::unique_ptr<juce::TemporaryFile> temporaryTarget;

        if (target == juce::File())
        {
            temporaryTarget = std::make_unique<juce::TemporaryFile> (idText);
            target = temporaryTarget->getFile();
        }

        auto address = j.getSourceURL();

        if (address.isEmpty())
            return j.simulate ("Empty download, simulating...");

        if (const auto r = target.getParentDirectory().createDirectory(); r.failed())
            return r;

        s.logMessage (MessageType::NetworkEvent, "Download " + address.toString (true));
        s.logMessage (MessageType::NetworkEvent, "Target file: " + target.getFullPathName());

        // The bytes arrive in a file beside the target; it replaces the target only once the
        // transfer is complete and is deleted with this object otherwise.
        juce::TemporaryFile partial (target);

        // Read here on the job thread: the downloader's own thread shares its counters and its
        // stream with the caller unguarded.
        auto stream = std::make_unique<juce::WebInputStream> (address, usePost);
        stream->withExtraHeaders (extraHeaders).withConnectionTimeout (connectionTimeoutMs);

        auto* jobThread = juce::Thread::getCurrentThread() == &s ? &s : nullptr;
        const CancelOnStop cancelOnStop (jobThread, *stream);

        const auto connected = stream->connect (nullptr);

        if (j.shouldExit())
            return juce::Result::fail ("Aborted");

        if (! connected || stream->isError() || stream->getStatusCode() >= 400)
            return j.abort ("Download failed");

        {
            juce::FileOutputStream out (partial.getFile());

            if (! out.openedOk())
                return j.abort ("Download failed");

            const auto total = stream->getTotalLength();
            juce::int64 done = 0;
            juce::HeapBlock<char> buffer (downloadBufferSize);

            while (! stream->isExhausted())
            {
                if (j.shouldExit())
                    return juce::Result::fail ("Aborted");

                const auto numRead = stream->read (buffer.get(), downloadBufferSize);

                if (numRead < 0)
                    return j.abort ("Download failed");

                if (numRead == 0)
                {
                    if (stream->isExhausted() || (total >= 0 && done >= total))
                        break;

                    // A connection that gives nothing more before its end has failed.
                    return j.abort ("Download failed");
                }

                if (! out.write (buffer.get(), (size_t) numRead))
                    return j.abort ("Download failed");

                done += numRead;

                if (total > 0)
                    j.getProgress() = (double) done / (double) total;

                j.setMessage (getSizeText (done) + " / " + getSizeText (total));
            }

            // A cancelled read ends the stream early.
            if (j.shouldExit())
                return juce::Result::fail ("Aborted");

            out.flush();

            if (out.getStatus().failed() || (total >= 0 && done != total))
                return j.abort ("Download failed");
        }

        if (! partial.overwriteTargetFileWithTemporary())
            return j.abort ("Download failed");

        s.logMessage (MessageType::NetworkEvent, "Download complete");

        if (idText.isNotEmpty())
            j.writeGlobalValue (idText, target.getFullPathName());

        if (temporaryTarget != nullptr)
        {
            s.logMessage (MessageType::NetworkEvent, "Keep temporary file: " + target.getFullPathName());
            s.addTemporaryFile (std::move (temporaryTarget));
        }

        return juce::Result::ok();
    };
}

//==============================================================================
const juce::String& HttpRequest::getDefaultScript()
{
    static const juce::String script ("function onResponse(status, obj)\n{\n\tif(status == 200)\n\t{\n\t\treturn \"\";\n\t}\n\telse\n\t{\n\t\treturn \"some error\";\n\t}\n};");
    return script;
}

HttpRequest::HttpRequest (Dialog& d, int w, const juce::var& description)
    : BackgroundTask (d, w, description)
{
    if (auto* obj = infoObject.getDynamicObject())
    {
        if (obj->getProperty (PropertyId::Parameters).toString().isEmpty())
            obj->setProperty (PropertyId::Parameters, "{}");

        if (obj->getProperty (PropertyId::Code).toString().isEmpty())
            obj->setProperty (PropertyId::Code, getDefaultScript());
    }

    job->taskFunction = [] (WaitJob& j)
    {
        auto& s = j.getState();
        const auto info = j.getInfo();
        auto& engine = s.getJavascriptEngine();

        if (const auto r = engine.execute (info[PropertyId::Code].toString()); r.failed())
            return j.abort (r.getErrorMessage());

        if (! engine.getRootObjectProperties().contains ("onResponse"))
            return juce::Result::fail ("no `onResponse()` function found");

        auto address = j.getSourceURL();

        juce::var parameters;

        if (const auto r = JsonReader::parse (j.evaluate (info[PropertyId::Parameters].toString()), parameters); r.failed())
            return j.abort (r.getErrorMessage());

        s.logMessage (MessageType::NetworkEvent, juce::JSON::toString (parameters, true, 15));

        if (auto* obj = parameters.getDynamicObject())
            for (const auto& p : obj->getProperties())
                address = address.withParameter (p.name.toString(), p.value.toString());

        const auto usePost = (bool) info[PropertyId::UsePost];
        const auto extraHeaders = j.evaluate (info[PropertyId::ExtraHeaders].toString());
        s.logMessage (MessageType::NetworkEvent, "Calling " + address.toString (true));

        const auto start = juce::Time::getMillisecondCounter();
        int status = 0;

        // The stream is made here rather than by the URL, so that a stop can cancel it while it
        // connects or reads from a server that has gone silent.
        juce::WebInputStream stream (address, usePost);
        stream.withExtraHeaders (extraHeaders).withConnectionTimeout (5000).withNumRedirectsToFollow (5);

        auto* jobThread = juce::Thread::getCurrentThread() == &s ? &s : nullptr;
        const CancelOnStop cancelOnStop (jobThread, stream);

        const auto connected = stream.connect (nullptr);
        status = stream.getStatusCode();

        if (j.shouldExit())
            return juce::Result::fail ("Aborted");

        if (! connected || stream.isError())
            return juce::Result::fail ("No connection");

        const auto text = stream.readEntireStreamAsString();

        // A cancelled read ends the text early: it is no answer.
        if (j.shouldExit())
            return juce::Result::fail ("Aborted");

        s.logMessage (MessageType::NetworkEvent, "HTTP Return code " + juce::String (status) + ": " + juce::String (text.length())
                                                     + "bytes (" + juce::String ((int) (juce::Time::getMillisecondCounter() - start)) + "ms)");

        juce::var response (text);

        if ((bool) info[PropertyId::ParseJSON])
            if (const auto r = JsonReader::parse (text, response); r.failed())   // the server's bytes
                return j.abort (r.getErrorMessage());

        auto callResult = juce::Result::ok();
        juce::var args[] = { status, response };
        const auto returned = engine.callFunction ("onResponse", juce::var::NativeFunctionArgs (juce::var(), args, 2), &callResult);

        if (callResult.failed())
            return j.abort (callResult.getErrorMessage());

        if (returned.isString() && returned.toString().isNotEmpty())
            return j.abort (returned.toString());

        return juce::Result::ok();
    };
}

} // namespace orvo::multipage::factory
