/*
 * Checks the filter nodes at three levels: as bare objects driven through their parameter
 * callbacks, as nodes made by the factory, and as parts of whole networks. Unit sines go in, and
 * the settled output peak is compared with closed formulas for the low-pass responses; block sizes
 * and frame calls are then compared with one another. Other tests cover how setters limit and
 * convert values, which voices they reach, the display curves, and how settings survive a rebuild
 * from a stored tree.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/filters/FilterFactory.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/filters/FilterNodes.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

using namespace lattix;
using namespace lattix::filters;

namespace
{
constexpr double sampleRate = 44100.0;
// A multiple of the 4096 samples the nodes are prepared for, about 279 ms in all.
constexpr int length = 3 * 4096;

/** A node object with its parameter list, every parameter at its default. */
template <typename Node>
struct FilterRig
{
    // Leaves prepare to the test, which can set values first. The callbacks act on the node, so it
    // is declared before the list and outlives it.
    FilterRig()
    {
        node = std::make_unique<Node>();
        node->createParameters (parameters);

        for (auto& p : parameters)
            p.callback.call (p.defaultValue);
    }

    // The value reaches the node unclamped, which lets a test hand in NaN or a number outside the
    // range.
    void set (int index, double value)      { parameters.getReference (index).callback.call (value); }

    void prepare (int numChannels = 2)      { node->prepare ({ sampleRate, 4096, numChannels, nullptr }); }

    std::unique_ptr<Node> node;
    parameter::data::List parameters;
};

juce::AudioBuffer<float> makeSines (double frequency, int numChannels = 2)
{
    juce::AudioBuffer<float> b (numChannels, length);

    // Amplitude 1 makes the peak of the settled output equal to the filter's magnitude at that
    // frequency.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));

    return b;
}

/** Block processing at the block size; 0 runs stereo frames, -1 mono frames (one channel). */
template <typename Node>
void render (Node& node, juce::AudioBuffer<float>& b, int blockSize)
{
    if (blockSize <= 0)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            if (blockSize == 0)
                node.processStereoFrame (*b.getWritePointer (0, i), *b.getWritePointer (1, i));
            else
                node.processMonoFrame (*b.getWritePointer (0, i));
        }

        return;
    }

    for (int pos = 0; pos < b.getNumSamples(); pos += blockSize)
    {
        // Blocks of 7 end with 3 samples, as 12288 = 1755 * 7 + 3. A mono buffer passes null as
        // its second channel along with a count of 1.
        const auto n = juce::jmin (blockSize, b.getNumSamples() - pos);
        float* channels[2] = { b.getWritePointer (0, pos), b.getNumChannels() > 1 ? b.getWritePointer (1, pos) : nullptr };
        BlockData d { channels, nullptr, n, 0, b.getNumChannels() };
        node.process (d);
    }
}

/** The peak of the last quarter, after the filter has settled. */
double settledPeak (const juce::AudioBuffer<float>& b, int channel)
{
    // Covers samples 9216 to 12287, so about 209 ms have passed before the measurement starts.
    return b.getMagnitude (channel, length * 3 / 4, length / 4);
}

/** The bilinear second-order low-pass with pre-warped cut-off, evaluated on the unit circle. */
double bilinearLowPassMagnitude (double f0, double q, double f)
{
    // The tangents apply the bilinear transform's frequency warping to both frequencies. At f = f0
    // omega is 1 and the result is q itself, for example 4 in the second case of the block test.
    const auto omega = std::tan (juce::MathConstants<double>::pi * f / sampleRate) / std::tan (juce::MathConstants<double>::pi * f0 / sampleRate);
    return 1.0 / std::sqrt ((1.0 - omega * omega) * (1.0 - omega * omega) + (omega / q) * (omega / q));
}

/** y[n] = (1 - c) x[n] + c y[n-1] with c = exp(-2 pi fc / fs), on the unit circle. */
double onePoleLowPassMagnitude (double fc, double f)
{
    // For fc = 500 and f = 2000, c is about 0.931 and the magnitude about 0.243.
    const auto c = std::exp (-2.0 * juce::MathConstants<double>::pi * fc / sampleRate);
    const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / sampleRate);
    return (1.0 - c) / std::abs (1.0 - c * z);
}
}

//==============================================================================
TEST (FilterNodes, BlocksAndFramesOfEverySizeFollowTheAnalyticResponse)
{
    struct Case { const char* name; int mode; double q; double cutoff; double testFrequency; };
    const Case cases[] = {
        { "biquad low pass (fixed Q)", 0, 4.0, 1000.0, 2000.0 },
        { "biquad resonant low pass", 5, 4.0, 1000.0, 1000.0 },
        { "biquad resonant low pass", 5, 2.0, 3000.0, 500.0 },
    };

    for (const auto& c : cases)
    {
        // Mode 0 does not use the Q parameter but a fixed 0.7071. The first case still sets Q to 4
        // to show it: the expected magnitude is about 0.24, whereas Q 4 would give 0.32, far
        // outside the 1 % tolerance.
        const auto expected = bilinearLowPassMagnitude (c.cutoff, c.mode == 0 ? 1.0 / std::sqrt (2.0) : c.q, c.testFrequency);
        juce::AudioBuffer<float> reference;

        // 4096 comes first and becomes the reference; 0 renders the same sines as stereo frames.
        for (int blockSize : { 4096, 1, 2, 7, 64, 333, 512, 0 })
        {
            FilterRig<biquad> rig;
            rig.set (biquad::Mode, c.mode);
            rig.set (biquad::Frequency, c.cutoff);
            rig.set (biquad::Q, c.q);
            rig.prepare();

            auto b = makeSines (c.testFrequency);
            render (*rig.node, b, blockSize);

            EXPECT_NEAR (settledPeak (b, 0), expected, expected * 0.01) << c.name << " block size " << blockSize;

            if (reference.getNumSamples() == 0)
                reference = b;

            // The peak was taken from channel 0, so channel 1 is compared here. A step of 97
            // shares no factor with the block sizes and so lands on varying places within the
            // blocks.
            for (int i = 0; i < length; i += 97)
                ASSERT_NEAR (b.getSample (1, i), reference.getSample (1, i), 1e-5) << c.name << " block size " << blockSize << " sample " << i;
        }
    }
}

TEST (FilterNodes, OnePoleMonoFramesAndBlocksMatchItsClosedForm)
{
    // -1 takes the single-channel frame path; the node is prepared for one channel to match.
    for (int blockSize : { 1, 64, 4096, -1 })
    {
        FilterRig<one_pole> rig;
        rig.set (one_pole::Frequency, 500.0);
        rig.prepare (1);

        auto b = makeSines (2000.0, 1);
        render (*rig.node, b, blockSize);
        const auto expected = onePoleLowPassMagnitude (500.0, 2000.0);
        EXPECT_NEAR (settledPeak (b, 0), expected, expected * 0.01) << "block size " << blockSize;
    }
}

TEST (FilterNodes, DisabledNodesPassAudioAndKeepTheirSettings)
{
    FilterRig<svf> rig;
    rig.set (svf::Frequency, 200.0);
    rig.prepare();

    // The switch is on only above one half, so 0.5 is off. The order matters, as the last value
    // leaves the node off for the rendering below.
    for (auto [value, on] : { std::pair { 0.5, false }, std::pair { 0.51, true }, std::pair { 0.0, false } })
    {
        rig.set (svf::Enabled, value);
        EXPECT_EQ (rig.node->isEnabled(), on) << value;
    }

    auto b = makeSines (5000.0);
    const auto input = b;
    render (*rig.node, b, 64);

    for (int i = 0; i < length; i += 101)
        ASSERT_EQ (b.getSample (0, i), input.getSample (0, i));

    EXPECT_EQ (rig.node->getDisplayCoefficients().numStages, 0);

    rig.set (svf::Frequency, 300.0);    // while off
    rig.set (svf::Enabled, 1.0);
    // A change made while off is stored, not dropped, and is there once the node is on again.
    EXPECT_EQ (rig.node->getFilters().getFirst().getFrequency(), 300.0);
    EXPECT_EQ (rig.node->getDisplayCoefficients().numStages, 1);
}

TEST (FilterNodes, SettersLimitConvertAndTruncate)
{
    FilterRig<biquad> rig;
    auto& f = rig.node->getFilters().getFirst();

    // Each row writes one parameter and reads back what the first voice stored; the lambdas
    // capture nothing and so convert to plain function pointers.
    struct Case { int parameter; double value; double (*read) (orvo::MultiChannelFilter<orvo::StaticBiquadSubType>&); double expected; };
    const Case cases[] = {
        { biquad::Frequency, 10.0, [] (auto& x) { return x.getFrequency(); }, 20.0 },
        { biquad::Frequency, 30000.0, [] (auto& x) { return x.getFrequency(); }, 20000.0 },
        { biquad::Frequency, std::nan (""), [] (auto& x) { return x.getFrequency(); }, 20.0 },
        { biquad::Q, 0.1, [] (auto& x) { return x.getQ(); }, 0.3 },
        { biquad::Q, 12.0, [] (auto& x) { return x.getQ(); }, 9.999 },
        { biquad::Gain, -100.0, [] (auto& x) { return x.getGain(); }, 0.0 },
        { biquad::Gain, 30.0, [] (auto& x) { return x.getGain(); }, 18.0 },
        { biquad::Gain, 6.0, [] (auto& x) { return x.getGain(); }, std::pow (10.0, 0.3) },
        { biquad::Mode, 2.7, [] (auto& x) { return (double) x.getType(); }, 2.0 },
        { biquad::Mode, -0.5, [] (auto& x) { return (double) x.getType(); }, 0.0 },
    };

    // Gain arrives in decibels and is kept as a linear factor: 6 dB gives about 1.995, -100 dB
    // gives 0, and 30 dB, a factor of 31.6, is cut to 18. NaN as a frequency falls to the lower
    // limit, and modes lose their fraction, 2.7 becoming 2.
    for (const auto& c : cases)
    {
        rig.set (c.parameter, c.value);
        EXPECT_NEAR (c.read (f), c.expected, 1e-9) << c.parameter << " " << c.value;
    }
}

TEST (FilterNodes, ParametersHaveTheirRangesDefaultsAndModeNames)
{
    FilterRig<svf> svfRig;
    const auto& p = svfRig.parameters;
    ASSERT_EQ (p.size(), 6);

    const char* names[] = { "Frequency", "Q", "Gain", "Smoothing", "Mode", "Enabled" };

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (p[i].id, names[i]);

    EXPECT_NEAR (p[0].range.skew, 0.2299, 1e-4);
    EXPECT_EQ (p[0].defaultValue, 1000.0);
    EXPECT_NEAR (p[1].range.skew, 0.26472, 1e-4);
    EXPECT_EQ (p[1].range.end, 9.9);
    EXPECT_EQ (p[2].range.start, -18.0);
    // A skew of 0.30103 is log10(2): 0.1 raised to it is 0.5, so the middle of the control lies a
    // tenth of the way up the range.
    EXPECT_NEAR (p[3].range.skew, 0.30103, 1e-5);
    EXPECT_EQ (p[3].defaultValue, 0.01);
    EXPECT_EQ (p[4].range.end, 4.0);
    EXPECT_EQ (p[4].range.interval, 1.0);
    EXPECT_EQ (p[4].valueNames, juce::StringArray ({ "LP", "HP", "BP", "Notch", "Allpass" }));
    EXPECT_EQ (p[5].valueNames, juce::StringArray ({ "Off", "On" }));

    // a subtype of one mode keeps the plain 0..1 range without a step
    FilterRig<ladder> ladderRig;
    EXPECT_EQ (ladderRig.parameters[4].range.end, 1.0);
    EXPECT_EQ (ladderRig.parameters[4].range.interval, 0.0);
}

TEST (FilterNodes, DisplayCurvesFollowTheModeAndTheFirstVoice)
{
    FilterRig<svf> svfRig;
    svfRig.prepare();
    svfRig.set (svf::Mode, 2.0);
    const auto bandPass = svfRig.node->getDisplayCoefficients();
    svfRig.set (svf::Mode, 3.0);
    const auto notch = svfRig.node->getDisplayCoefficients();

    // Band-pass and notch share one display curve, so all five coefficients agree.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (bandPass.coefficients.coefficients[i], notch.coefficients.coefficients[i]);

    FilterRig<ladder> ladderRig;
    ladderRig.prepare();
    EXPECT_EQ (ladderRig.node->getDisplayCoefficients().numStages, 2);
    ladderRig.set (ladder::Mode, 1.0);
    EXPECT_EQ (ladderRig.node->getDisplayCoefficients().numStages, 1);

    // voice 0 is drawn, whatever the other voices hold
    FilterRig<svf_poly> poly;
    poly.prepare();
    poly.node->getFilters().getAll()[3].setFrequency (5000.0);
    // Voice 3 was moved to 5000 Hz; the expected curve uses the 1000 Hz that voice 0 still has.
    const auto expected = makeDisplayCoefficients (DisplayCurve::LowPass, sampleRate, 1000.0, 1.0, 1.0);
    EXPECT_EQ (poly.node->getDisplayCoefficients().coefficients.coefficients[0], expected.coefficients.coefficients[0]);
}

TEST (FilterNodes, PolyphonicSettersReachTheRenderedVoiceOrAllVoices)
{
    FilterRig<biquad_poly> rig;
    VoiceIndexHandler handler (true);
    rig.node->prepare ({ sampleRate, 512, 2, &handler });
    auto& voices = rig.node->getFilters().getAll();

    // With voice 7 active, the setter changes that voice, and voice 6 keeps the default.
    handler.setVoiceIndex (7);
    rig.set (biquad_poly::Frequency, 2000.0);
    EXPECT_EQ (voices[7].getFrequency(), 2000.0);
    EXPECT_EQ (voices[6].getFrequency(), 1000.0);

    {
        // as a parameter object does while it sets a value
        VoiceIndexHandler::ScopedRenderingThread allVoices (&handler);
        rig.set (biquad_poly::Frequency, 3000.0);
    }

    // The active index was still 7, yet voices 0 and 255 changed too, because the scope object
    // made the call count for all voices.
    EXPECT_EQ (voices[0].getFrequency(), 3000.0);
    EXPECT_EQ (voices[255].getFrequency(), 3000.0);

    // An index of -1 means no active voice, and the setter then addresses all of them.
    handler.setVoiceIndex (-1);
    rig.set (biquad_poly::Q, 2.0);
    EXPECT_EQ (voices[100].getQ(), 2.0);

    // in a monophonic network only voice 0 is addressed
    VoiceIndexHandler mono (false);
    FilterRig<biquad_poly> monoRig;
    monoRig.node->prepare ({ sampleRate, 512, 2, &mono });
    monoRig.set (biquad_poly::Frequency, 4000.0);
    EXPECT_EQ (monoRig.node->getFilters().getAll()[0].getFrequency(), 4000.0);
    EXPECT_EQ (monoRig.node->getFilters().getAll()[1].getFrequency(), 1000.0);
}

TEST (FilterNodes, ABoundDataObjectGetsTheSampleRateAtTheFirstPrepareOnly)
{
    orvo::FilterDataObject::Ptr data (new orvo::FilterDataObject());
    FilterRig<biquad> rig;
    rig.node->setExternalData (kurn::ExternalData::DataType::FilterCoefficients, data.get(), 0);
    // Binding registers the filter at once, but the rate stays at -1 until prepare supplies it.
    EXPECT_EQ (data->getSampleRate(), -1.0);
    EXPECT_EQ (data->getNumFilters(), 1);

    rig.prepare();
    EXPECT_EQ (data->getSampleRate(), sampleRate);

    // Destroys the node, which takes its filter off the data object's list; the test's own pointer
    // keeps that object alive. The rig's parameter list still holds callbacks into the node, so
    // none may be called from here on.
    rig.node.reset();
    EXPECT_EQ (data->getNumFilters(), 0);
}

TEST (FilterNodes, TheFactoryMakesEveryFilterNodeMonoAndPoly)
{
    nettest::TestNetworkHolder holder (true);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    Factory factory (network);
    EXPECT_EQ (factory.getMonoNodes().size(), 10);     // the nine filters and the convolution node
    EXPECT_EQ (factory.getPolyNodes().size(), 9);

    for (auto id : { "ladder", "linkwitzriley", "moog", "allpass", "ring_mod", "one_pole", "svf_eq", "svf", "biquad" })
    {
        for (bool poly : { false, true })
        {
            // These nodes are not added to the network, so the unique_ptr deletes them.
            std::unique_ptr<NodeBase> node (factory.createNode (nettest::makeNode (juce::String ("filters.") + id, id), poly));
            ASSERT_NE (node, nullptr) << id;
            EXPECT_EQ (node->isPolyphonic(), poly) << id;
            EXPECT_EQ (node->getNumParameters(), 6) << id;
            EXPECT_EQ (node->getNodeDescription(), "A filter node");
            EXPECT_EQ (node->getParameterFromName ("Frequency")->getTreeData()["TextToValueConverter"].toString(), "Frequency");
            EXPECT_EQ (node->getParameterFromName ("Gain")->getTreeData()["TextToValueConverter"].toString(), "Decibel");

            auto* interpreted = dynamic_cast<InterpretedNode*> (node.get());
            ASSERT_NE (interpreted, nullptr);
            EXPECT_NE (interpreted->getDataSlot (kurn::ExternalData::DataType::FilterCoefficients, 0), nullptr);
            EXPECT_EQ (interpreted->getDataSlot (1), nullptr) << "one slot";
        }
    }
}

TEST (FilterNodes, NetworksBuildFilterNodesByFactoryPathAndRestoreThemFromTheirTree)
{
    NodeLibrary::registerFactories();
    NodeLibrary::registerFactories();    // once is enough; twice changes nothing

    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    auto ids = network->getFactoryIdsWithNodes();
    EXPECT_TRUE (ids.contains ("filters"));
    ids.removeString ("filters");
    EXPECT_FALSE (ids.contains ("filters"));

    network->createAndAdd ("filters.svf", "lp", juce::var (network->getRootNode()));
    auto* node = network->findNodeById ("lp");
    ASSERT_NE (node, nullptr);
    node->getParameterFromName ("Frequency")->setValueSync (400.0);
    node->getParameterFromName ("Mode")->setValueSync (1.0);

    // Taken after both values are set, so the copy carries them; the second holder builds its
    // network from this tree alone.
    const auto stored = network->getValueTree().createCopy();

    nettest::TestNetworkHolder otherHolder;
    auto* restored = otherHolder.getOrCreate (stored);
    auto* restoredNode = restored->findNodeById ("lp");
    ASSERT_NE (restoredNode, nullptr);
    EXPECT_EQ (restoredNode->getParameterFromName ("Frequency")->getValue(), 400.0);
    EXPECT_EQ (restoredNode->getParameterFromName ("Mode")->getValue(), 1.0);

    auto render = [] (DspNetwork& n)
    {
        n.setChannelCount (2);
        n.prepareToPlay (sampleRate, 512);
        auto b = makeSines (300.0);
        float* channels[2] = { b.getWritePointer (0), b.getWritePointer (1) };
        // Only the first 512 samples are processed, one block of the prepared size; the rest of
        // the buffer stays plain sine.
        BlockData d { channels, nullptr, 512, 0, 2 };
        n.process (d);
        return b;
    };

    const auto a = render (*network);
    const auto b = render (*restored);
    const auto input = makeSines (300.0);

    // Equal trees give equal networks, so the outputs must match exactly, without a tolerance.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;

    // a high pass at 400 Hz takes much of a 300 Hz sine away
    EXPECT_LT (a.getMagnitude (0, 256, 256), 0.8f * input.getMagnitude (0, 256, 256));
}

TEST (FilterNodes, InAFrameContainerOfAnyBlockSizeTheResponseStaysAnalytic)
{
    NodeLibrary::registerFactories();
    // About 1.42, a boost, because 1500 Hz lies close to a 1200 Hz cut-off with Q 3.
    const auto expected = bilinearLowPassMagnitude (1200.0, 3.0, 1500.0);
    juce::AudioBuffer<float> reference;

    for (int blockSize : { 4096, 1, 5, 64, 1000 })
    {
        nettest::TestNetworkHolder holder;
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("container.frame2_block", "frame", { nettest::makeNode ("filters.biquad", "lp") }) })));
        auto* node = network->findNodeById ("lp");
        ASSERT_NE (node, nullptr);
        // Mode 5 is the resonant low-pass, in which the Q set below takes effect; mode 0 would
        // ignore it.
        node->getParameterFromName ("Mode")->setValueSync (5.0);
        node->getParameterFromName ("Frequency")->setValueSync (1200.0);
        node->getParameterFromName ("Q")->setValueSync (3.0);
        network->setChannelCount (2);
        network->prepareToPlay (sampleRate, 4096);

        auto b = makeSines (1500.0);

        for (int pos = 0; pos < length; pos += blockSize)
        {
            const auto n = juce::jmin (blockSize, length - pos);
            float* channels[2] = { b.getWritePointer (0, pos), b.getWritePointer (1, pos) };
            BlockData d { channels, nullptr, n, 0, 2 };
            network->process (d);
        }

        EXPECT_NEAR (settledPeak (b, 1), expected, expected * 0.01) << "block size " << blockSize;

        if (reference.getNumSamples() == 0)
            reference = b;

        // The container feeds the filter frame by frame, so the outer block size must not alter a
        // sample: equality is exact here, against 1e-5 in the test of bare nodes.
        for (int i = 0; i < length; i += 89)
            ASSERT_EQ (b.getSample (0, i), reference.getSample (0, i)) << "block size " << blockSize << " sample " << i;
    }
}
