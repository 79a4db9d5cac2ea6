/*
 * Stretches and transposes audio by cutting the input into overlapping windowed blocks, moving
 * their spectral peaks and summing the rebuilt blocks. process() splits a call into passes;
 * processPass() stores the input in per-channel rings, then hands out the overlap buffer one
 * interval at a time, with a new analysis at the start of each interval. analyseAndSynthesise()
 * fills the shared magnitudes and scratch buffer for one channel, and synthesise() replaces that
 * spectrum before the inverse transform. Buffer sizes come from configure(), which ends in
 * reset(), so a change of layout loses the history.
 */
#include "engine/sampler/stretch/signal_smith_stretcher.h"

namespace orvo
{

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    // Brings a phase into the range from -pi up to but not including pi: 3.5 becomes 3.5 - 6.283 =
    // -2.783.
    double wrapPhase (double phase) noexcept
    {
        return phase - twoPi * std::floor ((phase + juce::MathConstants<double>::pi) / twoPi);
    }
}

/** The history of one channel: its input, its phases and the output being overlapped. */
struct signal_smith_stretcher::Channel
{
    Channel (int ringLength, int blockLength)
    {
        const auto numBins = (size_t) (blockLength / 2 + 1);

        ring.calloc ((size_t) ringLength);
        analysisPhases.calloc (numBins);
        binFrequencies.calloc (numBins);
        synthesisPhases.calloc (numBins);
        overlap.calloc ((size_t) blockLength);
    }

    // The lengths must be those the channel was constructed with, as nothing here checks them
    // against the buffers.
    void clear (int ringLength, int blockLength)
    {
        const auto numBins = (size_t) (blockLength / 2 + 1);

        juce::zeromem (ring.get(), sizeof (float) * (size_t) ringLength);
        juce::zeromem (analysisPhases.get(), sizeof (double) * numBins);
        juce::zeromem (binFrequencies.get(), sizeof (double) * numBins);
        juce::zeromem (synthesisPhases.get(), sizeof (double) * numBins);
        juce::zeromem (overlap.get(), sizeof (float) * (size_t) blockLength);
    }

    // Indexed by the running input count masked to the ring's length, a count that all channels
    // share.
    juce::HeapBlock<float> ring;
    // One value per bin from 0 Hz to half the sample rate: the last analysed phase, the estimated
    // frequency, and the phase last written to the output spectrum, from which the next block
    // continues.
    juce::HeapBlock<double> analysisPhases, binFrequencies, synthesisPhases;
    // After an analysis the front interval is finished output; the samples behind it still wait
    // for later blocks to be added.
    juce::HeapBlock<float> overlap;
};

signal_smith_stretcher::signal_smith_stretcher()
{
    configure (numChannels, 44100.0);
}

signal_smith_stretcher::~signal_smith_stretcher() = default;

juce::Identifier signal_smith_stretcher::getStaticId()
{
    static const juce::Identifier id ("signalsmith");
    return id;
}

//==============================================================================
void signal_smith_stretcher::configure (int newNumChannels, double)
{
    numChannels = juce::jlimit (1, maxSupportedChannels, newNumChannels);

    // A block length that is no power of two is rounded on the log scale: 3000 gives 11.55, so
    // order 12 and 4096 samples. The order's limits keep the block between 64 and 65536.
    const auto order = juce::jlimit (6, 16, juce::roundToInt (std::log2 ((double) blockSamples)));
    blockSamples = 1 << order;
    intervalSamples = juce::jlimit (1, blockSamples / 4, intervalSamples);

    fft = std::make_unique<juce::dsp::FFT> (order);
    window.calloc ((size_t) blockSamples);
    fftScratch.calloc ((size_t) blockSamples * 2);
    magnitudes.calloc ((size_t) blockSamples / 2 + 1);
    peaks.calloc ((size_t) blockSamples / 2 + 1);

    double sumOfSquares = 0.0;

    for (int i = 0; i < blockSamples; ++i)
    {
        // Dividing by the block length, not by one less, makes the window periodic, so that its
        // shifted copies add up evenly.
        const auto w = 0.5 - 0.5 * std::cos (twoPi * i / blockSamples);
        window[i] = (float) w;
        // The sum comes to 3/8 of the block: 1536 for 4096 samples. With an interval of 512 the
        // scale is then 512 / 1536, a third, which undoes the eight overlapping blocks' total of
        // 3.
        sumOfSquares += w * w;
    }

    // Windowed twice and overlapped every interval: this brings the sum back to the input's level.
    outputScale = (float) (intervalSamples / sumOfSquares);

    // A pass is written whole before its first analysis, which may still reach a full block back
    // from the pass's start, so the ring must hold both. The power of two lets a mask do the
    // wrapping: 4096 + 4096 + 1 gives 16384.
    ringSize = (int) juce::nextPowerOfTwo (blockSamples + maxSamplesPerPass + 1);
    latencyBlockSamples.store (blockSamples);

    channels.clear();

    for (int c = 0; c < numChannels; ++c)
        channels.add (new Channel (ringSize, blockSamples));

    reset();
}

void signal_smith_stretcher::setBlockSizes (int newBlockSamples, int newIntervalSamples)
{
    // Stored unchecked; configure() brings both into range before anything is sized by them.
    blockSamples = newBlockSamples;
    intervalSamples = newIntervalSamples;
    configure (numChannels, 44100.0);
}

void signal_smith_stretcher::reset()
{
    for (auto* c : channels)
        c->clear (ringSize, blockSamples);

    inputWritten = 0;
    // A negative head means no analysis has happened yet, which makes the next analysis step 0.
    lastAnalysisHead = -1;
    intervalPosition = 0;
    restartPhases = true;
}

//==============================================================================
void signal_smith_stretcher::setTransposeSemitones (double semitones, double tonality)
{
    setTransposeFactor ((double) std::pow (2.0f, (float) (semitones / 12.0)), tonality);
}

void signal_smith_stretcher::setTransposeFactor (double factor, double)
{
    // A zero, negative, infinite or NaN factor is ignored and the previous one stays.
    if (factor > 0.0 && std::isfinite (factor))
        transposeFactor.store (factor);
}

void signal_smith_stretcher::setOutputEnabled (bool shouldProduceOutput)
{
    outputEnabled.store (shouldProduceOutput);
}

double signal_smith_stretcher::getLatency (double ratio) const
{
    // With a block of 4096 and a ratio of 0.5 this gives 2048 + 2048 * 0.5 = 3072 input samples.
    const auto block = latencyBlockSamples.load();
    const auto half = block / 2;
    return (double) (block - half) + (double) half * ratio;
}

//==============================================================================
void signal_smith_stretcher::process (const float* const* input, int numInput, float* const* output, int numOutput)
{
    numInput = juce::jmax (0, numInput);
    numOutput = juce::jmax (0, numOutput);

    // Long calls are split into passes that the input history holds, each with its share of
    // input and output, so the ratio stays that of the whole call.
    const auto numPasses = juce::jmax (1, (juce::jmax (numInput, numOutput) + maxSamplesPerPass - 1) / maxSamplesPerPass);

    const float* inputPointers[maxSupportedChannels] = {};
    float* outputPointers[maxSupportedChannels] = {};
    const auto channelsToUse = juce::jmin (numChannels, maxSupportedChannels);

    for (int pass = 0; pass < numPasses; ++pass)
    {
        // Each pass ends where the next begins, so rounding loses no sample: 10000 samples in
        // three passes split at 3333 and 6666. The 64-bit product can't overflow on long calls.
        const auto inStart = (int) ((juce::int64) numInput * pass / numPasses);
        const auto inEnd = (int) ((juce::int64) numInput * (pass + 1) / numPasses);
        const auto outStart = (int) ((juce::int64) numOutput * pass / numPasses);
        const auto outEnd = (int) ((juce::int64) numOutput * (pass + 1) / numPasses);

        for (int c = 0; c < channelsToUse; ++c)
        {
            // A missing channel must stay null: with the offset added it would look like a valid
            // pointer to processPass().
            inputPointers[c] = input != nullptr && input[c] != nullptr ? input[c] + inStart : nullptr;
            outputPointers[c] = output != nullptr && output[c] != nullptr ? output[c] + outStart : nullptr;
        }

        processPass (inputPointers, inEnd - inStart, outputPointers, outEnd - outStart);
    }
}

void signal_smith_stretcher::processPass (const float* const* input, int numInput, float* const* output, int numOutput)
{
    const auto mask = ringSize - 1;
    const auto channelsToUse = juce::jmin (numChannels, maxSupportedChannels);
    const auto inputBase = inputWritten;

    for (int c = 0; c < channelsToUse; ++c)
    {
        auto* ring = channels[c]->ring.get();

        // A missing input is stored as silence, so every ring stays aligned with the shared write
        // count.
        for (int i = 0; i < numInput; ++i)
            ring[(inputBase + i) & mask] = input[c] != nullptr ? input[c][i] : 0.0f;
    }

    inputWritten += numInput;

    if (! outputEnabled.load())
    {
        for (int c = 0; c < channelsToUse; ++c)
            if (output[c] != nullptr)
                juce::FloatVectorOperations::clear (output[c], numOutput);

        // Output resumes from a fresh start: what was overlapped no longer belongs to the input.
        for (auto* channel : channels)
            juce::zeromem (channel->overlap.get(), sizeof (float) * (size_t) blockSamples);

        // The next enabled pass analyses at once, and restarting the phases keeps it from
        // measuring an advance across the gap.
        intervalPosition = 0;
        restartPhases = true;
        return;
    }

    int written = 0;

    while (written < numOutput)
    {
        // For 1000 input and 2000 output samples, the analysis at output 512 reads up to input
        // 256. That difference in steps is the stretch.
        if (intervalPosition == 0)
        {
            // The input consumed so far, at the same share of this pass as the output.
            const auto head = inputBase + (juce::int64) ((double) written * numInput / numOutput);
            analyseAndSynthesise (head);
        }

        // Stopping at the interval's end lets the position carry over between calls of any length
        // without skipping an analysis.
        const auto numToCopy = juce::jmin (numOutput - written, intervalSamples - intervalPosition);

        for (int c = 0; c < channelsToUse; ++c)
            if (output[c] != nullptr)
                juce::FloatVectorOperations::copy (output[c] + written, channels[c]->overlap.get() + intervalPosition, numToCopy);

        written += numToCopy;
        intervalPosition += numToCopy;

        if (intervalPosition == intervalSamples)
        {
            for (auto* channel : channels)
            {
                auto* overlap = channel->overlap.get();
                // The ranges overlap, hence memmove. The freed tail is zeroed next because the
                // following block is added to it.
                std::memmove (overlap, overlap + intervalSamples, sizeof (float) * (size_t) (blockSamples - intervalSamples));
                juce::zeromem (overlap + blockSamples - intervalSamples, sizeof (float) * (size_t) intervalSamples);
            }

            intervalPosition = 0;
        }
    }
}

void signal_smith_stretcher::analyseAndSynthesise (juce::int64 inputHead)
{
    const auto mask = ringSize - 1;
    const auto numBins = blockSamples / 2 + 1;
    // This can be 0 when output is asked for without new input; the frequency estimate below must
    // then not divide by it.
    const auto analysisStep = lastAnalysisHead < 0 ? 0 : inputHead - lastAnalysisHead;
    const auto transpose = transposeFactor.load();
    const auto binSpacing = twoPi / blockSamples;
    auto* data = fftScratch.get();

    for (auto* channel : channels)
    {
        const auto* ring = channel->ring.get();

        // Before a full block has arrived the index is negative; the mask wraps it to the ring's
        // end, which reset() left silent.
        for (int i = 0; i < blockSamples; ++i)
            data[i] = ring[(inputHead - blockSamples + i) & mask] * window[i];

        juce::FloatVectorOperations::clear (data + blockSamples, blockSamples);
        fft->performRealOnlyForwardTransform (data, true);

        // Each bin's frequency (radians per input sample) from its phase advance since the last
        // analysis; without an advance the last estimate stays.
        for (int k = 0; k < numBins; ++k)
        {
            const auto re = (double) data[2 * k];
            const auto im = (double) data[2 * k + 1];
            const auto phase = std::atan2 (im, re);
            const auto binFrequency = binSpacing * k;

            magnitudes[k] = (float) std::sqrt (re * re + im * im);

            // The measured advance is known only up to whole turns, so just its deviation from the
            // bin's own advance is wrapped. Bin 10 of a 4096 block expects 3.927 over 256 samples;
            // a measured 4.2 adds 0.273 / 256 to its frequency.
            if (restartPhases)
                channel->binFrequencies[k] = binFrequency;
            else if (analysisStep > 0)
                channel->binFrequencies[k] = binFrequency + wrapPhase (phase - channel->analysisPhases[k] - binFrequency * (double) analysisStep) / (double) analysisStep;

            channel->analysisPhases[k] = phase;
        }

        synthesise (*channel, transpose);

        fft->performRealOnlyInverseTransform (data);

        auto* overlap = channel->overlap.get();

        for (int i = 0; i < blockSamples; ++i)
            overlap[i] += data[i] * window[i] * outputScale;
    }

    // Updated after the loop, since all channels must see the same step and restart flag.
    lastAnalysisHead = inputHead;
    restartPhases = false;
}

void signal_smith_stretcher::synthesise (Channel& channel, double transpose)
{
    // Each spectral peak and the bins around it (down to the lowest bin towards the next peak)
    // move as one region: the peak's phase advances at its frequency, and the other bins keep
    // their phase relative to the peak's as analysed. That keeps every partial one coherent
    // windowed sinusoid from block to block. Transposing shifts a region by whole bins to the
    // peak's new frequency, so the window's shape, and with it the level, stays.
    const auto numBins = blockSamples / 2 + 1;
    const auto* analysisPhases = channel.analysisPhases.get();
    const auto* binFrequencies = channel.binFrequencies.get();
    auto* synthesisPhases = channel.synthesisPhases.get();
    auto* data = fftScratch.get();

    // In silence this stays 0, no bin passes the strict threshold, and the block comes out empty.
    float loudest = 0.0f;

    for (int k = 0; k < numBins; ++k)
        loudest = juce::jmax (loudest, magnitudes[k]);

    int numPeaks = 0;

    // A constant offset is a peak at 0 Hz: it keeps its phase (0 or pi) and is never moved.
    if (magnitudes[0] >= magnitudes[1] && magnitudes[0] > loudest * 1.0e-6f)
        peaks[numPeaks++] = 0;

    // Strict on the left and not on the right, so two equal neighbours give one peak, the lower
    // bin. Two peaks therefore always have a bin between them.
    for (int k = 1; k < numBins - 1; ++k)
        if (magnitudes[k] > magnitudes[k - 1] && magnitudes[k] >= magnitudes[k + 1] && magnitudes[k] > loudest * 1.0e-6f)
            peaks[numPeaks++] = k;

    // The input spectrum is no longer needed: its magnitudes and phases were saved before this
    // call.
    juce::FloatVectorOperations::clear (data, 2 * blockSamples);

    int regionStart = 0;

    for (int i = 0; i < numPeaks; ++i)
    {
        const auto peak = peaks[i];
        int regionEnd = numBins;

        if (i + 1 < numPeaks)
        {
            regionEnd = peak + 1;

            // With peaks at 10 and 16 and magnitudes 4, 2, 1, 3, 5 between them, the region ends
            // before bin 13, which opens the next one.
            for (int k = peak + 1; k < peaks[i + 1]; ++k)
                if (magnitudes[k] < magnitudes[regionEnd])
                    regionEnd = k;
        }

        // Peak 100 at a factor of 1.5 moves to 150, and its neighbour 98 moves by the same 50 bins
        // to 148.
        const auto shift = juce::roundToInt (peak * transpose) - peak;
        const auto target = peak + shift;

        // Only the offset itself may land on 0 Hz; a partial moved down that far is dropped.
        if ((peak == 0 || target > 0) && target < numBins)
        {
            // The phase continues from the target bin, where the moved partial sounded in the last
            // block, not from the peak's own bin. After a restart the analysed phase is taken as
            // it is.
            const auto peakPhase = (restartPhases || peak == 0) ? analysisPhases[peak]
                                                                : synthesisPhases[target] + binFrequencies[peak] * transpose * intervalSamples;

            for (int k = regionStart; k < regionEnd; ++k)
            {
                const auto destination = k + shift;

                if (destination < 0 || destination >= numBins || (destination == 0 && peak != 0))
                    continue;

                const auto phase = peakPhase + analysisPhases[k] - analysisPhases[peak];
                // Added, not assigned, because regions can collide when moved down: at a factor of
                // 0.5, bin 12 near peak 10 and bin 15 near peak 16 both land on 7.
                data[2 * destination]     += magnitudes[k] * (float) std::cos (phase);
                data[2 * destination + 1] += magnitudes[k] * (float) std::sin (phase);
            }
        }

        regionStart = regionEnd;
    }

    // Read back from the summed spectrum, so bins where regions collided continue from the phase
    // that was really written; empty bins get 0.
    for (int k = 0; k < numBins; ++k)
        synthesisPhases[k] = std::atan2 ((double) data[2 * k + 1], (double) data[2 * k]);
}

} // namespace orvo
