#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/core/StretchPlayerNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace stretch_player_tests
{
/** A stretch player on a stereo file (left a sine, right its negative), at a processing rate. */
struct StretchRig
{
    StretchRig (int length, double fileRate, double processRate, double hostTempo = 120.0)
    {
        node.createParameters (parameters);

        for (auto& p : parameters)
            p.callback.call (p.defaultValue);

        node.getTempoPart().onTempoChange (hostTempo);

        data.setSize (2, length);

        for (int i = 0; i < length; ++i)
        {
            data.setSample (0, i, 0.5f * std::sin (0.01f * (float) i) + 0.001f * (float) (i % 7));
            data.setSample (1, i, -data.getSample (0, i));
        }

        file->loadBuffer (data, fileRate, {});
        node.prepare ({ processRate, 4096, 2, nullptr });
        node.setExternalData (kurn::ExternalData::DataType::AudioFile, file.get(), 0);
    }

    void set (const char* name, double v)
    {
        for (auto& p : parameters)
            if (p.id == name)
                p.callback.call (v);
    }

    juce::AudioBuffer<float> render (int length, int blockSize, int numChannels = 2)
    {
        juce::AudioBuffer<float> b (numChannels, length);
        b.clear();

        for (int pos = 0; pos < length; pos += blockSize)
        {
            float* c[3] = {};

            for (int ch = 0; ch < numChannels; ++ch)
                c[ch] = b.getWritePointer (ch, pos);

            BlockData d { c, nullptr, juce::jmin (blockSize, length - pos), 0, numChannels };
            node.process (d);
        }

        return b;
    }

    core::stretch_player_node node;
    parameter::data::List parameters;
    juce::AudioBuffer<float> data;
    juce::ReferenceCountedObjectPtr<orvo::MultiChannelAudioBuffer> file { new orvo::MultiChannelAudioBuffer() };
};

/** Catmull-Rom written out: 0.5 (2 p1 + (p2 - p0) t + (2 p0 - 5 p1 + 4 p2 - p3) t^2 + (3 p1 - 3 p2 + p3 - p0) t^3). */
double catmullRom (const juce::AudioBuffer<float>& b, int channel, double x)
{
    const auto n = b.getNumSamples();
    const auto i = (long long) std::floor (x);
    const auto t = x - (double) i;
    const auto p = [&] (long long k) { return (double) b.getSample (channel, (int) (((k % n) + n) % n)); };
    const auto p0 = p (i - 1), p1 = p (i), p2 = p (i + 1), p3 = p (i + 2);
    return 0.5 * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t + (3.0 * p1 - 3.0 * p2 + p3 - p0) * t * t * t);
}
} // namespace stretch_player_tests

using namespace stretch_player_tests;

TEST (StretchPlayerNode, TheFileSpansAPowerOfTwoOfQuartersAtTheHostTempo)
{
    struct Case { double seconds, hostTempo, quarters, fileTempo; };
    const Case cases[] = { { 2.0, 120.0, 4.0, 120.0 }, { 3.0, 120.0, 8.0, 160.0 }, { 1.0, 120.0, 2.0, 120.0 }, { 2.0, 60.0, 2.0, 60.0 } };

    for (const auto& c : cases)
    {
        StretchRig rig ((int) (c.seconds * 1000.0), 1000.0, 1000.0, c.hostTempo);
        const auto& s = rig.node.getTempoPart().getVoiceState (0);
        EXPECT_DOUBLE_EQ (s.numQuarters, c.quarters) << c.seconds;
        EXPECT_NEAR (s.sampleTempo, c.fileTempo, 1e-9) << c.seconds;
    }

    // under "ClockSync", the host tempo over the file tempo, capped at 2
    StretchRig rig (2000, 1000.0, 1000.0, 120.0);
    EXPECT_EQ (rig.node.getEffectiveTimeRatio(), 1.0);
    rig.set ("ClockSync", 1.0);

    for (auto [tempo, ratio] : { std::pair { 90.0, 0.75 }, { 300.0, 2.0 }, { 120.0, 1.0 } })
    {
        rig.node.getTempoPart().onTempoChange (tempo);
        EXPECT_DOUBLE_EQ (rig.node.getEffectiveTimeRatio(), ratio) << tempo;
    }

    rig.set ("ClockSync", 0.0);
    rig.set ("TimeRatio", 0.3);
    EXPECT_EQ (rig.node.getTimeRatio(), 0.5) << "clamped";
    EXPECT_EQ (rig.node.getEffectiveTimeRatio(), 0.5);

    const auto before = rig.node.getNumPitchChanges();
    rig.set ("Pitch", 3.0);
    rig.set ("Pitch", 3.0);
    rig.set ("Pitch", 30.0);
    rig.set ("Pitch", 24.0);
    EXPECT_EQ (rig.node.getNumPitchChanges() - before, 2) << "only a change reaches the stretcher";
}

TEST (StretchPlayerNode, InputCountsCarryTheirFractionAcrossBlocks)
{
    double carry = 0.0;

    for (int b = 0; b < 20; ++b)
        EXPECT_EQ (core::stretch_player_node::getNumInputFrames (512, 1.25, carry), 640);

    carry = 0.0;
    long long sum = 0;
    const int expectedStart[] = { 666, 665, 666 };

    for (int b = 0; b < 1000; ++b)
    {
        const auto n = core::stretch_player_node::getNumInputFrames (512, 1.3, carry);

        if (b < 3)
        {
            EXPECT_EQ (n, expectedStart[b]) << b;
        }

        sum += n;
    }

    EXPECT_NEAR ((double) sum / 1000.0, 665.6, 0.002);

    // the play position moves by the inputs and wraps around the file
    StretchRig rig (5000, 44100.0, 44100.0);
    rig.set ("TimeRatio", 1.25);
    const auto start = rig.node.getPlayPosition();
    rig.render (512 * 7, 512);
    EXPECT_DOUBLE_EQ (rig.node.getPlayPosition(), std::fmod (start + 640.0 * 7.0, 5000.0));
}

TEST (StretchPlayerNode, WithoutStretchingTheFileIsResampledOrCopiedAtEveryBlockSize)
{
    for (int blockSize : { 1, 2, 3, 4, 64, 4096 })
    {
        StretchRig rig (3000, 48000.0, 44100.0);
        rig.set ("Enable", 0.0);
        ASSERT_DOUBLE_EQ (rig.node.getRateRatio(), 48000.0 / 44100.0);

        const auto out = rig.render (8000, blockSize);
        double x = 0.0;

        for (int i = 0; i < 8000; ++i)
        {
            for (int c = 0; c < 2; ++c)
                ASSERT_NEAR (out.getSample (c, i), catmullRom (rig.data, c, x), 1e-5) << "block size " << blockSize << ", sample " << i;

            x += 48000.0 / 44100.0;

            if (x >= 3000.0)
                x -= 3000.0;
        }
    }

    StretchRig same (3000, 44100.0, 44100.0);
    same.set ("Enable", 0.0);
    const auto out = same.render (7000, 333);

    for (int i = 0; i < 7000; ++i)
        ASSERT_EQ (out.getSample (0, i), same.data.getSample (0, i % 3000)) << i;
}

TEST (StretchPlayerNode, OnlyTwoChannelBlocksOfAPlayingPlayerChange)
{
    StretchRig rig (20000, 44100.0, 44100.0);

    for (int channels : { 1, 3 })
        EXPECT_EQ (rig.render (4096, 512, channels).getMagnitude (0, 4096), 0.0f) << channels;

    EXPECT_EQ (rig.node.getPlayPosition(), 0.0) << "nothing was played";

    rig.set ("Gate", 0.0);
    EXPECT_FALSE (rig.node.isPlaying());
    EXPECT_EQ (rig.render (4096, 512).getMagnitude (0, 4096), 0.0f);

    rig.set ("Gate", 1.0);
    EXPECT_TRUE (rig.node.isPlaying());
    EXPECT_GT (rig.render (8192, 512).getMagnitude (0, 8192), 0.05f) << "the stretcher plays the file";
}

TEST (StretchPlayerNode, AFileOfTheSameLengthLoadedWithoutANewSlotRecordIsNotRead)
{
    for (const auto enable : { 0.0, 1.0 })
    {
        StretchRig rig (20000, 44100.0, 44100.0);
        rig.set ("Enable", enable);
        ASSERT_GT (rig.render (8192, 512).getMagnitude (0, 8192), 0.05f) << enable;

        // the buffer object keeps its channel list's address; the player's samples are freed
        auto next = rig.data;
        next.applyGain (-1.0f);
        rig.file->loadBuffer (next, 44100.0, {});
        EXPECT_EQ (rig.render (4096, 512).getMagnitude (0, 4096), 0.0f) << enable;

        rig.node.setExternalData (kurn::ExternalData::DataType::AudioFile, rig.file.get(), 0);
        EXPECT_GT (rig.render (8192, 512).getMagnitude (0, 8192), 0.05f) << enable;
    }
}

// A gate and a pitch that come while a load on another thread holds the file take effect at the
// next block, exactly as when they came with the file free.
TEST (StretchPlayerNode, AGateAndAPitchSetWhileALoadHoldsTheFileActAtTheNextBlock)
{
    const auto play = [] (bool fileHeld)
    {
        StretchRig rig (20000, 44100.0, 44100.0);
        rig.set ("Gate", 0.0);
        rig.render (2048, 512);

        std::atomic<bool> held { false }, release { false };
        std::thread loader;

        if (fileHeld)
        {
            loader = std::thread ([&]
            {
                const orvo::SpinReadWriteLock::ScopedWriteLock sl (rig.file->getDataLock());
                held = true;

                while (! release.load())
                    std::this_thread::yield();
            });

            while (! held.load())
                std::this_thread::yield();
        }

        rig.set ("Pitch", 3.0);
        rig.set ("Gate", 1.0);
        release = true;

        if (loader.joinable())
            loader.join();

        auto out = rig.render (8192, 512);
        return std::make_pair (out, rig.node.getNumPitchChanges());
    };

    const auto [whenFree, changesFree] = play (false);
    const auto [whenHeld, changesHeld] = play (true);
    ASSERT_GT (whenFree.getMagnitude (0, 8192), 0.05f);
    EXPECT_EQ (changesHeld, changesFree);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8192; ++i)
            ASSERT_EQ (whenHeld.getSample (c, i), whenFree.getSample (c, i)) << "channel " << c << ", sample " << i;
}

// A prepare (a new processing rate) may come while a load on another thread hands the slot's
// file over again under the file's write lock, at another file rate: both size the player's
// buffers for the rate ratio. Run under ThreadSanitizer.
TEST (StretchPlayerNode, APrepareBesideALoadOfAnotherRateNeverMeetsIt)
{
    StretchRig rig (4000, 44100.0, 44100.0);
    std::atomic<bool> stop { false };

    std::thread loader ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            rig.file->loadBuffer (rig.data, (i % 2) == 0 ? 22050.0 : 44100.0, {});

            // the slot hands the record over under the file's write lock
            const orvo::SpinReadWriteLock::ScopedWriteLock sl (rig.file->getDataLock());
            rig.node.setExternalData (kurn::ExternalData::DataType::AudioFile, rig.file.get(), 0);
        }
    });

    for (int i = 0; i < 300; ++i)
        rig.node.prepare ({ (i % 2) == 0 ? 48000.0 : 96000.0, (i % 3) == 0 ? 13 : 4096, 2, nullptr });

    stop = true;
    loader.join();

    // the ratio the player keeps is the file's rate over the last prepared one
    rig.node.prepare ({ 48000.0, 512, 2, nullptr });
    const auto r = rig.node.getRateRatio();
    EXPECT_TRUE (r == 22050.0 / 48000.0 || r == 44100.0 / 48000.0) << r;
}

// A file at another rate than the processing is stretched at its own rate and resampled into
// the block: the resampled frames fill the block and never run past it.
TEST (StretchPlayerNode, AStretchedFileAtAnotherRateFillsTheBlockAndNoMore)
{
    struct Case { double fileRate, processRate; int block; };

    for (const auto& c : { Case { 22050.0, 44100.0, 512 }, Case { 22050.0, 48000.0, 13 }, Case { 32000.0, 44100.0, 1 },
                           Case { 30870.0, 44100.0, 5 }, Case { 22050.0, 44100.0, 4096 } })
    {
        StretchRig rig (30000, c.fileRate, c.processRate);
        rig.node.prepare ({ c.processRate, c.block, 2, nullptr });
        rig.set ("Gate", 0.0);
        rig.set ("Gate", 1.0);

        float beyondBlock = 0.0f, inBlock = 0.0f;

        for (int k = 0; k < 20000 / c.block + 4; ++k)
        {
            // the block followed by room for what a resampling may write past it
            juce::AudioBuffer<float> b (2, 3 * c.block);
            b.clear();
            float* channels[2] = { b.getWritePointer (0), b.getWritePointer (1) };
            BlockData d { channels, nullptr, c.block, 0, 2 };
            rig.node.process (d);
            inBlock = juce::jmax (inBlock, b.getMagnitude (0, 0, c.block));
            beyondBlock = juce::jmax (beyondBlock, b.getMagnitude (0, c.block, 2 * c.block), b.getMagnitude (1, c.block, 2 * c.block));
        }

        EXPECT_GT (inBlock, 0.05f) << c.fileRate << " / " << c.processRate << ", blocks of " << c.block;
        EXPECT_EQ (beyondBlock, 0.0f) << c.fileRate << " / " << c.processRate << ", blocks of " << c.block;
    }
}

// The buffers follow the block size of the latest prepare, not only the rate ratio: a player
// first prepared for small blocks plays larger ones as one prepared for them from the start.
TEST (StretchPlayerNode, APrepareForLargerBlocksAtTheSameRatesPlaysThemInFull)
{
    struct Case { double fileRate, processRate; int firstBlock, block; };

    for (const auto& c : { Case { 44100.0, 44100.0, 13, 4096 }, Case { 48000.0, 48000.0, 1, 512 }, Case { 22050.0, 44100.0, 1, 512 }, Case { 44100.0, 44100.0, 1, 13 } })
    {
        StretchRig direct (30000, c.fileRate, c.processRate);
        direct.node.prepare ({ c.processRate, c.block, 2, nullptr });

        StretchRig grown (30000, c.fileRate, c.processRate);
        // sized for the small blocks (at a rate of its own first: the rig sized them for 4096)
        grown.node.prepare ({ 2.0 * c.processRate, c.firstBlock, 2, nullptr });
        grown.node.prepare ({ c.processRate, c.firstBlock, 2, nullptr });
        grown.node.prepare ({ c.processRate, c.block, 2, nullptr });

        for (auto* r : { &direct, &grown })
        {
            r->set ("Gate", 0.0);
            r->set ("Gate", 1.0);
        }

        const auto expected = direct.render (4 * c.block, c.block);
        const auto actual = grown.render (4 * c.block, c.block);
        ASSERT_GT (expected.getMagnitude (0, 4 * c.block), 0.05f);
        EXPECT_EQ (grown.node.getPlayPosition(), direct.node.getPlayPosition()) << c.firstBlock << " then " << c.block;

        for (int i = 0; i < 4 * c.block; ++i)
            ASSERT_EQ (actual.getSample (0, i), expected.getSample (0, i)) << c.firstBlock << " then " << c.block << ", sample " << i;
    }
}

TEST (StretchPlayerNode, ClockSyncFollowsTheHostTransportToItsPositionInTheFile)
{
    // 2 s at 120 bpm: four quarters over 2000 samples
    StretchRig rig (2000, 1000.0, 1000.0, 120.0);
    rig.set ("Enable", 0.0);
    rig.set ("ClockSync", 1.0);

    auto& syncer = rig.node.getTempoPart();
    EXPECT_EQ (rig.render (64, 64).getMagnitude (0, 64), 0.0f) << "a stopped host stops the player";
    EXPECT_FALSE (rig.node.isPlaying());

    syncer.onTransportChange (true, 3.0);      // the last quarter: sample 1500
    rig.render (100, 100);
    EXPECT_TRUE (rig.node.isPlaying());

    // the restart from the transport moves 4096 samples on from the host position
    EXPECT_DOUBLE_EQ (rig.node.getPlayPosition(), std::fmod (1500.0 + 4096.0 * 0.0 + 100.0, 2000.0))
        << "without stretching no restart offset";

    syncer.onResync (1.0);                      // sample 500
    rig.render (10, 10);
    EXPECT_DOUBLE_EQ (rig.node.getPlayPosition(), 510.0);

    syncer.onTransportChange (false, 0.0);
    rig.render (10, 10);
    EXPECT_FALSE (rig.node.isPlaying());
    EXPECT_DOUBLE_EQ (rig.node.getPlayPosition(), 510.0);
}

TEST (StretchPlayerNode, ItsAudioFileSlotOffersNoSampleMapOrSfzProvider)
{
    // the player loops one whole file: a sample set chosen in its slot would never be heard
    for (const auto withSamples : { false, true })
    {
        juce::ReferenceCountedObjectPtr<orvo::MultiChannelAudioBuffer> file { new orvo::MultiChannelAudioBuffer() };
        file->registerXYZProvider ("SampleMap", [] { return nullptr; });
        file->registerXYZProvider ("SFZ", [] { return nullptr; });
        file->registerXYZProvider ("Other", [] { return nullptr; });

        if (withSamples)
        {
            juce::AudioBuffer<float> b (2, 100);
            b.clear();
            file->loadBuffer (b, 44100.0, {});
        }

        core::stretch_player_node node;
        node.setExternalData (kurn::ExternalData::DataType::AudioFile, file.get(), 0);

        EXPECT_EQ (file->getAvailableXYZProviders(), juce::Array<juce::Identifier> { "Other" }) << withSamples;
    }
}

TEST (StretchPlayerNode, IsCreatedByItsFactoryPath)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder (false);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("core.stretch_player", "s") })));
    auto* node = network->findNodeById ("s");
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (node->getNodeDescription(), "A buffer player with timestretching");
    EXPECT_EQ (node->getNumParameters(), 5);
}
