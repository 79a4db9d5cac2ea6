#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <functional>

namespace orvo::wavetable_test_data
{

/** The value of sample i of table t (both counted from 0). */
using TableFunction = std::function<float (int table, int sample)>;

/** The raw little-endian floats of a channel of amount tables of tableSize samples. */
inline juce::MemoryBlock makeChannel (int amount, int tableSize, const TableFunction& f)
{
    juce::MemoryOutputStream out;

    for (int t = 0; t < amount; ++t)
        for (int i = 0; i < tableSize; ++i)
            out.writeFloat (f (t, i));

    return out.getMemoryBlock();
}

/** A FLAC stream of one channel, as a compressed set stores it. */
inline juce::MemoryBlock makeCompressedChannel (int amount, int tableSize, const TableFunction& f)
{
    juce::AudioBuffer<float> b (1, amount * tableSize);

    for (int t = 0; t < amount; ++t)
        for (int i = 0; i < tableSize; ++i)
            b.setSample (0, t * tableSize + i, f (t, i));

    juce::MemoryBlock result;

    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (new juce::MemoryOutputStream (result, false),
                                                                               48000.0, 1, 24, {}, 5));
        writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }

    return result;
}

/** One sine cycle per table, scaled by (table + 1) / amount. */
inline float scaledSine (int amount, int tableSize, int t, int i)
{
    return (float) (t + 1) / (float) amount * (float) std::sin (juce::MathConstants<double>::twoPi * i / tableSize);
}

/** A set tree of the given shape. */
inline juce::ValueTree makeSet (int amount, int tableSize, int root, int loKey, int hiKey, const TableFunction& f,
                                bool stereo = false)
{
    juce::ValueTree v ("wavetable");
    v.setProperty ("data", makeChannel (amount, tableSize, f), nullptr);

    if (stereo)
        v.setProperty ("data1", makeChannel (amount, tableSize, [f] (int t, int i) { return -f (t, i); }), nullptr);

    v.setProperty ("amount", amount, nullptr);
    v.setProperty ("Root", root, nullptr);
    v.setProperty ("LoKey", loKey, nullptr);
    v.setProperty ("HiKey", hiKey, nullptr);
    v.setProperty ("sampleRate", 48000.0, nullptr);
    return v;
}

/** A wavetable of one set over every key. */
inline juce::ValueTree makeWavetable (const juce::Array<juce::ValueTree>& sets)
{
    juce::ValueTree w ("wavetableData");

    for (const auto& s : sets)
        w.appendChild (s, nullptr);

    return w;
}

/** The bytes of a tree as a ".vwt" file holds them. */
inline juce::MemoryBlock toBytes (const juce::ValueTree& v)
{
    juce::MemoryOutputStream out;
    v.writeToStream (out);
    return out.getMemoryBlock();
}

} // namespace orvo::wavetable_test_data
