#include "engine/sampler/archive/PemraArchiver.h"

#include "engine/foundation/helpers/AtomicFileWriter.h"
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
        walked past invalid ones (a name then fails as an invalid file name).
    */
    juce::String readText (juce::InputStream& input)
    {
        juce::MemoryOutputStream bytes;

        while (! input.isExhausted())
        {
            const auto c = input.readByte();

            if (c == 0)
                break;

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
/** What one extraction carries from step to step. */
struct PemraArchiver::ExtractionState
{
    const ExtractionOptions& options;
    std::unique_ptr<juce::FileInputStream> input;
    int partIndex = 1;
    int numParts = 1;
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
bool PemraArchiver::extractPlainFile (juce::InputStream& input, juce::int64 numBytes, const juce::File& target)
{
    if (! target.getParentDirectory().isDirectory())
        target.getParentDirectory().createDirectory();

    if (! copyIntoFile (input, numBytes, target))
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

        if (! extractPlainFile (firstPart, length, target.getChildFile (headerFileName)))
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

        if (! extractPlainFile (firstPart, length, target.getChildFile (name)))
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

        flacOut.flush();
    }

    juce::FlacAudioFormat flac;
    temporary.reader.reset (flac.createReaderFor (new juce::FileInputStream (flacFile), true));
    auto* flacReader = temporary.reader.get();

    if (flacReader == nullptr)
        return false;

    log ("    Samplerate: " + juce::String (flacReader->sampleRate, 1));
    log ("    Channels: " + juce::String (flacReader->numChannels));
    log ("    Length: " + juce::String (flacReader->lengthInSamples));

    if (state.options.verifyOnly)
        return writeMonolithFromFlac (*flacReader, target, name, state.options);

    // Written beside the target and renamed only when complete: a cancelled or failed
    // extraction leaves the previous file as it was (the temporary one goes with this scope).
    juce::TemporaryFile monolith (target, juce::TemporaryFile::useHiddenFile);

    if (! writeMonolithFromFlac (*flacReader, monolith.getFile(), name, state.options))
        return false;

    if (! monolith.overwriteTargetFileWithTemporary())
    {
        error (writeErrorMessage + target.getFileName());
        return false;
    }

    return true;
}

bool PemraArchiver::writeMonolithFromFlac (juce::AudioFormatReader& flacReader, const juce::File& target,
                                           const juce::String& name, const ExtractionOptions& options)
{
    // The target may be a temporary file: messages name the file the user will see.
    const auto shownName = target.getParentDirectory().getChildFile (name).getFileName();

    std::unique_ptr<OrvoLosslessAudioFormatWriter> writer;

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

        out.release();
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
        if (! writer->flush())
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
