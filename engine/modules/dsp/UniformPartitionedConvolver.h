#pragma once

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <memory>
#include <vector>

namespace orvo
{

/** Convolves a signal with an impulse cut into equal partitions, in the frequency domain.

    Each call transforms the block gathered so far, so the output has no latency whatever the
    number of samples a call gives; the sums of the older partitions are computed once per
    completed block. MultithreadedConvolver runs two of these: one with short partitions for the
    start of the impulse and one with long partitions for its tail.
*/
class UniformPartitionedConvolver
{
public:
    UniformPartitionedConvolver() = default;

    /** Cuts the impulse into partitions of blockSize (a power of two) and transforms them.
        An impulse of no samples leaves the convolver empty. Allocates: never on the audio
        thread.
    */
    void init (int blockSize, const float* impulse, int impulseLength);

    /** Frees the partitions: the convolver then outputs silence. */
    void reset();

    /** Zeroes the input history and the position; nothing is freed. */
    void clearBuffers() noexcept;

    /** Convolves numSamples samples (at most what is left of the current block, see
        getNumSamplesToBlockEnd()) and adds the result to output. Audio thread: no allocation.
    */
    void processAdding (const float* input, float* output, int numSamples) noexcept;

    /** The samples a call may take before the current block is complete. */
    int getNumSamplesToBlockEnd() const noexcept    { return blockSize - inputPosition; }

    bool isEmpty() const noexcept                   { return numPartitions == 0; }
    int getBlockSize() const noexcept               { return blockSize; }
    int getNumPartitions() const noexcept           { return numPartitions; }

private:
    using Complex = std::complex<float>;

    void finishBlock() noexcept;

    std::unique_ptr<juce::dsp::FFT> fft;
    int blockSize = 0;
    int numBins = 0;
    int numPartitions = 0;
    int inputPosition = 0;
    int newestSpectrum = 0;

    std::vector<Complex> impulseSpectra;     // numPartitions × numBins
    std::vector<Complex> inputSpectra;       // the spectra of the last numPartitions segments
    std::vector<std::complex<double>> olderSum;  // the older partitions' share of the current block, summed in double:
                                                // with one-sample partitions thousands of products meet
    std::vector<Complex> currentSpectrum;
    std::vector<float> segment;              // the previous and the current block
    std::vector<float> fftBuffer;            // 4 × blockSize: JUCE's real transforms work in place

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UniformPartitionedConvolver)
};

} // namespace orvo
