#include "engine/sampler/codec/OrvoLosslessAudioFormat.h"

namespace pemra
{

const juce::String OrvoLosslessAudioFormat::encodeModeKey ("EncodeMode");
const juce::String OrvoLosslessAudioFormat::blockEncodeMode ("Block");
const juce::String OrvoLosslessAudioFormat::diffEncodeMode ("Diff");

namespace
{
    const char* const pemraFileExtensions[] = { ".pemra", ".ch1", ".ch2", ".ch3", ".ch4", ".ch5", nullptr };

    static_assert (FileHeader::maxNumBlocks == (juce::uint32) Encoder::maxNumBlocks,
                   "the writers' offset table bounds what a header may hold");

    /** Whether the stream starts with a header this codec wrote: at least the version byte,
        and for the block layout an accepted check word, a complete offset table and the one
        or two channels the blocks hold. Leaves the stream where it was.

        Format managers offer every stream to each format in turn, so without this a text
        file or a damaged WAV would be taken for codec audio. A legacy file is the version
        byte alone, so any stream starting with 0 or 1 still passes.
    */
    bool startsWithCodecHeader (juce::InputStream& stream)
    {
        const auto start = stream.getPosition();

        if (stream.isExhausted())
            return false;

        const FileHeader header (&stream);
        const auto rewound = stream.setPosition (start);

        if (! rewound || ! header.isValid())
            return false;

        if (header.isLegacy())
            return true;

        const auto numChannels = header.getNumChannels();
        return numChannels == 1 || numChannels == 2;
    }
}

OrvoLosslessAudioFormat::OrvoLosslessAudioFormat()
    : juce::AudioFormat ("PEMRA", juce::StringArray (pemraFileExtensions))
{
}

OrvoLosslessAudioFormat::~OrvoLosslessAudioFormat() = default;

bool OrvoLosslessAudioFormat::canHandleFile (const juce::File& fileToTest)
{
    const auto extension = fileToTest.getFileExtension();
    return extension == ".pemra" || extension.contains ("ch");
}

juce::Array<int> OrvoLosslessAudioFormat::getPossibleSampleRates()
{
    juce::Array<int> rates;

    for (int code = 0; code < 4; ++code)
        rates.add ((int) FileHeader::getSampleRateForCode (code));

    return rates;
}

juce::Array<int> OrvoLosslessAudioFormat::getPossibleBitDepths()
{
    return { 16 };
}

juce::StringArray OrvoLosslessAudioFormat::getQualityOptions()
{
    return { encodeModeKey };
}

juce::AudioFormatReader* OrvoLosslessAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    if (! startsWithCodecHeader (*sourceStream))
    {
        if (deleteStreamIfOpeningFails)
            delete sourceStream;

        return nullptr;
    }

    return new OrvoLosslessAudioFormatReader (sourceStream);
}

juce::MemoryMappedAudioFormatReader* OrvoLosslessAudioFormat::createMemoryMappedReader (juce::FileInputStream* fin)
{
    if (fin == nullptr)
        return nullptr;

    const auto file = fin->getFile();

    // The stream reader owns the stream and deletes it with itself.
    OrvoLosslessAudioFormatReader details (fin);
    return new PemraMemoryMappedAudioFormatReader (file, details, 0, details.lengthInSamples, 1);
}

juce::MemoryMappedAudioFormatReader* OrvoLosslessAudioFormat::createMemoryMappedReader (const juce::File& file)
{
    return createMemoryMappedReader (new juce::FileInputStream (file));
}

juce::AudioFormatWriter* OrvoLosslessAudioFormat::createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                                                   unsigned int numberOfChannels, int,
                                                                   const juce::StringPairArray& metadataValues, int)
{
    // The blocks hold one or two channels; more would be written as two and lose the rest.
    // A rate the header has no code for would read back as 44100 Hz, at the wrong pitch.
    if (streamToWriteTo == nullptr || numberOfChannels < 1 || numberOfChannels > 2
         || ! FileHeader::canStoreSampleRate (sampleRateToUse))
        return nullptr;

    const auto mode = metadataValues.getValue (encodeModeKey, diffEncodeMode);
    const auto encodeMode = mode == blockEncodeMode ? 0 : 2;

    if (blockOffsetTable == nullptr)
        blockOffsetTable.calloc ((size_t) Encoder::maxNumBlocks);
    else
        juce::zeromem (blockOffsetTable.get(), sizeof (juce::uint32) * (size_t) Encoder::maxNumBlocks);

    return new OrvoLosslessAudioFormatWriter (encodeMode, streamToWriteTo, sampleRateToUse,
                                              (int) numberOfChannels, blockOffsetTable.get());
}

} // namespace pemra
