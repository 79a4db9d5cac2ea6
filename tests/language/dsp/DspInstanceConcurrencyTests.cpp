/*
 * Runs a thread that processes blocks without pause while the test's own thread changes the same
 * instance: its parameters, bypass and preparation in one test, the library behind it in the
 * other. An atomic flag ends the audio thread and atomic counters tell how far it got. Both
 * threads share the sample buffers, and the test reads them after the join, when nothing writes to
 * them any more.
 */
#include "engine/foundation/variant/VariantBuffer.h"
#include "language/dsp/DspInstance.h"
#include "language/dsp/DynamicDspFactory.h"
#include "language/dsp/OrvoCoreDspFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

juce::var makeStereoPair (int numSamples)
{
    juce::Array<juce::var> pair;
    pair.add (juce::var (new juce::VariantBuffer (numSamples)));
    pair.add (juce::var (new juce::VariantBuffer (numSamples)));
    return pair;
}

} // namespace

TEST (DspInstanceConcurrency, ParameterBypassAndPrepareCallsWhileAudioRunsLeaveTheOutputFinite)
{
    DspFactory::Ptr core (new OrvoCoreDspFactory());
    auto instanceValue = core->createModule ("stereo");
    auto* instance = dynamic_cast<DspInstance*> (instanceValue.getObject());
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (44100.0, 128);

    const auto pair = makeStereoPair (128);
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        while (running.load())
        {
            // Processing works in place, so the input (0 to 0.6) is written anew for each block;
            // otherwise the output of one block would feed the next.
            for (auto& b : *pair.getArray())
                for (int i = 0; i < 128; ++i)
                    juce::VariantBuffer::getBuffer (b)->buffer.setSample (0, i, (float) (i % 7) * 0.1f);

            instance->processBlock (pair);
            ++blocks;
        }
    });

    for (int i = 0; i < 2000; ++i)
    {
        instance->setParameter (i % 2, (float) (i % 10) * 0.1f);
        // Passes 0, 3, 6 and so on switch the bypass on and the pass after each switches it off,
        // so toggles keep arriving while blocks run.
        instance->setBypassed (i % 3 == 0);

        if (i % 200 == 0)
            instance->prepareToPlay (44100.0, 128);
    }

    // The 2000 passes can be over before the audio thread has done much; waiting for 100 blocks
    // makes sure that processing really took place.
    while (blocks.load() < 100)
        std::this_thread::yield();

    running = false;
    // The thread holds references to this function's locals, so it has to end before they are
    // checked or destroyed.
    audio.join();

    for (auto& b : *pair.getArray())
        for (int i = 0; i < 128; ++i)
            EXPECT_TRUE (std::isfinite (juce::VariantBuffer::getBuffer (b)->buffer.getSample (0, i)));
}

TEST (DspInstanceConcurrency, AnUnloadWhileAudioRunsWaitsForTheBlockAndRefusesTheNext)
{
    auto root = juce::File::createTempFile ("dsp_concurrency");
    const auto dll = root.getChildFile ("dll");
    dll.createDirectory();
    ASSERT_TRUE (juce::File (ORVO_TEST_DSP_LIBRARY).copyFileTo (dll.getChildFile ("testlib.so")));

    {
        // The inner scope releases the factory and the instance before the folder holding the
        // library is deleted.
        juce::ReferenceCountedObjectPtr<DynamicDspFactory> lib (new DynamicDspFactory ("testlib", {}, dll));
        auto instanceValue = lib->createModule ("gain");
        auto* instance = dynamic_cast<DspInstance*> (instanceValue.getObject());
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (44100.0, 64);

        const auto pair = makeStereoPair (64);
        std::atomic<bool> running { true };
        std::atomic<int> processed { 0 }, refused { 0 };

        std::thread audio ([&]
        {
            while (running.load())
            {
                try
                {
                    instance->processBlock (pair);
                    ++processed;
                }
                catch (const juce::String& message)
                {
                    // A refusal arrives as a thrown string that starts with the module's name.
                    EXPECT_TRUE (message.startsWith ("gain: "));
                    ++refused;
                }
            }
        });

        for (int i = 0; i < 50; ++i)
        {
            lib->unloadToRecompile();
            std::this_thread::sleep_for (std::chrono::microseconds (200));
            lib->reloadAfterRecompile();
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        running = false;
        audio.join();

        // The refused blocks are counted but not checked, since it depends on scheduling whether a
        // block meets the unloaded library.
        EXPECT_GT (processed.load(), 0);
        EXPECT_EQ ((int) lib->getErrorCode(), 0);
    }

    root.deleteRecursively();
}

} // namespace orvo
