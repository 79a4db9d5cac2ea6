/*
 * Compares the partitioned convolver with a plain convolution, across partition sizes, irregular
 * host blocks and runs with and without the background thread. Signals from makeRandomSignal() go
 * through convolveInBlocks() and convolveDirectly(), and largestDifference() judges the two
 * results. Further tests cover latency, clearing, the thread's user count and the handover of
 * convolvers to its delete list. A BackgroundThread is declared before the convolvers that use it,
 * so it outlives them.
 */
#include "engine/modules/dsp/MultithreadedConvolver.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{
namespace
{

std::vector<float> makeRandomSignal (int length, float amplitude, juce::int64 seed)
{
    // The fixed seed makes a failing run repeatable; the values spread evenly between -amplitude
    // and +amplitude.
    juce::Random r (seed);
    std::vector<float> s ((size_t) length);

    for (auto& x : s)
        x = amplitude * (2.0f * r.nextFloat() - 1.0f);

    return s;
}

/** The convolution computed sample by sample, in double precision. */
std::vector<float> convolveDirectly (const std::vector<float>& input, const std::vector<float>& impulse)
{
    std::vector<float> out (input.size());

    for (size_t n = 0; n < input.size(); ++n)
    {
        double sum = 0.0;

        // k <= n keeps the unsigned n - k from wrapping round and treats everything before the
        // input as silence.
        for (size_t k = 0; k < impulse.size() && k <= n; ++k)
            sum += (double) impulse[k] * (double) input[n - k];

        out[n] = (float) sum;
    }

    return out;
}

/** Feeds the input in host blocks that cycle through the given sizes. */
std::vector<float> convolveInBlocks (MultithreadedConvolver& c, const std::vector<float>& input, const std::vector<int>& hostBlocks)
{
    std::vector<float> out (input.size());
    size_t pos = 0;

    for (size_t b = 0; pos < input.size(); ++b)
    {
        // The last block is cut to what is left. With 8000 samples in blocks of 300, 512 and 1,
        // nine rounds take 7317, a block of 300 follows, and the next 512 shrinks to 383. The list
        // needs at least one size above 0, or the loop could not advance.
        const auto n = juce::jmin ((size_t) hostBlocks[b % hostBlocks.size()], input.size() - pos);
        c.process (input.data() + pos, out.data() + pos, (int) n);
        pos += n;
    }

    return out;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float d = 0.0f;

    for (size_t i = 0; i < a.size(); ++i)
        d = juce::jmax (d, std::abs (a[i] - b[i]));

    return d;
}

struct PartitionCase
{
    int head, tail;
    std::vector<int> hostBlocks;
};

const PartitionCase partitionCases[] = {
    { 1, 4096, { 1 } },                  // one-sample partitions, all in the head
    { 64, 128, { 64 } },                 // a tail of many short blocks
    { 64, 256, { 13, 64, 7, 1, 50 } },   // host blocks smaller than the head and off its grid
    { 512, 512, { 512 } },
    { 512, 8192, { 300, 512, 1 } },      // everything in the head, as for a short impulse
    { 128, 1024, { 128, 100 } },
};

TEST (MultithreadedConvolver, MatchesDirectConvolutionOfARandomImpulseAtEveryPartitioningWithAndWithoutTheThread)
{
    const auto impulse = makeRandomSignal (3000, 0.1f, 1);
    const auto input = makeRandomSignal (8000, 1.0f, 2);
    const auto expected = convolveDirectly (input, impulse);

    MultithreadedConvolver::BackgroundThread thread ("Convolution Background Thread");

    for (const auto& pc : partitionCases)
    {
        for (const auto useThread : { false, true })
        {
            MultithreadedConvolver::Ptr c (new MultithreadedConvolver());
            c->init (pc.head, pc.tail, impulse.data(), (int) impulse.size());
            c->setThread (useThread ? &thread : nullptr);

            const auto out = convolveInBlocks (*c, input, pc.hostBlocks);
            EXPECT_LT (largestDifference (out, expected), 1.0e-5f)
                << "head " << pc.head << ", tail " << pc.tail << (useThread ? ", on the thread" : ", inline");

            c->setThread (nullptr);
        }
    }
}

TEST (MultithreadedConvolver, HasNoLatencyAndEndsWithItsImpulse)
{
    std::vector<float> impulse (5000, 0.0f);
    impulse[0] = 1.0f;
    impulse[4999] = 0.5f;

    MultithreadedConvolver c;
    c.init (64, 512, impulse.data(), (int) impulse.size());

    // A single 1 as input makes the output the impulse itself, so the 1 must appear in sample 0
    // and the 0.5 in sample 4999, with silence from 5000 on.
    std::vector<float> input (6000, 0.0f);
    input[0] = 1.0f;
    const auto out = convolveInBlocks (c, input, { 64 });

    EXPECT_FLOAT_EQ (out[0], 1.0f);
    EXPECT_NEAR (out[4999], 0.5f, 1.0e-6f);
    EXPECT_NEAR (out[5000], 0.0f, 1.0e-6f);
}

TEST (MultithreadedConvolver, ClearingForgetsTheHistoryAndAResetOneIsSilent)
{
    const auto impulse = makeRandomSignal (3000, 0.1f, 3);
    const auto input = makeRandomSignal (4000, 1.0f, 4);

    MultithreadedConvolver c;
    c.init (64, 256, impulse.data(), (int) impulse.size());
    // Other noise fills the history first. Its 1500 samples are 23 heads of 64 and 28 more, so the
    // clear comes in the middle of a partition, and the next input must still start as if on a
    // fresh convolver with the same impulse.
    convolveInBlocks (c, makeRandomSignal (1500, 1.0f, 5), { 64, 30 });

    c.clearBuffers();
    EXPECT_LT (largestDifference (convolveInBlocks (c, input, { 64 }), convolveDirectly (input, impulse)), 1.0e-5f);

    c.reset();
    EXPECT_TRUE (c.isEmpty());
    const auto silence = convolveInBlocks (c, input, { 64 });
    EXPECT_EQ (largestDifference (silence, std::vector<float> (input.size(), 0.0f)), 0.0f);
}

TEST (MultithreadedConvolver, CountsTheUsersOfItsThreadAndStartsIt)
{
    MultithreadedConvolver::BackgroundThread thread ("Convolution Background Thread");
    EXPECT_FALSE (thread.isThreadRunning());

    {
        MultithreadedConvolver::Ptr a (new MultithreadedConvolver()), b (new MultithreadedConvolver());
        a->setThread (&thread);
        b->setThread (&thread);

        EXPECT_TRUE (thread.isThreadRunning());
        EXPECT_EQ (thread.getNumUsers(), 2);

        // b stays attached here and is only counted out when its Ptr lets go at the end of the
        // scope.
        a->setThread (nullptr);
        EXPECT_EQ (thread.getNumUsers(), 1);
    }

    EXPECT_EQ (thread.getNumUsers(), 0);
}

// The audio thread hands over what it must not free; a list without room has to leave the
// reference with it rather than drop it there.
TEST (MultithreadedConvolver, AFullDeleteListLeavesTheAudioThreadsConvolverWithIt)
{
    MultithreadedConvolver::BackgroundThread thread ("Convolution Background Thread");
    int numHandedOver = 0;

    for (;;)
    {
        MultithreadedConvolver::Ptr c (new MultithreadedConvolver());
        // Remembered for the check after a refusal, since addPendingDelete() takes c by reference
        // and empties it on success.
        auto* raw = c.get();

        if (! thread.addPendingDelete (c, false))
        {
            ASSERT_EQ (c.get(), raw);
            // One reference means that the refused call kept no hold on the convolver.
            EXPECT_EQ (c->getReferenceCount(), 1);
            break;
        }

        EXPECT_EQ (c, nullptr);
        // The bound makes the test fail, rather than loop for ever, if the list never fills.
        ASSERT_LT (++numHandedOver, 10000);
    }

    EXPECT_GT (numHandedOver, 0);
}

} // namespace
} // namespace orvo
