/*
 * Compares the smoother with an independently computed one-pole filter, in blocks and in frames,
 * and checks its time constant, its bypass at zero time and its start value per voice. SmootherRig
 * brings a node into its default state, and tests change single settings from there. The filter
 * memory carries over between calls, so splitting the signal differently must not change the
 * output.
 */
#include "lattix/nodes/core/SmootherNode.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
template <int NV>
struct SmootherRig
{
    explicit SmootherRig (VoiceIndexHandler* h = nullptr, double sampleRate = 44100.0)
    {
        node.createParameters (parameters);

        // Sends each default through its callback, so the node really runs with the values its
        // parameters declare; reset() then follows prepare().
        for (auto& p : parameters)
            p.callback.call (p.defaultValue);

        node.prepare ({ sampleRate, 4096, 2, h });
        node.reset();
    }

    core::smoother<NV> node;
    parameter::data::List parameters;
};

/** The one-pole low-pass computed on its own: y = (1 - b) x + b y[-1], b = exp (-2 pi 1000 / (ms sr)). */
std::vector<double> referenceSmoothing (const std::vector<float>& input, double ms, double sampleRate, double start)
{
    // For 30 ms at 44100 Hz, b is about 0.99526, so each sample closes roughly 0.5 % of the gap to
    // the input.
    const auto b = std::exp (-2.0 * juce::MathConstants<double>::pi * 1000.0 / (ms * sampleRate));
    std::vector<double> out;
    auto y = start;

    for (auto x : input)
    {
        y = (1.0 - b) * (double) x + b * y;
        out.push_back (y);
    }

    return out;
}
}

TEST (SmootherNode, SmoothsTheFirstChannelLikeAOnePoleAtEveryBlockSizeAndInFrames)
{
    constexpr int length = 5000;
    std::vector<float> input ((size_t) length);

    for (int i = 0; i < length; ++i)
        input[(size_t) i] = (i / 700) % 2 == 0 ? 1.0f : -0.5f;

    const auto expected = referenceSmoothing (input, 30.0, 44100.0, 0.0);

    // Size 0 stands for frame processing, which advances by one sample per call.
    for (int blockSize : { 1, 5, 64, 4096, 0 })
    {
        SmootherRig<1> rig;
        rig.node.setSmoothingTime (30.0);

        juce::AudioBuffer<float> b (2, length);

        for (int i = 0; i < length; ++i)
        {
            b.setSample (0, i, input[(size_t) i]);
            b.setSample (1, i, input[(size_t) i]);
        }

        for (int pos = 0; pos < length; )
        {
            if (blockSize == 0)
            {
                rig.node.processStereoFrame (*b.getWritePointer (0, pos), *b.getWritePointer (1, pos));
                ++pos;
                continue;
            }

            float* ch[2] = { b.getWritePointer (0, pos), b.getWritePointer (1, pos) };
            BlockData d { ch, nullptr, juce::jmin (blockSize, length - pos), 0, 2 };
            rig.node.process (d);
            pos += d.numSamples;
        }

        for (int i = 0; i < length; ++i)
        {
            ASSERT_NEAR (b.getSample (0, i), expected[(size_t) i], 1e-4) << blockSize << " sample " << i;
            ASSERT_EQ (b.getSample (1, i), input[(size_t) i]) << "the second channel is not touched, block size " << blockSize;
        }
    }
}

TEST (SmootherNode, A100MillisecondStepReachesTwoThirdsAfterAboutSevenHundredSamples)
{
    SmootherRig<1> rig;
    int crossing = -1;

    for (int i = 0; i < 5000 && crossing < 0; ++i)
    {
        float x = 1.0f;
        rig.node.processMonoFrame (x);

        // After n samples a unit step has reached 1 - b^n, which passes 1 - 1/e at n = ms * sr /
        // (2000 pi). With the default time of 100 ms that is 701.9, hence 702.
        if (x >= 1.0f - 1.0f / juce::MathConstants<float>::euler)
            crossing = i + 1;
    }

    EXPECT_NEAR (crossing, 702, 2);
}

TEST (SmootherNode, ZeroTimeLeavesTheSignalBitIdentical)
{
    SmootherRig<1> rig;
    rig.parameters[0].callback.call (0.0);

    // Exact equality is meant: even the tiny 1e-20 and the value above 1 have to survive.
    std::vector<float> data { 0.3f, -1.7f, 1e-20f, 4.0f };
    const auto copy = data;
    float* ch[1] = { data.data() };
    BlockData d { ch, nullptr, (int) data.size(), 0, 1 };
    rig.node.process (d);

    EXPECT_EQ (data, copy);
}

TEST (SmootherNode, ANoteOnStartsTheVoiceFromTheDefaultValue)
{
    VoiceIndexHandler handler (true);
    SmootherRig<256> rig (&handler);
    rig.node.setDefaultValue (1.0);

    handler.setVoiceIndex (4);
    orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
    rig.node.handleOrvoEvent (on);

    float x = 0.0f;
    rig.node.processMonoFrame (x);
    // One step from memory 1 with input 0 leaves b itself, about 0.9986 at 100 ms.
    EXPECT_GT (x, 0.99f) << "decays from 1 towards the input 0";
    EXPECT_LT (x, 1.0f);

    // another voice still starts from the old memory
    handler.setVoiceIndex (5);
    float y = 0.0f;
    rig.node.processMonoFrame (y);
    // Setting the default value alone does not move a voice's memory; voice 5 had no note-on and
    // still holds 0.
    EXPECT_EQ (y, 0.0f);
}
