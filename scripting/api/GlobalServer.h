#pragma once

#include "language/interpreter/WeakCallbackHolder.h"
#include "scripting/objects/ScriptDownloadObject.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace orvo
{

/** The instrument's connection to its web server: every script's Server object queues HTTP
    calls here, and one web thread of its own performs them in queue order, so that no script
    thread waits for the network.

    A call's callback receives (status, response): the HTTP status code (0 when no connection
    was made) and the response, parsed as JSON when it is a JSON object or array, else the text
    (the timeout message when nothing came back). Listeners hear the number of pending calls
    whenever it changes, on the thread that changed it.
*/
class GlobalServer
{
public:
    /** One queued call: what to ask and, once done, what came back. */
    struct PendingCallback  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<PendingCallback>;

        /** The parameters are copied as texts here, on the script's thread: the web thread must
            not read the script's object while the script changes it.
        */
        PendingCallback (WeakCallbackHolder callbackToUse, const juce::String& subURL,
                         const juce::var& parameters, bool isPost, const void* caller = nullptr);

        /** Whether the script that made the call still exists to hear its answer. */
        bool callbackExists() const;

        WeakCallbackHolder callback;
        const juce::String subURL;
        const juce::StringPairArray parameters;
        const bool isPost;

        /** The object that made the call; forgetCallsOf() drops its answers. */
        const void* const caller;
        std::atomic<bool> dropped { false };

        int status = 0;
        juce::var response;
        std::atomic<bool> finished { false };
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void queueChanged (int numPendingCalls) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    GlobalServer();

    /** Stops the web thread; calls still queued are dropped unanswered. */
    ~GlobalServer();

    //==============================================================================
    void setBaseURL (const juce::String& url);
    juce::URL getBaseURL() const;
    juce::uint32 getLastBaseURLChangeTime() const noexcept     { return lastBaseURLChange.load(); }

    void setHttpHeader (const juce::String& header);
    juce::String getHttpHeader() const;

    void setEnforceTrailingSlash (bool shouldAddSlash) noexcept { addTrailingSlash.store (shouldAddSlash); }
    void setNumAllowedDownloads (int numDownloads) noexcept    { numAllowedDownloads.store (numDownloads); }
    int getNumAllowedDownloads() const noexcept                { return numAllowedDownloads.load(); }

    /** What a call that got no answer reports as its response. */
    void setTimeoutMessageString (const juce::String& message);

    /** Each call gives up after this long without connection. */
    void setTimeoutMilliseconds (int ms) noexcept               { timeoutMs.store (ms); }

    /** The largest answer body a call keeps in memory (64 MiB unless set). A call whose answer
        is longer stops reading it and gets status 0 with an error text as its response; files
        of any size go through the download objects, which write to disk.
    */
    void setMaximumResponseSize (juce::int64 numBytes) noexcept     { maximumResponseBytes.store (juce::jmax ((juce::int64) 0, numBytes)); }
    juce::int64 getMaximumResponseSize() const noexcept             { return maximumResponseBytes.load(); }

    static constexpr juce::int64 defaultMaximumResponseBytes = 64 * 1024 * 1024;

    /** The response of a call whose answer was longer than the limit. */
    static juce::String createResponseTooLargeMessage (juce::int64 limitBytes);

    //==============================================================================
    /** Appends the call to the queue, tells the listeners and wakes the web thread. */
    void addPendingCallback (PendingCallback::Ptr call);

    /** Requeues the last finished call with its state reset, without telling the listeners;
        false when there is none or its script is gone.
    */
    bool resendLastCall();

    int getNumPendingCallbacks() const;

    /** The queued calls in queue order; the one being asked stays first until it is answered. */
    juce::ReferenceCountedArray<PendingCallback> getPendingCalls() const;

    //==============================================================================
    /** The download of that target that has neither finished nor been aborted, or null: a
        second transfer into the same file would mix the two.
    */
    ScriptingObjects::ScriptDownloadObject::Ptr getActiveDownloadFor (const juce::File& target) const;

    /** Appends the download to the list and wakes the web thread, which starts it when fewer
        than the allowed number run.
    */
    void addDownload (ScriptingObjects::ScriptDownloadObject::Ptr download, const void* caller = nullptr);

    /** The downloads in list order. */
    juce::ReferenceCountedArray<ScriptingObjects::ScriptDownloadObject> getPendingDownloads() const;

    /** Asks the web thread to take the finished and aborted downloads off the list. */
    void cleanFinishedDownloads() noexcept;

    /** The address of a download: the call address with the parameters in it. */
    juce::URL getDownloadURL (const juce::String& subURL, const juce::var& parameters) const;

    /** The calls this caller made are answered no more. An answer being handed over now is
        waited for, so that the web thread does not reach into a script that is going away.
    */
    void forgetCallsOf (const void* caller);

    void addListener (Listener* l);
    void removeListener (Listener* l);

    //==============================================================================
    /** Whether one of the probe addresses opens (each tried for 10 seconds with 5 redirects). */
    bool isOnline() const;

    /** The probe addresses isOnline() tries in turn. */
    void setOnlineProbeURLs (const juce::StringArray& urls);

    /** A response text as a script value: a JSON object or array as parsed (by the guarded
        reader, which refuses runaway nesting), any other text as it is.
    */
    static juce::var parseResponse (const juce::String& text);

    /** The body of an answer as text: UTF-16 when it starts with a byte-order mark, else UTF-8
        up to the first zero byte, each byte of a broken sequence replaced by U+FFFD.
    */
    static juce::String responseText (juce::InputStream& body);

    /** The same for a body already read. */
    static juce::String responseText (const juce::MemoryBlock& bytes);

    /** The address of a call: the base URL with the sub-URL, a "/" appended when asked. */
    juce::URL getCallURL (const juce::String& subURL) const;

private:
    class WebThread;

    void sendQueueChange (int numPending);
    void perform (PendingCallback& call);

    /** Starts the downloads that may run and reaps the transfers that ended; true while a
        transfer runs.
    */
    bool serviceDownloads();

    juce::CriticalSection lock;
    juce::CriticalSection deliveryLock;

    // The call the web thread waits on, for the destructor to cancel; set and cleared by the
    // web thread under the lock.
    juce::CriticalSection callConnectionLock;
    juce::WebInputStream* callConnection = nullptr;
    std::atomic<bool> closing { false };
    juce::URL baseURL;
    juce::String extraHeader;
    juce::var timeoutMessage;
    juce::StringArray probeURLs;
    std::atomic<juce::uint32> lastBaseURLChange { 0 };
    std::atomic<bool> addTrailingSlash { false };
    std::atomic<int> numAllowedDownloads { 1 };
    std::atomic<int> timeoutMs { 10000 };
    std::atomic<juce::int64> maximumResponseBytes { defaultMaximumResponseBytes };

    juce::ReferenceCountedArray<PendingCallback> pendingCalls;
    PendingCallback::Ptr lastCall;

    struct DownloadEntry
    {
        ScriptingObjects::ScriptDownloadObject::Ptr download;
        const void* caller = nullptr;
    };

    juce::Array<DownloadEntry> downloads;

    // Each running download reads on a thread of its own: a read from a quiet server waits.
    // The web thread starts and reaps them; the destructor ends them.
    class TransferThread;
    juce::OwnedArray<TransferThread> transfers;
    std::atomic<bool> cleanUpRequested { false };

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    std::unique_ptr<WebThread> webThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalServer)
};

} // namespace orvo
