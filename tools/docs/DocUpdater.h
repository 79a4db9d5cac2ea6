#pragma once

#include "tools/docs/MarkdownContentProcessor.h"

#include <atomic>

namespace orvo
{

/** Keeps the cached documentation of a holder up to date with the documentation server.

    In its update mode (fast mode) it starts at once on a background thread: it checks that the
    internet can be reached at all, fetches the server's "cache/hash.json", downloads the caches
    whose hashes changed (or that are missing), tests that they expand, and rebuilds the holder.
    Every request goes through DocumentationNetwork. The interactive dialog with its actions is
    not built: an updater made without fast mode does nothing.
*/
class DocUpdater  : public MarkdownContentProcessor,
                    private juce::Thread
{
public:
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

private:
    void run() override;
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
    double progressValue = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DocUpdater)
};

} // namespace orvo
