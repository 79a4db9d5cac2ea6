/*
 * Splits each channel by masking its spectrum, first with long frames and then, if wanted, by
 * masking what is left with short ones. process() scales a channel to a common peak, and the slow
 * stage takes out the tonal part and hands the rest to the fast stage through workBuffer. Within a
 * stage the order is fixed: analyse() stores spectra and magnitudes, computeMasks() turns the
 * magnitudes into masks, and resynthesise() reads both. The stages are reused, so their stored
 * frames belong to the channel analysed last. A final pass adds the remaining difference from the
 * input to one part.
 */
#include "engine/foundation/analysis/SpectralDecomposer.h"
#include "engine/foundation/analysis/MedianFilter.h"

#include <cmath>

namespace orvo
{

namespace SpectralDecomposerIds
{
    static const juce::Identifier slowFFTOrder ("SlowFFTOrder");
    static const juce::Identifier fastFFTOrder ("FastFFTOrder");
    static const juce::Identifier freqResolution ("FreqResolution");
    static const juce::Identifier timeResolution ("TimeResolution");
    static const juce::Identifier calculateTransients ("CalculateTransients");
    // The key text is what fromVar() looks up in stored objects, so with another spelling their
    // thresholds would silently fall back to the defaults.
    static const juce::Identifier slowTransientThreshold ("SlowTransientTreshold");
    static const juce::Identifier fastTransientThreshold ("FastTransientTreshold");
}

namespace
{
    // Both stages overlap-add a Hann analysis and synthesis window at a hop of size / 8,
    // whose products sum to about 3.
    constexpr int hopDivisor = 8;
    // A squared Hann window averages 3 / 8, and 8 frames overlap at a hop of size / 8, so the sum
    // is 8 * 3 / 8 = 3. It has to change together with hopDivisor or the window.
    constexpr float overlapSum = 3.0f;
    constexpr float targetPeak = 0.95f;

    bool isNumber (const juce::var& v)
    {
        return v.isInt() || v.isInt64() || v.isDouble();
    }

    // A reversed pair is swapped rather than rejected: upper 0.2 with lower 0.9 becomes upper 0.9
    // and lower 0.2.
    SpectralDecomposer::Thresholds clampThresholds (SpectralDecomposer::Thresholds t)
    {
        t.upper = juce::jlimit (0.0, 1.0, t.upper);
        t.lower = juce::jlimit (0.0, 1.0, t.lower);

        if (t.lower > t.upper)
            std::swap (t.upper, t.lower);

        return t;
    }

    // A pair is only taken when it is an array of exactly two numbers.
    void readThresholds (const juce::var& value, SpectralDecomposer::Thresholds& t)
    {
        if (auto* pair = value.getArray())
            if (pair->size() == 2 && isNumber (pair->getReference (0)) && isNumber (pair->getReference (1)))
                t = { (double) pair->getReference (0), (double) pair->getReference (1) };
    }

    juce::var thresholdsToVar (SpectralDecomposer::Thresholds t)
    {
        return juce::Array<juce::var> { t.upper, t.lower };
    }

    // An odd window has a true centre value, so the median is not shifted to one side. A length of
    // 0 becomes 1, and 150 becomes 151.
    int makeOdd (int length) noexcept
    {
        return (length % 2 == 0) ? length + 1 : length;
    }
}

//==============================================================================
SpectralDecomposer::Settings SpectralDecomposer::Settings::fromVar (const juce::var& object)
{
    namespace ids = SpectralDecomposerIds;

    Settings s;

    // The current member is passed as the fallback, so a missing key leaves the default in place.
    s.slowFFTOrder = (int) object.getProperty (ids::slowFFTOrder, s.slowFFTOrder);
    s.fastFFTOrder = (int) object.getProperty (ids::fastFFTOrder, s.fastFFTOrder);
    s.freqResolution = (double) object.getProperty (ids::freqResolution, s.freqResolution);
    s.timeResolution = (double) object.getProperty (ids::timeResolution, s.timeResolution);
    s.calculateTransients = (bool) object.getProperty (ids::calculateTransients, s.calculateTransients);
    // A missing key yields a void var, which is no array, so readThresholds() leaves the default
    // pair untouched.
    readThresholds (object.getProperty (ids::slowTransientThreshold, {}), s.slowThresholds);
    readThresholds (object.getProperty (ids::fastTransientThreshold, {}), s.fastThresholds);

    return s.withClampedRanges();
}

juce::var SpectralDecomposer::Settings::toVar() const
{
    namespace ids = SpectralDecomposerIds;

    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty (ids::slowFFTOrder, slowFFTOrder);
    object->setProperty (ids::fastFFTOrder, fastFFTOrder);
    object->setProperty (ids::freqResolution, freqResolution);
    object->setProperty (ids::timeResolution, timeResolution);
    object->setProperty (ids::calculateTransients, calculateTransients);
    object->setProperty (ids::slowTransientThreshold, thresholdsToVar (slowThresholds));
    object->setProperty (ids::fastTransientThreshold, thresholdsToVar (fastThresholds));

    // The var takes its own reference to the object, which therefore outlives the local pointer.
    return juce::var (object.get());
}

SpectralDecomposer::Settings SpectralDecomposer::Settings::withClampedRanges() const
{
    auto s = *this;
    // The smallest order, 5, gives 32 samples and a hop of 4, so the hop can never become 0. The
    // two resolutions are not limited here; applyMedianFilters() bounds the window lengths that
    // come from them.
    s.slowFFTOrder = juce::jlimit (minFFTOrder, maxFFTOrder, slowFFTOrder);
    s.fastFFTOrder = juce::jlimit (minFFTOrder, maxFFTOrder, fastFFTOrder);
    s.slowThresholds = clampThresholds (slowThresholds);
    s.fastThresholds = clampThresholds (fastThresholds);
    return s;
}

//==============================================================================
SpectralDecomposer::Stft::Stft (int fftOrder, double rate)
    : fft (fftOrder),
      size (1 << fftOrder),
      hopSize (size / hopDivisor),
      numBins (size / 2 + 1),
      sampleRate (rate),
      window ((size_t) size),
      fftInput ((size_t) size),
      fftOutput ((size_t) size)
{
    // The last argument turns normalising off, so the window keeps its peak near 1, as overlapSum
    // assumes.
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) size,
                                                              juce::dsp::WindowingFunction<float>::hann,
                                                              false);
}

int SpectralDecomposer::Stft::getTimeMedianLength (double timeResolution) const noexcept
{
    // Frames per second are sampleRate / hopSize. At 48000 Hz, 0.2 seconds is 9.375 frames of hop
    // 1024, rounded to 9, but 150 frames of hop 64, made odd as 151.
    return makeOdd (juce::roundToInt (timeResolution * sampleRate / (double) hopSize));
}

int SpectralDecomposer::Stft::getFrequencyMedianLength (double freqResolution) const noexcept
{
    // One bin is sampleRate / size wide. At 48000 Hz and size 8192, 500 Hz covers 85.3 bins,
    // rounded to 85.
    return makeOdd (juce::roundToInt ((double) size * freqResolution / sampleRate));
}

void SpectralDecomposer::Stft::analyse (const float* samples, int numSamples)
{
    // Only full frames count, so a tail shorter than a hop is left out. With size 512, hop 64 and
    // 1000 samples this is 488 / 64 + 1 = 8 frames, which end at sample 960.
    numFrames = numSamples < size ? 0 : (numSamples - size) / hopSize + 1;

    spectra.assign ((size_t) numFrames * (size_t) size, {});
    timeSmoothed.assign ((size_t) numFrames * (size_t) numBins, 0.0f);

    for (int f = 0; f < numFrames; ++f)
    {
        const auto* frameStart = samples + f * hopSize;

        for (int k = 0; k < size; ++k)
            fftInput[(size_t) k] = { frameStart[k] * window[(size_t) k], 0.0f };

        auto* spectrum = spectra.data() + (size_t) f * (size_t) size;
        fft.perform (fftInput.data(), spectrum, false);

        auto* magnitudes = timeSmoothed.data() + (size_t) f * (size_t) numBins;

        for (int b = 0; b < numBins; ++b)
            magnitudes[b] = std::abs (spectrum[b]);
    }

    // Both medians must start from the raw magnitudes. They are copied now because
    // applyMedianFilters() overwrites each array in place.
    frequencySmoothed = timeSmoothed;
}

// The magnitudes are consumed here: a second call without a new analyse() would smooth values that
// are already smoothed.
void SpectralDecomposer::Stft::computeMasks (Thresholds thresholds, double freqResolution, double timeResolution)
{
    applyMedianFilters (freqResolution, timeResolution);
    computeRatio();
    computeSoftMasks (thresholds.upper, thresholds.lower);
}

void SpectralDecomposer::Stft::applyMedianFilters (double freqResolution, double timeResolution)
{
    if (numFrames == 0)
        return;

    // Beyond twice the data length every window is mostly zero padding, so the (non-negative)
    // magnitudes give the same zeros with a shorter window and far less work.
    const auto timeLength = juce::jlimit (1, 2 * numFrames + 1, getTimeMedianLength (timeResolution));
    // Both upper limits are odd, so clamping keeps the window centred, and the lower limit of 1
    // catches lengths below it.
    const auto freqLength = juce::jlimit (1, 2 * numBins + 1, getFrequencyMedianLength (freqResolution));

    // The two passes share the filtered buffer, so it has to fit the longer of a column and a row.
    std::vector<float> column ((size_t) numFrames), filtered ((size_t) juce::jmax (numFrames, numBins));

    auto timeFilter = MedianFilter::create (timeLength);
    timeFilter->setNumSamples (numFrames);

    // Magnitudes are stored frame by frame, while the filter reads consecutive values. The history
    // of each bin is therefore gathered into a column, filtered into a separate buffer and
    // scattered back.
    for (int b = 0; b < numBins; ++b)
    {
        for (int f = 0; f < numFrames; ++f)
            column[(size_t) f] = timeSmoothed[(size_t) f * (size_t) numBins + (size_t) b];

        timeFilter->reset();
        timeFilter->process (column.data(), filtered.data());

        for (int f = 0; f < numFrames; ++f)
            timeSmoothed[(size_t) f * (size_t) numBins + (size_t) b] = filtered[(size_t) f];
    }

    auto freqFilter = MedianFilter::create (freqLength);
    freqFilter->setNumSamples (numBins);

    for (int f = 0; f < numFrames; ++f)
    {
        auto* row = frequencySmoothed.data() + (size_t) f * (size_t) numBins;

        freqFilter->reset();
        freqFilter->process (row, filtered.data());
        // Copies just numBins values, as the shared buffer may be longer than a row.
        std::copy (filtered.begin(), filtered.begin() + numBins, row);
    }
}

void SpectralDecomposer::Stft::computeRatio()
{
    ratio.resize (timeSmoothed.size());

    for (size_t i = 0; i < ratio.size(); ++i)
    {
        const auto p = frequencySmoothed[i];
        const auto sum = p + timeSmoothed[i];
        // Near 1 the bin is dominated by broadband energy, near 0 by sustained energy: p = 3
        // against a time median of 1 gives 0.75. Where both medians are 0 the ratio is 0, which
        // the masks read as fully tonal.
        const auto r = sum != 0.0f ? p / sum : 0.0f;

        ratio[i] = std::isnormal (r) ? r : 0.0f;
    }
}

float SpectralDecomposer::Stft::getSoftMaskValue (double v, double upper, double lower) noexcept
{
    if (v >= upper)
        return 1.0f;

    if (v < lower)
        return 0.0f;

    // Equal thresholds never reach this division, because the two tests above then cover every
    // number. For v = 0.75 between 0.7 and 0.8 the sine is taken at pi / 4, so the result is 0.5.
    const auto s = std::sin (juce::MathConstants<double>::pi * (v - lower) / (2.0 * (upper - lower)));
    return (float) (s * s);
}

void SpectralDecomposer::Stft::computeSoftMasks (double upper, double lower)
{
    for (auto& m : masks)
        m.assign ((size_t) numFrames * (size_t) size, 0.0f);

    for (int f = 0; f < numFrames; ++f)
    {
        const auto* r = ratio.data() + (size_t) f * (size_t) numBins;
        auto* tonal = masks[Tonal].data() + (size_t) f * (size_t) size;
        auto* transient = masks[Transient].data() + (size_t) f * (size_t) size;
        auto* noise = masks[Noise].data() + (size_t) f * (size_t) size;

        for (int b = 0; b < numBins; ++b)
        {
            tonal[b] = getSoftMaskValue (1.0 - (double) r[b], upper, lower);
            transient[b] = getSoftMaskValue ((double) r[b], upper, lower);
            // Noise is the remainder, so the three masks add up to 1 in each bin. With r = 0.25
            // and thresholds 0.8 and 0.7, tonal is 0.5, transient 0 and noise 0.5.
            noise[b] = 1.0f - tonal[b] - transient[b];
        }

        // The upper bins mirror the lower ones, as the spectrum of a real signal does.
        for (int k = numBins; k < size; ++k)
        {
            // With size 512, bin 257 copies bin 255 and bin 511 copies bin 1; bins 0 and 256 have
            // no twin. Uneven masks would give the inverse transform an imaginary part, which
            // resynthesise() drops.
            tonal[k] = tonal[size - k];
            transient[k] = transient[size - k];
            noise[k] = noise[size - k];
        }
    }
}

// Adds to the output instead of overwriting it, so the caller clears it first and can sum several
// masks into one buffer. The spectra stay unchanged between calls.
void SpectralDecomposer::Stft::resynthesise (Component maskIndex, float* output,
                                             std::vector<juce::AudioSampleBuffer>* grains,
                                             int channel, int numChannels)
{
    const auto& mask = masks[(size_t) maskIndex];

    for (int j = 0; j < numFrames; ++j)
    {
        const auto* spectrum = spectra.data() + (size_t) j * (size_t) size;
        const auto* maskRow = mask.data() + (size_t) j * (size_t) size;

        for (int k = 0; k < size; ++k)
            fftInput[(size_t) k] = spectrum[k] * maskRow[k];

        fft.perform (fftInput.data(), fftOutput.data(), true);

        auto* frameOutput = output + j * hopSize;
        float* grain = nullptr;

        if (grains != nullptr)
        {
            if (channel == 0)
            {
                // Channel 0 creates the grain of each frame with room for all channels; later
                // channels find it by frame index. This needs channel 0 to be processed first,
                // with the same number of frames.
                grains->emplace_back (numChannels, size);
                grains->back().clear();
            }

            if ((size_t) j < grains->size() && channel < (*grains)[(size_t) j].getNumChannels())
                grain = (*grains)[(size_t) j].getWritePointer (channel);
        }

        for (int k = 0; k < size; ++k)
        {
            // This is the second windowing of the frame, after the one in analyse(), hence the
            // division by the sum of squared windows.
            const auto v = window[(size_t) k] * fftOutput[(size_t) k].real() / overlapSum;
            frameOutput[k] += v;

            if (grain != nullptr)
                grain[k] = v;
        }
    }
}

//==============================================================================
SpectralDecomposer::SpectralDecomposer (double rate, const Settings& s)
    : settings (s.withClampedRanges()),
      slowStage (settings.slowFFTOrder, rate),
      fastStage (settings.fastFFTOrder, rate)
{
}

SpectralDecomposer::~SpectralDecomposer() = default;

int SpectralDecomposer::getPaddedLength (const juce::AudioSampleBuffer& input) const noexcept
{
    const auto n = slowStage.getSize();
    // The result is always larger than the input plus one hop, so the shifted copy in process()
    // fits. With size 8192 and hop 1024, 10000 samples give 8192 * (11024 / 8192 + 1) = 16384, and
    // an empty input gives 8192.
    return n * ((input.getNumSamples() + slowStage.getHopSize()) / n + 1);
}

const juce::AudioSampleBuffer& SpectralDecomposer::getComponent (int index) const
{
    jassert (juce::isPositiveAndBelow (index, (int) numComponents));
    // In builds without assertions a wrong index is clamped, so -1 returns the tonal part.
    return outputs[(size_t) juce::jlimit (0, (int) numComponents - 1, index)];
}

void SpectralDecomposer::setProgressReporter (ProgressReporter::Ptr newReporter)
{
    progressReporter = newReporter;
}

void SpectralDecomposer::process (const juce::AudioSampleBuffer& input)
{
    using Step = ProgressReporter::ScopedStep;

    const auto numChannels = input.getNumChannels();
    const auto numSamples = input.getNumSamples();
    const auto paddedLength = getPaddedLength (input);
    const auto slowHop = slowStage.getHopSize();
    const auto withTransients = settings.calculateTransients;
    auto* reporter = progressReporter.get();

    for (auto& o : outputs)
    {
        // Clearing matters because resynthesise() adds, and because the transient part stays
        // silent when transients are not calculated.
        o.setSize (numChannels, paddedLength);
        o.clear();
    }

    lastInput.makeCopyOf (input);
    workBuffer.setSize (numChannels, paddedLength);
    workBuffer.clear();
    gains.assign ((size_t) numChannels, 1.0f);

    // The grains belong to this input only.
    noiseGrains.clear();

    for (int c = 0; c < numChannels; ++c)
    {
        // The Hann window starts at 0, so input placed at index 0 would vanish from the first
        // frame. One hop of silence in front moves it to where frames overlap.
        workBuffer.copyFrom (c, slowHop, input, c, 0, numSamples);

        const auto peak = workBuffer.getMagnitude (c, 0, paddedLength);
        // A peak of 0.5 gives a gain of 1.9; a silent channel keeps 1, which avoids dividing by 0.
        const auto gain = peak > 0.0f ? targetPeak / peak : 1.0f;

        // A subnormal peak would give an infinite gain.
        gains[(size_t) c] = std::isfinite (gain) ? gain : 1.0f;
        workBuffer.applyGain (c, 0, paddedLength, gains[(size_t) c]);
    }

    for (int c = 0; c < numChannels; ++c)
    {
        Step channelStep (reporter, c, numChannels);
        const auto inverseGain = 1.0f / gains[(size_t) c];

        {
            Step slowPhase (reporter, 0, 2);

            {
                // The braces end each step before the next one is pushed; otherwise the steps
                // would nest and the progress would be wrong.
                Step s (reporter, 0, 3);
                slowStage.analyse (workBuffer.getReadPointer (c), paddedLength);
            }

            {
                Step s (reporter, 1, 3);
                slowStage.computeMasks (settings.slowThresholds, settings.freqResolution, settings.timeResolution);
            }

            Step s (reporter, 2, 3);

            slowStage.resynthesise (Tonal, outputs[Tonal].getWritePointer (c));
            outputs[Tonal].applyGain (c, 0, paddedLength, inverseGain);

            // Reusing workBuffer is possible since the slow stage already holds the spectra of
            // this channel. The rest stays at the scaled level there, ready for the fast stage, so
            // its gain is undone only after that stage.
            auto& rest = withTransients ? workBuffer : outputs[Noise];
            rest.clear (c, 0, paddedLength);
            slowStage.resynthesise (Transient, rest.getWritePointer (c));
            slowStage.resynthesise (Noise, rest.getWritePointer (c));

            if (! withTransients)
                outputs[Noise].applyGain (c, 0, paddedLength, inverseGain);
        }

        if (withTransients)
        {
            Step fastPhase (reporter, 1, 2);

            {
                Step s (reporter, 0, 3);
                // If the fast frame is longer than the padded length there are no frames, both
                // fast parts stay silent and the final correction moves the rest into the
                // transient part.
                fastStage.analyse (workBuffer.getReadPointer (c), paddedLength);
            }

            {
                Step s (reporter, 1, 3);
                fastStage.computeMasks (settings.fastThresholds, settings.freqResolution, settings.timeResolution);
            }

            Step s (reporter, 2, 3);

            // What the fast stage masks as tonal is not resynthesised; it reaches the transient
            // part through the final correction.
            fastStage.resynthesise (Noise, outputs[Noise].getWritePointer (c), &noiseGrains, c, numChannels);
            fastStage.resynthesise (Transient, outputs[Transient].getWritePointer (c));
            outputs[Noise].applyGain (c, 0, paddedLength, inverseGain);
            outputs[Transient].applyGain (c, 0, paddedLength, inverseGain);
        }
    }

    // Undo the room left before the input.
    for (auto& o : outputs)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto* data = o.getWritePointer (c);
            // The ranges overlap, but copying forwards to a lower address reads each sample before
            // it is overwritten. The last hop then still holds old samples, so it is cleared.
            std::copy (data + slowHop, data + paddedLength, data);
            juce::FloatVectorOperations::clear (data + paddedLength - slowHop, slowHop);
        }
    }

    // Whatever the masks and windows lost goes into one part, so the parts sum to the input.
    auto& correctionTarget = outputs[withTransients ? Transient : Noise];

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* in = lastInput.getReadPointer (c);
        const auto* tonal = outputs[Tonal].getReadPointer (c);
        const auto* transient = outputs[Transient].getReadPointer (c);
        const auto* noise = outputs[Noise].getReadPointer (c);
        auto* target = correctionTarget.getWritePointer (c);

        // The target is also one of the parts being read, which works because each sum is complete
        // before its sample is written. An input of 0.5 against parts summing to 0.45 adds 0.05;
        // samples past the input length are left alone.
        for (int k = 0; k < numSamples; ++k)
            target[k] += in[k] - (tonal[k] + transient[k] + noise[k]);
    }
}

} // namespace orvo
