/*
 * Loads audio files whole, times how fast they decode, writes buffers out as WAV files and
 * measures how far two buffers differ. Loading and the FLAC measurement go through the same
 * reader, read and speed helpers, and give speeds as multiples of real time. Failures show up
 * differently: loadFile() throws, the FLAC measurement returns 0, and dumpToFile() returns without
 * a result. All of this allocates and may wait for the disk, so it has no place on an audio
 * thread.
 */
#include "engine/sampler/codec/Diagnostics.h"

#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/foundation/helpers/AudioFileChunks.h"
#include "engine/sampler/codec/BitCompressors.h"
#include "engine/sampler/codec/Int16Ops.h"

#include <cmath>
#include <vector>

namespace pemra
{
namespace Diagnostics
{

namespace
{
    const juce::String defaultDumpName ("dump.wav");
    constexpr int flacQualityOption = 5;

    double getSpeed (juce::int64 numSamples, double sampleRate, double elapsedMilliseconds)
    {
        if (sampleRate <= 0.0 || elapsedMilliseconds <= 0.0)
            return 0.0;

        // 441000 samples at 44100 Hz last 10 seconds; decoded in 50 ms they give 10 / 0.05 = 200
        // times real time.
        return ((double) numSamples / sampleRate) / (elapsedMilliseconds / 1000.0);
    }

    /** A reader of the basic formats, or null; a file may be anyone's, so its metadata chunks
        are checked before a reader sees them.
    */
    std::unique_ptr<juce::AudioFormatReader> createReader (std::unique_ptr<juce::InputStream> stream)
    {
        if (stream == nullptr || ! orvo::AudioFileChunks::havePlausibleSizes (*stream))
            return {};

        juce::AudioFormatManager manager;
        manager.registerBasicFormats();
        // The manager is needed only to find the format. The reader takes over the stream and
        // outlives the manager.
        return std::unique_ptr<juce::AudioFormatReader> (manager.createReaderFor (std::move (stream)));
    }

    juce::AudioBuffer<float> readWhole (juce::AudioFormatReader& reader)
    {
        juce::AudioBuffer<float> buffer ((int) reader.numChannels, (int) reader.lengthInSamples);
        reader.read (&buffer, 0, (int) reader.lengthInSamples, 0, true, true);
        return buffer;
    }
}

juce::File getDumpFolder()
{
   #if JUCE_WINDOWS
    return juce::File ("D:\\dumps");
   #else
    // There is no drive D: here; the dumps go to a folder in the temporary directory.
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("dumps");
   #endif
}

juce::AudioBuffer<float> loadFile (const juce::File& file, double& speed, double* sampleRate)
{
    // The exceptions are juce::String objects, so a handler for std::exception does not catch
    // them.
    if (! file.existsAsFile())
        throw juce::String ("File " + file.getFullPathName() + " does not exist");

    juce::MemoryBlock data;
    file.loadFileAsData (data);

    // Decoding from memory keeps disk access out of the timing. The stream refers to data without
    // copying it, so data is declared before the reader and destroyed after it.
    auto reader = createReader (std::make_unique<juce::MemoryInputStream> (data, false));

    if (reader == nullptr)
        throw juce::String ("File " + file.getFileName() + " can not be opened");

    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto buffer = readWhole (*reader);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    speed = getSpeed (reader->lengthInSamples, reader->sampleRate, elapsed);

    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;

    return buffer;
}

double measureFlacDecoding (const juce::File& file, double& speed)
{
    auto reader = createReader (file.createInputStream());

    if (reader == nullptr)
        return 0.0;

    auto buffer = readWhole (*reader);

    juce::MemoryBlock flacData;

    {
        // The inner scope matters: destroying the writer finishes the FLAC stream and brings
        // flacData to its final size before it is read back.
        juce::FlacAudioFormat flac;
        auto* stream = new juce::MemoryOutputStream (flacData, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream, reader->sampleRate,
                                                                               (unsigned int) reader->numChannels, 16,
                                                                               reader->metadataValues, flacQualityOption));
        // A writer owns the stream once it exists; when none could be made, the stream still
        // belongs to this function.
        if (writer == nullptr)
        {
            delete stream;
            return 0.0;
        }

        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> flacReader (
        flac.createReaderFor (new juce::MemoryInputStream (flacData, false), true));

    if (flacReader == nullptr)
        return 0.0;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    readWhole (*flacReader);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    speed = getSpeed (flacReader->lengthInSamples, flacReader->sampleRate, elapsed);
    juce::Logger::writeToLog ("FLAC Decoding Performance: " + juce::String (speed, 1) + "x realtime");

    // The result is the FLAC size relative to 16-bit PCM. Two channels of 44100 samples take
    // 176400 bytes raw, so 105840 bytes of FLAC give 0.6.
    const auto rawBytes = (double) reader->numChannels * (double) reader->lengthInSamples * 2.0;
    return rawBytes > 0.0 ? (double) flacData.getSize() / rawBytes : 0.0;
}

void dumpToFile (const juce::AudioBuffer<float>& buffer, const juce::String& path, double sampleRate, int bitDepth)
{
    juce::File target;

    if (juce::File::isAbsolutePath (path))
    {
        target = juce::File (path);
    }
    else
    {
        // Unnamed dumps pile up under free names, such as dump.wav and then dump2.wav, whereas a
        // dump with a given name replaces the earlier file.
        const bool useDefault = path.isEmpty();
        target = getDumpFolder().getChildFile (useDefault ? defaultDumpName : path);

        if (useDefault)
            target = target.getNonexistentSibling (false);
    }

    target.getParentDirectory().createDirectory();

    // The WAV is made in memory and then replaces the file in one step: a dump that does not
    // fit on the disk leaves the previous one.
    juce::MemoryBlock wavData;

    {
        // This scope has to close before wavData is used, because the WAV header gets its final
        // lengths when the writer is destroyed.
        auto stream = std::make_unique<juce::MemoryOutputStream> (wavData, false);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                              (unsigned int) buffer.getNumChannels(),
                                                                              bitDepth, {}, flacQualityOption));
        if (writer == nullptr)
            return;

        // From here on the writer deletes the stream. Released before the null check, the stream
        // would leak when no writer was made.
        stream.release();

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
            return;
    }

    const auto written = orvo::AtomicFileWriter::writeData (target, wavData);

    if (written.failed())
        juce::Logger::writeToLog (written.getErrorMessage());
}

// Returns the bit width that the difference of the 16-bit values needs, over the length both
// buffers share. The first buffer is not const because a mismatch in channel 0 overwrites that
// channel with the difference.
int compareBuffers (juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    const int numSamples = juce::jmin (a.getNumSamples(), b.getNumSamples());

    auto differenceWidth = [numSamples] (const float* x, const float* y)
    {
        std::vector<juce::int16> ix ((size_t) numSamples), iy ((size_t) numSamples);
        Int16Ops::fromFloat (ix.data(), x, numSamples);
        Int16Ops::fromFloat (iy.data(), y, numSamples);
        Int16Ops::subInPlace (ix.data(), iy.data(), numSamples);
        return (int) BitCompressors::getMinimalWidth (ix.data(), numSamples);
    };

    if (numSamples == 0 || a.getNumChannels() == 0 || b.getNumChannels() == 0)
        return 0;

    int width = differenceWidth (a.getReadPointer (0), b.getReadPointer (0));

    if (width != 0)
    {
        // Differences at or below -96 dB are rounding, not errors.
        juce::FloatVectorOperations::subtract (a.getWritePointer (0), b.getReadPointer (0), numSamples);
        // Measured on the floats, since two almost equal values can round to neighbouring
        // integers. Half a 16-bit step, 1/65536, is about -96.3 dB and passes as rounding; a whole
        // step is about -90.3 dB and counts.
        const auto peak = a.getMagnitude (0, 0, numSamples);

        if (peak == 0.0f || juce::Decibels::gainToDecibels (peak, -200.0f) <= -96.0f)
            width = 0;

        return width;
    }

    // Reached only when the first channels give identical 16-bit values.
    if (a.getNumChannels() > 1 && b.getNumChannels() > 1)
    {
        width = differenceWidth (a.getReadPointer (1), b.getReadPointer (1));

        if (width != 0)
        {
            dumpToFile (b);
            dumpToFile (a);
        }
    }

    return width;
}

} // namespace Diagnostics
} // namespace pemra
