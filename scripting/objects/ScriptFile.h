#pragma once

#include "engine/foundation/events/OrvoEvent.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <new>

namespace orvo
{

class OrvoMidiSequence;
namespace ScriptingObjects
{

/** The script's "File" object: one juce::File that scripts read, write, move and search, with
    two background jobs of their own (a content hash and a ZIP extraction).

    The file-system object, other file objects and the Engine hand these out; every call that
    yields a file makes a new object. Each method touches the disk on the calling script
    thread, so none may run from a MIDI callback on the audio thread: there every method
    raises a script error instead. Refusals that the methods only report are kept as the last
    report, read by tests and the debugger.
*/
class ScriptFile  : public ConstScriptingObject
{
public:
    //==============================================================================
    /** Computes the SHA-256 of one file on its own thread, so that scripts can poll the
        progress of a large file. Its counters are written here and read by the script thread.
    */
    class HashThread  : public juce::Thread
    {
    public:
        /** An input stream over another that counts what it reads into the thread's progress
            and that ends as soon as the thread is asked to stop.
        */
        class ProgressInputStream  : public juce::InputStream
        {
        public:
            ProgressInputStream (juce::InputStream& source, HashThread& owner);

            juce::int64 getTotalLength() override           { return inner.getTotalLength(); }
            juce::int64 getPosition() override              { return inner.getPosition(); }
            bool setPosition (juce::int64 pos) override     { return inner.setPosition (pos); }
            bool isExhausted() override;
            int read (void* destBuffer, int maxBytesToRead) override;

            /** The progress is stored every time this many bytes have been read. */
            static constexpr juce::int64 updateInterval = 1048576;

        private:
            juce::InputStream& inner;
            HashThread& thread;
            juce::int64 bytesSinceUpdate = 0;
        };

        explicit HashThread (const juce::File& fileToHash);
        ~HashThread() override;

        void run() override;

        bool isFinished() const noexcept                    { return finished.load(); }
        juce::int64 getBytesProcessed() const noexcept      { return bytesProcessed.load(); }
        juce::int64 getTotalBytes() const noexcept          { return totalBytes; }

        /** The hash (lower-case hexadecimal) and the error; both empty until finished. */
        juce::String getHash() const                        { return isFinished() ? hash : juce::String(); }
        juce::String getError() const                       { return isFinished() ? error : juce::String(); }

        /** The read buffer in front of the progress stream. */
        static constexpr int bufferSize = 1048576;

    private:
        const juce::File file;
        const juce::int64 totalBytes;
        std::atomic<juce::int64> bytesProcessed { 0 };
        std::atomic<bool> finished { false };
        juce::String hash, error;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HashThread)
    };

    //==============================================================================
    /** Extracts a ZIP archive into a folder on its own thread: either any archive (plain
        mode) or, in bank mode, a preset bank whose whole layout is checked before anything
        is written. The counters, the flag and the error are written here and read by the
        script thread; the error is written before the flag.
    */
    class ZipExtractionThread  : public juce::Thread
    {
    public:
        /** Limits of a preset bank. */
        static constexpr int maxBankEntries = 258;
        static constexpr juce::int64 maxBankEntrySize = 0x200000;
        static constexpr juce::int64 maxBankSize = 0x2000000;
        static constexpr int maxCoverSize = 1024;
        static constexpr int bankReadChunk = 8192;

        ZipExtractionThread (const juce::File& archive, const juce::File& targetDirectory,
                             bool overwrite, bool bankMode);
        ~ZipExtractionThread() override;

        void run() override;

        int getNumEntries() const noexcept          { return numEntries.load(); }
        int getProgress() const noexcept            { return progress.load(); }
        bool isFinished() const noexcept            { return finished.load(); }

        /** The reason the extraction stopped early; empty before it has finished. */
        juce::String getError() const               { return isFinished() ? error : juce::String(); }

        /** The whole extraction of an opened archive: the error text, empty on success. The
            counters are advanced as entries are done; shouldStop is asked before each entry.
            Used by the thread and by the fuzz target of the bank checks.
        */
        static juce::String extract (juce::ZipFile& zip, const juce::File& targetDirectory, bool overwrite,
                                     bool bankMode, const std::function<bool()>& shouldStop,
                                     std::atomic<int>& entriesDone);

        /** Extracts one entry as juce::ZipFile does, refusing names longer than any path the
            system can create (JUCE's check that an entry stays inside the target recurses once
            per path part and overflows the stack on a name of thousands of parts) and names that
            are absolute, start at a drive or the home folder, or hold a ".." part. An overwritten
            file is replaced only once its entry is complete.
        */
        static juce::Result uncompressEntry (juce::ZipFile& zip, int index, const juce::File& targetDirectory, bool overwrite,
                                             const std::function<bool()>& shouldStop = nullptr,
                                             std::atomic<double>* entryProgress = nullptr);

        /** A file entry is copied in chunks of this size; shouldStop is asked before each. */
        static constexpr int copyChunkSize = 1048576;

        /** The error of an extraction stopped by a cancel. */
        static constexpr const char* cancelledError = "ZIP extraction cancelled";

        /** The longest entry name extracted and the longest link target (the system's longest path). */
        static constexpr int maxEntryNameLength = 4096;

        /** Checks every entry of an archive against the preset-bank layout; the error text,
            empty when the archive is a valid bank.
        */
        static juce::String checkBankLayout (const juce::ZipFile& zip);

        /** Checks the bytes of a bank's cover; the error text, empty for a valid cover. */
        static juce::String checkBankCover (const juce::MemoryBlock& data);

    private:
        const juce::File archive, target;
        const bool overwriteFiles, bank;
        std::atomic<int> numEntries { 0 }, progress { 0 };
        std::atomic<bool> finished { false };
        juce::String error;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZipExtractionThread)
    };

    //==============================================================================
    /** The engine is the one whose functions the file's callbacks call; the files this one
        hands out get it too.
    */
    ScriptFile (ScriptEngineOwner* owner, const juce::File& fileToUse, OrvoJavascriptEngine* engine = nullptr);
    ~ScriptFile() override;

    /** A MIDI callback may drop the last reference (a reg given another value): the object is
        then neither destroyed nor freed on the audio thread, where its jobs would be waited
        for and its memory freed, but handed to a thread that destroys it soon after.
    */
    void operator delete (ScriptFile* p, std::destroying_delete_t);

    /** Whether file objects handed off by the audio thread still wait to be destroyed. */
    static bool hasObjectsWaitingForDestruction() noexcept;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override              { return true; }

    /** The debugger shows the full path. */
    juce::String getDebugValue() const override     { return f.getFullPathName(); }

    /** A double-click in the debugger reveals the file in the system's file browser. */
    void doubleClickCallback (const juce::MouseEvent&, juce::Component*) override     { f.revealToUser(); }

    const juce::File& getFile() const noexcept      { return f; }
    OrvoJavascriptEngine* getEngine() const noexcept { return engine.get(); }

    /** The file of a value that holds a file object, or null. */
    static const juce::File* getFileOf (const juce::var& value);

    /** The text of the last refusal that a method only reported; empty when none. */
    juce::String getLastReport() const              { return lastReport; }

    //==============================================================================
    /** How toString() writes the file. */
    enum Format
    {
        FullPath = 0,
        NoExtension,
        OnlyExtension,
        Filename
    };

    juce::String toString (int formatType) const;

    bool copy (const juce::var& target) const;
    bool copyDirectory (const juce::var& target) const;
    bool deleteFileOrDirectory() const;
    bool move (const juce::var& target);
    bool rename (const juce::String& newName);
    bool isChildOf (const juce::var& other, bool checkSubdirectories) const;
    bool isSameFileAs (const juce::var& other) const;
    bool hasWriteAccess() const;

    juce::String getRelativePathFrom (const juce::var& other);
    juce::File getRedirectedFolder();
    juce::String toReferenceString (const juce::String& folderType);

    //==============================================================================
    juce::String loadAsString() const;
    juce::var loadAsObject();
    bool writeString (const juce::String& text) const;
    bool writeObject (const juce::var& jsonData) const;
    juce::String loadAsBase64String() const;
    bool writeFromBase64String (const juce::String& base64String) const;
    bool writeEncryptedObject (const juce::var& jsonData, const juce::String& key) const;
    juce::var loadEncryptedObject (const juce::String& key) const;
    juce::var loadFromXmlFile() const;
    bool writeAsXmlFile (const juce::var& jsonData, const juce::String& tagName) const;

    /** The audio of the file as an array of channel buffers, read through the audio-file
        pool's guarded reader; undefined when it is no audio file the pool reads.
    */
    juce::var loadAsAudioFile() const;

    /** What the guarded reader gives besides the audio: the sample rate and the file's
        metadata values; undefined when it is no audio file.
    */
    juce::var loadAudioMetadata() const;

    /** Writes a buffer or an array of channel buffers in the format of the file's extension
        (WAV for others) at the sample rate and bit depth.
    */
    bool writeAudioFile (const juce::var& audioData, double sampleRate, int bitDepth) const;

    /** The time signature of the MIDI file in its JSON form; undefined for no MIDI file. */
    juce::var loadMidiMetadata() const;

    /** Reads the MIDI file (through JUCE's reader) and gives one track of it as an object with
        "TimeSignature" (as loadMidiMetadata() gives it) and "Events": the track's note pairs,
        controllers and pitch bends as message objects, timestamps in ticks (960 per quarter).
        The zero-based index counts the tracks the import keeps (a track of meta events only
        is left out). Undefined for no MIDI file, a track it does not have, or when no message
        objects can be made.
    */
    juce::var loadAsMidiFile (int trackIndex) const;

    /** Writes the message objects of the list (timestamps in ticks) as a one-track MIDI file
        with the time signature of the metadata ("NumBars", "Nominator", "Denominator", and
        "Tempo", 120 when missing); false when the list is no array, the signature is not
        valid or the file could not be written.
    */
    bool writeMidiFile (const juce::var& eventList, const juce::var& metadata) const;

    /** Turns events into script message objects and back; the message objects belong to the
        API area, above this one, which installs them when it is linked in.
    */
    struct EventObjectConverter
    {
        juce::var (*toObject) (ScriptEngineOwner* owner, const OrvoEvent& e) = nullptr;
        bool (*fromObject) (const juce::var& object, OrvoEvent& result) = nullptr;
    };

    static void setEventObjectConverter (EventObjectConverter converter) noexcept;

    /** The SHA-256 of the whole file as hexadecimal; 64 zeros when it cannot be opened. */
    juce::String getHash() const;

    //==============================================================================
    /** Starts the hash thread when the file exists and no hash job runs. */
    bool startHash();
    void cancelHash();
    double getHashProgress() const;
    bool isHashFinished() const;
    juce::String getHashResult() const;
    juce::String getHashError() const;

    int getNumZippedItems() const;

    /** Plain extraction into the target (a file object or an absolute path), creating it
        when missing; false while an extraction runs or without a target.
    */
    bool startZipExtraction (const juce::var& targetDirectory, bool overwrite);
    bool startLumoBankExtraction (const juce::var& targetDirectory);
    void cancelZipExtraction();
    double getZipExtractionProgress() const;
    bool isZipExtractionFinished() const;
    juce::String getZipExtractionError() const;

    /** Extracts the archive into the target (a file object or an absolute path) on the
        sample-loading thread once the voices are killed, reporting a copy of its status
        object to the callback before, during and after. False when nothing was started.
    */
    bool extractZipFile (const juce::var& targetDirectory, bool overwrite, const juce::var& callback);

    /** Entries above this size are large: no report is sent before them. */
    static constexpr juce::int64 largeEntrySize = 209715200;

    /** Archives with this many entries or more get no report per entry. */
    static constexpr int maxEntriesForReports = 500;

    /** How often the progress inside a large entry is reported. */
    static constexpr int partProgressIntervalMs = 200;

    /** The whole extraction's progress while an entry is part done: the finished bytes before
        it and the entry's done share of its own size, over the archive's total (0 when empty).
    */
    static double getPartProgress (juce::int64 entrySize, double entryFraction, juce::int64 bytesBefore,
                                   juce::int64 totalSize) noexcept;

    /** A message-thread timer that runs its function: the extraction reports the progress
        inside a large entry with it.
    */
    class PartUpdater  : public juce::Timer
    {
    public:
        explicit PartUpdater (std::function<void()> f) : function (std::move (f)) {}
        ~PartUpdater() override     { stopTimer(); }

        void timerCallback() override
        {
            if (function)
                function();
        }

    private:
        std::function<void()> function;

        JUCE_DECLARE_NON_COPYABLE (PartUpdater)
    };

    /** The cancelling methods wait for a job's thread to end (never killing it): the jobs ask
        for a stop at least once per chunk they read, so the wait is short.
    */
    static constexpr int stopTimeoutMs = -1;

    /** The largest archive that the bank extraction accepts. */
    static constexpr juce::int64 maxBankArchiveSize = 0x2000000;

private:
    /** A refusal that the Part only reports: kept, not thrown. */
    void report (const juce::String& message)       { lastReport = message; }

    /** Reads the file and fills the sequence when it holds MIDI; false otherwise. */
    bool readMidiSequence (OrvoMidiSequence& sequence) const;

    juce::File f;
    juce::WeakReference<OrvoJavascriptEngine> engine;
    std::unique_ptr<HashThread> hashThread;
    std::unique_ptr<ZipExtractionThread> extractionThread;
    juce::String lastReport;

    /** The link of the list of objects waiting for destruction. */
    ScriptFile* nextToDestroy = nullptr;
    friend class ScriptFileReaper;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptFile)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptFile)
};

} // namespace ScriptingObjects
} // namespace orvo
