#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace pemra
{

class OrvoLosslessAudioFormat;

/** Extracts the instrument's sample archives (".vr1" and the parts that follow it).

    An archive holds a metadata text, optionally a "header.dat" file and further plain files,
    and the monolith channel files of the sample maps stored as FLAC data. Plain files are
    copied into the target folder; every monolith is decoded and written again as a codec file,
    so that the installed samples stream through the codec readers. The sample-import dialog
    and the expansion installer run the extraction on their background thread and show what
    the archiver reports through its Listener.
*/
class PemraArchiver
{
public:
    /** Receives the archiver's status lines, log lines and errors, on the extraction thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void showStatus (const juce::String& /*message*/)   {}
        virtual void writeLog (const juce::String& /*message*/)     {}
        virtual void reportError (const juce::String& /*message*/)  {}
    };

    /** The markers that structure an archive part file; other values are "Undefined". */
    enum Marker
    {
        BeginMetadata = 0,
        EndMetadata,
        BeginName,
        EndName,
        BeginTime,
        EndTime,
        BeginMonolithLength,
        EndMonolithLength,
        BeginMonolith,
        EndMonolith,
        SplitMonolith,
        ResumeMonolith,
        EndOfArchive,
        BeginHeaderData,
        EndHeaderData,
        BeginExtraFile,
        EndExtraFile,
        numMarkers
    };

    /** What currentMarker holds before any marker was read. */
    static constexpr int noMarkerRead = numMarkers;

    /** The overwrite modes, in the order the import dialog offers them. */
    enum OverwriteMode
    {
        OverwriteIfNewer = 0,
        LeaveExistingFiles,
        ForceOverwrite
    };

    struct ExtractionOptions
    {
        int overwriteMode = OverwriteIfNewer;

        /** Writes the monoliths with normalisation per 1024 samples. */
        bool supportFullDynamics = false;

        /** The first part of the archive. */
        juce::File archiveFile;

        juce::File targetDirectory;

        /** Written while extracting; none of them may be null. */
        double* fileProgress = nullptr;
        double* partProgress = nullptr;
        double* totalProgress = nullptr;

        /** When set, receives the total progress too each time it is written, for a display
            that reads it on another thread (the instrument's loading progress).
        */
        std::atomic<double>* sharedTotalProgress = nullptr;

        /** Walks the archive and opens each monolith's FLAC data without writing targets. */
        bool verifyOnly = false;
    };

    /** What the writing side of the format would need to build an archive. */
    struct CompressData
    {
        juce::File targetFile;
        juce::File optionalHeaderFile;
        juce::Array<juce::File> fileList;
        juce::Array<juce::File> wavetableMapFiles;
        juce::String metadataJSON;
        juce::int64 partSize = 0;
        double* progress = nullptr;
        double* totalProgress = nullptr;
        Listener* listener = nullptr;
    };

    static constexpr int fileBufferSize = 16384;

    /** The longest zero-terminated text (metadata, a name) read from an archive, in bytes. */
    static constexpr int maxTextSize = 1024 * 1024;
    static constexpr int decodeChunkSize = 262144;

    /** The first part's extension; part n is named with ".vr" followed by n. */
    static constexpr const char* firstPartExtension = ".vr1";
    static constexpr const char* partExtensionPrefix = ".vr";
    static constexpr const char* headerFileName = "header.dat";
    static constexpr const char* temporaryFlacName = "TmpFlac.flac";

    static constexpr const char* readErrorMessage = "Read error";
    static constexpr const char* cantReplaceMessage = "Can't replace ";
    static constexpr const char* writeErrorMessage = "File write error for ";
    static constexpr const char* flushErrorMessage = "File write error: Flushing file ";
    static constexpr const char* invalidNameMessage = "Invalid file name in archive: ";
    static constexpr const char* cantCreateTargetMessage = "Can't create target directory";

    /** The thread that runs the extraction is asked between steps whether it should exit; it
        may be null.
    */
    explicit PemraArchiver (juce::Thread* threadToUse = nullptr);
    ~PemraArchiver();

    void setListener (Listener* newListener) noexcept       { listener = newListener; }

    //==============================================================================
    /** Extracts every part of the archive into the target folder; true on success.

        Every file is written to a hidden temporary beside its target first; only when the
        whole archive has been read do they all replace their targets. A cancelled or failed
        extraction leaves the target folder's files as they were, without temporaries. The
        disk therefore needs room for the previous files and the new ones at the same time.
    */
    bool extractSampleData (const ExtractionOptions& options);

    /** Building archives is not part of this system: this writes nothing and reports nothing. */
    void compressSampleData (const CompressData& data);

    //==============================================================================
    /** The archive's metadata parsed as JSON, or a void var when the file does not begin
        with a complete metadata block.
    */
    juce::var readMetadata (const juce::File& archiveFile);

    /** The metadata text at the start of the archive, or an empty text when the file does not
        begin with a metadata block.
    */
    juce::String readMetadataText (const juce::File& archiveFile);

    /** The zero-terminated text at the very start of the file. */
    static juce::String readLeadingText (const juce::File& file);

    //==============================================================================
    /** The name that the extraction log prints for a marker. */
    static juce::String getMarkerName (int marker);

    /** Reads a marker (-1 when the stream holds no further complete marker) and logs it. */
    int readMarker (juce::InputStream& input);

    /** Logs the expected marker, reads one and answers whether it is the expected one. */
    bool expectMarker (juce::InputStream& input, int expectedMarker);

    /** Logs and writes a marker; false without a stream or when the write fails. */
    bool writeMarker (juce::OutputStream* output, int marker);

    /** The part file with the given number (2, 3, ...) beside the first part; logs its name. */
    juce::File getPartFile (const juce::File& archiveFile, int partIndex);

    /** The first part and the parts that follow it (".vr2", ".vr3", ...) up to the first
        one that is missing.
    */
    static juce::Array<juce::File> getExistingPartFiles (const juce::File& archiveFile);

    /** The number of files beside the first part whose names match its name without extension
        followed by a dot and anything.
    */
    static int getNumParts (const juce::File& archiveFile);

    /** Writes all audio of a reader into a FLAC file, in chunks of decodeChunkSize samples. */
    bool createTemporaryFlacFile (juce::AudioFormatReader& reader, const juce::File& flacFile);

    int getCurrentMarker() const noexcept                   { return currentMarker; }

private:
    class PendingFiles;
    struct ExtractionState;

    bool readArchive (ExtractionState& state);
    bool extractPlainFile (ExtractionState& state, juce::int64 numBytes, const juce::File& target);
    bool extractMonolith (ExtractionState& state, const juce::File& target, const juce::String& name);
    bool skipMonolith (ExtractionState& state);
    bool openNextPart (ExtractionState& state);
    bool readLength (juce::InputStream& input, juce::int64& length);
    bool writeMonolithFromFlac (juce::AudioFormatReader& flacReader, const juce::File& target,
                                const juce::String& name, const ExtractionOptions& options);

    bool shouldExit() const;
    void log (const juce::String& message);
    void status (const juce::String& message);
    void error (const juce::String& message);

    Listener* listener = nullptr;
    int currentMarker = noMarkerRead;
    juce::Thread* thread = nullptr;
    std::unique_ptr<OrvoLosslessAudioFormat> codecFormat;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PemraArchiver)
};

} // namespace pemra
