/*
 * Convolves by overlap-save with a partitioned impulse. init() stores one spectrum per partition;
 * processAdding() transforms the previous block together with the current one, multiplies by the
 * first partition and adds olderSum, which already holds what the later partitions contribute.
 * When a block is full, finishBlock() files its spectrum in a ring, computes olderSum for the next
 * block and shifts the segment. Every call costs a full transform pair, however few samples it
 * brings.
 */
#include "engine/modules/dsp/UniformPartitionedConvolver.h"

namespace orvo
{

namespace
{
    /** Without -ffast-math the library's product checks for infinities, which costs more than
        the product itself; the spectra here are finite.
    */
    inline std::complex<float> multiplyPartitionBins (std::complex<float> a, std::complex<float> b) noexcept
    {
        return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
    }
}

void UniformPartitionedConvolver::init (int newBlockSize, const float* impulse, int impulseLength)
{
    // Comes before the check, so that an unusable impulse leaves the convolver empty rather than
    // holding the old one.
    reset();

    if (impulse == nullptr || impulseLength <= 0 || newBlockSize <= 0)
        return;

    jassert (juce::isPowerOfTwo (newBlockSize));

    blockSize = newBlockSize;
    // A real transform of 2 * blockSize samples has blockSize + 1 distinct bins. With blocks of
    // 256 and an impulse of 1000 samples there are 257 bins and four partitions, the last holding
    // 232 samples and zeros.
    numBins = blockSize + 1;
    numPartitions = (impulseLength + blockSize - 1) / blockSize;
    fft = std::make_unique<juce::dsp::FFT> (juce::roundToInt (std::log2 (2 * blockSize)));

    segment.assign ((size_t) (2 * blockSize), 0.0f);
    fftBuffer.assign ((size_t) (4 * blockSize), 0.0f);
    impulseSpectra.assign ((size_t) (numPartitions * numBins), {});
    inputSpectra.assign ((size_t) (numPartitions * numBins), {});
    olderSum.assign ((size_t) numBins, {});
    currentSpectrum.assign ((size_t) numBins, {});

    for (int p = 0; p < numPartitions; ++p)
    {
        std::fill (fftBuffer.begin(), fftBuffer.end(), 0.0f);
        const auto length = juce::jmin (blockSize, impulseLength - p * blockSize);
        std::copy (impulse + p * blockSize, impulse + p * blockSize + length, fftBuffer.begin());
        fft->performRealOnlyForwardTransform (fftBuffer.data(), true);

        auto* bins = reinterpret_cast<const Complex*> (fftBuffer.data());
        std::copy (bins, bins + numBins, impulseSpectra.begin() + p * numBins);
    }

    clearBuffers();
}

void UniformPartitionedConvolver::reset()
{
    fft.reset();
    blockSize = numBins = numPartitions = inputPosition = newestSpectrum = 0;

    // Swapped with empty ones, so that the memory goes now.
    std::vector<Complex>().swap (impulseSpectra);
    std::vector<Complex>().swap (inputSpectra);
    std::vector<std::complex<double>>().swap (olderSum);
    std::vector<Complex>().swap (currentSpectrum);
    std::vector<float>().swap (segment);
    std::vector<float>().swap (fftBuffer);
}

void UniformPartitionedConvolver::clearBuffers() noexcept
{
    // currentSpectrum can keep its old content, as processAdding() overwrites it before
    // finishBlock() reads it.
    std::fill (inputSpectra.begin(), inputSpectra.end(), Complex());
    std::fill (olderSum.begin(), olderSum.end(), std::complex<double>());
    std::fill (segment.begin(), segment.end(), 0.0f);
    inputPosition = 0;
    newestSpectrum = 0;
}

void UniformPartitionedConvolver::processAdding (const float* input, float* output, int numSamples) noexcept
{
    if (numPartitions == 0 || numSamples <= 0)
        return;

    // The caller must split its audio at block ends, because the copy below would otherwise run
    // past the end of segment.
    jassert (numSamples <= getNumSamplesToBlockEnd());

    std::copy (input, input + numSamples, segment.begin() + blockSize + inputPosition);

    // The segment holds zeros past the samples seen so far, so the output up to them is
    // already exact: that is what makes the convolver free of latency.
    std::copy (segment.begin(), segment.end(), fftBuffer.begin());
    std::fill (fftBuffer.begin() + 2 * blockSize, fftBuffer.end(), 0.0f);
    fft->performRealOnlyForwardTransform (fftBuffer.data(), true);

    auto* bins = reinterpret_cast<Complex*> (fftBuffer.data());
    const auto* firstPartition = impulseSpectra.data();

    for (int k = 0; k < numBins; ++k)
    {
        // The input's spectrum is saved before its bins are overwritten with the product; the call
        // that completes the block thus leaves the whole segment's spectrum for finishBlock().
        currentSpectrum[(size_t) k] = bins[k];
        bins[k] = std::complex<float> (olderSum[(size_t) k]) + multiplyPartitionBins (bins[k], firstPartition[k]);
    }

    fft->performRealOnlyInverseTransform (fftBuffer.data());

    // The first half of the result is spoilt by the circular wrap-around, so only the second half
    // is used, from the position where this call's samples start.
    const auto* result = fftBuffer.data() + blockSize + inputPosition;

    for (int i = 0; i < numSamples; ++i)
        output[i] += result[i];

    inputPosition += numSamples;

    if (inputPosition == blockSize)
        finishBlock();
}

void UniformPartitionedConvolver::finishBlock() noexcept
{
    // inputSpectra is a ring with one slot per partition, so the oldest spectrum is the one
    // replaced.
    newestSpectrum = (newestSpectrum + 1) % numPartitions;
    std::copy (currentSpectrum.begin(), currentSpectrum.end(), inputSpectra.begin() + newestSpectrum * numBins);

    // The next block meets the segment just completed through the second partition, the one
    // before it through the third, and so on.
    std::fill (olderSum.begin(), olderSum.end(), std::complex<double>());

    // Complex numbers are stored as real and imaginary pairs, so the loop below steps by two.
    auto* sum = reinterpret_cast<double*> (olderSum.data());
    auto slot = newestSpectrum;

    for (int p = 1; p < numPartitions; ++p)
    {
        const auto* x = reinterpret_cast<const float*> (inputSpectra.data() + slot * numBins);
        const auto* h = reinterpret_cast<const float*> (impulseSpectra.data() + p * numBins);

        for (int k = 0; k < 2 * numBins; k += 2)
        {
            sum[k]     += (double) (x[k] * h[k] - x[k + 1] * h[k + 1]);
            sum[k + 1] += (double) (x[k] * h[k + 1] + x[k + 1] * h[k]);
        }

        // Steps back to the next older spectrum and wraps below slot 0. With four partitions and
        // the newest in slot 1, partitions 1, 2 and 3 meet slots 1, 0 and 3.
        slot = (slot == 0 ? numPartitions : slot) - 1;
    }

    // The completed block becomes the previous one, and the zeros after it are what
    // processAdding() relies on for samples not yet received.
    std::copy (segment.begin() + blockSize, segment.end(), segment.begin());
    std::fill (segment.begin() + blockSize, segment.end(), 0.0f);
    inputPosition = 0;
}

} // namespace orvo
