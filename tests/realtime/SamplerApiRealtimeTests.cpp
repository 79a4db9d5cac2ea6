/*
 * Checks that script calls to the Sampler API from MIDI callbacks neither allocate nor wait on the
 * audio thread. Both tests build a GroupedSamplerInstrument, compile a script into its MIDI chain,
 * call prepareToPlay and then render prepared MIDI blocks, watched once some warm-up blocks have
 * passed. The first test mixes the round-robin group calls in one long run. The second goes
 * through a table of calls, giving each a new instrument in renderRowInMidiCallbacks, which
 * answers with an empty string when it found nothing wrong.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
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
namespace
{

using testing::RealtimeWatch;

/** A sampler with one sound per group (1..4) whose MIDI chain runs a script processor. */
struct GroupedSamplerInstrument
{
    // Builds from the outside in: the sampler joins the instrument's synth chain, gets its sounds,
    // and only then takes the script into its own MIDI chain. The script is still empty here; a
    // test compiles its code and calls prepareToPlay afterwards.
    GroupedSamplerInstrument()
    {
        registerModuleTypes();
        // The formats are registered before any sound is made with this pool, because the sounds
        // below read a wav file.
        testing::registerTestFormats (soundPool.getFormatManager());
        folder.createDirectory();
        file = testing::writeSampleFile (folder, { "wav", 2, 16 }, testing::createTestSignal (2, 44100));

        sampler = new ModulatorSampler (&instrument, "Sampler", 16);
        instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

        // The four sounds share one file, root note 60 and the full 0..127 ranges, and differ only
        // in their group. Whatever note is played, each group has a sound for it, so the group
        // calls in the script have something to choose between.
        for (int g = 1; g <= 4; ++g)
        {
            StreamingSamplerSound::Ptr mic (new StreamingSamplerSound (file.getFullPathName(), soundPool));
            mic->checkFileReference();
            mic->setPreloadSize (-1);

            ModulatorSamplerSound::MicSounds mics;
            mics.add (mic);

            auto* sound = new ModulatorSamplerSound (ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, g), nullptr, mics);
            sound->setGroupValue (g, false);
            sampler->addSamplerSound (sound);
        }

        // Has to agree with the number of groups made above. With 4 groups the script's
        // setActiveGroup (9) is out of range, which the first test relies on for its error report.
        sampler->setAttribute (ModulatorSampler::RRGroupAmount, 4.0f, dispatch::DispatchType::ignore);

        script = new testing::ScriptMidiTestProcessor (&instrument, "Script");
        script->setOwnerSynth (sampler);
        sampler->getMidiProcessorChain()->getHandler()->add (script, nullptr);
    }

    ~GroupedSamplerInstrument()
    {
        // The sampler is taken out while the file its sounds were made from still exists; only
        // then is the folder deleted.
        instrument.getMainSynthChain()->getHandler()->remove (sampler, true);
        folder.deleteRecursively();
    }

    // createTempFile only makes up an unused name; the constructor creates the folder itself.
    juce::File folder { juce::File::createTempFile ("samplerrealtime") };
    juce::File file;
    // Declared before the instrument and therefore destroyed after it, since the sounds are made
    // with a reference to this pool.
    StreamingSamplerSoundPool soundPool;
    testing::TestInstrumentProcessor instrument;
    ModulatorSampler* sampler = nullptr;
    testing::ScriptMidiTestProcessor* script = nullptr;
};

} // namespace

TEST (SamplerApiRealtime, GroupCallsInMidiCallbacksNeitherAllocateNorBlock)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    GroupedSamplerInstrument s;

    // n is raised before it is tested, so the first note takes the n == 1 branch with groups 1 and
    // 3, the next ones n == 2 and n == 3, and the fourth n == 0. setActiveGroup (1 + n) then runs
    // through 2, 3, 4, 1, all of them valid, before the 9 that is refused. The remainder by 1000
    // keeps the sum small however many notes are played.
    const auto r = s.script->compile (R"(
        Sampler.enableRoundRobin (false);
        reg n = 0;
        reg sum = 0;
        const var groups = [1, 3];

        function onNoteOn()
        {
            n = (n + 1) % 4;
            local id = Message.getEventId();

            if (n == 0)
                Sampler.setActiveGroupForEventId (id, 2);
            else if (n == 1)
                Sampler.setMultiGroupIndexForEventId (id, groups, true);
            else if (n == 2)
                Sampler.setMultiGroupIndex (4, true);
            else
                Sampler.setMultiGroupIndex (-1, false);

            Sampler.setActiveGroup (1 + n);
            Sampler.setActiveGroup (9);                 // refused: its report is written in place
            Sampler.setRRGroupVolume (2, -6);
            Sampler.setRRGroupVolume (-1, -100);
            Sampler.setAllowReleaseStart (id, true);
            Sampler.isMicPositionPurged (0);
            Sampler.setTimestretchRatio (1.0);
            sum = (sum + Sampler.getActiveRRGroup() + Sampler.getActiveRRGroupForEventId (id)) % 1000;
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    s.instrument.prepareToPlay (44100.0, 512);

    constexpr int numBlocks = 400;
    std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

    // One note every four blocks: i = 4 starts note 49 at sample 32 and i = 6 ends the same note
    // at sample 16, as i / 4 is 1 for both. Each note therefore lasts two blocks less 16 samples,
    // and the pitches go round 48..71.
    for (int i = 0; i < numBlocks; ++i)
    {
        if (i % 4 == 0)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, 48 + (i / 4) % 24, 0.8f), 32);
        else if (i % 4 == 2)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, 48 + (i / 4) % 24), 16);

        // Reserves room in the buffer here, so that events added to it while rendering need not
        // allocate.
        blocks[(size_t) i].ensureSize (1024);
    }

    // The first blocks size what the engine keeps for later ones.
    const auto counts = testing::playUnderWatch (s.instrument, blocks, 512, { 16, 4 });

    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    // The text is checked as well as the counts, because a blocking lock taken without having to
    // wait is listed as a call site but leaves lockWaits at 0.
    EXPECT_EQ (problems, "");

    EXPECT_EQ (s.script->firstError, "");
    // 400 blocks hold 100 note-ons, so asking for more than 50 runs shows that the callback really
    // ran, with room to spare.
    EXPECT_GT (s.script->numCallbackRuns, numBlocks / 8);
    // The refused group is not a script error: firstError stays empty while the sampler keeps the
    // text of its report.
    EXPECT_EQ (s.script->getObjects().sampler->getLastErrorReport(), "9 is not a valid group index.");
}

namespace
{
    /** One Sampler call made from onNoteOn, after the first note-ons have warmed the engine up. */
    struct MidiCallbackRow
    {
        const char* name;
        const char* onNoteOnBody;
    };

    /** Renders note-ons whose callback makes the row's call; what the audio thread did. */
    juce::String renderRowInMidiCallbacks (const MidiCallbackRow& row)
    {
        // A new instrument for each row, since some calls clear the map, delete samples or change
        // settings that a later row would otherwise inherit.
        GroupedSamplerInstrument s;

        // The map lies next to the wav file, so the bare file name in its region is enough to find
        // it.
        const auto sfz = s.folder.getChildFile ("map.sfz");
        sfz.replaceWithText ("<region> sample=" + s.file.getFileName() + " lokey=60 hikey=60 pitch_keycenter=60\n");

        // The arrays, objects, paths and selections that the rows need are made while compiling,
        // so that the callback is not charged for building its own arguments. The rows refer to
        // them by name, so renaming one here means changing the table too. BODY is replaced last,
        // which keeps the row's own text from being searched for the two path markers.
        const auto code = juce::String (R"(
            Sampler.enableRoundRobin (false);
            const var sfzPath = "SFZPATH";
            const var wavPath = "WAVPATH";
            const var options = { "ReleaseFadeTime": 2000 };
            const var stretch = { "Mode": "Disabled" };
            const var none = [];
            Sampler.selectSounds (".*");
            const var samples = Sampler.createSelection (".*");
            const var first = samples[0];
            const var props = { "Pan": 10 };
            inline function keepAll (s) { return true; }
            first.getCustomProperties();
            reg calls = 0;
            reg result = 0;

            function onNoteOn()
            {
                calls = calls + 1;

                if (calls <= 4)
                    return;

                BODY
            }
        )").replace ("SFZPATH", sfz.getFullPathName())
                                     .replace ("WAVPATH", s.file.getFullPathName()).replace ("BODY", row.onNoteOnBody);

        const auto r = s.script->compile (code);

        if (r.failed())
            return r.getErrorMessage();

        s.instrument.prepareToPlay (44100.0, 512);

        // The 16 extra blocks are the warm-up. They hold note-ons at blocks 0, 4, 8 and 12, which
        // are the four that the script lets pass without making the call. The note-on at block 16
        // is the first one watched and raises calls to 5, so the row's call is first made under
        // the watch. Changing the warm-up length or the note spacing means changing the 4 in the
        // script and in the check below.
        constexpr int numBlocks = 48;
        std::vector<juce::MidiBuffer> blocks ((size_t) (numBlocks + 16));

        for (int i = 0; i < numBlocks + 16; ++i)
        {
            if (i % 4 == 0)
                blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 32);
            else if (i % 4 == 2)
                blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, 60), 16);

            blocks[(size_t) i].ensureSize (1024);
        }

        const auto counts = testing::playUnderWatchAfter (16, s.instrument, blocks, 512);

        // The engine's message-thread checks take a blocking lock they never wait for.
        const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        juce::String result;

        // Findings are added to one string instead of returning at the first, so a failing row
        // shows its allocations, a call that was never made and a script error together.
        if (counts.allocations != 0 || counts.deallocations != 0 || counts.lockWaits != 0 || problems.isNotEmpty())
            result << counts.toString() << "\n" << problems;

        // The watched note-ons made the call (the voice kill of a clear skips some blocks).
        if ((int) s.script->getEngine().evaluate ("calls") <= 4)
            result << "no watched note-on made the call\n";

        if (s.script->firstError.isNotEmpty())
            result << "script error: " << s.script->firstError;

        return result;
    }
}

TEST (SamplerApiRealtime, EverySamplerCallInMidiCallbacksNeitherAllocatesNorBlocks)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // The first text only labels a failure; the second is pasted into onNoteOn as it stands. The
    // sampler has four sounds, so the indexes 7 and 9 in the row for properties outside lie beyond
    // the last one, 3. setSortByRRGroup gets calls % 2 == 0 so that its argument changes from note
    // to note: false for call 5, true for call 6.
    const MidiCallbackRow rows[] =
    {
        { "selectSounds",                 "Sampler.selectSounds (\"sample\");" },
        { "selectSounds add and sub",     "Sampler.selectSounds (\"add:.*\"); Sampler.selectSounds (\"sub:x\");" },
        { "setSoundPropertyForSelection", "Sampler.setSoundPropertyForSelection (Sampler.Volume, -3);" },
        { "setSoundPropertyForAllSamples","Sampler.setSoundPropertyForAllSamples (Sampler.Volume, -3);" },
        { "getSoundProperty",             "result = Sampler.getSoundProperty (Sampler.Volume, 0);" },
        { "setSoundProperty",             "Sampler.setSoundProperty (0, Sampler.Volume, -2);" },
        { "sound properties outside",     "result = Sampler.getSoundProperty (Sampler.Volume, 7); Sampler.setSoundProperty (9, Sampler.Pan, 1);" },
        { "loadSampleMap",                "Sampler.loadSampleMap (\"Other\");" },
        { "loadSampleMap empty",          "Sampler.loadSampleMap (\"\");" },
        { "loadSfzFile",                  "result = Sampler.loadSfzFile (sfzPath);" },
        { "parseSampleFile",              "result = Sampler.parseSampleFile (wavPath);" },
        { "loadSampleMapFromBase64",      "Sampler.loadSampleMapFromBase64 (\"KLUv/QBYAQ==\");" },
        { "clearSampleMap",               "result = Sampler.clearSampleMap();" },
        { "saveCurrentSampleMap",         "result = Sampler.saveCurrentSampleMap (\"Saved\");" },
        { "purgeMicPosition",             "Sampler.purgeMicPosition (\"Close\", true);" },
        { "refreshInterface",             "Sampler.refreshInterface();" },
        { "refreshRRMap",                 "Sampler.refreshRRMap();" },
        { "setSortByRRGroup",             "Sampler.setSortByRRGroup (calls % 2 == 0);" },
        { "isNoteNumberMapped",           "result = Sampler.isNoteNumberMapped (60);" },
        { "setAttribute",                 "Sampler.setAttribute (0, 12);" },
        { "setUseStaticMatrix",           "Sampler.setUseStaticMatrix (false);" },
        { "enableRoundRobin",             "Sampler.enableRoundRobin (false);" },
        { "getTimestretchOptions",        "result = Sampler.getTimestretchOptions();" },
        { "setTimestretchOptions",        "Sampler.setTimestretchOptions (stretch);" },
        { "setReleaseStartOptions",       "Sampler.setReleaseStartOptions (options);" },
        { "importSamples",                "Sampler.importSamples (none, false);" },
        { "setGUISelection",              "Sampler.setGUISelection (none, false);" },
        { "createListFromGUISelection",   "result = Sampler.createListFromGUISelection();" },
        { "createSelection",              "result = Sampler.createSelection (\".*\");" },
        { "createSelectionFromIndexes",   "result = Sampler.createSelectionFromIndexes (-1);" },
        { "createSelectionWithFilter",    "result = Sampler.createSelectionWithFilter (keepAll);" },
        { "createListFromScriptSelection","result = Sampler.createListFromScriptSelection();" },
        { "loadSampleForAnalysis",        "result = Sampler.loadSampleForAnalysis (0);" },
        { "purgeSampleSelection",         "Sampler.purgeSampleSelection (samples);" },
        { "loadSampleMapFromJSON",        "Sampler.loadSampleMapFromJSON (none);" },
        { "state queries",                "result = Sampler.getRRGroupsForMessage (60, 100) + Sampler.getAttribute (0) + Sampler.getNumAttributes()"
                                          " + Sampler.getNumMicPositions() + Sampler.getNumSelectedSounds();" },
        { "attribute names",              "result = Sampler.getAttributeId (0); result = Sampler.getAttributeIndex (\"Gain\");" },
        { "map queries",                  "result = Sampler.getMicPositionName (0); result = Sampler.getCurrentSampleMapId(); result = Sampler.getSampleMapList();" },
        { "map and options as data",      "result = Sampler.getSampleMapAsBase64(); result = Sampler.getReleaseStartOptions();" },
        { "Sample get and set",           "result = first.get (Sampler.Volume) + first.get (Sampler.Root); first.set (Sampler.Volume, -3); result = first.get (Sampler.FileName);" },
        { "Sample reads that build data", "result = first.getRange (Sampler.Root); result = first.getSampleRate(); result = first.loadIntoBufferArray();" },
        { "Sample object queries",        "result = first.getCustomProperties(); result = first.refersToSameSample (samples[1]); first.deleteSample();" },
        { "Sample edits that build data", "first.setFromJSON (props); result = first.duplicateSample(); result = first.replaceAudioFile (none);" },
    };

    // EXPECT and not ASSERT, so that a failing row does not keep the remaining ones from running.
    for (const auto& row : rows)
        EXPECT_EQ (renderRowInMidiCallbacks (row), "") << row.name;
}

} // namespace orvo
