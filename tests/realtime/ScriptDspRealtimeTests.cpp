/*
 * Loads the core library into a script engine, creates its modules there, and runs a callback that
 * changes parameters, switches bypasses and processes two shared buffers. One run off the watch
 * comes first, then 2000 runs on a separate thread with the watch on. Allocations, frees, blocking
 * locks and lock waits must all stay at zero.
 */
#include "engine/foundation/variant/VariantBuffer.h"
#include "language/dsp/DspInstance.h"
#include "tests/realtime/support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo
{

TEST (ScriptDspRealtime, EveryCoreModuleProcessesAndTakesParametersInACallbackWithoutAllocating)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // The engine and the loader both receive a pointer to the owner, so it is declared first and
    // destroyed last.
    ScriptEngineOwner owner;
    OrvoJavascriptEngine engine (&owner);
    juce::ReferenceCountedObjectPtr<DspFactory::LibraryLoader> loader (new DspFactory::LibraryLoader (&owner));
    juce::ReferenceCountedObjectPtr<juce::VariantBuffer> left (new juce::VariantBuffer (256)), right (new juce::VariantBuffer (256));
    // The objects have to be registered before the script is executed, because its top-level code
    // already uses them by name.
    engine.registerNativeObject ("Libraries", loader.get());
    engine.registerNativeObject ("left", left.get());
    engine.registerNativeObject ("right", right.get());
    engine.registerCallbackName ("processBlock", 1, 0.0);

    // Parameter values follow n, so they keep changing between runs. The module m12 is prepared
    // for 48 samples but gets 256 (5 x 48 + 16), so a fade over a whole block needs at least six
    // pieces; its bypass flips on every run.
    const auto r = engine.execute (R"(
        const var core = Libraries.load("core", "");
        const var m0 = core.createModule("delay");
        const var m1 = core.createModule("smoother");
        const var m2 = core.createModule("smoothed_gainer");
        const var m3 = core.createModule("stereo");
        const var m4 = core.createModule("sine");
        const var m5 = core.createModule("noise");
        const var m6 = core.createModule("allpass");
        const var m7 = core.createModule("ms_encoder");
        const var m8 = core.createModule("peak_meter");
        const var m9 = core.createModule("additive_synth");
        const var m10 = core.createModule("glitch_creator");
        const var m11 = core.createModule("biquad");

        const var all = [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11];
        const var stereo = [left, right];

        for (m in all)
            m.prepareToPlay(44100, 256);

        // Prepared for less than the blocks it gets: its bypass fades go in pieces.
        const var m12 = core.createModule("allpass");
        m12.prepareToPlay(44100, 48);

        reg counter = 0;

        function processBlock (n)
        {
            counter = counter + 1;
            m0.setParameter(0, n % 100);
            m1.setParameter(0, 5 + n % 3);
            m2.setParameter(2, n % 2);
            m2.setParameter(0, 0.5);
            m3.setParameter(1, 0.6);
            m4.setParameter(1, 200 + n % 50);
            m6.setParameter(0, 0.3);
            m7.setParameter(0, 0.8);
            m8.setParameter(1, 1);
            m9.setParameter(n % 6, 0.2);
            m11.setParameter(0, 500 + n % 1000);
            m11.setParameter(3, n % 5);
            m4.setBypassed(n % 7 == 0);

            for (m in all)
                m.processBlock(stereo);

            m5.processBlock(left);
            m12.setBypassed(n % 2 == 0);
            m12.processBlock(stereo);
            counter = counter + m8.getParameter(5) * 0;
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    // One run first: anything made once on first use is made here, off the watch.
    engine.setCallbackParameter (0, 0, 1);
    engine.executeCallback (0, nullptr);

    testing::RealtimeCounts counts;
    testing::RealtimeWatch::forgetCallSites();

    std::thread audioThread ([&]
    {
        const testing::RealtimeWatch watch;

        // The index is passed as n, so bypasses and parameters go through all their remainders
        // many times.
        for (int i = 0; i < 2000; ++i)
        {
            engine.setCallbackParameter (0, 0, i);
            engine.executeCallback (0, nullptr);
        }

        counts = watch.getCounts();
    });

    audioThread.join();

    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("processBlock");

    EXPECT_EQ (counts.allocations, 0) << places;
    EXPECT_EQ (counts.deallocations, 0) << places;
    EXPECT_EQ (counts.blockingLocks, 0) << places;
    EXPECT_EQ (counts.lockWaits, 0) << places;
    // The first run and the 2000 watched ones bring the counter to 2001. The script also adds a
    // meter value times 0, which changes nothing unless that value is infinite or not a number;
    // the counter would then fail this comparison.
    EXPECT_GE ((double) engine.evaluate ("counter"), 2000.0);
}

} // namespace orvo
