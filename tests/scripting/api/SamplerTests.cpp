/*
 * Runs the scripting Sampler object against real samplers and against a sine generator, and
 * compares what a call answers with what it changes. Test code is compiled or evaluated in a
 * script processor whose owner synth decides which sampler the calls reach. A refused call may
 * leave a text in the API object's last report without setting firstError, so the tests read the
 * two apart. GroupedSamplerScript holds a sampler with four sounds, and ScopedSampleFolder gives
 * tests that need files a sample folder of their own. Sample maps load on another thread, so those
 * tests wait with waitForSounds.
 */
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/ModulatorSamplerVoice.h"
#include "engine/modules/sampler/SampleMap.h"
#include "engine/modules/sampler/SamplerTimestretch.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "scripting/api/Date.h"
#include "scripting/api/FileSystem.h"
#include "scripting/api/MidiList.h"
#include "tests/engine/sampler/streaming/StreamingFixtures.h"
#include "tests/scripting/api/ScriptInstrument.h"
#include "tests/support/MessageLoop.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <thread>
#include <vector>

namespace orvo
{
namespace sampler_api_tests
{

TEST (SamplerApi, CallsInANonSamplerDoNothing)
{
    testing::ScriptInstrument s;
    ASSERT_TRUE (s.compile ("").wasOk());

    // The owner is a sine generator. Each call must still answer with a harmless value: false,
    // void or group 0.
    EXPECT_FALSE ((bool) s.evaluate ("Sampler.clearSampleMap()"));
    s.evaluate ("Sampler.enableRoundRobin (false)");
    EXPECT_TRUE (s.evaluate ("Sampler.createListFromGUISelection()").isVoid());
    EXPECT_EQ ((int) s.evaluate ("Sampler.getActiveRRGroup()"), 0);
    EXPECT_EQ ((int) s.evaluate ("Sampler.getActiveRRGroupForEventId (-1)"), 0);
    // Only the latest report is kept, so this text belongs to the group queries at the end. A
    // report is not a script error, which is why firstError stays empty.
    EXPECT_EQ (s.script->getObjects().sampler->getLastErrorReport(), "getActiveRRGroup() only works with Samplers.");
    EXPECT_EQ (s.script->firstError, "");
}

TEST (SamplerApi, ASamplerOwnerIsClearedAndItsRoundRobinSwitched)
{
    // The module types have to be registered before the instrument builds its chains.
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;
    auto* sampler = new ModulatorSampler (&instrument, "Sampler", 8);
    instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

    auto* script = new testing::ScriptMidiTestProcessor (&instrument, "Script");
    // The owner must be set before the script compiles, because the code below calls Sampler while
    // it compiles and those calls go to the owner synth.
    script->setOwnerSynth (sampler);
    sampler->getMidiProcessorChain()->getHandler()->add (script, nullptr);

    const auto r = script->compile (R"(
        Sampler.enableRoundRobin (false);
        const var cleared = Sampler.clearSampleMap();
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_FALSE (sampler->isRoundRobinAdvancing());
    // The script stored the call's answer in a constant. Evaluating its name afterwards reads that
    // value without clearing the map a second time.
    EXPECT_TRUE ((bool) script->getEngine().evaluate ("cleared"));

    script->getEngine().evaluate ("Sampler.enableRoundRobin (true)");
    EXPECT_TRUE (sampler->isRoundRobinAdvancing());

    // The script's answers are compared with the sampler's own, so the test does not depend on
    // which group a new sampler starts with. The id -1 must pass through the script layer
    // unchanged.
    EXPECT_EQ ((int) script->getEngine().evaluate ("Sampler.getActiveRRGroup()"), sampler->getActiveRRGroup());
    EXPECT_EQ ((int) script->getEngine().evaluate ("Sampler.getActiveRRGroupForEventId (-1)"), sampler->getActiveRRGroupForEventId (-1));
}


//==============================================================================
/** Gives scripts new MIDI lists ("Lists.create()"), standing in for the engine object's maker. */
struct MidiListFactory  : public ConstScriptingObject
{
    explicit MidiListFactory (ScriptEngineOwner* owner) : ConstScriptingObject (owner, 0)
    {
        // The lambda gets the API object as its base class and casts it back to reach the script
        // processor, which the new list needs. The returned var keeps the list alive by reference
        // count.
        addFunction0 ("create", [] (ApiClass* a) -> juce::var
        {
            return new ScriptingObjects::MidiList (static_cast<MidiListFactory*> (a)->getScriptProcessor());
        });
    }

    // Scripts find the class under this name, so it has to match the "Lists" in the test code.
    juce::Identifier getObjectName() const override     { static const juce::Identifier id ("Lists"); return id; }
};

/** A sampler with one sound per group (1..4, every key) that owns a script processor; the
    test asks the sampler which sounds a note-on starts, as the render loop does.
*/
struct GroupedSamplerScript
{
    // Groups count from 1 and sounds from 0. The constructor adds one sound per group in rising
    // order, so sound j plays group j + 1, and the helpers that turn sounds back into groups rely
    // on that.
    static constexpr int numGroups = 4;

    // The order matters: the audio formats must be known and the sample file written before
    // addSound opens it, and the sampler must have its sounds before a test's script compiles
    // against it. The script itself is not compiled here, so that each test can choose its own
    // code.
    GroupedSamplerScript()
    {
        registerModuleTypes();
        testing::registerTestFormats (soundPool.getFormatManager());
        folder.createDirectory();
        file = testing::writeSampleFile (folder, { "wav", 2, 16 }, testing::createTestSignal (2, 4096));

        sampler = new ModulatorSampler (&instrument, "Sampler", 8);
        instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

        for (int g = 1; g <= numGroups; ++g)
            addSound (g);

        // The group count sets the range of valid group indexes: 1 to 4 are accepted and 5 is
        // refused.
        sampler->setAttribute (ModulatorSampler::RRGroupAmount, (float) numGroups, dispatch::DispatchType::ignore);
        sampler->setAttribute (ModulatorSampler::VoiceLimit, 16.0f, dispatch::DispatchType::ignore);

        // The fixture never deletes the sampler or the script. Both are handed to the instrument's
        // chains and stay reachable here through plain pointers.
        script = new testing::ScriptMidiTestProcessor (&instrument, "Script");
        script->setOwnerSynth (sampler);
        sampler->getMidiProcessorChain()->getHandler()->add (script, nullptr);
    }

    // The sounds stream from the file in the folder, so they are dropped before the folder is
    // deleted.
    ~GroupedSamplerScript()
    {
        sampler->clearSounds();
        folder.deleteRecursively();
    }

    // Builds a sound from one streaming sample, the way a sampler with a single mic position holds
    // it. The four sounds share the same file and differ only in their group.
    void addSound (int group)
    {
        StreamingSamplerSound::Ptr mic (new StreamingSamplerSound (file.getFullPathName(), soundPool));
        mic->checkFileReference();
        // The file has 4096 samples, so a preload of 1024 keeps only its start in memory and
        // leaves the rest to streaming.
        mic->setPreloadSize (1024);

        ModulatorSamplerSound::MicSounds mics;
        mics.add (mic);

        // The root note is 60, and the key and velocity ranges both run from 0 to 127. With the
        // ranges out of the way, the group alone decides whether a note starts this sound.
        auto tree = ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, group);
        auto* sound = new ModulatorSamplerSound (tree, nullptr, mics);
        sound->setGroupValue (group, false);
        sampler->addSamplerSound (sound);
    }

    /** The groups of the sounds that a note-on with the event id starts. */
    std::set<int> groupsPlayedBy (int eventId)
    {
        OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
        // Event ids have 16 bits, hence the cast. The per-event group choice is looked up by this
        // id.
        e.setEventId ((std::uint16_t) eventId);
        // The sampler must see the event before the sounds are gathered: the first call settles
        // which groups the note uses, and the second filters the sounds by them.
        sampler->handleEventBeforeVoices (e);
        sampler->gatherMatchingSounds (e);

        // The list holds bare sound pointers, so each one is searched among the sampler's sounds
        // and its index turned into a group: a match at j = 2 is group 3. The set makes the result
        // independent of the order in which sounds start.
        std::set<int> groups;
        auto& list = sampler->getSoundsToStart();

        for (int i = 0; i < list.size(); ++i)
            for (int j = 0; j < sampler->getNumSounds(); ++j)
                if (sampler->getSound (j).get() == list[i])
                    groups.insert (j + 1);

        return groups;
    }

    juce::var evaluate (const juce::String& code)        { return script->getEngine().evaluate (code); }
    juce::String lastReport() const                      { return script->getObjects().sampler->getLastErrorReport(); }

    // createTempFile only picks a name that is not in use and creates nothing, which is why the
    // constructor makes the directory.
    juce::File folder { juce::File::createTempFile ("samplerapi") };
    juce::File file;
    // Declared before the instrument and therefore destroyed after it, so the pool still exists
    // while the sampler and its sounds go away.
    StreamingSamplerSoundPool soundPool;
    testing::TestInstrumentProcessor instrument;
    ModulatorSampler* sampler = nullptr;
    testing::ScriptMidiTestProcessor* script = nullptr;
};

TEST (SamplerApi, MultiGroupIndexesSelectTheGroupsTheSamplerPlays)
{
    struct Case { const char* code; int eventId; std::set<int> groups; };

    // In a MIDI list the index names the group and the stored value does not matter: setting index
    // 2 to 0 and index 4 to 9 selects groups 2 and 4. The index -1 selects every group. Calls
    // build on each other, so switching on 1 and 3 and then switching off 1 leaves 3.
    const Case cases[] =
    {
        { "Sampler.setMultiGroupIndex (2, true)",                                       1,  { 2 } },
        { "Sampler.setMultiGroupIndex ([1, 3], true)",                                  1,  { 1, 3 } },
        { "var l = Lists.create(); l.setValue (2, 0); l.setValue (4, 9); Sampler.setMultiGroupIndex (l, true)", 1, { 2, 4 } },
        { "Sampler.setMultiGroupIndex (-1, true)",                                      1,  { 1, 2, 3, 4 } },
        { "Sampler.setMultiGroupIndex ([1, 3], true); Sampler.setMultiGroupIndex (1, false)", 1, { 3 } },
        { "Sampler.setActiveGroup (3)",                                                 1,  { 3 } },
    };

    for (const auto& c : cases)
    {
        // Selections add up within a sampler, so each case starts with a new one.
        GroupedSamplerScript s;
        ASSERT_TRUE (s.script->compile ("Sampler.enableRoundRobin (false);").wasOk());
        s.script->getEngine().registerApiClass (new MidiListFactory (s.script));

        // The code may hold several statements and a variable, so it is run with execute, whose
        // result also tells a script error from a wrong selection.
        const auto result = s.script->getEngine().execute (c.code);
        ASSERT_TRUE (result.wasOk()) << c.code << ": " << result.getErrorMessage();
        EXPECT_EQ (s.groupsPlayedBy (c.eventId), c.groups) << c.code;
        EXPECT_EQ (s.lastReport(), "") << c.code;
    }
}

// Covers the three grounds for refusal: a group outside 1 to 4, a per-event call made outside the
// note-on callback, and round robin still being on.
TEST (SamplerApi, RefusedGroupCallsGiveTheirReports)
{
    struct Case { bool roundRobin; const char* code; const char* report; };

    // For the array [2, 9] the report names 9, the entry out of range, and not the valid 2. The
    // per-event call is refused although group 2 exists, because it runs outside the callback.
    const Case cases[] =
    {
        { false, "Sampler.setActiveGroup (5)",                            "5 is not a valid group index." },
        { false, "Sampler.setMultiGroupIndex (7, true)",                  "7 is not a valid group index." },
        { false, "Sampler.setMultiGroupIndex ([2, 9], true)",             "9 is not a valid group index." },
        { false, "Sampler.setActiveGroupForEventId (5, 2)",               "This method is only available in the onNoteOnCallback" },
        { true,  "Sampler.setActiveGroup (2)",                            "Round Robin is not disabled. Call 'Synth.enableRoundRobin(false)' before calling this method." },
        { true,  "Sampler.setMultiGroupIndex (2, true)",                  "Round Robin is not disabled. Call 'Synth.enableRoundRobin(false)' before calling this method." },
        { true,  "Sampler.refreshRRMap()",                                "Round Robin is not disabled. Call 'Synth.enableRoundRobin(false)' before calling this method." },
    };

    for (const auto& c : cases)
    {
        GroupedSamplerScript s;
        // An empty script leaves round robin on, as a new sampler has it.
        ASSERT_TRUE (s.script->compile (c.roundRobin ? "" : "Sampler.enableRoundRobin (false);").wasOk());

        const auto groupBefore = s.sampler->getActiveRRGroup();
        s.evaluate (c.code);
        EXPECT_EQ (s.lastReport(), c.report) << c.code;

        // A call that is refused because round robin is on must not move the active group either.
        // With round robin off only the report is compared.
        if (c.roundRobin)
        {
            EXPECT_EQ (s.sampler->getActiveRRGroup(), groupBefore) << c.code;
        }
    }
}

// Pins the fallback and the report of each call when the script's owner is a sine generator.
// Scripts can depend on the kind of fallback, so undefined, void, false and text are spelled out
// per call.
TEST (SamplerApi, CallsWithoutASamplerReportWhichMethodNeedsOne)
{
    struct Case { const char* code; juce::var result; const char* report; };

    // The reports are compared word for word, also where calls share one: setActiveGroup and
    // setMultiGroupIndex give the same text, as do the two calls that set a property for several
    // sounds. The last two cases show their refusal only in the answer and leave no report.
    const Case cases[] =
    {
        { "Sampler.setActiveGroup (1)",                   juce::var::undefined(), "setActiveGroup() only works with Samplers." },
        { "Sampler.setMultiGroupIndex (1, true)",         juce::var::undefined(), "setActiveGroup() only works with Samplers." },
        { "Sampler.setRRGroupVolume (1, -6)",             juce::var::undefined(), "setRRGroupVolume() only works with Samplers." },
        { "Sampler.refreshRRMap()",                       juce::var::undefined(), "refreshRRMap() only works with Samplers." },
        { "Sampler.setSortByRRGroup (true)",              juce::var::undefined(), "setSortByRRGroup() only works with Samplers." },
        { "Sampler.setAttribute (0, 1)",                  juce::var::undefined(), "setAttribute() only works with Samplers." },
        { "Sampler.setTimestretchRatio (1)",              juce::var::undefined(), "Invalid sampler call" },
        { "Sampler.isMicPositionPurged (0)",              false,                  "isMicPositionPurged() only works with Samplers." },
        { "Sampler.isNoteNumberMapped (60)",              false,                  "isNoteNumberMapped() only works with Samplers." },
        { "Sampler.setAllowReleaseStart (-1, true)",      false,                  "setAllowReleaseStart() only works with Samplers." },
        { "Sampler.selectSounds (\".*\")",                juce::var::undefined(), "selectSounds() only works with Samplers." },
        { "Sampler.getSoundProperty (0, 0)",              juce::var(),            "getSoundProperty() only works with Samplers." },
        { "Sampler.setSoundProperty (0, 0, 1)",           juce::var::undefined(), "setSoundProperty() only works with Samplers." },
        { "Sampler.setSoundPropertyForSelection (0, 1)",  juce::var::undefined(), "setSoundsProperty() only works with Samplers." },
        { "Sampler.setSoundPropertyForAllSamples (0, 1)", juce::var::undefined(), "setSoundsProperty() only works with Samplers." },
        { "Sampler.refreshInterface()",                   juce::var::undefined(), "refreshInterface() only works with Samplers." },
        { "Sampler.getTimestretchOptions()",              juce::var(),            "Invalid sampler call" },
        { "Sampler.setReleaseStartOptions ({})",          juce::var::undefined(), "Invalid sampler call" },
        { "Sampler.purgeMicPosition (\"Room\", true)",    juce::var::undefined(), "purgeMicPosition() only works with Samplers." },
        { "Sampler.loadSfzFile (\"/tmp/none.sfz\")",      "Unknown error",        "" },
        { "Sampler.saveCurrentSampleMap (\"Map\")",       false,                  "" },
    };

    for (const auto& c : cases)
    {
        // Only the last report is kept, so a new instrument per case makes sure that the text read
        // below comes from this call.
        testing::ScriptInstrument s;
        ASSERT_TRUE (s.compile ("").wasOk());

        EXPECT_EQ (s.evaluate (c.code), c.result) << c.code;
        EXPECT_EQ (s.script->getObjects().sampler->getLastErrorReport(), c.report) << c.code;
    }
}

TEST (SamplerApi, GroupVolumesTakeWholeDecibelsAndSilenceAtMinus100)
{
    struct Case { const char* code; float gain; };

    // The decibel value loses its fraction toward zero: -6.9 becomes -6, a gain of about 0.501,
    // where -7 would give about 0.447. At -100 the gain is exactly zero. The group index -1
    // reaches every group, so -12 dB, about 0.251, also shows in group 2.
    const Case cases[] =
    {
        { "Sampler.setRRGroupVolume (2, -6.9)",   std::pow (10.0f, -6.0f * 0.05f) },
        { "Sampler.setRRGroupVolume (2, 0)",      1.0f },
        { "Sampler.setRRGroupVolume (2, -100)",   0.0f },
        { "Sampler.setRRGroupVolume (-1, -12)",   std::pow (10.0f, -12.0f * 0.05f) },
    };

    for (const auto& c : cases)
    {
        GroupedSamplerScript s;
        // The gain read below is that of the active group, so group 2, the one the cases address,
        // has to be the active one.
        ASSERT_TRUE (s.script->compile ("Sampler.enableRoundRobin (false); Sampler.setActiveGroup (2);").wasOk());

        s.evaluate (c.code);
        EXPECT_NEAR (s.sampler->getCurrentGroupGain(), c.gain, 1.0e-5f) << c.code;
    }
}

TEST (SamplerApi, SettingsAndQueriesReachTheSampler)
{
    GroupedSamplerScript s;
    ASSERT_TRUE (s.script->compile ("").wasOk());

    // The sounds cover every key, so note 60 is mapped.
    EXPECT_TRUE ((bool) s.evaluate ("Sampler.isNoteNumberMapped (60)"));
    EXPECT_FALSE ((bool) s.evaluate ("Sampler.isMicPositionPurged (0)"));
    // The sampler has one mic position. Index 5 lies outside and answers false, the same as a
    // position that is not purged.
    EXPECT_FALSE ((bool) s.evaluate ("Sampler.isMicPositionPurged (5)"));
    // Here the answer is true, while the same call without a sampler answers false. The script can
    // tell from it whether the setting was taken.
    EXPECT_TRUE ((bool) s.evaluate ("Sampler.setAllowReleaseStart (-1, true)"));

    s.evaluate ("Sampler.setSortByRRGroup (true)");
    EXPECT_TRUE (s.sampler->isSortedByRRGroup());
    s.evaluate ("Sampler.setSortByRRGroup (false)");
    EXPECT_FALSE (s.sampler->isSortedByRRGroup());

    // The attribute number comes from the enum, so the test still holds if the parameters are
    // reordered.
    s.evaluate ("Sampler.setAttribute (" + juce::String ((int) ModulatorSampler::OneShot) + ", 1)");
    EXPECT_TRUE (s.sampler->isOneShot());

    s.evaluate ("Sampler.setUseStaticMatrix (true)");
    EXPECT_TRUE (s.sampler->isUsingStaticMatrix());

    // An empty list is accepted and does nothing: both calls answer void and leave no report
    // behind.
    EXPECT_TRUE (s.evaluate ("Sampler.importSamples ([], false)").isVoid());
    EXPECT_TRUE (s.evaluate ("Sampler.setGUISelection ([], false)").isVoid());
    EXPECT_EQ (s.lastReport(), "");
}

TEST (SamplerApi, APerEventGroupSetInTheNoteOnCallbackPlaysForThatNote)
{
    GroupedSamplerScript s;
    const auto r = s.script->compile (R"(
        Sampler.enableRoundRobin (false);

        function onNoteOn()
        {
            Sampler.setActiveGroupForEventId (Message.getEventId(), 4);
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    // Rendering needs the sample rate and block size first, so this comes before the audio thread
    // starts.
    s.instrument.prepareToPlay (44100.0, 512);

    // The engine takes a thread of its own for an audio thread.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    std::thread audio ([&] { s.instrument.renderInBlocks (midi, 512, 512); });
    // After the join the audio thread has finished its block, so the test can read the sampler and
    // the report without a race.
    audio.join();

    EXPECT_EQ (s.lastReport(), "");
    EXPECT_EQ (s.script->firstError, "");
    EXPECT_EQ (s.sampler->getActiveRRGroup(), 4);
}

/** The groups of the sounds the sampler's active voices play. */
std::set<int> groupsOfActiveVoices (GroupedSamplerScript& s)
{
    // As in groupsPlayedBy, the sound at index j is group j + 1. A voice without a sound is
    // skipped. The cast relies on a sampler's voices being sampler voices.
    std::set<int> groups;
    auto& active = s.sampler->getActiveVoices();

    for (int i = 0; i < active.size(); ++i)
        if (auto* sound = static_cast<ModulatorSamplerVoice*> (active[i])->getCurrentSamplerSound())
            for (int j = 0; j < s.sampler->getNumSounds(); ++j)
                if (s.sampler->getSound (j).get() == sound)
                    groups.insert (j + 1);

    return groups;
}

// Goes one step further than the check of the matching sounds: the note is rendered for a block,
// and the voices still sounding afterwards show which groups it played.
TEST (SamplerApi, MultiGroupsSetForANoteInTheNoteOnCallbackAreTheGroupsThatNotePlays)
{
    struct Case { const char* selection; std::set<int> groups; };

    // Each selection is pasted into the callback below, where "id" is the event id and "list" a
    // MIDI list with entries at 1 and 3. The last case makes two calls for the same note, and
    // their groups add up to 2 and 4.
    const Case cases[] =
    {
        { "Sampler.setActiveGroupForEventId (id, 3);",                     { 3 } },
        { "Sampler.setMultiGroupIndexForEventId (id, 3, true);",            { 3 } },
        { "Sampler.setMultiGroupIndexForEventId (id, [2, 4], true);",       { 2, 4 } },
        { "Sampler.setMultiGroupIndexForEventId (id, list, true);",         { 1, 3 } },
        { "Sampler.setMultiGroupIndexForEventId (id, -1, true);",           { 1, 2, 3, 4 } },
        { "Sampler.setMultiGroupIndexForEventId (id, 2, true);"
          "Sampler.setMultiGroupIndexForEventId (id, 4, true);",            { 2, 4 } },
    };

    for (const auto& c : cases)
    {
        GroupedSamplerScript s;
        s.sampler->ensureDefaultEnvelope();     // without one a voice ends with its first block
        // This must come before compile, because the compiled script calls Lists.create() right
        // away.
        s.script->getEngine().registerApiClass (new MidiListFactory (s.script));

        // The raw string is split in two so that the case's selection lands inside the body of
        // onNoteOn.
        const auto r = s.script->compile (juce::String (R"(
            Sampler.enableRoundRobin (false);
            const var list = Lists.create();
            list.setValue (1, 5);
            list.setValue (3, 5);

            function onNoteOn()
            {
                local id = Message.getEventId();
                )") + c.selection + R"(
            }
        )");

        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
        s.instrument.prepareToPlay (44100.0, 512);

        // The engine takes a thread of its own for an audio thread.
        juce::MidiBuffer midi;
        // There is no note-off, so the voices are still held when they are counted after the
        // block.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        std::thread audio ([&] { s.instrument.renderInBlocks (midi, 512, 512); });
        audio.join();

        EXPECT_EQ (s.script->firstError, "") << c.selection;
        EXPECT_EQ (s.lastReport(), "") << c.selection;
        EXPECT_EQ (groupsOfActiveVoices (s), c.groups) << c.selection;
    }
}

TEST (SamplerApi, ReleaseStartOptionsReadWithTheirDefaultsAndClamps)
{
    using Mode = StreamingHelpers::ReleaseStartOptions::GainMatchingMode;
    struct Case { const char* json; int fadeTime; float gamma; bool ascending; Mode mode; float smoothing; };

    // Each row changes one key and expects the defaults for the rest. The fade time is limited to
    // 0 to 44100, so 50000 gives 44100 and -5 gives 0. A gamma of 3 is cut to 2. An unknown mode
    // such as "Loudest" reads as None, and a peak smoothing of 1.5 is taken as it is.
    const Case cases[] =
    {
        { "{}",                                          4096,  1.0f, true,  Mode::None,   0.96f },
        { "{ \"ReleaseFadeTime\": 50000 }",             44100, 1.0f, true,  Mode::None,   0.96f },
        { "{ \"ReleaseFadeTime\": -5 }",                0,     1.0f, true,  Mode::None,   0.96f },
        { "{ \"FadeGamma\": 3 }",                       4096,  2.0f, true,  Mode::None,   0.96f },
        { "{ \"UseAscendingZeroCrossing\": false }",    4096,  1.0f, false, Mode::None,   0.96f },
        { "{ \"GainMatchingMode\": \"Offset\" }",       4096,  1.0f, true,  Mode::Offset, 0.96f },
        { "{ \"GainMatchingMode\": \"Loudest\" }",      4096,  1.0f, true,  Mode::None,   0.96f },
        { "{ \"PeakSmoothing\": 1.5 }",                 4096,  1.0f, true,  Mode::None,   1.5f },
    };

    for (const auto& c : cases)
    {
        const auto options = ScriptingApi::Sampler::releaseStartOptionsFromJSON (juce::JSON::parse (c.json));
        EXPECT_EQ (options->releaseFadeTime, c.fadeTime) << c.json;
        EXPECT_FLOAT_EQ (options->fadeGamma, c.gamma) << c.json;
        EXPECT_EQ (options->useAscendingZeroCrossing, c.ascending) << c.json;
        EXPECT_EQ (options->gainMatchingMode, c.mode) << c.json;
        EXPECT_FLOAT_EQ (options->peakSmoothing, c.smoothing) << c.json;
    }

    // Writing limits the gamma as well: 0.05 is below the lower bound and comes out as 0.125.
    StreamingHelpers::ReleaseStartOptions written;
    written.fadeGamma = 0.05f;
    written.gainMatchingMode = Mode::Volume;
    const auto json = ScriptingApi::Sampler::releaseStartOptionsToJSON (written);
    EXPECT_FLOAT_EQ ((float) json["FadeGamma"], 0.125f);
    EXPECT_EQ (json["GainMatchingMode"].toString(), "Volume");
    // The whole text is compared, which also pins the order of the keys. UseAscendingZeroCrossing
    // is false here because a newly built struct holds false, whereas reading an object without
    // that key gives true. The long last number is 0.96f widened to a double.
    EXPECT_EQ (juce::JSON::toString (json, true),
               R"({"ReleaseFadeTime": 4096, "FadeGamma": 0.125, "UseAscendingZeroCrossing": false, "GainMatchingMode": "Volume", "PeakSmoothing": 0.9599999785423279})");
}

// NaN and the infinities get the defaults and not the nearest limit: an infinite fade time gives
// 4096, where a finite value that is too large gives 44100.
TEST (SamplerApi, ReleaseStartNumbersThatAreNotFiniteReadAsTheDefaults)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    const double values[] = { nan, inf, -inf };

    for (const auto value : values)
    {
        // The object is built by hand because JSON text has no way to write NaN or infinity. The
        // var made from it below takes it over by reference count.
        auto* o = new juce::DynamicObject();
        o->setProperty ("ReleaseFadeTime", value);
        o->setProperty ("FadeGamma", value);
        o->setProperty ("PeakSmoothing", value);

        const auto options = ScriptingApi::Sampler::releaseStartOptionsFromJSON (juce::var (o));
        EXPECT_EQ (options->releaseFadeTime, 4096) << value;
        EXPECT_FLOAT_EQ (options->fadeGamma, 1.0f) << value;
        EXPECT_FLOAT_EQ (options->peakSmoothing, 0.96f) << value;
    }

    // A script's NaN reaches the reader the same way.
    GroupedSamplerScript s;
    ASSERT_TRUE (s.script->compile ("").wasOk());
    // Both expressions give NaN in the script, so this covers the way from the script call through
    // to the options stored in the sample map.
    s.evaluate ("Sampler.setReleaseStartOptions ({ \"FadeGamma\": Math.sqrt (-1), \"PeakSmoothing\": 0.0 / 0.0 })");
    ASSERT_NE (s.sampler->getSampleMap()->getReleaseStartOptions(), nullptr);
    EXPECT_FLOAT_EQ (s.sampler->getSampleMap()->getReleaseStartOptions()->fadeGamma, 1.0f);
    EXPECT_FLOAT_EQ (s.sampler->getSampleMap()->getReleaseStartOptions()->peakSmoothing, 0.96f);
}

TEST (SamplerApi, ScriptOptionsReachTheSampler)
{
    GroupedSamplerScript s;
    ASSERT_TRUE (s.script->compile ("").wasOk());

    // The key for the zero crossing is left out, so the stored options must show the reader's
    // default, true.
    s.evaluate (R"(Sampler.setReleaseStartOptions ({ "ReleaseFadeTime": 1000, "GainMatchingMode": "Volume" }))");
    auto options = s.sampler->getSampleMap()->getReleaseStartOptions();
    ASSERT_NE (options, nullptr);
    EXPECT_EQ (options->releaseFadeTime, 1000);
    EXPECT_TRUE (options->useAscendingZeroCrossing);
    EXPECT_EQ (options->gainMatchingMode, StreamingHelpers::ReleaseStartOptions::GainMatchingMode::Volume);

    // The tonality is limited to 1, so 3 reads back as 1. The four quarters are kept.
    s.evaluate (R"(Sampler.setTimestretchOptions ({ "Mode": "TimeVariant", "Tonality": 3, "NumQuarters": 4 }))");
    EXPECT_EQ (s.evaluate ("Sampler.getTimestretchOptions().Mode").toString(), "TimeVariant");
    EXPECT_EQ ((double) s.evaluate ("Sampler.getTimestretchOptions().Tonality"), 1.0);
    EXPECT_EQ ((double) s.evaluate ("Sampler.getTimestretchOptions().NumQuarters"), 4.0);

    struct Case { double ratio; double stored; };
    // The ratio is limited to 0.0625 to 2: 4 becomes 2, 0 becomes 0.0625, and 0.5 passes. These
    // are powers of two, which a double holds exactly, so they can be compared without a
    // tolerance.
    const Case ratios[] = { { 4.0, 2.0 }, { 0.0, 0.0625 }, { 0.5, 0.5 } };

    for (const auto& c : ratios)
    {
        s.evaluate ("Sampler.setTimestretchRatio (" + juce::String (c.ratio) + ")");
        EXPECT_EQ (s.sampler->getTimestretch().getFixedRatio(), c.stored) << c.ratio;
    }

    s.evaluate ("Sampler.refreshInterface()");
    EXPECT_EQ (s.lastReport(), "");
}

// A reference that cannot be loaded must leave the sampler as it was, so the four sounds are
// counted after each refusal.
TEST (SamplerApi, SampleMapLoadsReportEmptyAndUnknownReferences)
{
    struct Case { const char* code; const char* report; };

    const Case cases[] =
    {
        { "Sampler.loadSampleMap (\"\")",                 "Trying to load a empty sample map..." },
        { "Sampler.loadSampleMap (\"NoSuchMap\")",        "Samplemap NoSuchMap is not valid" },
    };

    for (const auto& c : cases)
    {
        GroupedSamplerScript s;
        ASSERT_TRUE (s.script->compile ("").wasOk());

        s.evaluate (c.code);
        EXPECT_EQ (s.lastReport(), c.report) << c.code;
        EXPECT_EQ (s.sampler->getNumSounds(), GroupedSamplerScript::numGroups) << c.code;
    }
}

TEST (SamplerApi, SavingASampleMapWritesNothingAndMakesNoFolderOutsideTheProject)
{
    GroupedSamplerScript s;
    ASSERT_TRUE (s.script->compile ("").wasOk());

    // The instrument carries its sample maps: there is no sample-map folder whose children a
    // save could make, and an empty folder must not resolve against the file system's root.
    auto* handler = s.sampler->getSampleMap()->getServingFileHandler();
    ASSERT_NE (handler, nullptr);
    // The test only means something while this folder is empty, so the precondition is asserted
    // before any save is tried.
    ASSERT_EQ (handler->getSubDirectory (FileHandlerBase::SampleMaps), juce::File());

    // The random part keeps the name clear of entries that already exist, since the test deletes
    // whatever carries it at the end.
    const auto name = "orvo_map_" + juce::String (juce::Random::getSystemRandom().nextInt (1000000));
    // These are the two places where the folder would turn up if the empty path were resolved
    // against the root or against the working directory.
    const juce::File rooted ("/" + name);
    const auto relative = juce::File::getCurrentWorkingDirectory().getChildFile (name);

    // The answer false covers a name with a subfolder, one that climbs out with "..", and an empty
    // one.
    EXPECT_FALSE ((bool) s.evaluate ("Sampler.saveCurrentSampleMap (\"" + name + "/Map\")"));
    EXPECT_FALSE ((bool) s.evaluate ("Sampler.saveCurrentSampleMap (\"../" + name + "/Map\")"));
    EXPECT_FALSE ((bool) s.evaluate ("Sampler.saveCurrentSampleMap (\"\")"));

    EXPECT_FALSE (rooted.exists());
    EXPECT_FALSE (relative.exists());
    // The checks above do not end the test when they fail, so a folder made by mistake is still
    // removed here.
    rooted.deleteRecursively();
    relative.deleteRecursively();
}

/** Runs the message loop until the sampler holds that many sounds (the loads run on the
    sample-loading thread once the voices are killed).
*/
bool waitForSounds (ModulatorSampler& sampler, int numSounds)
{
    // The loading thread adds the sounds under the sample lock.
    const auto count = [&sampler]
    {
        // The lock is held only while the sounds are counted. Between two counts it is free, so
        // the loading thread can go on adding.
        const LockHelpers::ScopedTypeLock sl (sampler.getMainController(), LockHelpers::SampleLock);
        return sampler.getNumSounds();
    };

    // Ten seconds is the limit for a load that never arrives. A load that works ends the wait as
    // soon as the count fits.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    // The message loop has to keep running while the test waits, so it is driven in steps of 10 ms
    // instead of sleeping.
    while (count() != numSounds && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    // The count is taken once more, so the answer is false after a timeout. The count alone is
    // compared: callers have to load a number of sounds that differs from the number before, or
    // the wait ends at once.
    return count() == numSounds;
}

// An audio waveform's stored state becomes a map of one sample that plays the chosen range
// of its file.
TEST (SamplerApi, AudioWaveformContentBecomesAOneSampleMap)
{
    testing::ScriptInstrument s;
    ASSERT_TRUE (s.compile ("").wasOk());

    const auto b64 = s.evaluate ("Sampler.getAudioWaveformContentAsBase64 ({ data: '{PROJECT_FOLDER}loop.wav', rangeStart: 100, rangeEnd: 4000 })").toString();
    // Reading the text back through sampleMapFromBase64 checks that the waveform content uses the
    // same stored form as a sample map.
    const auto map = ScriptingApi::Sampler::sampleMapFromBase64 (b64);
    ASSERT_TRUE (map.isValid()) << b64;
    ASSERT_EQ (map.getNumChildren(), 1);

    const auto sample = map.getChild (0);
    EXPECT_EQ (sample.getType().toString(), "sample");
    EXPECT_EQ (sample.getProperty ("FileName").toString(), "{PROJECT_FOLDER}loop.wav");
    EXPECT_EQ ((int) sample.getProperty ("SampleStart"), 100);
    EXPECT_EQ ((int) sample.getProperty ("SampleEnd"), 4000);

    // Without a range the whole file plays; without a file there is nothing to map.
    const auto whole = ScriptingApi::Sampler::sampleMapFromBase64 (
        ScriptingApi::Sampler::getAudioWaveformContentAsBase64 (juce::JSON::parse (R"({"data": "a.wav", "rangeStart": 0, "rangeEnd": 0})")));
    ASSERT_EQ (whole.getNumChildren(), 1);
    // A range from 0 to 0 counts as no range, so the end is left out of the sample instead of
    // being stored as 0.
    EXPECT_FALSE (whole.getChild (0).hasProperty ("SampleEnd"));

    // An empty file name and an argument that is no object both give an empty text and no error.
    for (const auto* empty : { "Sampler.getAudioWaveformContentAsBase64 ({ data: '' })", "Sampler.getAudioWaveformContentAsBase64 (5)" })
        EXPECT_EQ (s.evaluate (empty).toString(), "") << empty;
}

TEST (SamplerApi, ASampleMapStoredAsBase64IsReadBackOrRefused)
{
    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Stored", nullptr);
    juce::ValueTree sample ("sample");
    sample.setProperty ("FileName", "/tmp/x.wav", nullptr);
    map.appendChild (sample, nullptr);

    // The test makes the stored form by itself: it compresses the tree without a dictionary and
    // then writes the frame as base64. sampleMapFromBase64 has to undo the two steps in reverse.
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, 19);
    juce::MemoryBlock frame;
    ASSERT_TRUE (compressor.compress (map, frame).wasOk());
    const auto b64 = frame.toBase64Encoding();

    EXPECT_TRUE (ScriptingApi::Sampler::sampleMapFromBase64 (b64).isEquivalentTo (map));

    // JUCE writes a block as its byte count, a dot and the characters. The last two texts have
    // that shape but hold no compressed tree, so they have to be refused at a later step than the
    // first two.
    const char* refused[] = { "", "not base64 at all", "12.AAAA", "4.////" };

    for (auto* text : refused)
        EXPECT_FALSE (ScriptingApi::Sampler::sampleMapFromBase64 (text).isValid()) << text;

    // Half of a valid text still starts like a whole one, but its data is cut off. It must give an
    // invalid tree and not part of a map.
    EXPECT_FALSE (ScriptingApi::Sampler::sampleMapFromBase64 (b64.substring (0, b64.length() / 2)).isValid());
}

/** Points the application-data folder (and so the sample folder) at a folder of its own. */
struct ScopedSampleFolder
{
    // The random company name gives each test a folder that no other run uses. The folder is
    // created here because tests write files into it directly.
    ScopedSampleFolder()
    {
        auto info = previous;
        info.companyName = "orvo-sampler-api-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        info.productName = "Test Product";
        ProjectInfo::set (info);
        FrontendHandler::getSampleLocation().createDirectory();
    }

    // The order is vital. The folder's path follows from the current project info, so the folder
    // is deleted while the test's info is still set. Restoring the old info first would delete the
    // real product's folder.
    ~ScopedSampleFolder()
    {
        FrontendHandler::getAppDataDirectory().getParentDirectory().deleteRecursively();
        ProjectInfo::set (previous);
    }

    juce::File get() const      { return FrontendHandler::getSampleLocation(); }

    // Initialised before the constructor's body runs, so it holds the info from before the change.
    const ProjectInfo previous = ProjectInfo::get();
};

TEST (SamplerApi, SampleMapsLoadFromBase64AndSfzFiles)
{
    // Declared before the sampler and so destroyed after it: the sounds let go of their files
    // before the folder is deleted.
    ScopedSampleFolder samples;
    GroupedSamplerScript s;
    ASSERT_TRUE (s.script->compile ("").wasOk());

    // The file goes into the sample folder because that is where a {PROJECT_FOLDER} reference is
    // looked up.
    const auto wav = testing::writeSampleFile (samples.get(), { "wav", 2, 16 }, testing::createTestSignal (2, 4096));

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Stored", nullptr);

    for (int i = 0; i < 2; ++i)
    {
        // Root, lowest and highest key are the same, so the two samples take one key each, 60 and
        // 61.
        auto sample = ModulatorSamplerSound::createSampleTree (60 + i, 60 + i, 60 + i, 0, 127, 1);
        sample.setProperty (SampleIds::FileName, "{PROJECT_FOLDER}" + wav.getFileName(), nullptr);
        map.appendChild (sample, nullptr);
    }

    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, 19);
    juce::MemoryBlock frame;
    ASSERT_TRUE (compressor.compress (map, frame).wasOk());

    s.evaluate ("Sampler.loadSampleMapFromBase64 (\"" + frame.toBase64Encoding() + "\")");
    // The sampler starts with four sounds and the map has two, so reaching two proves that the old
    // sounds were replaced and not added to.
    EXPECT_TRUE (waitForSounds (*s.sampler, 2)) << s.sampler->getNumSounds();

    const auto sfz = samples.get().getChildFile ("one.sfz");
    // The region names its sample by file name alone, which is found next to the SFZ file.
    ASSERT_TRUE (sfz.replaceWithText ("<region> sample=" + wav.getFileName() + " lokey=0 hikey=127 pitch_keycenter=60\n"));

    struct Case { juce::String path; juce::var result; };

    // A bare file name is refused even though one.sfz exists in the sample folder: the path must
    // be a full one. Success answers void, so a script can treat any text as a failure.
    const Case cases[] =
    {
        { samples.get().getChildFile ("missing.sfz").getFullPathName(), "Unknown error" },
        { "one.sfz",                                                    "Unknown error" },
        { sfz.getFullPathName(),                                        juce::var() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (s.evaluate ("Sampler.loadSfzFile (\"" + c.path + "\")"), c.result) << c.path;

    // Two sounds are left from the map before, so a count of one shows that the SFZ file was
    // loaded.
    EXPECT_TRUE (waitForSounds (*s.sampler, 1)) << s.sampler->getNumSounds();
}

// The key range and loop points a WAV file carries come back under sample-map names, with the
// file's sample reference, whether the script names the file by path or by a file object.
TEST (SamplerApi, ParsingASampleFileGivesItsMetadataUnderSampleMapNames)
{
    ScopedSampleFolder samples;
    GroupedSamplerScript s;
    ASSERT_TRUE (s.script->compile ("").wasOk());

    // These are the keys with which JUCE's WAV writer fills the file's sampler chunk.
    juce::StringPairArray metadata;
    metadata.set ("NumSampleLoops", "1");
    metadata.set ("Loop0Start", "100");
    metadata.set ("Loop0End", "1900");
    metadata.set ("Loop0Type", "0");
    metadata.set ("MidiUnityNote", "64");

    const auto wavFile = samples.get().getChildFile ("loop.wav");
    {
        // The block makes sure that the writer is destroyed before the file is parsed, since only
        // then are the header and the data complete on disk.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (wavFile.createOutputStream());
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 16, metadata, 0));
        ASSERT_NE (writer, nullptr);
        // A writer that was created owns the stream, so the unique_ptr has to give it up. This
        // comes after the null check, because without a writer the stream still belongs to the
        // test.
        stream.release();
        juce::AudioBuffer<float> silence (1, 2000);
        silence.clear();
        writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
    }

    auto& engine = s.script->getEngine();
    // FileSystem is added to the engine here, since the second form of the argument needs it.
    engine.registerApiClass (new ScriptingApi::FileSystem (s.script, &engine));

    const auto quoted = [] (const juce::File& f) { return "\"" + f.getFullPathName() + "\""; };

    for (const auto& argument : { quoted (wavFile), "FileSystem.fromAbsolutePath (" + quoted (wavFile) + ")" })
    {
        SCOPED_TRACE (argument);
        const auto info = s.evaluate ("Sampler.parseSampleFile (" + argument + ")");
        ASSERT_TRUE (info.isObject());
        EXPECT_EQ (info["FileName"].toString(), "{PROJECT_FOLDER}loop.wav");
        EXPECT_EQ ((int) info["LoopEnabled"], 1);
        EXPECT_EQ ((int) info["LoopStart"], 100);
        EXPECT_EQ ((int) info["LoopEnd"], 1900);
        // A WAV file's loop chunk counts, its unity note does not.
        EXPECT_FALSE (info.hasProperty ("Root"));
    }

    // Nothing to read gives undefined, never an error: a text file named as a sample is no audio.
    const auto junk = samples.get().getChildFile ("notes.wav");
    ASSERT_TRUE (junk.replaceWithText ("Loop points: 100 to 1900, root note 64"));

    // Besides the missing file, these are a folder, the text file, a relative name that exists in
    // the sample folder, a number, and a call without an argument, which the empty string
    // produces.
    for (const auto& argument : { quoted (samples.get().getChildFile ("missing.wav")), quoted (samples.get()), quoted (junk),
                                  juce::String ("\"loop.wav\""), juce::String ("42"), juce::String() })
        EXPECT_TRUE (s.evaluate ("Sampler.parseSampleFile (" + argument + ")").isUndefined()) << argument;

    EXPECT_EQ (s.script->firstError, "");

    // A script whose owner is no sampler reads nothing.
    testing::ScriptInstrument sine;
    ASSERT_TRUE (sine.compile ("").wasOk());
    // The same file was read above by a script with a sampler, so the undefined result comes from
    // the owner and not from the file.
    EXPECT_TRUE (sine.evaluate ("Sampler.parseSampleFile (" + quoted (wavFile) + ")").isUndefined());
}

// An SFZ file that does not parse answers the line and the reason, and its sampler keeps the
// sounds it had.
TEST (SamplerApi, AnSfzFileThatDoesNotParseAnswersTheLineAndTheReason)
{
    ScopedSampleFolder samples;
    GroupedSamplerScript s;
    ASSERT_TRUE (s.script->compile ("").wasOk());
    const auto numSounds = s.sampler->getNumSounds();

    struct Case { const char* text; const char* answer; };

    const Case cases[] =
    {
        { "<region> sample=a.wav\nlokey=0=1 hikey=127\n",        "Line 2: No opcode found" },
        { "// a comment\n\nhikey=127\n",                         "Line 3: No Region for opcode" },
        { "<region> sample=a.wav\n<region>\nbroken words=1\n",  "Line 3: Invalid token!" },
        { "<region> sample=$missing.wav\n",                      "Line 1: Undefined variable $missing" },
    };

    for (const auto& c : cases)
    {
        const auto sfz = samples.get().getChildFile ("broken.sfz");
        ASSERT_TRUE (sfz.replaceWithText (c.text));
        EXPECT_EQ (s.evaluate ("Sampler.loadSfzFile (\"" + sfz.getFullPathName() + "\")"), juce::var (c.answer)) << c.text;
    }

    // A load would finish later, on the message loop and the loading thread. Running the loop for
    // a moment gives a wrongly started one time to show before the sounds are counted.
    testing::runMessageLoopFor (100);
    EXPECT_EQ (s.sampler->getNumSounds(), numSounds) << "nothing was loaded";
    EXPECT_EQ (s.script->firstError, "");
}

// The time an SFZ file takes to parse does not count against the running script's limit.
TEST (SamplerApi, TheTimeAnSfzFileTakesToParseIsAddedToTheDeadline)
{
    ScopedSampleFolder samples;
    GroupedSamplerScript s;
    ASSERT_TRUE (s.script->compile ("").wasOk());

    // Many regions and then a line that fails: a long parse that loads nothing.
    juce::MemoryOutputStream text;

    for (int i = 0; i < 30000; ++i)
        text << "<region> sample=a.wav lokey=" << (i % 128) << " hikey=127 pitch_keycenter=60 volume=-6 tune=3\n";

    text << "broken\n";

    const auto sfz = samples.get().getChildFile ("long.sfz");
    ASSERT_TRUE (sfz.replaceWithText (text.toString()));

    constexpr int limitMs = 60;
    auto& engine = s.script->getEngine();
    engine.registerApiClass (new ScriptingApi::Date (s.script));
    // Set after compile, so the short limit applies only to the code run below.
    engine.maximumExecutionTime = juce::RelativeTime::milliseconds (limitMs);

    // The script times the call by itself. The loop at the end keeps it running for 5 ms after the
    // parse, so a deadline that had not been moved on would stop it there.
    const auto r = engine.execute ("var t0 = Date.getSystemTimeMs();"
                                   "var answer = Sampler.loadSfzFile (\"" + sfz.getFullPathName() + "\");"
                                   "var took = Date.getSystemTimeMs() - t0;"
                                   "var t = Date.getSystemTimeMs(); while (Date.getSystemTimeMs() - t < 5) {}");

    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ (engine.evaluate ("answer").toString(), "Line 30001: Invalid token!");
    EXPECT_GT ((int) engine.evaluate ("took"), 2 * limitMs) << "the parse must outlast the limit to show anything";
}

// The "Sampler" object that a child-synth handle gives (asSampler) reads files as the script's
// own one does: the parse's time does not count against the running script's limit.
TEST (SamplerApi, ASamplerObjectFromAHandleAddsTheParseTimeToTheDeadline)
{
    ScopedSampleFolder samples;
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;
    auto* chain = instrument.getMainSynthChain();
    auto* sampler = new ModulatorSampler (&instrument, "Sampler", 8);
    chain->getHandler()->add (sampler, nullptr);

    // The script speaks for the whole chain, so the sampler lies below its owner.
    auto* script = new testing::ScriptMidiTestProcessor (&instrument, "Script");
    script->setOwnerSynth (chain);
    chain->getMidiProcessorChain()->getHandler()->add (script, nullptr);

    const auto r = script->compile (R"(
        const var byName = Synth.getChildSynth ("Sampler").asSampler();
        const var byIndex = Synth.getChildSynthByIndex (0).asSampler();
    )");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    juce::MemoryOutputStream text;

    for (int i = 0; i < 30000; ++i)
        text << "<region> sample=a.wav lokey=" << (i % 128) << " hikey=127 pitch_keycenter=60 volume=-6 tune=3\n";

    text << "broken\n";

    const auto sfz = samples.get().getChildFile ("long.sfz");
    ASSERT_TRUE (sfz.replaceWithText (text.toString()));

    constexpr int limitMs = 60;
    auto& engine = script->getEngine();
    engine.registerApiClass (new ScriptingApi::Date (script));

    // Both ways to reach the child synth must give an object with this behaviour, so the same run
    // is made with each.
    for (const char* object : { "byName", "byIndex" })
    {
        SCOPED_TRACE (object);
        engine.maximumExecutionTime = juce::RelativeTime::milliseconds (limitMs);

        // The object's name is joined into the code, which gives "byName.loadSfzFile" and then
        // "byIndex.loadSfzFile". The script reassigns its variables, so the second run does not
        // read the answer of the first.
        const auto run = engine.execute (juce::String ("var t0 = Date.getSystemTimeMs();"
                                                       "var answer = ") + object + ".loadSfzFile (\"" + sfz.getFullPathName() + "\");"
                                         "var took = Date.getSystemTimeMs() - t0;"
                                         "var t = Date.getSystemTimeMs(); while (Date.getSystemTimeMs() - t < 5) {}");

        EXPECT_TRUE (run.wasOk()) << run.getErrorMessage();
        EXPECT_EQ (engine.evaluate ("answer").toString(), "Line 30001: Invalid token!");
        EXPECT_GT ((int) engine.evaluate ("took"), 2 * limitMs) << "the parse must outlast the limit to show anything";
    }
}

// The time a sample file's metadata takes to read does not count against the running script's
// limit: a WAV file with a long list of cue points reads slowly.
TEST (SamplerApi, TheTimeASampleFileTakesToParseIsAddedToTheDeadline)
{
    ScopedSampleFolder samples;
    GroupedSamplerScript s;
    ASSERT_TRUE (s.script->compile ("").wasOk());

    // The count only has to be high enough for the metadata to take longer than 120 ms to read,
    // which the last check makes sure of.
    constexpr juce::uint32 numCues = 24000;
    juce::MemoryOutputStream chunks;

    // Chunk ids are exactly four characters. The length is passed along so that no closing zero is
    // written.
    const auto writeId = [&chunks] (const char* id) { chunks.write (id, 4); };

    writeId ("fmt ");
    // A format chunk of 16 bytes: PCM, one channel, 44100 samples per second, 88200 bytes per
    // second, 2 bytes per frame and 16 bits per sample. The stream writes its integers in
    // little-endian order, as RIFF needs.
    chunks.writeInt (16);
    chunks.writeShort (1);
    chunks.writeShort (1);
    chunks.writeInt (44100);
    chunks.writeInt (88200);
    chunks.writeShort (2);
    chunks.writeShort (16);

    writeId ("cue ");
    // The chunk size is 4 bytes for the count and 24 for each cue: 4 + 24 * 24000 = 576004.
    chunks.writeInt ((int) (4 + 24 * numCues));
    chunks.writeInt ((int) numCues);

    for (juce::uint32 i = 0; i < numCues; ++i)
    {
        // Each cue has six fields of 4 bytes, which makes the 24 bytes counted above. Its id
        // starts at 1, and its position and sample offset are both i, so no two cues are the same.
        chunks.writeInt ((int) i + 1);
        chunks.writeInt ((int) i);
        writeId ("data");
        chunks.writeInt (0);
        chunks.writeInt (0);
        chunks.writeInt ((int) i);
    }

    // Four bytes of silence are two frames of 16-bit mono, enough to make this a complete audio
    // file.
    writeId ("data");
    chunks.writeInt (4);
    chunks.writeInt (0);

    juce::MemoryOutputStream wav;
    wav.write ("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes but counts the "WAVE" id, hence the 4 added
    // to the chunks.
    wav.writeInt ((int) chunks.getDataSize() + 4);
    wav.write ("WAVE", 4);
    wav << chunks.getMemoryBlock();

    const auto file = samples.get().getChildFile ("cues.wav");
    ASSERT_TRUE (file.replaceWithData (wav.getData(), wav.getDataSize()));

    constexpr int limitMs = 60;
    auto& engine = s.script->getEngine();
    engine.registerApiClass (new ScriptingApi::Date (s.script));
    engine.maximumExecutionTime = juce::RelativeTime::milliseconds (limitMs);

    const auto r = engine.execute ("var t0 = Date.getSystemTimeMs();"
                                   "var info = Sampler.parseSampleFile (\"" + file.getFullPathName() + "\");"
                                   "var took = Date.getSystemTimeMs() - t0;"
                                   "var t = Date.getSystemTimeMs(); while (Date.getSystemTimeMs() - t < 5) {}");

    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    // The metadata must come back as usual, so the long time was spent on a parse that worked.
    EXPECT_EQ (engine.evaluate ("info.FileName").toString(), "{PROJECT_FOLDER}cues.wav");
    EXPECT_GT ((int) engine.evaluate ("took"), 2 * limitMs) << "the parse must outlast the limit to show anything";
}

// An SFZ file named by a script file object loads as one named by its path does.
TEST (SamplerApi, AnSfzFileObjectLoadsLikeItsPath)
{
    ScopedSampleFolder samples;
    GroupedSamplerScript s;
    ASSERT_TRUE (s.script->compile ("").wasOk());

    const auto wav = testing::writeSampleFile (samples.get(), { "wav", 2, 16 }, testing::createTestSignal (2, 4096));
    const auto sfz = samples.get().getChildFile ("two.sfz");
    // The regions split the keyboard between 63 and 64. Two regions give two sounds, a count that
    // differs from the fixture's four.
    ASSERT_TRUE (sfz.replaceWithText ("<region> sample=" + wav.getFileName() + " lokey=0 hikey=63 pitch_keycenter=60\n"
                                      "<region> sample=" + wav.getFileName() + " lokey=64 hikey=127 pitch_keycenter=70\n"));

    auto& engine = s.script->getEngine();
    engine.registerApiClass (new ScriptingApi::FileSystem (s.script, &engine));

    const auto fileObject = [] (const juce::File& f) { return "FileSystem.fromAbsolutePath (\"" + f.getFullPathName() + "\")"; };

    // A file object whose file is missing answers the same text as a missing path, and a load that
    // works answers void here as well.
    EXPECT_EQ (s.evaluate ("Sampler.loadSfzFile (" + fileObject (samples.get().getChildFile ("none.sfz")) + ")"), juce::var ("Unknown error"));
    EXPECT_EQ (s.evaluate ("Sampler.loadSfzFile (" + fileObject (sfz) + ")"), juce::var());
    EXPECT_TRUE (waitForSounds (*s.sampler, 2)) << s.sampler->getNumSounds();
}

TEST (SamplerApi, MicPositionsArePurgedByName)
{
    struct Case { const char* names; const char* code; const char* report; bool roomEnabled; };

    // The rows show the order of the checks: an empty name is reported even by a sampler with a
    // single mic, then a sampler with one position is refused, and only then is the name looked
    // up. A name that is not found leaves the channels enabled.
    const Case cases[] =
    {
        { "",           "Sampler.purgeMicPosition (\"\", true)",       "Mic position name must not be empty.", true },
        { "",           "Sampler.purgeMicPosition (\"Room\", true)",   "purgeMicPosition() only works with multi mic Samplers.", true },
        { "Close;Room", "Sampler.purgeMicPosition (\"Far\", true)",    "Channel not found. Use getMicPositionName()", true },
        { "Close;Room", "Sampler.purgeMicPosition (\"Room\", true)",   "", false },
    };

    for (const auto& c : cases)
    {
        GroupedSamplerScript s;
        ASSERT_TRUE (s.script->compile ("").wasOk());

        // Without names the sampler keeps its single mic position, which the first two cases need.
        // "Close;Room" makes two channels, with Room at index 1.
        if (juce::String (c.names).isNotEmpty())
            s.sampler->setMicPositionNames (juce::StringArray::fromTokens (c.names, ";", ""));

        s.evaluate (c.code);
        EXPECT_EQ (s.lastReport(), c.report) << c.code;

        // Channel 1 exists only in the cases with two positions. Purged is the opposite of
        // enabled, so the script's answer is checked against the inverted flag.
        if (s.sampler->getNumMicPositions() > 1)
        {
            EXPECT_EQ (s.sampler->getChannelData (1).enabled.load(), c.roomEnabled) << c.code;
            EXPECT_EQ ((bool) s.evaluate ("Sampler.isMicPositionPurged (1)"), ! c.roomEnabled) << c.code;
        }
    }
}

TEST (SamplerApi, TheSelectionAddressesSoundsByIndexAndPropertiesByConstant)
{
    GroupedSamplerScript s;
    ASSERT_TRUE (s.script->compile ("").wasOk());

    // Scripts may pass the plain number in place of the constant, so the values themselves are
    // pinned.
    EXPECT_EQ (s.evaluate ("Sampler.FileName"), juce::var (1));
    EXPECT_EQ (s.evaluate ("Sampler.RRGroup"), juce::var (9));
    EXPECT_EQ (s.evaluate ("Sampler.Duplicate"), juce::var (29));

    // The backslash is escaped twice, once for C++ and once for the script's string. The pattern
    // that arrives is ".*\.wav", which matches the four sounds' shared file.
    s.evaluate ("Sampler.selectSounds (\".*\\\\.wav\")");
    ASSERT_EQ (s.script->getObjects().sampler->getNumSelectedSounds(), GroupedSamplerScript::numGroups);

    // Collected in a set, since the test does not depend on the order in which the selection holds
    // the sounds.
    std::set<int> groups;

    for (int i = 0; i < GroupedSamplerScript::numGroups; ++i)
        groups.insert ((int) s.evaluate ("Sampler.getSoundProperty (Sampler.RRGroup, " + juce::String (i) + ")"));

    EXPECT_EQ (groups, (std::set<int> { 1, 2, 3, 4 }));

    // The two methods take their indexes in opposite orders.
    s.evaluate ("Sampler.setSoundProperty (1, Sampler.Volume, -6)");
    EXPECT_EQ ((int) s.evaluate ("Sampler.getSoundProperty (Sampler.Volume, 1)"), -6);

    s.evaluate ("Sampler.setSoundPropertyForAllSamples (Sampler.Pan, 20)");

    for (int i = 0; i < GroupedSamplerScript::numGroups; ++i)
        EXPECT_EQ ((int) s.sampler->getSamplerSound (i)->getSampleProperty (SampleIds::Pan), 20) << i;

    // Four sounds are selected, so index 9 finds none and is named in the report.
    s.evaluate ("Sampler.getSoundProperty (Sampler.Volume, 9)");
    EXPECT_EQ (s.lastReport(), "no sound with index 9");

    // The prefix "sub:" takes the matches out of the selection, which leaves it empty. Setting the
    // pan for the selection then changes nothing, and the 20 from before is still there.
    s.evaluate ("Sampler.selectSounds (\"sub:.*\")");
    EXPECT_EQ (s.script->getObjects().sampler->getNumSelectedSounds(), 0);
    s.evaluate ("Sampler.setSoundPropertyForSelection (Sampler.Pan, -30)");
    EXPECT_EQ ((int) s.sampler->getSamplerSound (0)->getSampleProperty (SampleIds::Pan), 20);

    // The prefix "add:" puts the matches into the selection, here the empty one, so the same call
    // now reaches the sounds.
    s.evaluate ("Sampler.selectSounds (\"add:.*\")");
    s.evaluate ("Sampler.setSoundPropertyForSelection (Sampler.Pan, -30)");
    EXPECT_EQ ((int) s.sampler->getSamplerSound (3)->getSampleProperty (SampleIds::Pan), -30);
}

TEST (SamplerApi, PropertyIndexesOutsideTheListChangeNoSound)
{
    // Indexes on both sides of the list are tried. 30 is the one right after Duplicate, which is
    // 29.
    const char* calls[] =
    {
        "Sampler.setSoundProperty (0, 99, 5)",
        "Sampler.setSoundProperty (0, -1, 5)",
        "Sampler.setSoundPropertyForSelection (30, 5)",
        "Sampler.setSoundPropertyForAllSamples (-7, 5)",
    };

    for (auto* call : calls)
    {
        GroupedSamplerScript s;
        // The sounds have to be selected first. With an empty selection the calls would have
        // nothing to change, and the test would pass without showing anything.
        ASSERT_TRUE (s.script->compile ("Sampler.selectSounds (\".*\");").wasOk());

        // A ValueTree is a handle to shared data, so a plain copy would change along with the
        // sound. createCopy takes a real snapshot.
        std::vector<juce::ValueTree> before;

        for (int i = 0; i < s.sampler->getNumSounds(); ++i)
            before.push_back (s.sampler->getSamplerSound (i)->getSampleTree().createCopy());

        s.evaluate (call);

        // A nameless property would be written into the sample map and its stored form.
        for (int i = 0; i < s.sampler->getNumSounds(); ++i)
            EXPECT_TRUE (s.sampler->getSamplerSound (i)->getSampleTree().isEquivalentTo (before[(size_t) i])) << call << ", sound " << i;

        // An index outside the list is ignored without a report.
        EXPECT_EQ (s.lastReport(), "") << call;
    }
}

// The counterpart for calls that read or create something: without a sampler they answer a
// fallback that fits the type a script expects, such as 0, -1 or an empty text.
TEST (SamplerApi, StateQueriesWithoutASamplerGiveTheirFallBacks)
{
    struct Case { const char* code; juce::var result; const char* report; };

    // The attribute lookups, the sample map id and the calls that create or purge a selection stay
    // silent, while the others leave a report. A few of these share the general text "Invalid
    // sampler call".
    const Case cases[] =
    {
        { "Sampler.getRRGroupsForMessage (60, 100)",   0,                      "getRRGroupsForMessage() only works with Samplers." },
        { "Sampler.getAttribute (0)",                  juce::var::undefined(), "getAttribute() only works with Samplers." },
        { "Sampler.getAttributeId (0)",                "",                     "" },
        { "Sampler.getAttributeIndex (\"Gain\")",      -1,                     "" },
        { "Sampler.getNumAttributes()",                0,                      "" },
        { "Sampler.getNumMicPositions()",              0,                      "getNumMicPositions() only works with Samplers." },
        { "Sampler.getMicPositionName (0)",            "",                     "getMicPositionName() only works with Samplers." },
        { "Sampler.getNumSelectedSounds()",            -1,                     "getNumSelectedSounds() only works with Samplers." },
        { "Sampler.getCurrentSampleMapId()",           "",                     "" },
        { "Sampler.getSampleMapAsBase64()",            "",                     "Invalid sampler call" },
        { "Sampler.getReleaseStartOptions()",          juce::var::undefined(), "Invalid sampler call" },
        { "Sampler.loadSampleMapFromJSON ([])",        juce::var::undefined(), "Invalid sampler call" },
        { "Sampler.loadSampleForAnalysis (0)",         juce::var(),            "loadSampleForAnalysis() only works with Samplers." },
        { "Sampler.createSelection (\".*\")",          juce::var::undefined(), "" },
        { "Sampler.createSelectionFromIndexes (-1)",   juce::var::undefined(), "" },
        { "Sampler.createListFromScriptSelection()",   juce::var::undefined(), "" },
        { "Sampler.purgeSampleSelection ([])",         juce::var::undefined(), "" },
    };

    for (const auto& c : cases)
    {
        testing::ScriptInstrument s;
        ASSERT_TRUE (s.compile ("").wasOk());

        EXPECT_EQ (s.evaluate (c.code), c.result) << c.code;
        EXPECT_EQ (s.script->getObjects().sampler->getLastErrorReport(), c.report) << c.code;
        EXPECT_EQ (s.script->firstError, "") << c.code;
    }
}

TEST (SamplerApi, StateQueriesAnswerFromTheSampler)
{
    GroupedSamplerScript s;
    ASSERT_TRUE (s.script->compile ("Sampler.selectSounds (\".*\");").wasOk());

    EXPECT_EQ ((int) s.evaluate ("Sampler.getNumSelectedSounds()"), GroupedSamplerScript::numGroups);
    // The expected values are taken from the sampler itself, so the test still holds when
    // parameters are added.
    EXPECT_EQ ((int) s.evaluate ("Sampler.getNumAttributes()"), s.sampler->getNumAttributes());
    EXPECT_EQ (s.evaluate ("Sampler.getAttributeId (3)").toString(), s.sampler->getParameterId (3).toString());
    // An id and its index must lead back to each other, and an unknown id gives -1.
    EXPECT_EQ ((int) s.evaluate ("Sampler.getAttributeIndex (Sampler.getAttributeId (3))"), 3);
    EXPECT_EQ ((int) s.evaluate ("Sampler.getAttributeIndex (\"NoSuchAttribute\")"), -1);

    s.sampler->setAttribute (ModulatorSampler::VoiceLimit, 12.0f, dispatch::DispatchType::ignore);
    EXPECT_EQ (s.evaluate ("Sampler.getAttribute (" + juce::String ((int) ModulatorSampler::VoiceLimit) + ")"), juce::var (12.0));
    EXPECT_EQ ((int) s.evaluate ("Sampler.getNumMicPositions()"), 1);

    // Round robin on (as a new sampler has it), then off: the map's entry or -1 outside the range.
    struct Case { const char* code; juce::var result; const char* report; };

    // These cases run in order on one sampler, unlike the tables that build a new one per case.
    // Round robin must be off before the map can be refreshed, and the map refreshed before it is
    // asked. The four sounds cover note 60 at velocity 100, so the entry is 4. Velocity 128 and
    // note -1 lie outside the map and give -1.
    const Case cases[] =
    {
        { "Sampler.getRRGroupsForMessage (60, 100)",  0,  "Round Robin is not disabled. Call 'Synth.enableRoundRobin(false)' before calling this method." },
        { "Sampler.enableRoundRobin (false)",         juce::var::undefined(), "" },
        { "Sampler.refreshRRMap()",                   juce::var::undefined(), "" },
        { "Sampler.getRRGroupsForMessage (60, 100)",  s.sampler->getNumSounds(), "" },
        { "Sampler.getRRGroupsForMessage (60, 128)",  -1, "" },
        { "Sampler.getRRGroupsForMessage (-1, 100)",  -1, "" },
        { "Sampler.getMicPositionName (0)",           "", "getMicPositionName() only works with multi mic Samplers." },
    };

    s.sampler->enableRoundRobin (true);

    for (const auto& c : cases)
    {
        // Passing null clears the last report. Otherwise the text from the first case would still
        // be there when the next one expects none.
        s.script->getObjects().sampler->reportScriptError (nullptr);
        EXPECT_EQ (s.evaluate (c.code), c.result) << c.code;
        EXPECT_EQ (s.lastReport(), c.report) << c.code;
    }

    s.sampler->setMicPositionNames (juce::StringArray { "Close", "Room" });
    EXPECT_EQ (s.evaluate ("Sampler.getMicPositionName (1)").toString(), "Room");
    // Two names give indexes 0 and 1, so index 2 is outside and answers an empty name.
    EXPECT_EQ (s.evaluate ("Sampler.getMicPositionName (2)").toString(), "");
}

TEST (SamplerApi, TheSampleMapAndReleaseOptionsReadBackAsTheSamplerHoldsThem)
{
    GroupedSamplerScript s;
    // The gamma of 0.05 is given below its limit on purpose, so the value read back must be 0.125.
    ASSERT_TRUE (s.script->compile ("Sampler.setReleaseStartOptions ({ \"ReleaseFadeTime\": 1000, \"GainMatchingMode\": \"Volume\", \"FadeGamma\": 0.05 });").wasOk());

    const auto options = s.evaluate ("Sampler.getReleaseStartOptions()");
    ASSERT_NE (options.getDynamicObject(), nullptr);

    // The names are compared as a list, because the order in which a script walks through the
    // object is pinned as well.
    juce::StringArray keys;

    for (const auto& p : options.getDynamicObject()->getProperties())
        keys.add (p.name.toString());

    EXPECT_EQ (keys.joinIntoString (","), "ReleaseFadeTime,FadeGamma,UseAscendingZeroCrossing,GainMatchingMode,PeakSmoothing");
    EXPECT_EQ ((int) options["ReleaseFadeTime"], 1000);
    EXPECT_EQ (options["GainMatchingMode"].toString(), "Volume");
    EXPECT_NEAR ((double) options["FadeGamma"], 0.125, 1.0e-6);

    // The id is written straight into the live tree, so the exported text has to reflect the map
    // as it is now.
    s.sampler->getSampleMap()->getTree().setProperty ("ID", "Drums", nullptr);
    const auto b64 = s.evaluate ("Sampler.getSampleMapAsBase64()").toString();
    const auto tree = ScriptingApi::Sampler::sampleMapFromBase64 (b64);

    EXPECT_TRUE (tree.isValid()) << b64;
    EXPECT_TRUE (tree.isEquivalentTo (s.sampler->getSampleMap()->getTree()));
    EXPECT_EQ (s.lastReport(), "");
}

// Runs the loading thread, the audio thread and the script calls of the test's thread at the same
// time. What counts at the end is that the new map is complete and each edit has reached each
// sound.
TEST (SamplerApiConcurrency, SampleMapsLoadedAndSoundsEditedWhileTheAudioRendersLeaveTheSamplerWhole)
{
    ScopedSampleFolder samples;
    GroupedSamplerScript s;
    // The callback makes the audio thread change group state while the map is being replaced: the
    // note number modulo 4 plus 1 walks through groups 1 to 4.
    ASSERT_TRUE (s.script->compile (R"(
        Sampler.enableRoundRobin (false);

        function onNoteOn()
        {
            Sampler.setMultiGroupIndex (1 + Message.getNoteNumber() % 4, true);
            Sampler.setRRGroupVolume (-1, -3);
        }
    )").wasOk());

    s.instrument.prepareToPlay (44100.0, 512);

    const auto wav = testing::writeSampleFile (samples.get(), { "wav", 2, 16 }, testing::createTestSignal (2, 4096));
    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Stored", nullptr);

    // Three samples in groups 1 to 3, so the count after the load differs from the fixture's four
    // sounds.
    for (int i = 0; i < 3; ++i)
    {
        auto sample = ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, i + 1);
        sample.setProperty (SampleIds::FileName, "{PROJECT_FOLDER}" + wav.getFileName(), nullptr);
        map.appendChild (sample, nullptr);
    }

    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, 19);
    juce::MemoryBlock frame;
    ASSERT_TRUE (compressor.compress (map, frame).wasOk());

    std::atomic<bool> stop { false };
    std::atomic<int> blocksRendered { 0 };

    // From here to the join the test uses only checks that do not return. Leaving early would
    // destroy a thread that is still running, which ends the whole program.
    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, 512);

        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            // The notes walk through 24 keys, and each note-off trails its note-on by 12 blocks:
            // block 0 starts note 48, and block 12 ends 48 + (12 + 12) % 24 = 48. So voices are
            // sounding while the map changes. The positions reach at most 163, well inside the
            // block of 512.
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, 0.8f), i % 64);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (i + 12) % 24), 100 + i % 64);
            s.instrument.processBlock (buffer, midi);
            blocksRendered.fetch_add (1);
        }
    });

    // The load must not start until audio is really being rendered, or the two might never
    // overlap.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > 10; }, 10000));

    s.evaluate ("Sampler.loadSampleMapFromBase64 (\"" + frame.toBase64Encoding() + "\")");
    // The edits below are meant for the new sounds, so they have to wait until the load is
    // complete.
    EXPECT_TRUE (waitForSounds (*s.sampler, 3)) << s.sampler->getNumSounds();

    s.evaluate ("Sampler.setSoundPropertyForAllSamples (Sampler.Volume, -12)");
    // The sounds have been replaced by the load, so the selection is made anew before a property
    // is set through it.
    s.evaluate ("Sampler.selectSounds (\".*\")");
    s.evaluate ("Sampler.setSoundPropertyForSelection (Sampler.Pan, 10)");

    // Another 20 blocks make sure that the audio thread has also rendered with the edited sounds.
    const auto before = blocksRendered.load();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > before + 20; }, 10000));

    stop.store (true);
    audio.join();
    // The condition is never true, so this runs the message loop for the full 100 ms and lets work
    // that is still queued finish before the sounds are read.
    testing::runMessageLoopUntil ([] { return false; }, 100);

    // An assertion, because the loop below reads the sounds 0 to 2 by index. The audio thread has
    // been joined, so returning here does no harm.
    ASSERT_EQ (s.sampler->getNumSounds(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ ((int) s.sampler->getSamplerSound (i)->getSampleProperty (SampleIds::Volume), -12) << i;
        EXPECT_EQ ((int) s.sampler->getSamplerSound (i)->getSampleProperty (SampleIds::Pan), 10) << i;
    }

    EXPECT_EQ (s.script->firstError, "");
}

} // namespace sampler_api_tests
} // namespace orvo
