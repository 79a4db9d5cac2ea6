#pragma once

#include "engine/modules/synths/wavetable/WavetablePostFXProcessor.h"
#include "engine/processors/synths/ModulatorSynthSound.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace orvo
{

class Processor;

//==============================================================================
/** One wavetable set: a block of single-cycle tables of equal length in morph order, mono or
    stereo, played over a range of keys around a root key.

    The wavetable synthesiser builds one from each child of a wavetable tree (a ".vwt" file,
    an entry of the wavetable map or a resynthesis result). The tree comes from outside the
    program, so the constructor checks it before anything reads the tables: a set that fails
    (isValid() false, the reason in getLoadResult()) holds no tables and must not be played.
    Apart from the playback rate, a set never changes after construction.
*/
class WavetableSound  : public ModulatorSynthSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WavetableSound>;

    /** The most samples one channel of a set may hold (a FLAC header claims any length). */
    static constexpr int maxSamplesPerChannel = 1 << 22;

    /** Reads and checks the set tree; the owner is the synth that plays it (may be null). */
    WavetableSound (const juce::ValueTree& setTree, Processor* owner);
    ~WavetableSound() override;

    //==============================================================================
    /** The key's bit in the key range. */
    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int) override                    { return true; }
    bool appliesToVelocity (int) override                   { return true; }

    //==============================================================================
    /** Ok when the set can be played; otherwise why it was dropped. */
    juce::Result getLoadResult() const                      { return loadResult; }
    bool isValid() const noexcept                           { return loadResult.wasOk(); }

    /** Stores the rate and sets the table samples to advance per output sample at the root key. */
    void calculatePitchRatio (double playbackSampleRate);

    /** The first sample of the table in the channel. Only for valid sets, channel and index in range. */
    const float* getTableData (int channel, int tableIndex) const noexcept;

    /** Recomputes the table peaks and the largest level; resets the normalise gain to 1. */
    void calculatePeaks();

    /** Runs the steps over every channel of every table, each table with its position in
        the set, then scales the set so that its largest sample is 1 and recomputes the peaks.
        Samples that the steps make infinite or not a number become 0. Only before the set
        is played.
    */
    void applyPostFX (const std::vector<WavetablePostFXProcessor>& steps);

    /** A short text about the set for the editors. */
    juce::String getMarkdownDescription() const;

    /** True when the frequency lies in [lowFrequency, highFrequency). */
    bool coversFrequency (double frequency) const noexcept  { return lowFrequency <= frequency && frequency < highFrequency; }

    //==============================================================================
    bool isStereo() const noexcept                          { return stereo; }
    float getReversed() const noexcept                      { return reversed; }
    int getTableAmount() const noexcept                     { return amount; }
    int getTableSize() const noexcept                       { return tableSize; }
    int getRootNote() const noexcept                        { return rootNote; }
    double getSourceSampleRate() const noexcept             { return sourceSampleRate; }
    double getPlaybackSampleRate() const noexcept           { return playbackSampleRate; }
    double getPitchRatio() const noexcept                   { return pitchRatio; }
    double getLowFrequency() const noexcept                 { return lowFrequency; }
    double getHighFrequency() const noexcept                { return highFrequency; }
    bool isDynamicPhase() const noexcept                    { return dynamicPhase; }
    float getMaxLevel() const noexcept                      { return maxLevel; }
    float getTablePeak (int tableIndex) const noexcept      { return juce::isPositiveAndBelow (tableIndex, tablePeaks.size()) ? tablePeaks[tableIndex] : 0.0f; }
    float getNormaliseGain() const noexcept                 { return normaliseGain; }
    juce::int64 getStorageSize() const noexcept             { return storageSize; }
    juce::int64 getMemoryUsage() const noexcept             { return memoryUsage; }
    const juce::BigInteger& getKeyRange() const noexcept    { return keyRange; }
    const juce::AudioBuffer<float>& getTables() const noexcept   { return tables; }
    Processor* getOwner() const noexcept                    { return owner; }

    //==============================================================================
    /** The samples of a "data" block: decoded when the set is compressed (FLAC, one channel),
        else the raw little-endian floats. Fails for a stream that can't be decoded or that
        is longer than maxSamplesPerChannel.
    */
    static juce::Result readChannelData (const juce::var& block, bool isCompressed, juce::Array<float>& samples);

private:
    juce::Result readTree (const juce::ValueTree& setTree);

    Processor* owner;
    juce::Result loadResult = juce::Result::ok();

    float reversed = 0.0f;
    bool stereo = false;
    juce::AudioBuffer<float> tables;
    juce::int64 storageSize = 0;
    juce::int64 memoryUsage = 0;
    int amount = 0;
    int tableSize = 0;
    double sourceSampleRate = 48000.0;
    int rootNote = 0;
    juce::BigInteger keyRange;
    double lowFrequency = 0.0;
    double highFrequency = 0.0;
    bool dynamicPhase = false;
    juce::Array<float> tablePeaks;
    float maxLevel = 0.0f;
    float normaliseGain = 1.0f;
    double playbackSampleRate = 0.0;
    double pitchRatio = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavetableSound)
};

} // namespace orvo
