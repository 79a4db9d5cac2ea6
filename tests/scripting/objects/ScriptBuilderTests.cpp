/*
 * Tests the script builder, which creates, finds, configures and deletes modules on behalf of a
 * script. Most tests compile a small script that calls the builder, then inspect the resulting
 * module tree from C++. Scripts address modules by index: 0 is the main chain, and entries added
 * later count up from 1. Creation has to happen while the script compiles, since it is refused
 * once onInit is over. The concurrency tests edit the tree while a second thread renders audio,
 * and the last test deletes modules without the builder's knowledge.
 */
#include "engine/modules/effects/GainEffect.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/main_controller/services/ProcessorChangeHandler.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/helpers/BuilderHelpers.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/processors/synths/group/ModulatorSynthGroup.h"
#include "scripting/objects/ProcessorHandle.h"
#include "scripting/objects/ScriptBuilder.h"
#include "tests/scripting/api/ScriptInstrument.h"
#include "tests/support/MessageLoop.h"

#include <atomic>
#include <thread>

namespace orvo
{
namespace script_builder_tests
{

using testing::ScriptInstrument;
using ScriptingObjects::ScriptBuilder;

// Evaluates the name in the script and casts the result, so a name that holds anything but a
// builder gives null. The pointer isn't owned here: it stays valid only as long as the script
// still holds the object.
ScriptBuilder* builderOf (ScriptInstrument& s, const char* name = "b")
{
    return dynamic_cast<ScriptBuilder*> (s.evaluate (name).getObject());
}

// Walks the tree from the main chain. The absolute number doesn't matter to the tests: they
// compare it before and after a call to see that nothing was added or removed.
int countModules (ScriptInstrument& s)
{
    ProcessorIterator<Processor> it (s.instrument.getMainSynthChain());
    int n = 0;

    while (it.next() != nullptr)
        ++n;

    return n;
}

// Searches from the main chain down and gives null when no module has the id, which the tests use
// to prove a deletion.
Processor* findModule (ScriptInstrument& s, const juce::String& id)
{
    return findProcessorWithId (s.instrument.getMainSynthChain(), id);
}

//==============================================================================
TEST (ScriptBuilder, CreatesModulesInTheChainsOfTheModulesItBuilt)
{
    ScriptInstrument s;
    // The arguments of create are type, id, parent index and chain index. Chain index -1 adds a
    // sound generator to a container, 0 goes to the MIDI chain, 1 to the gain chain and 3 to the
    // effect chain. The variable sine holds an index, not a module, and is passed on as the parent
    // of the other three.
    const auto r = s.compile (R"(
        const var b = Synth.createBuilder();
        const var sine = b.create (b.SoundGenerators.SineSynth, "Built Sine", 0, -1);
        const var lfo = b.create (b.Modulators.LFO, "Built LFO", sine, 1);
        const var fx = b.create (b.Effects.SimpleGain, "Built Gain", sine, 3);
        const var tr = b.create (b.MidiProcessors.Transposer, "Built Transposer", sine, 0);
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    // The main chain already occupies index 0, so the four new modules get 1 to 4 in the order of
    // their creation.
    EXPECT_EQ (s.evaluate ("[sine, lfo, fx, tr]"), juce::var (juce::Array<juce::var> { 1, 2, 3, 4 }));

    auto* sine = dynamic_cast<ModulatorSynth*> (findModule (s, "Built Sine"));
    ASSERT_NE (sine, nullptr);
    // With true the search passes over inner chains and ends at the enclosing synth. With false,
    // as used below, it stops at the chain that directly holds the module.
    EXPECT_EQ (sine->findParentProcessor (true), s.instrument.getMainSynthChain());
    EXPECT_EQ (sine->getType().toString(), "SineSynth");

    // A sound generator made in a container gets its envelope.
    EXPECT_GE (sine->getGainChain()->getHandler()->getNumProcessors(), 2);
    // The LFO shares the gain chain with the automatic envelope, which is why the check above asks
    // for at least two modules.
    EXPECT_EQ (findModule (s, "Built LFO")->findParentProcessor (false), sine->getGainChain());
    EXPECT_EQ (findModule (s, "Built Gain")->findParentProcessor (false), sine->getEffectChain());
    EXPECT_EQ (findModule (s, "Built Transposer")->findParentProcessor (false), sine->getMidiProcessorChain());

    EXPECT_EQ (builderOf (s)->getLastErrorReport(), "");
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ScriptBuilder, RefusedCallsGiveTheirReportsAndChangeNothing)
{
    struct Case { const char* call; juce::var result; const char* report; };

    // A fresh builder lists just the main chain at index 0, so parents 7, -1 and 5 don't exist. A
    // known type sent to a chain that can't take it, such as a SineSynth in effect chain 3, gets
    // the same report as an unknown type. clearChildren returns undefined instead of -1.
    const Case cases[] =
    {
        { "b.create (\"NoSuchModule\", \"X\", 0, -1)",          -1, "Couldn't create module with ID NoSuchModule" },
        { "b.create (\"SineSynth\", \"X\", 7, -1)",             -1, "Couldn't find parent module with index 7" },
        { "b.create (\"SineSynth\", \"X\", -1, -1)",            -1, "Couldn't find parent module with index -1" },
        { "b.create (\"SineSynth\", \"X\", 0, 3)",              -1, "Couldn't create module with ID SineSynth" },
        { "b.create (\"LFO\", \"X\", 0, 17)",                   -1, "Couldn't create module with ID LFO" },
        { "b.getExisting (\"Nowhere\")",                        -1, "Can't find processor with ID Nowhere" },
        { "b.clearChildren (0, 17)",                            juce::var::undefined(), "Illegal chain index for the module " },
        { "b.clearChildren (5, 1)",                             juce::var::undefined(), "Can't find parent module with index 5" },
    };

    for (const auto& c : cases)
    {
        // A new instrument for each row keeps one row's error report and module count from
        // affecting the next.
        ScriptInstrument s;
        const auto before = countModules (s);
        ASSERT_TRUE (s.compile (juce::String ("const var b = Synth.createBuilder();\nconst var result = ") + c.call + ";").wasOk()) << c.call;

        EXPECT_EQ (s.evaluate ("result"), c.result) << c.call;
        // The report on an illegal chain index ends with the parent's id. The table holds just the
        // fixed text, so a row ending in "module " gets the main chain's id appended here.
        EXPECT_EQ (builderOf (s)->getLastErrorReport(),
                   juce::String (c.report) + (juce::String (c.report).endsWith ("module ") ? s.instrument.getMainSynthChain()->getId() : juce::String()))
            << c.call;
        EXPECT_EQ (countModules (s), before) << c.call;
    }
}

TEST (ScriptBuilder, CreatingAfterOnInitIsRefused)
{
    ScriptInstrument s;
    ASSERT_TRUE (s.compile ("const var b = Synth.createBuilder();").wasOk());

    // evaluate() runs after compile() has finished, so onInit is already over and the call is
    // refused although its arguments are valid.
    EXPECT_EQ (s.evaluate ("b.create (\"SineSynth\", \"Late\", 0, -1)"), juce::var (-1));
    EXPECT_EQ (builderOf (s)->getLastErrorReport(), "You can't use this method after the onInit callback!");
    EXPECT_EQ (findModule (s, "Late"), nullptr);
}

TEST (ScriptBuilder, AnIdThatExistsBelowTheParentTakesThatModule)
{
    ScriptInstrument s;
    const auto r = s.compile (R"(
        const var b = Synth.createBuilder();
        const var first = b.create ("SimpleGain", "Same", 0, 3);
        const var again = b.create ("SimpleGain", "Same", 0, 3);
        const var sine = b.getExisting ("Sine");
        const var sineAgain = b.getExisting ("Sine");
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    // Creating "Same" again adds a new entry, 2, for the module already listed as 1, so two
    // indices can name one module. getExisting behaves differently: asked for "Sine" a second
    // time, it returns the index it gave before, 3.
    EXPECT_EQ (s.evaluate ("[first, again, sine, sineAgain]"), juce::var (juce::Array<juce::var> { 1, 2, 3, 3 }));
    // One effect in the chain proves that the second create call reused the module instead of
    // adding a copy.
    EXPECT_EQ (s.instrument.getMainSynthChain()->getEffectChain()->getHandler()->getNumProcessors(), 1);
    EXPECT_EQ (builderOf (s)->getModule (1), builderOf (s)->getModule (2));
    EXPECT_EQ (builderOf (s)->getModule (3), s.sine);
}

TEST (ScriptBuilder, ClearChildrenDeletesEveryModuleOfTheChainButTheScript)
{
    ScriptInstrument s;
    const auto r = s.compile (R"(
        const var b = Synth.createBuilder();
        const var sine = b.getExisting ("Sine");
        b.create ("LFO", "L1", sine, 1);
        b.create ("LFO", "L2", sine, 1);
        b.create ("Transposer", "T1", sine, 0);
        const var gainResult = b.clearChildren (sine, 1);
        const var midiResult = b.clearChildren (sine, 0);
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    // clearChildren gives undefined on success just as it does on refusal, so the result can't
    // tell the two apart. The checks on the tree below do that.
    EXPECT_TRUE (s.evaluate ("gainResult").isUndefined());
    EXPECT_TRUE (s.evaluate ("midiResult").isUndefined());
    EXPECT_EQ (s.sine->getGainChain()->getHandler()->getNumProcessors(), 0);
    EXPECT_EQ (findModule (s, "L1"), nullptr);
    EXPECT_EQ (findModule (s, "T1"), nullptr);

    // The script that runs this sits in the MIDI chain and stays.
    EXPECT_EQ (s.sine->getMidiProcessorChain()->getHandler()->getNumProcessors(), 1);
    EXPECT_EQ (findModule (s, "Script"), s.script);
    // Index 2 was L1, since sine took 1 and L2 and T1 took 3 and 4. The index of a deleted module
    // has to give null, not a dangling pointer.
    EXPECT_EQ (builderOf (s)->getModule (2), nullptr);
}

TEST (ScriptBuilder, ClearDeletesTheTreeButTheModulesThatHoldTheScript)
{
    ScriptInstrument s;
    // The three modules go into three different chains of the main chain, so the test shows that
    // clear() empties child synths, effects and gain modulators alike.
    const auto r = s.compile (R"(
        const var b = Synth.createBuilder();
        b.create ("SineSynth", "Other", 0, -1);
        b.create ("SimpleGain", "Master Gain", 0, 3);
        b.create ("LFO", "Master LFO", 0, 1);
        b.clear();
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    auto* chain = s.instrument.getMainSynthChain();

    EXPECT_EQ (findModule (s, "Other"), nullptr);
    EXPECT_EQ (chain->getEffectChain()->getHandler()->getNumProcessors(), 0);
    EXPECT_EQ (chain->getGainChain()->getHandler()->getNumProcessors(), 0);

    // "Sine" holds the running script: deleting it would delete the script mid-call.
    EXPECT_EQ (chain->getHandler()->getNumProcessors(), 1);
    EXPECT_EQ (findModule (s, "Script"), s.script);
    // The one entry left is the main chain. Indices that a script kept from before clear() no
    // longer name a module.
    EXPECT_EQ (builderOf (s)->getNumModules(), 1);
}

TEST (ScriptBuilder, GetHandsOutHandlesOfTheMatchingInterfaceOnly)
{
    ScriptInstrument s;
    const auto r = s.compile (R"(
        const var b = Synth.createBuilder();
        const var lfo = b.create ("LFO", "Lfo", 0, 1);
        const var fx = b.create ("SimpleGain", "Gain", 0, 3);
        const var sine = b.getExisting ("Sine");
        const var script = b.getExisting ("Script");
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    struct Case { const char* call; const char* typeName; const char* id; };

    // A null typeName means that no handle may be returned, because the module lacks the
    // interface, the interface name is unknown or the index isn't listed. A null id skips the id
    // check. The LFO also offers its table and slider pack interfaces but no audio sample one, so
    // a single module can yield several kinds of handle.
    const Case cases[] =
    {
        { "b.get (lfo, \"Modulator\")",         "Modulator",        "Lfo" },
        { "b.get (fx, \"Effect\")",             "Effect",           "Gain" },
        { "b.get (sine, \"ChildSynth\")",       "ChildSynth",       "Sine" },
        { "b.get (script, \"MidiProcessor\")",  "MidiProcessor",    "Script" },
        { "b.get (sine, \"RoutingMatrix\")",    "RoutingMatrix",    nullptr },
        { "b.get (lfo, \"Effect\")",            nullptr,            nullptr },
        { "b.get (fx, \"ChildSynth\")",         nullptr,            nullptr },
        { "b.get (fx, \"NoSuchInterface\")",    nullptr,            nullptr },
        { "b.get (99, \"Modulator\")",          nullptr,            nullptr },
        { "b.get (lfo, \"TableProcessor\")",    "TableProcessor",   nullptr },
        { "b.get (lfo, \"SliderPackProcessor\")", "SliderPackProcessor", nullptr },
        { "b.get (lfo, \"AudioSampleProcessor\")", nullptr,         nullptr },
        { "b.get (fx, \"TableProcessor\")",     nullptr,            nullptr },
    };

    for (const auto& c : cases)
    {
        const auto handle = s.evaluate (c.call);

        if (c.typeName == nullptr)
        {
            // Either empty value is accepted as "no handle".
            EXPECT_TRUE (handle.isUndefined() || handle.isVoid()) << c.call;
            continue;
        }

        auto* api = dynamic_cast<ApiClass*> (handle.getObject());
        ASSERT_NE (api, nullptr) << c.call;
        EXPECT_EQ (api->getObjectName().toString(), c.typeName) << c.call;

        if (c.id != nullptr)
        {
            // Comparing the id shows that the handle is bound to the requested module and not
            // merely to one of the right kind.
            EXPECT_EQ (dynamic_cast<ScriptingObjects::ProcessorHandle*> (api)->getModule()->getId(), c.id) << c.call;
        }
    }
}

TEST (ScriptBuilder, SetAttributesSetsTheNamedParameters)
{
    ScriptInstrument s;
    const auto r = s.compile (R"(
        const var b = Synth.createBuilder();
        const var fx = b.create ("SimpleGain", "Gain", 0, 3);
        b.setAttributes (fx, { "Gain": -12.0, "NoSuchParameter": 5 });
    )");

    // The unknown "NoSuchParameter" must neither fail the compile nor keep "Gain" from being set.
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    auto* gain = findModule (s, "Gain");
    ASSERT_NE (gain, nullptr);
    EXPECT_FLOAT_EQ (gain->getAttribute (GainEffect::Gain), -12.0f);
}

TEST (ScriptBuilder, TypeConstantsListEveryTypeOfEachFamily)
{
    ScriptInstrument s;
    ASSERT_TRUE (s.compile ("const var b = Synth.createBuilder();").wasOk());

    // The constants are plain strings equal to the type ids, which is why other tests can pass
    // "SimpleGain" directly.
    EXPECT_EQ (s.evaluate ("b.SoundGenerators.SineSynth").toString(), "SineSynth");
    EXPECT_EQ (s.evaluate ("b.SoundGenerators.StreamingSampler").toString(), "StreamingSampler");
    EXPECT_EQ (s.evaluate ("b.Modulators.LFO").toString(), "LFO");
    EXPECT_EQ (s.evaluate ("b.Modulators.AHDSR").toString(), "AHDSR");
    EXPECT_EQ (s.evaluate ("b.Effects.SimpleGain").toString(), "SimpleGain");
    EXPECT_EQ (s.evaluate ("b.MidiProcessors.Transposer").toString(), "Transposer");
    // LFO is a modulator type, so the effects family must not list it.
    EXPECT_TRUE (s.evaluate ("b.Effects.LFO").isUndefined() || s.evaluate ("b.Effects.LFO").isVoid());
    EXPECT_EQ (builderOf (s)->getObjectName().toString(), "Builder");
}

// Counts the "processors added" events sent for one chosen processor. mainChain has to be set
// before events arrive: events for other processors, or of other kinds, are ignored.
struct ChangeCounter  : public MainController::ProcessorChangeHandler::Listener
{
    void onProcessorChange (Processor* p, int eventType) override
    {
        if (p == mainChain && eventType == MainController::ProcessorChangeHandler::ProcessorsAdded)
            ++count;
    }

    Processor* mainChain = nullptr;
    int count = 0;
};

/** Counts the rebuild notifications of the processor it listens to. */
struct RebuildCounter  : public Processor::DeleteListener
{
    void processorDeleted (Processor*) override     {}
    // The flag is ignored, so each call adds one whatever it says.
    void childListChanged (bool) override           { ++count; }

    int count = 0;
};

TEST (ScriptBuilder, FlushPostsItsNotificationOnce)
{
    ScriptInstrument s;
    ASSERT_TRUE (s.compile (R"(
        const var b = Synth.createBuilder();
        b.create ("SimpleGain", "Gain", 0, 3);
    )").wasOk());

    // Drain what the creation itself posted.
    testing::runMessageLoopUntil ([] { return false; }, 50);

    // Both listeners are registered after the drain, so the notifications from creating "Gain"
    // can't be counted as the flush's own.
    ChangeCounter counter;
    counter.mainChain = s.instrument.getMainSynthChain();
    s.instrument.getProcessorChangeHandler().addProcessorChangeListener (&counter);

    // The module tree's views rebuild from the main chain's own notification.
    RebuildCounter rebuilds;
    s.instrument.getMainSynthChain()->addDeleteListener (&rebuilds);

    // The second call must find the builder already flushed and post nothing, or the counts below
    // would reach 2.
    s.evaluate ("b.flush()");
    s.evaluate ("b.flush()");
    // Checked before the message loop runs again: the flag is set by the call itself and doesn't
    // wait for the notification to be delivered.
    EXPECT_TRUE (builderOf (s)->isFlushed());
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return counter.count > 0; }, 5000));
    // The condition is never true, so the loop runs for the full 100 ms. That gives a duplicate
    // notification time to arrive before the count is compared.
    testing::runMessageLoopUntil ([] { return false; }, 100);
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (rebuilds.count, 1);

    // The counters live on the stack and are registered by address, so they have to be removed
    // before this scope ends.
    s.instrument.getMainSynthChain()->removeDeleteListener (&rebuilds);
    s.instrument.getProcessorChangeHandler().removeProcessorChangeListener (&counter);
}

//==============================================================================
TEST (ScriptBuilderHelpers, NewModulesAreNumberedAndEnvelopedByWhereTheyGo)
{
    ScriptInstrument s;
    ASSERT_TRUE (s.compile ("").wasOk());
    auto* chain = s.instrument.getMainSynthChain();

    // The helper takes no id and picks one itself. Two modules of the same type must therefore
    // come out with different ids, or a search by id couldn't tell them apart.
    auto* first = BuilderHelpers::createModule (chain, "SimpleGain", 3);
    auto* second = BuilderHelpers::createModule (chain, "SimpleGain", 3);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first->getId(), second->getId());

    // A sound generator in the effect chain, a chain index that doesn't exist and a null parent
    // each give null.
    EXPECT_EQ (BuilderHelpers::createModule (chain, "SineSynth", 3), nullptr);
    EXPECT_EQ (BuilderHelpers::createModule (chain, "SimpleGain", -7), nullptr);
    EXPECT_EQ (BuilderHelpers::createModule (nullptr, "SimpleGain", 3), nullptr);

    auto* group = dynamic_cast<ModulatorSynth*> (BuilderHelpers::createModule (chain, "SynthGroup", -1));
    ASSERT_NE (group, nullptr);
    auto* inGroup = dynamic_cast<ModulatorSynth*> (BuilderHelpers::createModule (group, "SineSynth", -1));
    auto* inChain = dynamic_cast<ModulatorSynth*> (BuilderHelpers::createModule (chain, "SineSynth", -1));
    ASSERT_NE (inGroup, nullptr);
    ASSERT_NE (inChain, nullptr);
    // The same type is built differently by parent: inside a synth group the gain chain stays
    // empty, while inside the main chain it starts with one module, the envelope.
    EXPECT_EQ (inGroup->getGainChain()->getHandler()->getNumProcessors(), 0);
    EXPECT_EQ (inChain->getGainChain()->getHandler()->getNumProcessors(), 1);
}

//==============================================================================
TEST (ScriptBuilderConcurrency, ATreeBuiltWhileTheAudioRendersEndsUpComplete)
{
    ScriptInstrument s;
    ASSERT_TRUE (s.compile ("").wasOk());

    // Both values are shared between the test thread and the render thread, so they are atomic.
    std::atomic<bool> stop { false };
    std::atomic<int> blocksRendered { 0 };

    // From here until join() the test uses EXPECT and not ASSERT. A failed ASSERT returns from the
    // test at once, and destroying a thread that is still joinable terminates the program.
    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, ScriptInstrument::blockSize);

        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            // Each block starts one note between 48 and 71 and ends the one started twelve blocks
            // earlier, so several voices keep sounding while the tree changes. Block 12, for
            // example, starts 60 and ends 48, which block 0 started.
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, 0.8f), i % 64);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (i + 12) % 24), 100 + i % 64);
            s.instrument.processBlock (buffer, midi);
            blocksRendered.fetch_add (1);
        }
    });

    // Waits until rendering is under way, so that the compile below really overlaps with it.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > 10; }, 10000));

    // Each round adds three modules, so g takes the indices 1, 4, 7, 10, 13 and 16. It is read
    // from create rather than computed. The last line clears the effect chain of "Voice0", which
    // removes "Gain0" alone.
    const auto r = s.script->compile (R"(
        const var b = Synth.createBuilder();
        var g = 0;

        for (i = 0; i < 6; i++)
        {
            g = b.create ("SineSynth", "Voice" + i, 0, -1);
            b.create ("LFO", "Lfo" + i, g, 2);
            b.create ("SimpleGain", "Gain" + i, g, 3);
        }

        b.clearChildren (b.getExisting ("Voice0"), 3);
    )");

    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();

    // Lets more than 20 further blocks render on the finished tree, so that a stale pointer in the
    // audio path has a chance to show up.
    const auto before = blocksRendered.load();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > before + 20; }, 10000));

    // The render thread has to be stopped and joined before the tree is inspected, and before the
    // instrument it uses is destroyed.
    stop.store (true);
    audio.join();

    // Seven is the six new voices plus the "Sine" that the instrument starts with.
    EXPECT_EQ (s.instrument.getMainSynthChain()->getHandler()->getNumProcessors(), 7);
    EXPECT_EQ (findModule (s, "Gain0"), nullptr);
    EXPECT_NE (findModule (s, "Gain5"), nullptr);
    EXPECT_NE (findModule (s, "Lfo3"), nullptr);
    EXPECT_EQ (s.script->firstError, "");
}

} // namespace script_builder_tests
} // namespace orvo

namespace orvo
{
namespace script_builder_tests
{

TEST (ScriptBuilderConcurrency, ClearWhileTheAudioRendersLeavesOtherScriptsWithHandlesThatReportTheModuleGone)
{
    ScriptInstrument s;
    ASSERT_TRUE (s.compile (R"(
        const var b = Synth.createBuilder();
        b.create ("SimpleGain", "Master Gain", 0, 3);
        b.create ("SineSynth", "Other Sine", 0, -1);
        b.create ("LFO", "Master LFO", 0, 1);
    )").wasOk());

    // A second script beside the first one holds handles on modules that clear() deletes and
    // uses them in every note-on while the audio renders.
    auto* other = new testing::ScriptMidiTestProcessor (&s.instrument, "Other");
    // The second script goes into the same MIDI chain as the first, so it sits inside "Sine",
    // which clear() keeps because that synth holds the running script.
    other->setOwnerSynth (s.sine);
    s.sine->getMidiProcessorChain()->getHandler()->add (other, nullptr);

    // This script has its own builder with its own list, so it finds the first script's modules by
    // id. The handles are fetched once in onInit and used in the note callback, which is how they
    // come to outlive their modules. The counter calls shows afterwards that the callback really
    // got through its handle calls.
    ASSERT_TRUE (other->compile (R"(
        const var b = Synth.createBuilder();
        const var gain = b.get (b.getExisting ("Master Gain"), "Effect");
        const var lfo = b.get (b.getExisting ("Master LFO"), "Modulator");
        const var sine = b.get (b.getExisting ("Other Sine"), "ChildSynth");
        reg calls = 0;

        function onNoteOn()
        {
            gain.setAttribute (0, -3.0);
            lfo.setAttribute (0, 2.0);
            sine.setAttribute (0, 0.5);
            calls += gain.getAttribute (0) < 1.0 ? 1 : 0;
        }
    )").wasOk());

    std::atomic<bool> stop { false };
    std::atomic<int> blocksRendered { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, ScriptInstrument::blockSize);

        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, 0.8f), i % 64);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (i + 12) % 24), 100 + i % 64);
            s.instrument.processBlock (buffer, midi);
            blocksRendered.fetch_add (1);
        }
    });

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > 10; }, 10000));

    // Here b is still the builder declared by the first compile. The call goes through compile()
    // and not evaluate(), so it runs as init code while the other script's callback keeps using
    // its handles on the render thread.
    const auto r = s.script->compile ("b.clear();");

    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();

    const auto before = blocksRendered.load();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > before + 20; }, 10000));

    stop.store (true);
    audio.join();

    EXPECT_EQ (findModule (s, "Master Gain"), nullptr);
    EXPECT_EQ (findModule (s, "Other Sine"), nullptr);
    EXPECT_EQ (findModule (s, "Master LFO"), nullptr);
    // The second script is a module too, and must survive the clear along with the synth around
    // it.
    EXPECT_EQ (findModule (s, "Other"), other);

    // Off the audio thread the handles say that their modules are gone.
    other->getEngine().evaluate ("gain.setAttribute (0, -6.0)");
    // The call just above comes first because it makes the handle write the report that is read
    // below.
    auto* gainHandle = dynamic_cast<ScriptingObjects::ProcessorHandle*> (other->getEngine().evaluate ("gain").getObject());
    ASSERT_NE (gainHandle, nullptr);
    EXPECT_EQ (gainHandle->getModule(), nullptr);
    EXPECT_TRUE (gainHandle->getLastReport().endsWith ("does not exist.")) << gainHandle->getLastReport();
    EXPECT_GT ((int) other->getEngine().evaluate ("calls"), 0);
    // Using a handle whose module is gone is reported through the handle and must not raise a
    // script error, not even inside a note callback.
    EXPECT_EQ (other->firstError, "");
    EXPECT_EQ (s.script->firstError, "");
}

} // namespace script_builder_tests
} // namespace orvo

namespace orvo
{
namespace script_builder_tests
{

TEST (ScriptBuilder, ModulesDeletedElsewhereBeforeTheFlushAreSkippedByEveryCall)
{
    ScriptInstrument s;
    ASSERT_TRUE (s.compile (R"(
        const var b = Synth.createBuilder();
        const var synth = b.create ("SineSynth", "Doomed", 0, -1);
        const var fx = b.create ("SimpleGain", "Doomed Gain", synth, 3);
    )").wasOk());

    auto* doomed = findModule (s, "Doomed");
    ASSERT_NE (doomed, nullptr);

    // Something other than the builder deletes the sound generator, and the effect with it.
    s.instrument.getMainSynthChain()->getHandler()->remove (doomed, true);
    // Removing the synth has to take its effect along, so that indices 1 and 2 both refer to
    // deleted modules from here on.
    ASSERT_EQ (findModule (s, "Doomed Gain"), nullptr);

    auto* builder = builderOf (s);
    // The builder still lists both entries but was never told about the deletion, so it has to
    // notice by itself that the modules are gone and give null.
    EXPECT_EQ (builder->getModule (1), nullptr);
    EXPECT_EQ (builder->getModule (2), nullptr);

    EXPECT_TRUE (s.evaluate ("b.get (fx, \"Effect\")").isUndefined() || s.evaluate ("b.get (fx, \"Effect\")").isVoid());
    // Neither call has a result to check. They must return without touching the deleted modules,
    // and the firstError check at the end shows that they raised no script error.
    s.evaluate ("b.setAttributes (fx, { \"Gain\": -6.0 })");
    s.evaluate ("b.connectToScript (synth, \"Child.js\")");

    s.evaluate ("b.clearChildren (synth, 3)");
    // A deleted parent gets the same report as an index that was never handed out. The 1 is the
    // value of synth, the first module created.
    EXPECT_EQ (builder->getLastErrorReport(), "Can't find parent module with index 1");

    // The listed entry is gone and the tree no longer holds the id.
    EXPECT_EQ (s.evaluate ("b.getExisting (\"Doomed\")"), juce::var (-1));

    // The flush must still notify the main chain although the list holds entries for deleted
    // modules.
    ChangeCounter counter;
    counter.mainChain = s.instrument.getMainSynthChain();
    s.instrument.getProcessorChangeHandler().addProcessorChangeListener (&counter);
    s.evaluate ("b.flush()");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return counter.count > 0; }, 5000));
    s.instrument.getProcessorChangeHandler().removeProcessorChangeListener (&counter);

    EXPECT_EQ (s.script->firstError, "");
}

} // namespace script_builder_tests
} // namespace orvo
