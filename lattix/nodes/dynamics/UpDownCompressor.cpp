/*
 * Reshapes levels below a low threshold and above a high one. Each frame's loudest magnitude,
 * optionally averaged as an RMS over a ring buffer, drives an attack/release follower; a curve
 * maps the followed level to a target, and target / level becomes the gain for the frame's
 * channels. Block, mono and stereo entry points all go through processFrame, so they share the
 * follower, the RMS window and the parameter ramps. prepare() has to come first, since it sizes
 * the ring and gives the follower its rate.
 */
#include "lattix/nodes/dynamics/UpDownCompressor.h"

#include <cmath>

namespace lattix::dynamics
{

namespace
{
    /** Below this level the curve blends into the identity, so silence stays silence. */
    const float identityBlendLevel = std::pow (10.0f, -4.1f);
}

// Each coefficient leaves 1 % of the distance after the given time: 10 ms at 48 kHz is 480
// samples, and the coefficient to the 480th power is 0.01. A time of 0 gives 0, an immediate jump.
// Without a sample rate the old coefficients stay.
void updown_comp::Follower::refresh() noexcept
{
    if (sampleRate <= 0.0)
        return;

    const auto coefficientOf = [this] (double ms)
    {
        const auto samples = sampleRate * ms * 0.001;
        return samples > 0.0 ? std::exp (std::log (0.01) / samples) : 0.0;
    };

    attackCoefficient = coefficientOf (attack);
    releaseCoefficient = coefficientOf (release);
}

updown_comp::updown_comp() = default;
updown_comp::~updown_comp() = default;

void updown_comp::prepare (PrepareSpecs newSpecs)
{
    specs = newSpecs;

    if (displayBuffer != nullptr)
        displayBuffer->setSamplerate (specs.sampleRate);

    const auto rampSteps = specs.sampleRate > 0.0 ? juce::roundToInt (0.05 * specs.sampleRate) : 0;

    for (auto& r : ramps)
        r.setRampLength (rampSteps);

    const auto window = juce::jmax (0, juce::roundToInt (0.03 * specs.sampleRate));

    // Only a new length allocates and clears the 30 ms window (1440 values at 48 kHz); preparing
    // again at the same rate keeps its contents.
    if (window != rmsLength)
    {
        rmsLength = window;
        rmsRing.assign ((size_t) window, 0.0);
        rmsWritePosition = 0;
        rmsSum = 0.0;
    }

    rmsReciprocal = rmsLength > 0 ? 1.0 / (double) rmsLength : 0.0;

    follower.sampleRate = specs.sampleRate;
    follower.refresh();
}

void updown_comp::reset() noexcept
{
    std::fill (rmsRing.begin(), rmsRing.end(), 0.0);
    rmsWritePosition = 0;
    rmsSum = 0.0;
    follower.state = 0.0;

    for (auto& r : ramps)
        r.reset();
}

// The curve glides to the new threshold through its ramp, while the follower compares against the
// target at once.
void updown_comp::setLowThreshold (double dB) noexcept
{
    const auto factor = toFactor (dB);
    ramps[0].setTargetValue (factor);
    follower.lowThreshold = (double) factor;
}

float updown_comp::applyCurve (float x) noexcept
{
    // Values are read before the ramps move on, and the ramps move one step per call, so one call
    // stands for one sample.
    const auto lt = ramps[0].current, lr = ramps[1].current, ht = ramps[2].current, hr = ramps[3].current, knee = ramps[4].current;

    for (auto& r : ramps)
        r.advance();

    // Limiting the knee to half the gap keeps the two blend zones apart: thresholds 0.2 and 0.8
    // with knee 0.15 give h = 0.075. If the knee or the gap is 0, h is 0 too and neither knee
    // branch, with its division by k, can be taken.
    const auto k = juce::jmin (knee, (ht - lt) * 0.5f);
    const auto h = k * 0.5f;
    const auto d = x - lt;

    if (std::abs (d) < h)
        return x - (d - h) * (d - h) * (1.0f / lr - 1.0f) / (2.0f * k);

    if (x < lt - h)
    {
        // A ratio above 1 lifts quiet levels: lt 0.5, lr 2 and x 0.3 give 0.4. A ratio below 1
        // pushes them down and could go negative, hence the floor at 0.
        auto result = juce::jmax (0.0f, lt + d / lr);

        if (x < identityBlendLevel)
        {
            const auto a = x / identityBlendLevel;
            result = (1.0f - a) * x + a * result;
        }

        return result;
    }

    const auto d2 = x - ht;

    if (std::abs (d2) < h)
        return x + (d2 + h) * (d2 + h) * (1.0f / hr - 1.0f) / (2.0f * k);

    // With ht 0.5 and hr 4, x = 0.9 becomes 0.6. A ratio below 1 expands instead, and the cap
    // keeps the target at 1 or less.
    if (x > ht + h)
        return juce::jmin (1.0f, ht + d2 / hr);

    return x;
}

// Uses the same ramps as the audio, so each value converted also advances them.
void updown_comp::applyCurveToBlock (float* levels, int numValues) noexcept
{
    for (int i = 0; i < numValues; ++i)
        levels[i] = applyCurve (levels[i]);
}

void updown_comp::processFrame (float* frame, int numChannels) noexcept
{
    float level = 0.0f;

    for (int c = 0; c < numChannels; ++c)
        level = juce::jmax (level, std::abs (frame[c]));

    if (rmsEnabled && rmsLength > 0)
    {
        const auto square = (double) level * (double) level;
        const auto oldest = rmsRing[(size_t) rmsWritePosition];
        rmsRing[(size_t) rmsWritePosition] = square;
        rmsWritePosition = (rmsWritePosition + 1) % rmsLength;
        // Swapping the oldest square for the newest saves adding up the ring. Rounding could leave
        // the sum slightly below 0, which the clamp catches before the square root.
        rmsSum = juce::jmax (0.0, rmsSum - oldest + square);
        level = (float) std::sqrt (rmsSum * rmsReciprocal);
    }

    const auto input = (double) level;
    const bool rising = input > follower.state;

    // A rise that stays under the low threshold skips the attack and is followed at once.
    if (rising && input < follower.lowThreshold)
        follower.state = input;
    else
    {
        const auto c = rising ? follower.attackCoefficient : follower.releaseCoefficient;
        follower.state = c * (follower.state - input) + input;
    }

    const auto e = (float) follower.state;
    const auto target = applyCurve (e);
    const auto gain = e > 0.0f ? juce::jlimit (-24.0f, 24.0f, target / e) : 0.0f;

    // Only the reported gain stops at 1: a boost of 1.33 reaches the audio in full but is reported
    // as 1.
    lastGain = juce::jlimit (0.0f, 1.0f, gain);
    pending = 1;

    for (int c = 0; c < numChannels; ++c)
        frame[c] *= gain;
}

void updown_comp::process (BlockData& d) noexcept
{
    float frame[BlockData::maxChannels];
    // Channels beyond maxChannels are neither measured nor changed.
    const auto numChannels = juce::jmin (d.numChannels, (int) BlockData::maxChannels);

    for (int i = 0; i < d.numSamples; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
            frame[c] = d.channels[c][i];

        processFrame (frame, numChannels);

        for (int c = 0; c < numChannels; ++c)
            d.channels[c][i] = frame[c];
    }

    if (displayBuffer != nullptr && d.numSamples > 0)
        displayBuffer->write ((double) lastGain, d.numSamples);
}

void updown_comp::processMonoFrame (float& s) noexcept
{
    processFrame (&s, 1);
}

void updown_comp::processStereoFrame (float& l, float& r) noexcept
{
    float frame[2] = { l, r };
    processFrame (frame, 2);
    l = frame[0];
    r = frame[1];
}

// Each processed frame raises pending and this call clears it, so a second call with no audio in
// between returns false and leaves value as it was.
bool updown_comp::handleModulation (double& value) noexcept
{
    if (pending == 0)
        return false;

    pending = 0;
    value = (double) lastGain;
    return true;
}

void updown_comp::setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int)
{
    if (t == kurn::ExternalData::DataType::DisplayBuffer)
        displayBuffer = orvo::SimpleRingBuffer::fromComplexData (d);
}

void updown_comp::createParameters (parameter::data::List& list)
{
    const auto skewFor = [] (double start, double end, double centre)
    {
        return (double) (float) (std::log (0.5) / std::log ((centre - start) / (end - start)));
    };

    using Self = updown_comp;

    const auto add = [&] (const char* name, double start, double end, double defaultValue, double centre, double interval,
                          const char* converter, parameter::ParameterCallback cb, const juce::StringArray& names = {})
    {
        // A centre on either end of the range has no usable skew, so the range then stays linear
        // with 1.0.
        parameter::data d (name, ParameterRange (start, end, interval, centre > start && centre < end ? skewFor (start, end, centre) : 1.0), defaultValue);
        d.callback = cb;
        d.converter = converter;
        d.valueNames = names;
        list.add (d);
    };

    add ("LowThreshold", -100.0, 0.0, -100.0, -18.0, 0.0, "Decibel", parameter::ParameterCallback::forMember<Self, &Self::setLowThreshold> (this));
    add ("LowRatio", 0.2, 100.0, 1.0, 1.0, 0.0, "Undefined", parameter::ParameterCallback::forMember<Self, &Self::setLowRatio> (this));
    add ("HighThreshold", -100.0, 0.0, 0.0, -6.0, 0.0, "Decibel", parameter::ParameterCallback::forMember<Self, &Self::setHighThreshold> (this));
    add ("HighRatio", 0.2, 100.0, 1.0, 1.0, 0.0, "Undefined", parameter::ParameterCallback::forMember<Self, &Self::setHighRatio> (this));
    add ("Knee", 0.0, 0.3, 0.15, 0.15, 0.0, "Undefined", parameter::ParameterCallback::forMember<Self, &Self::setKnee> (this));
    add ("Attack", 0.0, 1000.0, 50.0, 50.0, 0.0, "Time", parameter::ParameterCallback::forMember<Self, &Self::setAttack> (this));
    add ("Release", 0.0, 1000.0, 50.0, 50.0, 0.0, "Time", parameter::ParameterCallback::forMember<Self, &Self::setRelease> (this));
    add ("RMS", 0.0, 1.0, 1.0, 0.5, 1.0, "Undefined", parameter::ParameterCallback::forMember<Self, &Self::setRMS> (this), { "Off", "On" });
}

} // namespace lattix::dynamics
