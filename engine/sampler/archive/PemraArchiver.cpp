#include "engine/sampler/archive/PemraArchiver.h"

#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/foundation/helpers/AudioFileReading.h"
#include "engine/foundation/helpers/JsonReader.h"
#include "engine/sampler/codec/OrvoLosslessAudioFormat.h"

namespace pemra
{

namespace
{
    constexpr int fixedCycleLength = 1024;
    constexpr int normalisationThreshold = 4;
    constexpr int wholeBlockWidthLimit = 4;
    constexpr int fullDynamicsNormalisationMode = 2;

    /** Reads a zero-terminated text of the archive. The bytes come from outside: text that is
        not valid UTF-8 reads as empty, because JUCE's strings take their bytes on trust and
        walked past invalid ones (a name then fails as an invalid file name). So does a text
        longer than the limit, which would otherwise take a file of any size into memory.
    */
    juce::String readText (juce::InputStream& input)
    {
        juce::MemoryOutputStream bytes;

        while (! input.isExhausted())
        {
            const auto c = input.readByte();

            if (c == 0)
                break;

            if ((int) bytes.getDataSize() >= PemraArchiver::maxTextSize)
                return {};

            bytes.writeByte (c);
        }

        const auto* data = static_cast<const char*> (bytes.getData());
        const auto size = (int) bytes.getDataSize();

        if (! juce::CharPointer_UTF8::isValidString (data, size))
            return {};

        return juce::String::fromUTF8 (data, size);
    }

    /** Copies exactly numBytes from the input over the file; false, with the old file kept,
        when anything is short or fails.
    */
    bool copyIntoFile (juce::InputStream& input, juce::int64 numBytes, const juce::File& target)
    {
        // A negative count would copy the rest of the part; a count beyond it is a short copy.
        if (numBytes < 0 || numBytes > input.getTotalLength() - input.getPosition())
            return false;

        return orvo::AtomicFileWriter::write (target, [&input, numBytes] (juce::OutputStream& out)
        {
            return out.writeFromInputStream (input, numBytes) == numBytes;
        }).wasOk();
    }

    /** True for names that stay inside the target folder once resolved. */
    bool isInsideFolder (const juce::File& folder, const juce::String& relativeName)
    {
        if (relativeName.isEmpty() || juce::File::isAbsolutePath (relativeName))
            return false;

        // A path comparison, not File::isAChildOf: that recurses once per folder level, and a
        // name made of thousands of levels overflowed the stack.
        const auto resolved = folder.getChildFile (relativeName).getFullPathName();
        return resolved.startsWith (folder.getFullPathName() + juce::File::getSeparatorString());
    }

    /** Reads a little-endian 64-bit length; false when the stream ends first. */
    bool readRawLength (juce::InputStream& input, juce::int64& length)
    {
        char bytes[8];

        if (input.read (bytes, 8) != 8)
            return false;

        length = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes);
        return true;
    }
}

//==============================================================================
/** The files of one extraction. Each is written to a hidden temporary beside its target;
    commit() then moves all of them into place, or none: an archive read half-way must not
    leave a sample set made of two versions. Temporaries that were not committed are deleted
    with this object.
*/
class PemraArchiver::PendingFiles
{
public:
    PendingFiles() = default;

    /** The name a previous file has while it is kept aside. */
    static juce::File getAsideFile (const juce::File& target)
    {
        return target.getSiblingFile ("." + target.getFileName() + ".previous");
    }

    /** An extraction that ended between moving a previous file aside and moving its
        replacement in (the program was stopped) left that file only under its hidden name: it
        takes its place again before anything is decided about the target.
    */
    static void restoreInterruptedReplacement (const juce::File& target)
    {
        const auto aside = getAsideFile (target);

        if (aside.existsAsFile() && ! target.exists() && ! target.isSymbolicLink())
            moveToFreeName (aside, target);
    }

    /** A new hidden file beside the target, to write the target's new content into. */
    juce::File add (const juce::File& target)
    {
        entries.push_back ({ target, std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile), {}, false });
        return entries.back().temporary->getFile();
    }

    /** Moves every temporary over its target. When one can't be moved, the ones already moved
        go back and the previous files return; answers that target then, else an empty file.
    */
    juce::File commit()
    {
        for (auto& e : entries)
        {
            if (e.target.isDirectory())
                return rollBack (e.target);

            // The previous file is kept aside until every new one is in place.
            if (e.target.existsAsFile())
            {
                const auto aside = getAsideFile (e.target).getNonexistentSibling (false);

                if (! moveToFreeName (e.target, aside))
                    return rollBack (e.target);

                e.previous = aside;
            }

            if (! moveToFreeName (e.temporary->getFile(), e.target))
                return rollBack (e.target);

            e.installed = true;
        }

        for (auto& e : entries)
            if (e.previous != juce::File())
                e.previous.deleteFile();

        entries.clear();
        return {};
    }

private:
    struct Entry
    {
        juce::File target;
        std::unique_ptr<juce::TemporaryFile> temporary;
        juce::File previous;
        bool installed = false;
    };

    /** Never replaces: juce::File::moveFileTo() deletes an existing target first. */
    static bool moveToFreeName (const juce::File& source, const juce::File& target)
    {
        return source.exists() && ! target.exists() && source.moveFileTo (target);
    }

    juce::File rollBack (const juce::File& failedTarget)
    {
        // Backwards, so that a target named twice gets its first previous file back last.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        {
            if (it->installed && moveToFreeName (it->target, it->temporary->getFile()))
                it->installed = false;

            // A previous file that can't come back stays under its hidden name, never deleted.
            if (! it->installed && it->previous != juce::File() && moveToFreeName (it->previous, it->target))
                it->previous = juce::File();
        }

        return failedTarget;
    }

    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (PendingFiles)
};

//==============================================================================
/** What one extraction carries from step to step. */
struct PemraArchiver::ExtractionState
{
    const ExtractionOptions& options;
    std::unique_ptr<juce::FileInputStream> input;
    int partIndex = 1;
    int numParts = 1;
    PendingFiles pending {};
};

//==============================================================================
PemraArchiver::PemraArchiver (juce::Thread* threadToUse)
    : thread (threadToUse)
{
}

PemraArchiver::~PemraArchiver() = default;

//==============================================================================
bool PemraArchiver::shouldExit() const
{
    return thread != nullptr && thread->threadShouldExit();
}

void PemraArchiver::log (const juce::String& message)
{
    if (listener != nullptr)
        listener->writeLog (message);
}

void PemraArchiver::status (const juce::String& message)
{
    if (listener != nullptr)
        listener->showStatus (message);
}

void PemraArchiver::error (const juce::String& message)
{
    if (listener != nullptr)
        listener->reportError (message);
}

//==============================================================================
juce::String PemraArchiver::getMarkerName (int marker)
{
    static const char* const names[] =
    {
        "BeginMetadata", "EndMetadata", "BeginName", "EndName", "BeginTime", "EndTime",
        "BeginMonolithLength", "EndMonolithLength", "BeginMonolith", "EndMonolith",
        "SplitMonolith", "ResumeMonolith", "EndOfArchive"
    };

    if (juce::isPositiveAndBelow (marker, (int) juce::numElementsInArray (names)))
        return names[marker];

    return "Undefined";
}

int PemraArchiver::readMarker (juce::InputStream& input)
{
    // A stream that ends inside a marker must not read as marker 0, which would look like
    // the start of a metadata block.
    char bytes[4];
    const auto marker = input.read (bytes, 4) == 4 ? (int) juce::ByteOrder::littleEndianInt (bytes) : -1;

    log ("    R " + getMarkerName (marker));
    return marker;
}

bool PemraArchiver::expectMarker (juce::InputStream& input, int expectedMarker)
{
    log ("    R " + getMarkerName (expectedMarker));

    char bytes[4];

    if (input.read (bytes, 4) != 4)
        return false;

    return (int) juce::ByteOrder::littleEndianInt (bytes) == expectedMarker;
}

bool PemraArchiver::writeMarker (juce::OutputStream* output, int marker)
{
    log ("    W " + getMarkerName (marker));

    if (output == nullptr)
        return false;

    return output->writeInt (marker);
}

bool PemraArchiver::readLength (juce::InputStream& input, juce::int64& length)
{
    if (! readRawLength (input, length))
        return false;

    // A negative length would make the stream copies read to the end of the part.
    const auto remaining = input.getTotalLength() - input.getPosition();
    return length >= 0 && length <= remaining;
}

//==============================================================================
juce::File PemraArchiver::getPartFile (const juce::File& archiveFile, int partIndex)
{
    auto f = archiveFile.getSiblingFile (archiveFile.getFileNameWithoutExtension()
                                         + partExtensionPrefix + juce::String (partIndex));
    log ("New Part " + f.getFileName());
    return f;
}

juce::Array<juce::File> PemraArchiver::getExistingPartFiles (const juce::File& archiveFile)
{
    juce::Array<juce::File> parts;

    for (auto f = archiveFile; f.existsAsFile();
         f = archiveFile.getSiblingFile (archiveFile.getFileNameWithoutExtension() + partExtensionPrefix + juce::String (parts.size() + 1)))
        parts.add (f);

    return parts;
}

int PemraArchiver::getNumParts (const juce::File& archiveFile)
{
    const auto pattern = archiveFile.getFileNameWithoutExtension() + ".*";
    return archiveFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, pattern);
}

bool PemraArchiver::openNextPart (ExtractionState& state)
{
    ++state.partIndex;
    state.input.reset();

    auto next = std::make_unique<juce::FileInputStream> (getPartFile (state.options.archiveFile, state.partIndex));

    if (! next->openedOk())
        return false;

    state.input = std::move (next);
    return true;
}

//==============================================================================
juce::var PemraArchiver::readMetadata (const juce::File& archiveFile)
{
    juce::FileInputStream input (archiveFile);

    if (! input.openedOk() || readMarker (input) != BeginMetadata)
        return {};

    const auto text = readText (input);
    auto metadata = orvo::JsonReader::parse (text);

    if (readMarker (input) != EndMetadata)
        return {};

    return metadata;
}

juce::String PemraArchiver::readMetadataText (const juce::File& archiveFile)
{
    juce::FileInputStream input (archiveFile);

    if (! input.openedOk() || readMarker (input) != BeginMetadata)
        return {};

    return readText (input);
}

juce::String PemraArchiver::readLeadingText (const juce::File& file)
{
    juce::FileInputStream input (file);

    if (! input.openedOk())
        return {};

    return readText (input);
}

//==============================================================================
void PemraArchiver::compressSampleData (const CompressData&)
{
}

bool PemraArchiver::createTemporaryFlacFile (juce::AudioFormatReader& reader, const juce::File& flacFile)
{
    juce::FlacAudioFormat flac;
    auto out = std::make_unique<juce::FileOutputStream> (flacFile, fileBufferSize);

    if (! out->openedOk() || ! out->truncate().wasOk())
        return false;

    const auto bitDepth = reader.bitsPerSample == 24 ? 24 : 16;
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (out.get(), reader.sampleRate,
                                                                           reader.numChannels, bitDepth, {}, 0));
    if (writer == nullptr)
        return false;

    out.release();

    juce::AudioBuffer<float> buffer ((int) reader.numChannels, decodeChunkSize);

    for (juce::int64 pos = 0; pos < reader.lengthInSamples; pos += decodeChunkSize)
    {
        const auto numThisTime = (int) juce::jmin ((juce::int64) decodeChunkSize, reader.lengthInSamples - pos);
        reader.read (&buffer, 0, numThisTime, pos, true, true);

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, numThisTime))
        {
            error ("Error at writing from temp buffer at position " + juce::String (pos)
                   + ", chunk-length: " + juce::String (numThisTime));
            return false;
        }
    }

    return true;
}

//==============================================================================
bool PemraArchiver::extractPlainFile (ExtractionState& state, juce::int64 numBytes, const juce::File& target)
{
    PendingFiles::restoreInterruptedReplacement (target);

    if (! target.getParentDirectory().isDirectory())
        target.getParentDirectory().createDirectory();

    if (! copyIntoFile (*state.input, numBytes, state.pending.add (target)))
    {
        error (cantReplaceMessage + target.getFullPathName());
        return false;
    }

    return true;
}

bool PemraArchiver::extractSampleData (const ExtractionOptions& options)
{
    jassert (options.fileProgress != nullptr && options.partProgress != nullptr && options.totalProgress != nullptr);

    const auto& target = options.targetDirectory;

    if (! target.isDirectory() && ! target.createDirectory().wasOk())
        status (cantCreateTargetMessage);

    ExtractionState state { options, std::make_unique<juce::FileInputStream> (options.archiveFile) };
    state.numParts = juce::jmax (1, getNumParts (options.archiveFile));

    if (! state.input->openedOk())
    {
        error (readErrorMessage);
        return false;
    }

    // The target folder changes only once the whole archive has been read; the temporaries
    // of a read that stopped early go with the state.
    if (! readArchive (state) || shouldExit())
        return false;

    const auto notReplaced = state.pending.commit();

    if (notReplaced != juce::File())
    {
        error (cantReplaceMessage + notReplaced.getFullPathName());
        return false;
    }

    return true;
}

bool PemraArchiver::readArchive (ExtractionState& state)
{
    const auto& options = state.options;
    const auto& target = options.targetDirectory;
    auto& firstPart = *state.input;

    // Metadata
    if (! expectMarker (firstPart, BeginMetadata))
    {
        error (readErrorMessage);
        return false;
    }

    const auto metadata = readText (firstPart);

    if (! expectMarker (firstPart, EndMetadata))
    {
        error (readErrorMessage);
        return false;
    }

    log (metadata);
    currentMarker = readMarker (firstPart);

    // Header file
    if (currentMarker == BeginHeaderData)
    {
        log ("    Read Header file");
        juce::int64 length = 0;

        if (! readRawLength (firstPart, length))
        {
            error (readErrorMessage);
            return false;
        }

        log (juce::String (length) + " bytes");

        if (! extractPlainFile (state, length, target.getChildFile (headerFileName)))
            return false;

        if (! expectMarker (firstPart, EndHeaderData))
        {
            error (readErrorMessage);
            return false;
        }

        currentMarker = readMarker (firstPart);
    }

    // Extra files
    while (currentMarker == BeginExtraFile)
    {
        log ("    Read Additional file");
        juce::int64 length = 0;

        if (! readRawLength (firstPart, length))
        {
            error (readErrorMessage);
            return false;
        }

        log (juce::String (length) + " bytes");
        const auto name = readText (firstPart);

        if (! isInsideFolder (target, name))
        {
            error (invalidNameMessage + name);
            return false;
        }

        if (! extractPlainFile (state, length, target.getChildFile (name)))
            return false;

        if (! expectMarker (firstPart, EndExtraFile))
        {
            error (readErrorMessage);
            return false;
        }

        currentMarker = readMarker (firstPart);
    }

    // Monoliths
    while (currentMarker == BeginName)
    {
        auto& input = *state.input;
        const auto name = readText (input);

        if (! expectMarker (input, EndName))
        {
            error (readErrorMessage);
            return false;
        }

        log ("  Reading Monolith " + name);
        status ("Extracting " + name);

        const auto partLength = juce::jmax ((juce::int64) 1, input.getTotalLength());
        *options.partProgress = (double) input.getPosition() / (double) partLength;
        *options.totalProgress = *options.partProgress / state.numParts
                                   + (double) (state.partIndex - 1) / state.numParts;

        if (options.sharedTotalProgress != nullptr)
            options.sharedTotalProgress->store (*options.totalProgress);

        if (! expectMarker (input, BeginTime))
        {
            error (readErrorMessage);
            return false;
        }

        const auto entryTime = juce::Time::fromISO8601 (readText (input));

        if (! expectMarker (input, EndTime))
        {
            error (readErrorMessage);
            return false;
        }

        if (shouldExit())
            return false;

        if (! isInsideFolder (target, name))
        {
            error (invalidNameMessage + name);
            return false;
        }

        const auto targetFile = target.getChildFile (name);
        bool writeTarget = true;

        if (! options.verifyOnly)
            PendingFiles::restoreInterruptedReplacement (targetFile);

        // An existing target stays until its replacement is complete (see extractMonolith()).
        if (targetFile.existsAsFile())
        {
            switch (options.overwriteMode)
            {
                case ForceOverwrite:
                    break;

                case LeaveExistingFiles:
                    writeTarget = false;
                    break;

                case OverwriteIfNewer:
                default:
                    writeTarget = entryTime > targetFile.getLastModificationTime();
                    break;
            }
        }

        if (shouldExit())
            return false;

        const auto ok = (writeTarget || options.verifyOnly) ? extractMonolith (state, targetFile, name)
                                                            : skipMonolith (state);
        if (! ok)
            return false;

        currentMarker = readMarker (*state.input);
    }

    // Any marker ends the archive, but a part that simply stops was cut short (a download
    // that broke off): entries may be missing, so it is not a complete extraction.
    if (currentMarker < 0)
    {
        error (readErrorMessage);
        return false;
    }

    return true;
}

//==============================================================================
bool PemraArchiver::skipMonolith (ExtractionState& state)
{
    log ("  Skipping File ");

    juce::int64 length = 0;

    if (! expectMarker (*state.input, BeginMonolithLength) || ! readLength (*state.input, length)
         || ! expectMarker (*state.input, EndMonolithLength) || ! expectMarker (*state.input, BeginMonolith))
    {
        error (readErrorMessage);
        return false;
    }

    state.input->skipNextBytes (length);
    currentMarker = readMarker (*state.input);

    while (currentMarker == SplitMonolith)
    {
        if (! openNextPart (state)
             || ! expectMarker (*state.input, BeginMonolithLength) || ! readLength (*state.input, length)
             || ! expectMarker (*state.input, EndMonolithLength))
        {
            error (readErrorMessage);
            return false;
        }

        if (shouldExit())
            return false;

        if (! expectMarker (*state.input, ResumeMonolith))
        {
            error (readErrorMessage);
            return false;
        }

        state.input->skipNextBytes (length);
        currentMarker = readMarker (*state.input);
    }

    return true;
}

bool PemraArchiver::extractMonolith (ExtractionState& state, const juce::File& target, const juce::String& name)
{
    log ("  Overwriting File ");

    if (! target.getParentDirectory().isDirectory())
        target.getParentDirectory().createDirectory();

    auto flacFile = target.getSiblingFile (temporaryFlacName);

    if (flacFile.exists())
        flacFile = flacFile.getNonexistentSibling (true);

    // The FLAC copy never outlives the extraction of its monolith, also when it stops early.
    struct TemporaryFlac
    {
        ~TemporaryFlac()        { reader.reset(); file.deleteFile(); }

        juce::File file;
        std::unique_ptr<juce::AudioFormatReader> reader;
    } temporary { flacFile, {} };

    {
        juce::FileOutputStream flacOut (flacFile, fileBufferSize);

        if (! flacOut.openedOk())
        {
            error (writeErrorMessage + flacFile.getFileName());
            return false;
        }

        juce::int64 length = 0;

        if (! expectMarker (*state.input, BeginMonolithLength) || ! readLength (*state.input, length)
             || ! expectMarker (*state.input, EndMonolithLength))
        {
            error (readErrorMessage);
            return false;
        }

        status ("Creating temp file");

        // A short copy means a truncated part: the FLAC data would be cut off.
        if (! expectMarker (*state.input, BeginMonolith)
             || flacOut.writeFromInputStream (*state.input, length) != length)
        {
            error (readErrorMessage);
            return false;
        }

        currentMarker = readMarker (*state.input);

        while (currentMarker == SplitMonolith)
        {
            if (! openNextPart (state)
                 || ! expectMarker (*state.input, BeginMonolithLength) || ! readLength (*state.input, length)
                 || ! expectMarker (*state.input, EndMonolithLength)
                 || ! expectMarker (*state.input, ResumeMonolith)
                 || flacOut.writeFromInputStream (*state.input, length) != length)
            {
                error (readErrorMessage);
                return false;
            }

            currentMarker = readMarker (*state.input);
        }

        if (shouldExit())
            return false;

        // A full disk shows only in the stream's status, or, when it cut the last write short,
        // in the file's length: the byte counts above look complete.
        flacOut.flush();

        if (flacOut.getStatus().failed() || flacFile.getSize() != flacOut.getPosition())
        {
            error (writeErrorMessage + flacFile.getFileName());
            return false;
        }
    }

    juce::FlacAudioFormat flac;
    temporary.reader.reset (flac.createReaderFor (new juce::FileInputStream (flacFile), true));
    auto* flacReader = temporary.reader.get();

    // The header's length is a claim: data that can't hold it is taken as data that doesn't
    // open, or the decoding runs on through silence for as long as the claim says.
    if (flacReader == nullptr || ! orvo::AudioFileReading::claimsFit (*flacReader, flacFile.getSize()))
        return false;

    log ("    Samplerate: " + juce::String (flacReader->sampleRate, 1));
    log ("    Channels: " + juce::String (flacReader->numChannels));
    log ("    Length: " + juce::String (flacReader->lengthInSamples));

    if (state.options.verifyOnly)
        return writeMonolithFromFlac (*flacReader, target, name, state.options);

    // The previous file stays as it is until the whole archive has been read.
    return writeMonolithFromFlac (*flacReader, state.pending.add (target), name, state.options);
}

bool PemraArchiver::writeMonolithFromFlac (juce::AudioFormatReader& flacReader, const juce::File& target,
                                           const juce::String& name, const ExtractionOptions& options)
{
    // The target may be a temporary file: messages name the file the user will see.
    const auto shownName = target.getParentDirectory().getChildFile (name).getFileName();

    std::unique_ptr<OrvoLosslessAudioFormatWriter> writer;
    juce::FileOutputStream* targetStream = nullptr; // owned by the writer

    if (! options.verifyOnly)
    {
        auto out = std::make_unique<juce::FileOutputStream> (target, fileBufferSize);

        if (! out->openedOk() || ! out->truncate().wasOk())
        {
            error (writeErrorMessage + shownName);
            return false;
        }

        if (codecFormat == nullptr)
            codecFormat = std::make_unique<OrvoLosslessAudioFormat>();

        // No metadata: the writer encodes in its default ("Diff") mode.
        writer.reset (dynamic_cast<OrvoLosslessAudioFormatWriter*> (codecFormat->createWriterFor (out.get(), flacReader.sampleRate,
                                                                                                   flacReader.numChannels, 16, {}, 0)));
        if (writer == nullptr)
        {
            error (writeErrorMessage + shownName);
            return false;
        }

        targetStream = out.release();
    }

    status ("Decompressing " + name);

    Encoder::Options encoderOptions;
    encoderOptions.useCompression = true;
    encoderOptions.fixedCycleLength = fixedCycleLength;
    encoderOptions.useDcRemoval = false;
    encoderOptions.unusedFlag = false;
    encoderOptions.normalisationMode = (juce::uint8) (options.supportFullDynamics ? fullDynamicsNormalisationMode : 0);
    encoderOptions.normalisationThreshold = normalisationThreshold;
    encoderOptions.wholeBlockWidthLimit = wholeBlockWidthLimit;
    encoderOptions.useDiffCoding = true;

    if (shouldExit())
        return false;

    const auto length = flacReader.lengthInSamples;
    const auto numChannels = (int) flacReader.numChannels;

    if (writer != nullptr)
    {
        writer->reserveTemporarySpace (length, numChannels);
        writer->setEncoderOptions (encoderOptions);
    }

    juce::AudioBuffer<float> buffer (numChannels, options.verifyOnly ? 0 : decodeChunkSize);

    for (juce::int64 start = 0; start < length; start += decodeChunkSize)
    {
        if (shouldExit())
            return false;

        if (writer != nullptr)
        {
            const auto numThisTime = (int) juce::jmin ((juce::int64) decodeChunkSize, length - start);
            flacReader.read (&buffer, 0, numThisTime, start, true, true);

            if (! writer->writeFromAudioSampleBuffer (buffer, 0, numThisTime))
            {
                const auto& reason = writer->getLastError();
                error (writeErrorMessage + shownName + (reason.isNotEmpty() ? ": " + reason : juce::String()));
                return false;
            }
        }

        *options.fileProgress = (double) start / (double) length;
    }

    if (writer != nullptr)
    {
        // The writer counts the bytes it hands over; whether they reached the disk only the
        // stream's status tells.
        const auto flushed = writer->flush();
        targetStream->flush();

        if (! flushed || targetStream->getStatus().failed())
        {
            error (flushErrorMessage + shownName);
            return false;
        }

        if (shouldExit())
            return false;

        writer.reset();
    }

    return true;
}

} // namespace pemra
