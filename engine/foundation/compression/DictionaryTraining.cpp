/*
 * Packs samples of one kind into a single block with a list of their sizes, has zstd train a
 * dictionary from them, and prints the result as C++ source. The createSampleSet overloads differ
 * only in their limits and in how one sample is written; buildSampleSet does the rest.
 * createDictionaryCode runs the whole chain for a folder: list, sort, pack, train, check, print.
 * trainDictionary returns zstd's raw result, so a caller has to test it for an error before using
 * it as a size.
 */
#include "engine/foundation/compression/DictionaryTraining.h"
#include "engine/foundation/compression/ZstdError.h"

// Has to stand before the include: zdict.h declares the cover trainer and its parameter struct
// only when this is defined.
#define ZDICT_STATIC_LINKING_ONLY 1
#include <zdict.h>

namespace zstd
{

namespace
{
    constexpr size_t initialSampleStreamSize = 256;
    constexpr int bytesPerLine = 60;

    /** Writes each sample with the given function until a limit is reached. */
    template <typename SampleType, typename WriteFunction>
    SampleSet buildSampleSet (const juce::Array<SampleType>& samples,
                              int maxNumSamples,
                              size_t maxBytes,
                              WriteFunction&& writeSample)
    {
        SampleSet set;
        juce::MemoryOutputStream stream (initialSampleStreamSize);

        for (const auto& sample : samples)
        {
            // A sample's size is the growth of the stream, so the sizes add up to the length of
            // the data. The string "abc" counts 4 bytes with its terminating zero, and a sample
            // that writes nothing still gets an entry of 0.
            const auto sizeBefore = stream.getDataSize();
            writeSample (sample, stream);
            set.sizes.add (stream.getDataSize() - sizeBefore);

            // Checked after adding, so the sample that crosses a limit stays in the set.
            if (set.sizes.size() >= maxNumSamples || stream.getDataSize() > maxBytes)
                break;
        }

        set.data = stream.getMemoryBlock();
        return set;
    }

    // No stream can grow past this value, so the byte check in buildSampleSet never ends the set.
    constexpr auto noSizeLimit = std::numeric_limits<size_t>::max();
}

//==============================================================================
SampleSet createSampleSet (const juce::Array<juce::String>& samples)
{
    return buildSampleSet (samples, std::numeric_limits<int>::max(), noSizeLimit,
                           [] (const juce::String& s, juce::OutputStream& out) { out.writeString (s); });
}

SampleSet createSampleSet (const juce::Array<juce::File>& samples)
{
    // With files of 3, 2 and 1 million bytes the set ends after the second: 3 million is within
    // the limit of 4 million, 5 million is not.
    return buildSampleSet (samples, sampleLimits::maxNumSamples, sampleLimits::maxFileBytes,
                           [] (const juce::File& f, juce::OutputStream& out)
                           {
                               juce::MemoryBlock content;

                               if (f.loadFileAsData (content) && ! content.isEmpty())
                                   out.write (content.getData(), content.getSize());
                           });
}

SampleSet createSampleSet (const juce::Array<juce::ValueTree>& samples)
{
    return buildSampleSet (samples, sampleLimits::maxNumSamples, sampleLimits::maxValueTreeBytes,
                           [] (const juce::ValueTree& v, juce::OutputStream& out) { v.writeToStream (out); });
}

SampleSet createSampleSet (const juce::Array<juce::MemoryBlock>& samples)
{
    return buildSampleSet (samples, sampleLimits::maxNumSamples, sampleLimits::maxMemoryBlockBytes,
                           [] (const juce::MemoryBlock& b, juce::OutputStream& out)
                           {
                               if (! b.isEmpty())
                                   out.write (b.getData(), b.getSize());
                           });
}

//==============================================================================
size_t trainDictionary (void* dictionaryBuffer, size_t capacity, const SampleSet& samples)
{
    // The braces zero the fields not set below. A k of 0 asks the optimiser to try several segment
    // sizes itself; it writes its choice back into this struct, which therefore can't be const.
    ZDICT_cover_params_t parameters {};
    parameters.k = 0;
    parameters.d = 8;
    parameters.steps = 4;
    parameters.nbThreads = 0;
    parameters.zParams.compressionLevel = 6;
    parameters.zParams.notificationLevel = 0;
    parameters.zParams.dictID = 0;

    // zstd finds the samples by stepping through the data by these sizes, so both must keep the
    // same order.
    return ZDICT_optimizeTrainFromBuffer_cover (dictionaryBuffer, capacity,
                                                samples.data.getData(),
                                                samples.sizes.getRawDataPointer(),
                                                static_cast<unsigned> (samples.sizes.size()),
                                                &parameters);
}

juce::String writeDictionaryAsCode (const void* dictionary, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (dictionary);

    juce::MemoryOutputStream code;
    code << "static const unsigned char dictionary[] = { ";

    for (size_t i = 0; i < size; ++i)
    {
        code << static_cast<int> (bytes[i]);

        // No separator after the last byte: {1, 255} prints as "1, 255".
        if (i != size - 1)
            code << ", ";

        if (i > 0 && i % bytesPerLine == 0)
            code << "\n";
    }

    code << " };\n";
    return code.toString();
}

juce::String createDictionaryCode (const juce::File& folder, const juce::String& wildcard, size_t capacity)
{
    auto files = folder.findChildFiles (juce::File::findFiles, true, wildcard);

    struct PathOrder
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compare (b.getFullPathName());
        }
    };

    // The order also decides which files take part at all, since the sample set drops those after
    // its limit.
    PathOrder order;
    files.sort (order);

    ZDictionary<juce::File>::Ptr dictionary (new ZDictionary<juce::File> (capacity));
    const auto samples = createSampleSet (files);

    // Errors come back in the same size_t as the size, so the check has to come before
    // setTrainedSize.
    const auto result = throwIfError (trainDictionary (dictionary->getBuffer(), capacity, samples));

    dictionary->setTrainedSize (result);
    return writeDictionaryAsCode (dictionary->getData(), dictionary->getSize());
}

} // namespace zstd
