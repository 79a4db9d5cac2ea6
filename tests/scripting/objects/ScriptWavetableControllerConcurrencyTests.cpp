#include "engine/main_controller/services/SampleManager.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/modulators/VelocityModulator.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/objects/ScriptWavetableController.h"
#include "tests/engine/modules/synths/wavetable/WavetableTestData.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/scripting/api/ScriptMidiTestProcessor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace wavetable_controller_concurrency
{

using namespace wavetable_test_data;

// Generous: the sanitizers slow the loading thread down a lot, and the wait ends as soon as
// the work is done.
bool waitFor (const std::function<bool()>& condition)
{
    for (int i = 0; i < 24000; ++i)
    {
        if (condition())
            return true;

        juce::Thread::sleep (5);
    }

    return condition();
}

/** Steps change the sets and controllers come and go while notes render and the loading
    thread rebuilds the sets and reports errors of failed resyntheses to the controllers.
*/
TEST (WavetableControllerConcurrency, StepsAndErrorsArriveWhileNotesRenderAndControllersComeAndGo)
{
    registerModuleTypes();

    testing::TestInstrumentProcessor instrument;
    auto* synth = new WavetableSynth (&instrument, "Wavetable", 8);
    synth->ensureDefaultEnvelope();
    instrument.getMainSynthChain()->getHandler()->add (synth, nullptr);

    auto* script = new testing::ScriptMidiTestProcessor (&instrument, "Script");
    script->setOwnerSynth (synth);
    synth->getMidiProcessorChain()->getHandler()->add (script, nullptr);
    script->getEngine().registerNativeObject ("Buffer", new juce::VariantBuffer::Factory (4));

    const TableFunction sine = [] (int t, int i) { return scaledSine (2, 256, t, i); };
    synth->loadWavetableFromValueTree (makeWavetable ({ makeSet (2, 256, 60, 0, 127, sine) }));

    ASSERT_TRUE (script->compile (R"(
        reg errors = 0;
        function onError (m) { errors = errors + 1; }
        const var silence = Buffer.create (1000);
        var wt = Synth.getWavetableController ("Wavetable");
    )").wasOk());

    constexpr int blockSize = 256;
    instrument.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> shouldStop { false };
    std::atomic<int> numBlocks { 0 };

    std::thread renderer ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int n = 0; ! shouldStop; ++n)
        {
            juce::MidiBuffer midi;
            const auto note = 48 + (n / 4) % 24;

            if (n % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 3);
            else if (n % 4 == 3)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 5);

            buffer.clear();
            instrument.processBlock (buffer, midi);
            ++numBlocks;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    ASSERT_TRUE (waitFor ([&] { return numBlocks.load() > 20; }));

    const juce::StringArray steps { "[{ \"Type\": \"Fold\", \"min\": 1, \"max\": 1 }]",
                                    "[{ \"Type\": \"Phase\" }, { \"Type\": \"Clip\" }]",
                                    "[]" };

    for (int i = 0; i < 12; ++i)
    {
        EXPECT_TRUE (script->getEngine().execute ("wt.setPostFXProcessors (" + steps[i % steps.size()] + ");").wasOk());
        juce::Thread::sleep (2);
    }

    auto& sampleManager = instrument.getSampleManager();
    ASSERT_TRUE (waitFor ([&] { return ! sampleManager.hasPendingFunction (synth); }));

    // The last list holds: the empty one, so the decoded tables play as they are.
    EXPECT_TRUE (synth->getPostFXProcessors().empty());
    ASSERT_EQ (synth->getNumSounds(), 1);
    EXPECT_NEAR (synth->getWavetableSound (0)->getTableData (0, 1)[64], sine (1, 64), 1.0e-5f);

    // Failed resyntheses report to controllers that the script replaces meanwhile.
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_TRUE (script->getEngine().execute ("wt = Synth.getWavetableController (\"Wavetable\");"
                                                  "wt.setErrorHandler (onError);"
                                                  "wt.setResynthesisOptions ({});"
                                                  "wt.loadData (silence, 44100.0 + " + juce::String (i) + ", 0);").wasOk());
        juce::Thread::sleep (2);
    }

    ASSERT_TRUE (waitFor ([&] { return ! sampleManager.hasPendingFunction (synth); }));
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) script->getEngine().evaluate ("errors") >= 1; }, 10000));

    shouldStop = true;
    renderer.join();

    EXPECT_EQ (synth->getNumSounds(), 0);
    EXPECT_LE ((int) script->getEngine().evaluate ("errors"), 6);
    EXPECT_EQ (script->firstError, "");
}

/** A step shapes its parameter through the table of a modulator that the message thread
    deletes while the loading thread rebuilds the sets through that step.
*/
TEST (WavetableControllerConcurrency, AStepsTableModuleDeletedDuringARebuildIsNeverReadAfterItGoes)
{
    registerModuleTypes();

    testing::TestInstrumentProcessor instrument;
    auto* synth = new WavetableSynth (&instrument, "Wavetable", 4);
    synth->ensureDefaultEnvelope();
    instrument.getMainSynthChain()->getHandler()->add (synth, nullptr);

    // Many long tables: a rebuild takes a while, and every table reads the step's table.
    const TableFunction sine = [] (int t, int i) { return scaledSine (64, 2048, t, i); };
    synth->loadWavetableFromValueTree (makeWavetable ({ makeSet (64, 2048, 60, 0, 127, sine, true) }));

    constexpr int blockSize = 256;
    instrument.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> shouldStop { false };
    std::atomic<int> numBlocks { 0 };

    // Rendering keeps the audio running, so the rebuilds go to the loading thread.
    std::thread renderer ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        while (! shouldStop)
        {
            juce::MidiBuffer midi;
            buffer.clear();
            instrument.processBlock (buffer, midi);
            ++numBlocks;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    ASSERT_TRUE (waitFor ([&] { return numBlocks.load() > 20; }));

    auto* gainChain = dynamic_cast<ModulatorChain*> (instrument.getMainSynthChain()->getChildProcessor (ModulatorSynth::GainModulation));
    ASSERT_NE (gainChain, nullptr);

    auto& sampleManager = instrument.getSampleManager();
    const auto stepData = juce::JSON::parse (R"({ "Type": "Clip", "TableProcessor": "Vel", "TableIndex": 0 })");
    const auto addModule = [&]
    {
        auto created = gainChain->getFactoryType()->createFromType (VelocityModulator::getClassType(), "Vel");
        auto* velocity = dynamic_cast<VelocityModulator*> (created.get());

        if (velocity == nullptr)
            return velocity;

        gainChain->getHandler()->add (created.release(), nullptr);

        // 0 everywhere: through the table no table of the set is clipped.
        velocity->getTable (0)->setTablePoint (1, 1.0f, 0.0f, 0.5f);
        return velocity;
    };

    const auto setSteps = [&]
    {
        const auto step = ScriptingObjects::ScriptWavetableController::createPostFXProcessor (stepData, &instrument);
        synth->setPostFXProcessors (std::vector<WavetablePostFXProcessor> (16, step));
        return step.table.get() != nullptr;
    };

    // How long a rebuild takes from the call to its end on this machine and build.
    auto* first = addModule();
    ASSERT_NE (first, nullptr);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (setSteps());
    ASSERT_TRUE (waitFor ([&] { return ! sampleManager.hasPendingFunction (synth); }));
    const auto rebuildTime = juce::Time::getMillisecondCounterHiRes() - started;
    gainChain->getHandler()->remove (first, true);

    // The deletion comes later each time: before, during and after the rebuild.
    constexpr int numRounds = 24;

    for (int i = 0; i < numRounds; ++i)
    {
        auto* velocity = addModule();
        ASSERT_NE (velocity, nullptr);
        ASSERT_TRUE (setSteps());

        juce::Thread::sleep (juce::roundToInt (rebuildTime * 1.5 * i / numRounds));
        gainChain->getHandler()->remove (velocity, true);

        ASSERT_TRUE (waitFor ([&] { return ! sampleManager.hasPendingFunction (synth); }));
    }

    shouldStop = true;
    renderer.join();

    // The last steps still name the deleted table: the next rebuild reads none.
    const auto steps = synth->getPostFXProcessors();
    ASSERT_EQ (steps.size(), 16u);
    synth->setPostFXProcessors (steps);
    ASSERT_TRUE (waitFor ([&] { return ! sampleManager.hasPendingFunction (synth); }));
    ASSERT_EQ (synth->getNumSounds(), 1);

    // Without the table the last table's parameter is its position 1: clipped flat at its
    // top, where the table would have left its sine shape.
    const auto* last = synth->getWavetableSound (0)->getTableData (0, 63);
    EXPECT_NEAR (last[256] / last[512], 1.0f, 1.0e-4f);
}

/** A script sets the options under the script lock while the message thread, with the audio
    stopped, loads files whose resynthesis fails and reports to the script's error function:
    the two must never wait for each other's lock.
*/
TEST (WavetableControllerConcurrency, ErrorReportsAndOptionChangesRunAtOnceWithoutWaitingForEachOther)
{
    testing::ScriptProcessorInstrument s;
    auto* synth = new WavetableSynth (&s.instrument, "Wavetable", 4);
    synth->ensureDefaultEnvelope();
    s.instrument.getMainSynthChain()->getHandler()->add (synth, nullptr);

    ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript (
        "reg errors = 0;\n"
        "function onError (message) { errors = errors + 1; }\n"
        "var wt = Synth.getWavetableController (\"Wavetable\");\n"
        "wt.setErrorHandler (onError);\n"
        "wt.setResynthesisOptions ({});\n")).r.wasOk());

    constexpr int numRounds = 200;
    std::atomic<int> numDone { 0 };
    std::atomic<bool> finished { false };

    // A wait of either side for the other would never end: it is ended here, loudly.
    std::thread watchdog ([&]
    {
        for (int i = 0; i < 12000 && ! finished; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        if (! finished)
        {
            std::fprintf (stderr, "The error report and the option change wait for each other's lock\n");
            std::abort();
        }
    });

    // Script lock, then (inside setResynthesisOptions) the synth's settings lock.
    std::thread scriptSide ([&]
    {
        for (int i = 0; i < numRounds; ++i)
        {
            const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
            s.script->getScriptEngine()->execute ("wt.setResynthesisOptions ({});");
            ++numDone;
        }
    });

    // Each load fails to resynthesise at once, here, and its report reaches the error function.
    juce::AudioSampleBuffer silence (1, 1000);
    silence.clear();

    for (int i = 0; i < numRounds; ++i)
        synth->getAudioFile().loadBuffer (silence, 44100.0 + i, {});

    scriptSide.join();
    EXPECT_EQ (numDone.load(), numRounds);

    // The reports come to the function, after the lock that they were found under.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("errors") >= numRounds; }, 20000))
        << (int) s.evaluateLocked ("errors");

    finished = true;
    watchdog.join();
}

} // namespace wavetable_controller_concurrency
} // namespace orvo
