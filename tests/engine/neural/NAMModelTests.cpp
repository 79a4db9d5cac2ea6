/*
 * Tests NAMModel, a one-in, one-out WaveNet fed one sample at a time from a flat list of 13802
 * weights. A generated weight list goes into a JSON-style description and from there into the
 * constructor, and the outputs are compared with a fixture, with silence or with a second model.
 * Since each output depends on earlier samples, the order of process calls matters, and
 * comparisons between two models start both from the same state. Models are made with make_unique,
 * which puts them on the heap.
 */
#include "tests/engine/neural/NeuralTestData.h"
#include "engine/neural/NAMModel.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

/** The weights of the reference fixture: w[i] = ((i * 7919) % 2001 - 1000) / 10000. */
juce::Array<juce::var> referenceWeights (int count = NAMWaveNet::numWeights)
{
    juce::Array<juce::var> w;

    // The remainder runs from 0 to 2000, so weights lie between -0.1 and 0.1. For example, i = 0
    // gives -0.1, and i = 1 gives (1916 - 1000) / 10000 = 0.0916.
    for (int i = 0; i < count; ++i)
        w.add ((float) (((long long) i * 7919) % 2001 - 1000) / 10000.0f);

    return w;
}

// Takes any value as weights, so the refusal test can also pass a string or a list that is too
// short.
juce::var description (const juce::var& weights)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("version", "0.5.2");
    o->setProperty ("weights", weights);
    return juce::var (o);
}

// The sine fed in for the reference comparison; it must match the input the fixture's outputs
// belong to, or the expected values no longer apply.
float inputAt (int t)
{
    return 0.5f * std::sin (0.05f * (float) t);
}

TEST (NAMModel, MatchesTheReferenceWaveNetFromAFreshState)
{
    const auto fixture = testing::loadNeuralFixture ("wavenet_reference.json");
    const int every = fixture["every"].get<int>();
    const auto expected = fixture["outputs"].get<std::vector<float>>();

    auto model = std::make_unique<NAMModel> (description (referenceWeights()));
    EXPECT_EQ (model->getNumInputs(), 1);
    EXPECT_EQ (model->getNumOutputs(), 1);

    for (int t = 0; t < fixture["numSamples"].get<int>(); ++t)
    {
        float x = inputAt (t), y = 0.0f;
        model->process (&x, &y);

        // The fixture keeps one output in each run of "every" samples, so sample t is found at t /
        // every. The samples between must still be processed because they fill the history.
        if (t % every == 0)
        {
            // The tolerance is absolute for small outputs and grows with the output once its size
            // passes 1.
            ASSERT_NEAR (y, expected[(size_t) (t / every)], 1e-4f * std::max (1.0f, std::abs (y))) << "sample " << t;
        }
    }
}

// Marks chosen list positions with values the generator can't produce, then looks them up in the
// network. 13800 and 13801 are the last two positions, the second being the head scale.
TEST (NAMModel, WeightsLandAtTheirDocumentedPositions)
{
    auto weights = referenceWeights();
    weights.set (0, 0.125f);
    weights.set (13800, 0.375f);
    weights.set (13801, 0.625f);
    // the first layer's first three conv values: output 0, input 0, stored oldest to newest
    weights.set (16, 1.0f);
    weights.set (17, 2.0f);
    weights.set (18, 3.0f);

    auto model = std::make_unique<NAMModel> (description (weights));
    auto& net = model->network;
    EXPECT_EQ (net.array1.inputProjection.weights[0][0], 0.125f);
    EXPECT_EQ (net.array2.headProjection.bias[0], 0.375f);
    EXPECT_EQ (net.headScale, 0.625f);

    // The list stores the taps oldest first, while the middle index here counts back from the
    // current sample. So positions 16, 17 and 18 land at 2, 1 and 0.
    const auto& conv = std::get<0> (net.array1.layers).conv;
    EXPECT_EQ (conv.weights[0][2][0], 1.0f);   // 2d back
    EXPECT_EQ (conv.weights[0][1][0], 2.0f);   // d back
    EXPECT_EQ (conv.weights[0][0][0], 3.0f);   // current
}

TEST (NAMModel, RefusedDescriptionsLeaveTheModelSilentOrAsItWas)
{
    // One value fewer than the 13802 needed, the smallest shortfall there can be.
    auto shortList = referenceWeights (13801);
    auto withText = referenceWeights();
    withText.set (500, "x");

    const juce::var cases[] = { juce::var (new juce::DynamicObject()), description ("weights"), description (shortList),
                                description (withText), juce::var (3) };

    for (const auto& d : cases)
    {
        auto model = std::make_unique<NAMModel> (d);

        for (int t = 0; t < 50; ++t)
        {
            // y starts at 1, so a refused model has to write the zero itself for the check to
            // pass.
            float x = inputAt (t), y = 1.0f;
            model->process (&x, &y);
            EXPECT_EQ (y, 0.0f);
        }
    }

    auto model = std::make_unique<NAMModel> (description (referenceWeights()));
    // The head scale is the last weight in the list; it serves as a sample of the state that three
    // refused loads must leave alone.
    const float scale = model->network.headScale;
    EXPECT_TRUE (model->loadWeights (juce::JSON::toString (description (shortList), true)).getErrorMessage().contains ("13802"));
    EXPECT_TRUE (model->loadWeights ("{\"weights\": [1e39]}").failed());
    EXPECT_TRUE (model->loadWeights ("not json").failed());
    EXPECT_EQ (model->network.headScale, scale);
}

TEST (NAMModel, BooleansLoadAsOneAndZeroAndExtraValuesAreIgnored)
{
    // True and false sit at the first and last position, and the extra 99 follows the last one. If
    // the extra value were used as the head scale, it would not read 0.
    auto weights = referenceWeights();
    weights.set (0, true);
    weights.set (13801, false);
    weights.add (99.0f);

    auto model = std::make_unique<NAMModel> (description (weights));
    EXPECT_EQ (model->network.array1.inputProjection.weights[0][0], 1.0f);
    EXPECT_EQ (model->network.headScale, 0.0f);
}

// Two models with equal weights run side by side, one on silence and one on silence with a single
// impulse. Any difference in output is therefore the impulse's doing.
TEST (NAMModel, AfterResetAnImpulseReachesExactlyTheReceptiveField)
{
    auto a = std::make_unique<NAMModel> (description (referenceWeights()));
    auto b = a->clone();
    a->reset();
    b->reset();

    // The output at t depends on samples t - 4092 to t, so an impulse at 10 can show up to sample
    // 4102. The loop runs 200 samples further to catch a later effect.
    constexpr int impulseAt = 10, receptiveField = 4093;
    float firstDifference = -1, lastDifference = -1;

    for (int t = 0; t < impulseAt + receptiveField + 200; ++t)
    {
        float xa = t == impulseAt ? 0.5f : 0.0f, xb = 0.0f, ya = 0, yb = 0;
        a->process (&xa, &ya);
        b->process (&xb, &yb);

        // Exact comparison works because equal weights, state and input go through the same
        // arithmetic.
        if (ya != yb)
        {
            if (firstDifference < 0)
                firstDifference = (float) t;

            lastDifference = (float) t;
        }
    }

    EXPECT_EQ (firstDifference, (float) impulseAt);
    EXPECT_LE (lastDifference, (float) (impulseAt + receptiveField - 1));
    // A lower bound as well: the impulse must still be felt after half of the 4092 samples of
    // look-back, so a history cut short would fail.
    EXPECT_GT (lastDifference, (float) (impulseAt + 2046));
}

// A layer of dilation d looks back 2d samples and keeps 2d + 1. The first layer has 3 slots and is
// back at 0 after three calls; the tenth has 1025, so it stands at 1024 after 1024 calls and wraps
// on the next.
TEST (NAMModel, WriteIndicesWrapAfterTheirHistoryLength)
{
    auto model = std::make_unique<NAMModel> (description (referenceWeights()));
    auto& layers = model->network.array1.layers;

    for (int t = 0; t < 1025; ++t)
    {
        float x = 0, y = 0;
        model->process (&x, &y);

        if (t == 2)
        {
            EXPECT_EQ (std::get<0> (layers).conv.writeIndex, 0);
        }

        if (t == 1023)
        {
            EXPECT_EQ (std::get<9> (layers).conv.writeIndex, 1024);
        }
    }

    EXPECT_EQ (std::get<9> (layers).conv.writeIndex, 0);
}

TEST (NAMModel, FastTanhIsOddBoundedAndCloseToTanh)
{
    // The function works in place on the array. Its value for 1 is 0.7638 where the true tanh is
    // 0.7616, so the tests expect the approximation and not std::tanh.
    float v[8] = { 0.0f, 1.0f, -1.0f, 3.0f, -3.0f, 20.0f, 0.25f, -0.25f };
    fastTanh (v, 8);
    EXPECT_EQ (v[0], 0.0f);
    EXPECT_NEAR (v[1], 0.7638f, 1e-3f);
    EXPECT_EQ (v[2], -v[1]);
    EXPECT_EQ (v[4], -v[3]);
    EXPECT_LT (v[5], 1.0f);
    EXPECT_NEAR (v[6], std::tanh (0.25f), 2e-3f);
}

TEST (NAMModel, OutputRecoversAfterANonFiniteSample)
{
    auto model = std::make_unique<NAMModel> (description (referenceWeights()));
    // Cloned before the NaN goes in, so the pair differs only in that one sample.
    auto silent = model->clone();
    float y = 0;

    for (int t = 0; t < 4093 + 10; ++t)
    {
        float x = t == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.0f, zero = 0.0f, ys = 0.0f;
        model->process (&x, &y);
        silent->process (&zero, &ys);

        // The NaN from sample 0 stays in reach up to sample 4092. From 4093 on the outputs must be
        // equal again, which also requires that no output is fed back into the state.
        if (t >= 4093)
        {
            EXPECT_EQ (y, ys) << t;
        }
    }
}

} // namespace
} // namespace orvo
