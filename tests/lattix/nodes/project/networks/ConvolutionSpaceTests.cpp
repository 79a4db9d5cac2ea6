/*
 * Checks the ConvolutionSpace network against a direct convolution written out here, and each knob
 * against its law restated as a formula. Rig loads a fixed random impulse into the network's audio
 * file slot, prepares it and runs silence until the fade-in is over; tests then set knobs, let the
 * gains settle and compare rendered output with the expected sum of dry and wet paths. Further
 * tests cover emptied slots, frame processing, offline rendering, the registry and the hosts.
 * Knobs changed after prepare need a settle, a reset or a stretch of silence before samples are
 * compared.
 */
#include "lattix/nodes/project/networks/ConvolutionSpace.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace convolution_space_network_tests
{
using Space = ConvolutionSpace_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::makeSpecs;
using network_rig::render;

// -100 dB and below give exactly 0, so a path at the bottom of its range is silent and not just
// quiet; -12 dB gives about 0.251.
float decibelsToFactor (double db)      { return db > -100.0 ? (float) std::pow (10.0, db * 0.05) : 0.0f; }

// the input level's law: the equal-power fade's wet side through the skewed decibel range
float inputFactor (double x)
{
    // For x = 32, c is 0.32, its root 0.566, and that to the power 1 / 5.42227 is 0.900, so the
    // level is -9.97 dB. For x = 0 the logarithm is minus infinity and exp turns it into 0, which
    // gives -100 dB and a factor of 0.
    const auto c = juce::jlimit (0.0, 1.0, x / 100.0);
    return decibelsToFactor (-100.0 + 100.0 * std::exp (std::log (std::sqrt (c)) / 5.42227));
}

std::vector<float> randomImpulse (int length, int seed)
{
    // The fixed seed makes the same impulse on each call, so separately built rigs can be
    // compared. The samples lie within -0.1 and 0.1.
    juce::Random rng (seed);
    std::vector<float> h ((size_t) length);

    for (auto& x : h)
        x = 0.1f * (2.0f * rng.nextFloat() - 1.0f);

    return h;
}

/** The network with an impulse in its slot, prepared, the impulse's fade-in over. */
struct Rig
{
    explicit Rig (int blockSize, const std::vector<float>& h = randomImpulse (2000, 3), double damping = 0.0, double hiCut = 20000.0)
        : impulse (h), block (blockSize)
    {
        // These replace the network's defaults of -18 dB and 12000 Hz, which would shape the
        // impulse; the model convolves with the raw one.
        network->setParameter (Space::Damping, damping);
        network->setParameter (Space::HiCut, hiCut);

        // One channel is enough: the network convolves both sides with it, as the model does.
        juce::AudioSampleBuffer b (1, (int) impulse.size());
        b.copyFrom (0, 0, impulse.data(), (int) impulse.size());
        file->loadBuffer (b, sampleRate, {});

        network->prepare (makeSpecs (blockSize));
        network->setExternalData (kurn::ExternalData::DataType::AudioFile, file.get(), 0);
        settle();
    }

    void settle()
    {
        // The silence lets fades and glides run out, and the reset then drops what is still
        // ringing. Tests call this again after changing a knob or the slot.
        std::vector<float> l (8192), r (8192);
        render (*network, l, r, block);
        network->reset();
    }

    std::vector<float> impulse;
    int block;
    orvo::MultiChannelAudioBuffer::Ptr file { new orvo::MultiChannelAudioBuffer() };
    // Declared after file, so it is destroyed first and the buffer whose pointer it was given is
    // still there.
    std::unique_ptr<Space> network = std::make_unique<Space>();
};

/** The model: the dry input at its level plus the input at its level convolved directly with
    the impulse, halved by the convolution, at -12 dB, predelayed.
*/
std::vector<float> model (const std::vector<float>& l, const std::vector<float>& r, const std::vector<float>& h,
                          float dry, float in, size_t predelay)
{
    const auto n = l.size();
    std::vector<float> out (2 * n);
    // With the input level at 1 this is 0.5 * 0.251 = 0.126. The -12 dB applies to the wet path
    // alone; the dry one has its own level.
    const auto wet = 0.5 * in * decibelsToFactor (-12.0);
    const std::vector<float>* inputs[2] = { &l, &r };

    for (size_t c = 0; c < 2; ++c)
    {
        const auto& x = *inputs[c];

        for (size_t i = 0; i < n; ++i)
        {
            double sum = 0.0;

            // The indices are unsigned, so i - predelay would wrap round to a huge number before
            // the predelay is over. The bound on k likewise keeps the read from going before x[0].
            if (i >= predelay)
                for (size_t k = 0; k < h.size() && k <= i - predelay; ++k)
                    sum += (double) h[k] * x[i - predelay - k];

            out[c * n + i] = (float) (dry * x[i] + wet * sum);
        }
    }

    return out;
}

TEST (ConvolutionSpace, EachKnobReachesItsTargetThroughItsLaw)
{
    // Not prepared at all: the getters give the targets that setParameter stores, so no gliding is
    // involved.
    auto n = std::make_unique<Space>();

    // the defaults
    EXPECT_NEAR (20.0 * std::log10 (n->getInputGain().getTargetFactor()), -9.97, 0.01);
    EXPECT_EQ (n->getConvolution().getPredelay(), 0.0f);
    EXPECT_EQ (n->getConvolution().getDampingGain(), decibelsToFactor (-18.0));
    EXPECT_EQ (n->getConvolution().getHiCut(), 12000.0);
    EXPECT_EQ (n->getDryGain().getTargetFactor(), 1.0f);
    EXPECT_EQ (n->getOutputGain().getTargetFactor(), decibelsToFactor (-12.0));

    // the amount takes no step and leaves the dry path alone
    for (const auto x : { 0.0, 0.05, 32.0, 58.0, 99.99, 100.0 })
    {
        // Near the bottom, 0.05 gives about -50.4 dB, a factor of 0.003, and 0 gives exactly 0.
        n->setParameter (Space::KnbAmount, x);
        EXPECT_NEAR (n->getInputGain().getTargetFactor(), inputFactor (x), 1e-6f) << x;
        EXPECT_EQ (n->getDryGain().getTargetFactor(), 1.0f) << x;
    }

    struct Case { double value; float milliseconds; };

    // The predelay is 5 ms for each whole unit, with fractions cut off: 12.7 * 5 would be 63.5 ms,
    // and the result is 60, not the 65 that rounding to the nearest step would give.
    for (const auto& c : { Case { 200.0, 1000.0f }, Case { 12.7, 60.0f }, Case { 1.0, 5.0f }, Case { 0.0, 0.0f } })
    {
        n->setParameter (Space::Predelay, c.value);
        EXPECT_EQ (n->getConvolution().getPredelay(), c.milliseconds) << c.value;
    }

    n->setParameter (Space::DryLevel, -100.0);
    EXPECT_EQ (n->getDryGain().getTargetFactor(), 0.0f);
    n->setParameter (Space::DryLevel, -6.0);
    EXPECT_EQ (n->getDryGain().getTargetFactor(), decibelsToFactor (-6.0));
    n->setParameter (Space::Damping, -100.0);
    EXPECT_EQ (n->getConvolution().getDampingGain(), 0.0f);
    n->setParameter (Space::HiCut, 800.0);
    EXPECT_EQ (n->getConvolution().getHiCut(), 800.0);
}

TEST (ConvolutionSpace, ItIsTheDryLevelPlusTheImpulsesConvolutionAtEveryBlockSize)
{
    // The input stops at 4000. At 44100 Hz the longer predelay adds 2205 samples and the impulse
    // 2000, so the tail is over well before 12000.
    const auto length = (size_t) 12000;
    std::vector<float> l (length), r (length);
    juce::Random rng (9);

    // from past the dry gain's 20 ms glide after the reset
    for (size_t i = 1000; i < 4000; ++i)
    {
        // The sides carry different signals, so swapped or mixed channels would show.
        l[i] = rng.nextFloat() - 0.5f;
        r[i] = 0.4f * std::sin ((float) i * 0.03f);
    }

    struct Setting { double amount, predelay, dryLevel; };

    for (const auto& s : { Setting { 100.0, 0.0, 0.0 }, Setting { 50.0, 10.0, -6.0 } })
    {
        const auto h = randomImpulse (2000, 3);
        const auto predelaySamples = (size_t) std::lround (s.predelay * 5.0 * 0.001 * sampleRate);
        const auto expected = model (l, r, h, decibelsToFactor (s.dryLevel), inputFactor (s.amount), predelaySamples);

        // The expected output is computed once per setting, so block size must not change the
        // result. The sizes run from one sample to more than the impulse's 2000.
        for (const auto blockSize : { 1, 3, 64, 512, 4096 })
        {
            Rig rig (blockSize, h);
            rig.network->setParameter (Space::KnbAmount, s.amount);
            rig.network->setParameter (Space::Predelay, s.predelay);
            rig.network->setParameter (Space::DryLevel, s.dryLevel);
            rig.network->reset();

            const auto out = render (*rig.network, l, r, blockSize);
            float largest = 0.0f;

            for (size_t i = 0; i < out.size(); ++i)
                largest = juce::jmax (largest, std::abs (out[i] - expected[i]));

            EXPECT_LT (largest, 2e-5f) << "amount " << s.amount << " block " << blockSize;
        }
    }
}

TEST (ConvolutionSpace, DampingAndTheHighCutShapeTheImpulse)
{
    const auto tailEnergy = [] (double damping, double hiCut)
    {
        Rig rig (512, randomImpulse (20000, 4), damping, hiCut);
        rig.network->setParameter (Space::KnbAmount, 100.0);
        // With the dry path at 0 the output is the wet path alone, and a single 1 as input makes
        // it the shaped impulse itself, scaled.
        rig.network->setParameter (Space::DryLevel, -100.0);
        rig.network->reset();

        std::vector<float> l (30000), r (30000);
        l[0] = r[0] = 1.0f;
        const auto out = render (*rig.network, l, r, 512);
        double late = 0.0, high = 0.0;

        // The window is the last quarter of the 20000-sample impulse, on the left channel. The
        // squared difference of neighbouring samples weighs high frequencies most, so the high cut
        // is judged by it and the damping by plain energy.
        for (size_t i = 15000; i < 20000; ++i)
        {
            late += (double) out[i] * out[i];
            high += std::pow ((double) out[i] - out[i - 1], 2.0);
        }

        return std::make_pair (late, high);
    };

    const auto plain = tailEnergy (0.0, 20000.0);
    const auto damped = tailEnergy (-30.0, 20000.0);
    const auto dark = tailEnergy (0.0, 500.0);

    EXPECT_GT (plain.first, 1e-3);
    EXPECT_LT (damped.first, 0.1 * plain.first);
    EXPECT_LT (dark.second, 0.1 * plain.second);

    // a change while prepared rebuilds it too, on the message thread's update
    Rig rig (512, randomImpulse (20000, 4));
    rig.network->setParameter (Space::Damping, -30.0);
    // Runs the pending asynchronous update here and now; otherwise the rebuild would wait for a
    // message loop that this test doesn't run.
    rig.network->getConvolution().handleUpdateNowIfNeeded();
    rig.settle();
    std::vector<float> l, r;
    rig.network->setParameter (Space::KnbAmount, 100.0);
    rig.network->setParameter (Space::DryLevel, -100.0);
    l.assign (30000, 0.0f);
    r.assign (30000, 0.0f);
    l[0] = r[0] = 1.0f;
    const auto out = render (*rig.network, l, r, 512);
    double late = 0.0;

    for (size_t i = 15000; i < 20000; ++i)
        late += (double) out[i] * out[i];

    // The seed and length match the lambda's impulse, so changing the knob later must end at the
    // same tail as setting it before prepare.
    EXPECT_NEAR (late, damped.first, 0.05 * damped.first);
}

TEST (ConvolutionSpace, WithoutAnImpulseOrAtZeroAmountOnlyTheDryPathSounds)
{
    std::vector<float> l (8192), r (8192);
    juce::Random rng (6);

    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = rng.nextFloat() - 0.5f;
        r[i] = rng.nextFloat() - 0.5f;
    }

    {
        auto n = std::make_unique<Space>();
        n->setParameter (Space::KnbAmount, 100.0);
        n->setParameter (Space::DryLevel, -6.0);
        n->prepare (makeSpecs (256));
        n->reset();
        // Silence to let the dry gain reach -6 dB before samples are compared.
        std::vector<float> s (2048);
        render (*n, s, s, 256);

        const auto out = render (*n, l, r, 256);

        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_NEAR (out[i], decibelsToFactor (-6.0) * l[i], 1e-6f) << i;
            ASSERT_NEAR (out[l.size() + i], decibelsToFactor (-6.0) * r[i], 1e-6f) << i;
        }
    }

    // an emptied slot removes the impulse again
    Rig rig (256);
    rig.network->setParameter (Space::KnbAmount, 100.0);
    // The dry level is still at its default of 0 dB, so without the wet path the output has to
    // equal the input.
    rig.network->setExternalData (kurn::ExternalData::DataType::AudioFile, nullptr, 0);
    rig.settle();
    auto out = render (*rig.network, l, r, 256);

    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_NEAR (out[i], l[i], 1e-6f) << i;

    // amount 0: after the input level's glide, the dry path alone
    Rig quiet (256);
    quiet.network->setParameter (Space::KnbAmount, 0.0);
    quiet.settle();
    std::vector<float> s (4096);
    render (*quiet.network, s, s, 256);
    out = render (*quiet.network, l, r, 256);

    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_NEAR (out[i], l[i], 1e-6f) << i;
}

TEST (ConvolutionSpace, AnEmptiedFileSlotOrDataOfNoTypeAtAnySlotRemovesTheImpulseAndOtherDataIsIgnored)
{
    using DT = kurn::ExternalData::DataType;

    struct Case
    {
        DT type;
        int index;
        bool removesTheImpulse;
    };

    // The data is null in each case, so type and index alone decide. The network has a single
    // audio file slot, which makes index 1 foreign to it, while numDataTypes clears the impulse
    // whatever the index.
    const Case cases[] = {
        { DT::AudioFile, 0, true },
        { DT::numDataTypes, 0, true },
        { DT::numDataTypes, 3, true },
        { DT::AudioFile, 1, false },
        { DT::Table, 0, false },
    };

    std::vector<float> l (8192), r (8192);
    juce::Random rng (9);

    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = rng.nextFloat() - 0.5f;
        r[i] = rng.nextFloat() - 0.5f;
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.type) + " at " + juce::String (c.index));
        Rig rig (256);
        rig.network->setParameter (Space::KnbAmount, 100.0);
        rig.network->setExternalData (c.type, nullptr, c.index);
        rig.settle();
        const auto out = render (*rig.network, l, r, 256);

        float largestWet = 0.0f;

        // The dry factor is 1, so subtracting the input leaves the wet part.
        for (size_t i = 0; i < l.size(); ++i)
            largestWet = juce::jmax (largestWet, std::abs (out[i] - l[i]));

        if (c.removesTheImpulse)
            EXPECT_LT (largestWet, 1e-6f) << "only the dry path sounds";
        else
            EXPECT_GT (largestWet, 1e-3f) << "the impulse still sounds";
    }
}

TEST (ConvolutionSpace, FramesPassBothPathsWithoutConvolving)
{
    Rig rig (1);
    rig.network->setParameter (Space::KnbAmount, 100.0);
    rig.network->setParameter (Space::DryLevel, 0.0);
    rig.network->reset();

    for (int i = 0; i < 2000; ++i)
    {
        float fl = 0.0f, fr = 0.0f;
        rig.network->processStereoFrame (fl, fr);
    }

    // Frames skip the convolver and with it the halving: dry 1 plus wet 0.251 gives 1.251, so the
    // 0.5 sent in below comes out as about 0.626. The 3000 frames outlast the 2000-sample impulse,
    // so any convolution would show as a non-zero later frame.
    const auto sum = 1.0f + decibelsToFactor (-12.0);
    EXPECT_NEAR (sum, 1.25f, 2e-3f);

    for (int i = 0; i < 3000; ++i)
    {
        float fl = i == 0 ? 0.5f : 0.0f, fr = i == 0 ? -0.25f : 0.0f;
        rig.network->processStereoFrame (fl, fr);
        ASSERT_NEAR (fl, i == 0 ? 0.5f * sum : 0.0f, 1e-6f) << i;
        ASSERT_NEAR (fr, i == 0 ? -0.25f * sum : 0.0f, 1e-6f) << i;
    }
}

TEST (ConvolutionSpace, OfflineRenderingConvolvesOnTheProcessingThread)
{
    Rig rig (512);
    auto& c = rig.network->getConvolution();
    // Asks for the current convolver on each call instead of keeping a pointer, as a mode change
    // may put another in its place. A null thread means the convolution runs on the caller's.
    const auto threadOf = [&c] (int channel) { return c.getCurrentConvolver (channel)->getThread(); };

    ASSERT_NE (threadOf (0), nullptr);
    ASSERT_NE (threadOf (1), nullptr);

    c.nonRealtimeModeChanged (true);
    EXPECT_EQ (threadOf (0), nullptr);
    EXPECT_EQ (threadOf (1), nullptr);

    c.nonRealtimeModeChanged (false);
    EXPECT_NE (threadOf (0), nullptr);
    EXPECT_NE (threadOf (1), nullptr);
}

TEST (ConvolutionSpace, TheRegistryCreatesItByIdAndRefusesAVoiceAndOneChannel)
{
    // The defaults listed are the knob values behind the targets in the first test; 32, for one,
    // is the -9.97 dB input level.
    network_rig::expectTheRegistryCreatesIt ({ "ConvolutionSpace",
                                               { { "KnbAmount", 32 }, { "Predelay", 0 }, { "Damping", -18 }, { "HiCut", 12000 }, { "DryLevel", 0 } },
                                               true },
                                             [] (lattix::OpaqueNode& mono)
                                             { EXPECT_EQ (mono.getNumDataObjects (kurn::ExternalData::DataType::AudioFile), 1); });
}

TEST (ConvolutionSpace, AMinuteOfSilenceAfterALoudSoundEndsSilentAndNoSlower)
{
    Rig rig (512);
    auto& n = rig.network;
    // Full amount puts the input level at 0 dB, so the tail that has to die away starts at its
    // loudest.
    n->setParameter (Space::KnbAmount, 100.0);
    network_rig::expectAMinuteOfSilenceEndsSilentAndNoSlower (*n);
}

TEST (ConvolutionSpace, ANetworkAndTheMasterEffectHostCreateIt)
{
    network_rig::expectANetworkAndTheMasterEffectHostCreateIt ({ "project.ConvolutionSpace", "space", "DryLevel", "Space", "ConvolutionSpace", 5 });
}
} // namespace convolution_space_network_tests
