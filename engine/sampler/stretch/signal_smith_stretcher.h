#pragma once

#include "engine/sampler/stretch/timestretch_engine_base.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

namespace orvo
{

/** The default time-stretch engine ("signalsmith"): a phase vocoder.

    Each interval of output samples it analyses the latest block of input with a Hann window,
    estimates every bin's frequency from its phase advance since the last analysis, advances
    the phase of every spectral peak by the interval (the bins around a peak follow it), moves
    peaks to their transposed frequencies and adds the resynthesised block into the output. The input position follows the ratio of input to
    output samples of each process() call. Output stays at the input's level.

    configure() and setBlockSizes() allocate every buffer; process() works in them only.
*/
class signal_smith_stretcher : public timestretch_engine_base
{
public:
    signal_smith_stretcher();
    ~signal_smith_stretcher() override;

    static juce::Identifier getStaticId();

    juce::Identifier getEngineId() const override      { return getStaticId(); }

    void process (const float* const* input, int numInput, float* const* output, int numOutput) override;
    void reset() override;

    /** Allocates the buffers for the channels (at most maxSupportedChannels are processed);
        the rate doesn't change the processing.
    */
    void configure (int numChannels, double sampleRate) override;

    /** The block must be a power of two of at least 64 samples; the interval at most a
        quarter of it.
    */
    void setBlockSizes (int blockSamples, int intervalSamples) override;

    /** Safe at any time: the new factor is taken at the next analysis. The tonality is not used. */
    void setTransposeSemitones (double semitones, double tonality) override;
    void setTransposeFactor (double factor, double tonality) override;
    void setOutputEnabled (bool shouldProduceOutput) override;

    /** Half a block of input plus half a block of output in input samples. */
    double getLatency (double ratio) const override;

    int getNumChannels() const noexcept                 { return numChannels; }
    int getBlockSamples() const noexcept                { return blockSamples; }
    int getIntervalSamples() const noexcept             { return intervalSamples; }

    /** The largest input or output a process() call handles at once; longer calls are split. */
    static constexpr int maxSamplesPerPass = 4096;

    /** The most channels one call processes. */
    static constexpr int maxSupportedChannels = 8;

private:
    struct Channel;

    void processPass (const float* const* input, int numInput, float* const* output, int numOutput);
    void analyseAndSynthesise (juce::int64 inputHead);
    void synthesise (Channel& channel, double transpose);

    int numChannels = 2;
    int blockSamples = 4096;
    int intervalSamples = 512;

    std::unique_ptr<juce::dsp::FFT> fft;
    juce::HeapBlock<float> window;
    juce::HeapBlock<float> fftScratch;
    juce::HeapBlock<float> magnitudes;
    juce::HeapBlock<int> peaks;
    juce::OwnedArray<Channel> channels;
    float outputScale = 1.0f;

    int ringSize = 0;
    juce::int64 inputWritten = 0;
    juce::int64 lastAnalysisHead = -1;
    int intervalPosition = 0;

    std::atomic<double> transposeFactor { 1.0 };
    std::atomic<bool> outputEnabled { true };

    // getLatency() runs on the audio thread without the holder's lock, while setBlockSizes()
    // may change the block under it.
    std::atomic<int> latencyBlockSamples { 4096 };
    bool restartPhases = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (signal_smith_stretcher)
};

} // namespace orvo
