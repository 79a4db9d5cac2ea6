/*
 * Runs ScriptFFT processing from a script's onNoteOn on a render thread and expects no allocation,
 * deallocation or lock wait there. Both tests compile a script, play warm-up blocks, start a
 * watch, play blocks with notes, and compare the copied counts on the test thread afterwards. The
 * first goes through a table of scripts and also checks whether the data callback ran. The second
 * keeps one script while another thread calls prepare on the same object during the watched
 * blocks.
 */
#include "tests/realtime/support/NotesUnderWatch.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/scripting/objects/DataObjectFixture.h"
#include "scripting/objects/ScriptFFT.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace orvo
{

using testing::DataObjectInstrument;
using testing::RealtimeWatch;

// Scripts may transform buffers they made in onInit from a MIDI callback: processing, with
// callbacks and the inverse transform, must neither allocate nor wait there.
TEST (ScriptFFTRealtime, ProcessingInMidiCallbacksNeitherAllocatesNorBlocks)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // setup runs at the top level of the script, code becomes the body of onNoteOn, and calls says
    // whether numCalls must be above zero at the end.
    struct Row { const char* setup; const char* code; bool calls; };

    // In the rows with calls set to false, process is expected to return without reaching onData:
    // a function but no prepare, an array whose first element is the number 3, and a prepared
    // object that has no function.
    const Row rows[] = {
        { "fft.setMagnitudeFunction (onData, false); fft.prepare (256, 1);",                              "fft.process (one);",        true },
        { "fft.setMagnitudeFunction (onData, true); fft.setEnableInverseFFT (true); fft.prepare (256, 2);", "fft.process (both);",       true },
        { "fft.setPhaseFunction (onData); fft.setOverlap (0.75); fft.prepare (512, 1);",                  "fft.process (one);",        true },
        { "fft.setMagnitudeFunction (onData, false);",                                                    "fft.process (one);",        false },
        { "fft.setMagnitudeFunction (onData, false); fft.prepare (256, 1);",                              "fft.process (withNumber);",  false },
        { "fft.prepare (256, 1);",                                                                         "fft.setEnableSpectrum2D (false); fft.setEnableInverseFFT (false); fft.process (one);", false },
        // Changes asked for from inside the object's own callback are refused there at once.
        { "inline function onDataChanging (data, startIndex) { numCalls = numCalls + 1; fft.setOverlap (0.5); fft.prepare (512, 2); fft.setWindowType (1); }"
          "fft.setMagnitudeFunction (onDataChanging, false); fft.prepare (256, 1);",                       "fft.process (one);",        true },
        // The setters that rebuild nothing are cheap enough for a note callback.
        { "fft.setMagnitudeFunction (onData, false); fft.prepare (256, 1);",
          "fft.setOverlap (0.5); fft.setOverlap (Math.sqrt (-1)); fft.setUseFallbackEngine (true); fft.setEnableSpectrum2D (true); fft.process (one);", true },
        // The spectrogram is rendered off the audio thread only: the images are allocated.
        { "fft.setEnableSpectrum2D (true); fft.setEnableInverseFFT (true); fft.setMagnitudeFunction (onData, false); fft.prepare (256, 1);", "fft.process (one);", true },
    };

    for (const auto& row : rows)
    {
        // A new instrument for each row starts numCalls at 0 and firstError empty, so no FFT
        // setting or error carries over from the row before.
        DataObjectInstrument t;

        const auto r = t.compile (juce::String (R"(
            const var fft = Engine.createFFT();
            const var one = Buffer.create (1024);
            const var two = Buffer.create (1024);
            const var both = [one, two];
            const var withNumber = [3, one];
            reg numCalls = 0;

            inline function onData (data, startIndex)
            {
                numCalls = numCalls + 1;
            }

            for (i = 0; i < 1024; i++)
                one[i] = Math.sin (i * 0.3);

            )") + row.setup + R"(

            function onNoteOn()
            {
            )" + row.code + "\n}");

        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        auto blocks = testing::makeNoteBlocks (64, 4);

        juce::AudioSampleBuffer audio (2, DataObjectInstrument::blockSize);
        testing::RealtimeCounts counts;
        testing::RenderThread renderThread;

        renderThread.run ([&]
        {
            // The note in the first block runs the row's code once before the watch, so what a
            // first run has to size falls outside the counts.
            for (int i = 0; i < 8; ++i)
            {
                juce::MidiBuffer warmUp;
                warmUp.ensureSize (1024);

                if (i == 0)
                    warmUp.addEvent (juce::MidiMessage::noteOn (1, 30, 0.8f), 0);

                t.instrument.processBlock (audio, warmUp);
            }

            // Sites recorded during the warm-up are dropped, so the text added to a failure
            // belongs to the watched blocks.
            RealtimeWatch::forgetCallSites();
            const RealtimeWatch watch;

            for (auto& midi : blocks)
                t.instrument.processBlock (audio, midi);

            counts = watch.getCounts();
        });

        const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.allocations, 0) << row.code << "\n" << problems;
        EXPECT_EQ (counts.deallocations, 0) << row.code << "\n" << problems;
        EXPECT_EQ (counts.lockWaits, 0) << row.code << "\n" << problems;
        // Expected for the refused cases too: a missing prepare or a number in the array leaves no
        // script error.
        EXPECT_EQ (t.script->firstError, "") << row.code;
        EXPECT_EQ ((int) t.eval ("numCalls") > 0, row.calls) << row.setup << row.code;

        // Nothing rendered a spectrogram there: it would have allocated.
        auto* fft = ScriptingObjects::ScriptFFT::fromVar (t.eval ("fft"));
        ASSERT_NE (fft, nullptr);
        EXPECT_FALSE (fft->getSpectrumImage (false).isValid()) << row.setup;
        EXPECT_FALSE (fft->getSpectrumImage (true).isValid()) << row.setup;
    }
}

// Another thread re-prepares the object (which allocates under its write side) while note
// callbacks process: the audio thread does not wait for it and leaves those buffers as they are.
TEST (ScriptFFTRealtime, ProcessingInMidiCallbacksDoesNotWaitForAReprepareElsewhere)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    DataObjectInstrument t;

    const auto r = t.compile (R"(
        const var fft = Engine.createFFT();
        const var one = Buffer.create (1024);
        reg numCalls = 0;

        inline function onData (data, startIndex)
        {
            numCalls = numCalls + 1;
        }

        fft.setMagnitudeFunction (onData, false);
        fft.prepare (256, 1);

        function onNoteOn()
        {
            fft.process (one);
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto* fft = ScriptingObjects::ScriptFFT::fromVar (t.eval ("fft"));
    ASSERT_NE (fft, nullptr);
    // The preparer thread uses the raw pointer, so this var holds a reference until after the
    // join.
    const juce::var keepAlive (fft);

    std::vector<juce::MidiBuffer> blocks (256);

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        // The remainder is taken before the sum, so notes run from 48 to 71 and start again: i =
        // 23 gives 71, i = 24 gives 48.
        blocks[i].addEvent (juce::MidiMessage::noteOn (1, 48 + (int) i % 24, 0.8f), 8);
        blocks[i].addEvent (juce::MidiMessage::noteOff (1, 48 + (int) i % 24), 40);
        blocks[i].ensureSize (1024);
    }

    juce::AudioSampleBuffer audio (2, DataObjectInstrument::blockSize);
    testing::RealtimeCounts counts;
    testing::RenderThread renderThread;

    // The warm-up is a run of its own, placed before the preparer starts, so the first process
    // call meets no competing prepare.
    renderThread.run ([&]
    {
        for (int i = 0; i < 8; ++i)
        {
            juce::MidiBuffer warmUp;
            warmUp.ensureSize (1024);

            if (i == 0)
                warmUp.addEvent (juce::MidiMessage::noteOn (1, 30, 0.8f), 0);

            t.instrument.processBlock (audio, warmUp);
        }
    });

    std::atomic<bool> stop { false };

    // The large size keeps the write side taken for most of the time.
    std::thread preparer ([&]
    {
        // Even turns ask for maxFFTSize and odd ones for 256, so no call repeats the size of the
        // one before.
        for (int i = 0; ! stop.load(); ++i)
            fft->prepare (i % 2 == 0 ? ScriptingObjects::ScriptFFT::maxFFTSize : 256, ScriptingObjects::ScriptFFT::maxChannels);
    });

    renderThread.run ([&]
    {
        RealtimeWatch::forgetCallSites();
        // prepare allocates on the other thread during these blocks, so the zeros expected below
        // rely on the counts covering this thread alone.
        const RealtimeWatch watch;

        for (auto& midi : blocks)
            t.instrument.processBlock (audio, midi);

        counts = watch.getCounts();
    });

    stop.store (true);
    // Destroying a joinable std::thread ends the process, so nothing that returns early, such as a
    // failing ASSERT, may stand between the thread's start and this join.
    preparer.join();

    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    // How many notes meet a running prepare depends on timing, so there is no fixed numCalls to
    // compare with; a skipped note must still leave no script error.
    EXPECT_EQ (t.script->firstError, "");
}

} // namespace orvo
