#include "tests/scripting/broadcasters/ModulationMatrixFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

using testing::ModulationMatrixInstrument;
using Matrix = ScriptingObjects::ScriptModulationMatrix;

constexpr int numRounds = 40;

/** A script that follows every connection change, selection and drag, and reads the matrix
    in its note callback (on the audio thread).
*/
const char* const followingScript = R"(
    var selections = 0;
    var drags = 0;
    reg reads = 0;
    function onSelect(id) { selections++; }
    function onDrag(source, target, action) { drags++; }
    mm.setConnectionCallback(onConnection);
    mm.setSourceSelectionCallback(onSelect);
    mm.setDragCallback(onDrag);
)";

} // namespace

// The audio thread renders the matrix modulator (and reads the matrix in the note callback)
// while a script thread adds, edits, clears and restores connections, re-registers its
// callbacks, and the message thread sends the editors' selections and drags.
TEST (ScriptModulationMatrixConcurrency, ConnectionEditsWhileTheAudioRendersAndTheEditorsSend)
{
    ModulationMatrixInstrument s (followingScript);
    auto* mm = s.object();
    ASSERT_NE (mm, nullptr);
    ASSERT_EQ (s.run ("mm.connect(\"LFO1\", \"Matrix\", true); mm.connect(\"LFO2\", \"Matrix\", true);"
                      "const var saved = mm.toBase64(); mm.clearAllConnections(\"\");"), "");

    s.prepare();

    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    std::atomic<int> blocks { 0 };
    std::atomic<int> finished { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, ModulationMatrixInstrument::blockSize);

        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, 0.8f), i % 64);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (i + 12) % 24), 100 + i % 64);
            s.instrument.processBlock (buffer, midi);

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int j = 0; j < buffer.getNumSamples(); ++j)
                    if (! std::isfinite (buffer.getSample (c, j)))
                        finite = false;

            ++blocks;
        }
    });

    // The note callback reads the matrix on the audio thread.
    ASSERT_EQ (s.run ("function onNoteOn() { if (mm.canConnect(\"LFO1\", \"Matrix\")) reads++;"
                      " if (mm.getConnectionProperty(\"LFO2\", \"Matrix\", \"Intensity\") != undefined) reads++; }"), "");

    std::thread script ([&]
    {
        for (int i = 0; i < numRounds; ++i)
        {
            s.run ("mm.connect(\"LFO1\", \"Matrix\", true);"
                   "mm.setConnectionProperty(\"LFO1\", \"Matrix\", \"Intensity\", 0.5);"
                   "mm.connect(\"LFO2\", \"KnobTarget\", true);"
                   "mm.connect(\"LFO1\", \"Matrix\", false);"
                   "mm.setSourceSelectionCallback(onSelect);"
                   "mm.setDragCallback(onDrag);"
                   "mm.setCurrentlySelectedSource(\"LFO2\");"
                   "mm.fromBase64(saved);"
                   "var text = mm.toBase64();");

            if (i % 8 == 7)
                s.run ("mm.clearAllConnections(\"\");");

            std::this_thread::yield();
        }

        ++finished;
    });

    // The editors on the message thread.
    for (int i = 0; finished.load() == 0; ++i)
    {
        s.container->selectionBroadcaster.sendMessage (juce::sendNotificationSync, i % 2, juce::String ("LFO"));
        s.container->dragBroadcaster.sendMessage (juce::sendNotificationSync, i % 2, juce::String ("Matrix"),
                                                  GlobalModulatorContainer::DragAction::Hover);
        testing::runMessageLoopFor (2);
    }

    script.join();

    // The last changes wait for the scripting thread: then the saved pair is back.
    s.run ("mm.fromBase64(saved);");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        return s.describeConnections() == "0:Matrix|1:Matrix";
    }, 20000)) << s.describeConnections();

    stop = true;
    audio.join();

    EXPECT_TRUE (finite.load());
    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT ((int) s.evaluateLocked ("selections"), 0);
    EXPECT_GT ((int) s.evaluateLocked ("drags"), 0);
    EXPECT_GT ((int) s.evaluateLocked ("heard.length"), 0);
    EXPECT_TRUE (mm->getErrorReports().isEmpty()) << mm->getErrorReports().joinIntoString ("\n");
}

// Objects made and dropped on a script thread while the message thread sends the editors'
// events and the scripting thread runs their pending changes: a dropped object is never
// called and its pending changes do nothing.
TEST (ScriptModulationMatrixConcurrency, ObjectsComingAndGoingWhileEventsAndChangesArrive)
{
    ModulationMatrixInstrument s ("var calls = 0;\nfunction count() { calls++; }\n");
    const auto count = s.evaluate ("count");
    s.prepare();

    std::atomic<bool> stop { false };
    std::atomic<int> finished { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, ModulationMatrixInstrument::blockSize);
        juce::MidiBuffer midi;

        while (! stop.load())
            s.instrument.processBlock (buffer, midi);
    });

    std::thread script ([&]
    {
        for (int i = 0; i < numRounds; ++i)
        {
            const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
            juce::ReferenceCountedObjectPtr<Matrix> m (new Matrix (s.script, s.script->getScriptEngine(), "Container"));
            m->setSourceSelectionCallback (count);
            m->setDragCallback (count);
            m->setEditCallback ("Item", count);
            m->connect ("LFO1", "Matrix", i % 2 == 0);
        }

        ++finished;
    });

    for (int i = 0; finished.load() == 0; ++i)
    {
        s.container->selectionBroadcaster.sendMessage (juce::sendNotificationSync, 0, juce::String ("LFO1"));
        s.container->editBroadcaster.sendMessage (juce::sendNotificationSync, 0, juce::String ("Matrix"));
        testing::runMessageLoopFor (1);
    }

    script.join();
    testing::runMessageLoopFor (300);
    stop = true;
    audio.join();

    EXPECT_EQ (s.container->selectionBroadcaster.getNumListeners() + s.container->editBroadcaster.getNumListeners(), 0);
    EXPECT_LE (s.describeConnections().length(), juce::String ("0:Matrix").length());
}

} // namespace orvo
