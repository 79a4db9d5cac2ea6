#pragma once

#include "engine/markdown/DatabaseCrawler.h"
#include "engine/markdown/MarkdownContentProcessor.h"

#include <atomic>

namespace orvo
{

/** Keeps the cached documentation of a holder up to date with the documentation server.

    In its update mode (fast mode) it starts at once on a background thread: it checks that the
    internet can be reached at all, fetches the server's "cache/hash.json", downloads the caches
    whose hashes changed (or that are missing), tests that they expand, and rebuilds the holder.
    Every request goes through DocumentationNetwork.

    Made without fast mode it waits for a chosen action (startJob() is the dialog's OK button):
    rebuild the local caches from the markdown folder, update them from the server, or export
    the documentation as HTML. Its status line and the windows it would show at the end are
    reported through onStatus and onResultWindow on the message thread; the window that hosts
    it decides how to show them.
*/
class DocUpdater  : public MarkdownContentProcessor,
                    private DatabaseCrawler::Logger,
                    private juce::Thread
{
public:
    /** The choices of the "action" box, in their order. */
    enum Action
    {
        updateLocalCache = 0,
        updateFromServerAction,
        createLocalHtml,
        createSnippets
    };

    /** Result codes; they are bits: 4 the hashes arrived, 6 or 5 a cache was downloaded,
        8 a download was corrupt (or, alone, no server), 24 the job was stopped.
    */
    enum ResultCode
    {
        upToDate = 4,
        updatedImages = 5,
        updatedContent = 6,
        updatedBoth = 7,
        cantConnect = 8,
        imagesCorrupt = 13,
        contentCorrupt = 14,
        aborted = 24
    };

    /** Registers with the holder and, in fast mode, starts the job. */
    DocUpdater (MarkdownDatabaseHolder& holder, bool fastMode, bool editingEnabled);

    /** Stops the job (waiting up to 6000 ms) and unregisters from the holder. */
    ~DocUpdater() override;

    /** A fast-mode updater with editing off, as a holder makes when its address changes. */
    static std::unique_ptr<DocUpdater> checkForUpdates (MarkdownDatabaseHolder& holder);

    /** The text of a result code; empty for codes without one. */
    static juce::String getResultMessage (int code);

    int getResult() const noexcept                  { return result.load(); }
    bool isFastMode() const noexcept                { return fastMode; }

    /** True once the job has ended (or never started). */
    bool isFinished() const                         { return ! isThreadRunning(); }

    /** The probe addresses: three public sites, each tried twice in turn. */
    static juce::StringArray getConnectivityProbeAddresses();

    //==============================================================================
    /** The texts of the "action" box, one per Action. */
    static juce::StringArray getActionNames();

    /** Set before startJob(); -1 is no choice, which does no work. */
    void setAction (int newAction)                              { action = newAction; }
    void setBaseURL (const juce::String& url)                   { baseURL = url; }
    void setTargetDirectory (const juce::File& folder)          { targetDirectory = folder; }

    /** Runs the chosen action on the background thread (nothing in fast mode, which runs at once). */
    void startJob();

    /** Asks the job to stop between its steps (the dialog's Cancel). */
    void cancelJob()                                            { signalThreadShouldExit(); }

    /** The last status text of the job. */
    juce::String getStatusMessage() const;

    /** Each status text, on the message thread. */
    std::function<void (const juce::String&)> onStatus;

    /** A window the finished job would show: its title, text and icon type (0 information,
        3 error); on the message thread, never in fast mode.
    */
    std::function<void (const juce::String& title, const juce::String& text, int iconType)> onResultWindow;

    double getProgress() const noexcept                         { return progressValue.load(); }

private:
    void run() override;
    void runAction();
    void rebuildLocalCache();
    void createLocalHtmlFiles();
    void showStatusMessage (const juce::String& message);
    void logMessage (const juce::String& message) override      { showStatusMessage (message); }

    /** What the dialog shows once the job has ended; on the message thread. */
    void threadFinished();
    void updateFromServer();
    /** Downloads a cache into its staged file beside the cache and tests that it expands; the
        cache itself is replaced only once every download of the update passed.
    */
    void downloadAndTestFile (const juce::String& fileName);
    static juce::File getStagedFile (const juce::File& cache);

    const bool fastMode;
    const bool editingEnabled;
    MarkdownDatabaseHolder& holder;
    std::atomic<int> result { 0 };

    // Set while a network call runs; such calls do not look at stop requests, and the thread
    // is never killed inside one.
    std::atomic<bool> inNetworkCall { false };
    // Written by the job, read by the dialog on its own thread.
    std::atomic<double> progressValue { 0.0 };

    std::atomic<int> action { -1 };
    juce::String baseURL;
    juce::File targetDirectory;
    std::unique_ptr<DatabaseCrawler> crawler;

    juce::CriticalSection statusLock;
    juce::String statusMessage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DocUpdater)
};

} // namespace orvo
