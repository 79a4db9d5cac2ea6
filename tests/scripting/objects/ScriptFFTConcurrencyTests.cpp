/*
 * Runs a ScriptFFT from several threads at once to show that its calls may overlap. A script
 * creates the object, the test prepares it and starts threads that loop on process() and the
 * getters until a shared atomic flag is raised, while the main thread cycles through settings.
 * Counters record how much work the threads got done, and the main thread waits for a minimum
 * before it stops them. The threads capture locals by reference, so they are joined before the
 * test returns.
 */
#include "scripting/objects/ScriptFFT.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace script_fft_concurrency_tests
{

using testing::ScriptProcessorInstrument;
using ScriptingObjects::ScriptFFT;

// One thread processes buffers while another re-prepares the object and flips the flags that
// rebuild its buffers, and a third reads the spectrogram images as the debugger does: the
// processing never meets half-built buffers and every image read is whole.
TEST (ScriptFFTConcurrency, ProcessingWhileTheObjectIsReconfiguredAndItsImagesAreRead)
{
    ScriptProcessorInstrument s;
    const auto r = s.compile (ScriptProcessorInstrument::makeScript ("const var fft = Engine.createFFT();"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* fft = ScriptFFT::fromVar (s.evaluateLocked ("fft"));
    ASSERT_NE (fft, nullptr);
    // The var holds a reference, so the raw pointer stays valid for the threads whatever the
    // script does with its own variable.
    const juce::var keepAlive (fft);

    // Enabled and prepared before the threads start, so that the first process() already has
    // buffers to work on and an image to render.
    fft->setEnableSpectrum2D (true);
    fft->prepare (256, 2);

    const juce::var left (new juce::VariantBuffer (2048)), right (new juce::VariantBuffer (2048));

    for (auto* b : { juce::VariantBuffer::getBuffer (left), juce::VariantBuffer::getBuffer (right) })
        for (int i = 0; i < b->size; ++i)
            (*b)[i] = (float) std::sin (i * 0.2);

    const juce::var both (juce::Array<juce::var> { left, right });

    std::atomic<bool> stop { false };
    std::atomic<int> numProcessed { 0 }, numImagesRead { 0 };

    // From here to the joins no ASSERT may leave the function: destroying a std::thread that is
    // still joinable terminates the program.
    std::thread processor ([&]
    {
        while (! stop.load())
        {
            fft->process (both);
            ++numProcessed;
        }
    });

    std::thread reader ([&]
    {
        while (! stop.load())
        {
            for (const auto output : { false, true })
            {
                const auto image = fft->getSpectrumImage (output);

                if (image.isValid())
                {
                    EXPECT_GT (image.getWidth() * image.getHeight(), 0);
                    ++numImagesRead;
                }
            }

            fft->isInverseEnabled();
            fft->isSpectrum2DEnabled();
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        // The periods 2, 3 and 4 differ so that the settings meet in changing combinations: i = 3
        // gives size 512, two channels, no inverse and overlap 0.75. With even i the object has
        // one channel while process() still hands it two.
        fft->prepare (i % 3 == 0 ? 512 : 256, 1 + i % 2);
        fft->setEnableInverseFFT (i % 2 == 0);
        fft->setWindowType (i % SpectralTools::numWindowTypes);
        fft->setOverlap ((i % 4) * 0.25);
        fft->setSpectrum2DParameters (juce::JSON::parse ("{ \"Gamma\": " + juce::String (50 + i % 20) + ", \"DynamicRange\": 90 }"));
        fft->setUseFallbackEngine (i % 2 == 1);
        fft->setUseSpectrumList (i % 3);
        fft->dumpSpectrum (0, false, 8, 8);
    }

    // Let both sides see the last configuration at work.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    // The loop above ends on i = 199: size 256, two channels, overlap 0.75, no inverse. The
    // deadline of ten seconds lets slow threads end in a failed count below instead of an endless
    // wait.
    while ((numProcessed.load() < 20 || numImagesRead.load() < 2) && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    stop.store (true);
    processor.join();
    reader.join();

    EXPECT_GE (numProcessed.load(), 20);
    EXPECT_GE (numImagesRead.load(), 2);
}

// The spectrogram parameters are read on one thread (a script's getter, and the rendering of a
// process) while another sets them: every read sees whole values.
TEST (ScriptFFTConcurrency, SpectrogramParametersAreReadWhileAnotherThreadSetsThem)
{
    ScriptProcessorInstrument s;
    const auto r = s.compile (ScriptProcessorInstrument::makeScript ("const var fft = Engine.createFFT();"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* fft = ScriptFFT::fromVar (s.evaluateLocked ("fft"));
    ASSERT_NE (fft, nullptr);
    const juce::var keepAlive (fft);

    fft->setEnableSpectrum2D (true);
    fft->prepare (256, 1);

    const juce::var data (new juce::VariantBuffer (2048));

    std::atomic<bool> stop { false };
    std::atomic<int> numRead { 0 };

    std::thread reader ([&]
    {
        while (! stop.load())
        {
            // One loop does both reads that the setters can collide with: the getter's, and the
            // one process() makes to render.
            const auto p = fft->getSpectrum2DParameters();
            EXPECT_TRUE (p.hasProperty ("Oversampling"));
            fft->process (data);
            ++numRead;
        }
    });

    for (int i = 0; i < 300; ++i)
    {
        fft->setOverlap ((i % 4) * 0.25);
        fft->setWindowType (i % SpectralTools::numWindowTypes);
        // i = 5 gives Gamma 55, ColourScheme 1 and FFTSize 9, three properties that change
        // together in one call.
        fft->setSpectrum2DParameters (juce::JSON::parse ("{ \"Gamma\": " + juce::String (50 + i % 20) + ", \"ColourScheme\": "
                                                         + juce::String (i % 4) + ", \"FFTSize\": " + juce::String (7 + i % 3) + " }"));
    }

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (numRead.load() < 10 && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    stop.store (true);
    reader.join();
    EXPECT_GE (numRead.load(), 10);
}

} // namespace script_fft_concurrency_tests
} // namespace orvo
