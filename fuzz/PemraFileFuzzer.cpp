// Feeds arbitrary bytes to the sample codec's reader as a file would reach it from disk, and
// reads the audio it claims to hold: whole, from a position inside, and as 16-bit values.
#include "engine/sampler/codec/OrvoLosslessAudioFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Claimed lengths may be huge; the reads stay bounded while every block can still be reached.
    constexpr int maxSamplesRead = 1 << 16;

    pemra::OrvoLosslessAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (data, size, false), true));

    if (reader == nullptr)
        return 0;

    if (reader->lengthInSamples < 0)
        __builtin_trap();

    // A header may claim any channel count its four bits hold, none included.
    const auto length = (int) juce::jmin ((juce::int64) maxSamplesRead, reader->lengthInSamples);
    juce::AudioBuffer<float> buffer (juce::jmax (1, (int) reader->numChannels), juce::jmax (1, length));

    reader->read (&buffer, 0, length, 0, true, true);
    reader->read (&buffer, 0, length / 2, length / 3, true, true);

    // The integer path the streaming voices use.
    juce::HeapBlock<int> left (juce::jmax (1, length)), right (juce::jmax (1, length));
    int* channels[] = { left.get(), right.get() };
    reader->read (channels, 2, length / 5, length - length / 5, false);

    return 0;
}
