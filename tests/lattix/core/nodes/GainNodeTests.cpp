/*
 * Checks the gain node inside a small network: decibels become a linear factor, a change ramps to
 * it over the smoothing time, and a polyphonic network keeps factor and ramp for each voice.
 * GainNetwork builds and prepares the network, and renderGain feeds a known signal through the
 * node, whose ramp moves on as samples are processed. That state stays in the node between
 * renders, so a test has to build a fresh network or account for the position the last render
 * left.
 */
#include "lattix/core/nodes/GainNode.h"

#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <limits>

namespace lattix
{
namespace
{
struct GainNetwork
{
    explicit GainNetwork (bool poly)
        : holder (poly)
    {
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("core.gain", "g") })));
        network->setChannelCount (2);
        // The rate turns the smoothing time into steps: the 20 ms that the tests below rely on
        // make 0.02 * 44100 = 882.
        network->prepareToPlay (44100.0, 64);
        gain = dynamic_cast<core::GainNode*> (network->findNodeById ("g"));
    }

    void setGainForVoice (int voice, double decibels)
    {
        // In a polyphonic network setGain changes only the current voice, but all of them at -1,
        // so the index is put back straight after.
        network->getVoiceIndexHandler().setVoiceIndex (voice);
        gain->setGain (decibels);
        network->getVoiceIndexHandler().setVoiceIndex (-1);
    }

    float gainOfVoice (int voice)
    {
        network->getVoiceIndexHandler().setVoiceIndex (voice);
        const auto g = gain->getLinearGain();
        network->getVoiceIndexHandler().setVoiceIndex (-1);
        return g;
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    core::GainNode* gain = nullptr;
};
}

TEST (GainNode, APolyphonicNetworkBuildsTheVariantWithAGainPerVoice)
{
    GainNetwork poly (true);
    ASSERT_NE (poly.gain, nullptr);
    EXPECT_TRUE (poly.gain->isPolyphonic());

    poly.gain->setGain (-6.0);
    poly.setGainForVoice (3, -20.0);

    // getLinearGain gives the target, so -20 dB reads as 0.1 although no sample has moved the ramp
    // yet.
    EXPECT_NEAR (poly.gainOfVoice (3), juce::Decibels::decibelsToGain (-20.0f), 1e-6);
    EXPECT_NEAR (poly.gainOfVoice (4), juce::Decibels::decibelsToGain (-6.0f), 1e-6) << "other voices keep theirs";
    EXPECT_NEAR (poly.gainOfVoice (-1), juce::Decibels::decibelsToGain (-6.0f), 1e-6);

    // a value set outside voice rendering reaches every voice
    poly.gain->setGain (-100.0);
    EXPECT_EQ (poly.gainOfVoice (3), 0.0f);
    EXPECT_EQ (poly.gainOfVoice (255), 0.0f);
}

TEST (GainNode, AMonophonicNetworkBuildsTheOneVoiceVariant)
{
    GainNetwork mono (false);
    ASSERT_NE (mono.gain, nullptr);
    EXPECT_FALSE (mono.gain->isPolyphonic());

    mono.setGainForVoice (3, -20.0);
    EXPECT_NEAR (mono.gainOfVoice (7), juce::Decibels::decibelsToGain (-20.0f), 1e-6);
}

TEST (GainNode, DecibelParametersStoreARangeCentredAtMinusTwelve)
{
    GainNetwork mono (false);

    for (auto name : { "Gain", "ResetValue" })
    {
        auto tree = mono.gain->getParameterFromName (name)->getTreeData();
        // The skew puts -12 dB at half travel: over -100 to 0 dB that is (100 - 12) / 100 = 0.88
        // of the range, and ln 0.5 / ln 0.88 = 5.422271.
        EXPECT_NEAR ((double) tree["SkewFactor"], 5.422271, 1e-5) << name;

        // the middle of the travel lands on -12 dB
        const auto range = mono.gain->getParameterFromName (name)->getDynamicParameter()->getRange();
        EXPECT_NEAR (range.convertFrom0to1 (0.5), -12.0, 0.05) << name;
    }
}

namespace
{
/** Runs the gain node over a ramp of input samples, in blocks of a size or (0) frame by frame. */
juce::AudioBuffer<float> renderGain (core::GainNode& g, int numChannels, int length, int blockSize)
{
    juce::AudioBuffer<float> b (numChannels, length);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, 0.25f + 0.5f * (float) c + 0.001f * (float) (i % 100));

    for (int pos = 0; pos < length; )
    {
        const auto n = blockSize == 0 ? 1 : juce::jmin (blockSize, length - pos);

        if (blockSize == 0)
        {
            float frame[16];

            for (int c = 0; c < numChannels; ++c)
                frame[c] = b.getSample (c, pos);

            FrameSamples f { numChannels, frame };
            g.processFrame (f);

            for (int c = 0; c < numChannels; ++c)
                b.setSample (c, pos, frame[c]);
        }
        else
        {
            float* ch[16];

            for (int c = 0; c < numChannels; ++c)
                ch[c] = b.getWritePointer (c, pos);

            BlockData d { ch, nullptr, n, 0, numChannels };
            g.process (d);
        }

        pos += n;
    }

    return b;
}

// Has to match the fill in renderGain, with i counted from the start of each rendered buffer.
// Channel 1 at sample 150 gives 0.25 + 0.5 + 0.05 = 0.8.
float inputOf (int c, int i)    { return 0.25f + 0.5f * (float) c + 0.001f * (float) (i % 100); }
}

TEST (GainNode, DecibelsConvertWithMinusHundredAsSilence)
{
    GainNetwork net (false);
    // At 0 ms a change lands in the ramp at once; with smoothing on, its current value would still
    // be the old one, as nothing is rendered here.
    net.gain->getParameterFromName ("Smoothing")->setValueSync (0.0);

    // -6 dB is 10 ^ (-6 / 20) = 0.501187. The same formula gives 0.00001 for -100 dB, which the
    // tolerance would reject, so the bottom value has to be a true zero.
    const std::pair<double, float> cases[] = { { -100.0, 0.0f }, { -6.0, 0.501187f }, { 0.0, 1.0f }, { -40.0, 0.01f } };

    for (auto [db, expected] : cases)
    {
        net.gain->getParameterFromName ("Gain")->setValueSync (db);
        EXPECT_NEAR (net.gain->getLinearGain(), expected, 1e-6f) << db;
        EXPECT_NEAR (net.gain->getRamp().current, expected, 1e-6f) << "no smoothing: at once, " << db;
    }
}

TEST (GainNode, AChangeRampsLinearlyOverTheSmoothingTimeAtEveryBlockSizeAndInFrames)
{
    // 20 ms at 44100 Hz: 882 samples from 1 to 0.1
    constexpr int length = 2000, rampLength = 882;

    for (int channels : { 1, 2, 5, 8 })
    {
        // Sizes 13, 64, 1000 and 4096 make the ramp end inside a block, 4096 is longer than the
        // buffer, and 0 goes through processFrame. All have to give the same curve.
        for (int blockSize : { 1, 13, 64, 1000, 4096, 0 })
        {
            GainNetwork net (false);
            net.gain->getParameterFromName ("Gain")->setValueSync (-20.0);
            const auto b = renderGain (*net.gain, channels, length, blockSize);

            for (int c = 0; c < channels; ++c)
            {
                for (int i = 0; i < length; ++i)
                {
                    // Halfway, at 441, this is 1 - 0.9 / 2 = 0.55, and from 882 on it stays at
                    // 0.1. The first sample still has the old gain.
                    const auto g = i >= rampLength ? 0.1 : 1.0 + (0.1 - 1.0) * (double) i / (double) rampLength;
                    ASSERT_NEAR (b.getSample (c, i), inputOf (c, i) * g, 5e-5)
                        << channels << " channels, block size " << blockSize << " sample " << i;
                }
            }
        }
    }
}

TEST (GainNode, AResetFadesInFromTheResetValue)
{
    GainNetwork net (false);
    net.gain->getParameterFromName ("Gain")->setValueSync (-6.0);
    net.gain->getParameterFromName ("ResetValue")->setValueSync (-100.0);
    // Puts the ramp at the reset value, 0 for -100 dB, and sends it to the gain from there, in
    // place of the ramp that setting -6 dB began.
    net.gain->reset();

    auto b = renderGain (*net.gain, 1, 1000, 64);
    EXPECT_EQ (b.getSample (0, 0), 0.0f) << "starts from silence";
    EXPECT_NEAR (b.getSample (0, 441), inputOf (0, 441) * 0.501187f * 0.5f, 1e-4f) << "halfway";
    EXPECT_NEAR (b.getSample (0, 900), inputOf (0, 900) * 0.501187f, 1e-6f);

    // a reset value equal to the gain changes nothing audible
    net.gain->getParameterFromName ("ResetValue")->setValueSync (-6.0);
    net.gain->reset();
    b = renderGain (*net.gain, 1, 100, 64);

    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR (b.getSample (0, i), inputOf (0, i) * 0.501187f, 1e-6f);
}

TEST (GainNode, WideSignalsRampAndAreScaledOnceTheRampEnds)
{
    // 20 ms at 44100 Hz: 882 samples from 1 to 0.501187
    constexpr int rampLength = 882;

    for (int channels : { 9, 16 })
    {
        GainNetwork net (false);
        net.gain->getParameterFromName ("Gain")->setValueSync (-6.0);

        const auto ramping = renderGain (*net.gain, channels, 100, 100);
        // After 50 of 882 steps this is 1 - 0.498813 * 50 / 882 = 0.9717. The last channel is the
        // one checked, since a path that stops at eight channels would leave it unscaled.
        const auto g50 = 1.0 + (0.501187 - 1.0) * 50.0 / (double) rampLength;
        EXPECT_NEAR (ramping.getSample (channels - 1, 50), inputOf (channels - 1, 50) * g50, 5e-5) << channels;

        // only wide blocks: the ramp still ends
        const auto b = renderGain (*net.gain, channels, 1000, 100);
        // The first render used 100 steps, so the other 782 end in the eighth block of this one,
        // ahead of sample 900.
        EXPECT_NEAR (b.getSample (channels - 1, 900), inputOf (channels - 1, 900) * 0.501187f, 5e-6f) << channels;
        EXPECT_FALSE (net.gain->getRamp().isActive()) << channels;
    }

    GainNetwork net (false);
    net.gain->getParameterFromName ("Gain")->setValueSync (-6.0);
    renderGain (*net.gain, 1, 1000, 1000);     // the ramp ends
    auto b = renderGain (*net.gain, 10, 100, 100);
    EXPECT_NEAR (b.getSample (9, 50), inputOf (9, 50) * 0.501187f, 1e-6f);

    // a reset to the gain it holds starts no ramp, so the wide signal stays scaled
    net.gain->getParameterFromName ("ResetValue")->setValueSync (-6.0);
    net.gain->reset();
    b = renderGain (*net.gain, 10, 100, 100);
    EXPECT_NEAR (b.getSample (9, 0), inputOf (9, 0) * 0.501187f, 1e-6f);
}

TEST (GainNode, ASmoothedChangeWhileAVoiceRendersMovesThatVoiceOnly)
{
    GainNetwork poly (true);
    poly.network->getVoiceIndexHandler().setVoiceIndex (3);
    poly.gain->setGain (-20.0);
    const auto& ramp3 = poly.gain->getRamp();
    EXPECT_TRUE (ramp3.isActive());
    EXPECT_EQ (ramp3.stepsLeft, 882);

    poly.network->getVoiceIndexHandler().setVoiceIndex (4);
    EXPECT_FALSE (poly.gain->getRamp().isActive());
    EXPECT_EQ (poly.gain->getRamp().current, 1.0f);
    poly.network->getVoiceIndexHandler().setVoiceIndex (-1);
}

TEST (GainNode, AValueRepeatedEveryBlockKeepsTheRampGoing)
{
    // a modulation source sends its value every block: the ramp must still end on time
    GainNetwork net (false);
    net.gain->getParameterFromName ("Gain")->setValueSync (-20.0);

    // 14 blocks of 64 make 896 samples, just past the 882 of the ramp; 13 would make 832. Were
    // each repeat to start a new ramp, it would get only 64 of its 882 steps before the next.
    for (int block = 0; block < 14; ++block)
    {
        net.gain->setGain (-20.0);
        renderGain (*net.gain, 1, 64, 64);
    }

    EXPECT_FALSE (net.gain->getRamp().isActive()) << "882 samples have passed";
    EXPECT_NEAR (net.gain->getRamp().current, 0.1f, 1e-6f);
}

TEST (GainNode, HostileStoredSmoothingAndColourLoadWithoutAnUndefinedConversion)
{
    // a stored network is outside bytes: its "Smoothing" (with a range to match) and its
    // "NodeColour" may hold any double
    constexpr auto intMax = std::numeric_limits<int>::max();
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

    // 1e12 ms is far more steps than an int holds, so it stops at the largest int, while 1000 ms
    // gives 44100. The negative, NaN and infinite times give 0. For the colour, 1e12 is
    // 0xe8d4a51000 and keeps 0xd4a51000; 1e300 does not fit 64 bits and gives 0.
    struct Case { double value; int expectedSteps; juce::uint32 argb; };

    // a finite colour within 64 bits keeps its low 32 bits, as it always has
    for (auto c : { Case { 1.0e300, intMax, 0 }, Case { 1.0e12, intMax, 0xd4a51000 }, Case { -1.0e300, 0, 0 },
                    Case { nan, 0, 0 }, Case { inf, 0, 0 }, Case { 1000.0, 44100, 0x3e8 } })
    {
        auto g = nettest::makeNode ("core.gain", "g");
        g.setProperty ("NodeColour", c.value, nullptr);
        juce::ValueTree smoothing ("Parameter");
        smoothing.setProperty ("ID", "Smoothing", nullptr);
        smoothing.setProperty ("MinValue", 0.0, nullptr);
        // Follows the value, so that the range does not cut a huge time down before the node sees
        // it.
        smoothing.setProperty ("MaxValue", c.value, nullptr);
        smoothing.setProperty ("Value", c.value, nullptr);
        juce::ValueTree parameters ("Parameters");
        parameters.addChild (smoothing, -1, nullptr);
        g.addChild (parameters, -1, nullptr);

        nettest::TestNetworkHolder holder (false);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { g })));
        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 64);
        auto* gain = dynamic_cast<core::GainNode*> (network->findNodeById ("g"));
        ASSERT_NE (gain, nullptr) << c.value;

        // Sets the time directly as well, so the step count below tests the conversion itself,
        // whatever the stored range let through.
        gain->setSmoothing (c.value);
        EXPECT_EQ (gain->getRamp().numSteps, c.expectedSteps) << "a longer time never ramps faster: " << c.value;
        EXPECT_EQ (gain->getColour().getARGB(), c.argb) << c.value;
    }
}

} // namespace lattix
