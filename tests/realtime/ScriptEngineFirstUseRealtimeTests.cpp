#include "language/interpreter/OrvoJavascriptEngine.h"
#include "tests/realtime/support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo
{
namespace
{

/** Runs the note callback for the first time in this process on a watched thread: what it did.
    The script's initialisation never takes the path under test, so whatever the path makes
    on its first use is made on that thread. Each test runs in its own process (as ctest runs
    them); in one process only the first test to take a path would see its first use.
*/
juce::String runFirstNoteCallback (const juce::String& script, bool allowScopeAllocations = false)
{
    OrvoJavascriptEngine engine;
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    const auto r = engine.execute (script);

    if (r.failed())
        return r.getErrorMessage();

    testing::RealtimeCounts counts;
    testing::RealtimeWatch::forgetCallSites();

    std::thread audioThread ([&]
    {
        const testing::RealtimeWatch watch;
        engine.setCallbackParameter (0, 0, 64);
        engine.executeCallback (0, nullptr);
        counts = watch.getCounts();
    });

    audioThread.join();

    if ((int) engine.evaluate ("acc") == 0)
        return "the callback did not run";

    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("executeCallback");

    if (counts.blockingLocks == 0 && counts.deallocations == 0
        && (counts.allocations == 0 || (allowScopeAllocations && ! places.contains ("StringPool"))))
        return {};

    return "allocations " + juce::String (counts.allocations) + ", deallocations " + juce::String (counts.deallocations)
         + ", blocking locks " + juce::String (counts.blockingLocks) + "\n" + places.substring (0, 3000);
}

} // namespace

TEST (ScriptEngineFirstUseRealtime, TheFirstScriptFunctionCallInANoteCallbackNeitherAllocatesNorBlocks)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // A function's first call makes the scope its later calls reuse; nothing else may be made.
    EXPECT_EQ (runFirstNoteCallback ("reg acc = 0; function twice (a) { return a * 2; }"
                                     "function onNoteOn (note) { acc = twice (note); }", true), "");
}

TEST (ScriptEngineFirstUseRealtime, TheFirstReadOfAGlobalInsideAScriptFunctionInANoteCallbackNeitherAllocatesNorBlocks)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    EXPECT_EQ (runFirstNoteCallback ("reg acc = 0; var g = 3; function scaled (a) { return a * g; }"
                                     "function onNoteOn (note) { acc = scaled (note); }", true), "");
}

TEST (ScriptEngineFirstUseRealtime, TheFirstTextMethodCallInANoteCallbackNeitherAllocatesNorBlocks)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    EXPECT_EQ (runFirstNoteCallback ("reg acc = 0; const var text = 'abc';"
                                     "function onNoteOn (note) { acc = 1 + text.indexOf ('b'); }"), "");
}

TEST (ScriptEngineFirstUseRealtime, TheFirstMathRangeReadInANoteCallbackNeitherAllocatesNorBlocks)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    EXPECT_EQ (runFirstNoteCallback ("reg acc = 0; const var range = {min: 0, max: 100};"
                                     "function onNoteOn (note) { acc = 1 + Math.from0To1 (0.5, range); }"), "");
}

TEST (ScriptEngineFirstUseRealtime, TheFirstArrayMethodCallInANoteCallbackNeitherAllocatesNorBlocks)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    EXPECT_EQ (runFirstNoteCallback ("reg acc = 0; const var data = [1, 2, 3];"
                                     "function onNoteOn (note) { acc = 1 + data.indexOf (2); }"), "");
}

TEST (ScriptEngineFirstUseRealtime, TheFirstObjectClassMethodCallInANoteCallbackNeitherAllocatesNorBlocks)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    EXPECT_EQ (runFirstNoteCallback ("reg acc = 0; const var obj = {a: 1};"
                                     "function onNoteOn (note) { obj.dump(); acc = 1; }"), "");
}

} // namespace orvo
