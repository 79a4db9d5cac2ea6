/*
 * Loads sample maps, described as "samplemap" value trees, into a ModulatorSampler and checks that
 * the sounds, listeners, pools and files agree with the tree afterwards. The fixture tests build a
 * tree over wav files written into a temporary sample folder, load or edit it, and then run the
 * message loop by hand, because many changes are merged and delivered later. The
 * SampleMapConcurrency tests use an instrument whose blocks are rendered on a second thread, so
 * edits wait for the voices and the loading thread. The SampleMapFile tests mostly cover writing a
 * map and checking its references. The sample folder comes from the process-wide ProjectInfo, so
 * the object that redirects it is created before the controller or instrument and destroyed after
 * it.
 */
#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/sampler/ComplexGroupManager.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/SampleMap.h"
#include "engine/foundation/complex_data/Table.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/ProcessorJobRegistry.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "tests/engine/project/support/PoolsTestSupport.h"
#include "tests/engine/modules/sampler/support/RingingNotes.h"
#include "tests/engine/modules/sampler/support/SamplerRig.h"
#include "tests/engine/sampler/support/CodecFileFixtures.h"
#include "tests/support/FullDisk.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"
#include <optional>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{
// Frames in a default test file, about 93 ms at 44.1 kHz. Tests that set loop points such as 3000
// to 9000 write files four times as long, 16384 frames, because those points would not fit into
// 4096.
constexpr int sampleLength = 4096;

/** Points the application-data folder (and so the sample folder) at a folder of its own. */
struct ScopedAppData
{
    // The folder is derived from ProjectInfo, so the changed info has to be set before the sample
    // folder is created. The random suffix in the company name gives each instance a folder of its
    // own, so files left by another test or a parallel run are not picked up.
    ScopedAppData()
    {
        auto info = previous;
        info.companyName = "orvo-samplemap-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        info.productName = "Test Product";
        ProjectInfo::set (info);
        FrontendHandler::getSampleLocation().createDirectory();
    }

    // The order matters: the folder is deleted while ProjectInfo still names the temporary one.
    // Once the previous info is back, the same call would answer the folder of that info, and the
    // recursive delete would hit it instead.
    ~ScopedAppData()
    {
        FrontendHandler::getAppDataDirectory().getParentDirectory().deleteRecursively();
        ProjectInfo::set (previous);
    }

    // Initialised before the constructor body runs, so it holds the info as it was before this
    // object changed it.
    const ProjectInfo previous = ProjectInfo::get();
};

/** Records what a map tells its listeners. */
struct RecordingListener  : public SampleMap::Listener
{
    // Counts calls and ignores the reference, so a test can tell a single announcement from a
    // repeated one. Tests run the message loop and then reset these counters, because the
    // announcement of an earlier load may still be on its way when the listener is added.
    void sampleMapLoaded (PooledFileReference) override     { ++numLoaded; }
    void sampleCountChanged() override                      { ++numCountChanges; }

    void samplePropertyChanged (ModulatorSamplerSound* s, const juce::Identifier& id, const juce::var& v) override
    {
        // Changes are kept in order of arrival, one entry per call. That lets a test tell merged
        // delivery (one entry with the last value) from immediate delivery (one entry per edit).
        changes.add ({ s, id, v });
    }

    struct Change
    {
        // A plain pointer that does not keep the sound alive. The tests compare its address with
        // the sampler's sounds and do not read through it.
        ModulatorSamplerSound* sound;
        juce::Identifier id;
        juce::var value;
    };

    int numLoaded = 0, numCountChanges = 0;
    juce::Array<Change> changes;
};

// One sampler on a test controller, with its sample folder in a temporary place. No audio is
// rendered here, so the tests see changes either at once or after running the message loop.
// Helpers write the files that a map names before the map is loaded; a sample whose file is absent
// is a case of its own and is set up explicitly.
class SampleMapFixture  : public ::testing::Test
{
protected:
    // The sampler is released first, so its sounds are gone before the folder that may hold their
    // files is deleted. The remaining members follow in reverse order of declaration: the
    // controller next, and the application-data folder at the very end.
    ~SampleMapFixture() override
    {
        sampler = nullptr;
        outsideFolder.deleteRecursively();
    }

    juce::File getSampleFolder() const      { return FrontendHandler::getSampleLocation(); }

    /** A wav file in the sample folder (or the given folder); answers its file. */
    juce::File writeSample (const juce::String& name, juce::File folder = {})
    {
        // An empty juce::File stands for the sample folder. A default argument cannot call a
        // non-static member function, so the choice is made here.
        if (folder == juce::File())
            folder = getSampleFolder();

        const auto f = folder.getChildFile (name);
        // The name may contain a subfolder, as in "sub/inside.wav", so the parent of the file is
        // created and not just the given folder.
        f.getParentDirectory().createDirectory();
        testing::writeWavFile (f, 2, sampleLength, 44100.0);
        return f;
    }

    /** A "sample" tree for one key, with a file of its own or one child per file. */
    static juce::ValueTree makeSample (int key, const juce::StringArray& fileNames)
    {
        // The arguments are root key, lowest key, highest key, lowest and highest velocity, and
        // group. Here all three keys are the same, so sample i of a map sounds on one key alone,
        // and the tests can identify a sound by its root note.
        auto sample = ModulatorSamplerSound::createSampleTree (key, key, key, 0, 127, 1);

        // A single name goes onto the sample itself as FileName, which gives one microphone
        // position. Several names become one "file" child each, in microphone order. An empty list
        // would produce a sample that names no file at all.
        if (fileNames.size() == 1)
        {
            sample.setProperty (SampleIds::FileName, fileNames[0], nullptr);
        }
        else
        {
            for (const auto& name : fileNames)
            {
                juce::ValueTree mic ("file");
                mic.setProperty (SampleIds::FileName, name, nullptr);
                sample.appendChild (mic, nullptr);
            }
        }

        return sample;
    }

    /** A map with one sample per file, on consecutive keys from 60. */
    juce::ValueTree makeMap (int numSamples)
    {
        // The files are called s0.wav, s1.wav and so on regardless of the map, so two maps made
        // here share files: makeMap (3) and makeMap (5) both use s0.wav to s2.wav. Tests of shared
        // audio rely on this, and tests that need separate files write their own.
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "Test", nullptr);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto name = "s" + juce::String (i) + ".wav";
            writeSample (name);
            map.appendChild (makeSample (60 + i, { "{PROJECT_FOLDER}" + name }), nullptr);
        }

        return map;
    }

    /** Writes makeMap (numSamples) as "Map" into the sample maps of an expansion "Bank" made
        for it, so that "{EXP::Bank}Map.xml" loads it; answers the map's file.
    */
    juce::File writeMapIntoAnExpansion (int numSamples)
    {
        // The "SampleMaps" folder is made before createAvailableExpansions looks for expansions,
        // so "Bank" exists by the time it is searched for. The wav files still go into the
        // project's sample folder, because makeMap writes them there. The ID is changed to "Map"
        // so that it matches the file name.
        const auto expansions = outsideFolder.getChildFile ("Expansions");
        const auto bank = expansions.getChildFile ("Bank");
        bank.getChildFile ("SampleMaps").createDirectory();
        mc.getExpansionHandler().setExpansionFolder (expansions);
        EXPECT_TRUE (mc.getExpansionHandler().createAvailableExpansions());

        const auto file = bank.getChildFile ("SampleMaps/Map.xml");
        auto map = makeMap (numSamples);
        map.setProperty ("ID", "Map", nullptr);
        EXPECT_TRUE (SampleMap::writeTreeToFile (map, file).wasOk());
        return file;
    }

    SampleMap& getMap()                     { return *sampler->getSampleMap(); }

    /** Embeds the maps in the project's sample-map pool under "<ID>.xml". */
    void embedSampleMaps (const juce::Array<juce::ValueTree>& maps)
    {
        // Builds the pool the way it is stored: each map is compressed on its own with the
        // sample-map dictionary, and the tree of entries is then compressed again without a
        // dictionary. Both steps must use the matching provider, or the entries cannot be read
        // back. The ASSERT at the end returns from this helper alone, so the calling test carries
        // on after a failure.
        juce::ValueTree poolTree ("PoolData");

        for (const auto& map : maps)
        {
            juce::MemoryBlock frame;
            zstd::ZCompressor<SampleMapDictionaryProvider> (2, 19).compress (map, frame);

            juce::ValueTree e ("Entry");
            e.setProperty ("ID", map.getProperty ("ID").toString() + ".xml", nullptr);
            e.setProperty ("Data", frame, nullptr);
            poolTree.appendChild (e, nullptr);
        }

        juce::MemoryBlock poolData;
        zstd::ZCompressor<zstd::NoDictionaryProvider<void>> (2, 19).compress (poolTree, poolData);
        // The cast to a reference throws if the controller's file handler is not a
        // FrontendHandler, so a wrong setup ends the test here instead of running on with an empty
        // pool.
        auto& handler = dynamic_cast<FrontendHandler&> (mc.getSampleManager().getFileHandler());
        ASSERT_TRUE (handler.restorePool (FileHandlerBase::SampleMaps, poolData).wasOk());
    }

    /** A monolith map of two samples over two named microphone positions, with its channel
        files written into the sample folder.
    */
    juce::ValueTree makeMonolithMap (const juce::String& id)
    {
        // A monolith map takes its audio from channel files found by the map's ID, one per
        // microphone position. For the ID "Strings/Legato" the slash becomes an underscore, giving
        // Strings_Legato.ch1 and Strings_Legato.ch2.
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", id, nullptr);
        map.setProperty ("SaveMode", SampleMap::monolithSaveMode, nullptr);
        map.setProperty ("MicPositions", "Close;Far;", nullptr);

        // Each channel file holds both samples back to back, 2 * 4096 = 8192 frames. The last
        // argument differs per microphone, so the two positions do not carry the same signal.
        for (int mic = 0; mic < 2; ++mic)
            codec_fixtures::writeCodecFile (getSampleFolder().getChildFile (id.replace ("/", "_") + ".ch" + juce::String (mic + 1)),
                                            codec_fixtures::makeExactSignal (2, 2 * sampleLength, mic + 1));

        for (int i = 0; i < 2; ++i)
        {
            // These names are labels of the two positions. No such wav files are written, so a
            // sound can come from the channel files alone.
            auto sample = makeSample (60 + i, { "s" + juce::String (i) + "_close.wav", "s" + juce::String (i) + "_far.wav" });
            // Sample 0 starts at frame 0 and sample 1 at frame 4096, each 4096 frames long, so
            // together they fill the channel file exactly.
            sample.setProperty (PemraMonolithInfo::monolithOffset, i * sampleLength, nullptr);
            sample.setProperty (PemraMonolithInfo::monolithLength, sampleLength, nullptr);
            sample.setProperty (PemraMonolithInfo::sampleRateId, 44100.0, nullptr);
            map.appendChild (sample, nullptr);
        }

        return map;
    }

    PooledFileReference getPoolReference (const juce::String& id)
    {
        // Matches the "<ID>.xml" names that embedSampleMaps gives its entries. The reference can
        // also be built for an ID that was not embedded, which is how the test of a missing map
        // gets one.
        return PooledFileReference (&mc, "{PROJECT_FOLDER}" + id + ".xml", FileHandlerBase::SampleMaps);
    }

    juce::StringArray takeConsoleLines()
    {
        // Collects what the console queue holds. Tests also call it and ignore the result just
        // before the step they check, so that messages of earlier steps are not mistaken for its
        // report.
        juce::StringArray lines;
        mc.getCodeHandler().getMessageQueue().callForEveryElementInQueue ([&] (MainController::CodeHandler::ConsoleMessage& m)
        {
            lines.add (m.message);
            return MultithreadedQueueHelpers::ReturnStatus::Continue;
        });
        return lines;
    }

    // The declaration order is part of the setup: the redirected folder must exist before the
    // controller is built and must outlive it, and the sampler needs the controller for its whole
    // life.
    ScopedAppData appData;
    testing::TestMainController mc;
    std::unique_ptr<ModulatorSampler> sampler { std::make_unique<ModulatorSampler> (&mc, "Sampler", 4) };
    juce::File outsideFolder { juce::File::createTempFile ("outside_samples") };
};
}

//==============================================================================
TEST_F (SampleMapFixture, ParsingATreeCreatesOneSoundPerSampleInTreeOrderAndAddsTheDefaults)
{
    // Three samples and one Layers child make four children in all, so the progress advances in
    // quarters, although only three sounds are created.
    auto map = makeMap (3);
    juce::ValueTree layers ("Layers");
    map.appendChild (layers, nullptr);

    // Each sound writes into its tree while it is created: the progress then is its step.
    struct ProgressRecorder  : public juce::ValueTree::Listener
    {
        explicit ProgressRecorder (std::atomic<double>& p) : progress (p) {}

        void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier&) override
        {
            // A sound may write several properties into its tree while it is made, so only the
            // first change of each sample is recorded. ValueTree comparison is by identity, which
            // keeps two samples with equal contents apart.
            if (t.getType() == juce::Identifier ("sample") && ! seen.contains (t))
            {
                seen.add (t);
                steps.add (progress.load());
            }
        }

        std::atomic<double>& progress;
        juce::Array<juce::ValueTree> seen;
        juce::Array<double> steps;
    };

    ProgressRecorder recorder (mc.getSampleManager().getPreloadProgressValue());
    // A tree listener hears edits of the same underlying tree, so this depends on loadFromTree
    // working on the tree it is given. If it loaded a copy, no step would be recorded and the
    // comparison below would fail.
    map.addListener (&recorder);
    getMap().loadFromTree (map);
    map.removeListener (&recorder);

    // The progress is the index of the child divided by the number of children: 0/4, 1/4 and 2/4
    // at the moment the three samples are first written to.
    EXPECT_EQ (recorder.steps, juce::Array<double> ({ 0.0, 1.0 / 4.0, 2.0 / 4.0 }));

    ASSERT_EQ (sampler->getNumSounds(), 3);

    for (int i = 0; i < 3; ++i)
    {
        auto* s = sampler->getSamplerSound (i);
        // Equality of two ValueTree objects means the same node, not equal content. The sound
        // therefore has to refer to the map's own child, so that later edits of the map reach it.
        EXPECT_EQ (s->getSampleTree(), getMap().getTree().getChild (i));
        EXPECT_EQ (s->getRootNote(), 60 + i);
        ASSERT_EQ (s->getNumMicPositions(), 1);
        EXPECT_FALSE (s->getMicPosition (0)->isMissing());
        EXPECT_EQ (s->getMicPosition (0)->getPreloadSize(), sampler->getPreloadSize());
    }

    // makeMap does not set this property, so its value was added by the load. Adding it must not
    // count as an edit, which the check of hasUnsavedChanges below covers.
    EXPECT_EQ ((double) getMap().getTree().getProperty ("CrossfadeGamma"), 1.0);
    EXPECT_EQ (sampler->getRRGroupAmount(), 1);
    EXPECT_EQ (getMap().getId(), juce::Identifier ("Test"));
    EXPECT_FALSE (getMap().hasUnsavedChanges());
    EXPECT_TRUE (getMap().isTreeSet());

    // The last step is the Layers child's, which creates no sound.
    EXPECT_DOUBLE_EQ (mc.getSampleManager().getPreloadProgressValue().load(), 3.0 / 4.0);

    // Stores the current ID as the monolith reference before the map is renamed. The channel files
    // are named after that ID, so a renamed map still has to answer "Test" to find them.
    getMap().keepMonolithReference();
    getMap().getTree().setProperty ("ID", "Renamed", nullptr);
    EXPECT_EQ (getMap().getMonolithId(), "Test");
}

TEST_F (SampleMapFixture, ClearingRemovesEverySoundAndLeavesAnEmptyTreeWithoutSaveMode)
{
    auto map = makeMap (2);
    map.setProperty ("SaveMode", 1, nullptr);
    getMap().loadFromTree (map);
    ASSERT_EQ (sampler->getNumSounds(), 2);

    RecordingListener listener;
    getMap().addListener (&listener);
    // Lets the announcement of the load arrive first. The counter is then reset, so the one call
    // expected below can only come from clear.
    testing::runMessageLoopFor (50);
    listener.numLoaded = 0;

    // With the sync dispatch the listener is told before clear returns, so no message loop is
    // needed before the count is checked.
    getMap().clear (dispatch::DispatchType::sync);
    EXPECT_EQ (listener.numLoaded, 1);
    getMap().removeListener (&listener);

    EXPECT_EQ (sampler->getNumSounds(), 0);
    EXPECT_EQ (getMap().getTree().getNumChildren(), 0);
    EXPECT_FALSE (getMap().getTree().hasProperty ("SaveMode"));
    EXPECT_EQ (getMap().getSaveMode(), 0);
    EXPECT_TRUE (getMap().getId().isNull());
}

TEST_F (SampleMapFixture, MicPositionsFollowTheNamesOrTheChildrenOfTheFirstSample)
{
    struct Case
    {
        // One way of describing positions in a map. expectedNames is left empty where the map
        // gives no names, and then no suffixes are checked.
        const char* micPositions;
        int numChildren;
        int expectedPositions;
        juce::StringArray expectedNames;
        bool layersFirst = false;
    };

    // The first case takes two positions from the names. The second has no names and counts the
    // three children of its first sample. The next two have neither usable names nor children and
    // end with one position. The last puts a Layers child in front, whose own child must not be
    // taken for a microphone.
    const Case cases[] = { { "Close;Far;", 2, 2, { "Close", "Far" } },
                           { "", 3, 3, {} },
                           { "", 0, 1, {} },
                           { ";", 0, 1, {} },
                           { "", 3, 3, {}, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.micPositions) + " with " + juce::String (c.numChildren) + " children"
                      + (c.layersFirst ? " after layers" : ""));

        juce::StringArray files;

        // A case with no children still needs one file, which makeSample then stores on the sample
        // itself. That is also why the sound is expected to have jmax (1, numChildren) positions
        // further down.
        for (int i = 0; i < juce::jmax (1, c.numChildren); ++i)
            files.add ("{PROJECT_FOLDER}" + writeSample ("m" + juce::String (i) + ".wav").getFileName());

        juce::ValueTree map ("samplemap");
        map.setProperty ("MicPositions", c.micPositions, nullptr);

        // The group manager's layers hold no files: their children are no positions.
        if (c.layersFirst)
        {
            juce::ValueTree layers ("Layers");
            layers.appendChild (juce::ValueTree ("Layer"), nullptr);
            map.appendChild (layers, nullptr);
        }

        map.appendChild (makeSample (60, files), nullptr);

        getMap().loadFromTree (map);

        EXPECT_EQ (sampler->getNumMicPositions(), c.expectedPositions);
        ASSERT_EQ (sampler->getNumSounds(), 1);
        EXPECT_EQ (sampler->getSamplerSound (0)->getNumMicPositions(), juce::jmax (1, c.numChildren));

        for (int i = 0; i < c.expectedNames.size(); ++i)
            EXPECT_EQ (sampler->getChannelData (i).suffix, c.expectedNames[i]);
    }

    // A static matrix keeps the positions the sampler has.
    sampler->setAttribute (ModulatorSampler::UseStaticMatrix, 1.0f, dispatch::DispatchType::ignore);
    // The count is set to three while the map below names two positions, so a load that followed
    // the map would show up as a change from 3 to 2.
    sampler->setMicPositionCount (3);

    juce::ValueTree map ("samplemap");
    map.setProperty ("MicPositions", "Close;Far;", nullptr);
    // m0.wav and m1.wav were written by the cases above and are still in the sample folder, so the
    // sample can load in spite of the differing position counts.
    map.appendChild (makeSample (60, { "{PROJECT_FOLDER}m0.wav", "{PROJECT_FOLDER}m1.wav" }), nullptr);
    getMap().loadFromTree (map);

    EXPECT_EQ (sampler->getNumMicPositions(), 3);
    EXPECT_EQ (sampler->getNumSounds(), 1);
}

TEST_F (SampleMapFixture, AbsoluteSamplePathsLoadOnlyFromTheSampleFolder)
{
    const auto inside = writeSample ("sub/inside.wav");
    const auto outside = writeSample ("outside.wav", outsideFolder);
    // This path begins with the text of the sample folder but climbs three levels up and then
    // leads to the outside file. Comparing the start of the string would accept it, so it checks
    // that the resolved location decides.
    const auto sneaking = getSampleFolder().getFullPathName() + "/../../../" + outside.getRelativePathFrom (getSampleFolder().getParentDirectory().getParentDirectory().getParentDirectory());

    struct Case
    {
        juce::String fileName;
        bool loads;
    };

    // Two ways of naming a file inside the folder are expected to load, as an absolute path and as
    // a project reference. The two paths that end outside are expected to be refused.
    const Case cases[] = { { inside.getFullPathName(), true },
                           { outside.getFullPathName(), false },
                           { sneaking, false },
                           { "{PROJECT_FOLDER}sub/inside.wav", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName.toStdString());
        takeConsoleLines();

        juce::ValueTree map ("samplemap");
        map.appendChild (makeSample (60, { c.fileName }), nullptr);
        // This second sample is loadable in each case. The count is then 2 or 1, not 1 or 0, which
        // shows that refusing one sample does not stop the rest of the map.
        map.appendChild (makeSample (61, { "{PROJECT_FOLDER}sub/inside.wav" }), nullptr);

        getMap().loadFromTree (map);

        EXPECT_EQ (sampler->getNumSounds(), c.loads ? 2 : 1);

        for (int i = 0; i < sampler->getNumSounds(); ++i)
            EXPECT_TRUE (sampler->getSamplerSound (i)->getMicPosition (0)->getFileName (true).startsWith (getSampleFolder().getFullPathName()));

        const auto lines = takeConsoleLines();
        // The report has to name the refused path exactly when the sample was refused: a missing
        // message and a message about a good file both fail this line.
        EXPECT_EQ (lines.joinIntoString ("\n").contains (c.fileName), ! c.loads) << lines.joinIntoString ("\n");
    }
}

TEST_F (SampleMapFixture, AMonolithMapPlaysFromTheChannelFilesNamedAfterItsId)
{
    sampler->setAttribute (ModulatorSampler::UseStaticMatrix, 1.0f, dispatch::DispatchType::ignore);
    const auto map = makeMonolithMap ("Strings/Legato");
    // A copy is loaded because a load writes into its tree. The original stays unchanged and
    // serves as the same starting point for the second load.
    getMap().loadFromTree (map.createCopy());

    ASSERT_EQ (sampler->getNumSounds(), 2);
    EXPECT_EQ (sampler->getNumMicPositions(), 2);
    EXPECT_EQ (sampler->getChannelData (0).suffix, "Close");
    EXPECT_EQ (sampler->getChannelData (1).suffix, "Far");

    for (int i = 0; i < 2; ++i)
    {
        auto* s = sampler->getSamplerSound (i);
        ASSERT_EQ (s->getNumMicPositions(), 2);

        for (int mic = 0; mic < 2; ++mic)
        {
            EXPECT_TRUE (s->getMicPosition (mic)->isMonolithic());
            EXPECT_FALSE (s->getMicPosition (mic)->isMissing());
            // Each sample covers half of the 8192-frame channel file, so a length of 4096 shows
            // that the monolith length from the map was used and not the length of the whole file.
            EXPECT_EQ (s->getMicPosition (mic)->getSampleLength(), sampleLength);
        }
    }

    // A second load finds the monolith the pool holds already.
    const auto monolith = getMap().getCurrentMonolith();
    // Comparing the pointers before and after the second load shows that the same monolith object
    // was used again. The null check comes first because two null pointers would compare equal as
    // well.
    ASSERT_NE (monolith, nullptr);
    getMap().loadFromTree (map.createCopy());
    EXPECT_EQ (getMap().getCurrentMonolith(), monolith);
    EXPECT_EQ (sampler->getNumSounds(), 2);
}

TEST_F (SampleMapFixture, AMonolithMapWithoutItsFilesCreatesNoSoundAndShowsTheMissingSamples)
{
    auto map = makeMonolithMap ("Brass");
    // The files on disk are called Brass.ch1 and Brass.ch2. The lookup goes by the ID, so changing
    // it makes both unfindable while the sample folder itself is still there.
    map.setProperty ("ID", "Elsewhere", nullptr);

    getMap().loadFromTree (map);

    EXPECT_EQ (sampler->getNumSounds(), 0);
    EXPECT_EQ (mc.getCurrentOverlayState(), (int) OverlayMessageBroadcaster::SamplesNotFound);

    takeConsoleLines();
    // With the whole folder gone the report is a different one. StringArray::contains compares
    // complete entries, so the console line must have exactly this text.
    getSampleFolder().deleteRecursively();
    getMap().loadFromTree (map);
    EXPECT_EQ (sampler->getNumSounds(), 0);
    EXPECT_TRUE (takeConsoleLines().contains ("The sample directory does not exist"));
}

TEST_F (SampleMapFixture, AMapFileThatCannotBeReadLeavesTheMapEmptyWithAReport)
{
    const auto expansions = outsideFolder.getChildFile ("Expansions");
    const auto maps = expansions.getChildFile ("Bank").getChildFile ("SampleMaps");
    // The expansion is registered while its map folder is still empty. The cut-off XML is written
    // afterwards, so the failure happens when the map is loaded and not while expansions are
    // searched for.
    maps.createDirectory();
    mc.getExpansionHandler().setExpansionFolder (expansions);
    ASSERT_TRUE (mc.getExpansionHandler().createAvailableExpansions());
    ASSERT_TRUE (maps.getChildFile ("Broken.xml").replaceWithText ("<samplemap ID=\"Broken\"><sample"));

    // A working map is loaded first. The zero sounds expected later are then the effect of the
    // failed load and not just the state of a new sampler.
    getMap().loadFromTree (makeMap (1));
    ASSERT_EQ (sampler->getNumSounds(), 1);
    RecordingListener listener;
    getMap().addListener (&listener);
    testing::runMessageLoopFor (50);
    listener.numLoaded = 0;
    takeConsoleLines();

    sampler->loadSampleMap (PooledFileReference (&mc, "{EXP::Bank}Broken.xml", FileHandlerBase::SampleMaps));

    EXPECT_EQ (sampler->getNumSounds(), 0);
    EXPECT_TRUE (takeConsoleLines().joinIntoString ("\n").contains ("Broken.xml"));
    // The listener is told even though nothing could be loaded, so an editor showing the old map
    // learns that it is gone. The announcement arrives through the message loop, hence the wait.
    testing::runMessageLoopUntil ([&] { return listener.numLoaded > 0; });
    EXPECT_EQ (listener.numLoaded, 1);
    getMap().removeListener (&listener);
}

TEST_F (SampleMapFixture, WithCrossfadeGroupsOnAMapNamesTheSamplesWhoseGroupHasNoCrossfadeTable)
{
    auto map = makeMap (4);
    // The groups lie on both sides of the limit of eight crossfade tables: 1 and 8 have a table, 9
    // and 12 do not. The highest one, 12, is also the group amount expected from the load.
    const int groups[] = { 1, 8, 9, 12 };

    for (int i = 0; i < 4; ++i)
        map.getChild (i).setProperty ("RRGroup", groups[i], nullptr);

    // The same map is loaded with crossfade groups off and on. Off, no sample may be named. On,
    // the report must hold "s2.wav (group 9)" and "s3.wav (group 12)" but neither of the other
    // two.
    for (const auto crossfade : { false, true })
    {
        sampler->setAttribute (ModulatorSampler::CrossfadeGroups, crossfade ? 1.0f : 0.0f, dispatch::DispatchType::ignore);
        takeConsoleLines();
        getMap().loadFromTree (map);

        ASSERT_EQ (sampler->getNumSounds(), 4);
        EXPECT_EQ (sampler->getRRGroupAmount(), 12) << "crossfade groups " << crossfade;

        const auto report = takeConsoleLines().joinIntoString ("\n");

        for (int i = 0; i < 4; ++i)
        {
            const auto named = report.contains ("s" + juce::String (i) + ".wav (group " + juce::String (groups[i]) + ")");
            EXPECT_EQ (named, crossfade && groups[i] > 8) << "group " << groups[i] << ", crossfade groups " << crossfade;
        }
    }
}

TEST_F (SampleMapFixture, TreeEditsAddAndRemoveSoundsButLayersAndNestedChildrenDoNot)
{
    getMap().loadFromTree (makeMap (2));
    // A ValueTree is a handle to shared data, so edits through this local variable are edits of
    // the map itself and reach its listeners.
    auto tree = getMap().getTree();
    ASSERT_EQ (sampler->getNumSounds(), 2);

    writeSample ("added.wav");
    getMap().addSampleTree (makeSample (70, { "{PROJECT_FOLDER}added.wav" }));
    ASSERT_EQ (sampler->getNumSounds(), 3);
    EXPECT_EQ (sampler->getSamplerSound (2)->getRootNote(), 70);

    // A Layers child of the map and a "file" child inside a sample are both additions to the tree,
    // but neither is a sample of the map. The count must stay at three, also when the Layers child
    // is removed again.
    tree.appendChild (juce::ValueTree ("Layers"), nullptr);
    tree.getChild (0).appendChild (juce::ValueTree ("file"), nullptr);
    EXPECT_EQ (sampler->getNumSounds(), 3);

    tree.removeChild (tree.getChildWithName ("Layers"), nullptr);
    EXPECT_EQ (sampler->getNumSounds(), 3);

    // Taken before the removal, since the index changes with it. Afterwards the key order 60, 70
    // shows that the middle sound was removed and the others moved up.
    auto* second = sampler->getSamplerSound (1);
    getMap().removeSoundTree (second);
    ASSERT_EQ (sampler->getNumSounds(), 2);
    EXPECT_EQ (sampler->getSamplerSound (0)->getRootNote(), 60);
    EXPECT_EQ (sampler->getSamplerSound (1)->getRootNote(), 70);
    EXPECT_TRUE (getMap().hasUnsavedChanges());
}

TEST_F (SampleMapFixture, ASoundPitchedMoreThanThreeOctavesUpIsHeldWhole)
{
    auto map = makeMap (2);
    // Both roots are 36. The first sample reaches up to key 73, which is 37 semitones, and the
    // second up to 72, exactly three octaves or 36 semitones. The limit itself still streams; one
    // semitone more makes the sound load whole.
    map.getChild (0).setProperty (SampleIds::Root, 36, nullptr);
    map.getChild (0).setProperty (SampleIds::LoKey, 36, nullptr);
    map.getChild (0).setProperty (SampleIds::HiKey, 73, nullptr);
    map.getChild (1).setProperty (SampleIds::Root, 36, nullptr);
    map.getChild (1).setProperty (SampleIds::LoKey, 36, nullptr);
    map.getChild (1).setProperty (SampleIds::HiKey, 72, nullptr);

    // The preload has to be shorter than the 4096-frame file. Otherwise the second sample would be
    // entirely in memory as well and the two cases could not be told apart.
    sampler->setAttribute (ModulatorSampler::PreloadSize, 1024.0f, dispatch::DispatchType::ignore);
    getMap().loadFromTree (map);

    ASSERT_EQ (sampler->getNumSounds(), 2);
    EXPECT_TRUE (sampler->getSamplerSound (0)->getMicPosition (0)->isEntireSampleLoaded());
    EXPECT_FALSE (sampler->getSamplerSound (1)->getMicPosition (0)->isEntireSampleLoaded());
    EXPECT_EQ (sampler->getSamplerSound (1)->getMicPosition (0)->getPreloadSize(), sampler->getPreloadSize());
}

TEST_F (SampleMapFixture, ExportRestoreExportOfTheMapsStateGivesTheSameBytes)
{
    auto piano = makeMap (2);
    piano.setProperty ("ID", "Piano", nullptr);
    embedSampleMaps ({ piano });

    // Restored as a new instance would restore it: with nothing else playing the samples.
    const auto exportAfterRestore = [this] (const juce::ValueTree& state)
    {
        // The fixture's map is cleared first so that it holds none of the files, and the second
        // sampler exists just for this call. Each export is therefore compared with one made by a
        // sampler that started empty.
        getMap().clear (dispatch::DispatchType::ignore);
        ModulatorSampler other (&mc, "Other", 4);
        other.getSampleMap()->restoreFromSamplerState (state);

        juce::ValueTree again ("Processor");
        other.getSampleMap()->exportToSamplerState (again);
        return again.toXmlString();
    };

    // A map from the pool is saved by its reference, one built here by its tree.
    sampler->loadSampleMap (getPoolReference ("Piano"));
    juce::ValueTree byReference ("Processor");
    getMap().exportToSamplerState (byReference);
    // Comparing the XML text catches a changed property order or number format as well, which a
    // comparison of the trees' content would let through.
    EXPECT_EQ (exportAfterRestore (byReference), byReference.toXmlString());

    getMap().loadFromTree (makeMap (3));
    juce::ValueTree byTree ("Processor");
    getMap().exportToSamplerState (byTree);
    EXPECT_EQ (exportAfterRestore (byTree), byTree.toXmlString());
}

/** A map whose samples share files marks the later ones "Duplicate": restored while another
    sampler still plays those files, or after they were given back, it saves the same bytes.
*/
TEST_F (SampleMapFixture, AMapWithSharedFilesSavesTheSameBytesWhateverElseHoldsItsFiles)
{
    writeSample ("shared.wav");
    writeSample ("own.wav");

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Shared", nullptr);
    // The keys 60 to 63 use the files shared, own, shared, and a pair of both. The third sample is
    // the first to name a file that an earlier one already has, so it is the one expected to be
    // marked.
    map.appendChild (makeSample (60, { "{PROJECT_FOLDER}shared.wav" }), nullptr);
    map.appendChild (makeSample (61, { "{PROJECT_FOLDER}own.wav" }), nullptr);
    map.appendChild (makeSample (62, { "{PROJECT_FOLDER}shared.wav" }), nullptr);
    map.appendChild (makeSample (63, { "{PROJECT_FOLDER}own.wav", "{PROJECT_FOLDER}shared.wav" }), nullptr);

    getMap().loadFromTree (map);
    juce::ValueTree saved ("Processor");
    getMap().exportToSamplerState (saved);

    const auto savedMap = saved.getChildWithName ("samplemap");
    ASSERT_EQ (savedMap.getNumChildren(), 4);
    EXPECT_FALSE ((bool) savedMap.getChild (0)[SampleIds::Duplicate]);
    EXPECT_FALSE ((bool) savedMap.getChild (1)[SampleIds::Duplicate]);
    EXPECT_TRUE ((bool) savedMap.getChild (2)[SampleIds::Duplicate]);

    // The pass with the first sampler still holding the files must come first, because the second
    // pass clears it. Two rounds are run in each, since the temporary sampler of round 0 gives its
    // files back before round 1 loads them again.
    for (const bool keepTheFirst : { true, false })
    {
        if (! keepTheFirst)
            getMap().clear (dispatch::DispatchType::ignore);

        for (int round = 0; round < 2; ++round)
        {
            ModulatorSampler other (&mc, "Other", 4);
            other.getSampleMap()->restoreFromSamplerState (saved);

            juce::ValueTree again ("Processor");
            other.getSampleMap()->exportToSamplerState (again);
            EXPECT_EQ (again.toXmlString(), saved.toXmlString()) << (keepTheFirst ? "first sampler kept" : "first sampler cleared") << ", round " << round;
        }
    }
}

TEST_F (SampleMapFixture, TheSavedSamplerStateHoldsTheEditedTreeAndRestoresIt)
{
    getMap().loadFromTree (makeMap (2));

    juce::ValueTree state ("Processor");
    getMap().exportToSamplerState (state);

    const auto saved = state.getChildWithName ("samplemap");
    ASSERT_TRUE (saved.isValid());
    // isEquivalentTo compares the contents of two separate trees, unlike the == operator, which
    // asks whether both are the same tree. A saved state is a separate tree, so equal content is
    // what matters.
    EXPECT_TRUE (saved.isEquivalentTo (getMap().getTree()));
    // This map was not loaded from a pool, so the state must carry the tree itself and no
    // reference that a later restore would try to look up.
    EXPECT_FALSE (state.hasProperty (SampleMap::sampleMapIdProperty));

    getMap().clear (dispatch::DispatchType::ignore);
    getMap().restoreFromSamplerState (state);

    ASSERT_EQ (sampler->getNumSounds(), 2);
    EXPECT_TRUE (getMap().getTree().isEquivalentTo (saved));
}

TEST_F (SampleMapFixture, AMapFromThePoolLoadsOnceAndIsSavedByItsReference)
{
    // The ID is changed to "Piano" before embedding because embedSampleMaps derives the entry's
    // name from it, and getPoolReference has to arrive at the same name.
    auto piano = makeMap (2);
    piano.setProperty ("ID", "Piano", nullptr);
    embedSampleMaps ({ piano });

    RecordingListener listener;
    getMap().addListener (&listener);

    const auto reference = getPoolReference ("Piano");
    ASSERT_TRUE (reference.isValid());
    sampler->loadSampleMap (reference);

    ASSERT_EQ (sampler->getNumSounds(), 2);
    EXPECT_EQ (getMap().getReference(), reference);
    EXPECT_EQ (getMap().getTree().getProperty ("ID").toString(), "Piano");
    EXPECT_EQ (getMap().getId(), juce::Identifier ("Piano"));
    testing::runMessageLoopUntil ([&] { return listener.numLoaded > 0; });
    EXPECT_EQ (listener.numLoaded, 1);

    // The pool's tree stays as it was stored.
    auto& pool = mc.getSampleManager().getFileHandler().getPoolCollection().getSampleMapPool();
    // A load adds a CrossfadeGamma to its tree, as the first test shows. Its absence from the
    // pool's data proves that the map works on a copy, so edits of one sampler do not leak into
    // the stored entry.
    EXPECT_FALSE (pool.loadFromReference (reference).getData()->hasProperty ("CrossfadeGamma"));

    auto* first = sampler->getSamplerSound (0);
    // Loading the reference that is already loaded keeps the sounds. Code that needs a real reload
    // has to clear the map first, as SaveReloadSaveWritesTheSameBytes does.
    sampler->loadSampleMap (reference);
    EXPECT_EQ (sampler->getSamplerSound (0), first);

    juce::ValueTree state ("Processor");
    getMap().exportToSamplerState (state);
    EXPECT_EQ (state.getProperty (SampleMap::sampleMapIdProperty).toString(), reference.getReferenceString());
    // A map known by a reference is saved as that reference alone. Had the tree been added as a
    // child, the state would hold the map twice.
    EXPECT_EQ (state.getNumChildren(), 0);

    getMap().clear (dispatch::DispatchType::ignore);
    getMap().restoreFromSamplerState (state);
    EXPECT_EQ (sampler->getNumSounds(), 2);
    EXPECT_EQ (getMap().getReference(), reference);

    getMap().removeListener (&listener);
}

TEST_F (SampleMapFixture, AReloadedPoolEntryOfTheLoadedMapLoadsItAgain)
{
    auto piano = makeMap (2);
    piano.setProperty ("ID", "Piano", nullptr);
    auto organ = makeMap (1);
    organ.setProperty ("ID", "Organ", nullptr);
    embedSampleMaps ({ piano, organ });

    const auto reference = getPoolReference ("Piano");
    sampler->loadSampleMap (reference);
    ASSERT_EQ (sampler->getNumSounds(), 2);
    // The counted pointer keeps the old sound alive across the reload. A new sound then cannot be
    // created at the same address, so a differing pointer reliably means a different sound.
    const ModulatorSamplerSound::Ptr first (sampler->getSamplerSound (0));

    // The reload of another map's entry must not touch this sampler. This call is checked at once,
    // while the reload of the map's own entry below is waited for in the message loop.
    getMap().poolEntryReloaded (getPoolReference ("Organ"));
    EXPECT_EQ (sampler->getSamplerSound (0), first.get());

    getMap().reloadFromPool();
    testing::runMessageLoopUntil ([&] { return sampler->getSamplerSound (0) != first.get(); });

    ASSERT_EQ (sampler->getNumSounds(), 2);
    EXPECT_NE (sampler->getSamplerSound (0), first.get());
    EXPECT_EQ (getMap().getReference(), reference);
}

TEST_F (SampleMapFixture, AnExpansionsMapReadsOnlyFromItsOwnAndTheProjectsSampleFolders)
{
    const auto expansions = outsideFolder.getChildFile ("Expansions");
    const auto bank = expansions.getChildFile ("Bank");
    const auto other = expansions.getChildFile ("Other");
    bank.getChildFile ("SampleMaps").createDirectory();
    other.createDirectory();

    auto& handler = mc.getExpansionHandler();
    handler.setExpansionFolder (expansions);
    ASSERT_TRUE (handler.createAvailableExpansions());
    ASSERT_NE (handler.getExpansionFromName ("Bank"), nullptr);

    // Three files in three places: the expansion that owns the map, a second expansion, and the
    // project. Only the second one is off limits for a map of "Bank".
    const auto own = writeSample ("own.wav", bank.getChildFile ("Samples"));
    const auto foreign = writeSample ("foreign.wav", other.getChildFile ("Samples"));
    const auto project = writeSample ("project.wav");

    // The keys 60 to 63 identify the samples. Key 61 names the file of the other expansion and is
    // refused, so the sounds left are 60, 62 and 63 at the indices 0, 1 and 2.
    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Map", nullptr);
    map.appendChild (makeSample (60, { own.getFullPathName() }), nullptr);
    map.appendChild (makeSample (61, { foreign.getFullPathName() }), nullptr);
    map.appendChild (makeSample (62, { project.getFullPathName() }), nullptr);
    map.appendChild (makeSample (63, { "{EXP::Bank}own.wav" }), nullptr);
    ASSERT_TRUE (SampleMap::writeTreeToFile (map, bank.getChildFile ("SampleMaps/Map.xml")).wasOk());

    const PooledFileReference reference (&mc, "{EXP::Bank}Map.xml", FileHandlerBase::SampleMaps);
    ASSERT_TRUE (reference.isValid());
    sampler->loadSampleMap (reference);

    EXPECT_EQ (getMap().getServingFileHandler(), handler.getExpansionFromName ("Bank"));
    ASSERT_EQ (sampler->getNumSounds(), 3);
    EXPECT_EQ (sampler->getSamplerSound (0)->getRootNote(), 60);
    EXPECT_EQ (sampler->getSamplerSound (1)->getRootNote(), 62);
    EXPECT_EQ (sampler->getSamplerSound (2)->getRootNote(), 63);
    EXPECT_TRUE (takeConsoleLines().joinIntoString ("\n").contains (foreign.getFullPathName()));

    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (sampler->getSamplerSound (i)->getMicPosition (0)->isMissing()) << i;

    // Property notifications still find the sounds behind the refused sample.
    RecordingListener listener;
    getMap().addListener (&listener);
    // Child 2 of the tree is key 62, but its sound has index 1, because the refused child in front
    // of it has no sound. A notification that used the tree index for the sounds would reach key
    // 63 instead. The edit is made on the message thread, so no wait is needed.
    getMap().getTree().getChild (2).setProperty (SampleIds::Volume, -6, nullptr);
    ASSERT_EQ (listener.changes.size(), 1);
    EXPECT_EQ (listener.changes[0].sound, sampler->getSamplerSound (1));
    EXPECT_NEAR (sampler->getSamplerSound (1)->getGainFactor(), juce::Decibels::decibelsToGain (-6.0f), 1.0e-5f);
    getMap().removeListener (&listener);
}

// A full-instrument expansion carries the whole instrument: while it is the current one, a map
// the project names is looked up among the expansion's maps and plays the expansion's samples.
TEST_F (SampleMapFixture, InFullExpansionModeTheCurrentExpansionServesTheMapsTheProjectNames)
{
    const auto previous = ProjectInfo::get();
    // The type is changed before the expansions are created and one of them is made current, so
    // those steps already run in full-expansion mode.
    auto info = previous;
    info.expansionType = "Full";
    ProjectInfo::set (info);

    // Both maps are called "Piano", but the project's has its sample on key 60 and the expansion's
    // on key 72. The root note found after loading therefore tells which of the two was served.
    auto projectMap = makeMap (1);
    projectMap.setProperty ("ID", "Piano", nullptr);
    embedSampleMaps ({ projectMap });

    const auto expansions = outsideFolder.getChildFile ("Expansions");
    const auto bank = expansions.getChildFile ("Bank");
    const auto own = writeSample ("own.wav", bank.getChildFile ("Samples"));

    juce::ValueTree bankMap ("samplemap");
    bankMap.setProperty ("ID", "Piano", nullptr);
    bankMap.appendChild (makeSample (72, { "{EXP::Bank}own.wav" }), nullptr);
    ASSERT_TRUE (SampleMap::writeTreeToFile (bankMap, bank.getChildFile ("SampleMaps/Piano.xml")).wasOk());

    auto& handler = mc.getExpansionHandler();
    handler.setExpansionFolder (expansions);
    ASSERT_TRUE (handler.createAvailableExpansions());
    ASSERT_TRUE (handler.setCurrentExpansion ("Bank", juce::dontSendNotification));

    sampler->loadSampleMap (getPoolReference ("Piano"));

    ASSERT_EQ (sampler->getNumSounds(), 1);
    EXPECT_EQ (sampler->getSamplerSound (0)->getRootNote(), 72);
    EXPECT_EQ (getMap().getServingFileHandler(), handler.getExpansionFromName ("Bank"));
    EXPECT_FALSE (sampler->getSamplerSound (0)->getMicPosition (0)->isMissing());

    // Puts back the info with the default expansion type. The fixture's own restore, at the end of
    // the test, covers the case that an ASSERT above returned early.
    ProjectInfo::set (previous);
}

TEST_F (SampleMapFixture, SavingWritesTheEditedMapToItsFileAndKeepsPlaying)
{
    const auto file = writeMapIntoAnExpansion (2);
    ASSERT_TRUE (file.existsAsFile());

    sampler->loadSampleMap (PooledFileReference (&mc, "{EXP::Bank}Map.xml", FileHandlerBase::SampleMaps));
    ASSERT_EQ (sampler->getNumSounds(), 2);
    // Holds the sound so that its address stays taken. The check after the save can then tell a
    // sound that was kept from one that was rebuilt.
    const ModulatorSamplerSound::Ptr first (sampler->getSamplerSound (0));

    getMap().getTree().getChild (0).setProperty (SampleIds::Volume, -12, nullptr);
    ASSERT_TRUE (getMap().hasUnsavedChanges());

    ASSERT_TRUE (getMap().saveAndReload().wasOk());
    // Gives a reload that the save might have set off time to arrive. Checking at once could pass
    // before the sounds were replaced.
    testing::runMessageLoopFor (100);

    EXPECT_FALSE (getMap().hasUnsavedChanges());
    EXPECT_EQ ((int) juce::ValueTree::fromXml (file.loadFileAsString()).getChild (0).getProperty (SampleIds::Volume), -12);
    // The folder must hold the map file and nothing else, so a save may not leave a temporary file
    // beside it.
    EXPECT_EQ (testing::listFileNames (file.getParentDirectory()), juce::StringArray ("Map.xml"));
    EXPECT_EQ (sampler->getSamplerSound (0), first.get());

    // The pool has its own data for this map. After the save it must answer the edited value as
    // well, or the next sampler to load the reference would get the old map.
    auto& pool = mc.getExpansionHandler().getExpansionFromName ("Bank")->getPoolCollection().getSampleMapPool();
    EXPECT_EQ ((int) pool.loadFromReference (getMap().getReference()).getData()->getChild (0).getProperty (SampleIds::Volume), -12);
}

TEST_F (SampleMapFixture, AMapNotFoundInThePoolLeavesTheMapEmptyButIsStillAnnounced)
{
    RecordingListener listener;
    getMap().addListener (&listener);

    sampler->loadSampleMap (getPoolReference ("Missing"));

    EXPECT_EQ (sampler->getNumSounds(), 0);
    testing::runMessageLoopUntil ([&] { return listener.numLoaded > 0; });
    EXPECT_EQ (listener.numLoaded, 1);

    getMap().removeListener (&listener);
}

TEST_F (SampleMapFixture, TheProjectsSampleCheckUsesTheSampleMapsReferenceCheck)
{
    registerModuleTypes();
    auto map = makeMap (1);
    // gone.wav is not written, while the first sample's file is. The expected answer is its full
    // path in the sample folder, not the reference as the map spells it.
    map.appendChild (makeSample (70, { "{PROJECT_FOLDER}gone.wav" }), nullptr);

    EXPECT_EQ (mc.getSampleManager().getFileHandler().findFirstMissingSample (map),
               getSampleFolder().getChildFile ("gone.wav").getFullPathName());
}

//==============================================================================
TEST_F (SampleMapFixture, LightChangesFromAnotherThreadArriveMergedWithTheLastValue)
{
    getMap().loadFromTree (makeMap (2));
    RecordingListener listener;
    getMap().addListener (&listener);
    testing::runMessageLoopFor (50);
    listener.changes.clear();

    std::thread writer ([this]
    {
        // The writer sets the volume ten times, from -1 to -10, and is joined before the message
        // loop runs. All ten changes are therefore waiting at once and must arrive as one with the
        // value -10.
        auto sample = getMap().getTree().getChild (1);

        for (int i = 1; i <= 10; ++i)
            sample.setProperty (SampleIds::Volume, -i, nullptr);
    });

    writer.join();
    testing::runMessageLoopUntil ([&] { return listener.changes.size() > 0; });
    // The extra time after the first arrival catches a second delivery, which would make the count
    // below larger than one.
    testing::runMessageLoopFor (50);

    ASSERT_EQ (listener.changes.size(), 1);
    EXPECT_EQ (listener.changes[0].sound, sampler->getSamplerSound (1));
    EXPECT_EQ (listener.changes[0].id, SampleIds::Volume);
    EXPECT_EQ ((int) listener.changes[0].value, -10);
    EXPECT_NEAR (sampler->getSamplerSound (1)->getGainFactor(), juce::Decibels::decibelsToGain (-10.0f), 1.0e-5f);

    // Changes of the map's own properties concern no sample.
    getMap().getTree().setProperty ("CrossfadeGamma", 0.5, nullptr);
    testing::runMessageLoopFor (50);
    EXPECT_EQ (listener.changes.size(), 1);

    getMap().removeListener (&listener);
}

TEST_F (SampleMapFixture, StreamingChangesAreAppliedOnceAndThenReported)
{
    getMap().loadFromTree (makeMap (5));
    RecordingListener listener;
    getMap().addListener (&listener);
    testing::runMessageLoopFor (50);
    listener.changes.clear();

    // While suspended, changes that need the loading thread are collected but not applied, so both
    // the sounds and the listeners must stay as they are.
    getMap().suspendNotifications (true);

    // Ten writes, two for each of five samples. Changes of the same property of the same sample
    // are merged, so five stay pending with the values of the second round, 200 to 204.
    for (int round = 1; round <= 2; ++round)
        for (int i = 0; i < 5; ++i)
            getMap().getTree().getChild (i).setProperty (SampleIds::LoopStart, 100 * round + i, nullptr);

    EXPECT_EQ (getMap().getNotifier().getNumPendingHeavyChanges(), 5);
    testing::runMessageLoopFor (100);
    EXPECT_EQ (sampler->getSamplerSound (0)->getMicPosition (0)->getLoopStart(), 0);
    EXPECT_TRUE (listener.changes.isEmpty());

    // The changes are applied to the sounds first and reported afterwards, so a listener that
    // reads the sound finds the new value there.
    getMap().suspendNotifications (false);
    testing::runMessageLoopUntil ([&] { return listener.changes.size() >= 5; });
    testing::runMessageLoopFor (50);

    ASSERT_EQ (listener.changes.size(), 5);
    EXPECT_EQ (getMap().getNotifier().getNumPendingHeavyChanges(), 0);

    for (int i = 0; i < 5; ++i)
    {
        // The order of the reports follows the order in which the samples were edited, and each
        // carries the value of the second round.
        EXPECT_EQ (sampler->getSamplerSound (i)->getMicPosition (0)->getLoopStart(), 200 + i);
        EXPECT_EQ (listener.changes[i].sound, sampler->getSamplerSound (i));
        EXPECT_EQ ((int) listener.changes[i].value, 200 + i);
    }

    getMap().removeListener (&listener);
}

TEST_F (SampleMapFixture, QuickEditsOfASoundsRangeAndLoopLeaveItPlayingWhatItsTreeHolds)
{
    // Edits that reach the loading thread together are applied one property after another;
    // the streamed sound refuses a value its old loop or range rules out, which a later value
    // of the same batch allows.
    struct Edit
    {
        // A flip goes through the sound's own toggle, as a click in the editor does; otherwise the
        // value is written directly.
        juce::Identifier id;
        int value;      // ignored for a flip
        bool flip = false;
    };

    struct Case
    {
        // The initial edits set up loop and range and are applied completely before the others are
        // made. The second list is applied as one batch.
        const char* name;
        std::vector<Edit> initial, edits;
    };

    // In the first case the merged batch holds SampleStart 5000 ahead of LoopEnabled 0, but 5000
    // lies behind the loop start of 3000 and is possible only with the loop off. In the second,
    // LoopStart 2000 comes before SampleStart 100 while the old start is still 5000. In the third,
    // SampleEnd 8000 comes before LoopEnd 7000 while the old loop end is 9000.
    const Case cases[] = {
        { "the loop switched off between two sample starts",
          { { SampleIds::LoopEnabled, 1 }, { SampleIds::LoopEnd, 9000 }, { SampleIds::LoopStart, 3000 } },
          { { SampleIds::SampleStart, 100 }, { SampleIds::LoopEnabled, 0, true }, { SampleIds::SampleStart, 5000 } } },
        { "a loop start moved below the old sample start",
          { { SampleIds::LoopEnabled, 1 }, { SampleIds::LoopEnd, 9000 }, { SampleIds::SampleStart, 5000 }, { SampleIds::LoopStart, 6000 } },
          { { SampleIds::LoopStart, 7000 }, { SampleIds::SampleStart, 100 }, { SampleIds::LoopStart, 2000 } } },
        { "a sample end moved below the old loop end",
          { { SampleIds::LoopEnabled, 1 }, { SampleIds::LoopEnd, 9000 }, { SampleIds::LoopStart, 3000 } },
          { { SampleIds::SampleEnd, 12000 }, { SampleIds::LoopEnd, 7000 }, { SampleIds::SampleEnd, 8000 } } },
    };

    const juce::Identifier checked[] = { SampleIds::SampleStart, SampleIds::SampleEnd, SampleIds::LoopEnabled,
                                         SampleIds::LoopStart, SampleIds::LoopEnd, SampleIds::LoopXFade };

    // 16384 frames, so that all the points used above, up to the sample end of 12000, lie inside
    // the file.
    testing::writeWavFile (getSampleFolder().getChildFile ("long.wav"), 2, 4 * sampleLength, 44100.0);

    for (const auto& c : cases)
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "Edits", nullptr);
        map.appendChild (makeSample (60, { "{PROJECT_FOLDER}long.wav" }), nullptr);
        getMap().loadFromTree (map);
        ASSERT_EQ (sampler->getNumSounds(), 1) << c.name;

        auto* sound = sampler->getSamplerSound (0);
        auto* mic = sound->getMicPosition (0);

        // Reads what the streaming sound really uses for a property. The sound's own property
        // comes from the tree, so comparing the two reveals a value that was stored but refused.
        const auto micValue = [mic] (const juce::Identifier& id)
        {
            if (id == SampleIds::SampleStart)   return mic->getSampleStart();
            if (id == SampleIds::SampleEnd)     return mic->getSampleEnd();
            if (id == SampleIds::LoopEnabled)   return (int) mic->isLoopEnabled();
            if (id == SampleIds::LoopStart)     return mic->getLoopStart();
            if (id == SampleIds::LoopEnd)       return mic->getLoopEnd();
            return mic->getLoopCrossfade();
        };

        const auto apply = [&] (const std::vector<Edit>& edits)
        {
            for (const auto& e : edits)
            {
                if (e.flip)
                    sound->flipBooleanProperty (e.id);
                else
                    sound->setSampleProperty (e.id, e.value, false);
            }

            // The pending count reaches zero once the batch was taken over. The short run after it
            // lets the messages that follow arrive before the values are compared.
            ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return getMap().getNotifier().getNumPendingHeavyChanges() == 0; }));
            testing::runMessageLoopFor (20);
        };

        apply (c.initial);
        apply (c.edits);

        // All six values are compared, including the ones a case does not edit, because applying a
        // batch in the wrong way may also disturb a neighbouring point.
        for (const auto& id : checked)
            EXPECT_EQ (micValue (id), sound->getPropertyAsInt (id)) << c.name << ": " << id.toString();
    }
}

TEST_F (SampleMapFixture, TogglingALoopSwitchesWhatTheSoundPlaysWhateverValueItsMapStored)
{
    // A stored value other than 1 leaves the loop off.
    const juce::var storedValues[] = { 0, 1, 2, "true", "1" };

    testing::writeWavFile (getSampleFolder().getChildFile ("loop.wav"), 2, 4 * sampleLength, 44100.0);

    for (const auto& stored : storedValues)
    {
        // A new tree is made for each stored value and loaded as a map file would be, so the value
        // reaches the sound without passing through its setters.
        auto sample = makeSample (60, { "{PROJECT_FOLDER}loop.wav" });
        sample.setProperty (SampleIds::LoopStart, 3000, nullptr);
        sample.setProperty (SampleIds::LoopEnd, 9000, nullptr);
        sample.setProperty (SampleIds::LoopEnabled, stored, nullptr);

        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "Loop", nullptr);
        map.appendChild (sample, nullptr);
        getMap().loadFromTree (map);
        ASSERT_EQ (sampler->getNumSounds(), 1);

        auto* sound = sampler->getSamplerSound (0);
        auto* mic = sound->getMicPosition (0);
        // The test starts from what the sound really plays and not from the stored value. With 2
        // stored the loop is off, so the first flip has to switch it on and the second off again.
        const auto wasLooping = mic->isLoopEnabled();

        for (const bool expected : { ! wasLooping, wasLooping })
        {
            sound->flipBooleanProperty (SampleIds::LoopEnabled);
            ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return getMap().getNotifier().getNumPendingHeavyChanges() == 0; }));
            testing::runMessageLoopFor (20);

            EXPECT_EQ (mic->isLoopEnabled(), expected) << stored.toString();
            // The text shown must follow the playing state and not the kind of value stored. Both
            // are checked after each flip.
            EXPECT_EQ (sound->getPropertyText (SampleIds::LoopEnabled), juce::String (expected ? "Enabled" : "Disabled")) << stored.toString();
        }
    }
}

TEST_F (SampleMapFixture, AReleaseStartSetOrClearedInTheMapDecidesWhetherReleasedNotesJumpToIt)
{
    getMap().loadFromTree (makeMap (2));
    ASSERT_EQ (sampler->getNumSounds(), 2);
    ASSERT_FALSE (sampler->isReleaseStartAvailable());

    // Writes the value, waits until it was applied, and checks it at the position. The questions
    // asked about the whole sampler afterwards therefore rest on changes that have arrived.
    const auto setReleaseStart = [this] (int index, int value)
    {
        sampler->getSamplerSound (index)->setSampleProperty (SampleIds::ReleaseStart, value, false);
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return getMap().getNotifier().getNumPendingHeavyChanges() == 0; }));
        testing::runMessageLoopFor (20);
        EXPECT_EQ (sampler->getSamplerSound (index)->getMicPosition (0)->getReleaseStart(), value);
    };

    // A value of 0 means no release start. One sound with a value is enough to make it available:
    // 2000 on sound 1 does, and so does 1000 on sound 0 after sound 1 went back to 0. Once both
    // are 0 it must be off again.
    setReleaseStart (1, 2000);
    EXPECT_TRUE (sampler->isReleaseStartAvailable());

    setReleaseStart (0, 1000);
    setReleaseStart (1, 0);
    EXPECT_TRUE (sampler->isReleaseStartAvailable());

    setReleaseStart (0, 0);
    EXPECT_FALSE (sampler->isReleaseStartAvailable());
}

TEST_F (SampleMapFixture, ASamplePurgedThroughTheMapFreesItsPreloadAndLoadsItAgainWhenUnpurged)
{
    getMap().loadFromTree (makeMap (2));
    ASSERT_EQ (sampler->getNumSounds(), 2);

    auto* sound = sampler->getSamplerSound (0);
    auto* mic = sound->getMicPosition (0);
    ASSERT_TRUE (mic->hasPreloadData());
    // Remembered so that the preload after unpurging can be compared in length. A preload that
    // merely exists could still be shorter than before.
    const auto loadedSamples = mic->getPreloadBuffer().getNumSamples();
    ASSERT_GT (loadedSamples, 0);

    const auto setState = [&] (int state)
    {
        sound->setSampleProperty (SampleIds::SampleState, state, false);
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return getMap().getNotifier().getNumPendingHeavyChanges() == 0; }));
        testing::runMessageLoopFor (20);
    };

    // State 1 purges the sample: the sound stays in the map but its buffer shrinks to zero frames.
    // State 0 loads the preload again, and the sound must still answer for its key.
    setState (1);
    EXPECT_TRUE (sound->isPurged());
    EXPECT_FALSE (mic->hasPreloadData());
    EXPECT_EQ (mic->getPreloadBuffer().getNumSamples(), 0);

    setState (0);
    EXPECT_FALSE (sound->isPurged());
    EXPECT_TRUE (mic->hasPreloadData());
    EXPECT_EQ (mic->getPreloadBuffer().getNumSamples(), loadedSamples);
    EXPECT_TRUE (sound->appliesToNote (60));

    // The other sound kept its preload throughout.
    EXPECT_TRUE (sampler->getSamplerSound (1)->getMicPosition (0)->hasPreloadData());
}

TEST_F (SampleMapFixture, AMapChangeSuppressesAPendingCountChangeAndLeavesLightChangesForTheNextDelivery)
{
    getMap().loadFromTree (makeMap (1));
    testing::runMessageLoopFor (50);
    RecordingListener listener;
    getMap().addListener (&listener);

    // Reported from another thread, so that the delivery waits for the message loop.
    std::thread ([this] { getMap().getNotifier().addPropertyChange (0, SampleIds::Pan, 20); }).join();
    // The map has one sample, so index 99 names none. Its change must be dropped on delivery
    // without harming the valid one queued before it, which is why one entry is expected at the
    // end.
    std::thread ([this] { getMap().getNotifier().addPropertyChange (99, SampleIds::Pan, 20); }).join();

    getMap().getNotifier().markCountChanged();
    // A map change tells listeners to read everything again, so the count change marked just
    // before would be redundant and is dropped. The property change is not dropped but left for
    // the next delivery.
    getMap().notifyMapChanged (dispatch::DispatchType::sync);

    EXPECT_EQ (listener.numLoaded, 1);
    EXPECT_EQ (listener.numCountChanges, 0);
    EXPECT_TRUE (listener.changes.isEmpty());

    getMap().getNotifier().deliver();
    EXPECT_EQ (listener.numCountChanges, 0);
    ASSERT_EQ (listener.changes.size(), 1);
    EXPECT_EQ (listener.changes[0].sound, sampler->getSamplerSound (0));

    getMap().removeListener (&listener);
}

TEST_F (SampleMapFixture, LightChangesOnTheMessageThreadAreDeliveredAtOnce)
{
    getMap().loadFromTree (makeMap (1));
    RecordingListener listener;
    getMap().addListener (&listener);
    testing::runMessageLoopFor (50);
    listener.changes.clear();

    // No message loop runs between these edits and the check. Three separate entries show that
    // edits on the message thread are passed on one by one and are not merged, unlike those from
    // other threads.
    for (int i = 1; i <= 3; ++i)
        getMap().getTree().getChild (0).setProperty (SampleIds::Pan, i * 10, nullptr);

    ASSERT_EQ (listener.changes.size(), 3);
    EXPECT_EQ ((int) listener.changes[2].value, 30);

    getMap().removeListener (&listener);
}

TEST_F (SampleMapFixture, CountChangesInsideADelayerArriveAsOneWhenItEnds)
{
    getMap().loadFromTree (makeMap (1));
    RecordingListener listener;
    getMap().addListener (&listener);
    testing::runMessageLoopFor (50);
    listener.numCountChanges = 0;

    {
        // Holds the count notifications back until the end of this block. Sounds are still created
        // at once: inside the block the sampler already has 1 + 3 = 4 of them while the listener
        // has heard nothing.
        const SampleMap::ScopedNotificationDelayer delayer (getMap());

        for (int i = 0; i < 3; ++i)
        {
            writeSample ("d" + juce::String (i) + ".wav");
            getMap().addSampleTree (makeSample (80 + i, { "{PROJECT_FOLDER}d" + juce::String (i) + ".wav" }));
        }

        testing::runMessageLoopFor (50);
        EXPECT_EQ (listener.numCountChanges, 0);
        EXPECT_EQ (sampler->getNumSounds(), 4);
    }

    testing::runMessageLoopUntil ([&] { return listener.numCountChanges > 0; });
    // Runs on after the first notification, so that a second one for the same three additions
    // would be counted.
    testing::runMessageLoopFor (50);
    EXPECT_EQ (listener.numCountChanges, 1);

    getMap().removeListener (&listener);
}

TEST_F (SampleMapFixture, NewReleaseStartOptionsReachEveryStreamedSound)
{
    auto map = makeMap (1);
    // A sample with two positions is included so that the options have to reach each position of a
    // sound, not just the first. Both name the same file, which is enough here.
    map.appendChild (makeSample (70, { "{PROJECT_FOLDER}s0.wav", "{PROJECT_FOLDER}s0.wav" }), nullptr);
    getMap().loadFromTree (map);
    ASSERT_EQ (sampler->getNumSounds(), 2);

    const auto initial = getMap().getReleaseStartOptions();
    EXPECT_EQ (sampler->getSamplerSound (0)->getMicPosition (0)->getReleaseStartOptions(), initial);

    // The options are a shared object, and the checks below compare pointers: each position must
    // hold this very object and not a copy of its values.
    StreamingHelpers::ReleaseStartOptions::Ptr options (new StreamingHelpers::ReleaseStartOptions());
    options->releaseFadeTime = 1024;
    getMap().setReleaseStartOptions (options);

    for (int i = 0; i < sampler->getNumSounds(); ++i)
        for (int mic = 0; mic < sampler->getSamplerSound (i)->getNumMicPositions(); ++mic)
            EXPECT_EQ (sampler->getSamplerSound (i)->getMicPosition (mic)->getReleaseStartOptions(), options);
}

TEST_F (SampleMapFixture, FileListsHoldOnePathListPerMicrophonePosition)
{
    const auto close = writeSample ("close.wav");
    const auto far = writeSample ("far.wav");

    juce::ValueTree map ("samplemap");
    map.setProperty ("MicPositions", "Close;Far;", nullptr);
    map.appendChild (makeSample (60, { "{PROJECT_FOLDER}close.wav", "{PROJECT_FOLDER}far.wav" }), nullptr);
    getMap().loadFromTree (map);

    const auto lists = getMap().collectFileLists();
    ASSERT_EQ (lists.size(), 2);
    // The outer index is the microphone and the inner one the sample. With one sample over two
    // microphones, each list has a single path.
    EXPECT_EQ (lists[0], juce::StringArray (close.getFullPathName()));
    EXPECT_EQ (lists[1], juce::StringArray (far.getFullPathName()));
}

TEST_F (SampleMapFixture, FileListsOfAMapWithMissingFilesNameThemInTheThrownMessageAndOnTheClipboard)
{
    getMap().loadFromTree (makeMap (2));
    const auto missing = getSampleFolder().getChildFile ("s1.wav");
    // The file is removed after the map was loaded, so the map knows a valid path whose file is
    // gone by the time the lists are collected.
    ASSERT_TRUE (missing.deleteFile());

    juce::String message;

    try
    {
        // The missing files are reported by throwing a juce::String. If nothing were thrown, the
        // message would stay empty and fail the comparison below.
        getMap().collectFileLists();
    }
    catch (const juce::String& m)
    {
        message = m;
    }

    // The thrown text has an extra last line about the clipboard. The text on the clipboard ends
    // after the path and its line break.
    EXPECT_EQ (message, "Missing files:\n" + missing.getFullPathName() + "\nThis message was also copied to the clipboard");

    // The clipboard is the X server's: without a display there is none to hand text to.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
    {
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "Missing files:\n" + missing.getFullPathName() + "\n");
    }
}

//==============================================================================
TEST_F (SampleMapFixture, ConcurrencyPropertyChangesFromSeveralThreadsEndWithTheirLastValues)
{
    constexpr int numThreads = 4, numChanges = 300;
    getMap().loadFromTree (makeMap (numThreads));
    RecordingListener listener;
    getMap().addListener (&listener);

    std::atomic<int> numRunning { numThreads };
    std::vector<std::thread> writers;

    for (int t = 0; t < numThreads; ++t)
    {
        writers.emplace_back ([this, t, &numRunning]
        {
            // Each thread writes to a sample of its own, so the last value per sample is defined
            // even though the threads run in any order. With 300 changes the last volume is -(300
            // % 50) = 0 dB, a gain of 1, and the last loop start is 300.
            for (int i = 1; i <= numChanges; ++i)
            {
                getMap().getNotifier().addPropertyChange (t, SampleIds::Volume, -(i % 50));
                getMap().getNotifier().addPropertyChange (t, SampleIds::LoopStart, i);
            }

            --numRunning;
        });
    }

    // The message loop runs while the threads are still writing, so deliveries overlap with new
    // changes. Joining the threads first would block this thread and leave one single delivery at
    // the end.
    testing::runMessageLoopUntil ([&] { return numRunning.load() == 0; }, 10000);

    for (auto& w : writers)
        w.join();

    testing::runMessageLoopUntil ([&] { return getMap().getNotifier().getNumPendingHeavyChanges() == 0; });
    testing::runMessageLoopFor (100);

    for (int t = 0; t < numThreads; ++t)
    {
        auto* s = sampler->getSamplerSound (t);
        juce::var lastVolume, lastLoopStart;

        // How many reports arrive depends on timing, so their number is not checked. Walking
        // through all of them in order leaves the last value reported for each property of this
        // sound.
        for (const auto& c : listener.changes)
        {
            if (c.sound != s)
                continue;

            (c.id == SampleIds::Volume ? lastVolume : lastLoopStart) = c.value;
        }

        EXPECT_EQ ((int) lastVolume, -(numChanges % 50));
        EXPECT_EQ ((int) lastLoopStart, numChanges);
        EXPECT_EQ (s->getMicPosition (0)->getLoopStart(), numChanges);
        EXPECT_NEAR (s->getGainFactor(), juce::Decibels::decibelsToGain ((float) -(numChanges % 50)), 1.0e-5f);
    }

    getMap().removeListener (&listener);
}

// A script that makes a group manager's layers anew holds the sounds for as long as that
// takes: a key edge dragged meanwhile still reaches the sound, and the last drag wins.
TEST_F (SampleMapFixture, ConcurrencyEditsMadeWhileAnotherThreadHoldsTheSoundsReachThemAfterwards)
{
    getMap().loadFromTree (makeMap (2));
    auto sample = getMap().getTree().getChild (0);
    auto* sound = sampler->getSamplerSound (0);
    ASSERT_EQ (sound->getPlayedKeyRange(), juce::Range<int> (60, 61));

    std::atomic<bool> holding { false }, release { false };

    std::thread holder ([&]
    {
        // Holds the lock for writing, as a change of the sounds does, until the test releases it.
        // An edit made meanwhile cannot look up its sound and has to wait.
        const SpinReadWriteLock::ScopedWriteLock sl (sampler->getSoundLock());
        holding = true;

        while (! release.load())
            juce::Thread::sleep (1);
    });

    // The edits may start only once the lock is really held; otherwise the first one could still
    // reach the sound directly.
    while (! holding.load())
        juce::Thread::yield();

    // Longer than any lookup waits for the sounds.
    sample.setProperty (SampleIds::HiKey, 63, nullptr);
    // The thread sleeps without running the message loop, so the retry of the waiting edit cannot
    // happen here. The second key edit then meets the first one still waiting, and the later value
    // has to win.
    juce::Thread::sleep (100);
    sample.setProperty (SampleIds::HiKey, 62, nullptr);
    sample.setProperty (SampleIds::Volume, -6, nullptr);

    release = true;
    holder.join();

    // The end of a juce::Range is exclusive, so a highest key of 62 gives the range 60 to 63. An
    // end of 64 would mean that the first edit, 63, won.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return sound->getPlayedKeyRange() == juce::Range<int> (60, 63); }, 5000))
        << sound->getPlayedKeyRange().getEnd();
    EXPECT_NEAR (sound->getGainFactor(), juce::Decibels::decibelsToGain (-6.0f), 1.0e-5f);

    // Edits after the wait go straight to the sound again, in their order.
    sample.setProperty (SampleIds::HiKey, 61, nullptr);
    // Checked without running the message loop: with nothing waiting any more, the edit must be
    // applied inside the setProperty call.
    EXPECT_EQ (sound->getPlayedKeyRange(), juce::Range<int> (60, 62));
}

// The waiting edits are tried again on the message thread while another thread goes on editing
// the same sample: its later edit is the one the sound keeps, not the waiting one before it.
TEST_F (SampleMapFixture, ConcurrencyAnEditMadeWhileTheWaitingOnesAreRetriedStaysTheLast)
{
    constexpr int numSamples = 48, numRounds = 6;
    getMap().loadFromTree (makeMap (numSamples));
    auto& notifier = getMap().getNotifier();
    auto* last = sampler->getSamplerSound (numSamples - 1);
    auto* first = sampler->getSamplerSound (0);

    int numStale = 0;
    juce::String stale;

    for (int round = 0; round < numRounds; ++round)
    {
        // Each round uses two keys of its own, 110 and 111 in round 0 up to 120 and 121 in round
        // 5, all below 128. A key left over from an earlier round therefore cannot be mistaken for
        // a correct result.
        const auto waitingKey = 110 + 2 * round, laterKey = waitingKey + 1;
        // A different volume in each round lets the editor thread recognise that this round's
        // retry has begun.
        const auto firstVolume = -(round + 1);
        std::atomic<bool> holding { false }, release { false };

        std::thread holder ([&]
        {
            const SpinReadWriteLock::ScopedWriteLock sl (sampler->getSoundLock());
            holding = true;

            while (! release.load())
                juce::Thread::sleep (1);
        });

        while (! holding.load())
            juce::Thread::yield();

        // Many edits wait, the one of the last sample behind all others.
        for (int i = 0; i < numSamples - 1; ++i)
            notifier.addPropertyChange (i, SampleIds::Volume, firstVolume);

        notifier.addPropertyChange (numSamples - 1, SampleIds::HiKey, waitingKey);

        release = true;
        holder.join();

        // Once the retry has reached the first sample, another thread edits the last one again.
        std::atomic<bool> edited { false };

        std::thread editor ([&]
        {
            const auto target = juce::Decibels::decibelsToGain ((float) firstVolume);

            // The gain of the first sound changes as soon as the retry applies its waiting volume.
            // From then on the retry is under way, which is the moment the later edit has to hit.
            while (std::abs (first->getGainFactor() - target) > 1.0e-5f)
                juce::Thread::yield();

            notifier.addPropertyChange (numSamples - 1, SampleIds::HiKey, laterKey);
            edited = true;
        });

        testing::runMessageLoopUntil ([&] { return edited.load(); }, 5000);
        editor.join();
        testing::runMessageLoopFor (100);

        // The end of the range is the highest key plus one. Failures are counted over all rounds
        // and reported together, because the overlap depends on timing and one round may not meet
        // it.
        if (last->getPlayedKeyRange().getEnd() != laterKey + 1)
        {
            ++numStale;
            stale << last->getPlayedKeyRange().getEnd() - 1 << " for " << laterKey << " ";
        }
    }

    EXPECT_EQ (numStale, 0) << "of " << numRounds << " rounds the sound kept the earlier key: " << stale;
}

TEST_F (SampleMapFixture, ConcurrencyReadersOfTheSoundsDoNotMakeTheMapSkipThem)
{
    getMap().loadFromTree (makeMap (8));
    std::atomic<bool> stop { false };

    // What the audio thread does every block: a short read of the sounds.
    std::thread reader ([&]
    {
        while (! stop.load())
        {
            // Takes and drops the read lock without pause. An update that gave up whenever a
            // reader was present would miss sounds, and those misses are counted below.
            const SpinReadWriteLock::ScopedTryReadLock sl (sampler->getSoundLock());
            juce::ignoreUnused (sl);
        }
    });

    int numSkipped = 0;

    for (int round = 0; round < 200; ++round)
    {
        // A new object in each of the 200 rounds makes a skipped sound visible: it would still
        // hold the options of the round before.
        StreamingHelpers::ReleaseStartOptions::Ptr options (new StreamingHelpers::ReleaseStartOptions());
        getMap().setReleaseStartOptions (options);

        for (int i = 0; i < sampler->getNumSounds(); ++i)
            numSkipped += sampler->getSamplerSound (i)->getMicPosition (0)->getReleaseStartOptions() != options ? 1 : 0;
    }

    stop = true;
    reader.join();
    EXPECT_EQ (numSkipped, 0);
}

TEST (SampleMapConcurrency, MapsLoadAndChangeWhileNotesRender)
{
    ScopedAppData appData;
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;

    // The pointer stays plain because the instrument's chain holds the sampler from the add below
    // on; the test uses it but does not delete it.
    auto* sampler = new ModulatorSampler (&instrument, "Sampler", 8);
    sampler->ensureDefaultEnvelope();
    instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

    const auto makeMap = [] (const juce::String& id, int numSamples)
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", id, nullptr);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto name = id + juce::String (i) + ".wav";
            testing::writeWavFile (FrontendHandler::getSampleLocation().getChildFile (name), 2, 4 * sampleLength, 44100.0);
            auto sample = ModulatorSamplerSound::createSampleTree (60 + i, 60 + i, 60 + i, 0, 127, 1);
            sample.setProperty (SampleIds::FileName, "{PROJECT_FOLDER}" + name, nullptr);
            sample.setProperty (SampleIds::LoopEnabled, 1, nullptr);
            map.appendChild (sample, nullptr);
        }

        return map;
    };

    const juce::ValueTree maps[] = { makeMap ("A", 4), makeMap ("B", 2) };

    instrument.prepareToPlay (44100.0, 256);
    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        // A note starts in the first of eight blocks and ends in the seventh, on the keys 60 to 63
        // in turn: block 8 starts key 61 and block 14 ends it. Map B covers just 60 and 61, so
        // with it some notes find no sound.
        for (int block = 0; ! stop.load(); ++block)
        {
            midi.clear();

            if (block % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + (block / 8) % 4, (juce::uint8) 100), 0);
            else if (block % 8 == 6)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (block / 8) % 4), 0);

            instrument.processBlock (buffer, midi);
            juce::Thread::sleep (1);
        }
    });

    // Until the first block the kill-state handler runs changes at once, on the calling thread.
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return instrument.isAudioRunning(); }));

    // The map is told of each finished load on the message thread, after the loading thread is done with it.
    RecordingListener listener;
    sampler->getSampleMap()->addListener (&listener);

    for (int round = 0; round < 6; ++round)
    {
        const auto& map = maps[round % 2];
        // The maps with four and two samples alternate, so sounds are both added and dropped
        // between rounds while voices may still be playing the previous map's.
        sampler->loadSampleMapFromValueTree (map);

        if (! testing::runMessageLoopUntil ([&] { return listener.numLoaded == round + 1; }, 10000))
        {
            // Leaves the loop instead of the test, so that the rendering thread is still stopped
            // and joined below. Destroying a thread that was not joined ends the whole program.
            ADD_FAILURE() << "round " << round << " did not load";
            break;
        }

        EXPECT_EQ (sampler->getSampleMap()->getId(), juce::Identifier (map.getProperty ("ID").toString()));
        EXPECT_EQ (sampler->getNumSounds(), map.getNumChildren());

        auto tree = sampler->getSampleMap()->getTree();

        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            // The volume is applied directly, while the loop start has to pass through the loading
            // thread. Both kinds are made in one go while the audio runs.
            tree.getChild (i).setProperty (SampleIds::Volume, -round, nullptr);
            tree.getChild (i).setProperty (SampleIds::LoopStart, 100 * round, nullptr);
        }

        // The streaming changes are reported once they were applied on the loading thread.
        const auto numApplied = [&]
        {
            // Counts the reports that carry this round's loop start. Reports of earlier rounds
            // stay in the list but have other values, since each round writes 100 * round.
            int n = 0;

            for (const auto& c : listener.changes)
                n += (c.id == SampleIds::LoopStart && (int) c.value == 100 * round) ? 1 : 0;

            return n;
        };

        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return numApplied() == tree.getNumChildren(); }, 10000)) << "round " << round;
    }

    stop = true;
    audio.join();

    // The last round is number 5, so the final loop start is 100 * 5 = 500 on each sound of the
    // map that was loaded last.
    for (int i = 0; i < sampler->getNumSounds(); ++i)
        EXPECT_EQ (sampler->getSamplerSound (i)->getMicPosition (0)->getLoopStart(), 500);

    sampler->getSampleMap()->removeListener (&listener);
}

/** An instrument that plays a sampler (with its default gain envelope) whose map, loaded from
    a tree, holds two stereo WAV samples of the length written by the test: one on key 60 and
    one on 61, mapped up to the high key (each to its own key when that is 0), with the
    properties given.
*/
struct LiveSamplerOfTwoSamples
{
    // 49152 frames, a little over a second at 44.1 kHz, so there is audio behind the loop and
    // release points that the tests set, the furthest of which is 25000.
    static constexpr int length = 12 * sampleLength;

    LiveSamplerOfTwoSamples (const juce::String& id, int highKey, const juce::NamedValueSet& properties = {})
    {
        registerModuleTypes();
        sampler = new ModulatorSampler (&instrument, "Sampler", 8);
        sampler->ensureDefaultEnvelope();
        instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", id, nullptr);

        for (int i = 0; i < 2; ++i)
        {
            const auto name = id + juce::String (i) + ".wav";
            testing::writeWavFile (FrontendHandler::getSampleLocation().getChildFile (name), 2, length, 44100.0);
            // With a high key of 0 each sample covers its own key. With 127 the two ranges
            // overlap, and notes lie up to 67 semitones above the root, which is past the three
            // octaves up to which a sound is streamed.
            auto sample = ModulatorSamplerSound::createSampleTree (60 + i, 60 + i, highKey != 0 ? highKey : 60 + i, 0, 127, 1);
            sample.setProperty (SampleIds::FileName, "{PROJECT_FOLDER}" + name, nullptr);

            for (const auto& p : properties)
                sample.setProperty (p.name, p.value, nullptr);

            map.appendChild (sample, nullptr);
        }

        // Loaded before any block was rendered, so the load runs at once on this thread and both
        // sounds exist when the constructor returns. Loading after the audio had started would
        // make the tests wait for them.
        sampler->loadSampleMapFromValueTree (map);
        instrument.prepareToPlay (44100.0, 256);
    }

    /** Runs the message loop until the changes that wait for the voices or the loading thread
        have run; false after 10 s.
    */
    bool waitForChanges()
    {
        return testing::runMessageLoopUntil ([this]
        {
            // An edit passes through several stages: functions waiting for the voices of this
            // sampler, changes running in the kill-state handler, and changes still collected in
            // the map's notifier. Nothing is outstanding only when all three are empty at the same
            // time.
            return ! instrument.getSampleManager().hasPendingFunction (sampler)
                && instrument.getKillStateHandler().getNumRunningChanges() == 0
                && sampler->getSampleMap()->getNotifier().getNumPendingHeavyChanges() == 0;
        }, 10000);
    }

    // Declared first so that the sample folder exists before the instrument and is deleted after
    // it.
    ScopedAppData appData;
    testing::TestInstrumentProcessor instrument;
    ModulatorSampler* sampler = nullptr;
};

TEST (SampleMapConcurrency, EditsOfLoopedSoundsHeldInMemoryWaitForTheirVoicesWhileNotesRing)
{
    // Keys far above the root load the sounds whole: their voices wrap the loop themselves
    // and read the release data of the sound.
    juce::NamedValueSet loop;
    loop.set (SampleIds::LoopEnabled, 1);
    loop.set (SampleIds::LoopStart, 3000);
    loop.set (SampleIds::LoopEnd, 9000);
    loop.set (SampleIds::ReleaseStart, 20000);

    LiveSamplerOfTwoSamples live ("held", 127, loop);
    auto& instrument = live.instrument;
    auto* sampler = live.sampler;
    constexpr auto length = LiveSamplerOfTwoSamples::length;
    ASSERT_EQ (sampler->getNumSounds(), 2);

    // The test depends on this: a streamed sound would take a different path in its voices, and
    // the edits below would not touch data that is being played.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE (sampler->getSamplerSound (i)->getMicPosition (0)->isEntireSampleLoaded());

    testing::RingingNotes notes (instrument, { 60, 2, 16, 12 });

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return instrument.isAudioRunning(); }));

    auto tree = sampler->getSampleMap()->getTree();
    StreamingHelpers::ReleaseStartOptions::Ptr lastOptions;
    constexpr int numEdits = 40;

    for (int edit = 0; edit < numEdits; ++edit)
    {
        // A start past the end empties the loop for a moment; the sample end and the release
        // start move the data that voices play whole from memory.
        const bool shortLoop = edit % 2 == 0;

        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            auto sample = tree.getChild (i);
            // The short loop is 7 frames long, from 2045 to 2052. When an edit goes back to the
            // long one, the start of 3000 is written while the end is still 2052, so the values
            // are briefly in the wrong order.
            sample.setProperty (SampleIds::LoopStart, shortLoop ? 2045 : 3000, nullptr);
            sample.setProperty (SampleIds::LoopEnd, shortLoop ? 2052 : 9000, nullptr);
            sample.setProperty (SampleIds::LoopXFade, edit % 3 == 0 ? 0 : 500, nullptr);
            sample.setProperty (SampleIds::SampleEnd, edit % 3 == 0 ? 25000 : length, nullptr);
            sample.setProperty (SampleIds::ReleaseStart, edit % 4 == 0 ? 15000 : 20000, nullptr);
        }

        // Edits with an even number flip sound 0 and the others sound 1, so each sound is flipped
        // 20 times in the 40 edits.
        sampler->getSamplerSound (edit % 2)->flipBooleanProperty (SampleIds::LoopEnabled);
        tree.setProperty (SampleMap::Ids::CrossfadeGamma, 1.0 + 0.25 * (edit % 5), nullptr);

        lastOptions = new StreamingHelpers::ReleaseStartOptions();
        lastOptions->releaseFadeTime = 100 + 100 * (edit % 5);
        sampler->getSampleMap()->setReleaseStartOptions (lastOptions);

        // A few milliseconds per edit let some blocks render in between, so the edits spread over
        // sounding voices instead of merging into one.
        testing::runMessageLoopFor (5);
    }

    EXPECT_TRUE (live.waitForChanges());
    testing::runMessageLoopFor (50);
    notes.stop();

    EXPECT_TRUE (notes.stayedInRange());
    EXPECT_GT (notes.getNumSoundingBlocks(), 0) << "no note rang";

    // Every sound ends with the last edit of each kind; each flip went to one sound of the two.
    constexpr auto lastEdit = numEdits - 1;

    for (int i = 0; i < 2; ++i)
    {
        // The last edit is number 39. It is odd, so the loop start is 3000; 39 % 3 is 0, so the
        // sample end is 25000; 39 % 4 is 3, so the release start is 20000. Twenty flips per sound
        // are an even number and leave the loop switched on, as it was loaded.
        auto* mic = sampler->getSamplerSound (i)->getMicPosition (0);
        EXPECT_EQ (mic->isLoopEnabled(), (bool) tree.getChild (i)[SampleIds::LoopEnabled]) << "sound " << i;
        EXPECT_EQ (mic->isLoopEnabled(), (numEdits / 2) % 2 == 0) << "sound " << i;
        EXPECT_EQ (mic->getLoopStart(), lastEdit % 2 == 0 ? 2045 : 3000) << "sound " << i;
        EXPECT_EQ (mic->getSampleEnd(), lastEdit % 3 == 0 ? 25000 : length) << "sound " << i;
        EXPECT_EQ (mic->getReleaseStart(), lastEdit % 4 == 0 ? 15000 : 20000) << "sound " << i;
        EXPECT_EQ (mic->getReleaseStartOptions(), lastOptions) << "sound " << i;
    }
}

TEST (SampleMapConcurrency, AnEditorReadsTheLoopTextWhileTheLoadingThreadSwitchesTheLoop)
{
    juce::NamedValueSet loop;
    loop.set (SampleIds::LoopStart, 3000);
    loop.set (SampleIds::LoopEnd, 9000);

    LiveSamplerOfTwoSamples live ("looptext", 0, loop);
    auto& instrument = live.instrument;
    auto* sampler = live.sampler;
    ASSERT_EQ (sampler->getNumSounds(), 2);

    testing::RingingNotes notes (instrument, { 60, 2, 16, 12 });
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return instrument.isAudioRunning(); }));

    // Reads the text as the editor does, on the message thread, while the switch may be applied on
    // the loading thread at that moment.
    auto textOf = [sampler] (int i) { return sampler->getSamplerSound (i)->getPropertyText (SampleIds::LoopEnabled); };
    juce::String shown[2];

    for (int edit = 0; edit < 40; ++edit)
    {
        sampler->getSamplerSound (edit % 2)->flipBooleanProperty (SampleIds::LoopEnabled);

        // The sample table repaints while the switch waits for the voices and is applied.
        for (int repaint = 0; repaint < 5; ++repaint)
        {
            // Both texts are read after each switch, not just that of the sound switched. The last
            // ones read are kept and checked at the end: whatever the timing, they must be one of
            // the two words.
            for (int i = 0; i < 2; ++i)
                shown[i] = textOf (i);

            testing::runMessageLoopFor (1);
        }
    }

    EXPECT_TRUE (live.waitForChanges());
    notes.stop();

    const auto tree = sampler->getSampleMap()->getTree();

    for (int i = 0; i < 2; ++i)
    {
        const auto loops = sampler->getSamplerSound (i)->getMicPosition (0)->isLoopEnabled();
        // The stored value counts as on only when it is 1. No loop property was given at the
        // start, so the loops begin switched off and each sound is flipped 20 times.
        EXPECT_EQ (loops, (int) tree.getChild (i)[SampleIds::LoopEnabled] == 1) << "sound " << i;
        EXPECT_EQ (textOf (i), loops ? "Enabled" : "Disabled") << "sound " << i;
        EXPECT_TRUE (shown[i] == "Enabled" || shown[i] == "Disabled") << "sound " << i;
    }
}

TEST (SampleMapConcurrency, TheLoopTextShowsWhetherTheSoundLoopsWhileASwitchWaitsForTheVoices)
{
    juce::NamedValueSet loop;
    loop.set (SampleIds::LoopStart, 3000);
    loop.set (SampleIds::LoopEnd, 9000);

    LiveSamplerOfTwoSamples live ("looptextnow", 0, loop);
    auto& instrument = live.instrument;
    auto* sound = live.sampler->getSamplerSound (0);
    auto* first = sound->getMicPosition (0);

    testing::RingingNotes notes (instrument, { 60, 2, 16, 12 });
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return instrument.isAudioRunning(); }));

    auto textFor = [] (bool loops) { return juce::String (loops ? "Enabled" : "Disabled"); };
    int numSeen = 0, numWrong = 0;

    for (int edit = 0; edit < 20; ++edit)
    {
        sound->flipBooleanProperty (SampleIds::LoopEnabled);

        // Until the switch reaches the positions (the voices are silenced first), the sound
        // plays as before, and the text says so.
        for (int repaint = 0; repaint < 5; ++repaint)
        {
            // The state is read before and after the text. If both agree, the text belongs to that
            // state and can be judged; if they differ, the switch happened in between and the
            // reading is left out.
            const auto before = first->isLoopEnabled();
            const auto text = sound->getPropertyText (SampleIds::LoopEnabled);

            if (before == first->isLoopEnabled())
            {
                ++numSeen;
                numWrong += text == textFor (before) ? 0 : 1;
            }

            testing::runMessageLoopFor (1);
        }
    }

    EXPECT_TRUE (live.waitForChanges());
    notes.stop();

    // Without a single usable reading the count of wrong texts would be zero as well, so the test
    // also demands that some were made.
    EXPECT_GT (numSeen, 0);
    EXPECT_EQ (numWrong, 0) << "of " << numSeen;
    EXPECT_EQ (sound->getPropertyText (SampleIds::LoopEnabled), textFor (first->isLoopEnabled()));
}

TEST (SampleMapConcurrency, SamplesReversedThroughTheirTreesWaitForTheirVoicesWhileNotesRing)
{
    // Streamed sounds: their voices play the preload that a reversal reloads.
    LiveSamplerOfTwoSamples live ("rev", 0);
    auto& instrument = live.instrument;
    auto* sampler = live.sampler;
    ASSERT_EQ (sampler->getNumSounds(), 2);

    testing::RingingNotes notes (instrument, { 60, 2, 8, 7 });

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return instrument.isAudioRunning(); }));

    auto tree = sampler->getSampleMap()->getTree();
    constexpr int numEdits = 30;

    for (int edit = 0; edit < numEdits; ++edit)
    {
        // As a stored map or an undo writes it: the sound's own writes keep it at 0.
        tree.getChild (edit % 2).setProperty (SampleIds::Reversed, (edit / 2) % 2 == 0 ? 1 : 0, nullptr);
        // Edits come in pairs, one for each sample: edits 0 and 1 write 1, edits 2 and 3 write 0,
        // and so on. The short run in between lets notes play the preload that is being replaced.
        testing::runMessageLoopFor (5);
    }

    EXPECT_TRUE (live.waitForChanges());
    testing::runMessageLoopFor (50);
    notes.stop();

    EXPECT_TRUE (notes.stayedInRange());
    EXPECT_GT (notes.getNumSoundingBlocks(), 0) << "no note rang";

    for (int i = 0; i < 2; ++i)
    {
        // The expected state is read from the tree. The last pair, edits 28 and 29, writes 1
        // because 28 / 2 and 29 / 2 are both 14, which is even, so both sounds end up reversed.
        const bool reversed = (int) tree.getChild (i)[SampleIds::Reversed] == 1;
        EXPECT_EQ (sampler->getSamplerSound (i)->getMicPosition (0)->isReversed(), reversed) << "sound " << i;
    }
}

TEST (SampleMapConcurrency, AGammaEditedWhileAnotherMapWaitsToLoadLeavesTheNewMapWithItsOwnGamma)
{
    ScopedAppData appData;
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;

    auto* sampler = new ModulatorSampler (&instrument, "Sampler", 4);
    sampler->ensureDefaultEnvelope();
    instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

    const auto makeMap = [] (const juce::String& id, double gamma)
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", id, nullptr);
        map.setProperty (SampleMap::Ids::CrossfadeGamma, gamma, nullptr);

        const auto name = id + ".wav";
        testing::writeWavFile (FrontendHandler::getSampleLocation().getChildFile (name), 2, 4 * sampleLength, 44100.0);
        auto sample = ModulatorSamplerSound::createSampleTree (60, 60, 60, 0, 127, 1);
        sample.setProperty (SampleIds::FileName, "{PROJECT_FOLDER}" + name, nullptr);
        sample.setProperty (SampleIds::LoopEnabled, 1, nullptr);
        sample.setProperty (SampleIds::LoopStart, 3000, nullptr);
        sample.setProperty (SampleIds::LoopEnd, 9000, nullptr);
        // The loop has a crossfade so that the gamma has something to shape. The value is checked
        // at the sound's position as well as in the map.
        sample.setProperty (SampleIds::LoopXFade, 1000, nullptr);
        map.appendChild (sample, nullptr);
        return map;
    };

    // No block has been rendered yet, so map A is loaded at once, and the count below can be
    // checked without waiting.
    sampler->loadSampleMapFromValueTree (makeMap ("A", 1.0));
    ASSERT_EQ (sampler->getNumSounds(), 1);

    instrument.prepareToPlay (44100.0, 256);
    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            instrument.processBlock (buffer, midi);
            juce::Thread::sleep (1);
        }
    });

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return instrument.isAudioRunning(); }));

    // The loading thread is held, so that the load of B and the edit of A's gamma queue up
    // behind each other in that order.
    juce::WaitableEvent release;
    // The job occupies the loading thread until it is signalled, or for ten seconds at most if the
    // test fails before that. The event is captured by reference and has to outlive the job.
    sampler->killAllVoicesAndCall ([&release] (Processor*) { release.wait (10000); return SafeFunctionCall::OK; });

    sampler->loadSampleMapFromValueTree (makeMap ("B", 1.5));
    // Map B is still waiting to load, so the tree edited here is that of map A. Its gamma of 3.0
    // is applied after B has arrived and must not replace B's own 1.5.
    sampler->getSampleMap()->getTree().setProperty (SampleMap::Ids::CrossfadeGamma, 3.0, nullptr);
    release.signal();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        // Both counters have to be empty. The held job, the load and the gamma change are then
        // done, and the results can be read without another thread still writing them.
        return ! instrument.getSampleManager().hasPendingFunction (sampler)
            && instrument.getKillStateHandler().getNumRunningChanges() == 0;
    }, 10000));

    stop = true;
    audio.join();

    ASSERT_EQ (sampler->getSampleMap()->getId(), juce::Identifier ("B"));
    ASSERT_EQ (sampler->getNumSounds(), 1);
    EXPECT_EQ (sampler->getSampleMap()->getCrossfadeGamma(), 1.5f);
    EXPECT_EQ (sampler->getSamplerSound (0)->getMicPosition (0)->getCrossfadeGamma(), 1.5f);
}

TEST (SampleMapConcurrency, NormalisingStreamedSamplesWhileNotesStartAndStopKeepsTheirReadsWhole)
{
    // The peak of a sample is read through the sound's own file handles, which it closes
    // again while the disk reads of notes just stopped may still be running.
    LiveSamplerOfTwoSamples live ("norm", 0);
    auto& instrument = live.instrument;
    auto* sampler = live.sampler;
    ASSERT_EQ (sampler->getNumSounds(), 2);

    testing::RingingNotes notes (instrument, { 60, 2, 3, 2, false });

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return instrument.isAudioRunning(); }));

    for (int edit = 0; edit < 200; ++edit)
    {
        // The two sounds are flipped in turn, 100 times each. The message loop runs for just a
        // millisecond in between, so that many of these peak readings fall together with notes
        // that start or stop.
        sampler->getSamplerSound (edit % 2)->flipBooleanProperty (SampleIds::Normalized);
        testing::runMessageLoopFor (1);
    }

    notes.stop();

    EXPECT_TRUE (notes.stayedInRange());
    EXPECT_GT (notes.getNumSoundingBlocks(), 0);
}

TEST_F (SampleMapFixture, AListenerMayRemoveItselfWhileItIsTold)
{
    // Removes itself from inside the callback. The map is then walking its list of listeners, so
    // the removal changes that list during the walk.
    struct Leaving  : public RecordingListener
    {
        void sampleMapLoaded (PooledFileReference r) override
        {
            RecordingListener::sampleMapLoaded (r);
            map->removeListener (this);
        }

        SampleMap* map = nullptr;
    };

    Leaving first, second;
    RecordingListener staying;
    first.map = second.map = &getMap();
    getMap().addListener (&first);
    getMap().addListener (&second);
    getMap().addListener (&staying);

    // The first call reaches all three listeners. The second must still have been told although
    // the first had just removed itself, so nobody may be skipped. The second call reaches only
    // the one that stayed.
    getMap().notifyMapChanged (dispatch::DispatchType::sync);
    getMap().notifyMapChanged (dispatch::DispatchType::sync);

    EXPECT_EQ (first.numLoaded, 1);
    EXPECT_EQ (second.numLoaded, 1);
    EXPECT_EQ (staying.numLoaded, 2);

    getMap().removeListener (&staying);
}

TEST (SampleMapFile, ASaveThatFailsLeavesTheOldFileAsItWas)
{
    const auto folder = juce::File::createTempFile ("samplemap_save");
    // createTempFile only picks a free name, so the folder has to be created before a file can be
    // written into it.
    folder.createDirectory();
    const auto target = folder.getChildFile ("Map.xml");

    juce::ValueTree small ("samplemap");
    small.setProperty ("ID", "Map", nullptr);
    ASSERT_TRUE (SampleMap::writeTreeToFile (small, target).wasOk());
    const auto before = target.loadFileAsString();

    juce::ValueTree big ("samplemap");

    for (int i = 0; i < 2000; ++i)
        big.appendChild (ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1), nullptr);

    {
        // The disk counts as full within these braces only. The save must report the failure, and
        // the same save is repeated afterwards to show that the tree itself can be written.
        testing::ScopedFullDisk fullDisk;
        EXPECT_TRUE (SampleMap::writeTreeToFile (big, target).failed());
    }

    // The old content must be there completely, and no partly written file may remain next to it.
    EXPECT_EQ (target.loadFileAsString(), before);
    EXPECT_EQ (testing::listFileNames (folder), juce::StringArray ("Map.xml"));

    ASSERT_TRUE (SampleMap::writeTreeToFile (big, target).wasOk());
    EXPECT_TRUE (juce::ValueTree::fromXml (target.loadFileAsString()).isEquivalentTo (big));
    EXPECT_TRUE (target.loadFileAsString().contains ("encoding=\"UTF-8\""));

    folder.deleteRecursively();
}

TEST (SampleMapFile, TheReferenceCheckReportsTheFirstMissingOrAbsoluteSample)
{
    const auto root = juce::File::createTempFile ("samplemap_check");
    root.createDirectory();
    root.getChildFile ("a.wav").replaceWithText ("x");
    root.getChildFile ("Strings_Legato.ch1").replaceWithText ("x");
    // The files known to exist are handed to the check as a list. It holds a.wav, while b.wav is
    // neither on disk nor in the list.
    const juce::Array<juce::File> existing { root.getChildFile ("a.wav") };
    testing::TestMainController mc;
    // Answers any question window the check opens and counts them, so that the test runs without a
    // user.
    testing::ScopedAnswers answers (juce::var (true));

    const auto single = [] (const juce::String& mics, const juce::StringArray& files)
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("MicPositions", mics, nullptr);

        for (const auto& f : files)
        {
            juce::ValueTree s ("sample");
            s.setProperty ("FileName", f, nullptr);
            map.appendChild (s, nullptr);
        }

        return map;
    };

    // One sample over two positions, of which the first names an existing file and the second an
    // absolute path. The check has to look at the children of the sample to find it.
    auto multi = single ("Close;Far;", {});
    juce::ValueTree sample ("sample");

    for (auto name : { "{PROJECT_FOLDER}a.wav", "/elsewhere/far.wav" })
    {
        juce::ValueTree mic ("file");
        mic.setProperty ("FileName", name, nullptr);
        sample.appendChild (mic, nullptr);
    }

    multi.appendChild (sample, nullptr);

    // For a monolith the channel files matter, so the file name stored in its sample is not looked
    // for.
    auto monolith = single ("Close;Far;", { "ignored" });
    monolith.setProperty ("SaveMode", 2, nullptr);
    monolith.setProperty ("ID", "Strings/Legato", nullptr);

    // A real copy is needed: assigning a ValueTree would give a second handle to the same map, and
    // the changes below would alter the first one too.
    auto monolithWithoutNames = monolith.createCopy();
    monolithWithoutNames.setProperty ("MicPositions", "", nullptr);
    monolithWithoutNames.setProperty ("ID", "Brass", nullptr);

    struct Case
    {
        const char* name;
        juce::ValueTree map;
        juce::File rootFolder;
        juce::String expected;
        int windows;
    };

    // Of the channel files only Strings_Legato.ch1 exists, so the check must name .ch2. A monolith
    // without position names has one position, hence Brass.ch1. A map without samples misses
    // nothing, even if the folder does not exist. A question window is expected only for the
    // absolute path in a map of two positions.
    const Case cases[] = {
        { "all found", single (";", { "{PROJECT_FOLDER}a.wav" }), root, {}, 0 },
        { "one missing", single (";", { "{PROJECT_FOLDER}a.wav", "{PROJECT_FOLDER}b.wav" }), root, root.getChildFile ("b.wav").getFullPathName(), 0 },
        { "no positions listed", single ("", { "{PROJECT_FOLDER}b.wav" }), root, root.getChildFile ("b.wav").getFullPathName(), 0 },
        { "absolute, one position", single (";", { "/elsewhere/x.wav" }), root, "/elsewhere/x.wav", 0 },
        { "absolute, two positions", multi, root, "/elsewhere/far.wav", 1 },
        { "monolith", monolith, root, root.getChildFile ("Strings_Legato.ch2").getFullPathName(), 0 },
        { "monolith without names", monolithWithoutNames, root, root.getChildFile ("Brass.ch1").getFullPathName(), 0 },
        { "no samples, no folder", single (";", {}), root.getChildFile ("none"), {}, 0 },
        { "no folder", single (";", { "{PROJECT_FOLDER}a.wav" }), root.getChildFile ("none"), "Sample Root folder does not exist", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The counter runs on over all cases, so each case is judged by the difference and not by
        // the total.
        const auto asked = answers.getNumAsked();
        EXPECT_EQ (SampleMap::findFirstMissingSample (&mc, c.map, c.rootFolder, existing), c.expected);
        EXPECT_EQ (answers.getNumAsked() - asked, c.windows);
    }

    // Without a controller (the project's check command) expansions can't be resolved: they
    // are not reported, while references that can never load are.
    EXPECT_EQ (SampleMap::findFirstMissingSample (nullptr, single (";", { "{PROJECT_FOLDER}a.wav", "{EXP::Bank}x.wav" }), root, existing), "");
    EXPECT_EQ (SampleMap::findFirstMissingSample (nullptr, single (";", { "{PROJECT_FOLDER}a.wav", "{NOWHERE}x.wav" }), root, existing), "{NOWHERE}x.wav");

    root.deleteRecursively();
}


//==============================================================================
TEST_F (SampleMapFixture, AMonolithMapWithALayersChildPlaysEverySampleFromItsOwnPlace)
{
    sampler->setAttribute (ModulatorSampler::UseStaticMatrix, 1.0f, dispatch::DispatchType::ignore);
    const auto plain = makeMonolithMap ("Choir");

    // The first samples of each sound's first position, as the map without layers plays them.
    const auto readStarts = [this]
    {
        // Takes the first eight frames of the left channel of each sound. Sound 1 begins at frame
        // 4096 of the channel file, so a wrong offset would give other values.
        juce::Array<float> starts;

        for (int i = 0; i < sampler->getNumSounds(); ++i)
        {
            juce::AudioBuffer<float> b (2, 8);
            auto* mic = sampler->getSamplerSound (i)->getMicPosition (0);
            mic->getPreloadBuffer().copyToFloat (b.getArrayOfWritePointers(), 2, 0, 8);

            for (int n = 0; n < 8; ++n)
                starts.add (b.getSample (0, n));
        }

        return starts;
    };

    getMap().loadFromTree (plain.createCopy());
    ASSERT_EQ (sampler->getNumSounds(), 2);
    const auto expected = readStarts();

    // Index 0 puts the Layers child in front of the samples and -1 appends it after them. In
    // front, it shifts the samples' positions in the tree by one, which must not shift their
    // places in the monolith.
    for (const int layersIndex : { 0, -1 })
    {
        SCOPED_TRACE (layersIndex);

        // A fresh pool entry each time: the map must find its monolith from its own tree.
        getMap().clear (dispatch::DispatchType::ignore);
        // The monolith can be dropped only after the map was cleared, because until then the
        // sounds still use it.
        getMap().getSoundPool()->dropUnusedMonoliths();
        takeConsoleLines();

        auto map = plain.createCopy();
        map.addChild (juce::ValueTree ("Layers"), layersIndex, nullptr);
        getMap().loadFromTree (map);

        // An empty console shows that the Layers child was not treated as a sample without a
        // monolith entry.
        EXPECT_EQ (takeConsoleLines().joinIntoString ("\n"), "");
        ASSERT_EQ (sampler->getNumSounds(), 2);
        EXPECT_EQ (readStarts(), expected);

        for (int i = 0; i < 2; ++i)
            EXPECT_EQ (sampler->getSamplerSound (i)->getMicPosition (1)->getSampleLength(), sampleLength);
    }
}

TEST_F (SampleMapFixture, AHugeRoundRobinAmountInAMapIsHandedOnWithinTheGroupRange)
{
    // Groups run from 1 to 255: a map file asking for more must not make the sampler grow a
    // table of that size.
    for (const auto& amount : { juce::var (2000000000), juce::var (-5), juce::var ("1e12") })
    {
        SCOPED_TRACE (amount.toString().toStdString());
        auto map = makeMap (2);
        map.setProperty (SampleMap::Ids::RRGroupAmount, amount, nullptr);
        map.getChild (1).setProperty (SampleIds::RRGroup, 3, nullptr);

        getMap().loadFromTree (map);

        ASSERT_EQ (sampler->getNumSounds(), 2);
        EXPECT_EQ (sampler->getRRGroupAmount(), 3);
    }
}

TEST_F (SampleMapFixture, ConcurrencyTwoLoadsAtOnceEndWithOneWholeMap)
{
    const juce::ValueTree maps[] = { makeMap (3), makeMap (5) };
    std::atomic<bool> go { false };

    // Both threads spin on the flag so that they begin together. Each load gets its own copy,
    // because a load writes into the tree it is given.
    const auto loadRepeatedly = [&] (const juce::ValueTree& map)
    {
        while (! go.load())
            std::this_thread::yield();

        for (int i = 0; i < 10; ++i)
            getMap().loadFromTree (map.createCopy());
    };

    std::thread a (loadRepeatedly, maps[0]);
    std::thread b (loadRepeatedly, maps[1]);
    go = true;
    a.join();
    b.join();

    const auto tree = getMap().getTree();
    // Which thread finishes last is open, so the map may have three or five samples. What must
    // hold is that sounds and tree belong to the same load: the same number, and each sound
    // referring to the child at its own index.
    ASSERT_EQ (sampler->getNumSounds(), tree.getNumChildren());

    for (int i = 0; i < sampler->getNumSounds(); ++i)
        EXPECT_EQ (sampler->getSamplerSound (i)->getSampleTree(), tree.getChild (i));

    testing::runMessageLoopFor (50);
}

// A script asks for its sampler's map (its id, its tree as the base-64 text is made from) while
// the loading thread loads one map after another: it gets a whole map, never one half loaded.
TEST_F (SampleMapFixture, ConcurrencyAScriptReadsTheMapWhileTheLoadingThreadLoadsAnother)
{
    auto small = makeMap (3), large = makeMap (5);
    small.setProperty ("ID", "Small", nullptr);
    large.setProperty ("ID", "Large", nullptr);

    std::atomic<bool> done { false };

    std::thread loadingThread ([&]
    {
        // The loads alternate and end with number 39, which is odd, so the large map with five
        // samples is the final one.
        for (int i = 0; i < 40; ++i)
            getMap().loadFromTree ((i % 2 == 0 ? small : large).createCopy());

        done.store (true);
    });

    int numReads = 0, numWrong = 0;

    // The second condition guarantees one reading even if the loading thread is finished before
    // this loop begins.
    while (! done.load() || numReads == 0)
    {
        // These are two separate calls, and another map may be loaded between them. The ID and the
        // tree are therefore not compared with each other; the tree is checked against the ID it
        // carries itself.
        const auto id = getMap().getIdWhileNotLoading().toString();
        const auto tree = getMap().createTreeCopyWhileNotLoading();
        const auto treeId = tree.getProperty ("ID").toString();

        // An empty ID is accepted, as it is what a map without content answers before the first
        // load.
        if (! (id.isEmpty() || id == "Small" || id == "Large"))
            ++numWrong;

        if (treeId.isNotEmpty() && tree.getNumChildren() != (treeId == "Small" ? 3 : 5))
            ++numWrong;

        ++numReads;
    }

    loadingThread.join();

    EXPECT_EQ (numWrong, 0);
    EXPECT_EQ (getMap().getIdWhileNotLoading().toString(), "Large");
    EXPECT_EQ (getMap().createTreeCopyWhileNotLoading().getNumChildren(), 5);
    testing::runMessageLoopFor (50);
}

TEST_F (SampleMapFixture, SaveReloadSaveWritesTheSameBytes)
{
    const auto file = writeMapIntoAnExpansion (2);
    ASSERT_TRUE (file.existsAsFile());

    const PooledFileReference reference (&mc, "{EXP::Bank}Map.xml", FileHandlerBase::SampleMaps);
    sampler->loadSampleMap (reference);
    ASSERT_EQ (sampler->getNumSounds(), 2);

    ASSERT_TRUE (getMap().saveAndReload().wasOk());
    const auto first = file.loadFileAsString();

    // Without the clear the second load would find its reference already loaded and keep
    // everything as it is, and the file would not really be read again.
    getMap().clear (dispatch::DispatchType::ignore);
    sampler->loadSampleMap (reference);
    ASSERT_EQ (sampler->getNumSounds(), 2);
    ASSERT_TRUE (getMap().saveAndReload().wasOk());

    EXPECT_EQ (file.loadFileAsString(), first);
    testing::runMessageLoopFor (50);
}

namespace
{
/** A sample map of many stereo files, so that loading it on the loading thread takes a while. */
juce::ValueTree writeBigSampleMap (int numSamples)
{
    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Big", nullptr);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto name = "big" + juce::String (i) + ".wav";
        testing::writeWavFile (FrontendHandler::getSampleLocation().getChildFile (name), 2, 4 * sampleLength, 44100.0);
        // Each sample has a key of its own from 40 on, so up to 88 samples fit below key 128. The
        // test that uses it asks for 40, which take the keys 40 to 79.
        auto sample = ModulatorSamplerSound::createSampleTree (40 + i, 40 + i, 40 + i, 0, 127, 1);
        sample.setProperty (SampleIds::FileName, "{PROJECT_FOLDER}" + name, nullptr);
        map.appendChild (sample, nullptr);
    }

    return map;
}

/** An expansion "Bank" with an empty sample-map folder, made known to the instrument, in a
    temporary folder of its own that goes with it.
*/
struct BankExpansion
{
    // The map folder is made before the expansions are searched for. A constructor cannot use an
    // ASSERT that ends the test, so the result is kept in a member for the test to check.
    BankExpansion (testing::TestInstrumentProcessor& instrument, const juce::String& prefix)
        : root (juce::File::createTempFile (prefix + juce::Uuid().toString()))
    {
        const auto expansions = root.getChildFile ("Expansions");
        expansions.getChildFile ("Bank/SampleMaps").createDirectory();
        instrument.getExpansionHandler().setExpansionFolder (expansions);
        created = instrument.getExpansionHandler().createAvailableExpansions();
    }

    ~BankExpansion()    { root.deleteRecursively(); }

    /** Where the map "{EXP::Bank}<name>.xml" is read from. */
    juce::File getMapFile (const juce::String& name) const  { return root.getChildFile ("Expansions/Bank/SampleMaps/" + name + ".xml"); }

    const juce::File root;
    bool created = false;
};

/** Renders blocks with a new note every fourth block on its own thread, as a host does: the
    keys from firstKey on in turn, each released in its fourth block when asked.
*/
struct NotePlayer
{
    explicit NotePlayer (testing::TestInstrumentProcessor& i, int firstKey = 40, int numKeys = 40, bool releaseNotes = false)
        : instrument (i)
    {
        instrument.prepareToPlay (44100.0, 256);

        // Started in the constructor body, when all members including the stop flag are
        // initialised. The key moves on every four blocks: with 40 keys from 40 on, blocks 0 to 3
        // use key 40, blocks 4 to 7 key 41, and block 160 is back at 40.
        thread = std::thread ([this, firstKey, numKeys, releaseNotes]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;

            for (int block = 0; ! stop.load(); ++block)
            {
                midi.clear();
                const auto key = firstKey + (block / 4) % numKeys;

                if (block % 4 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
                else if (releaseNotes && block % 4 == 3)
                    midi.addEvent (juce::MidiMessage::noteOff (1, key), 0);

                instrument.processBlock (buffer, midi);
                juce::Thread::sleep (1);
            }
        });
    }

    // Stops and joins the thread, also when an ASSERT leaves the test early. A player has to be
    // declared after the instrument it renders, so that rendering ends before the instrument goes.
    ~NotePlayer()
    {
        stop = true;
        thread.join();
    }

    testing::TestInstrumentProcessor& instrument;
    std::atomic<bool> stop { false };
    std::thread thread;
};
}

TEST (SampleMapConcurrency, ASamplerRemovedWhileItsMapLoadsIsDeletedOnlyAfterTheLoad)
{
    ScopedAppData appData;
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;
    const auto map = writeBigSampleMap (40);

    NotePlayer player (instrument);
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return instrument.isAudioRunning(); }));

    auto* handler = instrument.getMainSynthChain()->getHandler();

    auto& progress = instrument.getSampleManager().getPreloadProgressValue();

    // Removed before the load starts (round 0), and at later points while it builds sounds.
    for (int round = 0; round < 8; ++round)
    {
        auto* sampler = new ModulatorSampler (&instrument, "Sampler" + juce::String (round), 8);

        // The sampler builds its voices on the loading thread; it joins the tree after that.
        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return ! instrument.getSampleManager().hasPendingFunction (sampler); }));
        handler->add (sampler, nullptr);

        // The value still stands where the previous round left it. Without the reset the wait
        // below could end at once, before this round's load has made any progress.
        progress.store (0.0);
        sampler->loadSampleMapFromValueTree (map);

        // Round 1 waits for a tenth of the load and round 7 for seven tenths, about 28 of the 40
        // samples. Round 0 does not wait at all. The limit of two seconds keeps a round from
        // hanging if the load is over before the value is seen.
        const auto loadedPart = 0.1 * round;
        const auto giveUp = juce::Time::getMillisecondCounter() + 2000;

        while (round > 0 && progress.load() < loadedPart && juce::Time::getMillisecondCounter() < giveUp)
            std::this_thread::yield();

        handler->remove (sampler);

        // Once remove returns, no job may have a claim on a processor any more. The sampler is
        // gone from here on, so its pointer is not used again.
        EXPECT_EQ (instrument.getProcessorJobRegistry().getNumClaims(), 0) << "round " << round;
        testing::runMessageLoopFor (20);
    }

    EXPECT_EQ (handler->getNumProcessors(), 0);
    EXPECT_TRUE (instrument.isAudioRunning());
}

TEST (SampleMapConcurrency, SamplesEditedRightAfterTheyWereAddedPlayWithTheirLastValues)
{
    ScopedAppData appData;
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;

    auto* sampler = new ModulatorSampler (&instrument, "Sampler", 8);
    sampler->ensureDefaultEnvelope();
    instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

    // Blocks without notes: the audio runs, so every change goes to the loading thread.
    struct SilentBlocks
    {
        explicit SilentBlocks (testing::TestInstrumentProcessor& i)  : instrument (i)
        {
            instrument.prepareToPlay (44100.0, 256);

            thread = std::thread ([this]
            {
                juce::AudioBuffer<float> buffer (2, 256);
                juce::MidiBuffer midi;

                while (! stop.load())
                {
                    instrument.processBlock (buffer, midi);
                    juce::Thread::sleep (1);
                }
            });
        }

        ~SilentBlocks()     { stopNow(); }

        void stopNow()
        {
            stop = true;

            // The check allows the thread to be stopped by hand and again by the destructor, since
            // joining a thread twice is an error.
            if (thread.joinable())
                thread.join();
        }

        testing::TestInstrumentProcessor& instrument;
        std::atomic<bool> stop { false };
        std::thread thread;
    };

    SilentBlocks blocks (instrument);
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return instrument.isAudioRunning(); }));

    // The interface adds samples and goes on editing them (and the map) on the message
    // thread while the loading thread builds their sounds.
    constexpr int numSamples = 12;
    auto* map = sampler->getSampleMap();
    auto tree = map->getTree();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto name = "edited" + juce::String (i) + ".wav";
        testing::writeWavFile (FrontendHandler::getSampleLocation().getChildFile (name), 2, sampleLength, 44100.0);

        auto sample = ModulatorSamplerSound::createSampleTree (60, 60, 60, 0, 127, 1);
        sample.setProperty (SampleIds::FileName, "{PROJECT_FOLDER}" + name, nullptr);
        // The map takes this very node, so the local variable still edits the sample after it was
        // added. The sound may not exist yet when the edits below are made.
        map->addSampleTree (sample);

        // Each step writes the root again, adds a property the sample did not have before, and
        // changes the map's gamma. The properties of the tree thus keep changing while the loading
        // thread works on the sounds.
        for (int step = 0; step < 20; ++step)
        {
            sample.setProperty (SampleIds::Root, 30 + step + i, nullptr);
            sample.setProperty ("EditStep" + juce::String (step), step, nullptr);
            tree.setProperty ("CrossfadeGamma", 1.0 + 0.01 * step, nullptr);
        }
    }

    // Once the loading thread is done, what it hands back to the message thread follows.
    ASSERT_TRUE (testing::runMessageLoopUntil ([&]
    {
        // Waits for both the functions queued for this sampler and the changes that are running,
        // as either may still create or change a sound.
        return ! instrument.getSampleManager().hasPendingFunction (sampler)
            && instrument.getKillStateHandler().getNumRunningChanges() == 0;
    }, 10000));

    testing::runMessageLoopFor (50);
    ASSERT_EQ (sampler->getNumSounds(), numSamples);

    // Edits that came before a sound existed reach it too.
    for (int i = 0; i < numSamples; ++i)
    {
        auto* sound = sampler->getSamplerSound (i);
        EXPECT_EQ (sound->getSampleTree(), tree.getChild (i)) << "sample " << i;
        // The last step is 19, so the root of sample i must be 30 + 19 + i, for example 49 for the
        // first. A smaller number would be an edit that came before the sound and got lost.
        EXPECT_EQ (sound->getRootNote(), 30 + 19 + i) << "sample " << i;
    }
}

//==============================================================================
TEST_F (SampleMapFixture, ASuspendedSamplerHoldsBackItsMapsStreamingChangesUntilItResumes)
{
    getMap().loadFromTree (makeMap (2));
    RecordingListener listener;
    getMap().addListener (&listener);
    testing::runMessageLoopFor (50);
    listener.changes.clear();

    // A change of how a sample streams waits for the voices; while suspended it waits longer.
    sampler->onSuspendStateChanged (true);
    getMap().getTree().getChild (1).setProperty (SampleIds::LoopStart, 100, nullptr);

    // Long enough for the change to have been applied if the suspension were ignored. Neither the
    // sound nor the listener may have noticed anything by then.
    testing::runMessageLoopFor (200);
    EXPECT_EQ (sampler->getSamplerSound (1)->getMicPosition (0)->getLoopStart(), 0);
    EXPECT_TRUE (listener.changes.isEmpty());

    sampler->onSuspendStateChanged (false);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return listener.changes.size() > 0; }));
    ASSERT_EQ (listener.changes.size(), 1);
    EXPECT_EQ (listener.changes[0].id, SampleIds::LoopStart);
    EXPECT_EQ (sampler->getSamplerSound (1)->getMicPosition (0)->getLoopStart(), 100);

    getMap().removeListener (&listener);
}

TEST_F (SampleMapFixture, AMicrophonePurgeWaitsWhileTheSoundPoolLoadsAndAppliesOnceItHasFinished)
{
    writeSample ("close.wav");
    writeSample ("far.wav");
    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Mics", nullptr);
    map.appendChild (makeSample (60, { "{PROJECT_FOLDER}close.wav", "{PROJECT_FOLDER}far.wav" }), nullptr);
    getMap().loadFromTree (map);

    ASSERT_EQ (sampler->getNumSounds(), 1);
    auto* sound = sampler->getSamplerSound (0);
    ASSERT_EQ (sound->getNumMicPositions(), 2);

    // Keeps the pool marked as loading for as long as the object exists. It is held by a pointer
    // so that the test can end that state in the middle, by resetting it.
    auto loading = std::make_unique<ModulatorSamplerSoundPool::ScopedLoading> (getMap().getSoundPool());
    ASSERT_TRUE (getMap().getSoundPool()->isBusyLoading());

    sampler->setMicEnabled (1, false);
    testing::runMessageLoopFor (300);
    // The purge was asked for 300 ms ago and must still be waiting. It has to be kept and not
    // dropped, because nobody asks for it again after the pool is idle.
    EXPECT_FALSE (sound->isMicPurged (1));

    loading.reset();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return sound->isMicPurged (1); }, 1000));
    EXPECT_FALSE (sound->isMicPurged (0));
}

// TEST_F uses the name of the fixture class as the name of the suite, so this empty subclass is
// what gives the test below a suite name of its own.
class SampleMapPurgeConcurrency  : public SampleMapFixture {};

/** Another sampler loads maps of the same files on its own thread, holding the shared sound
    pool busy, while microphone positions are switched here: each switch waits for a moment
    the pool is idle, and the last one is what the sound ends with.
*/
TEST_F (SampleMapPurgeConcurrency, MicrophonePurgesWaitForALoaderOnAnotherThreadAndTheLastOneHolds)
{
    writeSample ("close.wav");
    writeSample ("far.wav");

    auto makeMicMap = [] (int numSamples)
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "Mics" + juce::String (numSamples), nullptr);

        for (int i = 0; i < numSamples; ++i)
            map.appendChild (makeSample (60 + i, { "{PROJECT_FOLDER}close.wav", "{PROJECT_FOLDER}far.wav" }), nullptr);

        return map;
    };

    getMap().loadFromTree (makeMicMap (1));
    ASSERT_EQ (sampler->getNumSounds(), 1);
    auto* sound = sampler->getSamplerSound (0);

    ModulatorSampler other (&mc, "Other", 4);
    other.setMicPositionCount (2);
    const juce::ValueTree otherMaps[] = { makeMicMap (6), makeMicMap (3) };

    std::atomic<bool> stop { false };
    std::atomic<int> numLoads { 0 };

    std::thread loader ([&]
    {
        // Alternates between six and three samples of the same two files, so that sounds are
        // created and released all the time and the pool is busy for much of the test.
        for (int i = 0; ! stop.load(); ++i)
        {
            other.getSampleMap()->loadFromTree (otherMaps[i % 2]);
            ++numLoads;
        }
    });

    for (int i = 0; i < 20; ++i)
    {
        // Even steps switch the far position off and odd ones on. The last step is 19 and leaves
        // it on, so the final switch below is a real change and not a repetition.
        sampler->setMicEnabled (1, i % 2 != 0);
        testing::runMessageLoopFor (15);
    }

    // The last switch disables the far position.
    sampler->setMicEnabled (1, false);
    testing::runMessageLoopFor (15);
    stop = true;
    loader.join();

    EXPECT_GT (numLoads.load(), 0);
    EXPECT_FALSE (getMap().getSoundPool()->isBusyLoading());
    // The loader has been joined, so the pool is idle and the waiting switch can be applied. The
    // close position was not touched and must not be purged along with it.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return sound->isMicPurged (1); }, 2000));
    EXPECT_FALSE (sound->isMicPurged (0));

    other.getSampleMap()->clear (dispatch::DispatchType::ignore);
}

TEST_F (SampleMapFixture, ASavedMapIsTheSameWhateverOtherMapsLoadedItsFilesBefore)
{
    auto mapA = makeMap (2);

    auto exportedAlone = [this, &mapA]
    {
        getMap().loadFromTree (mapA);
        const auto state = sampler->exportState().createXml()->toString();
        // The map is cleared before returning so that this sampler holds none of the files when
        // the next sampler loads them.
        getMap().clear (dispatch::DispatchType::ignore);
        return state;
    };

    const auto alone = exportedAlone();

    // Another sampler holds the same files first, so this map's sounds share its audio.
    ModulatorSampler other (&mc, "Other", 4);
    auto mapB = makeMap (2);
    mapB.setProperty ("ID", "Other", nullptr);
    other.getSampleMap()->loadFromTree (mapB);
    ASSERT_EQ (other.getNumSounds(), 2);

    getMap().loadFromTree (mapA);
    // Checks the setup: both samplers use the same position object, so the audio really is shared.
    // Without this the comparison of the saved states would prove nothing.
    ASSERT_EQ (sampler->getSamplerSound (0)->getMicPosition (0), other.getSamplerSound (0)->getMicPosition (0));
    const auto afterOther = sampler->exportState().createXml()->toString();
    getMap().clear (dispatch::DispatchType::ignore);

    EXPECT_EQ (afterOther, alone);

    // So is the map file written by saving.
    const auto target = outsideFolder.getChildFile ("saved.xml");
    getMap().loadFromTree (mapA);
    ASSERT_TRUE (SampleMap::writeTreeToFile (getMap().getTree(), target).wasOk());
    const auto sharedFile = target.loadFileAsString();
    other.getSampleMap()->clear (dispatch::DispatchType::ignore);
    getMap().clear (dispatch::DispatchType::ignore);
    testing::runMessageLoopFor (400);

    getMap().loadFromTree (mapA);
    ASSERT_TRUE (SampleMap::writeTreeToFile (getMap().getTree(), target).wasOk());
    EXPECT_EQ (target.loadFileAsString(), sharedFile);
}

TEST_F (SampleMapFixture, ASampleIsMarkedDuplicateWhenAnEarlierSampleOfItsMapNamesItsFile)
{
    // Loaded as a whole, and sample by sample afterwards.
    auto map = makeMap (2);
    map.appendChild (makeSample (70, { "{PROJECT_FOLDER}s0.wav" }), nullptr);
    getMap().loadFromTree (map);
    ASSERT_EQ (sampler->getNumSounds(), 3);

    writeSample ("new.wav");
    getMap().addSampleTree (makeSample (71, { "{PROJECT_FOLDER}s1.wav" }));
    getMap().addSampleTree (makeSample (72, { "{PROJECT_FOLDER}new.wav" }));
    ASSERT_EQ (sampler->getNumSounds(), 5);

    // The map names s0, s1, s0 again, then s1 again and new.wav, the last two added one by one.
    // The first use of a file is not marked and each later one is, which gives the third and
    // fourth sample.
    const bool expected[] = { false, false, true, true, false };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ ((bool) getMap().getTree().getChild (i)[SampleIds::Duplicate], expected[i]) << "sample " << i;

    // The mark goes together with real sharing: both sounds use one position object, so the file
    // is preloaded once.
    EXPECT_EQ (sampler->getSamplerSound (2)->getMicPosition (0), sampler->getSamplerSound (0)->getMicPosition (0));
}

TEST_F (SampleMapFixture, TwoMonolithMapsWithTheSameSampleNamesPlayTheirOwnAudio)
{
    sampler->setAttribute (ModulatorSampler::UseStaticMatrix, 1.0f, dispatch::DispatchType::ignore);
    getMap().loadFromTree (makeMonolithMap ("Strings/Legato"));
    ASSERT_EQ (sampler->getNumSounds(), 2);

    // Made like the first, with the same sample names, but other audio in its files.
    ModulatorSampler other (&mc, "Other", 4);
    other.setAttribute (ModulatorSampler::UseStaticMatrix, 1.0f, dispatch::DispatchType::ignore);
    const auto otherMap = makeMonolithMap ("Strings/Staccato");

    // Overwrites the channel files that makeMonolithMap just wrote with the signals 7 and 8 in
    // place of 1 and 2. This has to happen before the map is loaded.
    for (int mic = 0; mic < 2; ++mic)
        codec_fixtures::writeCodecFile (getSampleFolder().getChildFile ("Strings_Staccato.ch" + juce::String (mic + 1)),
                                        codec_fixtures::makeExactSignal (2, 2 * sampleLength, mic + 7));

    other.getSampleMap()->loadFromTree (otherMap);
    ASSERT_EQ (other.getNumSounds(), 2);

    auto firstSamples = [] (const ModulatorSamplerSound& sound, int mic)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (ModulatorSamplerSoundPool::createMicReader (sound, mic));
        juce::AudioSampleBuffer b (2, 64);
        // Cleared so that a missing reader leaves silence. Two silent buffers would be equal, and
        // the test would fail instead of comparing undefined memory.
        b.clear();

        if (reader != nullptr)
            reader->read (&b, 0, 64, 0, true, true);

        return b;
    };

    for (int i = 0; i < 2; ++i)
    {
        for (int mic = 0; mic < 2; ++mic)
        {
            auto* mine = sampler->getSamplerSound (i);
            auto* theirs = other.getSamplerSound (i);
            // The sample names are the same in both maps, so sharing by name alone would hand out
            // the first map's audio. The position objects must differ, and their first frames too.
            EXPECT_NE (mine->getMicPosition (mic), theirs->getMicPosition (mic)) << i << " " << mic;
            EXPECT_FALSE ((bool) theirs->getSampleTree()[SampleIds::Duplicate]);

            const auto a = firstSamples (*mine, mic);
            const auto b = firstSamples (*theirs, mic);
            bool differs = false;

            for (int s = 0; s < 64; ++s)
                differs = differs || a.getSample (0, s) != b.getSample (0, s);

            EXPECT_TRUE (differs) << "sample " << i << ", mic " << mic;
        }
    }
}

TEST_F (SampleMapFixture, TwoSamplersLoadingTheSameMonolithMapShareItsSamples)
{
    sampler->setAttribute (ModulatorSampler::UseStaticMatrix, 1.0f, dispatch::DispatchType::ignore);
    getMap().loadFromTree (makeMonolithMap ("Strings/Legato"));
    ASSERT_EQ (sampler->getNumSounds(), 2);

    ModulatorSampler other (&mc, "Other", 4);
    other.setAttribute (ModulatorSampler::UseStaticMatrix, 1.0f, dispatch::DispatchType::ignore);
    // The channel files are written again with the same signals, so the content does not change.
    // Unlike in the test before, ID and audio are equal here, and sharing is expected.
    other.getSampleMap()->loadFromTree (makeMonolithMap ("Strings/Legato"));
    ASSERT_EQ (other.getNumSounds(), 2);

    // The same monolith holds the same audio: it is opened and preloaded once.
    for (int i = 0; i < 2; ++i)
        for (int mic = 0; mic < 2; ++mic)
            EXPECT_EQ (sampler->getSamplerSound (i)->getMicPosition (mic), other.getSamplerSound (i)->getMicPosition (mic)) << i << " " << mic;
}


TEST_F (SampleMapFixture, ThePoolIsBusyLoadingWhileASampleAddedToTheMapLoads)
{
    getMap().loadFromTree (makeMap (2));
    auto* pool = getMap().getSoundPool();
    ASSERT_NE (pool, nullptr);
    ASSERT_FALSE (pool->isBusyLoading());

    // Marking the added sample Duplicate happens while its sound loads, on the loading thread:
    // a microphone purge must wait meanwhile.
    struct BusyProbe  : public juce::ValueTree::Listener
    {
        ModulatorSamplerSoundPool* pool = nullptr;
        int numSeen = 0, numBusy = 0;

        // Called from inside the change of the property, so it sees the state of the pool at
        // exactly that moment. Asking after addSampleTree has returned would be too late, as the
        // pool is idle again by then.
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override
        {
            if (id == SampleIds::Duplicate)
            {
                ++numSeen;
                numBusy += pool->isBusyLoading() ? 1 : 0;
            }
        }
    } probe;

    probe.pool = pool;
    auto tree = getMap().getTree();
    // JUCE registers a listener with this particular ValueTree object and not with the shared
    // data. The variable therefore has to stay alive until the listener is removed.
    tree.addListener (&probe);
    getMap().addSampleTree (makeSample (71, { "{PROJECT_FOLDER}s1.wav" }));
    tree.removeListener (&probe);

    ASSERT_EQ (sampler->getNumSounds(), 3);
    ASSERT_EQ (probe.numSeen, 1);
    EXPECT_EQ (probe.numBusy, 1);
    EXPECT_FALSE (pool->isBusyLoading());
}

TEST_F (SampleMapFixture, ASoundThatGetsALowPassTableInTheMapBringsTheSamplersEnvelopeFilter)
{
    getMap().loadFromTree (makeMap (1));
    testing::runMessageLoopFor (50);
    ASSERT_EQ (sampler->getNumSounds(), 1);
    // The sampler starts without the filter, so its existence afterwards is due to the table set
    // below.
    ASSERT_EQ (sampler->getEnvelopeFilter(), nullptr);

    juce::Array<juce::var> points;
    points.add (juce::Array<juce::var> { 0.0f, 0.05f, 0.5f });
    points.add (juce::Array<juce::var> { 1.0f, 0.05f, 0.5f });
    // The table is stored as text in the sample's tree, in the same way a loaded map would hold
    // it. Setting it has to create both the envelope of the sound and the filter the voices need.
    sampler->getSamplerSound (0)->setSampleProperty (SampleIds::LowPassTable, Table::convertArrayToBase64 (points), false);

    ASSERT_TRUE (sampler->getSamplerSound (0)->hasEnvelope (ModulatorSamplerSound::EnvelopeTable::LowPass));
    EXPECT_NE (sampler->getEnvelopeFilter(), nullptr) << "the voices have no filter for the table";
}

} // namespace orvo

namespace orvo
{

TEST_F (SampleMapFixture, AMapWithLayersTheGroupManagerRefusesStillLoadsItsSamplesAndTheOtherLayers)
{
    auto map = makeMap (2);
    juce::ValueTree layers ("Layers");

    // Appends one layer description with the two tokens a and b. The layers differ only in their
    // ID, their type and whether they can be ignored.
    auto addLayer = [&layers] (const char* id, const char* type, bool ignorable)
    {
        juce::ValueTree l ("Layer");
        l.setProperty ("type", type, nullptr);
        l.setProperty ("id", id, nullptr);
        l.setProperty ("tokens", "a,b", nullptr);
        l.setProperty ("ignorable", ignorable, nullptr);
        layers.appendChild (l, nullptr);
    };

    // A fourth ignorable layer and a repeated id are refused; the layers around them are kept.
    addLayer ("one", "Custom", true);
    addLayer ("two", "Custom", true);
    addLayer ("one", "Custom", false);
    addLayer ("three", "Custom", true);
    addLayer ("four", "Custom", true);
    addLayer ("five", "RR", false);
    map.appendChild (layers, nullptr);

    EXPECT_NO_THROW (getMap().loadFromTree (map));
    EXPECT_EQ (sampler->getNumSounds(), 2);

    auto* gm = sampler->getGroupManager();
    ASSERT_NE (gm, nullptr);
    // Of the six layers, the second "one" and the fourth ignorable layer, "four", are refused.
    // "one", "two", "three" and "five" remain, so "five" moves up to index 3. The stored layer
    // data must shrink to the same four.
    EXPECT_EQ (gm->getNumLayers(), 4);
    EXPECT_EQ (gm->getLayerIndex ("five"), 3);
    EXPECT_EQ (gm->getLayerData().getNumChildren(), 4);
}

} // namespace orvo

namespace orvo
{

TEST_F (SampleMapFixture, AMapWithALegatoLayerMakesItFromItsOwnSamples)
{
    // Samples at keys 60 and 61; the legato layer sits between two others, so its bits do too.
    auto map = makeMap (2);
    juce::ValueTree layers ("Layers");

    for (const auto* type : { "RR", "Legato", "Custom" })
    {
        juce::ValueTree l ("Layer");
        l.setProperty ("type", type, nullptr);
        l.setProperty ("tokens", "a,b", nullptr);
        // Only the legato layer can be ignored, which costs it one additional bit. No IDs are
        // given, so the layer is found by the name of its type.
        l.setProperty ("ignorable", juce::String (type) == "Legato", nullptr);
        layers.appendChild (l, nullptr);
    }

    map.appendChild (layers, nullptr);
    getMap().loadFromTree (map);
    EXPECT_EQ (sampler->getNumSounds(), 2);

    auto* gm = sampler->getGroupManager();
    ASSERT_NE (gm, nullptr);
    ASSERT_EQ (gm->getNumLayers(), 3);
    EXPECT_EQ (gm->getLayerIndex ("Legato"), 1);
    // Two samples on two keys give the legato layer two groups. Its bits and the ignore bit shift
    // the field of the next layer, so the offset of the third one shows that all of them were
    // counted.
    EXPECT_EQ (gm->getNumGroups (1), 2);
    EXPECT_EQ ((int) gm->getLayer (2)->bitOffset, 2 + 2 + 1);   // RR 2 bits, legato 2 bits and its ignore bit
}

TEST (SampleMapConcurrency, TreeEditsMadeWhileTheLoadingThreadIsBusyLeaveOneSoundPerSampleOfTheMap)
{
    ScopedAppData appData;
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;

    auto* sampler = new ModulatorSampler (&instrument, "Sampler", 8);
    sampler->ensureDefaultEnvelope();
    instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

    for (int i = 0; i < 6; ++i)
        testing::writeWavFile (FrontendHandler::getSampleLocation().getChildFile ("e" + juce::String (i) + ".wav"), 2, sampleLength, 44100.0);

    const auto sampleOf = [] (int i, int root)
    {
        // The root is chosen per sample so that the sounds can be told apart. All samples cover
        // the keys 40 to 90, and the six files are reused in turn.
        auto sample = ModulatorSamplerSound::createSampleTree (root, 40, 90, 0, 127, 1);
        sample.setProperty (SampleIds::FileName, "{PROJECT_FOLDER}e" + juce::String (i % 6) + ".wav", nullptr);
        return sample;
    };

    juce::ValueTree other ("samplemap");
    other.setProperty ("ID", "Other", nullptr);
    other.appendChild (sampleOf (0, 50), nullptr);

    NotePlayer player (instrument);
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return instrument.isAudioRunning(); }));

    auto* map = sampler->getSampleMap();
    auto* undo = instrument.getControlUndoManager();
    // Waits until the loading thread has nothing left for this sampler, and then lets the messages
    // it sent arrive. The comparison with the map is made after that.
    const auto settle = [&]
    {
        EXPECT_TRUE (testing::runMessageLoopUntil ([&]
        {
            return ! instrument.getSampleManager().hasPendingFunction (sampler)
                && instrument.getKillStateHandler().getNumRunningChanges() == 0;
        }, 10000));
        testing::runMessageLoopFor (50);
    };

    // Keeps the loading thread busy, so that the edits below all come before their jobs run.
    std::atomic<bool> held { false };
    const auto holdLoadingThread = [&]
    {
        // The flag is set before the job is queued, so that the job finds it set when it starts.
        // The thread stays occupied until the test clears the flag, and everything queued in
        // between waits behind it.
        held = true;
        sampler->killAllVoicesAndCall ([&held] (Processor*)
        {
            while (held.load())
                juce::Thread::sleep (1);

            return SafeFunctionCall::OK;
        });
    };

    const auto expectSoundsFollowTheMap = [&] (const char* what)
    {
        auto tree = map->getTree();
        int numSamples = 0;

        for (const auto& c : tree)
            numSamples += c.getType() == juce::Identifier ("sample") ? 1 : 0;

        // The sounds must match the samples of the map one to one and in order. Identity of the
        // nodes also catches a sound that belongs to a sample removed in the meantime.
        ASSERT_EQ (sampler->getNumSounds(), numSamples) << what;

        for (int i = 0; i < sampler->getNumSounds(); ++i)
        {
            auto* sound = sampler->getSamplerSound (i);
            EXPECT_EQ (sound->getSampleTree(), tree.getChild (i)) << what << " " << i;
            EXPECT_EQ (sound->getRootNote(), (int) tree.getChild (i)[SampleIds::Root]) << what << " " << i;
            // The pitch is in cents, so the factor is 2 to the power of cents / 1200. A sample
            // without the property reads as 0, which gives exactly 1.
            EXPECT_DOUBLE_EQ (sound->getPitchFactor(), (double) std::pow (2.0f, (float) (int) tree.getChild (i)[SampleIds::Pitch] / 1200.0f)) << what << " " << i;
        }
    };

    // Two adds in a row, then one added and removed at once.
    holdLoadingThread();
    map->addSampleTree (sampleOf (1, 61));
    map->addSampleTree (sampleOf (2, 62));
    // This sample is removed before the job that would build its sound has run. The job must find
    // that the sample is no longer in the map and leave no sound behind.
    auto gone = sampleOf (3, 63);
    map->addSampleTree (gone);
    map->getTree().removeChild (gone, nullptr);
    held = false;
    settle();
    expectSoundsFollowTheMap ("adds and removal");

    // Undo and redo of an add.
    holdLoadingThread();
    undo->beginNewTransaction();
    map->addSampleTree (sampleOf (4, 64));
    // Closes the transaction, so that undo takes back the add alone. With the loading thread held,
    // add and undo both happen before any sound was made for the sample.
    undo->beginNewTransaction();
    undo->undo();
    held = false;
    settle();
    expectSoundsFollowTheMap ("undo");
    holdLoadingThread();
    undo->redo();
    // The sample brought back by redo is the last child. Its root is changed while its sound is
    // still waiting to be built, so the sound has to start with 71 and not with 64.
    map->getTree().getChild (map->getTree().getNumChildren() - 1).setProperty (SampleIds::Root, 71, nullptr);
    held = false;
    settle();
    expectSoundsFollowTheMap ("redo");

    // A property that the added sample had, removed before its sound exists.
    auto withPitch = sampleOf (5, 65);
    withPitch.setProperty (SampleIds::Pitch, 40, nullptr);
    holdLoadingThread();
    map->addSampleTree (withPitch);
    // 40 cents would be a factor of about 1.023. The property is removed before the sound exists,
    // so the sound must end up with the factor 1 and not with the value it was added with.
    withPitch.removeProperty (SampleIds::Pitch, nullptr);
    held = false;
    settle();
    expectSoundsFollowTheMap ("removed property");

    // An add to the map that a load is about to replace.
    holdLoadingThread();
    // The load is queued first, and the sample is then added to the tree that is still current.
    // When the load has run, its own single sample is all that may remain.
    sampler->loadSampleMapFromValueTree (other);
    map->addSampleTree (sampleOf (1, 70));
    held = false;
    settle();
    expectSoundsFollowTheMap ("add during a load");
}

TEST (SampleMapConcurrency, SamplesRemovedWhileOtherSamplesKeysAndGroupsAreEditedLeaveTheGroupTableToTheRest)
{
    ScopedAppData appData;
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;

    auto* sampler = new ModulatorSampler (&instrument, "Sampler", 8);
    sampler->ensureDefaultEnvelope();
    instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

    // Kept samples in group 2 all cover key 60; each removed one has a key of its own in group 3.
    constexpr int numKept = 8, numRemoved = 6, firstRemovedKey = 90;
    juce::ValueTree mapTree ("samplemap");
    mapTree.setProperty ("ID", "Ranges", nullptr);

    for (int i = 0; i < numKept + numRemoved; ++i)
    {
        const auto name = "range" + juce::String (i) + ".wav";
        testing::writeWavFile (FrontendHandler::getSampleLocation().getChildFile (name), 2, sampleLength, 44100.0);

        // The samples 0 to 7 are kept and cover the keys 40 to 80 in group 2. The samples 8 to 13
        // get the keys 90 to 95, one each, in group 3.
        const auto kept = i < numKept;
        const auto key = firstRemovedKey + i - numKept;
        auto sample = kept ? ModulatorSamplerSound::createSampleTree (60, 40, 80, 0, 127, 2)
                           : ModulatorSamplerSound::createSampleTree (key, key, key, 0, 127, 3);
        sample.setProperty (SampleIds::FileName, "{PROJECT_FOLDER}" + name, nullptr);
        mapTree.appendChild (sample, nullptr);
    }

    NotePlayer player (instrument);
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return instrument.isAudioRunning(); }));

    const auto loadingThreadIsBusy = [&]
    {
        return instrument.getSampleManager().hasPendingFunction (sampler)
            || instrument.getKillStateHandler().getNumRunningChanges() != 0;
    };

    sampler->loadSampleMapFromValueTree (mapTree);
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return ! loadingThreadIsBusy(); }, 10000));
    testing::runMessageLoopFor (50);

    auto tree = sampler->getSampleMap()->getTree();
    ASSERT_EQ (sampler->getNumSounds(), numKept + numRemoved);

    for (int round = 0; round < numRemoved; ++round)
    {
        // The interface drags the kept samples' lower key edges, and moves half of them between
        // groups 1 and 2, while the loading thread removes a sound and refreshes the group table
        // without it. The other half keep group 2 the highest at key 60.
        tree.removeChild (tree.getChild (numKept), nullptr);
        // The edits go on for at least 20 steps and after that for as long as the loading thread
        // is busy, so they overlap with the whole removal. The deadline ends the loop if the
        // thread does not become idle.
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;

        for (int step = 0; step < 20 || (loadingThreadIsBusy() && juce::Time::getMillisecondCounter() < deadline); ++step)
        {
            for (int i = 0; i < numKept; ++i)
            {
                auto sample = tree.getChild (i);
                // The lower edge moves between 40 and 41, and both leave key 60 covered. Samples
                // with an even index change between the groups 1 and 2, the others stay in 2.
                sample.setProperty (SampleIds::LoKey, 40 + (step % 2), nullptr);

                if (i % 2 == 0)
                    sample.setProperty (SampleIds::RRGroup, 1 + (step % 2), nullptr);
            }
        }

        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return ! loadingThreadIsBusy(); }, 10000)) << "round " << round;
        testing::runMessageLoopFor (20);

        const auto removedKey = firstRemovedKey + round;
        ASSERT_EQ (sampler->getNumSounds(), numKept + numRemoved - round - 1) << "round " << round;
        // 0 means that no group answers for this key. The key after it must still answer 3, which
        // shows that the removal cleared its own entry and not one of its neighbours.
        EXPECT_EQ (sampler->getRRGroupsForMessage (removedKey, 64), 0) << "round " << round;
        EXPECT_EQ (sampler->getRRGroupsForMessage (60, 64), 2) << "round " << round;

        if (round + 1 < numRemoved)
        {
            EXPECT_EQ (sampler->getRRGroupsForMessage (removedKey + 1, 64), 3) << "round " << round;
        }
    }

    // All samples of group 3 are gone by now, so the amount follows the highest group still in
    // use, which is 2.
    EXPECT_EQ (sampler->getRRGroupAmount(), 2);
}


TEST_F (SampleMapFixture, ConcurrencyAKeyOrVelocityRangeEditedWhileNotesLookItUpNeverMissesTheNotesBothRangesHold)
{
    getMap().loadFromTree (makeMap (1));
    auto sample = getMap().getTree().getChild (0);
    // The first ranges already contain note 60 and velocity 64, so the look-ups are expected to
    // succeed from the first one on.
    sample.setProperty (SampleIds::LoKey, 40, nullptr);
    sample.setProperty (SampleIds::HiKey, 80, nullptr);
    sample.setProperty (SampleIds::LoVel, 20, nullptr);
    sample.setProperty (SampleIds::HiVel, 120, nullptr);
    auto* sound = sampler->getSamplerSound (0);
    ASSERT_TRUE (sound->appliesToNote (60));

    // The audio thread's look-ups, while the interface moves the ranges' edges: note 60 and
    // velocity 64 lie inside every range the edits make.
    std::atomic<bool> stop { false };
    std::atomic<int> numMissed { 0 }, numLookUps { 0 };

    std::thread audio ([&]
    {
        while (! stop.load())
        {
            if (! sound->appliesToNote (60) || ! sound->matchesVelocity (64))
                ++numMissed;

            ++numLookUps;
        }
    });

    for (int i = 0; i < 20000; ++i)
    {
        // The edges switch between 70 and 90, 30 and 50, 100 and 127, and 1 and 41. In each
        // combination the keys contain 60 and the velocities contain 64. A miss can therefore only
        // come from reading a range that is half changed.
        sample.setProperty (SampleIds::HiKey, 70 + (i % 2) * 20, nullptr);
        sample.setProperty (SampleIds::LoKey, 30 + (i % 2) * 20, nullptr);
        sample.setProperty (SampleIds::HiVel, 100 + (i % 2) * 27, nullptr);
        sample.setProperty (SampleIds::LoVel, 1 + (i % 2) * 40, nullptr);
    }

    stop = true;
    audio.join();

    // Makes sure the second thread really looked up notes, since no look-ups would mean no misses
    // either.
    EXPECT_GT (numLookUps.load(), 0);
    EXPECT_EQ (numMissed.load(), 0);
}
} // namespace orvo

namespace orvo
{

TEST_F (SampleMapFixture, ATableFadeLayerAfterOtherLayersReportsOnlyTheSamplesWithoutACrossfadeTable)
{
    // A custom layer of four groups takes bits 0-2, so the TableFade layer's field starts at
    // bit 3 and every bitmask is above the eight tables although its table value may not be.
    auto map = makeMap (4);
    // The four table values are the first and the last table, one past the last, and none at all.
    // The low bit set below selects the first group of the custom layer; value 8, for instance, is
    // stored as 1 | (8 << 3) = 65.
    const int tableValues[] = { 1, 8, 9, 0 };

    for (int i = 0; i < 4; ++i)
        map.getChild (i).setProperty ("RRGroup", 1 | (tableValues[i] << 3), nullptr);

    juce::ValueTree layers ("Layers");

    // The fading layer has ten groups although there are eight tables, so values without a table
    // are valid groups of the layer.
    for (const auto& [type, tokens] : { std::pair<const char*, const char*> { "Custom", "a,b,c,d" },
                                        { "TableFade", "t1,t2,t3,t4,t5,t6,t7,t8,t9,t10" } })
    {
        juce::ValueTree l ("Layer");
        l.setProperty ("type", type, nullptr);
        l.setProperty ("tokens", tokens, nullptr);
        layers.appendChild (l, nullptr);
    }

    map.appendChild (layers, nullptr);
    takeConsoleLines();
    getMap().loadFromTree (map);

    ASSERT_EQ (sampler->getNumSounds(), 4);
    // The attribute for crossfade groups is not set in this test: the layer alone has to switch
    // them on.
    ASSERT_TRUE (sampler->isUsingCrossfadeGroups());

    // Tables 1 and 8 exist; value 9 has none, and value 0 names no table.
    const auto report = takeConsoleLines().joinIntoString ("\n");

    for (int i = 0; i < 4; ++i)
    {
        const auto name = "s" + juce::String (i) + ".wav";
        const auto expected = tableValues[i] < 1 || tableValues[i] > ModulatorSampler::numCrossfadeTables;
        EXPECT_EQ (report.contains (name), expected) << report;

        if (expected)
        {
            // The report must show the value from the layer's own field, such as 9, and not the
            // whole bitmask.
            EXPECT_TRUE (report.contains (name + " (group " + juce::String (tableValues[i]) + ")")) << report;
        }
    }
}

TEST (SampleMapFile, TheReferenceCheckLooksForSamplesWhereTheMapLoadsThemFrom)
{
    const auto root = juce::File::createTempFile ("samplemap_check_" + juce::Uuid().toString());
    // Creates the missing parent folders too, so the root exists after this line.
    root.getChildFile ("Piano").createDirectory();
    root.getChildFile ("Piano/a.wav").replaceWithText ("x");
    root.getChildFile ("Strings_Old.ch1").replaceWithText ("x");
    root.getChildFile ("Strings_Old.ch2").replaceWithText ("x");
    root.getChildFile ("Strings_New.ch1").replaceWithText ("x");
    const juce::Array<juce::File> existing { root.getChildFile ("Piano/a.wav") };

    const auto single = [] (const juce::String& fileName)
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("MicPositions", ";", nullptr);
        juce::ValueTree s ("sample");
        s.setProperty ("FileName", fileName, nullptr);
        map.appendChild (s, nullptr);
        return map;
    };

    // A map whose id changed after it was exported keeps finding its files by the old id.
    const auto monolith = [] (const juce::var& monolithReference)
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("SaveMode", 2, nullptr);
        map.setProperty ("ID", "Strings/New", nullptr);
        map.setProperty ("MicPositions", "Close;Far;", nullptr);

        // An empty var stands for a map that was not renamed, which has no reference property at
        // all and is looked up by its ID.
        if (! monolithReference.isVoid())
            map.setProperty ("MonolithReference", monolithReference, nullptr);

        map.appendChild (juce::ValueTree ("sample"), nullptr);
        return map;
    };

    struct Case
    {
        const char* name;
        juce::ValueTree map;
        juce::String expected;
    };

    // Both files of "Strings/Old" exist, so the reference satisfies the check although the ID says
    // "Strings/New", of which .ch2 is missing. A relative name that climbs out of the folder is
    // reported as it is written, while one inside the folder is reported by its full path.
    const Case cases[] = {
        { "plain relative name, found", single ("Piano/a.wav"), {} },
        { "plain relative name, missing", single ("Piano/b.wav"), root.getChildFile ("Piano/b.wav").getFullPathName() },
        { "plain relative name leaving the folder", single ("../a.wav"), "../a.wav" },
        { "project reference written with backslashes", single ("{PROJECT_FOLDER}Piano\\a.wav"), {} },
        { "monolith reference, found", monolith ("Strings/Old"), {} },
        { "monolith by its id", monolith ({}), root.getChildFile ("Strings_New.ch2").getFullPathName() },
        { "monolith reference, one missing", monolith ("Strings/Gone"), root.getChildFile ("Strings_Gone.ch1").getFullPathName() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (SampleMap::findFirstMissingSample (nullptr, c.map, root, existing), c.expected);
    }

    root.deleteRecursively();
}

TEST (SampleMapFile, ACrossfadeGammaThatIsNotANumberLeavesTheLoopedSoundPlayingCleanly)
{
    testing::SamplerRig rig;
    auto* sound = rig.addSound ({ rig.writeFile ("sine", testing::SamplerRig::makeSine (30000, 100)) }, 60, 0, 127, 0, 127, 4096);

    for (const auto& [id, value] : { std::pair (SampleIds::LoopEnabled, 1), std::pair (SampleIds::LoopEnd, 20000),
                                     std::pair (SampleIds::LoopStart, 6000), std::pair (SampleIds::LoopXFade, 2000) })
    {
        sound->setSampleProperty (id, value, false);
        // The property is stored and also handed to the streaming sound directly, so the loop is
        // in place before the first rendering.
        sound->setStreamingProperty (id, sound->getPropertyAsInt (id));
    }

    rig.setNonRealtime (true);
    // Rendered with the gamma the map has by default. The same note is rendered again below, after
    // the gamma was set to a text that is no number.
    const auto reference = rig.render (testing::SamplerRig::noteOnAndOff (60, 127, 0), 60000, 512);

    // As a map file can hold it: the attribute's text reads as a float NaN.
    rig.sampler->getSampleMap()->getTree().setProperty (SampleMap::Ids::CrossfadeGamma, "nan", nullptr);
    ASSERT_TRUE (rig.renderUntilWaitingChangesRan());
    const auto output = rig.render (testing::SamplerRig::noteOnAndOff (60, 127, 0), 60000, 512);

    // The samples must be exactly equal. A NaN in the output would fail as well, because it does
    // not compare equal to anything.
    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), reference.getSample (0, i)) << "sample " << i;
}

TEST_F (SampleMapFixture, ASavedMapReloadsInEveryOtherSamplerThatPlaysItSoThatTheirSavesKeepTheEdit)
{
    const auto file = writeMapIntoAnExpansion (2);
    ASSERT_TRUE (file.existsAsFile());
    const PooledFileReference reference (&mc, "{EXP::Bank}Map.xml", FileHandlerBase::SampleMaps);

    ModulatorSampler other (&mc, "Other", 4);
    sampler->loadSampleMap (reference);
    other.loadSampleMap (reference);
    ASSERT_EQ (other.getNumSounds(), 2);
    // Keeps the sound of the saving sampler alive, so that comparing addresses at the end is
    // reliable.
    const ModulatorSamplerSound::Ptr first (sampler->getSamplerSound (0));

    getMap().getTree().getChild (0).setProperty (SampleIds::Volume, -12, nullptr);
    ASSERT_TRUE (getMap().saveAndReload().wasOk());

    testing::runMessageLoopUntil ([&]
    {
        // The other sampler may be without sounds for a moment while it reloads, so the pointer is
        // tested before it is used.
        const auto* s = other.getSamplerSound (0);
        return s != nullptr && (int) s->getSampleProperty (SampleIds::Volume) == -12;
    });

    ASSERT_NE (other.getSamplerSound (0), nullptr);
    EXPECT_EQ ((int) other.getSamplerSound (0)->getSampleProperty (SampleIds::Volume), -12);
    EXPECT_EQ (sampler->getSamplerSound (0), first.get()) << "the saving sampler keeps its sounds";

    // The second edit is made in the other sampler and saved from there. The file can hold both
    // values only if that sampler had taken over the first edit; from an old tree its save would
    // write the volume back.
    other.getSampleMap()->getTree().getChild (1).setProperty (SampleIds::Pan, 50, nullptr);
    ASSERT_TRUE (other.getSampleMap()->saveAndReload().wasOk());

    const auto saved = juce::ValueTree::fromXml (file.loadFileAsString());
    EXPECT_EQ ((int) saved.getChild (0).getProperty (SampleIds::Volume), -12);
    EXPECT_EQ ((int) saved.getChild (1).getProperty (SampleIds::Pan), 50);
    testing::runMessageLoopFor (100);
}

TEST (SampleMapFile, TheReferenceCheckLooksForEveryPartOfASplitMonolith)
{
    const auto root = juce::File::createTempFile ("samplemap_split_" + juce::Uuid().toString());
    root.createDirectory();

    // With a split amount of 2 and two positions, each channel has the parts a and b, so ch1a,
    // ch1b, ch2a and ch2b are needed and the last one is missing. With a single position the parts
    // are numbered instead, ch1 and ch2, and both are there.
    for (auto name : { "Two_Mics.ch1a", "Two_Mics.ch1b", "Two_Mics.ch2a", "One_Mic.ch1", "One_Mic.ch2" })
        root.getChildFile (name).replaceWithText ("x");

    const auto monolith = [] (const juce::String& id, const juce::String& mics)
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("SaveMode", 2, nullptr);
        map.setProperty ("ID", id, nullptr);
        map.setProperty ("MicPositions", mics, nullptr);
        map.setProperty ("MonolithSplitAmount", 2, nullptr);
        map.appendChild (juce::ValueTree ("sample"), nullptr);
        return map;
    };

    EXPECT_EQ (SampleMap::findFirstMissingSample (nullptr, monolith ("One/Mic", ";"), root, {}), "");
    EXPECT_EQ (SampleMap::findFirstMissingSample (nullptr, monolith ("Two/Mics", "Close;Far;"), root, {}),
               root.getChildFile ("Two_Mics.ch2b").getFullPathName());

    // Adding the missing part has to settle the check, which shows that no further part is
    // expected.
    root.getChildFile ("Two_Mics.ch2b").replaceWithText ("x");
    EXPECT_EQ (SampleMap::findFirstMissingSample (nullptr, monolith ("Two/Mics", "Close;Far;"), root, {}), "");

    root.deleteRecursively();
}

TEST_F (SampleMapFixture, AMapRenamedTwiceKeepsTheMonolithIdItWasFirstKeptUnder)
{
    sampler->loadSampleMapFromValueTree (makeMap (1));
    ASSERT_EQ (getMap().getMonolithId(), "Test");

    getMap().keepMonolithReference();
    getMap().getTree().setProperty ("ID", "Renamed", nullptr);
    // The second call must not store the current name "Renamed", since the monolith's files still
    // carry the name from before the first renaming.
    getMap().keepMonolithReference();
    getMap().getTree().setProperty ("ID", "RenamedAgain", nullptr);

    EXPECT_EQ (getMap().getMonolithId(), "Test");
    EXPECT_EQ (getMap().getTree().getProperty ("MonolithReference").toString(), "Test");
}

TEST (SampleMapConcurrency, SavesOfAMapThatTwoPlayingSamplersShareReachBothWhileNotesRender)
{
    ScopedAppData appData;
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;

    const BankExpansion bank (instrument, "samplemap_share_");
    ASSERT_TRUE (bank.created);

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Shared", nullptr);

    for (int i = 0; i < 2; ++i)
    {
        const auto name = "shared" + juce::String (i) + ".wav";
        testing::writeWavFile (FrontendHandler::getSampleLocation().getChildFile (name), 2, 4 * sampleLength, 44100.0);
        auto sample = ModulatorSamplerSound::createSampleTree (60 + i, 60 + i, 60 + i, 0, 127, 1);
        sample.setProperty (SampleIds::FileName, "{PROJECT_FOLDER}" + name, nullptr);
        map.appendChild (sample, nullptr);
    }

    ASSERT_TRUE (SampleMap::writeTreeToFile (map, bank.getMapFile ("Shared")).wasOk());
    const PooledFileReference reference (&instrument, "{EXP::Bank}Shared.xml", FileHandlerBase::SampleMaps);

    ModulatorSampler* samplers[2];

    for (auto*& s : samplers)
    {
        s = new ModulatorSampler (&instrument, s == samplers[0] ? "Saving" : "Sharing", 8);
        s->ensureDefaultEnvelope();
        instrument.getMainSynthChain()->getHandler()->add (s, nullptr);
        s->loadSampleMap (reference);
        ASSERT_EQ (s->getNumSounds(), 2);
    }

    std::optional<NotePlayer> player;
    // The player starts after both samplers were loaded, so those loads ran at once and the counts
    // above could be checked directly. It is held in an optional so that the test can stop the
    // rendering before its last checks.
    player.emplace (instrument, 60, 2, true);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return instrument.isAudioRunning(); }));
    testing::runMessageLoopFor (100);

    // The listeners are added after the message loop has run for a while, so the announcements of
    // the first loads do not count. Exactly one load per round is then expected in the sharing
    // sampler.
    RecordingListener saving, sharing;
    samplers[0]->getSampleMap()->addListener (&saving);
    samplers[1]->getSampleMap()->addListener (&sharing);

    for (int round = 1; round <= 4; ++round)
    {
        // The rounds edit the samples 1, 0, 1 and 0 with the volumes -1 to -4, so each save
        // carries a value that the sharing sampler cannot have had before.
        samplers[0]->getSampleMap()->getTree().getChild (round % 2).setProperty (SampleIds::Volume, -round, nullptr);
        EXPECT_TRUE (samplers[0]->getSampleMap()->saveAndReload().wasOk());

        // Told on the message thread once the loading thread has loaded the saved map.
        if (! testing::runMessageLoopUntil ([&] { return sharing.numLoaded == round; }, 10000))
        {
            ADD_FAILURE() << "round " << round << ": the sharing sampler did not reload";
            break;
        }

        EXPECT_EQ (samplers[1]->getNumSounds(), 2);
        EXPECT_EQ ((int) samplers[1]->getSampleMap()->getTree().getChild (round % 2).getProperty (SampleIds::Volume), -round);
    }

    player.reset();
    testing::runMessageLoopFor (100);

    // The sampler that saves already has the content of the file. Loading it again would cut off
    // its notes for nothing, so it must not be told of a load.
    EXPECT_EQ (saving.numLoaded, 0) << "the saving sampler does not load what it wrote";
    EXPECT_EQ (samplers[0]->getNumSounds(), 2);
    samplers[0]->getSampleMap()->removeListener (&saving);
    samplers[1]->getSampleMap()->removeListener (&sharing);
}

TEST (SampleMapConcurrency, PoolReloadEventsArrivingWhileTheLoadingThreadLoadsAnotherMapReadItsReferenceSafely)
{
    ScopedAppData appData;
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;

    const BankExpansion bank (instrument, "samplemap_events_");
    ASSERT_TRUE (bank.created);

    for (auto id : { "A", "B", "Other" })
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", id, nullptr);
        const auto name = juce::String (id) + ".wav";
        testing::writeWavFile (FrontendHandler::getSampleLocation().getChildFile (name), 2, sampleLength, 44100.0);

        // Enough samples that a load takes a while.
        for (int i = 0; i < 24; ++i)
        {
            auto sample = ModulatorSamplerSound::createSampleTree (40 + i, 40 + i, 40 + i, 0, 127, 1);
            sample.setProperty (SampleIds::FileName, "{PROJECT_FOLDER}" + name, nullptr);
            map.appendChild (sample, nullptr);
        }
        ASSERT_TRUE (SampleMap::writeTreeToFile (map, bank.getMapFile (id)).wasOk());
    }

    const auto reference = [&] (const juce::String& id)
    {
        return PooledFileReference (&instrument, "{EXP::Bank}" + id + ".xml", FileHandlerBase::SampleMaps);
    };

    auto* sampler = new ModulatorSampler (&instrument, "Sampler", 4);
    sampler->ensureDefaultEnvelope();
    instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);
    // Loaded before the audio starts, so map A is in place when the first event about another map
    // arrives.
    sampler->loadSampleMap (reference ("A"));

    instrument.prepareToPlay (44100.0, 256);
    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            instrument.processBlock (buffer, midi);
            juce::Thread::sleep (1);
        }
    });

    testing::runMessageLoopUntil ([&] { return instrument.isAudioRunning(); });

    auto& pool = instrument.getExpansionHandler().getExpansionFromName ("Bank")->getPoolCollection().getSampleMapPool();
    const auto other = reference ("Other");

    // Held, so that each forced load of it is a reload that the pool's listeners hear of.
    const auto heldOther = pool.loadFromReference (other, SampleMapPool::LoadAndCacheStrong);
    EXPECT_TRUE (heldOther.isValid());

    // Loads on the loading thread while the message thread hears of another map's reloads.
    for (int round = 0; round < 100; ++round)
    {
        // The reference is made here and moved into the job by value, so the job does not depend
        // on anything of this loop when it runs later. The loads alternate between B and A.
        sampler->killAllVoicesAndCall ([r = reference (round % 2 == 0 ? "B" : "A")] (Processor* p)
        {
            static_cast<ModulatorSampler*> (p)->loadSampleMap (r);
            return SafeFunctionCall::OK;
        });

        for (int i = 0; i < 4; ++i)
        {
            // Each forced load of the other map sends an event that the sampler's map has to
            // compare with its own reference. At the same time the loading thread replaces that
            // reference.
            pool.loadFromReference (other, SampleMapPool::ForceReloadWeak);
            testing::runMessageLoopFor (1);
        }
    }

    // Queued after every load, so it runs once they are all done.
    std::atomic<bool> allLoaded { false };

    sampler->killAllVoicesAndCall ([&allLoaded] (Processor*)
    {
        // The jobs run in the order they were queued, so this flag being set means that the loads
        // before it are finished.
        allLoaded = true;
        return SafeFunctionCall::OK;
    });

    // A hundred loads take some 17 s under ThreadSanitizer and over a minute on a machine
    // that builds beside the tests.
    const bool loaded = testing::runMessageLoopUntil ([&] { return allLoaded.load(); }, 240000);

    stop = true;
    audio.join();
    testing::runMessageLoopFor (100);

    // Without the loads done the loading thread still writes the sounds the checks read.
    ASSERT_TRUE (loaded);
    // The last of the hundred rounds is number 99, which is odd, so map A is the one that must be
    // loaded at the end, with all its 24 samples.
    EXPECT_EQ (sampler->getSampleMap()->getReference(), reference ("A"));
    EXPECT_EQ (sampler->getNumSounds(), 24);
}

} // namespace orvo
