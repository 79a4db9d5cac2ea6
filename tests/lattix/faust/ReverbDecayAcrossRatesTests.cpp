// The reverbs' decay times against the sample rate: their delay lengths follow the rate, so an
// impulse dies away as fast at 96 or 192 kHz as at 48 kHz, while the rates the lengths were
// designed for render exactly what they always did.
#include "lattix/faust/_AllPassLoopReverb.h"
#include "lattix/faust/_CrossStereoDelay.h"
#include "lattix/faust/_VarnoLushJPVerb.h"
#include "lattix/faust/_granulator.h"
#include "lattix/faust/_mp3Reverb.h"
#include "lattix/faust/_reverbDattorro.h"
#include "lattix/faust/_zitaRev.h"
#include "tests/lattix/faust/FaustControls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace reverb_decay_across_rates_tests
{
using orvo::testing::FaustControls;

struct Reverb
{
    const char* name;
    std::function<std::unique_ptr<::faust::dsp>()> create;
    std::function<void (FaustControls&)> configure;
    double seconds;
};

const Reverb reverbs[] = {
    { "reverbDattorro", [] { return std::make_unique<project::_reverbDattorro>(); },
      [] (FaustControls& c) { c.set ("decayrate", 0.7f); c.set ("dampings", 0.2f); }, 6.0 },
    { "zitaRev", [] { return std::make_unique<project::_zitaRev>(); },
      [] (FaustControls& c) { c.set ("Dry/Wet Mix", -1.0f); c.set ("Low RT60", 2.0f); c.set ("Mid RT60", 2.0f); c.set ("Level", 0.0f); }, 5.0 },
    { "AllPassLoopReverb", [] { return std::make_unique<project::_AllPassLoopReverb>(); },
      [] (FaustControls& c) { c.set ("KRT Decay", 0.2f); c.set ("Dry Sound", 0.0f); c.set ("Shimmer", 0.01f); c.set ("Frequency", 0.0f); }, 6.0 },
    // the loop's long delay already follows the rate: with no feedback this is the diffusers' own decay
    { "mp3Reverb", [] { return std::make_unique<project::_mp3Reverb>(); },
      [] (FaustControls& c) { c.set ("feedback", 0.0f); c.set ("diffusion", 0.95f); c.set ("size", 3.0f); c.set ("modDepth", 0.0f); }, 2.0 },
    { "VarnoLushJPVerb", [] { return std::make_unique<project::_VarnoLushJPVerb>(); },
      [] (FaustControls& c) { c.set ("Decay", 2.0f); c.set ("Damp", 0.0f); c.set ("Predelay", 0.0f); }, 5.0 },
};

/** The response to an impulse on every input at the given time, after the smoothed controls settled. */
std::vector<std::vector<float>> impulseResponse (const Reverb& r, int rate, double seconds, double impulseAt = 0.0)
{
    auto d = r.create();
    d->init (rate);
    FaustControls controls (*d);
    r.configure (controls);

    const auto length = (int) ((seconds + impulseAt) * rate);
    std::vector<std::vector<float>> in ((size_t) d->getNumInputs(), std::vector<float> ((size_t) length, 0.0f));

    for (auto& c : in)
        c[(size_t) (impulseAt * rate)] = 1.0f;

    auto out = orvo::testing::renderFaust (*d, in, 512);

    for (auto& c : out)
        c.erase (c.begin(), c.begin() + (std::ptrdiff_t) (impulseAt * rate));

    return out;
}

/** A signal through a band-pass about 1 kHz: the band the decay time is measured in (the
    bands above the damping frequency die faster, and a higher rate adds more of them).
*/
std::vector<double> octaveAround1k (const std::vector<float>& x, int rate)
{
    const auto w = 2.0 * juce::MathConstants<double>::pi * 1000.0 / rate;
    const auto alpha = std::sin (w) / (2.0 * 1.41);
    const auto a0 = 1.0 + alpha, a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0, b0 = alpha / a0;
    std::vector<double> y (x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    for (size_t i = 0; i < x.size(); ++i)
    {
        y[i] = b0 * (x[i] - x2) - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x[i]; y2 = y1; y1 = y[i];
    }

    return y;
}

/** The decay time from the backward-integrated energy: the time from -5 to -35 dB, doubled. */
double measureRt60 (const std::vector<std::vector<float>>& out, int rate)
{
    const auto length = out[0].size();
    const auto l = octaveAround1k (out[0], rate), r = octaveAround1k (out[1], rate);
    std::vector<double> tail (length + 1, 0.0);

    for (size_t i = length; i-- > 0;)
        tail[i] = tail[i + 1] + l[i] * l[i] + r[i] * r[i];

    const auto timeAt = [&] (double db)
    {
        for (size_t i = 0; i < length; ++i)
            if (10.0 * std::log10 (tail[i] / tail[0]) <= db)
                return (double) i / rate;

        return -1.0;
    };

    const auto t5 = timeAt (-5.0), t35 = timeAt (-35.0);
    return t5 < 0 || t35 < 0 ? -1.0 : 2.0 * (t35 - t5);
}

/** The times of the response's loudest sample and of its loudest sample once `skip` seconds
    have passed after that.
*/
std::pair<double, double> peakTimes (const std::vector<std::vector<float>>& out, int rate, double skip)
{
    const auto loudestFrom = [&] (size_t start)
    {
        size_t best = start;
        float bestLevel = -1.0f;

        for (size_t i = start; i < out[0].size(); ++i)
            for (auto& c : out)
                if (std::abs (c[i]) > bestLevel)
                    bestLevel = std::abs (c[i]), best = i;

        return best;
    };

    const auto first = loudestFrom (0);
    const auto second = loudestFrom (first + (size_t) (skip * rate));
    return { (double) first / rate, (double) second / rate };
}

/** The time of the first sample at least a thousandth of the loudest. */
double onsetTime (const std::vector<std::vector<float>>& out, int rate)
{
    float peak = 0.0f;

    for (auto& c : out)
        for (auto v : c)
            peak = std::max (peak, std::abs (v));

    for (size_t i = 0; i < out[0].size(); ++i)
        for (auto& c : out)
            if (std::abs (c[i]) >= 0.001f * peak)
                return (double) i / rate;

    return -1.0;
}

uint64_t hashOf (const std::vector<std::vector<float>>& out)
{
    uint64_t h = 1469598103934665603ull;

    for (auto& c : out)
        for (auto v : c)
        {
            uint32_t bits;
            std::memcpy (&bits, &v, sizeof (bits));

            for (int b = 0; b < 4; ++b)
                h = (h ^ ((bits >> (8 * b)) & 0xff)) * 1099511628211ull;
        }

    return h;
}

TEST (ReverbDecayAcrossRates, DecayTimeHoldsAtHigherSampleRates)
{
    for (auto& r : reverbs)
    {
        const auto reference = measureRt60 (impulseResponse (r, 48000, r.seconds), 48000);
        ASSERT_GT (reference, 0.3) << r.name;

        for (int rate : { 96000, 192000 })
        {
            const auto rt = measureRt60 (impulseResponse (r, rate, r.seconds), rate);
            EXPECT_NEAR (rt, reference, 0.04 * reference) << r.name << " at " << rate << " Hz (48 kHz: " << reference << " s)";
        }
    }
}

TEST (ReverbDecayAcrossRates, DelayTimesHoldAtHigherSampleRates)
{
    enum class Measure { firstPeak, peakToPeak, onset };

    struct Delay
    {
        const char* name;
        std::function<std::unique_ptr<::faust::dsp>()> create;
        std::function<void (FaustControls&)> configure;
        Measure measure;
        double expected;
    };

    const Delay delays[] = {
        { "CrossStereoDelay", [] { return std::make_unique<project::_CrossStereoDelay>(); },
          [] (FaustControls& c) { c.set ("Delay Left", 1500.0f); c.set ("Delay Right", 1500.0f); c.set ("Feedback", 0.0f); },
          Measure::firstPeak, 1.5 },
        { "granulator", [] { return std::make_unique<project::_granulator>(); },
          [] (FaustControls& c) { c.set ("Position", 900.0f); c.set ("Scatter", 0.0f); c.set ("Density", 100.0f); c.set ("Pitch", 0.0f); },
          Measure::firstPeak, 0.9 },
        // the loop's long delay: the first repeat follows the pass through the diffusers
        { "mp3Reverb", [] { return std::make_unique<project::_mp3Reverb>(); },
          [] (FaustControls& c) { c.set ("delayTime", 1.4f); c.set ("feedback", 0.5f); c.set ("diffusion", 0.0f); c.set ("modDepth", 0.0f); },
          Measure::peakToPeak, 0.0 },
        // the longest pre-delay comes before the first reflection
        { "zitaRev", [] { return std::make_unique<project::_zitaRev>(); },
          [] (FaustControls& c) { c.set ("In Delay", 100.0f); c.set ("Dry/Wet Mix", -1.0f); c.set ("Level", 0.0f); },
          Measure::onset, 0.0 },
    };

    for (auto& d : delays)
    {
        const Reverb r { d.name, d.create, d.configure, 0.0 };
        const auto timeAt = [&] (int rate)
        {
            // the impulse comes once the smoothed times and the long delay's first glide have settled
            const auto out = impulseResponse (r, rate, 2.0, 1.0);

            if (d.measure == Measure::onset)
                return onsetTime (out, rate);

            const auto peaks = peakTimes (out, rate, 0.05);
            return d.measure == Measure::firstPeak ? peaks.first : peaks.second - peaks.first;
        };

        const auto reference = timeAt (48000);

        if (d.expected > 0.0)
        {
            EXPECT_NEAR (reference, d.expected, 0.01) << d.name;
        }

        for (int rate : { 96000, 192000 })
            EXPECT_NEAR (timeAt (rate), reference, 0.002) << d.name << " at " << rate << " Hz (48 kHz: " << reference << " s)";
    }
}

TEST (ReverbDecayAcrossRates, DesignRatesRenderAsBefore)
{
    struct Case { int reverb; int rate; uint64_t hash; };
    // rendered by the fixed-length versions of these classes
    const Case cases[] = {
        { 0, 44100, 0x536f34c41f985f6aull },
        { 0, 48000, 0xa0b519d0af5090daull },
        { 1, 44100, 0x3e9d8baa5f55be59ull },
        { 1, 48000, 0xcbff9836fe026100ull },
        { 2, 44100, 0x056fc22ee6fe4cc1ull },
        { 2, 48000, 0x293206793733acb0ull },
        { 3, 44100, 0x13e6010697d12be2ull },
        { 3, 48000, 0x7e8ccb6c86467ea0ull },
        { 4, 44100, 0xfad989228f8ce213ull },
        { 4, 48000, 0xdd3a522235701649ull },
    };

    for (auto& c : cases)
    {
        const auto& r = reverbs[c.reverb];
        EXPECT_EQ (hashOf (impulseResponse (r, c.rate, 1.5)), c.hash) << r.name << " at " << c.rate << " Hz: 0x" << std::hex << hashOf (impulseResponse (r, c.rate, 1.5));
    }
}

} // namespace reverb_decay_across_rates_tests
