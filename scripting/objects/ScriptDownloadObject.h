#pragma once

#include "language/interpreter/WeakCallbackHolder.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace orvo
{
namespace ScriptingObjects
{

/** The script's "Download" object: one file that the global server fetches on its web thread,
    written to its target as the bytes come in.

    Scripts pause, resume and abort it and read its progress; the web thread starts each
    transfer on a thread of its own, so that a server that goes quiet holds up neither the
    other downloads nor the server's calls. A target that already holds bytes is continued with a range
    request; a server that ignores the range sends the whole file, which replaces them once its
    first bytes arrive. Until the body's first bytes are there the target is not touched: an
    abort or a pause before them leaves it as it was.

    The callback is called (through the script thread pool) with the download as `this` and an
    object with "numDownloaded" and "numTotal" as its argument: when the transfer starts, about
    once a second while it runs, and when it stops for any reason.

    Every flag and counter is atomic: the script thread sets the requests and reads the state
    while the transfer thread does the reverse.
*/
class ScriptDownloadObject  : public ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptDownloadObject>;

    ScriptDownloadObject (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine, const juce::URL& url,
                          const juce::File& target, const juce::var& callback);
    ~ScriptDownloadObject() override;

    juce::Identifier getObjectName() const override;

    /** The object of a script value when it is a download; null otherwise. */
    static ScriptDownloadObject* getDownloadOf (const juce::var& value);

    //==============================================================================
    /** Asks the web thread to give the download up; true when it was running. A download that
        has not started is marked too, and will not start.
    */
    bool abort() noexcept;

    /** Pauses a running download; false when it does not run. */
    bool stop() noexcept;

    /** Asks a paused or waiting download to go on; false when it runs, has finished or was
        aborted.
    */
    bool resume() noexcept;

    juce::String getStatusText() const;

    bool isRunning() const noexcept             { return running.load(); }
    bool isFinished() const noexcept            { return finished.load(); }
    bool isAborted() const noexcept             { return aborted.load(); }
    bool isPaused() const noexcept              { return paused.load(); }

    /** Bytes present when the transfer started plus the length the server announced. */
    double getDownloadSize() const noexcept;
    double getNumBytesDownloaded() const noexcept;

    /** The share of the file that the target holds, 0 to 1: 1 once finished, 0 while the
        server has not said how long the file is.
    */
    double getProgress() const noexcept;

    /** Bytes per second while running, else 0. */
    int getDownloadSpeed() const noexcept;

    /** The address without its GET parameters. */
    juce::String getFullURL() const             { return url.toString (false); }
    const juce::URL& getURL() const noexcept    { return url; }
    const juce::File& getTargetFile() const noexcept { return target; }

    /** The callback is called no more, and a call being handed over now is waited for: the
        script that made the download is going away.
    */
    void dropCallback();

    //==============================================================================
    // Called by the server's web thread, which hands each transfer to a thread of its own.

    /** Neither transferring nor done, not paused (or asked to resume) and not asked to abort. */
    bool wantsToStart() const noexcept;

    /** True from beginTransfer() until runTransfer() has returned. */
    bool isTransferring() const noexcept        { return transferring.load(); }

    /** Marks the download as taking a slot, before runTransfer() is called on its own thread,
        or frees the slot again when no thread could be started.
    */
    void setTransferring (bool isTaken) noexcept  { transferring.store (isTaken); }

    /** Connects, opens the target and moves the file over until it ends, is paused or is
        aborted. It blocks while the server is quiet: stop(), abort() and cancelTransfer()
        break off the wait from other threads.
    */
    void runTransfer (const juce::String& extraHeaders, int timeoutMs);

    /** Marks a download that was asked to abort before it started; true when it did. */
    bool handleAbortWhileIdle();

    /** Breaks off the transfer for good without a state change, as when the server goes away;
        runTransfer() then returns soon.
    */
    void cancelTransfer();

    /** The largest read from the connection. */
    static constexpr int chunkSize = 65536;

private:
    void startTransfer (const juce::String& extraHeaders, int timeoutMs);
    bool transferNextChunk();

    /** Opens the target for the body's first bytes, emptied unless the transfer continues the
        bytes present; false, with the transfer ended, when it fails or a request came first.
    */
    bool openTarget();

    /** Flushes and closes the target; false when the disk did not take all of its bytes. */
    bool closeTarget();
    void closeTransfer();
    void cancelConnection();
    void endTransfer();
    void countBytes (juce::int64 numBytes);
    void sendStateToCallback();

    const juce::URL url;
    const juce::File target;
    juce::WeakReference<OrvoJavascriptEngine> engine;

    juce::CriticalSection callbackLock;
    WeakCallbackHolder callback;
    bool callbackDropped = false;

    std::atomic<bool> paused { false }, resumeRequested { false }, running { false }, finished { false },
                      aborted { false }, abortRequested { false }, stopRequested { false },
                      transferring { false }, closing { false };

    std::atomic<juce::int64> resumeOffset { 0 }, bytesDownloaded { 0 }, totalLength { 0 };
    std::atomic<juce::int64> bytesLastSecond { 0 }, bytesThisSecond { 0 };
    juce::uint32 lastSpeedMove = 0;

    // The transfer thread's alone, but for the connection's cancel(), which other threads
    // reach under the lock; the connection is deleted only after it has been taken from there.
    juce::CriticalSection connectionLock;
    juce::WebInputStream* connection = nullptr;
    std::unique_ptr<juce::WebInputStream> stream;
    std::unique_ptr<juce::FileOutputStream> output;
    juce::HeapBlock<char> buffer;
    int readSize = chunkSize;
    bool continuing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptDownloadObject)
};

} // namespace ScriptingObjects
} // namespace orvo
