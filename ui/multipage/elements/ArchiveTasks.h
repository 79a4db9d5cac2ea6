#pragma once

#include "ui/multipage/elements/BackgroundTask.h"

namespace orvo::multipage::factory
{

/** Extracts a ZIP archive from a file or an archive asset into the Target folder. Entries that
    would land outside it (absolute names, drive or home prefixes, ".." parts) and links are
    refused, nothing is written through a link already in the target, and each file is written
    beside its place and moved there once complete: a failed or stopped extraction removes the
    files it created and leaves none half-written.
*/
class UnzipTask  : public BackgroundTask
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("UnzipTask"); return id; }

    UnzipTask (Dialog& rootDialog, int width, const juce::var& infoObject);
    juce::String getDescription() const override   { return "Unzip Action"; }

    struct ExtractionOptions
    {
        bool overwrite = true;
        bool skipFirstFolder = false;
        bool decodeFlac = false;
    };

    /** Extracts every entry below the target folder; the job, when given, receives progress,
        its state the log lines and the file log, and its exit request stops the extraction.
        A failure removes what this call created.
    */
    static juce::Result extract (juce::ZipFile& zip, const juce::File& target, const ExtractionOptions& options, WaitJob* job);

    /** The entry's name with "/" separators, cut after its first folder when asked. */
    static juce::String getEntryPath (const juce::String& entryName, bool skipFirstFolder);

    /** True when the relative path stays below the folder it is resolved against. */
    static bool isSafeRelativePath (const juce::String& path);

    /** The longest entry name extracted: the system's longest path. */
    static constexpr int maxEntryNameLength = 4096;

    /** Converts the FLAC file to a WAV file beside it and deletes it when all samples were written. */
    static bool decodeFlac (const juce::File& flacFile);
};

/** Extracts a multi-part sample archive with the codec's extractor, which replaces the files
    of the target folder only once the whole archive was read.
*/
class PemraDecoder  : public BackgroundTask
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("PemraDecoder"); return id; }

    PemraDecoder (Dialog& rootDialog, int width, const juce::var& infoObject);
    juce::String getDescription() const override   { return "PEMRA Decoder"; }
};

/** Writes an embedded asset into the Target folder. */
class CopyAsset  : public BackgroundTask
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("CopyAsset"); return id; }

    CopyAsset (Dialog& rootDialog, int width, const juce::var& infoObject);
    juce::String getDescription() const override   { return "CopyAsset"; }
};

/** Copies a file, or a folder with everything below it, into the Target folder. */
class CopySiblingFile  : public BackgroundTask
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("CopySiblingFile"); return id; }

    CopySiblingFile (Dialog& rootDialog, int width, const juce::var& infoObject);
    juce::String getDescription() const override   { return "CopySiblingFile"; }
};

} // namespace orvo::multipage::factory
