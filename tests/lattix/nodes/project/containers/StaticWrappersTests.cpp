/*
 * Tests wrappers that change the block size or rate at which a child node runs: fixed chunks, a
 * control-rate chain and oversampling. Probe stands in as the child for the first two and records
 * what reaches it, so the tests can compare the calls made to the wrapper with the calls the child
 * saw. The oversampling test uses a real gain node and judges the audio that comes back. In each
 * case prepare comes before processing, as the child's specs are derived there.
 */
#include "lattix/nodes/project/containers/StaticWrappers.h"
#include "lattix/nodes/core/GainNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace static_wrapper_tests
{
/** Records what it is prepared with and every call it gets. */
struct Probe
{
    void prepare (lattix::PrepareSpecs s)   { specs = s; }

    void process (lattix::BlockData& d)
    {
        // One entry is added per call, so the vectors show how often the child ran as well as with
        // what size.
        lengths.push_back (d.numSamples);
        channels.push_back (d.numChannels);

        // The time stamps are stored as the child sees them, after the wrapper has shifted them.
        for (int i = 0; i < d.numEvents; ++i)
            eventTimes.push_back (d.events[i].getTimeStamp());

        // Adding 1 to each sample makes the passes countable: a buffer of zeros that ends at
        // exactly 1.0 was processed once, with no gap and no overlap.
        for (int c = 0; c < d.numChannels; ++c)
            for (int i = 0; i < d.numSamples; ++i)
                d.channels[c][i] += 1.0f;
    }

    lattix::PrepareSpecs specs;
    std::vector<int> lengths, channels, eventTimes;
};

lattix::PrepareSpecs makeSpecs (int blockSize, double sampleRate = 44100.0)
{
    lattix::PrepareSpecs specs;
    specs.sampleRate = sampleRate;
    specs.blockSize = blockSize;
    specs.numChannels = 2;
    return specs;
}

TEST (StaticWrappers, AFixedBlockRunsItsChildInChunksWithTheirEvents)
{
    lattix::wrap::fix_block<8, Probe> w;
    w.prepare (makeSpecs (512));
    // The child is prepared with the smaller of the two sizes: 8 for a block of 512, and 1 in the
    // frame case below.
    EXPECT_EQ (w.obj.specs.blockSize, 8);

    lattix::wrap::fix_block<8, Probe> frames;
    frames.prepare (makeSpecs (1));
    EXPECT_EQ (frames.obj.specs.blockSize, 1);

    std::vector<float> l (20, 0.0f), r (20, 0.0f);
    float* ch[2] = { l.data(), r.data() };

    orvo::OrvoEvent events[3];
    // With chunks starting at 0, 8 and 16, the stamps 3, 9 and 17 put one event in each chunk.
    events[0].setTimeStamp (3);
    events[1].setTimeStamp (9);
    events[2].setTimeStamp (17);

    lattix::BlockData d;
    d.channels = ch;
    d.numChannels = 2;
    d.numSamples = 20;
    d.events = events;
    d.numEvents = 3;
    w.process (d);

    // 20 samples make two full chunks of 8 and a last one of 4. The remainder is processed at once
    // and not held back.
    EXPECT_EQ (w.obj.lengths, (std::vector<int> { 8, 8, 4 }));
    // 3 - 0 = 3, 9 - 8 = 1 and 17 - 16 = 1.
    EXPECT_EQ (w.obj.eventTimes, (std::vector<int> { 3, 1, 1 }));   // each relative to its chunk
    EXPECT_EQ (events[1].getTimeStamp(), 9);                        // and given back unchanged
    EXPECT_EQ (l, std::vector<float> (20, 1.0f));
    EXPECT_EQ (r, std::vector<float> (20, 1.0f));
}

TEST (StaticWrappers, AControlRateChainRunsAnEighthOfTheBlockOnItsOwnBuffer)
{
    lattix::wrap::control_rate<Probe> w;
    w.prepare (makeSpecs (512, 48000.0));
    // Block size and sample rate are both divided by 8: 512 / 8 = 64 and 48000 / 8 = 6000.
    EXPECT_EQ (w.obj.specs.blockSize, 64);
    EXPECT_EQ (w.obj.specs.sampleRate, 6000.0);
    EXPECT_EQ (w.obj.specs.numChannels, 1);

    std::vector<float> l (512, 0.5f), r (512, 0.5f);
    float* ch[2] = { l.data(), r.data() };
    lattix::BlockData d;
    d.channels = ch;
    d.numChannels = 2;
    d.numSamples = 300;
    w.process (d);

    // 300 / 8 gives 37 full steps, with 4 samples left over.
    EXPECT_EQ (w.obj.lengths, std::vector<int> { 37 });
    EXPECT_EQ (w.obj.channels, std::vector<int> { 1 });
    // Probe adds 1 to whatever it processes, so unchanged audio proves that the child worked on
    // another buffer.
    EXPECT_EQ (l, std::vector<float> (512, 0.5f));      // the audio is left alone

    lattix::wrap::control_rate<Probe> frames;
    frames.prepare (makeSpecs (1, 48000.0));
    // With a block size of 1 the rate is not divided, and each frame call reaches the child as a
    // block of one sample.
    EXPECT_EQ (frames.obj.specs.sampleRate, 48000.0);
    float fl = 0.3f, fr = 0.3f;
    frames.processStereoFrame (fl, fr);
    EXPECT_EQ (frames.obj.lengths, std::vector<int> { 1 });
    EXPECT_EQ (fl, 0.3f);
}

TEST (StaticWrappers, AControlRateChainCarriesTheSamplesABlockLeavesOver)
{
    lattix::wrap::control_rate<Probe> w;
    w.prepare (makeSpecs (100, 48000.0));

    std::vector<float> l (100), r (100);
    float* ch[2] = { l.data(), r.data() };
    lattix::BlockData d;
    d.channels = ch;
    d.numChannels = 2;

    // 100, 100, 3, 3, 2: 12 steps, 13 with the four left over, none, none, one with the eight;
    // the chain is prepared for the 13
    EXPECT_EQ (w.obj.specs.blockSize, 13);
    for (const auto n : { 100, 100, 3, 3, 2 })
    {
        d.numSamples = n;
        w.process (d);
    }

    // Leftovers run 4, 0, 3, 6 and 0. A block that completes no step never calls the child, so
    // five blocks give three entries, and their sum of 26 matches 208 / 8.
    EXPECT_EQ (w.obj.lengths, (std::vector<int> { 12, 13, 1 }));

    // a chain prepared for blocks shorter than 8 still steps once every 8 samples
    lattix::wrap::control_rate<Probe> small;
    small.prepare (makeSpecs (4, 48000.0));
    // Half a step is rounded up to a block size of 1, so the child always has room for the step
    // that falls due.
    EXPECT_EQ (small.obj.specs.blockSize, 1);

    for (int b = 0; b < 6; ++b)
    {
        d.numSamples = 4;
        small.process (d);
    }

    // Six blocks of 4 are 24 samples, or three steps, one on every second block.
    EXPECT_EQ (small.obj.lengths, (std::vector<int> { 1, 1, 1 }));
}

TEST (StaticWrappers, AnOversampledChildRunsAtFourTimesTheRateAndRefusesPolyphony)
{
    lattix::wrap::oversample<4, lattix::core::gain<1>> w;
    // -6.0206 dB is a factor of 0.5, the one used in the comparison below.
    w.obj.setGain (-6.0206);
    w.prepare (makeSpecs (256));

    const auto n = 4096;
    std::vector<float> l ((size_t) n), r ((size_t) n);

    for (int i = 0; i < n; ++i)
        l[(size_t) i] = r[(size_t) i] = 0.8f * std::sin ((float) i * 0.02f);

    // The wrapper overwrites its channels in place, so the input is copied for the comparison.
    const auto input = l;

    for (int pos = 0; pos < n; pos += 256)
    {
        float* ch[2] = { l.data() + pos, r.data() + pos };
        lattix::BlockData d;
        d.channels = ch;
        d.numChannels = 2;
        d.numSamples = 256;
        w.process (d);
    }

    // a low sine comes back at half its level, delayed by the oversampler's latency
    const auto latency = (int) std::round (w.getLatencyInSamples());
    double error = 0.0;

    // Starting at 1024 skips the settling phase and keeps i - latency from going negative for a
    // latency of up to 1024 samples.
    for (int i = 1024; i < n; ++i)
        error = std::max (error, (double) std::abs (l[(size_t) i] - 0.5f * input[(size_t) (i - latency)]));

    // The halved sine peaks at 0.4, so the limit allows an error of 5 percent of the peak.
    EXPECT_LT (error, 0.02);

    lattix::VoiceIndexHandler polyphonic (true);
    auto specs = makeSpecs (256);
    // The specs hold only a pointer, so the handler has to stay alive until prepare has returned.
    specs.voiceIndex = &polyphonic;

    try
    {
        w.prepare (specs);
        FAIL() << "prepared polyphonically";
    }
    catch (const lattix::Error& e)
    {
        EXPECT_EQ (e.code, (uint32_t) lattix::Error::IllegalPolyphony);
    }

    // a reset from the thread that holds the write lock does not wait for itself
    {
        // If reset did wait for this lock, the test would hang here and not report a failure.
        orvo::SpinReadWriteLock::ScopedWriteLock sl (w.getLock());
        w.reset();
    }

    // Reaching this line is the result, as the block above contains no check of its own.
    SUCCEED();
}
} // namespace static_wrapper_tests
