/*
 * Compares the convolution node's output with a convolution summed directly in the time domain, at
 * half level, and checks the node's parameters, threading, errors and place in a network. The
 * audio tests go through a rig that sets defaults, prepares the node, hands it an impulse and runs
 * it until the change-over is finished. Rendering works in place, so the tests keep a copy of the
 * input for the reference. The final test changes the thread setting from a second thread while
 * the first one renders.
 */
#include "lattix/core/Error.h"
#include "lattix/nodes/filters/ConvolutionNode.h"
#include "lattix/nodes/filters/FilterFactory.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace lattix;

namespace
{
// Serves as the impulse file's rate and the node's rate alike, so impulse sample k belongs to a
// delay of exactly k samples in the reference sum.
constexpr double testRate = 44100.0;

std::vector<float> randomSamples (int length, float amplitude, int seed)
{
    juce::Random r (seed);
    std::vector<float> s ((size_t) length);

    for (auto& x : s)
        x = amplitude * (2.0f * r.nextFloat() - 1.0f);

    return s;
}

// One output sample of the convolution, summed in double precision so that the reference adds
// little rounding of its own. With delay 441, n = 440 gives 0 and n = 441 gives impulse[0] *
// input[0].
double directSum (const std::vector<float>& input, const std::vector<float>& impulse, size_t n, size_t delay = 0)
{
    // The index is unsigned, so subtracting a larger delay would wrap round to a huge position.
    if (n < delay)
        return 0.0;

    n -= delay;
    double sum = 0.0;

    for (size_t k = 0; k < impulse.size() && k <= n; ++k)
        sum += (double) impulse[k] * (double) input[n - k];

    return sum;
}

/** A convolution node with its parameters at their defaults and an impulse in its slot. */
struct ConvolutionRig
{
    explicit ConvolutionRig (int blockSize, std::vector<float> impulseSamples = randomSamples (2000, 0.1f, 3))
        : impulse (std::move (impulseSamples)), block (blockSize)
    {
        node.createParameters (parameters);

        for (auto& p : parameters)
            p.callback.call (p.defaultValue);

        juce::AudioSampleBuffer b (1, (int) impulse.size());
        b.copyFrom (0, 0, impulse.data(), (int) impulse.size());
        file->loadBuffer (b, testRate, {});

        node.prepare ({ testRate, blockSize, 2, nullptr });
        node.setExternalData (kurn::ExternalData::DataType::AudioFile, file.get(), 0);
        settle();
    }

    /** Silence until the impulse's crossfade is over, then a clean history. */
    void settle()
    {
        std::vector<float> l ((size_t) block), r ((size_t) block);

        for (int i = 0; i < 8192; i += block)
        {
            float* ch[2] = { l.data(), r.data() };
            BlockData d { ch, nullptr, block, 0, 2 };
            node.process (d);
        }

        node.reset();
    }

    // Processes in place, so l and r hold the output afterwards; r must be at least as long as l.
    void render (std::vector<float>& l, std::vector<float>& r)
    {
        for (size_t pos = 0; pos < l.size(); pos += (size_t) block)
        {
            float* ch[2] = { l.data() + pos, r.data() + pos };
            // The last block may be shorter: 6000 samples in blocks of 7 end with a single one.
            BlockData d { ch, nullptr, (int) juce::jmin ((size_t) block, l.size() - pos), 0, 2 };
            node.process (d);
        }
    }

    // Calls the callback directly, with no range check here; a name that matches nothing changes
    // nothing.
    void set (const char* name, double v)
    {
        for (auto& p : parameters)
            if (p.id == name)
                p.callback.call (v);
    }

    std::vector<float> impulse;
    int block;
    // Declared before the node, so it outlives the node that is bound to it; the parameter list
    // with its callbacks is destroyed first of the three.
    orvo::MultiChannelAudioBuffer::Ptr file { new orvo::MultiChannelAudioBuffer() };
    filters::convolution node;
    parameter::data::List parameters;
};

// The worst absolute error over the whole output. The factor 0.5 is the level of the wet path at
// the default parameters.
float largestDeviation (const std::vector<float>& out, const std::vector<float>& input, const std::vector<float>& impulse, size_t delay = 0)
{
    float largest = 0.0f;

    for (size_t i = 0; i < out.size(); ++i)
        largest = juce::jmax (largest, std::abs (out[i] - 0.5f * (float) directSum (input, impulse, i, delay)));

    return largest;
}
}

TEST (ConvolutionNode, ParametersFollowTheirTable)
{
    filters::convolution node;
    parameter::data::List list;
    node.createParameters (list);

    struct Row { const char* name; double min, max, def, skew, step; const char* converter; int numValueNames; };

    // JUCE's skew sets which value lies at the middle of a control: log(0.5) / log(0.88) = 5.422
    // puts -12 dB there, and 0.229905 does the same for 1000 Hz between 20 and 20000.
    const Row rows[] = {
        { "Gate",        0.0,    1.0,     1.0,     1.0,      1.0, "Undefined", 2 },
        { "Predelay",    0.0,    1000.0,  0.0,     1.0,      1.0, "Time",      0 },
        { "Damping",     -100.0, 0.0,     0.0,     5.422271, 0.1, "Decibel",   0 },
        { "HiCut",       20.0,   20000.0, 20000.0, 0.229905, 1.0, "Frequency", 0 },
        { "Multithread", 0.0,    1.0,     0.0,     1.0,      1.0, "Undefined", 2 },
    };

    // A fatal check, because the loop below uses the list's size to index the table.
    ASSERT_EQ (list.size(), (int) std::size (rows));

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& p = list[i];
        const auto& row = rows[i];
        SCOPED_TRACE (row.name);
        EXPECT_EQ (p.id, row.name);
        EXPECT_DOUBLE_EQ (p.range.start, row.min);
        EXPECT_DOUBLE_EQ (p.range.end, row.max);
        EXPECT_NEAR (p.range.skew, row.skew, 1e-6);
        EXPECT_NEAR (p.range.interval, row.step, 1e-12);
        EXPECT_DOUBLE_EQ (p.defaultValue, row.def);
        EXPECT_EQ (p.converter, row.converter);
        EXPECT_EQ (p.valueNames.size(), row.numValueNames);
    }

    EXPECT_EQ (list[0].valueNames, juce::StringArray ({ "Off", "On" }));
}

TEST (ConvolutionNode, WetPathIsHalfTheDirectSumAtEveryBlockSizeInlineAndOnTheThread)
{
    const auto input = randomSamples (6000, 1.0f, 7);

    // Two is the smallest size, since preparing for one sample counts as a frame call and throws;
    // 7 is no power of two, and 4096 is longer than the 2000-sample impulse.
    for (int blockSize : { 2, 7, 64, 512, 4096 })
    {
        for (bool multithread : { false, true })
        {
            ConvolutionRig rig (blockSize);
            rig.set ("Multithread", multithread ? 1.0 : 0.0);

            auto l = input, r = input;
            rig.render (l, r);

            EXPECT_LT (largestDeviation (l, input, rig.impulse), 1.0e-5f) << blockSize << (multithread ? " thread" : " inline");
            EXPECT_LT (largestDeviation (r, input, rig.impulse), 1.0e-5f) << blockSize;
        }
    }
}

TEST (ConvolutionNode, PredelayDelaysTheWetSignalByItsMilliseconds)
{
    ConvolutionRig rig (64);
    rig.set ("Predelay", 10.0);     // 441 samples
    rig.set ("Predelay", 10.0);     // the same value again starts no second crossfade
    rig.settle();                   // past the crossfade to the new delay

    // With a single 1 as input the output is half the impulse itself, shifted; 4000 samples hold
    // all of it, since 441 + 2000 = 2441.
    std::vector<float> l (4000, 0.0f), r (4000, 0.0f);
    l[0] = r[0] = 1.0f;
    auto impulseInput = l;
    rig.render (l, r);

    EXPECT_LT (largestDeviation (l, impulseInput, rig.impulse, 441), 1.0e-5f);
    EXPECT_EQ (l[440], 0.0f);
    EXPECT_NE (l[441], 0.0f);
}

TEST (ConvolutionNode, GateIsOnAtExactlyHalfAndFadesTheWetPathOutBelow)
{
    ConvolutionRig rig (256);
    const auto input = randomSamples (8192, 1.0f, 9);

    rig.set ("Gate", 0.5);
    auto l = input, r = input;
    rig.render (l, r);
    EXPECT_LT (largestDeviation (l, input, rig.impulse), 1.0e-5f);

    // The threshold itself belongs to the open side: 0.5 leaves the gate open and 0.49 closes it.
    rig.set ("Gate", 0.49);
    l = input; r = input;
    rig.render (l, r);

    // after the fade the wet path is silent and the dry gain is 0
    float tail = 0.0f;

    for (size_t i = 6000; i < l.size(); ++i)
        tail = juce::jmax (tail, std::abs (l[i]));

    EXPECT_EQ (tail, 0.0f);
}

TEST (ConvolutionNode, DampingAndHighCutReshapeTheImpulse)
{
    ConvolutionRig rig (64);

    rig.set ("Damping", -6.0);
    EXPECT_FLOAT_EQ (rig.node.getDampingGain(), (float) std::pow (10.0, -6.0 / 20.0));

    // The bottom of the range means true silence; the plain formula would give 0.00001.
    rig.set ("Damping", -100.0);
    EXPECT_EQ (rig.node.getDampingGain(), 0.0f);

    rig.set ("HiCut", 500.0);
    EXPECT_EQ (rig.node.getHiCut(), 500.0);

    // a damped, low-passed impulse no longer gives the plain direct sum
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // Settling follows the message loop, so that an impulse exchanged during those 50 ms is faded
    // in before the measurement.
    rig.settle();
    const auto input = randomSamples (4000, 1.0f, 5);
    auto l = input, r = input;
    rig.render (l, r);
    EXPECT_GT (largestDeviation (l, input, rig.impulse), 1.0e-2f);
}

TEST (ConvolutionNode, MultithreadAttachesBothConvolversToTheEffectsThread)
{
    ConvolutionRig rig (64);
    ASSERT_NE (rig.node.getCurrentConvolver (0), nullptr);
    EXPECT_EQ (rig.node.getCurrentConvolver (0)->getThread(), nullptr);

    // Unlike the gate, this switch needs a value above one half: 0.6 turns the thread on and 0.5
    // turns it off.
    rig.set ("Multithread", 0.6);
    EXPECT_TRUE (rig.node.isUsingBackgroundThread());
    EXPECT_NE (rig.node.getCurrentConvolver (0)->getThread(), nullptr);
    EXPECT_EQ (rig.node.getCurrentConvolver (1)->getThread(), rig.node.getCurrentConvolver (0)->getThread());

    rig.set ("Multithread", 0.5);
    EXPECT_EQ (rig.node.getCurrentConvolver (0)->getThread(), nullptr);
}

TEST (ConvolutionNode, CannotBePreparedForFrames)
{
    filters::convolution node;

    try
    {
        // A block size of 1 is taken as frame processing, so prepare must throw; reaching FAIL
        // means that it returned normally.
        node.prepare ({ testRate, 1, 2, nullptr });
        FAIL() << "a frame preparation went through";
    }
    catch (const Error& e)
    {
        EXPECT_EQ (e.code, (uint32_t) Error::IllegalFrameCall);
    }
}

TEST (ConvolutionNode, TheSlotRecordCopiesTheFileAndRefusesSampleSets)
{
    ConvolutionRig rig (64);
    const auto& e = rig.node.getExternalData();
    EXPECT_EQ (e.dataType, kurn::ExternalData::DataType::AudioFile);
    EXPECT_EQ (e.numSamples, 2000);
    EXPECT_EQ (&rig.node.getImpulseBufferBase(), rig.file.get());

    // Once the file is bound to the node, a provider registered under this name does not show up
    // in its list.
    rig.file->registerXYZProvider ("SFZ", [] { return nullptr; });
    EXPECT_FALSE (rig.file->getAvailableXYZProviders().contains ("SFZ"));
}

TEST (ConvolutionNode, IsMadeByItsPathInANetworkAndKeepsItsValues)
{
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");
    filters::Factory factory (network);

    auto tree = nettest::makeNode ("filters.convolution", "conv");
    auto* n = factory.createNode (tree, false);
    ASSERT_NE (n, nullptr);
    network->nodes.add (n);

    n->getParameterFromName ("Predelay")->setValueSync (25.0);
    EXPECT_EQ (n->getParameterFromName ("Predelay")->getValue(), 25.0);

    // The value set above has gone into the node's tree, so a node made from a copy of that tree
    // starts at 25.
    auto* restored = factory.createNode (tree.createCopy(), false);
    ASSERT_NE (restored, nullptr);
    network->nodes.add (restored);
    EXPECT_EQ (restored->getParameterFromName ("Predelay")->getValue(), 25.0);
}

TEST (ConvolutionNode, InAFrameContainerTheNetworkReportsTheIllegalFrameCall)
{
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("container.frame2_block", "frame") })));
    auto* frame = dynamic_cast<NodeContainer*> (network->findNodeById ("frame"));
    ASSERT_NE (frame, nullptr);

    filters::Factory factory (network);
    auto tree = nettest::makeNode ("filters.convolution", "conv");
    auto* n = factory.createNode (tree, false);
    network->nodes.add (n);
    // Attaching the tree makes the node a child of the frame container, which prepares it for
    // single frames whatever the outer block size of 512.
    frame->getNodeTree().addChild (tree, -1, nullptr);

    network->setChannelCount (2);
    network->prepareToPlay (testRate, 512);

    // The error does not escape from prepareToPlay; the network keeps it for the node that raised
    // it.
    EXPECT_EQ (network->getErrorHandler().getErrorForNode (n).code, (uint32_t) Error::IllegalFrameCall);
}

TEST (ConvolutionNodeConcurrency, SwitchingTheThreadWhileRenderingNeitherBlocksNorBreaksTheOutput)
{
    ConvolutionRig rig (64, randomSamples (6000, 0.05f, 21));
    const auto input = randomSamples (44100, 1.0f, 22);
    auto l = input, r = input;

    std::atomic<bool> done { false };
    std::atomic<int> numSwitches { 0 };

    std::thread switcher ([&]
    {
        while (! done.load())
        {
            rig.set ("Multithread", (double) (numSwitches++ % 2));
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }

        // A fixed last value, as the loop may stop on either setting.
        rig.set ("Multithread", 1.0);
    });

    // a block that meets a switch passes unchanged; every other block convolves. The pause
    // between blocks stands for the gap between audio callbacks, in which a writer gets in.
    for (size_t pos = 0; pos < l.size(); pos += 64)
    {
        float* ch[2] = { l.data() + pos, r.data() + pos };
        BlockData d { ch, nullptr, (int) juce::jmin ((size_t) 64, l.size() - pos), 0, 2 };
        rig.node.process (d);
        std::this_thread::sleep_for (std::chrono::microseconds (20));
    }

    done = true;
    switcher.join();

    EXPECT_GT (numSwitches.load(), 10);

    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << i;
        // The expected level is about 0.5 * sqrt(6000) * 0.029 * 0.58 = 0.65 RMS, so 8 leaves
        // ample room and still catches a runaway.
        ASSERT_LT (std::abs (l[i]), 8.0f) << i;
    }

    // the last switch stands, and the output is the direct sum again once the history is clean
    EXPECT_NE (rig.node.getCurrentConvolver (0)->getThread(), nullptr);
    // Blocks that passed unconvolved may have left gaps in the history, which would disturb the
    // comparison from the first sample on.
    rig.node.reset();
    l = input; r = input;
    rig.render (l, r);
    EXPECT_LT (largestDeviation (l, input, rig.impulse), 1.0e-4f);
}
