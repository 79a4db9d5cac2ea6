// The fuzz distortion network: its knob laws into the filters and the fuzz, its output against
// its members run by hand (the two filters, the fuzz class) with the equal-power gains at every
// block size, its frames without fuzz, silence, and its creation by id.
#include "engine/foundation/complex_data/FilterDataObject.h"
#include "lattix/faust/_FuzzTone.h"
#include "lattix/nodes/project/networks/HazeDistortion.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"
#include "tests/lattix/faust/FaustControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace haze_distortion_network_tests
{
using Haze = HazeDistortion_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::makeSpecs;
using network_rig::renderInPlace;
// Counted in samples: the model advances each ramp once per sample, whatever the block size.
constexpr int rampSteps = 882;     // 20 ms

// Turns a mix fraction into a gain through decibels: 100 * f ^ (1 / 5.42227) - 100. A fraction of
// 1 gives 0 dB and unity, and sqrt (0.5) = 0.707 gives -6.19 dB, a gain of about 0.49.
float fadeGain (double f)
{
    // The logarithm below has no value at zero, so the closed end of the mix returns an exact 0
    // here.
    if (f <= 0.0)
        return 0.0f;

    const auto db = 100.0 * std::exp (std::log (f) / 5.42227) - 100.0;
    return db > -100.0 ? (float) std::pow (10.0, db * 0.05) : 0.0f;
}

/** The frequency a knob value gives: normalised through 20 .. 20000 Hz with skew 0.229905 and
    back, limited to the range.
*/
double frequencyOf (double hz)
{
    // 1000 Hz lands at n = 0.5, the middle of the knob. Limiting before the power keeps its base
    // non-negative: 5 Hz gives n = 0 and 90000 Hz gives n = 1.
    const auto n = std::pow (juce::jlimit (0.0, 1.0, (hz - 20.0) / 19980.0), 0.229905);
    // n = 0 skips the logarithm and comes back as 20 Hz. Inside the range the result is the input
    // again, apart from rounding.
    return juce::jlimit (20.0, 20000.0, 20.0 + 19980.0 * (n > 0.0 ? std::exp (std::log (n) / 0.229905) : 0.0));
}

// A straight line from unity to the target, the course the network's gains are expected to take
// after a reset.
struct Ramp
{
    explicit Ramp (float to) : target (to), step ((to - 1.0f) * (1.0f / (float) rampSteps)) {}

    // Returns the value from before the step, so the first sample has gain 1. With target 0 the
    // second call gives 1 - 1/882 = 0.9989 and the 883rd call is the first to give the target.
    float next()
    {
        const auto v = value;

        // The last step assigns the target itself, so rounding errors summed over 882 additions
        // don't remain in the gain.
        if (left > 0)
            value = --left == 0 ? target : value + step;

        return v;
    }

    float value = 1.0f, target, step;
    int left = rampSteps;
};

/** The wet path's members built by hand, with the settings the knobs give, and the two gains. */
struct HazeModel
{
    // Tone sets the band pass and filter sets the low pass; the other filter settings are fixed. A
    // dryWet of 80 gives the fractions sqrt (0.2) for dry and sqrt (0.8) for wet before the fade
    // law.
    HazeModel (double dryWet, double tone, double haze, double filter, int blockSize)
        : dry (fadeGain (std::sqrt (juce::jlimit (0.0, 1.0, 1.0 - dryWet / 100.0)))),
          wet (fadeGain (std::sqrt (juce::jlimit (0.0, 1.0, dryWet / 100.0))))
    {
        band.setQ (0.3);
        band.setGain (0.0);
        band.setSmoothing (0.01);
        band.setMode (2.0);
        band.setEnabled (1.0);
        band.setFrequency (frequencyOf (tone));
        low.setQ (0.614836);
        low.setGain (0.0);
        low.setSmoothing (0.01);
        low.setMode (0.0);
        low.setEnabled (1.0);
        low.setFrequency (frequencyOf (filter));

        for (auto* f : { &band })
            f->prepare (makeSpecs (blockSize));

        low.prepare (makeSpecs (blockSize));
        band.reset();
        low.reset();

        // Faust's init puts the controls back to their defaults, so both values have to be set
        // after it.
        fuzz.init ((int) sampleRate);
        orvo::testing::FaustControls controls (fuzz);
        // The same limit the network applies, so a haze of 150 would count as 100.
        controls.set ("distortion", (float) juce::jlimit (0.0, 100.0, haze));
        controls.set ("gain", 3.0f);
        wetBuffer[0].resize ((size_t) blockSize);
        wetBuffer[1].resize ((size_t) blockSize);
    }

    // Works in place and needs n no greater than the block size given to the constructor, which
    // fixed the size of wetBuffer. Filter states and ramps carry over between calls, so blocks
    // must come in order.
    void process (float* l, float* r, int n)
    {
        // The filters and the fuzz run on a copy, because l and r must still hold the dry input
        // when the mix is made.
        std::copy (l, l + n, wetBuffer[0].begin());
        std::copy (r, r + n, wetBuffer[1].begin());
        float* ch[2] = { wetBuffer[0].data(), wetBuffer[1].data() };
        // A view on wetBuffer: both filters work through it in place, which is why the fuzz result
        // must be copied back before the low pass runs.
        lattix::BlockData d { ch, nullptr, n, 0, 2 };
        band.process (d);
        // The fuzz writes to buffers of its own, so its input isn't overwritten while it is being
        // read.
        std::vector<float> out0 ((size_t) n), out1 ((size_t) n);
        float* outs[2] = { out0.data(), out1.data() };
        fuzz.compute (n, ch, outs);
        std::copy (out0.begin(), out0.end(), wetBuffer[0].begin());
        std::copy (out1.begin(), out1.end(), wetBuffer[1].begin());
        low.process (d);

        for (int i = 0; i < n; ++i)
        {
            // Both gains advance once per sample and serve both channels; calling next per channel
            // would make the ramps run twice as fast.
            const auto gd = dry.next(), gw = wet.next();
            l[i] = gd * l[i] + gw * ch[0][i];
            r[i] = gd * r[i] + gw * ch[1][i];
        }
    }

    HazeDistortion_impl::BandPass band;
    HazeDistortion_impl::LowPass low;
    project::_FuzzTone fuzz;
    Ramp dry, wet;
    // Holds the wet signal between the stages, one vector per channel.
    std::vector<float> wetBuffer[2];
};

// Two sines at a ratio of 2.9, so the wave isn't simply periodic in the lower one. The step is in
// radians per sample, and the peak stays within 1.5 times the amplitude.
std::vector<float> signal (size_t n, float amplitude, float step)
{
    std::vector<float> x (n);

    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * (std::sin ((float) i * step) + 0.5f * std::sin ((float) i * step * 2.9f));

    return x;
}

float distortion (Haze& h) { return *h.getFuzz().ui.parameters[0]->zones[0]; }

// At the default mix of 50 both gains sit at -6.19 dB. The haze value goes through unchanged
// inside 0 .. 100 and is limited above it.
TEST (HazeDistortion, EachKnobReachesItsTargetThroughItsLaw)
{
    Haze h;
    EXPECT_FLOAT_EQ (distortion (h), 50.0f);
    EXPECT_FLOAT_EQ (*h.getFuzz().ui.parameters[1]->zones[0], 3.0f);
    EXPECT_NEAR (h.getDryGain().getTargetFactor(), std::pow (10.0, -6.1917 / 20.0), 1e-4);
    EXPECT_NEAR (h.getWetGain().getTargetFactor(), std::pow (10.0, -6.1917 / 20.0), 1e-4);

    for (auto [haze, sent] : { std::pair { 0.0, 0.0f }, std::pair { 100.0, 100.0f }, std::pair { 150.0, 100.0f }, std::pair { 37.5, 37.5f } })
    {
        h.setParameter (Haze::KnbHaze, haze);
        EXPECT_FLOAT_EQ (distortion (h), sent) << haze;
    }

    // The two ends must give exact gains, so the unused path is fully off.
    h.setParameter (Haze::KnbDryWet, 0.0);
    EXPECT_EQ (h.getDryGain().getTargetFactor(), 1.0f);
    EXPECT_EQ (h.getWetGain().getTargetFactor(), 0.0f);
    h.setParameter (Haze::KnbDryWet, 100.0);
    EXPECT_EQ (h.getDryGain().getTargetFactor(), 0.0f);
    EXPECT_EQ (h.getWetGain().getTargetFactor(), 1.0f);
}

TEST (HazeDistortion, ItsOutputIsItsMembersChainAtEveryBlockSize)
{
    // the frequencies in Hz, the last case beyond both ends of the filters' range
    struct Case { double dryWet, tone, haze, filter; };

    for (auto c : { Case { 50, 1000, 50, 1000 }, Case { 80, 400, 90, 6000 }, Case { 100, 20000, 10, 20000 }, Case { 30, 5, 100, 90000 } })
    {
        // The sizes run from single samples to 4096, which contains the whole 882 sample gain ramp
        // in its first block, while 441 splits it exactly in two.
        for (int blockSize : { 1, 2, 3, 4, 64, 441, 4096 })
        {
            SCOPED_TRACE (juce::String (blockSize) + " tone " + juce::String (c.tone));
            Haze h;
            h.setParameter (Haze::KnbDryWet, c.dryWet);
            h.setParameter (Haze::KnbTone, c.tone);
            h.setParameter (Haze::KnbHaze, c.haze);
            h.setParameter (Haze::KnbFilter, c.filter);
            // The knobs are set before prepare and reset, as in the model, whose ramps start from
            // unity at the first sample.
            h.prepare (makeSpecs (blockSize));
            h.reset();

            // Built anew for each run, since the model keeps filter states and ramp positions.
            HazeModel model (c.dryWet, c.tone, c.haze, c.filter, blockSize);

            auto l = signal (9000, 0.5f, 0.03f), r = signal (9000, 0.3f, 0.07f);
            // The model's input is copied before the network renders over l and r.
            auto ml = l, mr = r;
            renderInPlace (h, l, r, blockSize);

            // The last block may be shorter: 9000 samples in blocks of 4096 leave 808.
            for (size_t pos = 0; pos < ml.size(); pos += (size_t) blockSize)
                model.process (ml.data() + pos, mr.data() + pos, (int) std::min ((size_t) blockSize, ml.size() - pos));

            for (size_t i = 0; i < l.size(); ++i)
            {
                ASSERT_NEAR (l[i], ml[i], 2e-5f) << i;
                ASSERT_NEAR (r[i], mr[i], 2e-5f) << i;
            }
        }
    }
}

TEST (HazeDistortion, FramesFilterWithoutFuzz)
{
    // with both filters open and the wet path alone, frames give the filtered input, undistorted
    Haze h;
    h.setParameter (Haze::KnbDryWet, 100.0);
    // Haze at its maximum makes any fuzz in the frame path stand out clearly against the model.
    h.setParameter (Haze::KnbHaze, 100.0);
    h.setParameter (Haze::KnbTone, 1000.0);
    h.setParameter (Haze::KnbFilter, 20000.0);
    h.prepare (makeSpecs (1));
    h.reset();

    HazeModel model (100.0, 1000.0, 100.0, 20000.0, 1);
    auto l = signal (3000, 0.5f, 0.05f), r = signal (3000, 0.5f, 0.08f);

    for (size_t i = 0; i < l.size(); ++i)
    {
        float a = l[i], b = r[i];
        h.processStereoFrame (a, b);

        // The model's stages are called one by one here, leaving out the fuzz that its process
        // method would run between the filters.
        float ma = l[i], mb = r[i];
        model.band.processStereoFrame (ma, mb);
        model.low.processStereoFrame (ma, mb);
        const auto gd = model.dry.next(), gw = model.wet.next();
        // The dry part is taken from l and r, which stay untouched because both frame calls work
        // on copies.
        ma = gd * l[i] + gw * ma;
        mb = gd * r[i] + gw * mb;

        ASSERT_NEAR (a, ma, 1e-6f) << i;
        ASSERT_NEAR (b, mb, 1e-6f) << i;
    }
}

TEST (HazeDistortion, SilenceGivesSilenceAndAMinuteOfItAfterALoudSoundIsNoSlower)
{
    // Both knobs at 100 leave the fully driven wet path as the whole output, so a residue in its
    // filters or fuzz isn't covered by a dry signal.
    network_rig::expectAMinuteOfSilenceEndsSilentAndNoSlower<Haze> ({ { Haze::KnbDryWet, 100.0 }, { Haze::KnbHaze, 100.0 } }, { 1e-10f, network_rig::LoudSound::noise (17), true });
}

TEST (HazeDistortion, TheRegistryCreatesItByIdAndRefusesAVoice)
{
    network_rig::expectTheRegistryCreatesItAndItRefusesAVoice ("HazeDistortion", 4, true);
}

// Each block or frame call holds the two filters' displays: a curve change recorded while they
// were held reaches both displays when the call ends, and each keeps the hold it had before.
TEST (HazeDistortion, ABlockOrFrameCallSendsTheFiltersPendingCurvesAndKeepsTheirHolds)
{
    // Works as a pair with forget, which stores 1 as the last display value; a later 0 then shows
    // that a new message has arrived.
    const auto wasNotified = [] (orvo::ComplexDataUIBase& d) { return d.getUpdater().getLastDisplayValue() == 0.0f; };
    const auto forget = [] (orvo::ComplexDataUIBase& d) { d.getUpdater().sendDisplayIndexMessage (1.0f, juce::sendNotificationAsync, true); };

    for (const bool frames : { false, true })
    {
        auto h = std::make_unique<Haze>();
        h->prepare (makeSpecs (frames ? 1 : 64));
        h->reset();

        // Each filter gets its own data object, so a message can be traced to the filter that sent
        // it.
        orvo::FilterDataObject::Ptr band (new orvo::FilterDataObject()), low (new orvo::FilterDataObject());
        h->getBandPass().setExternalData (kurn::ExternalData::DataType::FilterCoefficients, band.get(), 0);
        h->getLowPass().setExternalData (kurn::ExternalData::DataType::FilterCoefficients, low.get(), 0);

        // One filter enters the call held and the other not, so both outcomes of restoring the
        // hold are covered.
        h->getBandPass().setDisplayDeferred (true);
        h->getLowPass().setDisplayDeferred (false);
        // Comes after the data objects are attached, so that a message from attaching can't be
        // mistaken for one from the call.
        forget (*band);
        forget (*low);

        h->setParameter (Haze::KnbTone, 400.0);
        EXPECT_FALSE (wasNotified (*band)) << "held: the change waits";
        // The hold covers just the knob change, so the new curve is recorded without being sent.
        h->getLowPass().setDisplayDeferred (true);
        h->setParameter (Haze::KnbFilter, 3000.0);
        EXPECT_FALSE (wasNotified (*low));
        // Lifted before the call, so the low pass must also be without a hold afterwards.
        h->getLowPass().setDisplayDeferred (false);

        std::vector<float> l (64), r (64);

        if (frames)
        {
            // One frame is enough: the curves are to be sent at the end of a single call.
            h->processStereoFrame (l[0], r[0]);
        }
        else
        {
            float* channels[] = { l.data(), r.data() };
            lattix::BlockData d { channels, nullptr, 64, 0, 2 };
            h->process (d);
        }

        EXPECT_TRUE (wasNotified (*band)) << (frames ? "frame" : "block");
        EXPECT_TRUE (wasNotified (*low)) << (frames ? "frame" : "block");
        // Once sent, a curve must not stay pending, even for the band pass, which is still held.
        EXPECT_FALSE (h->getBandPass().hasPendingDisplay());
        EXPECT_FALSE (h->getLowPass().hasPendingDisplay());
        EXPECT_TRUE (h->getBandPass().isDisplayDeferred()) << "a hold from before the call stays";
        EXPECT_FALSE (h->getLowPass().isDisplayDeferred());
    }
}

} // namespace haze_distortion_network_tests
