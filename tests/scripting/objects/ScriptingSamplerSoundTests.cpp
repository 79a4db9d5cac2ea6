/*
 * Tests script handles for samples, and the Sampler calls that select, purge and load them,
 * against a real sampler with WAV files on disk. SampleMapScript builds the sampler, its script
 * processor and the files; each test creates its own, checks that the map has loaded, compiles a
 * script and compares what the script sees with what the C++ sounds hold. Loads and purges may
 * finish after the call that starts them, so tests run the message loop before they look at the
 * result. The concurrency tests add a second thread that renders audio or holds the sound lock
 * while the script works on the samples.
 */
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/SampleMap.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "scripting/objects/ScriptingSamplerSound.h"
#include "tests/engine/sampler/streaming/StreamingFixtures.h"
#include "tests/scripting/api/ScriptMidiTestProcessor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace orvo
{
namespace sample_object_tests
{

/** A project sample folder of its own for the test's files. */
struct ScopedSampleFolder
{
    // The random part of the company name keeps the folders of separate runs apart. The other
    // project fields are copied from the previous info.
    ScopedSampleFolder()
    {
        auto info = previous;
        info.companyName = "orvo-sample-object-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        info.productName = "Test Product";
        // The new info has to be in place before the sample location is asked for, so that the
        // folder is created under the test's own names.
        ProjectInfo::set (info);
        FrontendHandler::getSampleLocation().createDirectory();
    }

    ~ScopedSampleFolder()
    {
        // Deletion must come before the previous info is restored: afterwards the same call would
        // resolve to the folder of the previous project and delete that.
        FrontendHandler::getAppDataDirectory().getParentDirectory().deleteRecursively();
        ProjectInfo::set (previous);
    }

    juce::File get() const      { return FrontendHandler::getSampleLocation(); }

    // Initialised before the constructor body runs, so it holds the info from before the change.
    const ProjectInfo previous = ProjectInfo::get();
};

/** A sampler that owns a script processor and has loaded a map of three stereo sounds:
    "kick" (root 60, keys 60..61), "snare" (62, 62..63) and "hat" (64, 64..65), in that order.
*/
struct SampleMapScript
{
    // Frames in each file. Expected lengths derive from it: a sound that starts at frame 100 has
    // 4096 - 100 = 3996 left.
    static constexpr int numFileSamples = 4096;

    SampleMapScript()
    {
        registerModuleTypes();

        sampler = new ModulatorSampler (&instrument, "Sampler", 8);
        instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

        script = new testing::ScriptMidiTestProcessor (&instrument, "Script");
        script->setOwnerSynth (sampler);
        sampler->getMidiProcessorChain()->getHandler()->add (script, nullptr);

        signal = testing::createTestSignal (2, numFileSamples);
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "Drums", nullptr);

        const char* names[] = { "kick", "snare", "hat" };

        for (int i = 0; i < 3; ++i)
        {
            const auto wav = testing::writeSampleFile (samples.get(), { "wav", 2, 16 }, signal, names[i]);
            // Each sound takes two keys, so together they cover 60..65 without a gap, and key 70
            // is free for the mapping test.
            auto sample = ModulatorSamplerSound::createSampleTree (60 + 2 * i, 60 + 2 * i, 61 + 2 * i, 0, 127, 1);
            // The file is stored as a reference relative to the project folder. namesOf() strips
            // this same prefix, and the purge report quotes it.
            sample.setProperty (SampleIds::FileName, "{PROJECT_FOLDER}" + wav.getFileName(), nullptr);
            map.appendChild (sample, nullptr);
        }

        sampler->loadSampleMapFromValueTree (map);
        // GoogleTest's ASSERT macros cannot be used in a constructor, so the outcome is kept and
        // each test asserts it before it touches a sound.
        loaded = waitForSounds (3);
    }

    // Runs while all members still exist, so the sampler leaves the chain before the instrument
    // and the sample files go.
    ~SampleMapScript()
    {
        instrument.getMainSynthChain()->getHandler()->remove (sampler, true);
    }

    /** Runs the message loop until the sampler holds that many sounds. */
    bool waitForSounds (int numSounds)
    {
        const auto count = [this]
        {
            // The loading thread may change the sound list, so the count is read under the sample
            // lock. The lock is released between two polls, which lets a load go on.
            const LockHelpers::ScopedTypeLock sl (sampler->getMainController(), LockHelpers::SampleLock);
            return sampler->getNumSounds();
        };

        // Gives false when the count is not reached within the time limit.
        return testing::runMessageLoopUntil ([&] { return count() == numSounds; }, 10000);
    }

    juce::var evaluate (const juce::String& code)        { return script->getEngine().evaluate (code); }

    /** Runs statements (evaluate() takes one expression). */
    juce::Result run (const juce::String& code)          { return script->getEngine().execute (code); }

    /** The sound whose file is name.wav. */
    ModulatorSamplerSound* sound (const juce::String& name) const
    {
        // Returns the first match by index, so with a duplicated sample it finds just one of the
        // two, and nullptr when none matches. It takes no lock itself: while another thread may
        // replace the map, the caller must hold the sample lock, as snareVolume does.
        for (int i = 0; i < sampler->getNumSounds(); ++i)
            if (auto* s = sampler->getSamplerSound (i); s->getSampleProperty (SampleIds::FileName).toString().endsWith (name + ".wav"))
                return s;

        return nullptr;
    }

    // Declared first, so the project info is set before the instrument is built, and the folder is
    // deleted only after the instrument is destroyed.
    ScopedSampleFolder samples;
    juce::AudioBuffer<float> signal;
    testing::TestInstrumentProcessor instrument;
    ModulatorSampler* sampler = nullptr;
    testing::ScriptMidiTestProcessor* script = nullptr;
    bool loaded = false;
};

/** Script helpers: the file names (without folder and extension) of a list of samples. */
const char* nameHelpers = R"(
    inline function namesOf (list)
    {
        local r = [];

        for (s in list)
            r.push (s.get (Sampler.FileName).replace ("{PROJECT_FOLDER}", "").replace (".wav", ""));

        return r.join (",");
    }
)";

TEST (ScriptingSamplerSound, SelectionsHoldTheSoundsTheirPatternIndexesOrFilterName)
{
    SampleMapScript s;
    ASSERT_TRUE (s.loaded);
    const auto r = s.script->compile (nameHelpers);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    struct Case { const char* selection; const char* names; };

    // A pattern is a regular expression that may match a part of the file name, and its result
    // follows the map's order. An index array keeps its own order, so [2, 0] gives "hat,kick"; -1
    // takes all sounds and 7 none. The four backslashes become two in the script and one in the
    // expression, which makes the dot literal. A filter function gets the sample both as its
    // argument and as this.
    const Case cases[] =
    {
        { "Sampler.createSelection (\"snare\")",                     "snare" },
        { "Sampler.createSelection (\"(kick|hat)\\\\.wav\")",          "kick,hat" },
        { "Sampler.createSelection (\"tom\")",                       "" },
        { "Sampler.createSelection (\".*\")",                        "kick,snare,hat" },
        { "Sampler.createSelectionFromIndexes (1)",                  "snare" },
        { "Sampler.createSelectionFromIndexes ([2, 0])",             "hat,kick" },
        { "Sampler.createSelectionFromIndexes (-1)",                 "kick,snare,hat" },
        { "Sampler.createSelectionFromIndexes (7)",                  "" },
        { "Sampler.createSelectionWithFilter (function (x) { return x.get (Sampler.Root) > 60; })", "snare,hat" },
        { "Sampler.createSelectionWithFilter (function () { return this.get (Sampler.Root) == 60; })", "kick" },
        { "Sampler.createSelectionWithFilter (5)",                   "" },
    };

    // The names are joined by commas, so one comparison checks the members, their order and their
    // number.
    for (const auto& c : cases)
        EXPECT_EQ (s.evaluate (juce::String ("namesOf (") + c.selection + ")").toString(), c.names) << c.selection;

    // The script's own selection is left alone by the selections above and read here.
    EXPECT_EQ (s.evaluate ("namesOf (Sampler.createListFromScriptSelection())").toString(), "");
    // The alternatives are written hat first, but the list comes back in map order.
    s.evaluate ("Sampler.selectSounds (\"hat|kick\")");
    EXPECT_EQ (s.evaluate ("namesOf (Sampler.createListFromScriptSelection())").toString(), "kick,hat");

    // The index past the end and the filter that is no function give empty lists without a script
    // error.
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ScriptingSamplerSound, PropertiesWrittenThroughTheSampleAreWhatTheSamplerPlays)
{
    SampleMapScript s;
    ASSERT_TRUE (s.loaded);
    ASSERT_TRUE (s.script->compile ("const var kick = Sampler.createSelection (\"kick\")[0];").wasOk());

    EXPECT_EQ ((int) s.evaluate ("kick.get (Sampler.Root)"), 60);
    // The map covers keys 60..65, so 70 has no sound until kick is moved there.
    EXPECT_FALSE ((bool) s.evaluate ("Sampler.isNoteNumberMapped (70)"));

    // HiKey is raised first because it limits LoKey: with the old HiKey of 61, a LoKey of 70 would
    // be out of range. The getRange case below shows this limit as [0, 72].
    ASSERT_TRUE (s.run ("kick.set (Sampler.HiKey, 72); kick.set (Sampler.LoKey, 70); kick.set (Sampler.Volume, -6);").wasOk());

    auto* kick = s.sound ("kick");
    ASSERT_NE (kick, nullptr);
    EXPECT_TRUE (kick->appliesToNote (71));
    EXPECT_FALSE (kick->appliesToNote (60));
    EXPECT_TRUE ((bool) s.evaluate ("Sampler.isNoteNumberMapped (70)"));
    // The volume is in decibels; -6 dB is a gain of about 0.501.
    EXPECT_NEAR (kick->getGainFactor(), juce::Decibels::decibelsToGain (-6.0f), 1.0e-4f);

    struct Case { const char* statements; const char* expression; const char* result; };

    // The cases run in order on one sound and build on each other. Pan 500 is limited to 100, the
    // JSON object then sets -20, and the empty object leaves that -20 as it is. LoKey's range ends
    // at the HiKey set above. The hat's ID is 2, its place in the map.
    const Case cases[] =
    {
        { "",                                                      "kick.get (Sampler.HiKey)",                         "72" },
        { "",                                                      "kick.get (Sampler.SampleEnd)",                     "4096" },
        { "",                                                      "kick.get (Sampler.RRGroup)",                       "1" },
        { "",                                                      "Sampler.createSelection (\"hat\")[0].get (Sampler.ID)", "2" },
        { "",                                                      "kick.getRange (Sampler.Root)",                     "[0, 127]" },
        { "",                                                      "kick.getRange (Sampler.LoKey)",                    "[0, 72]" },
        { "kick.set (Sampler.Pan, 500);",                          "kick.get (Sampler.Pan)",                           "100" },
        { "kick.setFromJSON ({ \"Pan\": -20, \"Pitch\": 12 });",  "[kick.get (Sampler.Pan), kick.get (Sampler.Pitch)]", "[-20, 12]" },
        { "kick.setFromJSON ({});",                                "kick.get (Sampler.Pan)",                           "-20" },
        { "",                                                      "kick.getSampleRate()",                             "44100.0" },
        { "",                                                      "isDefined (kick.get (99))",                        "false" },
        { "",                                                      "kick.get (Sampler.FileName).contains (\"kick.wav\")", "true" },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (s.run (c.statements).wasOk()) << c.statements;
        // Comparing the JSON text lets one table hold numbers, arrays and booleans, and it also
        // tells an integer (72) from a double (44100.0).
        EXPECT_EQ (juce::JSON::toString (s.evaluate (c.expression), true), c.result) << c.statements << c.expression;
    }

    EXPECT_EQ ((int) kick->getSampleProperty (SampleIds::Pan), -20);

    // An index outside the list and a key that names no sample property write nothing into
    // the stored map.
    const auto before = kick->getSampleTree().createCopy();
    ASSERT_TRUE (s.run ("kick.set (99, 5); kick.set (-1, 5); kick.setFromJSON ({ \"Colour\": 3 });").wasOk());
    // The comparison needs the deep copy taken above: a plain ValueTree assignment shares its data
    // with the original and would change along with it.
    EXPECT_TRUE (kick->getSampleTree().isEquivalentTo (before));
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ScriptingSamplerSound, CustomPropertiesAndIdentityBelongToTheHandle)
{
    SampleMapScript s;
    ASSERT_TRUE (s.loaded);
    // Two handles, a and b, reach the same kick through different selections, while c is on
    // another sound.
    ASSERT_TRUE (s.script->compile (R"(
        const var a = Sampler.createSelection ("kick")[0];
        const var b = Sampler.createSelectionFromIndexes (0)[0];
        const var c = Sampler.createSelection ("hat")[0];
        a.getCustomProperties().tag = 42;
    )").wasOk());

    EXPECT_EQ ((int) s.evaluate ("a.getCustomProperties().tag"), 42);
    EXPECT_TRUE ((bool) s.evaluate ("a.refersToSameSample (b)"));
    EXPECT_FALSE ((bool) s.evaluate ("a.refersToSameSample (c)"));
    // The tag is kept by the handle and not by the sound: b refers to the same sample as a but has
    // no tag.
    EXPECT_FALSE ((bool) s.evaluate ("isDefined (b.getCustomProperties().tag)"));

    // An argument that is no sample gives false and a report on the handle that was called.
    EXPECT_FALSE ((bool) s.evaluate ("a.refersToSameSample (5)"));
    auto* a = dynamic_cast<ScriptingObjects::ScriptingSamplerSound*> (s.evaluate ("a").getObject());
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a->getLastReport(), "refersToSampleSample: otherSample parameter is not a sample object");

    // The debugger lists the sample properties, and the custom object once there is one.
    auto* c = dynamic_cast<ScriptingObjects::ScriptingSamplerSound*> (s.evaluate ("c").getObject());
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getObjectName().toString(), "Sample");
    EXPECT_EQ (c->getDebugName(), "Sample");
    EXPECT_EQ (c->getNumChildElements(), ScriptingObjects::ScriptingSamplerSound::getSampleProperties().size());
    // The script asked a for its custom properties and never did so with c, so a lists one child
    // more.
    EXPECT_EQ (a->getNumChildElements(), ScriptingObjects::ScriptingSamplerSound::getSampleProperties().size() + 1);
}

TEST (ScriptingSamplerSound, AHandleOnARemovedSoundFailsSilently)
{
    SampleMapScript s;
    ASSERT_TRUE (s.loaded);
    ASSERT_TRUE (s.script->compile ("const var kick = Sampler.createSelection (\"kick\")[0];").wasOk());

    s.sampler->clearSampleMap (dispatch::DispatchType::sync);
    ASSERT_TRUE (s.waitForSounds (0));
    // The condition is never true, so the loop runs for the full time and delivers messages still
    // pending after the removal.
    testing::runMessageLoopUntil ([] { return false; }, 50);

    auto* kick = dynamic_cast<ScriptingObjects::ScriptingSamplerSound*> (s.evaluate ("kick").getObject());
    ASSERT_NE (kick, nullptr);
    // The script's const still holds the handle, but the handle must not keep the removed sound
    // reachable. The calls below depend on this state.
    ASSERT_EQ (kick->getSound(), nullptr);

    const char* calls[] =
    {
        "kick.get (Sampler.Root)",
        "kick.getRange (Sampler.Root)",
        "kick.getSampleRate()",
        "kick.set (Sampler.Root, 64)",
        "kick.setFromJSON ({ \"Root\": 64 })",
        "kick.duplicateSample()",
        "kick.loadIntoBufferArray()",
        "kick.replaceAudioFile ([])",
    };

    for (auto* call : calls)
    {
        const auto result = s.evaluate (call);
        // Which empty value comes back depends on the call, so undefined, void and false are all
        // accepted. The report then shows that the call stopped at the missing sound.
        EXPECT_TRUE (result.isUndefined() || result.isVoid() || result == juce::var (false)) << call;
        EXPECT_EQ (kick->getLastReport(), "Sound does not exist") << call;
    }

    // Neither the writing calls nor duplicateSample() may bring a sound back.
    EXPECT_EQ (s.sampler->getNumSounds(), 0);
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ScriptingSamplerSound, TheAudioOfThePlaybackRangeLoadsIntoBuffersAndIsReplaced)
{
    SampleMapScript s;
    ASSERT_TRUE (s.loaded);
    // The start is moved before the load, because loadIntoBufferArray() reads only the playback
    // range.
    ASSERT_TRUE (s.script->compile (R"(
        const var snare = Sampler.createSelection ("snare")[0];
        snare.set (Sampler.SampleStart, 100);
        const var channels = snare.loadIntoBufferArray();
    )").wasOk());

    ASSERT_EQ ((int) s.evaluate ("channels.length"), 2);

    for (int c = 0; c < 2; ++c)
    {
        // Each channel is a buffer of its own, so the samples are read from channel 0 of b and
        // compared with channel c of the signal.
        auto* b = dynamic_cast<juce::VariantBuffer*> (s.evaluate ("channels[" + juce::String (c) + "]").getObject());
        ASSERT_NE (b, nullptr);
        ASSERT_EQ (b->buffer.getNumSamples(), SampleMapScript::numFileSamples - 100);

        // Buffer index i is file frame 100 + i. The last index, 3995, is frame 4095, the end of
        // the file. The tolerance leaves room for 16 bit storage, where one step is about 3.1e-5.
        for (int i : { 0, 1, 777, SampleMapScript::numFileSamples - 101 })
            EXPECT_NEAR (b->buffer.getSample (0, i), s.signal.getSample (c, 100 + i), 1.0e-4f) << c << ", " << i;
    }

    // The selection's sound at the index, by the same reading.
    s.evaluate ("Sampler.selectSounds (\"snare\")");
    // The selection holds one sound with two channels: index 0 loads both, index 3 is past the end
    // and gives undefined.
    EXPECT_EQ ((int) s.evaluate ("Sampler.loadSampleForAnalysis (0).length"), 2);
    EXPECT_FALSE ((bool) s.evaluate ("isDefined (Sampler.loadSampleForAnalysis (3))"));

    // Buffers of another reading (a shorter range) do not match the first ones.
    ASSERT_TRUE (s.run ("snare.set (Sampler.SampleEnd, 2000); const var shorter = snare.loadIntoBufferArray();").wasOk());
    ASSERT_EQ ((int) s.evaluate ("shorter.length"), 2);

    for (int c = 0; c < 2; ++c)
    {
        // The reference leads to the memory that the script's channels array holds, so the 0.25
        // written here is what replaceAudioFile() receives below.
        auto& b = dynamic_cast<juce::VariantBuffer*> (s.evaluate ("channels[" + juce::String (c) + "]").getObject())->buffer;
        juce::FloatVectorOperations::fill (b.getWritePointer (0), 0.25f, b.getNumSamples());
    }

    struct Case { const char* data; bool written; };

    // The data must be an array with one buffer per channel, all of the same length. The second
    // case mixes 3996 samples with 2000 - 100 = 1900. The accepted case comes last because it
    // rewrites the file that the refused ones must leave alone.
    const Case cases[] =
    {
        { "[channels[0]]",                 false },
        { "[channels[0], shorter[1]]",     false },
        { "[channels[0], 5]",              false },
        { "5",                             false },
        { "channels",                      true },
    };

    for (const auto& c : cases)
        EXPECT_EQ ((bool) s.evaluate (juce::String ("snare.replaceAudioFile (") + c.data + ")"), c.written) << c.data;

    // The new file holds just the buffers, so it is 3996 frames long and no longer 4096.
    const int newLength = SampleMapScript::numFileSamples - 100;
    std::unique_ptr<juce::AudioFormatReader> reader (s.sound ("snare")->getMicPosition (0)->createReaderForPreview());
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, newLength);

    juce::AudioBuffer<float> written (2, newLength);
    // Reads both channels from the start of the file. The check on channel 1 shows that the second
    // buffer was written too.
    reader->read (&written, 0, newLength, 0, true, true);
    EXPECT_NEAR (written.getSample (1, 250), 0.25f, 1.0e-3f);
}

TEST (ScriptingSamplerSound, ADuplicateIsANewSoundWithTheSameProperties)
{
    SampleMapScript s;
    ASSERT_TRUE (s.loaded);
    ASSERT_TRUE (s.script->compile (R"(
        const var hat = Sampler.createSelection ("hat")[0];
        hat.set (Sampler.Volume, -9);
    )").wasOk());

    // The volume was changed before this call, so the -9 read from the copy shows that the current
    // properties are duplicated and not those of the loaded map. The sound count is checked
    // without a wait: the copy is in the sampler when the call returns.
    ASSERT_TRUE (s.run ("const var copy = hat.duplicateSample();").wasOk());

    EXPECT_EQ (s.sampler->getNumSounds(), 4);
    EXPECT_FALSE ((bool) s.evaluate ("copy.refersToSameSample (hat)"));
    EXPECT_EQ ((int) s.evaluate ("copy.get (Sampler.Volume)"), -9);
    EXPECT_EQ ((int) s.evaluate ("copy.get (Sampler.Root)"), 64);
    // The copy uses the same file, so the pattern now matches two sounds.
    EXPECT_EQ (s.evaluate ("Sampler.createSelection (\"hat\").length"), juce::var (2));
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ScriptingSamplerSound, ASelectionPurgesExactlyItsSounds)
{
    struct Case { const char* selection; const char* report; bool kickPurged, snarePurged, hatPurged; };

    // The whole selection is checked before anything is purged: in [kick, 5] the valid kick comes
    // first and still stays loaded. An empty array is accepted without a report and purges
    // nothing.
    const Case cases[] =
    {
        { "[kick, hat]",          "",                                                        true,  false, true },
        { "[]",                   "",                                                        false, false, false },
        { "[kick, 5]",            "the array must contain only Sound objects",               false, false, false },
        { "[hat, kick, hat]",     "the sound {PROJECT_FOLDER}hat.wav exists more than once in the selection", false, false, false },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a fresh sampler, since a sound purged by one case would otherwise
        // still be purged in the next.
        SampleMapScript s;
        ASSERT_TRUE (s.loaded);
        ASSERT_TRUE (s.script->compile (R"(
            const var kick = Sampler.createSelection ("kick")[0];
            const var hat = Sampler.createSelection ("hat")[0];
        )").wasOk());

        // A purge that runs first shows whether a refused one changes nothing.
        s.evaluate (juce::String ("Sampler.purgeSampleSelection (") + c.selection + ")");
        // Three of the cases must change nothing, so there is no state to wait for; the loop runs
        // for a fixed time instead.
        testing::runMessageLoopUntil ([] { return false; }, 200);

        EXPECT_EQ (s.script->getObjects().sampler->getLastErrorReport(), c.report) << c.selection;
        EXPECT_EQ (s.sound ("kick")->isPurged(), c.kickPurged) << c.selection;
        EXPECT_EQ (s.sound ("snare")->isPurged(), c.snarePurged) << c.selection;
        EXPECT_EQ (s.sound ("hat")->isPurged(), c.hatPurged) << c.selection;
    }
}

TEST (ScriptingSamplerSound, AMapFromJSONLoadsItsSamplesWithTheMissingBoundsFilledIn)
{
    SampleMapScript s;
    ASSERT_TRUE (s.loaded);
    ASSERT_TRUE (s.script->compile (nameHelpers).wasOk());

    // Anything but an array loads nothing.
    s.evaluate ("Sampler.loadSampleMapFromJSON ({ \"FileName\": \"{PROJECT_FOLDER}kick.wav\" })");
    // No change is expected here, so the loop runs its full time before the count is checked.
    testing::runMessageLoopUntil ([] { return false; }, 200);
    EXPECT_EQ (s.sampler->getNumSounds(), 3);

    s.evaluate (R"(Sampler.loadSampleMapFromJSON ([{ "FileName": "{PROJECT_FOLDER}kick.wav", "Root": 40, "LoKey": 40, "HiKey": 41, "Volume": -4 },
                                                   { "FileName": "{PROJECT_FOLDER}hat.wav", "Unknown": 5 }]))");
    // The old map had three sounds, so a count of two shows that the new map has replaced it.
    ASSERT_TRUE (s.waitForSounds (2));

    EXPECT_EQ (s.evaluate ("namesOf (Sampler.createSelection (\".*\"))").toString(), "kick,hat");
    EXPECT_EQ (s.evaluate ("Sampler.getCurrentSampleMapId()").toString(), "CustomJSON");

    struct Case { const char* name; juce::Identifier id; int value; };

    // The kick keeps the values it was given. The hat names only its file and gets root 64, the
    // full key and velocity ranges and group 1. Its LoKey was 64 in the first map, so the 0 comes
    // from the new one.
    const Case cases[] =
    {
        { "kick", SampleIds::Root, 40 },   { "kick", SampleIds::HiKey, 41 },  { "kick", SampleIds::Volume, -4 },
        { "hat", SampleIds::Root, 64 },    { "hat", SampleIds::LoKey, 0 },    { "hat", SampleIds::HiKey, 127 },
        { "hat", SampleIds::LoVel, 0 },    { "hat", SampleIds::HiVel, 127 },  { "hat", SampleIds::RRGroup, 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (s.sound (c.name)->getPropertyAsInt (c.id), c.value) << c.name << " " << c.id.toString();

    EXPECT_FALSE (s.sound ("hat")->getSampleTree().hasProperty ("Unknown"));
}

TEST (ScriptingSamplerSoundConcurrency, SamplesEditedWhileTheAudioRendersLeaveTheSoundsAsSet)
{
    SampleMapScript s;
    ASSERT_TRUE (s.loaded);
    // onNoteOn runs in the thread that calls processBlock. There, get() must answer undefined and
    // set() must leave the snare's root alone; the two counters record this for the checks at the
    // end.
    ASSERT_TRUE (s.script->compile (R"(
        const var all = Sampler.createSelection (".*");
        reg calls = 0;
        reg answered = 0;

        function onNoteOn()
        {
            // Refused on the audio thread: the tree is being edited meanwhile.
            calls = calls + 1;

            if (isDefined (all[0].get (Sampler.Root)))
                answered = answered + 1;

            all[1].set (Sampler.Root, 10);
        }
    )").wasOk());

    s.instrument.prepareToPlay (44100.0, 512);

    std::atomic<bool> stop { false };
    std::atomic<int> blocksRendered { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, 512);

        // The notes run through 60..67, so 66 and 67 hit no sound. Each note-off is four steps
        // away in the cycle: block 4 starts 64 and ends 60, which block 0 started. All offsets
        // stay below the block size of 512.
        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + i % 8, 0.8f), i % 64);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (i + 4) % 8), 100 + i % 64);
            s.instrument.processBlock (buffer, midi);
            blocksRendered.fetch_add (1);
        }
    });

    // Editing starts only once blocks are being rendered, so that the edits and the audio overlap.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > 10; }, 10000));

    for (int round = 0; round < 40; ++round)
    {
        s.run ("for (x in all) { x.set (Sampler.Volume, -" + juce::String (round % 12) + "); x.set (Sampler.Pan, "
                    + juce::String (round - 20) + "); x.set (Sampler.SampleStart, " + juce::String (round * 10) + "); }");
        s.run ("all[1].setFromJSON ({ \"Pitch\": " + juce::String (round) + " });");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // Ten more blocks are rendered after the last edit, so the final values are in place while the
    // audio still runs.
    const auto before = blocksRendered.load();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > before + 10; }, 10000));

    // The flag has to be set before join(), because the thread's loop ends on nothing else. After
    // the join no rendering runs beside the checks below.
    stop.store (true);
    audio.join();
    testing::runMessageLoopUntil ([] { return false; }, 100);

    // The last round is 39, which gives volume -(39 % 12) = -3, pan 39 - 20 = 19, start 39 * 10 =
    // 390 and pitch 39.
    for (auto* name : { "kick", "snare", "hat" })
    {
        auto* sound = s.sound (name);
        ASSERT_NE (sound, nullptr) << name;
        EXPECT_EQ ((int) sound->getSampleProperty (SampleIds::Volume), -3) << name;
        EXPECT_EQ ((int) sound->getSampleProperty (SampleIds::Pan), 19) << name;
        EXPECT_EQ ((int) sound->getSampleProperty (SampleIds::SampleStart), 390) << name;
        EXPECT_NEAR (sound->getGainFactor(), juce::Decibels::decibelsToGain (-3.0f), 1.0e-4f) << name;
    }

    EXPECT_EQ ((int) s.sound ("snare")->getSampleProperty (SampleIds::Pitch), 39);
    // Some callbacks must have run, or the zero in answered would prove nothing.
    EXPECT_GT ((int) s.evaluate ("calls"), 0);
    EXPECT_EQ ((int) s.evaluate ("answered"), 0);
    EXPECT_EQ ((int) s.sound ("snare")->getSampleProperty (SampleIds::Root), 62);
    EXPECT_EQ (s.script->firstError, "");
}


TEST (ScriptingSamplerSoundConcurrency, SamplesReadWhileTheLoadingThreadReplacesTheMapNeverReachADeletedSound)
{
    SampleMapScript s;
    ASSERT_TRUE (s.loaded);
    // Entry 1 of the map is the snare, and its volume carries the round number, which marks the
    // map a load came from. The inner loop ends when the last old handle answers undefined; the
    // limit of 20000 passes ends it even if the load takes longer.
    ASSERT_TRUE (s.script->compile (R"(
        reg all = [];
        const var map = [{ "FileName": "{PROJECT_FOLDER}kick.wav", "Root": 60 },
                         { "FileName": "{PROJECT_FOLDER}snare.wav", "Root": 62 },
                         { "FileName": "{PROJECT_FOLDER}hat.wav", "Root": 64 }];

        // Loads a changed map and reads the samples of the old one until the loading thread
        // has removed their sounds.
        inline function replaceTheMapWhileUsingIt (round)
        {
            all = Sampler.createSelection (".*");
            map[1].Volume = -round;
            Sampler.loadSampleMapFromJSON (map);

            for (k = 0; k < 20000; k++)
            {
                if (all.length == 0 || ! isDefined (all[all.length - 1].get (Sampler.Root)))
                    break;

                for (x in all)
                {
                    x.get (Sampler.Volume);
                    x.getRange (Sampler.LoKey);
                    x.get (Sampler.FileName);
                }
            }
        }
    )").wasOk());

    // With the audio running, the loads go to the loading thread.
    s.instrument.prepareToPlay (44100.0, 512);

    std::atomic<bool> stop { false };
    std::atomic<int> blocksRendered { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, 512);

        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + i % 8, 0.8f), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (i + 4) % 8), 100);
            s.instrument.processBlock (buffer, midi);
            blocksRendered.fetch_add (1);
            // The pause between blocks leaves time for the script and the loading thread.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > 10; }, 10000));

    const auto snareVolume = [&s]
    {
        // The lock spans both the search and the read, since the loading thread could otherwise
        // remove the sound between them.
        const LockHelpers::ScopedTypeLock sl (s.sampler->getMainController(), LockHelpers::SampleLock);
        auto* snare = s.sound ("snare");
        // The rounds expect -1 to -12, so 1 can never pass for a loaded map; a poll in the middle
        // of a swap simply goes on waiting.
        return snare != nullptr ? (int) snare->getSampleProperty (SampleIds::Volume) : 1;
    };

    constexpr int numRounds = 12;

    // Each round expects a volume one lower than the round before, so the previous map cannot
    // satisfy the wait. The next round starts only when this round's map is in.
    for (int round = 1; round <= numRounds; ++round)
    {
        EXPECT_TRUE (s.run ("replaceTheMapWhileUsingIt (" + juce::String (round) + ");").wasOk()) << round;
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return snareVolume() == -round; }, 10000)) << round;
    }

    stop.store (true);
    audio.join();

    // Three sounds after twelve loads: no sound of a replaced map is left over.
    EXPECT_TRUE (s.waitForSounds (3));
    EXPECT_EQ (snareVolume(), -numRounds);
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ScriptingSamplerSoundConcurrency, ASampleCallWaitsWhileAnotherThreadChangesTheSounds)
{
    // A call that took the sound while the writer holds the lock could take it in the middle
    // of its deletion: the calls must wait until the writer has finished.
    SampleMapScript s;
    ASSERT_TRUE (s.loaded);
    ASSERT_TRUE (s.script->compile (R"(
        const var kick = Sampler.createSelection ("kick")[0];
    )").wasOk());

    const char* calls[] =
    {
        "kick.get (Sampler.Root)",
        "kick.getRange (Sampler.Root)",
        "kick.loadIntoBufferArray()",
    };

    for (auto* call : calls)
    {
        std::atomic<bool> writing { false };
        std::atomic<bool> released { false };
        // Starts as true, so the check fails unless the call has returned and stored its own
        // answer.
        std::atomic<bool> returnedBeforeRelease { true };

        std::thread writer ([&]
        {
            s.sampler->getSoundLock().enterWrite();
            writing.store (true);
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            // Set while the lock is still held. If it came after exitWrite(), a call that waited
            // correctly could return before the flag was set and be counted as too early.
            released.store (true);
            s.sampler->getSoundLock().exitWrite();
        });

        // The call may start only when the writer holds the lock; otherwise it could finish before
        // there is anything to wait for.
        while (! writing.load())
            std::this_thread::yield();

        s.evaluate (call);
        // The call's value does not matter here, only whether the writer was done when it
        // returned.
        returnedBeforeRelease.store (! released.load());
        // The thread uses this pass's local flags by reference, so it must end before they go out
        // of scope.
        writer.join();

        EXPECT_FALSE (returnedBeforeRelease.load()) << call;
    }

    // With the lock free again, the handle still reaches its sound and reads the root unchanged.
    EXPECT_EQ ((int) s.evaluate ("kick.get (Sampler.Root)"), 60);
    EXPECT_EQ (s.script->firstError, "");
}

} // namespace sample_object_tests
} // namespace orvo
