#include "engine/sampler/streaming/StreamingSamplerSound.h"

#include "engine/foundation/helpers/AudioFileReading.h"
#include "engine/foundation/helpers/CachePrefetch.h"
#include "engine/sampler/sampler/SampleMetadataImport.h"

namespace orvo
{

namespace
{
    bool hasReadableChunks (const juce::File& file)
    {
        auto stream = file.createInputStream();
        return stream == nullptr || SampleMetadataImport::haveChunksPlausibleSizes (*stream);
    }

    // The preload never holds fewer samples, so a voice can start while its first read runs.
    constexpr int minimumPreloadSize = 2048;

    bool isMemoryMappableExtension (const juce::File& f)
    {
        return f.hasFileExtension ("wav") || f.hasFileExtension ("aif");
    }

    // The buffer of the stream that writes a replaced audio file.
    constexpr size_t replacementStreamBufferSize = 16384;

    /** What a writer's stream learnt while the writer wrote a file. */
    struct WrittenFile
    {
        juce::int64 expectedSize = 0;       ///< the end of the furthest write
        bool failed = false;
    };

    /** Passes a writer's output on to a file stream that the caller keeps.

        A format writer owns its stream and writes its last bytes (the header, the final flush)
        while it is deleted, where a failure goes unseen. Through this stream the caller keeps
        the file open past the writer and learns how long the file must be, so that a disk
        that filled up on the last bytes still shows.
    */
    class ForwardingOutputStream  : public juce::OutputStream
    {
    public:
        ForwardingOutputStream (juce::FileOutputStream& s, WrittenFile& r) : target (s), result (r) {}

        void flush() override                               { target.flush(); }
        bool setPosition (juce::int64 newPosition) override { return target.setPosition (newPosition); }
        juce::int64 getPosition() override                  { return target.getPosition(); }

        bool write (const void* data, size_t numBytes) override
        {
            result.expectedSize = juce::jmax (result.expectedSize, target.getPosition() + (juce::int64) numBytes);

            if (target.write (data, numBytes))
                return true;

            result.failed = true;
            return false;
        }

    private:
        juce::FileOutputStream& target;
        WrittenFile& result;
    };

    /** Writes the buffer into the file with the reader's properties; true when every byte
        reached the disk.
    */
    bool writeAudioFile (const juce::File& file, juce::AudioFormat& format, const juce::AudioFormatReader& reader,
                         const juce::AudioBuffer<float>& data)
    {
        auto fileStream = file.createOutputStream (replacementStreamBufferSize);

        if (fileStream == nullptr)
            return false;

        WrittenFile result;
        auto forwarder = std::make_unique<ForwardingOutputStream> (*fileStream, result);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (forwarder.get(), reader.sampleRate, reader.numChannels,
                                                                                 (int) reader.bitsPerSample, reader.metadataValues, 0));
        if (writer == nullptr)
            return false;

        forwarder.release();   // the writer owns it now
        bool ok = writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples());
        writer.reset();

        fileStream->flush();
        ok = ok && ! result.failed && fileStream->getStatus().wasOk();
        fileStream.reset();

        // A flush that stopped part way sets no error; the length on disk shows it.
        return ok && file.getSize() == result.expectedSize;
    }

    juce::AudioFormat* findFormatWithExtension (juce::AudioFormatManager& manager, const juce::String& extension)
    {
        for (int i = 0; i < manager.getNumKnownFormats(); ++i)
            if (auto* format = manager.getKnownFormat (i); format->getFileExtensions().contains (extension, true))
                return format;

        return nullptr;
    }
}

//==============================================================================
void StreamingSamplerSound::SourceFile::setFile (const juce::String& reference)
{
    if (juce::File::isAbsolutePath (reference))
    {
        file = juce::File (reference);
        faultyFileName = {};
        memoryMappable = isMemoryMappableExtension (file);
        hashCode = file.hashCode64();
    }
    else
    {
        faultyFileName = reference;
        file = juce::File();
        hashCode = reference.hashCode64();
    }
}

void StreamingSamplerSound::SourceFile::checkFileReference()
{
    if (! missing)
        return;

    missing = file == juce::File() || ! file.existsAsFile();

    if (! missing)
    {
        faultyFileName = {};
        memoryMappable = isMemoryMappableExtension (file);
        hashCode = file.hashCode64();
    }
}

void StreamingSamplerSound::SourceFile::openFileHandles()
{
    if (handlesOpen)
        return;

    const juce::ScopedWriteLock sl (readLock);

    handlesOpen = true;
    memoryMappedReader.reset();
    normalReader.reset();

    if (monolithInfo != nullptr)
    {
        // The sub-section reader decodes straight from the monolith's mapped file.
        normalReader.reset (monolithInfo->createSampleReader (monolithSampleIndex, monolithChannelIndex));
        stereo = normalReader != nullptr && normalReader->numChannels > 1;
        fileLength = normalReader != nullptr ? juce::jmax ((juce::int64) 0, normalReader->lengthInSamples) : 0;
        return;
    }

    auto* ownerPool = pool.get();

    if (ownerPool == nullptr)
        return;

    // Counted for every opening of a plain file, as closeFileHandles counts every closing.
    ownerPool->fileOpened();

    if (file == juce::File())
        return;

    auto& formatManager = ownerPool->getFormatManager();

    // A dropped file may be crafted: metadata counts that the framework's readers walk past
    // the chunk's end keep them busy for seconds, so such a file is not opened at all.
    if (! hasReadableChunks (file))
    {
        fileLength = 0;
        stereo = false;
        return;
    }

    if (memoryMappable)
    {
        if (auto* format = formatManager.findFormatForFileExtension (file.getFileExtension()))
        {
            memoryMappedReader.reset (format->createMemoryMappedReader (file));

            // Before any mapping: a header of fewer than 8 bits a sample makes frames of no
            // bytes, which mapping divides by.
            if (memoryMappedReader != nullptr && ! AudioFileReading::isReadable (*memoryMappedReader))
                memoryMappedReader.reset();

            if (memoryMappedReader != nullptr)
            {
                const auto end = juce::jmax (owner.sampleStart, owner.sampleEnd);
                memoryMappedReader->mapSectionOfFile ({ (juce::int64) owner.sampleStart, (juce::int64) end });
                fileLength = memoryMappedReader->getMappedSection().getLength();
                stereo = memoryMappedReader->numChannels > 1;
            }
        }
    }

    normalReader.reset (formatManager.createReaderFor (file));

    if (normalReader != nullptr && ! AudioFileReading::isReadable (*normalReader))
        normalReader.reset();

    if (normalReader != nullptr)
    {
        fileLength = normalReader->lengthInSamples;
        stereo = normalReader->numChannels > 1;
    }
    else
    {
        fileLength = 0;
        stereo = false;
    }
}

void StreamingSamplerSound::SourceFile::closeFileHandles (bool notifyPool)
{
    // A monolith sample keeps its reader: starting a voice must never open a file.
    if (monolithInfo != nullptr || voiceCount.load() > 0 || ! handlesOpen)
        return;

    {
        const juce::ScopedWriteLock sl (readLock);
        handlesOpen = false;
        memoryMappedReader.reset();
        normalReader.reset();
    }

    if (notifyPool)
        if (auto* ownerPool = pool.get())
            ownerPool->fileClosed();
}

void StreamingSamplerSound::SourceFile::readFromDisk (pemra::PemraSampleBuffer& buffer, int startInBuffer, int numSamples,
                                                      int position, bool useMemoryMappedReader)
{
    numSamples = juce::jmin (numSamples, buffer.getNumSamples() - startInBuffer);

    if (numSamples <= 0)
        return;

    openFileHandles();

    juce::int64 filePosition = position;

    if (reversed)
        filePosition = (juce::int64) owner.sampleEnd - numSamples - position;

    buffer.clearRange (startInBuffer, numSamples);

    if (! buffer.isFloatingPoint())
    {
        const juce::ScopedReadLock sl (readLock);

        if (auto* subSection = dynamic_cast<pemra::PemraSubSectionReader*> (normalReader.get()))
            subSection->readIntoSampleBuffer (buffer, startInBuffer, numSamples, filePosition);

        if (reversed)
            buffer.reverse (startInBuffer, numSamples);

        return;
    }

    // Asked under the lock: another thread may close and reopen the readers meanwhile (a
    // peak measured while the disk read of a note just stopped still runs).
    bool readsMonolith;

    {
        const juce::ScopedReadLock sl (readLock);
        readsMonolith = dynamic_cast<pemra::PemraSubSectionReader*> (normalReader.get()) != nullptr;
    }

    if (readsMonolith)
    {
        // A monolith decodes to normalised 16-bit values, which JUCE's float read would take
        // for fixed-point or float bits: decode them as 16 bits into memory of this read's own
        // (several loading threads may read here at once) and convert them as voices do.
        // The decoder needs a 16-bit channel for every channel of the file, whatever the
        // target holds.
        pemra::PemraSampleBuffer values (false, stereo.load() ? 2 : 1, numSamples);
        values.clear();
        readFromDisk (values, 0, numSamples, position, useMemoryMappedReader);

        auto& floats = buffer.getFloatBuffer();
        float* destinations[2] = {};
        const auto numDestinations = juce::jmin (2, floats.getNumChannels());

        for (int i = 0; i < numDestinations; ++i)
            destinations[i] = floats.getWritePointer (i, startInBuffer);

        values.copyToFloat (destinations, numDestinations, 0, numSamples);
        return;
    }

    auto& floatData = buffer.getFloatBuffer();
    juce::AudioBuffer<float> target (floatData.getArrayOfWritePointers(), floatData.getNumChannels(), startInBuffer, numSamples);

    const juce::ScopedReadLock sl (readLock);
    bool done = false;

    if (useMemoryMappedReader && memoryMappedReader != nullptr
        && memoryMappedReader->getMappedSection().contains ({ filePosition, filePosition + numSamples }))
    {
        done = memoryMappedReader->read (&target, 0, numSamples, filePosition, true, true);
    }

    // Files that can't be mapped (every format but WAV and AIFF) and ranges outside the mapped
    // section come through the format's own reader.
    if (! done && normalReader != nullptr)
        normalReader->read (&target, 0, numSamples, filePosition, true, true);

    if (reversed)
        buffer.reverse (startInBuffer, numSamples);
}

//==============================================================================
StreamingSamplerSound::StreamingSamplerSound (const juce::String& fileReference, StreamingSamplerSoundPool& pool)
    : sourceFile (*this, &pool)
{
    sourceFile.setFile (fileReference);
    preloadBuffer = createEmptyBuffer (0);
    midiNotes.setRange (0, 128, true);
    velocityRange.setRange (0, 128, true);
}

StreamingSamplerSound::StreamingSamplerSound (PemraMonolithInfo::Ptr monolith, int channelIndex, int sampleIndex)
    : sourceFile (*this, nullptr)
{
    sourceFile.monolithInfo = monolith;
    sourceFile.monolithChannelIndex = channelIndex;
    sourceFile.monolithSampleIndex = sampleIndex;
    sourceFile.missing = sampleIndex == -1;

    if (monolith != nullptr && juce::isPositiveAndBelow (sampleIndex, monolith->getNumEntries()))
        sourceFile.fileName = monolith->getEntryFileName (channelIndex, sampleIndex);

    sourceFile.hashCode = sourceFile.fileName.hashCode64();

    // The reader's channel count decides the buffers' layout, so it is opened at once.
    sourceFile.openFileHandles();

    preloadBuffer = createEmptyBuffer (0);
    midiNotes.setRange (0, 128, true);
    velocityRange.setRange (0, 128, true);
}

StreamingSamplerSound::~StreamingSamplerSound()
{
    masterReference.clear();
    sourceFile.voiceCount.store (0);

    // Its opening was counted, so its closing is too (unless the pool went first).
    sourceFile.closeFileHandles (true);

    // The readers go before the monolith they read from.
    sourceFile.normalReader.reset();
    sourceFile.memoryMappedReader.reset();
}

std::unique_ptr<pemra::PemraSampleBuffer> StreamingSamplerSound::createEmptyBuffer (int numSamples) const
{
    return std::make_unique<pemra::PemraSampleBuffer> (! isMonolithic(), getNumChannels(), numSamples);
}

//==============================================================================
void StreamingSamplerSound::lengthChanged()
{
    const juce::ScopedLock sl (lock);

    if (isSampleEndKnown())
    {
        sampleLength = juce::jmax (0, sampleEnd - sampleStart);
        setPreloadSize (preloadSize, true);
    }
}

void StreamingSamplerSound::setSampleStart (int newSampleStart)
{
    const juce::ScopedLock sl (lock);

    if (newSampleStart == sampleStart || (loopEnabled && newSampleStart >= loopStart))
        return;

    sampleStart = newSampleStart;
    lengthChanged();

    if (juce::Range<int> (sampleStart, sampleStart + preloadBuffer->getNumSamples()).contains (loopStart))
        rebuildLoopData();
}

void StreamingSamplerSound::setSampleEnd (int newSampleEnd)
{
    const juce::ScopedLock sl (lock);

    if (! isSampleEndKnown() && isMonolithic())
        sourceFile.lengthHint = newSampleEnd;

    if (newSampleEnd == sampleEnd || (loopEnabled && loopEnd >= newSampleEnd))
        return;

    sampleEnd = newSampleEnd;
    lengthChanged();

    if (loopEnabled)
        rebuildLoopData();
}

void StreamingSamplerSound::setSampleStartModulation (int newModulation)
{
    if (newModulation == sampleStartModulation)
        return;

    const juce::ScopedLock sl (lock);
    sampleStartModulation = newModulation;
    lengthChanged();
}

void StreamingSamplerSound::setReleaseStart (int newReleaseStart)
{
    const juce::ScopedLock sl (lock);
    newReleaseStart = newReleaseStart < 0 ? 0 : juce::jmin (newReleaseStart, sampleEnd);

    if (newReleaseStart == releaseStart)
        return;

    releaseStart = newReleaseStart;
    lengthChanged();
}

void StreamingSamplerSound::setReleaseStartAtZero (bool shouldKeep)
{
    const juce::ScopedLock sl (lock);

    if (shouldKeep == releaseStartAtZero)
        return;

    releaseStartAtZero = shouldKeep;
    rebuildReleaseStartData();
}

void StreamingSamplerSound::setReleaseStartOptions (StreamingHelpers::ReleaseStartOptions::Ptr newOptions)
{
    const juce::ScopedLock sl (lock);
    releaseStartOptions = newOptions;
    rebuildReleaseStartData();
}

void StreamingSamplerSound::setBasicMappingData (const juce::uint8* data)
{
    rootNote = data[4];
    midiNotes.clear();
    midiNotes.setRange (data[0], data[1] - data[0] + 1, true);
    velocityRange.clear();
    velocityRange.setRange (data[2], data[3] - data[2] + 1, true);
}

void StreamingSamplerSound::setDelayPreloadInitialisation (bool shouldDelay)
{
    if (shouldDelay == delayPreloadInitialisation)
        return;

    delayPreloadInitialisation = shouldDelay;

    if (! shouldDelay)
    {
        rebuildLoopData();
        setPreloadSize (preloadSize, true);
    }
}

bool StreamingSamplerSound::refreshPreload (int newPreloadSize, juce::String& errorMessage)
{
    try
    {
        setPreloadSize (hasActiveState() ? newPreloadSize : 0, true);
        sourceFile.closeFileHandles (true);
        return true;
    }
    catch (const LoadingError& e)
    {
        errorMessage = "Error loading sample " + e.fileName + ": " + e.errorDescription;
        return false;
    }
}

void StreamingSamplerSound::checkFileReference()
{
    sourceFile.checkFileReference();
}

void StreamingSamplerSound::decreaseVoiceCount() noexcept
{
    if (sourceFile.voiceCount.fetch_sub (1) <= 0)
        sourceFile.voiceCount.store (0);
}

//==============================================================================
juce::String StreamingSamplerSound::getSampleStateAsString() const
{
    if (isPurged() && isMissing())
        return "Purged+Missing";

    if (isPurged())
        return "Purged";

    if (isMissing())
        return "Missing";

    return "Normal";
}

juce::String StreamingSamplerSound::getFileName (bool fullPath) const
{
    if (isMonolithic())
        return sourceFile.fileName;

    if (sourceFile.faultyFileName.isNotEmpty())
        return fullPath ? sourceFile.faultyFileName : sourceFile.faultyFileName.fromLastOccurrenceOf ("/", false, false);

    return fullPath ? sourceFile.file.getFullPathName() : sourceFile.file.getFileName();
}

double StreamingSamplerSound::getSampleRate()
{
    if (sampleRate == -1.0)
    {
        sourceFile.openFileHandles();

        if (auto* r = sourceFile.getReader())
            sampleRate = r->sampleRate;
    }

    return sampleRate;
}

size_t StreamingSamplerSound::getActualPreloadSize() const
{
    return hasActiveState() ? preloadMemory.load() : 0;
}

void StreamingSamplerSound::updatePreloadMemory() noexcept
{
    size_t numSamples = (size_t) internalPreloadSize * (size_t) preloadBuffer->getNumChannels();

    if (loopBuffer != nullptr)
        numSamples += (size_t) loopBuffer->getNumSamples() * (size_t) loopBuffer->getNumChannels();

    preloadMemory.store (numSamples * (isMonolithic() ? sizeof (juce::int16) : sizeof (float)));
}

int StreamingSamplerSound::getBitRate()
{
    std::unique_ptr<juce::AudioFormatReader> reader (createReaderForPreview());
    return reader != nullptr ? (int) reader->bitsPerSample : -1;
}

float StreamingSamplerSound::calculatePeakValue()
{
    const ScopedFileHandle handle (*this);
    std::unique_ptr<juce::AudioFormatReader> reader (createReaderForPreview());

    if (reader == nullptr)
        return 0.0f;

    // A sound whose map is still being applied has not opened its file: its length is the
    // reader's, up to the sample end.
    auto length = sampleLength;

    if (length == INT_MAX)
    {
        const auto start = isMonolithic() ? 0 : (juce::int64) sampleStart;
        const auto end = juce::jmin ((juce::int64) sampleEnd, reader->lengthInSamples);
        length = (int) juce::jlimit ((juce::int64) 0, (juce::int64) INT_MAX - 1, end - start);
    }

    float lowLeft, highLeft, lowRight, highRight;
    reader->readMaxLevels (isMonolithic() ? 0 : sampleStart, length, lowLeft, highLeft, lowRight, highRight);

    return juce::jmax (std::abs (lowLeft), std::abs (highLeft), std::abs (lowRight), std::abs (highRight));
}

juce::Array<int> StreamingSamplerSound::getZeroCrossings()
{
    juce::Array<int> crossings;

    if (! hasActiveState() || sampleLength <= 0 || sampleLength == INT_MAX)
        return crossings;

    pemra::PemraSampleBuffer buffer (true, getNumChannels(), sampleLength);
    buffer.clear();

    if (isMonolithic())
    {
        // Monolith data comes as 16 bits; turn it into floats for the test.
        pemra::PemraSampleBuffer values (false, getNumChannels(), sampleLength);
        sourceFile.readFromDisk (values, 0, sampleLength, getPlaybackStart(), false);
        values.copyToFloat (buffer.getFloatBuffer().getArrayOfWritePointers(), buffer.getNumChannels(), 0, sampleLength);
    }
    else
    {
        sourceFile.readFromDisk (buffer, 0, sampleLength, getPlaybackStart(), false);
    }

    auto* d = buffer.getFloatBuffer().getReadPointer (0);
    bool wasBelowZero = ! (d[0] > 0.0f);

    for (int i = 1; i < sampleLength; ++i)
    {
        const bool isBelowZero = d[i] < 0.0f;

        if (wasBelowZero && ! isBelowZero)
            crossings.add (i);

        wasBelowZero = isBelowZero;
    }

    sourceFile.closeFileHandles (true);
    return crossings;
}

juce::int64 StreamingSamplerSound::getFileLength()
{
    if (const auto length = sourceFile.fileLength.load(); length > 0)
        return length;

    sourceFile.openFileHandles();
    return sourceFile.fileLength.load();
}

juce::AudioFormatReader* StreamingSamplerSound::getReader()
{
    sourceFile.openFileHandles();
    return sourceFile.getReader();
}

juce::AudioFormatReader* StreamingSamplerSound::createReaderForPreview()
{
    if (isMonolithic())
        return sourceFile.monolithInfo->createPreviewReader (sourceFile.monolithSampleIndex, sourceFile.monolithChannelIndex,
                                                             sourceFile.lengthHint != 0 ? sourceFile.lengthHint : INT_MAX);

    auto* formatManager = sourceFile.getFormatManager();

    if (sourceFile.file == juce::File() || formatManager == nullptr)
        return nullptr;

    return SampleMetadataImport::createReader (sourceFile.file.createInputStream(), *formatManager).release();
}

void StreamingSamplerSound::replaceFile (const juce::String& fileReference)
{
    sourceFile.voiceCount.store (0);
    sourceFile.closeFileHandles (true);
    sourceFile.setFile (fileReference);
    sourceFile.missing = true;
    sourceFile.checkFileReference();

    if (isMissing())
        return;

    sourceFile.openFileHandles();

    if (auto* r = sourceFile.getReader())
        sampleRate = r->sampleRate;
    else
        throw LoadingError { getFileName (true), "Error at normal reading" };

    setPreloadSize (8192, true);
    sourceFile.closeFileHandles (true);
}

bool StreamingSamplerSound::replaceAudioFile (const juce::AudioBuffer<float>& newData)
{
    if (newData.getNumChannels() != getNumChannels())
        return false;

    juce::String targetPath;

    if (isMonolithic())                                 targetPath = sourceFile.fileName;
    else if (sourceFile.faultyFileName.isNotEmpty())    targetPath = sourceFile.faultyFileName;
    else                                                targetPath = sourceFile.file.getFullPathName();

    // A reference that is no full path names no place on disk; writing there would land
    // somewhere beside the working directory.
    auto* formatManager = sourceFile.getFormatManager();

    if (! juce::File::isAbsolutePath (targetPath) || formatManager == nullptr)
        return false;

    const juce::File target (targetPath);
    auto* format = findFormatWithExtension (*formatManager, target.getFileExtension());

    if (format == nullptr)
        return false;

    // Only a name so far: the file appears when it is written, beside the target, so that
    // replacing the target is a rename within one folder.
    const juce::TemporaryFile temp (target);
    auto* reader = getReader();

    const bool written = reader != nullptr
                          && target.getParentDirectory().createDirectory()
                          && writeAudioFile (temp.getFile(), *format, *reader, newData);

    sourceFile.closeFileHandles (true);

    return written && temp.overwriteTargetFileWithTemporary();
}

void StreamingSamplerSound::touchMappedPage()
{
    auto* mapped = sourceFile.memoryMappedReader.get();

    // JUCE reads the frame's first byte (and keeps the read), so the system pages it in.
    if (sourceFile.memoryMappable && mapped != nullptr && ! mapped->getMappedSection().isEmpty()
        && mapped->getMappedSection().contains (sampleStart))
        mapped->touchSample (sampleStart);
}

bool StreamingSamplerSound::hasEnoughSamplesForBlock (int position) const noexcept
{
    return (loopEnabled && loopEnd != loopStart) || position < sampleLength;
}

//==============================================================================
void StreamingSamplerSound::setPreloadSize (int newPreloadSize, bool forceReload)
{
    if (delayPreloadInitialisation)
    {
        preloadSize = newPreloadSize;
        return;
    }

    const bool changed = newPreloadSize != preloadSize && ! (newPreloadSize == -1 && entireSampleLoaded);

    if (! forceReload && ! changed)
        return;

    const juce::ScopedLock sl (lock);

    // However this ends (a throw included), the memory figure follows the buffers.
    struct MemoryFigureUpdate
    {
        StreamingSamplerSound& sound;
        ~MemoryFigureUpdate()   { sound.updatePreloadMemory(); }
    } memoryFigureUpdate { *this };

    preloadHoldsLoopData = false;
    preloadFilled.store (false, std::memory_order_release);

    if (isMissing() || isPurged() || newPreloadSize == 0)
    {
        preloadSize = internalPreloadSize = 0;
        entireSampleLoaded = false;
        preloadBuffer = createEmptyBuffer (0);
        return;
    }

    preloadSize = newPreloadSize;

    if (sampleLength == INT_MAX)
    {
        sourceFile.openFileHandles();
        sampleLength = (int) (sourceFile.lengthHint != 0 ? sourceFile.lengthHint : sourceFile.fileLength.load());
        loopEnd = juce::jmin (loopEnd, sampleLength);
    }

    int neededLength;

    if (newPreloadSize == -1 || sampleLength < newPreloadSize + sampleStartModulation)
    {
        entireSampleLoaded = true;
        neededLength = sampleLength;
    }
    else
    {
        entireSampleLoaded = false;
        neededLength = newPreloadSize + sampleStartModulation;
    }

    internalPreloadSize = juce::jmax (minimumPreloadSize, preloadSize, neededLength);

    sourceFile.openFileHandles();

    try
    {
        preloadBuffer = createEmptyBuffer (internalPreloadSize);
    }
    catch (const std::bad_alloc&)
    {
        preloadBuffer = createEmptyBuffer (0);
        throw LoadingError { getFileName (false), "Preload error (max memory exceeded)." };
    }

    if (preloadBuffer->getNumSamples() > 0)
    {
        preloadBuffer->clear();
        preloadBuffer->prepareNormalisers (getPlaybackStart());

        if (sampleRate == -1.0)
        {
            if (auto* r = sourceFile.getReader())
            {
                sampleRate = r->sampleRate;
                sampleEnd = (int) juce::jmin ((juce::int64) sampleEnd, r->lengthInSamples);
                sampleLength = juce::jmax (0, sampleEnd - sampleStart);
                loopEnd = juce::jmin (loopEnd, sampleEnd);
            }
        }

        fillPreload();
    }

    rebuildCrossfadeBuffer();
    rebuildReleaseStartData();
    copyCrossfadeIntoPreload();

    preloadFilled.store (preloadBuffer->getNumSamples() > 0, std::memory_order_release);
}

void StreamingSamplerSound::fillPreload()
{
    auto& buffer = *preloadBuffer;
    const auto readStart = getPlaybackStart();
    const auto loopLength = loopEnd - loopStart;

    const bool loopInsidePreload = sourceFile.reversed ? (sampleEnd - loopStart < internalPreloadSize)
                                                       : (loopEnd - sampleStart < internalPreloadSize && ! hasReleaseStart());

    if (loopEnabled && loopLength > 0 && loopInsidePreload)
    {
        // The loop is unrolled into the preload, so a voice plays it from memory.
        preloadHoldsLoopData = true;
        const auto upToLoopEnd = getPlayLoopEnd() - getPlaybackStart();
        const auto loopStartInBuffer = getPlayLoopStart() - getPlaybackStart();

        sourceFile.readFromDisk (buffer, 0, upToLoopEnd, readStart, true);

        for (int pos = upToLoopEnd; pos < internalPreloadSize; pos += loopLength)
            buffer.copyFrom (buffer, pos, loopStartInBuffer, juce::jmin (loopLength, internalPreloadSize - pos));
    }
    else
    {
        const auto numToRead = juce::jmin (internalPreloadSize, sampleLength);

        if (numToRead > 0)
            sourceFile.readFromDisk (buffer, 0, numToRead, readStart, true);
    }
}

void StreamingSamplerSound::prefetchForPlayback (PrefetchQueue& queue) const noexcept
{
    // From the source file's last members (its channels, its direction) to the release data.
    queue.between (&sourceFile.reversed, &releaseStartData + 1);
}

} // namespace orvo
