/*
 * Tests handles where threads meet, and handles made in C++ instead of by a script. Some tests
 * render one note on a thread of its own, or use an owner whose onInit state the test sets, to see
 * which calls are refused. The last three keep a second thread rendering notes while the message
 * thread removes, replaces or restores modules. Two atomics link the threads there: a block
 * counter shows that rendering goes on, and a stop flag ends the loop so that the thread can be
 * joined before the final checks.
 */
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/HotswappableProcessor.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/processors/synths/group/ModulatorSynthGroup.h"
#include "scripting/objects/ScriptingSlotFX.h"
#include "scripting/objects/ScriptingSynth.h"
#include "tests/scripting/api/ScriptInstrument.h"
#include "tests/support/MessageLoop.h"

#include <atomic>
#include <thread>

namespace orvo
{
namespace processor_handle_thread_tests
{

using testing::ScriptInstrument;
using ScriptingObjects::ProcessorHandle;

// Borrows the pointer from the var; a handle that no script variable refers to lives only as long
// as the var it came in.
ProcessorHandle* handleOf (const juce::var& v)
{
    return dynamic_cast<ProcessorHandle*> (v.getObject());
}

juce::MidiBuffer noteOn (int note)
{
    juce::MidiBuffer m;
    m.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
    return m;
}

/** Renders a note-on on a thread of its own, which the engine takes for an audio thread (the
    message thread never is one).
*/
void renderNoteOnAudioThread (ScriptInstrument& s)
{
    // The join makes the call synchronous, so the script's variables and errors can be read right
    // after it without another thread changing them.
    std::thread audio ([&s] { s.render (noteOn (60), ScriptInstrument::blockSize); });
    audio.join();
}

TEST (ProcessorHandleAudioThread, ModulesAreNeitherAddedNorRemovedFromAMidiCallback)
{
    struct Case { const char* onNoteOn; const char* error; };

    // The addition is refused by giving a handle without a module, so its row names no error and
    // depends on the counts below. The removals leave an error on the script.
    const Case cases[] = {
        { "late = Synth.addEffect ('SimpleGain', 'Late', -1);",  "" },
        { "late = Synth.removeEffect (fx);",                     "Effects can't be removed from the audio thread!" },
        { "late = Synth.removeModulator (lfo);",                 "Effects can't be removed from the audio thread!" },
    };

    for (const auto& c : cases)
    {
        ScriptInstrument s;
        // The case's statement becomes the body of onNoteOn, so the modules are set up on the
        // test's thread in onInit and the statement alone runs on the rendering thread.
        ASSERT_TRUE (s.compile (juce::String (R"(
            const var fx = Synth.addEffect ("SimpleGain", "Gain", -1);
            const var lfo = Synth.addModulator (1, "LFO", "Lfo");
            reg late = 0;

            function onNoteOn()
            {
                )") + c.onNoteOn + "\n}").wasOk());

        renderNoteOnAudioThread (s);

        EXPECT_TRUE (s.script->firstError.contains (c.error)) << c.onNoteOn << ": " << s.script->firstError;
        // The effect chain must still hold just Gain, and the gain chain the default envelope plus
        // Lfo. A late addition would give 2 effects, a removal 0 effects or 1 modulator.
        EXPECT_EQ (s.sine->getEffectChain()->getHandler()->getNumProcessors(), 1) << c.onNoteOn;
        EXPECT_EQ (s.sine->getGainChain()->getHandler()->getNumProcessors(), 2) << c.onNoteOn;
    }

    // The refused addition gave an Effect handle on nothing.
    ScriptInstrument s;
    ASSERT_TRUE (s.compile (R"(
        reg late = 0;
        function onNoteOn() { late = Synth.addEffect ("SimpleGain", "Late", -1); }
    )").wasOk());
    renderNoteOnAudioThread (s);
    ASSERT_NE (handleOf (s.evaluate ("late")), nullptr);
    EXPECT_EQ (handleOf (s.evaluate ("late"))->getModule(), nullptr);
}

/** A script owner that claims to run its onInit, for handles made outside a compile. */
struct InitOwner  : public ScriptEngineOwner
{
    // The index lookup of a handle depends on this answer, so changing the flag between calls
    // moves the handles in and out of onInit without a compile.
    bool isInOnInit() const override    { return inInit; }
    bool inInit = true;
};

TEST (ProcessorHandleAudioThread, ChildSynthsOfAChainAreReachedByIndexOnlyDuringOnInit)
{
    ScriptInstrument s;
    InitOwner owner;
    auto* mainChain = dynamic_cast<ModulatorSynth*> (s.instrument.getMainSynthChain());
    ASSERT_NE (mainChain, nullptr);

    ScriptingObjects::ScriptingSynth chainHandle (&owner, mainChain);
    ScriptingObjects::ScriptingSynth sineHandle (&owner, s.sine);

    struct Case { ScriptingObjects::ScriptingSynth* handle; int index; bool inInit; const char* id; const char* report; };

    // The chain has one child, so index 0 finds Sine, while 1 is just past the end and -1 before
    // the start; both give a handle without a module and no report. Sine has no child generators.
    // In the last row index 0 would be valid, and only the flag turns it down, with a report.
    const Case cases[] = {
        { &chainHandle, 0,  true,  "Sine", "" },
        { &chainHandle, 1,  true,  "",     "" },
        { &chainHandle, -1, true,  "",     "" },
        { &sineHandle,  0,  true,  "",     "" },
        { &chainHandle, 0,  false, "",     "Call of getChildSynth() outside of onInit callback" },
    };

    for (const auto& c : cases)
    {
        owner.inInit = c.inInit;
        c.handle->reportObjectError ({});
        // No script variable holds this result, so child must stay in scope for as long as h is
        // used.
        const auto child = c.handle->getChildSynthByIndex (c.index);
        auto* h = handleOf (child);
        ASSERT_NE (h, nullptr);
        EXPECT_EQ (h->getObjectName().toString(), "ChildSynth");
        EXPECT_EQ (h->getId(), c.id) << c.index << " " << c.inInit;
        EXPECT_EQ (c.handle->getLastReport(), c.report) << c.index << " " << c.inInit;
    }
}

TEST (ProcessorHandleAudioThread, ChildSynthsOfASynthGroupAreReachedByIndex)
{
    ScriptInstrument s;
    InitOwner owner;

    auto* group = new ModulatorSynthGroup (&s.instrument, "Group", 4);
    s.instrument.getMainSynthChain()->getHandler()->add (group, nullptr);
    group->getHandler()->add (new SineSynth (&s.instrument, "First", 4), nullptr);
    group->getHandler()->add (new SineSynth (&s.instrument, "Second", 4), nullptr);
    // Both generators must be in the group before the indices mean anything: 0 and 1 follow the
    // order of the additions, and 2 is the first index past the end.
    ASSERT_EQ (group->getHandler()->getNumProcessors(), 2);

    ScriptingObjects::ScriptingSynth groupHandle (&owner, group);

    struct Case { int index; const char* id; };
    const Case cases[] = { { 0, "First" }, { 1, "Second" }, { 2, "" }, { -1, "" } };

    for (const auto& c : cases)
    {
        const auto child = groupHandle.getChildSynthByIndex (c.index);
        auto* h = handleOf (child);
        ASSERT_NE (h, nullptr) << c.index;
        EXPECT_EQ (h->getObjectName().toString(), "ChildSynth");
        EXPECT_EQ (h->getId(), c.id) << c.index;
    }

    EXPECT_EQ (groupHandle.getLastReport(), "");
}

TEST (ProcessorHandleAudioThread, ASlotLoadsSwapsAndClearsItsEffect)
{
    ScriptInstrument s;
    // The order matters: the slot module has to exist before getSlotFX looks it up, and the id,
    // the list and the current effect are read after SimpleGain is loaded. The last line then
    // passes an undefined name, which must leave that effect in place.
    const auto r = s.compile (R"(
        const var slotModule = Synth.addEffect ("SlotFX", "Slot", -1);
        const var slot = Synth.getSlotFX ("Slot");
        const var notASlot = Synth.getSlotFX ("Nowhere");
        const var loaded = slot.setEffect ("SimpleGain");
        const var loadedId = slot.getCurrentEffectId();
        const var list = slot.getModuleList();
        const var current = slot.getCurrentEffect();
        const var invalidName = slot.setEffect (undefined);
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto* slot = handleOf (s.evaluate ("slot"));
    ASSERT_NE (slot, nullptr);
    EXPECT_EQ (slot->getObjectName().toString(), "SlotFX");
    EXPECT_EQ (s.evaluate ("loadedId").toString(), "SimpleGain");
    EXPECT_EQ (handleOf (s.evaluate ("loaded"))->getObjectName().toString(), "Effect");
    EXPECT_NE (handleOf (s.evaluate ("loaded"))->getModule(), nullptr);
    EXPECT_EQ (handleOf (s.evaluate ("current"))->getModule(), handleOf (s.evaluate ("loaded"))->getModule());
    EXPECT_TRUE (s.evaluate ("list").isArray());
    EXPECT_TRUE (s.evaluate ("list").getArray()->contains ("SimpleGain"));

    // "undefined" is refused before the slot is asked, and the slot keeps its effect.
    EXPECT_EQ (handleOf (s.evaluate ("invalidName"))->getModule(), nullptr);
    EXPECT_EQ (s.evaluate ("slot.getCurrentEffectId()").toString(), "SimpleGain");

    struct Case { const char* call; juce::var result; const char* report; const char* reporter; };

    // The report lands on the handle the call was made on, not on its argument: a bad target is
    // reported on slot, a bad source on notASlot. 5 is no slot object at all, while notASlot is
    // one without a module, and the texts tell the two apart.
    const Case cases[] = {
        { "slot.swap (5)",            false, "Target Slot does not exist", "slot" },
        { "slot.swap (notASlot)",     false, "Target Slot is invalid",     "slot" },
        { "notASlot.swap (slot)",     false, "Source Slot is invalid",     "notASlot" },
        { "notASlot.getCurrentEffectId()", "", "",                         "" },
        { "typeof notASlot.getCurrentEffect()", "undefined", "",           "" },
        { "notASlot.getModuleList().length", 0, "",                        "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (s.evaluate (c.call), c.result) << c.call;

        if (*c.reporter != 0)
        {
            EXPECT_EQ (handleOf (s.evaluate (c.reporter))->getLastReport(), c.report) << c.call;
        }
    }

    ASSERT_TRUE (s.script->getEngine().execute ("slot.clear(); notASlot.clear();").wasOk());
    EXPECT_EQ (s.evaluate ("slot.getCurrentEffectId()").toString(), "No Effect");
    EXPECT_EQ (handleOf (s.evaluate ("notASlot"))->getLastReport(), "Invalid Slot");

    // A name the slot does not list empties it; the handle is on what the slot then holds.
    ASSERT_TRUE (s.script->getEngine().execute ("slot.setEffect ('SimpleGain');").wasOk());
    // The slot was cleared above; having SimpleGain in it again makes sure that the unknown name
    // is what empties it.
    ASSERT_EQ (s.evaluate ("slot.getCurrentEffectId()").toString(), "SimpleGain");
    const auto unknown = s.evaluate ("slot.setEffect ('NoSuchEffect')");
    EXPECT_EQ (s.evaluate ("slot.getCurrentEffectId()").toString(), "No Effect");
    ASSERT_NE (handleOf (unknown), nullptr);
    EXPECT_EQ (handleOf (unknown)->getObjectName().toString(), "Effect");

    auto* slotModule = dynamic_cast<HotswappableProcessor*> (handleOf (s.evaluate ("slot"))->getModule());
    ASSERT_NE (slotModule, nullptr);
    // Compared with whatever the slot holds now, so the check is right whether an emptied slot has
    // no effect object or a placeholder.
    EXPECT_EQ (handleOf (unknown)->getModule(), slotModule->getCurrentEffect());
}

TEST (ProcessorHandleConcurrency, HandlesUsedInNoteCallbacksSurviveTheRemovalOfTheirModule)
{
    ScriptInstrument s;
    // The callback writes and reads both handles on each note, so their use can overlap with the
    // removal. The modulo keeps sum bounded however many blocks are rendered.
    const auto r = s.compile (R"(
        const var fx = Synth.addEffect ("SimpleGain", "Gain", -1);
        const var lfo = Synth.addModulator (1, "LFO", "Lfo");
        reg sum = 0;

        function onNoteOn()
        {
            fx.setAttribute (0, -3);
            lfo.setIntensity (0.5);
            sum = (sum + fx.getAttribute (0) + lfo.getIntensity() + fx.isBypassed()) % 1000;
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    std::atomic<bool> stop { false };
    std::atomic<int> blocksRendered { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, ScriptInstrument::blockSize);

        // Each block starts one of 24 notes and ends the one started 12 blocks earlier, so held
        // notes do not pile up: block 12 plays 48 + 12 = 60 and releases 48 + 0 = 48, which block
        // 0 started.
        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, 0.8f), i % 64);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (i + 12) % 24), 100 + i % 64);
            s.instrument.processBlock (buffer, midi);
            blocksRendered.fetch_add (1);
        }
    });

    // Let the callbacks run on the handles before the modules go.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > 20; }, 10000));

    EXPECT_TRUE ((bool) s.evaluate ("Synth.removeEffect (fx)"));
    EXPECT_TRUE ((bool) s.evaluate ("Synth.removeModulator (lfo)"));

    // The references clear on this thread once the modules are deleted, after the loading
    // thread took them out of their chains: the chain is read only then, while the loading
    // thread may still be changing it before.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return handleOf (s.evaluate ("fx"))->getModule() == nullptr
                                                            && handleOf (s.evaluate ("lfo"))->getModule() == nullptr; }, 10000));
    EXPECT_EQ (s.sine->getEffectChain()->getHandler()->getNumProcessors(), 0);

    // More than twenty further blocks after the references cleared make the callbacks run on
    // handles without a module, not just on handles whose module is about to go.
    const auto before = blocksRendered.load();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > before + 20; }, 10000));

    stop.store (true);
    audio.join();

    EXPECT_EQ (s.script->firstError, "");
    // The callback last wrote -3, so 0 shows that the answer is the one for a missing module and
    // not a remembered value.
    EXPECT_EQ (s.evaluate ("fx.getAttribute (0)"), juce::var (0));
}

TEST (ProcessorHandleConcurrency, AnEffectHandleUsedInNoteCallbacksSurvivesTheSlotReplacingItsEffect)
{
    ScriptInstrument s;
    const auto r = s.compile (R"(
        const var slotModule = Synth.addEffect ("SlotFX", "Slot", -1);
        const var slot = Synth.getSlotFX ("Slot");
        slot.setEffect ("SimpleGain");
        const var loaded = slot.getCurrentEffect();
        reg sum = 0;

        function onNoteOn()
        {
            loaded.setAttribute (0, -3);
            loaded.setBypassed (false);
            sum = (sum + loaded.getAttribute (0) + loaded.isBypassed() + loaded.getCurrentLevel (true)) % 1000;
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    // If nothing had been loaded, the wait for null below would pass at once and prove nothing.
    ASSERT_NE (handleOf (s.evaluate ("loaded"))->getModule(), nullptr);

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

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > 20; }, 10000));

    // Each load puts a new effect in the slot; the one the handle points to goes first.
    for (int i = 0; i < 6; ++i)
    {
        // The slot starts with SimpleGain, so rounds 0, 2 and 4 load SimpleReverb and rounds 1, 3
        // and 5 load SimpleGain again. The effect behind loaded is replaced in round 0, and the
        // later SimpleGain is a new module that the handle must not pick up.
        s.evaluate (i % 2 == 0 ? "slot.setEffect ('SimpleReverb')" : "slot.setEffect ('SimpleGain')");
        testing::runMessageLoopFor (20);
    }

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return handleOf (s.evaluate ("loaded"))->getModule() == nullptr; }, 10000));

    const auto before = blocksRendered.load();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > before + 20; }, 10000));

    stop.store (true);
    audio.join();

    EXPECT_EQ (s.script->firstError, "");
    EXPECT_EQ (s.evaluate ("loaded.getAttribute (0)"), juce::var (0));
}

// A restore writes members that the callbacks read while they render (a synth's routing, a
// modulator's intensity) and rebuilds chains: with the audio running it must hold it off.
TEST (ProcessorHandleConcurrency, StatesRestoredWhileTheAudioRunsHoldItOff)
{
    ScriptInstrument s;
    // A separate generator is restored because the one that holds the calling script refuses it.
    // It lies beside the script's owner, so its handle is made in C++ and not by a lookup.
    auto* other = new SineSynth (&s.instrument, "Other", 8);
    other->ensureDefaultEnvelope();
    s.instrument.getMainSynthChain()->getHandler()->add (other, nullptr);

    const auto r = s.compile (R"(
        const var lfo = Synth.addModulator (1, "LFO", "Lfo");
        const var lfoState = lfo.exportState();
        reg notes = 0;
        function onNoteOn() { notes = notes + 1; }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    ScriptingObjects::ScriptingSynth synthHandle (s.script, other);
    const auto synthState = synthHandle.exportState();
    // An empty state would be refused by each restore, and the loop below would then test nothing.
    ASSERT_TRUE (synthState.isNotEmpty());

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

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > 20; }, 10000));

    for (int i = 0; i < 5; ++i)
    {
        // Both states go back into the modules they came from, so ids and settings stay as they
        // were and the test is about restoring alongside the rendering.
        synthHandle.restoreState (synthState);
        ASSERT_TRUE (s.script->getEngine().execute ("lfo.restoreState (lfoState);").wasOk());
        testing::runMessageLoopFor (20);
    }

    const auto before = blocksRendered.load();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > before + 20; }, 10000));

    stop.store (true);
    audio.join();

    EXPECT_EQ (synthHandle.getLastReport(), "");
    EXPECT_EQ (handleOf (s.evaluate ("lfo"))->getLastReport(), "");
    EXPECT_EQ (other->getId(), "Other");
    EXPECT_EQ (s.evaluate ("lfo.getId()").toString(), "Lfo");
    EXPECT_EQ (s.script->firstError, "");
}

} // namespace processor_handle_thread_tests
} // namespace orvo
