#pragma once

#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/modules/synths/wavetable/ResynthesisOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

class MainController;

/** The tables extracted from an audio file, with what the mip-map build and the cache need. */
struct ResynthesisResult
{
    /** The cache file's first field. */
    static constexpr juce::uint32 cacheMagic = 0xBEAFBEAF;

    /** The most tables a result holds. */
    static constexpr int maxNumTables = 512;

    /** The longest table a cache file may hold: twice the window of four cycles of the longest
        cycle (2048 samples) that a resynthesis writes. Longer tables only come from a damaged
        or crafted file, and the mip-map build would filter each with an FFT of its length.
    */
    static constexpr int maxCachedTableSize = 1 << 14;

    /** The cache form: the magic, the table count and a FLAC stream of all tables. */
    juce::MemoryBlock toMemoryBlock() const;

    /** Reads the cache form; fails for a wrong magic, a table count that does not fit the
        stream (0 or less, or more tables than samples), tables longer than maxCachedTableSize
        and a stream that can't be decoded.
    */
    juce::Result fromMemoryBlock (const juce::MemoryBlock& block);

    double sampleRate = 0.0;
    int numChannels = 1;
    juce::Array<juce::AudioBuffer<float>> tables;
    juce::ValueTree wavetableData { "wavetableData" };
};

//==============================================================================
/** The tables of one mip-map level, resampled to the level's table size. */
struct WavetableSetData
{
    /** Resamples every table of the result for the root key; the range packs the lowest key
        in its start and the highest in its end.
    */
    WavetableSetData (int rootKey, juce::Range<int> keyRange, const ResynthesisResult& result);

    /** Appends the set to its parent as a "wavetable" (or a "sample") tree; with compression
        each channel's data is a FLAC stream (24-bit, level 5) instead of raw floats.
    */
    juce::ValueTree toValueTree (bool asWavetable, const ResynthesisOptions& options, juce::ValueTree parent,
                                 bool useCompression = false) const;

    int root = 0;
    int lowKey = 0, highKey = 0;
    juce::AudioBuffer<float> buffer;
    int numChannelsToWrite = -1;
    double sampleRate = -1.0;
    int amount = 0;
};

//==============================================================================
/** The steps that turn an audio file into wavetable sets: cutting it into cycles, finding the
    cycle length of a whole-numbered file, and building one set per mip-map level with tables
    that suit the level's pitch. Offline work for the sample-loading thread.
*/
struct WavetableResynthesis
{
    /** The shortest and longest table a mip-map level gets. */
    static constexpr int minTableSizeLog2 = 7, maxTableSizeLog2 = 11;

    /** The number of MIDI keys the levels cover. */
    static constexpr int numKeys = 128;

    /** The cycle detection looks at the start of a file for a period of a power of two. */
    static constexpr int maxCycleDetectionSamples = 8192, cycleDetectionAnalysisSize = 2048;
    static constexpr double powerOfTwoTolerance = 0.003;

    /** How near a whole ratio two correlation peaks must be to be one period. */
    static constexpr double periodGroupTolerance = 0.05;

    /** The root pitches the periodicity fallback of the pitch detection finds. */
    static constexpr double lowestRootFrequency = 40.0, highestRootFrequency = 1500.0;
    static constexpr int rootAnalysisSize = 4096;

    /** The first tables of a resynthesis that the transient mode analyses one period at a time. */
    static constexpr int numTransientTables = 4;

    /** Cuts the buffer into tables of the cycle length. Fails when the length is not a
        whole number of cycles.
    */
    static juce::Result splitIntoCycles (const juce::AudioBuffer<float>& buffer, int cycleLength, ResynthesisResult& result);

    /** The power-of-two cycle (128 to 2048) that the buffer repeats most exactly, or 0. */
    static int detectCycleLengthFromSplit (const juce::AudioBuffer<float>& buffer);

    /** The period (128 to 2048) that the start of the buffer repeats when it is a power of
        two; 0 when it is none or there is no period.
    */
    static int detectCycleLength (const juce::AudioBuffer<float>& buffer);

    /** The period in samples of the buffer's root pitch: the pitch detector (when there is one)
        on a quarter of the buffer around its loudest sample, else the periodicity of the
        buffer between 40 and 1500 Hz. 0 when neither finds one.
    */
    static double detectRootPeriod (juce::AudioBuffer<float>& buffer, double sampleRate,
                                    juce::VariantBuffer::PitchDetector detector);

    /** The tables a source of the length makes of cycles of the period: a power of two, 1 to 512. */
    static int getNumTablesForPeriod (int sourceLength, double period);

    /** The window of the multiplier's periods: the power of two at or above their length, at
        most ResynthesisResult::maxCachedTableSize (longer periods are analysed squeezed into it).
    */
    static int getWindowSizeForPeriod (double period, int multiplier);

    /** The source without its noise: the tonal part of a spectral decomposition with the
        options' denoise settings, as long as the source.
    */
    static juce::AudioBuffer<float> removeNoise (const juce::AudioBuffer<float>& source, double sampleRate,
                                                 const juce::var& denoiseSettings);

    /** Turns the source into one table per cycle window through ResynthInfo: the root period
        from the options' root note (a key, 0 to 127) or the pitch detection, the source
        denoised when the options ask, the progress shown through the controller. Fails with
        "Cannot detect root pitch of this sample" when there is no root pitch, and without
        tables when its thread is asked to exit. Sample-loading thread.
    */
    static juce::Result resynthesise (MainController* mc, const juce::AudioBuffer<float>& source, double sampleRate,
                                      const juce::String& reference, const ResynthesisOptions& options,
                                      ResynthesisResult& result);

    /** Samples per cycle of the key; with the flag the power of two from 128 to 2048 above it. */
    static int getTableSizeForNote (int key, double sampleRate, bool powerOfTwo);

    /** Writes the first key within 50 cents of the cycle's frequency as "Root" and the negated
        (truncated) cents as "Pitch"; writes nothing when no key is that close.
    */
    static void setRootFromFrequency (juce::ValueTree& tree, double sampleRate, double cycleLength);

    /** Resamples a periodic table to the target length, low-passed for the key's level when it
        shrinks by more than 1.5.
    */
    static juce::AudioBuffer<float> resampleTable (const juce::AudioBuffer<float>& source, int targetLength,
                                                   int key, double sampleRate);

    /** Removes the partials a table of n samples has above the Nyquist frequency of the key. */
    static void applyAntiAliasFilter (float* data, int n, int key, double sampleRate);

    /** Sets every sample that is no number or infinite to 0, so that one bad sample of a
        file neither hides its pitch nor spreads through the spectra into every table.
    */
    static void replaceNonFiniteSamples (juce::AudioBuffer<float>& buffer) noexcept;

    /** Scales every table by the reciprocal of the largest sample; silence stays as it is. */
    static void normalise (ResynthesisResult& result);

    /** Writes one set per mip-map level (keys of the spacing around each root) into the
        result's tree. Fails for a spacing below 1.
    */
    static juce::Result buildMipMaps (ResynthesisResult& result, const ResynthesisOptions& options);

    /** The cache file name of an audio file reference and the options, without the folder. */
    static juce::String getCacheFileName (const juce::String& reference, const ResynthesisOptions& options);
};

} // namespace orvo
