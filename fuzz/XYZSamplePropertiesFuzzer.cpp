// Feeds arbitrary bytes as the XML of a sample map to the multi-sample provider's sample
// property step: every "sample" child is applied to the audio of a short one- or two-channel
// file. Whatever the numbers say, the audio must stay two channels no longer than the file,
// and a stored loop must lie inside it.
#include "engine/foundation/helpers/XmlReader.h"
#include "engine/modules/sampler/XYZSampleMapProvider.h"
#include "fuzz/FuzzCorpus.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        // a processing instruction followed by text inside an element: JUCE's parser never returns
        FuzzCorpus::fromText ("<samplemap><?x?>t</samplemap>"),
        FuzzCorpus::fromText ("<samplemap><sample Volume=\"-6\" Pan=\"30\" Pitch=\"50\" Root=\"60\"/></samplemap>"),
        FuzzCorpus::fromText ("<samplemap><sample SampleStart=\"10\" SampleEnd=\"200\" LoopEnabled=\"1\" LoopStart=\"40\" "
                              "LoopEnd=\"180\" LoopXFade=\"30\" NormalizedPeak=\"1.5\"/></samplemap>"),
        FuzzCorpus::fromText ("<samplemap><sample SampleStart=\"-5\" SampleEnd=\"99999\" LoopEnabled=\"1\" LoopStart=\"-9\" "
                              "LoopEnd=\"-1\" LoopXFade=\"-4\" Volume=\"-120\"/></samplemap>"),
        // numbers no stored map should hold: the audio must stay finite
        FuzzCorpus::fromText ("<samplemap><sample Volume=\"nan\" Pan=\"inf\"/><sample Volume=\"1000\" NormalizedPeak=\"1e30\" "
                              "Pitch=\"nan\" HiKey=\"2147483647\" SampleEnd=\"1e20\" LoopXFade=\"-1e20\"/></samplemap>"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    constexpr int fileLength = 256;

    // Trees are parsed from valid text only (JUCE's string functions read past invalid UTF-8).
    if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size))
        return 0;

    // through the reader the program loads sample maps with: JUCE's own parser loops for ever
    // on a processing instruction followed by text inside an element
    const auto xml = orvo::XmlReader::parse (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));

    if (xml == nullptr)
        return 0;

    const auto map = juce::ValueTree::fromXml (*xml);
    int index = 0;

    for (const auto& sample : map)
    {
        orvo::MultiChannelAudioBuffer::SampleReference s (true, "fuzzed");
        s.buffer.setSize (1 + (index++ % 2), fileLength);

        for (int c = 0; c < s.buffer.getNumChannels(); ++c)
            for (int i = 0; i < fileLength; ++i)
                s.buffer.setSample (c, i, 0.5f);

        double root = 60.0;
        orvo::XYZSampleMapProvider::applySampleProperties (sample, s, root);

        const auto n = s.buffer.getNumSamples();

        if (s.buffer.getNumChannels() != 2 || n > fileLength || n < 0 || ! std::isfinite (root))
            __builtin_trap();

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (s.buffer.getSample (c, i)))
                    __builtin_trap();

        if (! s.loopRange.isEmpty() && (s.loopRange.getStart() < 0 || s.loopRange.getEnd() > n))
            __builtin_trap();
    }

    return 0;
}
