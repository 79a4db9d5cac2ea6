/*
 * Plays note-ons through a small sampler instrument whose script calls the complex group manager
 * handle inside onNoteOn, and checks that the audio thread neither allocates, frees nor waits for
 * a lock meanwhile. Each row holds a piece of script and the report expected from the handle. The
 * render function builds a new instrument for the row, compiles the script around that piece,
 * plays warm-up blocks and then watched ones, and returns the problems as text. An empty string is
 * therefore a pass, and the tests compare against it.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/sampler/ComplexGroupManager.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/objects/ScriptingComplexGroupManager.h"
#include "tests/engine/sampler/streaming/StreamingFixtures.h"
#include "tests/realtime/support/NotesUnderWatch.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/scripting/api/ScriptMidiTestProcessor.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{
namespace group_manager_object_realtime
{

using testing::RealtimeWatch;

/** A sampler whose group manager has a custom layer "Articulation" (a, b, c: bits 0-1) and an
    ignorable custom layer "Mic" (x, y: bits 2-3, ignore bit 4), one sound per articulation on
    every key, and a script processor in its MIDI chain.
*/
struct GroupManagerInstrument
{
    GroupManagerInstrument()
    {
        registerModuleTypes();
        testing::registerTestFormats (soundPool.getFormatManager());
        folder.createDirectory();

        sampler = new ModulatorSampler (&instrument, "Sampler", 16);
        instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);
        sampler->ensureDefaultEnvelope();

        // One mask per sound, with token values counted from 1. Sound 0 is 1 | 4 = 5, so
        // articulation a with mic x. Sound 1 is 2 | 8 = 10, so b with y. Sound 2 is 3 | 16 = 19,
        // so c with the mic bits left at 0 and the ignore bit set.
        const juce::int64 bitmasks[] = { 1 | (1 << 2), 2 | (2 << 2), 3 | (1 << 4) };

        for (int i = 0; i < 3; ++i)
        {
            const auto file = testing::writeSampleFile (folder, { "wav", 2, 16 }, testing::createTestSignal (2, 44100), "s" + juce::String (i));
            StreamingSamplerSound::Ptr mic (new StreamingSamplerSound (file.getFullPathName(), soundPool));
            mic->checkFileReference();
            mic->setPreloadSize (-1);

            ModulatorSamplerSound::MicSounds mics;
            mics.add (mic);

            // Both ranges run from 0 to 127, so every note played here matches all three sounds
            // and only the group bits tell them apart.
            auto tree = ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1);
            tree.setProperty (SampleIds::RRGroup, bitmasks[i], nullptr);
            sampler->addSamplerSound (new ModulatorSamplerSound (tree, nullptr, mics));
        }

        // The sounds already carry their group bits here; the layers that give those bits a
        // meaning are added below.
        sampler->enableGroupManager (true);
        auto& gm = *sampler->getGroupManager();

        {
            // Lives until the closing brace, so it spans both appended layers and is gone before
            // the script processor is created.
            ComplexGroupManager::ScopedUpdateDelayer sud (gm);

            juce::ValueTree articulation ("Layer");
            articulation.setProperty ("type", "Custom", nullptr);
            articulation.setProperty ("id", "Articulation", nullptr);
            articulation.setProperty ("tokens", "a,b,c", nullptr);
            // Appended only once its properties are set, because a ValueTree tells its listeners
            // about a new child at once. The order of the two appends also fixes the indexes used
            // by the scripts: Articulation is layer 0 and Mic is layer 1.
            gm.getLayerData().appendChild (articulation, nullptr);

            juce::ValueTree micLayer ("Layer");
            micLayer.setProperty ("type", "Custom", nullptr);
            micLayer.setProperty ("id", "Mic", nullptr);
            micLayer.setProperty ("tokens", "x,y", nullptr);
            micLayer.setProperty ("ignorable", true, nullptr);
            gm.getLayerData().appendChild (micLayer, nullptr);
        }

        script = new testing::ScriptMidiTestProcessor (&instrument, "Script");
        script->setOwnerSynth (sampler);
        sampler->getMidiProcessorChain()->getHandler()->add (script, nullptr);
    }

    // The body runs before any member is destroyed, so the sampler leaves the chain while the
    // instrument and the sound pool still exist, and the sample files are deleted only after that.
    ~GroupManagerInstrument()
    {
        instrument.getMainSynthChain()->getHandler()->remove (sampler, true);
        folder.deleteRecursively();
    }

    juce::File folder { juce::File::createTempFile ("groupmanagerobject") };
    // Declared before the instrument and so destroyed after it, since the sounds are built with a
    // reference to this pool.
    StreamingSamplerSoundPool soundPool;
    testing::TestInstrumentProcessor instrument;
    // This pointer and the next are filled in by the constructor and handed to processor chains
    // there; nothing here deletes them directly.
    ModulatorSampler* sampler = nullptr;
    testing::ScriptMidiTestProcessor* script = nullptr;
};

/** One call of the handle made from onNoteOn, after the first note-ons have warmed up. */
struct MidiCallbackRow
{
    const char* name;
    // Pasted into onNoteOn in place of BODY. It can use the locals id and n (the note number) and
    // the script's props, nanValue and result.
    const char* onNoteOnBody;
    const char* lastReport = "";      // what the handle reported last, from the audio thread
};

/** Renders note-ons whose callback makes the row's call; what the audio thread did. */
juce::String renderRowInMidiCallbacks (const MidiCallbackRow& row, int blockSize = 512)
{
    // A new instrument for each call keeps active groups, volumes and the last report of one row
    // out of the next.
    GroupManagerInstrument s;

    // The first four calls return early, so the row's code first runs on the fifth note-on. Gain
    // tracking is enabled for layer 0, group 0 only and a note map is created for layer 0 only,
    // which is why rows asking about layer 1 expect a report. The start callback is registered
    // once by layer name and once by index.
    const auto code = juce::String (R"(
        const var gm = Sampler.getComplexGroupManager();
        gm.createNoteMap (0);
        gm.setEnableGainTracking (0, 0, true);
        const var props = [1, 255];
        const var nanValue = Math.sqrt (-1);
        reg calls = 0;
        reg result = 0;
        reg starts = 0;

        inline function onStart (g) { starts = starts + 1; result = g; }
        inline function keep (g) { }
        gm.registerGroupStartCallback ("Articulation", onStart);
        gm.registerGroupStartCallback (1, onStart);

        function onNoteOn()
        {
            calls = calls + 1;

            if (calls <= 4)
                return;

            local id = Message.getEventId();
            local n = Message.getNoteNumber();
            BODY
        }
    )").replace ("BODY", row.onNoteOnBody);

    const auto r = s.script->compile (code);

    // The error text is not empty, so a script that fails to compile fails the row without
    // rendering.
    if (r.failed())
        return r.getErrorMessage();

    s.instrument.prepareToPlay (44100.0, blockSize);

    constexpr int numBlocks = 48;
    // 16 warm-up blocks plus 48 watched ones. A note starts in every fourth block, so blocks 0, 4,
    // 8 and 12 use up the four calls that return early, and the fifth note-on falls in block 16,
    // the first one watched.
    std::vector<juce::MidiBuffer> blocks ((size_t) (numBlocks + 16));

    for (int i = 0; i < numBlocks + 16; ++i)
    {
        // The notes cycle through 60 to 64, so n % 3 and n % 2 reach every group of their layers.
        // The position is capped to stay inside the block: 32 at block size 512, but 15 at block
        // size 16.
        if (i % 4 == 0)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, 60 + (i / 4) % 5, 0.8f), juce::jmin (32, blockSize - 1));
        else if (i % 4 == 2)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, 60 + (i / 4) % 5), juce::jmin (16, blockSize - 1));

        // Reserves room beforehand, so that adding events to the buffer during rendering does not
        // have to grow it on the audio thread.
        blocks[(size_t) i].ensureSize (1024);
    }

    const auto counts = testing::playUnderWatchAfter (16, s.instrument, blocks, blockSize);

    // The engine's message-thread checks take a blocking lock they never wait for.
    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    juce::String result;

    if (counts.allocations != 0 || counts.deallocations != 0 || counts.lockWaits != 0 || problems.isNotEmpty())
        result << counts.toString() << "\n" << problems;

    // Guards against an empty pass: with four calls or fewer the row's code never ran, and clean
    // counts would say nothing about it.
    if ((int) s.script->getEngine().evaluate ("calls") <= 4)
        result << "no watched note-on made the call\n";

    if ((int) s.script->getEngine().evaluate ("starts") == 0)
        result << "no group start reached the callback\n";

    if (s.script->firstError.isNotEmpty())
        result << "script error: " << s.script->firstError;

    // Gives null both when gm holds no object and when it holds one of another type; either is
    // reported as a missing handle.
    auto* handle = dynamic_cast<ScriptingObjects::ScriptingComplexGroupManager*> (s.script->getEngine().evaluate ("gm").getObject());

    // Only the latest report is compared, and it must match exactly. A row that expects none fails
    // on an unexpected one too.
    if (handle == nullptr)
        result << "no handle\n";
    else if (handle->getLastReport() != row.lastReport)
        result << "last report: " << handle->getLastReport() << "\n";

    return result;
}

TEST (ComplexGroupManagerObjectRealtime, EveryHandleCallInMidiCallbacksNeitherAllocatesNorBlocks)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // The empty first row measures the start callbacks alone. Where a row provokes two reports,
    // the later one is expected: getLayerIndex ("Nope") is followed by getLayerIndex (2.5), so the
    // text names 2.5. The rows for outside indexes and for refused calls expect no report and no
    // script error.
    const MidiCallbackRow rows[] =
    {
        { "group start callbacks only",   "" },
        { "setActiveGroup",               "gm.setActiveGroup (0, n % 3); gm.setActiveGroup (1, n % 2);" },
        { "setActiveGroup refused",       "gm.setActiveGroup (0, 255); gm.setActiveGroup (0, -1);", "cannot use IgnoreFlag here" },
        { "group events",                 "gm.delayGroupEvent (0, n % 3, 64); gm.addGroupEventStartOffset (0, 1, 100);"
                                          " gm.fadeInGroupEvent (0, 2, 20, -6); gm.fadeInGroupEvent (1, 0, 20, -100);"
                                          " gm.setFixedGroupEventLength (0, 0, 20000); gm.delayGroupEvent (0, -1, 32);" },
        { "group events outside",         "gm.delayGroupEvent (7, 0, 64); gm.fadeInGroupEvent (300, 0, 10, 0);" },
        { "fadeOutGroupEvent",            "gm.fadeOutGroupEvent (0, (n + 1) % 3, 10); gm.fadeOutGroupEvent (1, -1, 0);" },
        { "setGroupVolume",               "gm.setGroupVolume (0, n % 3, 0.5); gm.setGroupVolume (1, 0, 2.0);" },
        { "getCurrentPeak",               "result = gm.getCurrentPeak (0, 0, id);" },
        { "getCurrentPeak reported",      "result = gm.getCurrentPeak (1, 1, id);",
                                          "You must call setEnableGainTracking with a matching layer & group index" },
        { "note maps",                    "result = gm.isNoteNumberMapped (0, n); result = gm.isNoteNumberMapped (1, n);",
                                          "You need to call createNoteMap() with the given layer index before using this method" },
        { "layer queries",                "result = gm.getNumGroupsInLayer (0) + gm.getLayerIndex (1) + gm.getLayerIndex (\"Mic\");" },
        { "layer queries reported",       "result = gm.getLayerIndex (\"Nope\"); result = gm.getLayerIndex (2.5);", "Illegal layer index 2.5" },
        { "layer index reported",         "result = gm.getLayerIndex (n - n + 164);", "Illegal layer index 164" },
        { "calls refused in callbacks",   "result = gm.getLayerProperty (0, \"tokens\"); gm.setLayerProperty (0, \"matrixString\", props);"
                                          " gm.createNoteMap (1); gm.setEnableGainTracking (1, 0, true);"
                                          " gm.registerGroupStartCallback (0, keep); result = Sampler.getComplexGroupManager();" },
    };

    // EXPECT rather than ASSERT, so a failing row does not keep the later ones from running.
    for (const auto& row : rows)
        EXPECT_EQ (renderRowInMidiCallbacks (row), "") << row.name;
}

TEST (ComplexGroupManagerObjectRealtime, HandleCallsStayRealtimeAtOtherBlockSizesAndWithOddValues)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // In the not-a-number row getCurrentPeak comes last, so its report is the one compared. The
    // huge values must pass without leaving any report.
    const MidiCallbackRow rows[] =
    {
        { "group events",      "gm.delayGroupEvent (0, n % 3, 700); gm.addGroupEventStartOffset (0, 1, 100);"
                               " gm.fadeInGroupEvent (0, 2, 20, -6); gm.setFixedGroupEventLength (0, 0, 20000);"
                               " gm.fadeOutGroupEvent (0, (n + 1) % 3, 10); gm.setActiveGroup (0, n % 3);" },
        { "not-a-number",      "gm.delayGroupEvent (0, 1, nanValue); gm.fadeInGroupEvent (0, 2, nanValue, nanValue);"
                               " gm.setGroupVolume (0, 0, nanValue); gm.fadeOutGroupEvent (0, 0, nanValue);"
                               " gm.setActiveGroup (nanValue, nanValue); result = gm.getCurrentPeak (nanValue, nanValue, id);",
                               "You must call setEnableGainTracking with a matching layer & group index" },
        { "huge values",       "gm.delayGroupEvent (0, 1, 1.0e12); gm.addGroupEventStartOffset (0, 0, -1.0e12);"
                               " gm.setActiveGroup (1.0e12, 3); gm.fadeOutGroupEvent (-1.0e12, 0, 1.0e12);" },
        { "object constant",   "result = gm.IgnoreFlag;" },
    };

    // The number of blocks stays the same, so the watched stretch varies with the size: 48 x 16 =
    // 768 samples at the smallest and 48 x 2048 = 98304 at the largest.
    for (const int blockSize : { 16, 64, 2048 })
        for (const auto& row : rows)
            EXPECT_EQ (renderRowInMidiCallbacks (row, blockSize), "") << row.name << " at " << blockSize;
}

TEST (ComplexGroupManagerObjectRealtime, TheFirstReadOfAnObjectConstantInAMidiCallbackNeitherAllocatesNorBlocks)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // The warm-up calls return before reaching this code, so the constant is read for the first
    // time inside a watched block.
    const MidiCallbackRow row { "object constant", "result = gm.IgnoreFlag;" };
    EXPECT_EQ (renderRowInMidiCallbacks (row), "");
}

} // namespace group_manager_object_realtime
} // namespace orvo
