#include "app/frontend/FrontendProcessor.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/core/Parameter.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting/processors/modules/JavascriptMasterEffect.h"
#include "scripting/processors/modules/JavascriptSynthesiser.h"
#include "scripting/processors/modules/ScriptModuleTypes.h"
#include "scripting/processors/modules/JavascriptTimeVariantModulator.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/realtime/support/GuardedModules.h"
#include "tests/realtime/support/HostSimulation.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>

namespace orvo
{

namespace
{
juce::MidiBuffer makeNotes()
{
    juce::MidiBuffer midi;

    for (int i = 0; i < 16; ++i)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i, 0.8f), 5 + 301 * i);
        midi.addEvent (juce::MidiMessage::noteOff (1, 40 + i), 6000 + 97 * i);
    }

    return midi;
}

/** The blocking locks other than the one JUCE takes in every block (its message manager
    guards the id of its thread with a mutex), as the guard's own check counts them.
*/
int countForbiddenBlockingLocks()
{
    int forbidden = 0;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
    {
        if (site.kind != "blocking lock")
            continue;

        bool allowed = false;

        for (const auto& frame : site.stack)
            allowed = allowed || frame.contains ("juce::MessageManager::isThisTheMessageThread");

        if (! allowed)
            forbidden += site.count;
    }

    return forbidden;
}

bool isClean (const testing::RealtimeCounts& c)
{
    return c.allocations == 0 && c.deallocations == 0 && c.lockWaits == 0 && countForbiddenBlockingLocks() == 0;
}

/** Renders one guard row at one block pattern; returns the watched blocks' counts. */
template <typename ScriptType>
testing::RealtimeCounts renderRow (const char* rowType, const std::vector<int>& pattern, float& outputLevel, int& scriptBlocks)
{
    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::RenderThread renderThread;

    testing::getGuardedModule (rowType).build (instrument);
    instrument.prepareToPlay (44100.0, testing::HostSimulation::getLargestBlock (pattern));

    testing::HostSimulation host (instrument, renderThread, makeNotes(), pattern, 12000);
    host.renderUntil();

    outputLevel = host.getOutput().getMagnitude (0, 0, 12000);

    ProcessorIterator<ScriptType> scripts (instrument.getMainSynthChain());
    auto* script = scripts.next();
    scriptBlocks = script != nullptr ? (int) script->getScriptEngine()->evaluate ("blocks") : -1;
    return host.getCounts();
}
}

TEST (ScriptModuleRealtime, ScriptCallbacksOnTheirBuffersRunInEveryBlockWithoutAllocatingOrWaiting)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    const std::vector<std::vector<int>> patterns = { { 1 }, { 64 }, { 4096 }, { 512, 13, 4096, 7, 64 } };

    for (const auto& pattern : patterns)
    {
        float level = 0.0f;
        int blocks = 0;

        testing::RealtimeWatch::forgetCallSites();
        auto counts = renderRow<JavascriptMasterEffect> ("ScriptFX", pattern, level, blocks);
        EXPECT_TRUE (isClean (counts)) << "ScriptFX " << pattern.front() << ": " << counts.toString();
        EXPECT_GT (blocks, 0) << "the effect's processBlock never ran";
        EXPECT_GT (level, 0.01f);

        testing::RealtimeWatch::forgetCallSites();
        counts = renderRow<JavascriptTimeVariantModulator> ("ScriptTimeVariantModulator", pattern, level, blocks);
        EXPECT_TRUE (isClean (counts)) << "ScriptTimeVariantModulator " << pattern.front() << ": " << counts.toString();
        EXPECT_GT (blocks, 0) << "the modulator's processBlock never ran";
        EXPECT_GT (level, 0.01f);
    }
}

// A script holds a network and runs it over a buffer of its own from "onNoteOn", on the audio
// thread: the buffer comes back through the network's gain, and the thread neither allocates
// nor waits.
TEST (ScriptModuleRealtime, AScriptsNetworkProcessesItsBuffersFromANoteCallbackWithoutAllocatingOrWaiting)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    const std::vector<std::vector<int>> patterns = { { 64 }, { 4096 }, { 512, 13, 4096, 7, 64 } };

    for (const auto& pattern : patterns)
    {
        SCOPED_TRACE (pattern.front());

        testing::ScopedSettingsFolder settingsFolder;
        FrontendProcessor instrument { juce::ValueTree() };
        testing::RenderThread renderThread;
        testing::getGuardedModule ("ScriptTimeVariantModulator").build (instrument);

        ProcessorIterator<JavascriptTimeVariantModulator> it (instrument.getMainSynthChain());
        auto* script = it.next();
        ASSERT_NE (script, nullptr);

        script->getSnippet (0)->replaceContent (
            "reg notes = 0; reg processed = 0.0; reg blocks = 0;\n"
            "const var n = Engine.createDspNetwork(\"dsp\");\n"
            "if (n.get(\"g\") == undefined)\n"
            "    n.createAndAdd(\"core.gain\", \"g\", n).getParameter(\"Gain\").setValueSync(-6.0);\n"
            "const var b = Buffer.create(8);\n"
            "const var list = [b];\n");

        auto* onNoteOn = script->getSnippet (3);
        onNoteOn->replaceContent ("function onNoteOn(" + onNoteOn->getParameterNames().joinIntoString (", ") + ")\n{\n"
                                  "    b << 1.0;\n    n.processBlock(list);\n    processed = b[7];\n    notes = notes + 1;\n}\n");
        script->compileScript();
        ASSERT_TRUE (script->getLastErrorMessage().wasOk()) << script->getLastErrorMessage().getErrorMessage();
        ASSERT_NE (script->getActiveNetwork(), nullptr);

        instrument.prepareToPlay (44100.0, testing::HostSimulation::getLargestBlock (pattern));
        testing::runMessageLoopFor (50);

        testing::RealtimeWatch::forgetCallSites();
        testing::HostSimulation host (instrument, renderThread, makeNotes(), pattern, 12000);
        host.renderUntil();

        const auto counts = host.getCounts();
        EXPECT_TRUE (isClean (counts)) << counts.toString();
        EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("notes"), 16);
        EXPECT_NEAR ((double) script->getScriptEngine()->evaluate ("processed"), juce::Decibels::decibelsToGain (-6.0), 1.0e-3)
            << "the network's gain processed the script's buffer";
    }
}

// A learned controller moves a control of the script's interface from the audio thread, on
// every script module type: a knob and a button of a radio group, each at the attribute after
// the module's own. The audio thread neither allocates nor waits (the control callback is
// handed to the script thread), the control ends at the controller's last value, the other
// button of the group is switched off, the module's own attributes stay, and "onControl" runs.
TEST (ScriptModuleRealtime, ALearnedControllerMovesAScriptControlOfEveryScriptModuleWithoutAllocatingOrWaiting)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    const char* const types[] = { "ScriptProcessor", "ScriptVoiceStartModulator", "ScriptTimeVariantModulator",
                                  "ScriptEnvelopeModulator", "ScriptFX", "PolyScriptFX", "ScriptSynth" };

    const std::vector<int> pattern = { 512, 13, 1024, 7, 64, 1, 200 };
    constexpr int length = 12288;
    constexpr int controller = 21;

    for (const auto* type : types)
    {
        SCOPED_TRACE (type);

        testing::ScopedSettingsFolder settingsFolder;
        FrontendProcessor instrument { juce::ValueTree() };
        testing::RenderThread renderThread;
        testing::getGuardedModule (type).build (instrument);

        Processor* p = nullptr;

        {
            ProcessorIterator<Processor> it (instrument.getMainSynthChain());

            while (auto* candidate = it.next())
                if (dynamic_cast<JavascriptProcessor*> (candidate) != nullptr)
                    p = candidate;
        }

        ASSERT_NE (p, nullptr);
        auto* jp = dynamic_cast<JavascriptProcessor*> (p);
        auto* holder = dynamic_cast<ProcessorWithScriptingContent*> (p);

        // The row's own script, with the controls added.
        auto* init = jp->getSnippet (0);
        init->replaceContent (init->getSnippetText() + "\nreg calls = 0;\n"
                              "const var knob = Content.addKnob (\"Knob\", 0, 0);\n"
                              "const var first = Content.addButton (\"First\", 0, 50);\n"
                              "const var second = Content.addButton (\"Second\", 0, 100);\n"
                              "first.set (\"radioGroup\", 3);\n"
                              "second.set (\"radioGroup\", 3);\n");

        auto* onControl = jp->getSnippet (holder->getControlCallbackIndex());
        onControl->replaceContent ("function onControl(" + onControl->getParameterNames().joinIntoString (", ") + ")\n{\n    calls = calls + 1;\n}\n");
        jp->compileScript();
        ASSERT_TRUE (jp->getLastErrorMessage().wasOk()) << jp->getLastErrorMessage().getErrorMessage();
        testing::runMessageLoopFor (50);

        instrument.prepareToPlay (44100.0, testing::HostSimulation::getLargestBlock (pattern));
        testing::runMessageLoopFor (50);

        auto* content = holder->getScriptingContent();
        const auto firstControl = p->getParameterIndex ("Knob");
        ASSERT_EQ (p->getParameterId (firstControl).toString(), "Knob");

        juce::Array<float> own;

        for (int i = 0; i < firstControl; ++i)
            own.add (p->getAttribute (i));

        content->getComponentById ("First")->setValue (1);

        auto& automation = *instrument.getMacroManager().getMidiControlAutomationHandler();
        auto& dispatcher = instrument.getLockFreeDispatcher();

        auto callsSoFar = [&]
        {
            const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
            return (int) jp->getScriptEngine()->evaluate ("calls");
        };

        for (const auto* control : { "Knob", "Second" })
        {
            SCOPED_TRACE (control);

            const auto index = p->getParameterIndex (control);
            automation.clearAssignments (juce::dontSendNotification);
            automation.prepareMidiLearn (p, index, { 0.0, 1.0 }, {}, -1);
            automation.completeMidiLearn ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, controller },
                                          juce::dontSendNotification);

            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

            for (int i = 0, step = 0; i < length - 48; i += 24, ++step)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, step % 127), i + 5);

            midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 127), length - 10);

            // Every block size once before the watch, then watched from the first block.
            {
                testing::HostSimulation warmUp (instrument, renderThread, midi, pattern, length);
                warmUp.renderUntil();
            }

            testing::runMessageLoopFor (20);
            dispatcher.dispatchPendingJobs();
            const auto callsBefore = callsSoFar();

            testing::HostSimulation host (instrument, renderThread, midi, pattern, length);
            host.watchEveryBlock();
            testing::RealtimeWatch::forgetCallSites();
            host.renderUntil();

            EXPECT_TRUE (isClean (host.getCounts())) << host.getCounts().toString() << "\n"
                                                     << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();

            EXPECT_TRUE (testing::runMessageLoopUntil ([&] { dispatcher.dispatchPendingJobs(); return callsSoFar() > callsBefore; }))
                << "onControl never ran";

            EXPECT_FLOAT_EQ (p->getAttribute (index), 1.0f);
            EXPECT_FLOAT_EQ ((float) content->getComponentById (control)->getValue(), 1.0f);
        }

        EXPECT_FLOAT_EQ ((float) content->getComponentById ("First")->getValue(), 0.0f) << "the radio group kept both buttons on";

        for (int i = 0; i < firstControl; ++i)
            EXPECT_EQ (p->getAttribute (i), own[i]) << "the controller moved the module's own " << p->getParameterId (i).toString();
    }
}

// The synthesiser's extra chains are computed in every block for the network that reads them,
// whatever it connects: an LFO and an envelope in them, read through a connection to the
// synthesiser's source, at every block size and voice count, and across a preparation with
// another largest block, leave the audio thread clean.
TEST (ScriptModuleRealtime, TheScriptSynthesisersExtraChainsAreComputedInEveryBlockWithoutAllocatingOrWaiting)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    registerScriptModuleTypes();
    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::RenderThread renderThread;

    auto* chain = instrument.getMainSynthChain();
    auto created = chain->getFactoryType()->createFromType ("ScriptSynth", "Synth");
    ASSERT_NE (created, nullptr);
    auto* synth = dynamic_cast<JavascriptSynthesiser*> (created.get());
    chain->getHandler()->add (created.release(), nullptr);
    synth->compileScript();

    auto* extra1 = dynamic_cast<ModulatorChain*> (synth->getChildProcessor (4));
    auto* extra2 = dynamic_cast<ModulatorChain*> (synth->getChildProcessor (5));
    ASSERT_TRUE (extra1 != nullptr && extra2 != nullptr);
    extra1->getHandler()->add (extra1->getFactoryType()->createFromType ("LFO", "Lfo").release(), nullptr);
    extra2->getHandler()->add (extra2->getFactoryType()->createFromType ("AHDSR", "Env").release(), nullptr);

    const std::vector<std::vector<int>> patterns = { { 4096 }, { 1 }, { 7 }, { 64 }, { 512, 13, 4096, 7, 64 }, { 8192 } };
    auto* source = synth->getModulationTargetSource();
    instrument.prepareToPlay (44100.0, 4096);
    auto connection = source->createConnection();
    ASSERT_TRUE (connection.connectFunction (connection.source, nullptr));

    // The render thread's first block registers it with the engine.
    testing::HostSimulation warmUp (instrument, renderThread, {}, { 512 }, 512);
    warmUp.renderUntil();

    for (const auto& pattern : patterns)
    {
        instrument.prepareToPlay (44100.0, testing::HostSimulation::getLargestBlock (pattern));

        testing::HostSimulation host (instrument, renderThread, makeNotes(), pattern, 12000);
        host.watchEveryBlock();
        testing::RealtimeWatch::forgetCallSites();
        host.renderUntil();

        EXPECT_TRUE (isClean (host.getCounts())) << pattern.front() << ": " << host.getCounts().toString() << "\n"
                                                 << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (host.getOutput().getMagnitude (0, 12000), 0.0f) << "without a network the voices stay silent";
    }

    EXPECT_TRUE (extra1->getRuntimeTargetSource().isConnected());
    EXPECT_FALSE (extra1->getRuntimeTargetSource().isUnchanged()) << "the LFO's values never reached the connection";
    ASSERT_TRUE (connection.disconnectFunction (connection.source, nullptr));
}

// The script synthesiser's network ends its voices itself (an envelope's gate at a voice
// manager, reporting to the synthesiser's own resetter): every voice that ends so, at every
// block size, leaves the audio thread clean, and no voice is left playing.
TEST (ScriptModuleRealtime, VoicesTheSynthesisersNetworkEndsEndWithoutAllocatingOrWaiting)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    registerScriptModuleTypes();

    for (const auto& pattern : std::vector<std::vector<int>> { { 1 }, { 13 }, { 64 }, { 4096 }, { 512, 13, 4096, 7, 64 } })
    {
        SCOPED_TRACE (pattern.front());
        testing::ScopedSettingsFolder settingsFolder;
        FrontendProcessor instrument { juce::ValueTree() };
        testing::RenderThread renderThread;

        auto* chain = instrument.getMainSynthChain();
        auto created = chain->getFactoryType()->createFromType ("ScriptSynth", "Synth");
        ASSERT_NE (created, nullptr);
        auto* synth = dynamic_cast<JavascriptSynthesiser*> (created.get());
        chain->getHandler()->add (created.release(), nullptr);
        synth->getSnippet (0)->replaceContent (R"(
            const var n = Engine.createDspNetwork("dsp");
            n.createAndAdd("envelope.ahdsr", "env", n);
            n.createAndAdd("envelope.voice_manager", "vm", n);
        )");
        synth->compileScript();
        auto* network = synth->getActiveNetwork();
        ASSERT_NE (network, nullptr);

        auto* env = network->findNodeById ("env");
        env->addModulationConnection (1, network->findNodeById ("vm")->getParameterFromName ("Kill Voice"));

        for (auto* id : { "Attack", "Hold", "Decay", "Release" })
            env->getParameterFromName (id)->setValueSync (1.0);

        // the synthesiser's own envelope would hold each voice for ten seconds more
        auto* gainChain = dynamic_cast<ModulatorChain*> (synth->getChildProcessor (ModulatorSynth::GainModulation));
        ASSERT_NE (gainChain, nullptr);
        auto* ahdsr = gainChain->getFactoryType()->createFromType ("AHDSR", "Env").release();
        gainChain->getHandler()->add (ahdsr, nullptr);
        ahdsr->setAttribute (ahdsr->getParameterIndex ("Release"), 10000.0f, dispatch::DispatchType::ignore);

        instrument.prepareToPlay (44100.0, testing::HostSimulation::getLargestBlock (pattern));
        ASSERT_EQ (synth->getVoiceResetter(), synth);

        testing::HostSimulation host (instrument, renderThread, makeNotes(), pattern, 12000);
        testing::RealtimeWatch::forgetCallSites();
        host.renderUntil();

        EXPECT_TRUE (isClean (host.getCounts())) << host.getCounts().toString() << "\n"
                                                 << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (synth->ModulatorSynth::getNumActiveVoices(), 0) << "the network ended every released voice";
    }
}

// A root parameter of the script synthesiser's network that the first extra chain (an LFO)
// drives is set before every chunk of the modulation block size, in every voice, at every
// block size, without allocating or waiting.
TEST (ScriptModuleRealtime, TheExtraChainDrivesTheNetworksRootParameterInEveryChunkWithoutAllocatingOrWaiting)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    registerScriptModuleTypes();

    for (const auto& pattern : std::vector<std::vector<int>> { { 1 }, { 64 }, { 4096 }, { 512, 13, 4096, 7, 64 } })
    {
        SCOPED_TRACE (pattern.front());
        testing::ScopedSettingsFolder settingsFolder;
        FrontendProcessor instrument { juce::ValueTree() };
        testing::RenderThread renderThread;

        auto* chain = instrument.getMainSynthChain();
        auto created = chain->getFactoryType()->createFromType ("ScriptSynth", "Synth");
        ASSERT_NE (created, nullptr);
        auto* synth = dynamic_cast<JavascriptSynthesiser*> (created.get());
        chain->getHandler()->add (created.release(), nullptr);
        synth->getSnippet (0)->replaceContent (R"(
            const var n = Engine.createDspNetwork("dsp");
            n.createAndAdd("core.gain", "g", n);
        )");
        synth->compileScript();
        auto* network = synth->getActiveNetwork();
        ASSERT_NE (network, nullptr);

        juce::ValueTree volume ("Parameter");
        volume.setProperty ("ID", "Volume", nullptr);
        volume.setProperty ("MinValue", -100.0, nullptr);
        volume.setProperty ("MaxValue", 0.0, nullptr);
        volume.setProperty ("Value", -100.0, nullptr);
        volume.setProperty ("ExternalModulation", "Combined", nullptr);
        juce::ValueTree connections ("Connections"), c ("Connection");
        c.setProperty ("NodeId", "g", nullptr);
        c.setProperty ("ParameterId", "Gain", nullptr);
        connections.addChild (c, -1, nullptr);
        volume.addChild (connections, -1, nullptr);
        network->getRootNode()->getValueTree().getOrCreateChildWithName ("Parameters", nullptr).addChild (volume, -1, nullptr);
        network->getValueTree().setProperty ("ModulationBlockSize", 32, nullptr);

        auto* gainChain = dynamic_cast<ModulatorChain*> (synth->getChildProcessor (ModulatorSynth::GainModulation));
        auto* extra1 = dynamic_cast<ModulatorChain*> (synth->getChildProcessor (4));
        ASSERT_TRUE (gainChain != nullptr && extra1 != nullptr);
        gainChain->getHandler()->add (gainChain->getFactoryType()->createFromType ("AHDSR", "Env").release(), nullptr);
        extra1->getHandler()->add (extra1->getFactoryType()->createFromType ("LFO", "Lfo").release(), nullptr);

        auto* volumeTarget = network->getRootNode()->getParameterFromIndex (0)->getDynamicParameter();
        ASSERT_NE (volumeTarget, nullptr);

        instrument.prepareToPlay (44100.0, testing::HostSimulation::getLargestBlock (pattern));
        testing::HostSimulation host (instrument, renderThread, makeNotes(), pattern, 12000);
        testing::RealtimeWatch::forgetCallSites();
        host.renderUntil();

        EXPECT_TRUE (isClean (host.getCounts())) << host.getCounts().toString() << "\n"
                                                 << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_GT (volumeTarget->getDisplayValue(), -100.0) << "the LFO's value reached the parameter";
    }
}

namespace
{
/** The script effects, modulators and synthesiser with a network their script made, each row
    rendered at each block pattern (a bypass switched off and on again first, which resets the
    network), optionally while another thread keeps taking the module's connection lock's write
    side as the network's edits do: the audio thread then skips blocks, events and voice starts
    and hands the owed ones over later.
*/
void renderScriptModuleNetworks (bool whileAnotherThreadEdits)
{
    const std::vector<std::vector<int>> patterns = { { 1 }, { 64 }, { 4096 }, { 512, 13, 4096, 7, 64 } };

    // the effects' gain passes the sine at half; the modulators' and the synthesiser's networks
    // compute 0 from 0 (the script keeps the row's variables, which its note callbacks use)
    const struct { const char* type; bool isAudible; } rows[] = { { "ScriptFX", true }, { "PolyScriptFX", true },
                                                                  { "ScriptTimeVariantModulator", false }, { "ScriptEnvelopeModulator", false },
                                                                  { "ScriptSynth", false } };

    for (const auto& row : rows)
    {
        for (const auto& pattern : patterns)
        {
            SCOPED_TRACE (juce::String (row.type) + " " + juce::String (pattern.front()));

            testing::ScopedSettingsFolder settingsFolder;
            FrontendProcessor instrument { juce::ValueTree() };
            testing::RenderThread renderThread;
            testing::getGuardedModule (row.type).build (instrument);

            JavascriptProcessor* jp = nullptr;
            Processor* module = nullptr;

            {
                ProcessorIterator<Processor> it (instrument.getMainSynthChain());

                while (auto* candidate = it.next())
                    if (auto* asScript = dynamic_cast<JavascriptProcessor*> (candidate))
                        std::tie (jp, module) = std::make_pair (asScript, candidate);
            }

            ASSERT_NE (jp, nullptr);
            jp->getSnippet (0)->replaceContent (R"(
                reg blocks = 0; reg gain = 0.5; reg level = 0.6; reg notes = 0;
                const var n = Engine.createDspNetwork("dsp");
                n.createAndAdd("core.gain", "g", n).getParameter("Gain").setValueSync(-6.0);
            )");
            jp->compileScript();
            ASSERT_TRUE (jp->getLastErrorMessage().wasOk()) << jp->getLastErrorMessage().getErrorMessage();
            auto* holder = dynamic_cast<lattix::NetworkHolder*> (jp);
            ASSERT_NE (holder->getActiveNetwork(), nullptr);

            instrument.prepareToPlay (44100.0, testing::HostSimulation::getLargestBlock (pattern));
            module->setBypassed (true, dispatch::DispatchType::ignore);
            module->setBypassed (false, dispatch::DispatchType::ignore);

            testing::HostSimulation host (instrument, renderThread, makeNotes(), pattern, 12000);
            testing::RealtimeWatch::forgetCallSites();

            std::atomic<bool> rendered { false };
            std::atomic<int> numEdits { 0 };
            std::thread editor;

            if (whileAnotherThreadEdits)
            {
                // the first blocks and then every 16th wait for the next edit to begin, so that
                // they meet one
                host.setBetweenBlocks ([&, numBlocks = 0]() mutable
                {
                    if (++numBlocks > 64 && numBlocks % 16 != 0)
                        return;

                    for (const auto seen = numEdits.load(); numEdits.load() == seen;)
                        std::this_thread::yield();
                });

                editor = std::thread ([&]
                {
                    while (! rendered.load())
                    {
                        {
                            const SpinReadWriteLock::ScopedWriteLock edit (holder->getConnectionLock());
                            ++numEdits;
                            std::this_thread::sleep_for (std::chrono::microseconds (50));
                        }

                        std::this_thread::sleep_for (std::chrono::microseconds (50));
                    }
                });
            }

            host.renderUntil();
            rendered = true;

            if (editor.joinable())
                editor.join();

            EXPECT_TRUE (isClean (host.getCounts())) << host.getCounts().toString();
            EXPECT_EQ ((int) jp->getScriptEngine()->evaluate ("blocks"), 0);

            if (whileAnotherThreadEdits)
                EXPECT_GT (numEdits.load(), 0);
            else // past the modulator's intensity ramp
                EXPECT_EQ (host.getOutput().getMagnitude (0, 6000, 6000) > 0.01f, row.isAudible);
        }
    }
}
} // namespace

// The script effects, modulators and synthesiser whose scripts made a node network run it in
// every block (the polyphonic effect, the envelope and the synthesiser in every voice), at
// every block size and with a bypass switched off and on again (which resets the network),
// without allocating or waiting; the scripts' processBlock no longer runs.
TEST (ScriptModuleRealtime, TheScriptModulesNetworksRunInEveryBlockWithoutAllocatingOrWaiting)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    renderScriptModuleNetworks (false);
}

// The same while another thread keeps editing the networks: the blocks, events and voice
// starts that meet an edit are skipped or kept owed, still without allocating or waiting.
TEST (ScriptModuleRealtime, TheScriptModulesNetworksMeetAnotherThreadsEditsWithoutAllocatingOrWaiting)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    renderScriptModuleNetworks (true);
}

} // namespace orvo
