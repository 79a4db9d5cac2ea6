// Data that a playing network reads, replaced on another thread while it renders: a loader puts
// files of the same length into a playing file player, a script hands its slider pack new
// values without notification (ScriptSliderPack's setValue). The audio thread neither waits
// nor allocates, and reads the new data once its node has it.
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

// A named namespace: the guard's sources are compiled together, and their file-local names meet.
namespace swapped_data_guard
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;

class OneOfEachHolder  : public nettest::TestNetworkHolder,
                         public orvo::ProcessorWithStaticExternalData
{
public:
    explicit OneOfEachHolder (orvo::MainController* mc) : orvo::ProcessorWithStaticExternalData (mc, 1, 1, 1, 1) {}
};

/** A network of one data node, prepared, and the object its slot holds. */
struct OneNodeNetwork
{
    explicit OneNodeNetwork (const char* path)
    {
        lattix::NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode (path, "n") })));

        if (network == nullptr)
            return;

        if (auto* node = dynamic_cast<lattix::WrapperNode*> (network->findNodeById ("n")))
            if (auto* slot = static_cast<lattix::data::pimpl::dynamic_base*> (node->getEditedDataSlot()))
                data = slot->getCurrentlyUsedData();

        network->setChannelCount (2);
        network->prepareToPlay (44100.0, blockSize);
    }

    static constexpr int blockSize = 256;

    orvo::testing::TestMainController mc;
    OneOfEachHolder holder { &mc };
    lattix::DspNetwork* network = nullptr;
    orvo::ComplexDataUIBase* data = nullptr;
};

/** Renders on the render thread under a watch until the other thread is done, then a few
    blocks more; the block is refilled with the input before each render.
*/
RealtimeCounts renderWhile (RenderThread& thread, OneNodeNetwork& n, juce::AudioBuffer<float>& block, float input,
                            const std::atomic<bool>& otherThreadDone, const std::function<void()>& afterEachBlock)
{
    RealtimeCounts counts;

    thread.run ([&]
    {
        block.clear();
        n.network->process (block, nullptr, 0);     // this thread renders the network now

        RealtimeWatch watch;

        for (int extra = 0; extra < 4; )
        {
            if (otherThreadDone.load())
                ++extra;

            for (int c = 0; c < block.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), input, block.getNumSamples());

            n.network->process (block, nullptr, 0);
            afterEachBlock();
        }

        counts = watch.getCounts();
    });

    return counts;
}

TEST (SwappedDataRealtime, FilesOfTheSameLengthLoadedIntoAPlayingFilePlayerNeitherAllocateNorWaitOnTheAudioThread)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    OneNodeNetwork n ("core.file_player");
    ASSERT_NE (n.network, nullptr);
    auto* file = dynamic_cast<orvo::MultiChannelAudioBuffer*> (n.data);
    ASSERT_NE (file, nullptr);

    const auto makeFile = [] (float gain)
    {
        juce::AudioBuffer<float> b (2, 3000);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, gain * std::sin (0.03f * (float) i));

        return b;
    };

    file->loadBuffer (makeFile (0.5f), 44100.0, {});

    juce::AudioBuffer<float> block (2, OneNodeNetwork::blockSize);
    RenderThread thread;
    std::atomic<bool> loaderDone { false };
    std::atomic<int> numLoads { 0 };

    // the loader thread: files of one length, one after the other, as a user trying loops does
    std::thread loader ([&]
    {
        for (int i = 0; i < 40; ++i)
        {
            file->loadBuffer (makeFile (i % 2 == 0 ? 0.25f : 0.75f), 44100.0, {});
            ++numLoads;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }

        loaderDone = true;
    });

    float loudest = 0.0f;
    bool finite = true;

    const auto counts = renderWhile (thread, n, block, 0.0f, loaderDone, [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                finite = finite && std::isfinite (block.getSample (c, i));

        loudest = juce::jmax (loudest, block.getMagnitude (0, 0, block.getNumSamples()));
    });

    loader.join();
    EXPECT_EQ (numLoads.load(), 40);
    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    RealtimeWatch::forgetCallSites();
    EXPECT_TRUE (finite);
    EXPECT_LE (loudest, 0.75f + 1.0e-5f) << "only the files' samples are read";

    // the last file plays
    thread.run ([&]
    {
        float peak = 0.0f;

        for (int b = 0; b < 16; ++b)
        {
            block.clear();
            n.network->process (block, nullptr, 0);
            peak = juce::jmax (peak, block.getMagnitude (0, 0, block.getNumSamples()));
        }

        EXPECT_GT (peak, 0.7f) << "the last file, at 0.75";
    });
}

TEST (SwappedDataRealtime, APackGivenNewValuesByAScriptWhileItsNodeRendersNeitherAllocatesNorWaitsOnTheAudioThread)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    OneNodeNetwork n ("math.pack");
    ASSERT_NE (n.network, nullptr);
    auto* pack = dynamic_cast<orvo::SliderPackData*> (n.data);
    ASSERT_NE (pack, nullptr);

    juce::AudioBuffer<float> block (2, OneNodeNetwork::blockSize);
    RenderThread thread;
    std::atomic<bool> setterDone { false };
    std::atomic<int> numSets { 0 };
    constexpr float lastValue = 0.375f;

    // the script thread: setValue ([...]) of its slider pack, which gives the data the array
    // without notification
    std::thread setter ([&]
    {
        for (int i = 0; i < 40; ++i)
        {
            juce::Array<juce::var> values;
            const auto v = i == 39 ? lastValue : (float) (i % 4) * 0.25f;

            for (int k = 0; k < (i % 2 == 0 ? 16 : 8); ++k)
                values.add (v);

            pack->setFromVar (values, false);
            ++numSets;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }

        setterDone = true;
    });

    bool finite = true;

    const auto counts = renderWhile (thread, n, block, 0.5f, setterDone, [&]
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
            finite = finite && std::isfinite (block.getSample (0, i));
    });

    setter.join();
    EXPECT_EQ (numSets.load(), 40);
    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    RealtimeWatch::forgetCallSites();
    EXPECT_TRUE (finite);

    // without any interface tick, the node shapes with the last values the script gave
    thread.run ([&]
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.5f, block.getNumSamples());

        n.network->process (block, nullptr, 0);

        for (int i = 0; i < block.getNumSamples(); ++i)
            ASSERT_EQ (block.getSample (0, i), lastValue) << i;
    });
}
} // namespace swapped_data_guard
