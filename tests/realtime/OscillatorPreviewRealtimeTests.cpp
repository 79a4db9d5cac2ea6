// The oscillator node with its preview bound, under the real-time watch: every setter hands
// the shown state over and asks the preview to redraw on the audio thread, and a prepare there
// sends its deferred request, without allocating or waiting.
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/core/OscillatorNode.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

#include <vector>

// A named namespace: the guard's sources are compiled together, and their file-local names meet.
namespace oscillator_preview_guard
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;

template <int NV>
void checkSettersOnTheAudioThread (int blockSize)
{
    lattix::core::oscillator<NV> node;
    lattix::parameter::data::List parameters;
    node.createParameters (parameters);

    orvo::PooledUIUpdater updater { false };
    orvo::SimpleRingBuffer::Ptr rb (new orvo::SimpleRingBuffer());
    rb->getUpdater().setUpdater (&updater);
    node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, rb.get(), 0);

    for (auto& p : parameters)
        p.callback.call (p.defaultValue);

    node.prepare ({ 44100.0, blockSize, 2, nullptr });
    node.reset();

    // looked up before the watch: the ids are strings
    std::vector<int> gate, mode;

    for (const auto& p : parameters)
    {
        gate.push_back (juce::String (p.id) == "Gate" ? 1 : 0);
        mode.push_back (juce::String (p.id) == "Mode" ? 1 : 0);
    }

    juce::AudioBuffer<float> out (2, blockSize);
    RealtimeCounts counts;
    RenderThread thread;
    RealtimeWatch::forgetCallSites();

    thread.run ([&]
    {
        std::unique_ptr<RealtimeWatch> watch;

        for (int block = 0; block < 200; ++block)
        {
            if (block == 1)
                watch = std::make_unique<RealtimeWatch>();

            // each value changes every block, so that every redraw request is sent
            for (int i = 0; i < parameters.size(); ++i)
                if (gate[(size_t) i] == 0)
                    parameters.getReference (i).callback.call (juce::jmap ((double) ((block + i) % 5), 0.0, 4.0, 0.1, 0.9)
                                                 * (mode[(size_t) i] != 0 ? 5.0 : 1.0));

            if (block % 50 == 10)
                node.prepare ({ 44100.0, blockSize, 2, nullptr });

            out.clear();
            float* ch[] = { out.getWritePointer (0), out.getWritePointer (1) };
            lattix::BlockData d { ch, nullptr, blockSize, 0, 2 };
            node.process (d);
        }

        if (watch != nullptr)
            counts = watch->getCounts();
    });

    EXPECT_TRUE (counts.isClean()) << "voices " << NV << " block size " << blockSize << ": " << counts.toString()
                                   << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();

    updater.timerCallback();
    node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, nullptr, 0);
}

TEST (OscillatorPreviewRealtime, TheSettersAskTheBoundPreviewToRedrawWithoutAllocatingOrWaiting)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    for (int blockSize : { 1, 13, 4096 })
    {
        checkSettersOnTheAudioThread<1> (blockSize);
        checkSettersOnTheAudioThread<256> (blockSize);
    }
}

} // namespace oscillator_preview_guard
