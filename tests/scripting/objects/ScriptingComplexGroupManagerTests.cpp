/*
 * Checks the script handle on a sampler's complex group manager, from layer lookup to group
 * events, note maps, gain tracking and start callbacks. GroupManagerScript builds a sampler with a
 * script processor, writes one sample file per sound and loads a map whose bitmasks put the sounds
 * into two layers; the script then keeps its handle in "gm". Results are read from the script,
 * from the handle's last report or from the manager itself, and notes are rendered where real
 * voices matter. Scripts count groups from 0, while bitmasks and the manager count from 1. The
 * concurrency tests at the end replace maps, edit layers or drag key edges on one thread while
 * others render or run script code.
 */
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/sampler/ComplexGroupManager.h"
#include "engine/modules/sampler/ComplexGroupManagerLayer.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/SampleMap.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "scripting/api/Sampler.h"
#include "scripting/objects/ScriptingComplexGroupManager.h"
#include "tests/engine/sampler/streaming/StreamingFixtures.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/scripting/api/ScriptInstrument.h"
#include "tests/scripting/api/ScriptMidiTestProcessor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace orvo
{
namespace group_manager_object_tests
{

using ScriptingObjects::ScriptingComplexGroupManager;

/** A project sample folder of its own for the test's files. */
struct ScopedSampleFolder
{
    ScopedSampleFolder()
    {
        // Starts from a copy of the current info, so fields other than the two names keep their
        // values. The random number in the company name keeps the folders of two runs apart.
        auto info = previous;
        info.companyName = "orvo-group-manager-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        info.productName = "Test Product";
        ProjectInfo::set (info);
        // The location is asked for after the new info is set, so that the folder is made for the
        // test's project.
        FrontendHandler::getSampleLocation().createDirectory();
    }

    ~ScopedSampleFolder()
    {
        // The folder is looked up while the test's project info is still set. With the info
        // restored first, the lookup would go by the previous project and delete the wrong folder.
        FrontendHandler::getAppDataDirectory().getParentDirectory().deleteRecursively();
        ProjectInfo::set (previous);
    }

    juce::File get() const      { return FrontendHandler::getSampleLocation(); }

    // The initialiser runs before the constructor's body, so this holds the info from before the
    // change.
    const ProjectInfo previous = ProjectInfo::get();
};

/** One sound of the test map: its file name, keys and its values in the two layers. */
struct MapSound
{
    const char* name;
    int loKey, hiKey;
    // Group values count from 1 and 0 means no group, so value 2 is the group that a script calls
    // 1.
    int articulation;       // layer 0 "Articulation": bits 0-1
    int mic;                // layer 1 "Mic": bits 2-3, 255 sets its ignore bit (4)
};

/** "a" (keys 60-61), "b" (62), "c" (64-65, ignores the Mic layer) and "none" (70, no
    articulation).
*/
constexpr MapSound mapSounds[] =
{
    { "a",    60, 61, 1, 1 },
    { "b",    62, 62, 2, 2 },
    { "c",    64, 65, 3, 255 },
    { "none", 70, 70, 0, 1 },
};

inline juce::int64 bitmaskOf (const MapSound& s)
{
    // With the values above, "a" gives 1 | 4 = 5, "b" gives 2 | 8 = 10, "c" gives 3 | 16 = 19 and
    // "none" gives 4. An ignored Mic layer sets bit 4 and leaves bits 2-3 at 0; 255 itself must
    // not be shifted in, as it would spill over the neighbouring bits.
    return (juce::int64) s.articulation | (s.mic == 255 ? 16 : ((juce::int64) s.mic << 2));
}

/** The "Layers" child of the test map: a custom layer "Articulation" (a, b, c) and an
    ignorable custom layer "Mic" (x, y).
*/
inline juce::ValueTree makeLayers()
{
    // The order of the children decides the layer index and the bit position, so Articulation must
    // stay first for bitmaskOf() to fit. Three tokens need the values 0 to 3, which are two bits;
    // Mic follows from bit 2.
    juce::ValueTree layers (SampleMap::Ids::Layers);

    juce::ValueTree articulation ("Layer");
    articulation.setProperty ("type", "Custom", nullptr);
    articulation.setProperty ("id", "Articulation", nullptr);
    articulation.setProperty ("tokens", "a,b,c", nullptr);
    layers.appendChild (articulation, nullptr);

    juce::ValueTree mic ("Layer");
    mic.setProperty ("type", "Custom", nullptr);
    mic.setProperty ("id", "Mic", nullptr);
    mic.setProperty ("tokens", "x,y", nullptr);
    // This gives the layer the ignore bit that sound "c" sets.
    mic.setProperty ("ignorable", true, nullptr);
    layers.appendChild (mic, nullptr);

    return layers;
}

/** A sampler owning a script processor, with a map of the four sounds above and, unless
    asked otherwise, its two layers.
*/
struct GroupManagerScript
{
    explicit GroupManagerScript (bool withLayers = true)
    {
        registerModuleTypes();

        sampler = new ModulatorSampler (&instrument, "Sampler", 8);
        instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

        script = new testing::ScriptMidiTestProcessor (&instrument, "Script");
        // The script's Sampler calls need a sampler to work on. This one becomes it, so that
        // getComplexGroupManager() returns a handle.
        script->setOwnerSynth (sampler);
        sampler->getMidiProcessorChain()->getHandler()->add (script, nullptr);

        // A file per sound: the pool shares one sample between the sounds of one file.
        for (const auto& m : mapSounds)
            wavs.add (testing::writeSampleFile (samples.get(), { "wav", 2, 16 }, testing::createTestSignal (2, 44100), m.name));

        sampler->ensureDefaultEnvelope();     // without one a voice ends with its first block
        // The outcome is kept for the test to assert on, since a constructor can't use ASSERT
        // itself.
        loaded = load (makeMap ("Grouped", withLayers));
    }

    ~GroupManagerScript()
    {
        // The sampler is taken out of the chain while the instrument and the sample folder still
        // exist; the members are destroyed after this body.
        instrument.getMainSynthChain()->getHandler()->remove (sampler, true);
    }

    juce::ValueTree makeMap (const juce::String& id, bool withLayers) const
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", id, nullptr);

        if (withLayers)
            map.appendChild (makeLayers(), nullptr);

        for (int i = 0; i < (int) std::size (mapSounds); ++i)
        {
            const auto& s = mapSounds[i];
            auto sample = ModulatorSamplerSound::createSampleTree (s.loKey, s.loKey, s.hiKey, 0, 127, 1);
            // wavs was filled in the order of mapSounds, so the same index gives the sound's own
            // file.
            sample.setProperty (SampleIds::FileName, "{PROJECT_FOLDER}" + wavs[i].getFileName(), nullptr);
            // The RRGroup property carries the whole bitmask of both layers, not a plain group
            // number.
            sample.setProperty (SampleIds::RRGroup, bitmaskOf (s), nullptr);
            map.appendChild (sample, nullptr);
        }

        return map;
    }

    /** Loads the map and runs the message loop until the sampler holds its sounds. */
    bool load (const juce::ValueTree& map)
    {
        // The sounds arrive after this call returns, so the count below is polled while the
        // message loop runs. It waits for a number of sounds and not for a certain map, which
        // suits a sampler that starts empty; the concurrency tests compare the map's id as well.
        sampler->loadSampleMapFromValueTree (map);

        const auto count = [this]
        {
            // The sounds may be changed by the load while this thread counts them, so the count is
            // taken under the sample lock.
            const LockHelpers::ScopedTypeLock sl (sampler->getMainController(), LockHelpers::SampleLock);
            return sampler->getNumSounds();
        };

        return testing::runMessageLoopUntil ([&] { return count() == (int) std::size (mapSounds); }, 10000);
    }

    juce::var evaluate (const juce::String& code)        { return script->getEngine().evaluate (code); }
    juce::Result run (const juce::String& code)          { return script->getEngine().execute (code); }

    /** The handle the script keeps in "gm". */
    ScriptingComplexGroupManager* handle()
    {
        // Null when "gm" holds no such handle, for example when it is undefined.
        return dynamic_cast<ScriptingComplexGroupManager*> (evaluate ("gm").getObject());
    }

    juce::String lastReport()
    {
        auto* h = handle();
        return h != nullptr ? h->getLastReport() : juce::String ("no handle");
    }

    /** The sound whose file name has the map's name. */
    ModulatorSamplerSound* sound (int mapIndex) const
    {
        // The match goes by the low key, which differs between the four sounds. A test that moves
        // a sound's low key must fetch the sound before that: with "c" at 65 instead of 64 this
        // returns null.
        for (int i = 0; i < sampler->getNumSounds(); ++i)
            if (auto* s = sampler->getSamplerSound (i); s->getSampleProperty (SampleIds::LoKey) == juce::var (mapSounds[mapIndex].loKey))
                return s;

        return nullptr;
    }

    /** The map names of the sounds that a note-on of the key would start now. */
    std::set<juce::String> soundsForKey (int key)
    {
        // Asks the sampler for its choice without starting a voice: gatherMatchingSounds() fills
        // the list of sounds to start, whose entries are then turned back into map names by
        // comparing pointers. Key range and active groups both take part in the choice.
        OrvoEvent e (OrvoEvent::Type::NoteOn, key, 100, 1);
        // A new id per query makes each one a separate note for the sampler.
        e.setEventId ((std::uint16_t) ++lastEventId);
        sampler->gatherMatchingSounds (e);

        std::set<juce::String> names;
        auto& list = sampler->getSoundsToStart();

        for (int i = 0; i < list.size(); ++i)
            for (int m = 0; m < (int) std::size (mapSounds); ++m)
                if (list[i] == sound (m))
                    names.insert (mapSounds[m].name);

        return names;
    }

    /** Renders blocks with the messages on the engine's audio thread. */
    void render (const juce::MidiBuffer& midi, int numBlocks = 1)
    {
        renderThread.run ([&]
        {
            juce::AudioSampleBuffer audio (2, 512);

            for (int i = 0; i < numBlocks; ++i)
            {
                // The messages go into the first block only; the later blocks let the voices run
                // on. It is a copy because processBlock() takes a buffer that it may change, while
                // the caller's is const.
                auto blockMidi = i == 0 ? midi : juce::MidiBuffer();
                instrument.processBlock (audio, blockMidi);
            }
        });
    }

    // Declared first so that it is destroyed last: its destructor deletes the folder, which must
    // wait until the instrument that uses the files is gone.
    ScopedSampleFolder samples;
    juce::Array<juce::File> wavs;
    testing::TestInstrumentProcessor instrument;
    ModulatorSampler* sampler = nullptr;
    testing::ScriptMidiTestProcessor* script = nullptr;
    testing::RenderThread renderThread;
    // Set by the constructor; a test asserts it first, since the sounds are missing when the load
    // timed out.
    bool loaded = false;
    int lastEventId = 1000;
};

//==============================================================================
TEST (ComplexGroupManagerObject, TheSamplerMakesAHandleThatShowsItsTypeAndIgnoreFlag)
{
    GroupManagerScript s;
    ASSERT_TRUE (s.loaded);
    ASSERT_NE (s.sampler->getGroupManager(), nullptr);
    ASSERT_TRUE (s.script->compile ("const var gm = Sampler.getComplexGroupManager();").wasOk());

    auto* h = s.handle();
    ASSERT_NE (h, nullptr);
    EXPECT_EQ (h->getObjectName().toString(), "ComplexGroupManager");
    EXPECT_EQ (h->getDebugName(), "ComplexGroupManager");
    EXPECT_EQ ((int) s.evaluate ("gm.IgnoreFlag"), 255);

    // The constant IgnoreFlag is the one child that the debug view shows.
    ASSERT_EQ (h->getNumChildElements(), 1);
    auto child = h->getChildElement (0);
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->getTextForName(), "%PARENT%.IgnoreFlag");
    EXPECT_EQ (child->getTextForValue(), "255");

    // Every call makes a new handle on the same sampler.
    EXPECT_FALSE ((bool) s.evaluate ("Sampler.getComplexGroupManager() == gm"));
    EXPECT_EQ ((int) s.evaluate ("Sampler.getComplexGroupManager().getNumGroupsInLayer (0)"), 3);
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ComplexGroupManagerObject, AScriptWithoutSamplerGetsNoHandleAndTheReport)
{
    testing::ScriptInstrument s;
    // Compiling succeeds although there is no sampler: the failure shows in the report and in an
    // undefined result, not as a script error.
    ASSERT_TRUE (s.compile ("const var gm = Sampler.getComplexGroupManager();").wasOk());

    EXPECT_TRUE (s.evaluate ("gm").isUndefined());
    EXPECT_EQ (s.script->getObjects().sampler->getLastErrorReport(), "No valid sampler");
}

TEST (ComplexGroupManagerObject, AHandleOnASamplerWithoutGroupManagerDoesNothing)
{
    // Without a Layers child in the map the sampler has no group manager, yet the script still
    // gets a handle.
    GroupManagerScript s (false);
    ASSERT_TRUE (s.loaded);
    ASSERT_EQ (s.sampler->getGroupManager(), nullptr);
    ASSERT_TRUE (s.script->compile ("const var gm = Sampler.getComplexGroupManager();").wasOk());

    struct Case { const char* code; juce::var result; const char* report; };

    // Queries answer with a neutral value of their type. An empty report text means that the call
    // must not report anything, not that the last report is empty.
    const Case cases[] =
    {
        { "gm.getNumGroupsInLayer (0)",          0,                       "" },
        { "gm.getLayerIndex (\"Articulation\")", -1,                      "Illegal layer index Articulation" },
        { "gm.getLayerProperty (0, \"type\")",   juce::var::undefined(),  "Illegal layer index 0" },
        { "gm.isNoteNumberMapped (0, 60)",       false,                   "" },
        { "gm.getCurrentPeak (0, 0, 1)",         0.0,                     "You must call setEnableGainTracking with a matching layer & group index" },
        { "gm.setActiveGroup (0, 1)",            juce::var::undefined(),  "" },
        { "gm.delayGroupEvent (0, 0, 100)",      juce::var::undefined(),  "" },
        { "gm.fadeOutGroupEvent (0, 0, 10)",     juce::var::undefined(),  "" },
        { "gm.createNoteMap (0)",                juce::var::undefined(),  "Illegal layer index 0" },
    };

    for (const auto& c : cases)
    {
        // The handle keeps its last report, so a silent call is recognised by an unchanged text.
        // After the getCurrentPeak case, for instance, setActiveGroup must leave the gain tracking
        // message in place.
        const auto before = s.handle()->getLastReport();
        EXPECT_EQ (s.evaluate (c.code), c.result) << c.code;

        if (juce::String (c.report).isNotEmpty())
            EXPECT_EQ (s.lastReport(), c.report) << c.code;
        else
            EXPECT_EQ (s.lastReport(), before) << c.code;
    }
}

TEST (ComplexGroupManagerObject, LayersAreFoundByIdOrIndexAndOtherValuesAreReported)
{
    GroupManagerScript s;
    ASSERT_TRUE (s.loaded);
    ASSERT_TRUE (s.script->compile ("const var gm = Sampler.getComplexGroupManager();").wasOk());

    struct Case { const char* argument; int index; const char* report; };

    // An unknown name gives -1 without a report, while a number outside 0 to 1 is reported. The
    // double 1.0 counts as index 1, and an array is neither name nor index.
    const Case cases[] =
    {
        { "\"Articulation\"",  0,  "" },
        { "\"Mic\"",           1,  "" },
        { "\"Nope\"",          -1, "" },
        { "1",                 1,  "" },
        { "1.0",               1,  "" },
        { "2",                 -1, "Illegal layer index 2" },
        { "-1",                -1, "Illegal layer index -1" },
        { "[0]",               -1, "Illegal layer index " },
    };

    for (const auto& c : cases)
    {
        const auto before = s.lastReport();
        EXPECT_EQ ((int) s.evaluate (juce::String ("gm.getLayerIndex (") + c.argument + ")"), c.index) << c.argument;

        if (juce::String (c.report).isNotEmpty())
            EXPECT_TRUE (s.lastReport().startsWith (c.report)) << c.argument << ": " << s.lastReport();
        else
            EXPECT_EQ (s.lastReport(), before) << c.argument;
    }

    EXPECT_TRUE (s.evaluate ("gm.getLayerProperty (99, \"type\")").isUndefined());
    EXPECT_EQ (s.lastReport(), "Illegal layer index 99");

    EXPECT_EQ ((int) s.evaluate ("gm.getNumGroupsInLayer (0)"), 3);
    // The Mic layer counts its two tokens; being ignorable adds no group. An index outside the
    // layers gives 0 groups.
    EXPECT_EQ ((int) s.evaluate ("gm.getNumGroupsInLayer (1)"), 2);
    EXPECT_EQ ((int) s.evaluate ("gm.getNumGroupsInLayer (2)"), 0);
    EXPECT_EQ ((int) s.evaluate ("gm.getNumGroupsInLayer (-1)"), 0);
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ComplexGroupManagerObject, LayerPropertiesReadAsScriptValuesAndArraysAreWrittenAsTheirTexts)
{
    GroupManagerScript s;
    ASSERT_TRUE (s.loaded);
    ASSERT_TRUE (s.script->compile ("const var gm = Sampler.getComplexGroupManager();").wasOk());
    auto* gm = s.sampler->getGroupManager();
    ASSERT_NE (gm, nullptr);

    EXPECT_EQ (s.evaluate ("gm.getLayerProperty (\"Mic\", \"type\")").toString(), "Custom");
    EXPECT_EQ (s.evaluate ("gm.getLayerProperty (0, \"id\")").toString(), "Articulation");
    EXPECT_TRUE ((bool) s.evaluate ("gm.getLayerProperty (1, \"ignorable\")"));
    // The tokens are stored as the text "a,b,c" and handed to the script as an array.
    EXPECT_EQ (juce::JSON::toString (s.evaluate ("gm.getLayerProperty (0, \"tokens\")"), true), "[\"a\", \"b\", \"c\"]");

    // A matrix entry is a digit or "X" for 255; other entries have no character.
    ASSERT_TRUE (s.run ("gm.setLayerProperty (0, \"matrixString\", [1, 255, 12, \"3\", 0]);").wasOk());
    // Five entries leave three characters: 12 has two digits and "3" is a text and not a number,
    // so both drop out and the 0 moves up to the third place.
    EXPECT_EQ (gm->getLayer (0)->data["matrixString"].toString(), "1X0");
    EXPECT_EQ (juce::JSON::toString (s.evaluate ("gm.getLayerProperty (0, \"matrixString\")"), true), "[1, 255, 0]");

    ASSERT_TRUE (s.run ("gm.setLayerProperty (\"Articulation\", \"fadeTime\", 120);").wasOk());
    EXPECT_EQ ((int) s.evaluate ("gm.getLayerProperty (0, \"fadeTime\")"), 120);

    // The names become the groups the manager makes: a fourth group appears.
    ASSERT_TRUE (s.run ("gm.setLayerProperty (0, \"tokens\", [\"a\", \"b\", \"c\", \"d\"]);").wasOk());
    // Fetched again, because new tokens change the layout and the earlier pointer should not be
    // relied on after that.
    gm = s.sampler->getGroupManager();
    ASSERT_NE (gm, nullptr);
    EXPECT_EQ (gm->getLayer (0)->data["tokens"].toString(), "a,b,c,d");
    EXPECT_EQ ((int) s.evaluate ("gm.getNumGroupsInLayer (0)"), 4);
    EXPECT_EQ (juce::JSON::toString (s.evaluate ("gm.getLayerProperty (0, \"tokens\")"), true), "[\"a\", \"b\", \"c\", \"d\"]");

    // Other names are not layer properties: nothing is read or written.
    EXPECT_TRUE (s.evaluate ("gm.getLayerProperty (0, \"LoKey\")").isUndefined());
    EXPECT_EQ (s.lastReport(), "Illegal property LoKey");
    ASSERT_TRUE (s.run ("gm.setLayerProperty (0, \"volume\", 3);").wasOk());
    EXPECT_EQ (s.lastReport(), "Illegal property volume");
    // The report alone would not show whether the value was written anyway, so the layer's data is
    // checked too.
    EXPECT_FALSE (gm->getLayer (0)->data.hasProperty ("volume"));

    ASSERT_TRUE (s.run ("gm.setLayerProperty (5, \"fadeTime\", 3);").wasOk());
    EXPECT_EQ (s.lastReport(), "Illegal layer index 5");

    // A layout the manager refuses is reported, not thrown through the script.
    ASSERT_TRUE (s.run ("gm.setLayerProperty (\"Mic\", \"cached\", true);").wasOk());
    EXPECT_EQ (s.lastReport(), "Can't bypass & cache groups");
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ComplexGroupManagerObject, TheActiveGroupPicksTheSoundsOfTheNextNotesAndRefusesTheIgnoreFlag)
{
    GroupManagerScript s;
    ASSERT_TRUE (s.loaded);
    ASSERT_TRUE (s.script->compile ("const var gm = Sampler.getComplexGroupManager();").wasOk());

    using Names = std::set<juce::String>;

    // With no group chosen yet, the key alone decides and "b" plays.
    EXPECT_EQ (s.soundsForKey (62), Names { "b" });

    // Script group 0 is value 1, the articulation of "a". "b" has value 2, so its own key 62 now
    // starts nothing.
    ASSERT_TRUE (s.run ("gm.setActiveGroup (0, 0);").wasOk());
    EXPECT_EQ (s.soundsForKey (60), Names { "a" });
    EXPECT_EQ (s.soundsForKey (62), Names {});

    ASSERT_TRUE (s.run ("gm.setActiveGroup (0, 1);").wasOk());
    EXPECT_EQ (s.soundsForKey (62), Names { "b" });
    EXPECT_EQ (s.soundsForKey (60), Names {});

    // The ignore flag, or -1 that is the same in 8 bits, changes nothing.
    for (const auto* refused : { "gm.setActiveGroup (0, gm.IgnoreFlag);", "gm.setActiveGroup (0, -1);" })
    {
        // Set again for each refused call, so both begin from group 1 and a change to any other
        // group would show in the sounds of keys 62 and 60.
        ASSERT_TRUE (s.run ("gm.setActiveGroup (0, 1);").wasOk());
        ASSERT_TRUE (s.run (refused).wasOk());
        EXPECT_EQ (s.lastReport(), "cannot use IgnoreFlag here") << refused;
        EXPECT_EQ (s.soundsForKey (62), Names { "b" }) << refused;
        EXPECT_EQ (s.soundsForKey (60), Names {}) << refused;
    }

    // The ignorable layer: "c" ignores it and plays for either group.
    ASSERT_TRUE (s.run ("gm.setActiveGroup (0, 2); gm.setActiveGroup (1, 1);").wasOk());
    // Script group 2 is value 3, the articulation of "c". Its bitmask 19 has the ignore bit set,
    // so Mic group 1 doesn't filter it out.
    EXPECT_EQ (s.soundsForKey (64), Names { "c" });

    // There is no layer 7, so the call must leave the choice of both real layers as it was.
    ASSERT_TRUE (s.run ("gm.setActiveGroup (7, 0);").wasOk());
    EXPECT_EQ (s.soundsForKey (64), Names { "c" });
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ComplexGroupManagerObject, NoteMapsHoldTheKeysOfSamplesInRealGroupsOfTheLayer)
{
    GroupManagerScript s;
    ASSERT_TRUE (s.loaded);
    ASSERT_TRUE (s.script->compile ("const var gm = Sampler.getComplexGroupManager();").wasOk());

    // Before a map exists for the layer the answer is false for a key that does have a sample, and
    // the report tells why.
    EXPECT_FALSE ((bool) s.evaluate ("gm.isNoteNumberMapped (0, 60)"));
    EXPECT_EQ (s.lastReport(), "You need to call createNoteMap() with the given layer index before using this method");

    ASSERT_TRUE (s.run ("gm.createNoteMap (0); gm.createNoteMap (\"Mic\");").wasOk());

    // "none" has no articulation; "c" ignores the Mic layer.
    const std::set<int> articulationKeys { 60, 61, 62, 64, 65 };
    // "none" has Mic value 1, so key 70 belongs here although it is missing from the articulation
    // keys. "c" is the reverse case: 64 and 65 count for Articulation but not for Mic.
    const std::set<int> micKeys { 60, 61, 62, 70 };

    for (int key = 0; key < 128; ++key)
    {
        EXPECT_EQ ((bool) s.evaluate ("gm.isNoteNumberMapped (0, " + juce::String (key) + ")"), articulationKeys.count (key) == 1) << key;
        EXPECT_EQ ((bool) s.evaluate ("gm.isNoteNumberMapped (1, " + juce::String (key) + ")"), micKeys.count (key) == 1) << key;
    }

    // Keys outside 0 to 127 are answered with false and don't count as an error.
    EXPECT_FALSE ((bool) s.evaluate ("gm.isNoteNumberMapped (0, 128)"));
    EXPECT_FALSE ((bool) s.evaluate ("gm.isNoteNumberMapped (0, -1)"));

    // A new map of the layer replaces the old one.
    s.sound (1)->setSampleProperty (SampleIds::HiKey, 63, false);
    // A note map is a snapshot. Key 63 now lies inside "b", but the layer's map doesn't know it
    // until createNoteMap() runs again.
    EXPECT_FALSE ((bool) s.evaluate ("gm.isNoteNumberMapped (0, 63)"));
    ASSERT_TRUE (s.run ("gm.createNoteMap (0);").wasOk());
    EXPECT_TRUE ((bool) s.evaluate ("gm.isNoteNumberMapped (0, 63)"));
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ComplexGroupManagerObject, GroupEventsGoToTheManagersTableForTheGroupValue)
{
    GroupManagerScript s;
    ASSERT_TRUE (s.loaded);
    ASSERT_TRUE (s.script->compile ("const var gm = Sampler.getComplexGroupManager();").wasOk());
    auto* gm = s.sampler->getGroupManager();
    ASSERT_NE (gm, nullptr);

    using GM = ComplexGroupManager;

    struct Case
    {
        const char* call;
        // The value the manager stores: the script's index plus 1, or 255 for the ignore flag.
        int groupValue;
        GM::GroupEventKind kind;
        double value;
        bool gainSet;
    };

    // Index 0 is stored as 1 and index 2 as 3, while -1 and IgnoreFlag both end as 255. Fade gains
    // come in decibels: -6 gives 10^(-6/20) = 10^-0.3, about 0.501, and -100 counts as silence,
    // exactly 0.
    const Case cases[] =
    {
        { "gm.delayGroupEvent (0, 0, 100)",              1,   GM::EventDelay,       100.0,                 false },
        { "gm.delayGroupEvent (0, -1, 5)",               255, GM::EventDelay,       5.0,                   false },
        { "gm.delayGroupEvent (0, gm.IgnoreFlag, 6)",    255, GM::EventDelay,       6.0,                   false },
        { "gm.addGroupEventStartOffset (0, 1, 2000)",    2,   GM::EventStartOffset, 2000.0,                false },
        { "gm.setFixedGroupEventLength (0, 2, 44100)",   3,   GM::EventFixedLength, 44100.0,               false },
        { "gm.fadeInGroupEvent (1, 0, 50, -100)",        1,   GM::EventFadeGain,    0.0,                   true },
        { "gm.fadeInGroupEvent (1, 1, 250, -6)",         2,   GM::EventFadeGain,    std::pow (10.0, -0.3), true },
    };

    for (const auto& c : cases)
    {
        // An empty table before each call makes entry 0 the one that this call wrote.
        gm->clearGroupEvents();
        ASSERT_TRUE (s.run (juce::String (c.call) + ";").wasOk()) << c.call;
        ASSERT_EQ (gm->getNumGroupEvents(), 1) << c.call;

        const auto& e = gm->getGroupEvent (0);
        EXPECT_EQ ((int) e.groupValue, c.groupValue) << c.call;
        EXPECT_NEAR (e.values[(size_t) c.kind], c.value, 1.0e-9) << c.call;
        EXPECT_EQ (e.gainSet, c.gainSet) << c.call;
    }

    // The fade-in time goes in seconds; a fade to 0 dB keeps the gain unset.
    gm->clearGroupEvents();
    ASSERT_TRUE (s.run ("gm.fadeInGroupEvent (0, 0, 50, 0);").wasOk());
    ASSERT_EQ (gm->getNumGroupEvents(), 1);
    // 50 milliseconds from the script are stored as 0.05.
    EXPECT_NEAR (gm->getGroupEvent (0).values[GM::EventFadeTime], 0.05, 1.0e-12);
    EXPECT_FALSE (gm->getGroupEvent (0).gainSet);
    EXPECT_EQ ((int) gm->getGroupEvent (0).layerIndex, 0);

    // A layer the manager does not have leaves the table alone.
    gm->clearGroupEvents();
    // 256 would become 0 if it were cut to 8 bits, and the event would then land in the first
    // layer. The empty table shows that the index is compared at its full width.
    ASSERT_TRUE (s.run ("gm.delayGroupEvent (2, 0, 100); gm.delayGroupEvent (256, 0, 100);").wasOk());
    EXPECT_EQ (gm->getNumGroupEvents(), 0);

    // Group volumes belong to custom layers, one per group.
    ASSERT_TRUE (s.run ("gm.setGroupVolume (0, 1, 0.25); gm.setGroupVolume (0, 7, 0.5);").wasOk());
    // The manager is asked by group value, so script group 1 is 2 here. Value 1, the script's
    // group 0, keeps its full volume, and group 7 doesn't exist in the layer.
    EXPECT_FLOAT_EQ (gm->getGroupVolume (0, 2), 0.25f);
    EXPECT_FLOAT_EQ (gm->getGroupVolume (0, 1), 1.0f);
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ComplexGroupManagerObject, TheNextVoiceOfAGroupStartsWithItsDelay)
{
    GroupManagerScript s;
    ASSERT_TRUE (s.loaded);

    ASSERT_TRUE (s.script->compile ("const var gm = Sampler.getComplexGroupManager();").wasOk());
    auto* gm = s.sampler->getGroupManager();

    OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
    ASSERT_TRUE (s.run ("gm.delayGroupEvent (0, 0, 1000);").wasOk());
    // Script group 0 is value 1, which "a" has. "b" has value 2 and no event waiting, so its voice
    // would start at once.
    EXPECT_DOUBLE_EQ (gm->getVoiceStartData (e, s.sound (0)).delay, 1000.0);
    EXPECT_DOUBLE_EQ (gm->getVoiceStartData (e, s.sound (1)).delay, 0.0);
}

TEST (ComplexGroupManagerObject, FadingOutAGroupSilencesOnlyThePlayingVoicesOfThatGroup)
{
    GroupManagerScript s;
    ASSERT_TRUE (s.loaded);

    // No sound lies on key 80, so that note works as a pure trigger: it runs the fade in the note
    // callback, during rendering, without adding a voice.
    ASSERT_TRUE (s.script->compile (R"(
        const var gm = Sampler.getComplexGroupManager();

        function onNoteOn()
        {
            if (Message.getNoteNumber() == 80)
                gm.fadeOutGroupEvent (0, 1, 0);
        }
    )").wasOk());

    s.instrument.prepareToPlay (44100.0, 512);

    juce::MidiBuffer notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    notes.addEvent (juce::MidiMessage::noteOn (1, 62, 0.8f), 0);
    notes.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 0);
    // Rendered before the trigger so that three voices, one per articulation, are playing when the
    // fade comes.
    s.render (notes, 2);

    // Reads the gain of the active voices, keyed by the low key of the sound that each one plays.
    auto gainsByKey = [&s]
    {
        std::map<int, float> gains;
        auto& voices = s.sampler->getActiveVoices();

        for (int i = 0; i < voices.size(); ++i)
            if (auto* sound = dynamic_cast<ModulatorSamplerSound*> (voices[i]->getCurrentlyPlayingSound().get()))
                gains[(int) sound->getSampleProperty (SampleIds::LoKey)] = voices[i]->getGain();

        return gains;
    };

    // Without this check the zero gain further down could not be put down to the fade.
    ASSERT_EQ (gainsByKey(), (std::map<int, float> { { 60, 1.0f }, { 62, 1.0f }, { 64, 1.0f } }));

    juce::MidiBuffer trigger;
    trigger.addEvent (juce::MidiMessage::noteOn (1, 80, 0.8f), 0);
    s.render (trigger);

    // Script group 1 is the articulation of "b". With a fade time of 0 its gain is 0 after this
    // one block, while the faded voice is still in the active list.
    EXPECT_EQ (gainsByKey(), (std::map<int, float> { { 60, 1.0f }, { 62, 0.0f }, { 64, 1.0f } }));
    EXPECT_EQ (s.script->firstError, "");

    // From the script's own thread the fade works as well, while the sampler renders.
    ASSERT_TRUE (s.run ("gm.fadeOutGroupEvent (5, 2, 0); gm.fadeOutGroupEvent (0, 0, 0);").wasOk());
    // No block is rendered in between, so a fade of 0 takes effect right in the call. Layer 5
    // doesn't exist and its call has no effect: "c", which is group 2, keeps its gain.
    EXPECT_EQ (gainsByKey(), (std::map<int, float> { { 60, 0.0f }, { 62, 0.0f }, { 64, 1.0f } }));
}

TEST (ComplexGroupManagerObject, GainTrackingLetsTheScriptReadThePeakOfAGroupsVoice)
{
    GroupManagerScript s;
    ASSERT_TRUE (s.loaded);

    // The callback remembers the event id of the played note, and the trigger on key 80 asks for
    // that voice's peak. peakInCallback starts at -1, a value that a peak can't have, so a
    // callback that did not run fails the test.
    ASSERT_TRUE (s.script->compile (R"(
        const var gm = Sampler.getComplexGroupManager();
        gm.setEnableGainTracking ("Articulation", 0, true);
        reg lastId = -1;
        reg peakInCallback = -1.0;

        function onNoteOn()
        {
            if (Message.getNoteNumber() == 80)
                peakInCallback = gm.getCurrentPeak (0, 0, lastId);
            else
                lastId = Message.getEventId();
        }
    )").wasOk());

    // Only the samples of group a track their peak.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return s.sound (0)->getMicPosition (0)->isReleaseStartAtZero(); }, 10000));

    // isReleaseStartAtZero() serves as the visible sign that a sample tracks its peak. It must be
    // set for index 0, sound "a", and for none of the other three.
    for (int m = 0; m < (int) std::size (mapSounds); ++m)
        EXPECT_EQ (s.sound (m)->getMicPosition (0)->isReleaseStartAtZero(), m == 0) << mapSounds[m].name;

    EXPECT_EQ (s.lastReport(), "");
    s.instrument.prepareToPlay (44100.0, 512);

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    // Eight blocks give the voice time to produce a signal before its peak is read.
    s.render (note, 8);

    juce::MidiBuffer trigger;
    trigger.addEvent (juce::MidiMessage::noteOn (1, 80, 1.0f), 0);
    s.render (trigger);

    const auto peak = (double) s.evaluate ("peakInCallback");
    // The bounds are wide: the exact peak depends on signal and envelope, and the test asks for a
    // plausible level that is not silence.
    EXPECT_GT (peak, 0.05);
    EXPECT_LT (peak, 4.0);
    EXPECT_EQ (s.lastReport(), "");

    // The event of another group's voice, or a group without tracking, gives 0.
    EXPECT_DOUBLE_EQ ((double) s.evaluate ("gm.getCurrentPeak (0, 0, 12345)"), 0.0);
    // Group 1 was not switched on, so the event of a playing voice doesn't help here.
    EXPECT_DOUBLE_EQ ((double) s.evaluate ("gm.getCurrentPeak (0, 1, lastId)"), 0.0);
    EXPECT_EQ (s.lastReport(), "You must call setEnableGainTracking with a matching layer & group index");

    // Switching it off again frees the samples' tracking.
    ASSERT_TRUE (s.run ("gm.setEnableGainTracking (0, 0, false);").wasOk());
    // The change reaches the samples later than the call returns, so it is waited for, as it was
    // when tracking was switched on.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! s.sound (0)->getMicPosition (0)->isReleaseStartAtZero(); }, 10000));

    // Tracking needs one real group; the ignore flag names none and is reported.
    ASSERT_TRUE (s.run ("gm.setEnableGainTracking (0, gm.IgnoreFlag, true);").wasOk());
    EXPECT_EQ (s.lastReport(), "Can't use this function with the ignore flag");
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ComplexGroupManagerObject, AGroupStartCallbackHearsTheScriptsGroupIndexOfEveryStartedGroup)
{
    GroupManagerScript s;
    ASSERT_TRUE (s.loaded);

    // Both registers start at -5, which is neither a group index nor the ignore value, so a
    // callback that was not called shows. The two handlers are inline functions, which pass as
    // realtime safe, while the plain function notRealtime is there to be refused.
    ASSERT_TRUE (s.script->compile (R"(
        const var gm = Sampler.getComplexGroupManager();
        reg articulation = -5;
        reg mic = -5;
        reg numStarts = 0;

        inline function onArticulation (g) { articulation = g; numStarts = numStarts + 1; }
        inline function onMic (g) { mic = g; }
        function notRealtime (g) { }

        gm.registerGroupStartCallback ("Articulation", onArticulation);
        gm.registerGroupStartCallback (1, onMic);
    )").wasOk());

    s.instrument.prepareToPlay (44100.0, 512);

    struct Case { int key; int articulation; int mic; };

    // "c" ignores the Mic layer: its callback hears the ignore value.
    const Case cases[] = { { 60, 0, 0 }, { 62, 1, 1 }, { 64, 2, 255 } };

    for (const auto& c : cases)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, c.key, 0.8f), 0);
        // Released in the same block, so that the next case starts with a new note of its own.
        midi.addEvent (juce::MidiMessage::noteOff (1, c.key), 256);
        s.render (midi);

        EXPECT_EQ ((int) s.evaluate ("articulation"), c.articulation) << c.key;
        EXPECT_EQ ((int) s.evaluate ("mic"), c.mic) << c.key;
    }

    // Three notes, one started articulation group each.
    EXPECT_EQ ((int) s.evaluate ("numStarts"), 3);

    // A function that is not realtime safe is refused; a value that is no function is ignored.
    ASSERT_TRUE (s.run ("gm.registerGroupStartCallback (0, notRealtime);").wasOk());
    EXPECT_EQ (s.lastReport(), "This function only works with callable objects that are realtime safe");

    ASSERT_TRUE (s.run ("gm.registerGroupStartCallback (0, 5);").wasOk());

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    s.render (midi);
    // The fourth start still reaches onArticulation, so neither the refused function nor the
    // number 5 has replaced the callback that was registered before.
    EXPECT_EQ ((int) s.evaluate ("numStarts"), 4);
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ComplexGroupManagerObject, ADeletedHandlesCallbackIsNoLongerCalled)
{
    GroupManagerScript s;
    ASSERT_TRUE (s.loaded);

    // "gm" is a var and not a const here, because the test has to assign to it to let the handle
    // go.
    ASSERT_TRUE (s.script->compile (R"(
        reg numStarts = 0;
        inline function onStart (g) { numStarts = numStarts + 1; }

        var gm = Sampler.getComplexGroupManager();
        gm.registerGroupStartCallback (0, onStart);
    )").wasOk());

    s.instrument.prepareToPlay (44100.0, 512);

    auto playNote = [&s]
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 128);
        s.render (midi);
    };

    playNote();
    EXPECT_EQ ((int) s.evaluate ("numStarts"), 1);

    // Overwriting the variable drops the script's reference, and the handle is deleted with it.
    // The next note must then leave the count at 1.
    ASSERT_TRUE (s.run ("gm = 0;").wasOk());
    playNote();
    EXPECT_EQ ((int) s.evaluate ("numStarts"), 1);

    // The manager takes a new handle's callback.
    ASSERT_TRUE (s.run ("gm = Sampler.getComplexGroupManager(); gm.registerGroupStartCallback (0, onStart);").wasOk());
    playNote();
    EXPECT_EQ ((int) s.evaluate ("numStarts"), 2);
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ComplexGroupManagerObject, AHandleWhoseSamplerWasDeletedGivesNeutralValues)
{
    GroupManagerScript s;
    ASSERT_TRUE (s.loaded);

    auto* other = new ModulatorSampler (&s.instrument, "Other", 4);
    s.instrument.getMainSynthChain()->getHandler()->add (other, nullptr);
    // This sampler has loaded no map, so its manager is switched on by hand.
    other->enableGroupManager (true);
    ASSERT_NE (other->getGroupManager(), nullptr);

    // The var holds the counted reference that keeps the handle alive; the C++ reference below is
    // valid as long as it does.
    juce::var handle (new ScriptingComplexGroupManager (s.script, other, &s.script->getEngine()));
    auto& gm = *dynamic_cast<ScriptingComplexGroupManager*> (handle.getObject());

    // Removing the sampler with true deletes it, while the handle still refers to it. The calls
    // that follow must notice that.
    s.instrument.getMainSynthChain()->getHandler()->remove (other, true);

    EXPECT_EQ (gm.getLayerIndex (0), -1);
    EXPECT_TRUE (gm.getLayerProperty (0, "type").isUndefined());
    EXPECT_EQ (gm.getNumGroupsInLayer (0), 0);
    EXPECT_FALSE (gm.isNoteNumberMapped (0, 60));
    EXPECT_EQ (gm.getCurrentPeak (0, 0, 1), 0.0f);

    // These calls return nothing to compare. The test is that they run through without touching
    // the deleted sampler; the last report afterwards shows that the missing layer was noticed.
    gm.setLayerProperty (0, "tokens", "a,b");
    gm.setActiveGroup (0, 1);
    gm.createNoteMap (0);
    gm.setEnableGainTracking (0, 0, true);
    gm.delayGroupEvent (0, 0, 100.0);
    gm.addGroupEventStartOffset (0, 0, 100.0);
    gm.fadeInGroupEvent (0, 0, 10.0, -6.0);
    gm.setFixedGroupEventLength (0, 0, 100.0);
    gm.fadeOutGroupEvent (0, 0, 10.0);
    gm.setGroupVolume (0, 0, 0.5);

    EXPECT_EQ (gm.getLastReport(), "Illegal layer index 0");
    // Lets the handle go while the instrument and the script still exist, but after its sampler
    // has gone.
    handle = juce::var();
}

//==============================================================================
TEST (ComplexGroupManagerObjectConcurrency, SampleMapsReplacedWhileScriptsUseTheHandleLeaveEverythingWhole)
{
    GroupManagerScript s;
    ASSERT_TRUE (s.loaded);

    // The note callback makes about a dozen calls through the handle on the rendering thread, so
    // that a map replaced at any moment meets readers and writers alike. The start callback also
    // calls back into the handle while a voice is being started.
    ASSERT_TRUE (s.script->compile (R"(
        const var gm = Sampler.getComplexGroupManager();
        reg numStarts = 0;
        reg sum = 0;

        inline function onStart (g) { numStarts = numStarts + 1; gm.delayGroupEvent (0, g, 64); }
        gm.registerGroupStartCallback (0, onStart);
        gm.setEnableGainTracking (0, 0, true);

        function onNoteOn()
        {
            local n = Message.getNoteNumber();
            gm.setActiveGroup (0, n % 3);
            gm.setActiveGroup (1, n % 2);
            gm.addGroupEventStartOffset (0, n % 3, 16);
            gm.fadeInGroupEvent (0, 1, 10, -6);
            gm.setFixedGroupEventLength (1, 0, 20000);
            gm.setGroupVolume (0, 2, 0.5);
            gm.fadeOutGroupEvent (0, (n + 1) % 3, 5);
            sum = sum + gm.getCurrentPeak (0, 0, Message.getEventId()) + gm.getNumGroupsInLayer (0);
            sum = sum + gm.isNoteNumberMapped (0, n) + gm.getLayerIndex (1);
        }
    )").wasOk());

    s.instrument.prepareToPlay (44100.0, 512);

    std::atomic<bool> stop { false };
    std::atomic<int> blocksRendered { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, 512);

        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            // Keys run from 60 to 65 and the note-off is three keys further round: key 60 starts
            // in block 0 and ends in block 3. Notes therefore last over several blocks and are
            // likely to be sounding when a map changes.
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + i % 6, 0.8f), i % 64);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (i + 3) % 6), 100 + i % 64);
            s.instrument.processBlock (buffer, midi);
            blocksRendered.fetch_add (1);
        }
    });

    // The loads begin once audio is running, otherwise the first rounds could pass without any
    // overlap.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > 10; }, 10000));

    // Maps with and without layers replace each other on the loading thread, while the script
    // thread (here the message thread) reads and edits through the same handle.
    for (int round = 0; round < 6; ++round)
    {
        // Even rounds have no layers, so the manager disappears and comes back from round to round
        // while the script keeps the same handle.
        const auto map = s.makeMap ("Round" + juce::String (round), round % 2 == 1);

        // The function runs later, when the voices are gone, and so holds the map by copy and not
        // by a reference to the loop's local variable.
        s.sampler->killAllVoicesAndCall ([map] (Processor* p)
        {
            static_cast<ModulatorSampler*> (p)->loadSampleMapFromValueTree (map);
            return SafeFunctionCall::OK;
        });

        for (int i = 0; i < 20; ++i)
        {
            // In rounds without layers these calls meet no manager. They may report something, but
            // the script itself must not fail.
            const auto r = s.run (R"(
                gm.createNoteMap (0);
                gm.getLayerProperty ("Articulation", "tokens");
                gm.setActiveGroup (0, 1);
                gm.delayGroupEvent (0, 0, 10);
                gm.fadeOutGroupEvent (1, 0, 10);
                gm.getCurrentPeak (0, 0, 1);
                gm.registerGroupStartCallback (0, onStart);
            )");

            ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
            // The condition is never true, so this simply runs the message loop for 2 ms and lets
            // posted work through.
            testing::runMessageLoopUntil ([] { return false; }, 2);
        }
    }

    // Twenty more blocks after the last round show that the audio thread is not stuck on a lock.
    const auto before = blocksRendered.load();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > before + 20; }, 10000));

    // The last map has layers again: the handle reaches the manager that came with it.
    const auto last = s.makeMap ("Final", true);

    s.sampler->killAllVoicesAndCall ([last] (Processor* p)
    {
        static_cast<ModulatorSampler*> (p)->loadSampleMapFromValueTree (last);
        return SafeFunctionCall::OK;
    });

    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        // A load changes the map under the sound lock, which the reader shares.
        const SpinReadWriteLock::ScopedReadLock sl (s.sampler->getSoundLock());
        auto* map = s.sampler->getSampleMap();
        // The id is part of the condition because the earlier maps have the same four sounds;
        // their number alone would already fit before this load is done.
        return map != nullptr && map->getId().toString() == "Final" && s.sampler->getGroupManager() != nullptr
                 && s.sampler->getNumSounds() == (int) std::size (mapSounds);
    }, 10000));

    stop.store (true);
    // The thread uses the instrument, so it has to end before the final checks and before the
    // instrument is destroyed.
    audio.join();
    testing::runMessageLoopUntil ([] { return false; }, 100);

    EXPECT_EQ ((int) s.evaluate ("gm.getNumGroupsInLayer (0)"), 3);
    // Shows that the start callback really ran during the loads, so the test did not pass by
    // staying idle.
    EXPECT_GT ((int) s.evaluate ("numStarts"), 0);
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ComplexGroupManagerObjectConcurrency, LayerPropertiesWrittenWhileMapsLoadNeitherHangNorBreak)
{
    GroupManagerScript s;
    ASSERT_TRUE (s.loaded);

    // The rendering side uses the manager lightly here; the pressure comes from layout changes on
    // the script's side.
    ASSERT_TRUE (s.script->compile (R"(
        const var gm = Sampler.getComplexGroupManager();

        function onNoteOn()
        {
            gm.setActiveGroup (0, Message.getNoteNumber() % 3);
            gm.delayGroupEvent (0, 1, 32);
        }
    )").wasOk());

    s.instrument.prepareToPlay (44100.0, 512);

    std::atomic<bool> stop { false };
    std::atomic<int> blocksRendered { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, 512);

        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + i % 6, 0.8f), i % 64);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (i + 3) % 6), 100 + i % 64);
            s.instrument.processBlock (buffer, midi);
            blocksRendered.fetch_add (1);
        }
    });

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > 10; }, 10000));

    // Each write that changes the layout makes the manager rebuild while the loading thread
    // may be inside a map load that makes a new manager.
    for (int round = 0; round < 12; ++round)
    {
        // Every third round, starting with round 1, has no layers, so the property writes also
        // meet a sampler without a manager.
        const auto map = s.makeMap ("Round" + juce::String (round), round % 3 != 1);

        s.sampler->killAllVoicesAndCall ([map] (Processor* p)
        {
            static_cast<ModulatorSampler*> (p)->loadSampleMapFromValueTree (map);
            return SafeFunctionCall::OK;
        });

        for (int i = 0; i < 15; ++i)
        {
            // The tokens go from three to four and back, once as an array and once as text, so the
            // layout really changes each time and can't be skipped as equal.
            const auto r = s.run (R"(
                gm.setLayerProperty ("Articulation", "tokens", ["a", "b", "c", "d"]);
                gm.setLayerProperty (0, "fadeTime", 20);
                gm.setLayerProperty (1, "folded", true);
                gm.setLayerProperty ("Articulation", "tokens", "a,b,c");
                gm.createNoteMap (0);
            )");

            ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
            testing::runMessageLoopUntil ([] { return false; }, 1);
        }
    }

    const auto last = s.makeMap ("Final", true);

    s.sampler->killAllVoicesAndCall ([last] (Processor* p)
    {
        static_cast<ModulatorSampler*> (p)->loadSampleMapFromValueTree (last);
        return SafeFunctionCall::OK;
    });

    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        // A load changes the map under the sound lock, which the reader shares.
        const SpinReadWriteLock::ScopedReadLock sl (s.sampler->getSoundLock());
        auto* map = s.sampler->getSampleMap();
        return map != nullptr && map->getId().toString() == "Final" && s.sampler->getGroupManager() != nullptr
                 && s.sampler->getNumSounds() == (int) std::size (mapSounds);
    }, 20000));

    // Taken after the last map has arrived, so the further blocks prove that rendering goes on
    // with the final manager.
    const auto before = blocksRendered.load();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > before + 20; }, 10000));

    stop.store (true);
    audio.join();
    testing::runMessageLoopUntil ([] { return false; }, 100);

    // The last map brings its own three tokens, whatever the property writes left in the maps
    // before it.
    EXPECT_EQ ((int) s.evaluate ("gm.getNumGroupsInLayer (0)"), 3);
    EXPECT_EQ (s.script->firstError, "");
}

TEST (ComplexGroupManagerObjectConcurrency, NoteMapsMadeOnTheScriptThreadWhileKeyEdgesAreDraggedHoldTheLastEdges)
{
    GroupManagerScript s;
    ASSERT_TRUE (s.loaded);
    ASSERT_TRUE (s.script->compile ("const var gm = Sampler.getComplexGroupManager();").wasOk());

    ASSERT_NE (s.sound (1), nullptr);
    ASSERT_NE (s.sound (2), nullptr);
    // The trees are fetched before the drags start, since sound() finds a sound by its low key and
    // the test moves that of "c".
    auto b = s.sound (1)->getSampleTree();
    auto c = s.sound (2)->getSampleTree();
    // The edits below are made on the tree itself and reach the sampler only if it belongs to the
    // loaded map.
    ASSERT_EQ (b.getParent(), s.sampler->getSampleMap()->getTree());

    // A thread of its own stands in for the script thread: it maps the keys again and again
    // while the interface drags the upper edge of "b" and the lower edge of "c" back and forth.
    std::atomic<bool> dragsDone { false };
    std::atomic<int> numMade { 0 };
    // Not atomic: the script thread alone writes it, and this thread reads it after the join.
    juce::Result lastRun = juce::Result::ok();

    std::thread scriptThread ([&]
    {
        for (;;)
        {
            // Read first: a note map begun after the last drag sees where it left the edges.
            const auto afterTheDrags = dragsDone.load();
            lastRun = s.run ("gm.createNoteMap (0);");
            ++numMade;

            if (afterTheDrags || lastRun.failed())
                return;
        }
    });

    // Runs for at least 400 steps and until 20 maps were made, so that both threads overlap
    // whichever of them is slower.
    for (int step = 0; step < 400 || numMade.load() < 20; ++step)
    {
        // The two edges swing between 62 and 63 and between 64 and 65.
        b.setProperty (SampleIds::HiKey, 62 + step % 2, nullptr);
        c.setProperty (SampleIds::LoKey, 64 + step % 2, nullptr);
    }

    // The loop may end on either position, so the final edges are set explicitly.
    b.setProperty (SampleIds::HiKey, 63, nullptr);
    c.setProperty (SampleIds::LoKey, 65, nullptr);
    // Set after the last two edits. A thread that reads true therefore makes one more map that
    // includes them, and then ends.
    dragsDone = true;
    scriptThread.join();
    ASSERT_TRUE (lastRun.wasOk()) << lastRun.getErrorMessage();

    // "b" now reaches from 62 to 63 and "c" has shrunk to key 65, so 63 is in and 64 is out.
    const std::set<int> articulationKeys { 60, 61, 62, 63, 65 };

    for (int key = 0; key < 128; ++key)
        EXPECT_EQ ((bool) s.evaluate ("gm.isNoteNumberMapped (0, " + juce::String (key) + ")"), articulationKeys.count (key) == 1) << key;

    EXPECT_EQ (s.script->firstError, "");
}

TEST (ComplexGroupManagerObjectConcurrency, LayerTokensWrittenOnTheScriptThreadWhileTheMessageThreadRefreshesTheCacheKeepEveryLayer)
{
    GroupManagerScript s;
    ASSERT_TRUE (s.loaded);
    ASSERT_TRUE (s.script->compile ("const var gm = Sampler.getComplexGroupManager();").wasOk());

    auto b = s.sound (1)->getSampleTree();
    ASSERT_EQ (b.getParent(), s.sampler->getSampleMap()->getTree());

    // Each token write makes every layer anew on the script thread, while the message thread
    // refreshes the cache because the interface drags a key edge: both walk the layers.
    std::atomic<bool> dragsDone { false };
    std::atomic<int> numWrites { 0 };
    juce::Result lastRun = juce::Result::ok();

    std::thread scriptThread ([&]
    {
        for (int i = 0;; ++i)
        {
            const auto afterTheDrags = dragsDone.load();
            // Even turns write four tokens and odd turns three, so every write is a real change.
            lastRun = s.run (i % 2 == 0 ? "gm.setLayerProperty (0, \"tokens\", \"a,b,c,d\");"
                                        : "gm.setLayerProperty (0, \"tokens\", \"a,b,c\");");
            ++numWrites;

            // Ends on an odd turn only, which leaves the layer with "a,b,c" and makes the group
            // count at the end predictable.
            if (lastRun.failed() || (afterTheDrags && i % 2 == 1))
                return;
        }
    });

    for (int step = 0; step < 300 || numWrites.load() < 40; ++step)
    {
        b.setProperty (SampleIds::HiKey, 62 + step % 2, nullptr);
        // The cache refresh that follows a drag runs on the message thread, which is this one, so
        // the loop has to run between the drags.
        testing::runMessageLoopUntil ([] { return false; }, 1);
    }

    b.setProperty (SampleIds::HiKey, 62, nullptr);
    dragsDone = true;
    scriptThread.join();
    testing::runMessageLoopUntil ([] { return false; }, 50);
    ASSERT_TRUE (lastRun.wasOk()) << lastRun.getErrorMessage();

    // Read once the script thread has ended and the posted refreshes had time to run, so no
    // rebuild changes the layers during the checks.
    auto* gm = s.sampler->getGroupManager();
    ASSERT_EQ (gm->getNumLayers(), 2);
    EXPECT_EQ (gm->getNumGroups (0), 3);
    EXPECT_EQ (gm->getNumGroups (1), 2);

    // Articulation "b" and mic "y" (groups count from 0 here): "b" plays its key, the edge
    // dragged back leaves key 63 empty.
    ASSERT_TRUE (s.run ("gm.setActiveGroup (0, 1); gm.setActiveGroup (1, 1);").wasOk());

    // The last drag's refresh is posted to the message thread: under load it can come later
    // than a fixed wait.
    testing::runMessageLoopUntil ([&] { return s.soundsForKey (63).empty()
                                               && s.soundsForKey (62) == std::set<juce::String> { "b" }; }, 5000);
    // The wait's own result is dropped. These lines repeat its condition and name the wrong sounds
    // when it was not met in time.
    EXPECT_EQ (s.soundsForKey (62), std::set<juce::String> { "b" });
    EXPECT_EQ (s.soundsForKey (63), std::set<juce::String> {});
    EXPECT_EQ (s.script->firstError, "");
}

} // namespace group_manager_object_tests
} // namespace orvo
