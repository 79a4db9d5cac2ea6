/*
 * Checks that dropping the last reference to a script file object in a note callback, with its
 * hash job possibly still running, costs the audio thread no allocation, deallocation or lock
 * wait. A render thread plays warm-up blocks that leave the object alone, then watched blocks of
 * which one holds the note. The test thread then polls ScriptFile until no object is left to
 * destroy.
 */
#include "scripting/api/FileSystem.h"
#include "scripting/objects/ScriptFile.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/scripting/api/ScriptInstrument.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{
namespace
{

using testing::RealtimeWatch;
using testing::ScriptInstrument;

} // namespace

// A note callback gives a reg that held the only reference to a file object another value,
// while the object's hash job may still run: the audio thread neither waits for the job nor
// frees anything, and the object is destroyed soon after elsewhere.
TEST (ScriptFileRealtime, AFileObjectDroppedInANoteCallbackIsDestroyedOffTheAudioThread)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    const auto file = juce::File::createTempFile ("bin");
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        // 32 chunks of 1048576 zero bytes make a file of 33554432 bytes, enough work that the hash
        // job can still be running when the note arrives.
        juce::HeapBlock<char> chunk ((size_t) 1048576, true);

        for (int i = 0; i < 32; ++i)
            out.write (chunk.get(), 1048576);
    }

    ScriptInstrument s;
    // Registered before compile, since the script's top level already names FileSystem.
    s.script->getEngine().registerApiClass (new ScriptingApi::FileSystem (s.script, &s.script->getEngine()));

    const auto r = s.compile (R"(
        reg f = FileSystem.fromAbsolutePath(")" + file.getFullPathName() + R"(");
        f.startHash();

        function onNoteOn()
        {
            f = 0;
        }

        function onNoteOff() {}
        function onController() {}
        function onTimer() {}
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    std::vector<juce::MidiBuffer> blocks (16);

    for (auto& b : blocks)
        b.ensureSize (1024);

    // The fifth of 16 blocks, so eleven more are watched after the reference is dropped.
    blocks[4].addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 16);

    juce::AudioSampleBuffer audio (2, ScriptInstrument::blockSize);
    testing::RealtimeCounts counts;
    testing::RenderThread renderThread;

    renderThread.run ([&]
    {
        for (int i = 0; i < 8; ++i)
        {
            juce::MidiBuffer warmUp;
            warmUp.ensureSize (1024);
            // A note-off, because a note-on would set f to 0 before the watch starts.
            warmUp.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
            s.instrument.processBlock (audio, warmUp);
        }

        RealtimeWatch::forgetCallSites();
        const RealtimeWatch watch;

        for (auto& midi : blocks)
            s.instrument.processBlock (audio, midi);

        counts = watch.getCounts();
    });

    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");
    EXPECT_EQ (s.script->firstError, "");
    // Shows that onNoteOn ran; without that the zero counts would say nothing about the drop.
    EXPECT_EQ ((int) s.evaluate ("f"), 0);

    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (ScriptingObjects::ScriptFile::hasObjectsWaitingForDestruction() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (10);

    // The loop also ends after 20 seconds, and this tells the two endings apart.
    EXPECT_FALSE (ScriptingObjects::ScriptFile::hasObjectsWaitingForDestruction());
    file.deleteFile();
}

} // namespace orvo
