/*
 * Tests the pool through which sampler sounds share the streaming sounds that read their files. A
 * load looks for a live sound under the same file reference and makes a new one if it finds none
 * that fits. An entry doesn't keep its sound alive: once the sound dies, look-ups miss it, but the
 * entry is counted until a timer tick on the message thread clears it. That tick works only after
 * a mark, which a dying sampler sound leaves, so the tests run the message loop where they expect
 * a clean-up. The last tests load, clean up and measure from several threads at once.
 */
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/pools/ModulatorSamplerSoundPool.h"
#include "tests/engine/processors/support/SynthChainTestModules.h"
#include "tests/engine/project/support/PoolsTestSupport.h"
#include "tests/engine/sampler/support/CodecFileFixtures.h"
#include "tests/support/MessageLoop.h"

#include <functional>
#include <utility>
#include <thread>

namespace orvo
{
namespace
{

/** A project with the pool of its handler and sample files written by the test. */
struct SoundPoolFixture  : public ::testing::Test
{
    ModulatorSamplerSoundPool& pool()      { return *p.handler.getPoolCollection().getSamplePool(); }

    /** A stereo WAV of the Samples folder, by its full path. */
    juce::String writeSample (const juce::String& name, int numSamples = 4096)
    {
        auto f = p.getFile (FileHandlerBase::Samples, name);
        testing::writeWavFile (f, 2, numSamples, 44100.0);
        return f.getFullPathName();
    }

    // The name may be empty. Tests with several mic positions then append one "file" child for
    // each position.
    static juce::ValueTree makeSampleTree (const juce::String& fileName)
    {
        auto t = ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1);
        t.setProperty (SampleIds::FileName, fileName, nullptr);
        return t;
    }

    // The pool finds entries by reference, so the tests build theirs from the same full path that
    // the sample tree names.
    PooledFileReference referenceOf (const juce::String& fileName)
    {
        return { &p.mc, fileName, FileHandlerBase::Samples };
    }

    testing::PoolsTestProject p;
};

/** One codec channel file and the map that places one sample in it, written by the test. */
struct OneSampleMonolith
{
    // The sample starts at offset 0 and its length equals that of the signal written, so the map
    // covers the whole channel file. Two monoliths in one test take different map names.
    explicit OneSampleMonolith (const juce::String& sampleFileName, int length = 2048, const juce::String& mapId = "mono_map")
    {
        folder.createDirectory();
        files.add (folder.getChildFile (mapId + ".ch1"));
        codec_fixtures::writeCodecFile (files.getFirst(), codec_fixtures::makeExactSignal (2, length));

        juce::ValueTree sample ("sample");
        sample.setProperty (PemraMonolithInfo::monolithOffset, 0, nullptr);
        sample.setProperty (PemraMonolithInfo::monolithLength, length, nullptr);
        sample.setProperty (PemraMonolithInfo::sampleRateId, 44100.0, nullptr);
        sample.setProperty (SampleIds::FileName, sampleFileName, nullptr);
        map.appendChild (sample, nullptr);
    }

    ~OneSampleMonolith()
    {
        folder.deleteRecursively();
    }

    // This call just picks an unused path. The constructor turns it into a folder, and the
    // destructor deletes it with its files.
    juce::File folder { juce::File::createTempFile ("pool_monolith") };
    juce::Array<juce::File> files;
    juce::ValueTree map { "samplemap" };
};

//==============================================================================
TEST_F (SoundPoolFixture, SoundsNamingOneFileShareOneStreamingSoundAndOneEntry)
{
    const auto file = writeSample ("shared.wav");
    // Loading writes the Duplicate property back into the tree it is given, so the trees are kept
    // in variables to be checked afterwards.
    auto firstTree = makeSampleTree (file);
    auto secondTree = makeSampleTree (file);

    auto first = pool().createSound (firstTree, nullptr, nullptr);
    auto second = pool().createSound (secondTree, nullptr, nullptr);

    EXPECT_EQ (first->getMicPosition (0), second->getMicPosition (0));
    EXPECT_EQ (pool().getNumEntries(), 1);
    // The first load made the streaming sound and the second found it, so just the second tree is
    // marked as a duplicate.
    EXPECT_FALSE ((bool) firstTree[SampleIds::Duplicate]);
    EXPECT_TRUE ((bool) secondTree[SampleIds::Duplicate]);
    EXPECT_EQ (pool().findSound (referenceOf (file)).get(), first->getMicPosition (0));
}

TEST_F (SoundPoolFixture, WithoutSharingEverySoundGetsAStreamingSoundAndAnEntryOfItsOwn)
{
    const auto file = writeSample ("single.wav");
    // The rule applies to loads that follow it, so it has to be set before the sounds are created.
    pool().setAllowDuplicateSamples (false);

    auto firstTree = makeSampleTree (file);
    auto secondTree = makeSampleTree (file);
    auto first = pool().createSound (firstTree, nullptr, nullptr);
    auto second = pool().createSound (secondTree, nullptr, nullptr);

    EXPECT_NE (first->getMicPosition (0), second->getMicPosition (0));
    EXPECT_EQ (pool().getNumEntries(), 2);
    EXPECT_FALSE ((bool) firstTree[SampleIds::Duplicate]);
    EXPECT_FALSE ((bool) secondTree[SampleIds::Duplicate]);
    // Both streaming sounds are still alive here, yet the look-up by reference finds none.
    EXPECT_EQ (pool().findSound (referenceOf (file)), nullptr);
}

TEST_F (SoundPoolFixture, SoundsLoadedAgainBeforeTheNextTickShareOneStreamingSound)
{
    // A map that is loaded again (its sampler's reload after a change of the sharing rule, a
    // preset that names the same map) creates its sounds while the old ones' entries still
    // wait for the tick.
    for (bool sharedBefore : { true, false })
    {
        // Each pass has a file of its own, so the second doesn't meet entries left by the first.
        const auto file = writeSample (sharedBefore ? "again_shared.wav" : "again_single.wav");
        pool().setAllowDuplicateSamples (sharedBefore);

        auto first = pool().createSound (makeSampleTree (file), nullptr, nullptr);
        auto second = pool().createSound (makeSampleTree (file), nullptr, nullptr);
        // The message loop doesn't run between here and the new loads, so no tick can remove the
        // entries of the dead sounds.
        first = nullptr;
        second = nullptr;

        // In the second pass this turns sharing on while two dead entries for the same file are
        // waiting.
        pool().setAllowDuplicateSamples (true);
        auto secondTree = makeSampleTree (file);
        first = pool().createSound (makeSampleTree (file), nullptr, nullptr);
        second = pool().createSound (secondTree, nullptr, nullptr);

        // The second load has to pass over the dead entries and find the sound the first load has
        // just made.
        EXPECT_EQ (first->getMicPosition (0), second->getMicPosition (0)) << sharedBefore;
        EXPECT_TRUE ((bool) secondTree[SampleIds::Duplicate]) << sharedBefore;
        EXPECT_EQ (pool().findSound (referenceOf (file)).get(), first->getMicPosition (0)) << sharedBefore;
    }
}

TEST_F (SoundPoolFixture, AMultiMicSoundLoadsOnePositionPerChildInOrder)
{
    const juce::String files[] = { writeSample ("close.wav"), writeSample ("room.wav") };
    // The tree itself names no file, so the positions come from its children.
    auto tree = makeSampleTree ({});

    for (auto& f : files)
    {
        juce::ValueTree mic ("file");
        mic.setProperty (SampleIds::FileName, f, nullptr);
        tree.appendChild (mic, nullptr);
    }

    auto sound = pool().createSound (tree, nullptr, nullptr);

    ASSERT_EQ (sound->getNumMicPositions(), 2);
    EXPECT_EQ (sound->getMicPosition (0)->getFileName (true), files[0]);
    EXPECT_EQ (sound->getMicPosition (1)->getFileName (true), files[1]);
    // The entries follow the order of loading, which is the order of the children: close first,
    // then room.
    EXPECT_EQ (pool().getReferenceStrings(), juce::StringArray (files[0], files[1]));
}

// An entry found under the right reference is still no use if its sound reads from a monolith and
// the load asks for the plain file. The pool then loads a new sound and puts it in the old one's
// place.
TEST_F (SoundPoolFixture, AMonolithicEntryDoesNotServeAPlainLoadAndIsReplaced)
{
    const auto file = writeSample ("piano/C3.wav");
    OneSampleMonolith monolith (file);

    auto info = pool().registerMonolith (monolith.map, monolith.files);
    ASSERT_NE (info, nullptr);

    // The monolith's sample reads as the project's "piano/C3.wav", wherever the map was made.
    auto monolithTree = monolith.map.getChild (0);
    auto fromMonolith = pool().createSound (monolithTree, info, nullptr);
    ASSERT_TRUE (fromMonolith->getMicPosition (0)->isMonolithic());
    EXPECT_EQ (pool().getReferenceStrings(), juce::StringArray ("{PROJECT_FOLDER}piano/C3.wav"));

    // The same reference without a monolith: the monolithic sound can't serve it.
    auto plainTree = makeSampleTree ("{PROJECT_FOLDER}piano/C3.wav");
    auto plain = pool().createSound (plainTree, nullptr, nullptr);

    EXPECT_FALSE (plain->getMicPosition (0)->isMonolithic());
    // The sound was loaded anew, not shared, so the tree isn't marked. The count of one below
    // shows that the entry was replaced and no second one added.
    EXPECT_FALSE ((bool) plainTree[SampleIds::Duplicate]);
    EXPECT_EQ (pool().getNumEntries(), 1);
    EXPECT_FALSE (pool().getEntry (0).sound->isMonolithic());

    // A second monolithic load of the map shares the first.
    auto again = pool().createSound (monolithTree, info, nullptr);
    EXPECT_TRUE (again->getMicPosition (0)->isMonolithic());
}

TEST_F (SoundPoolFixture, ADeadSoundsEntryLeavesOnlyAtTheNextTickAfterASoundDied)
{
    const auto file = writeSample ("dying.wav");
    auto sound = pool().createSound (makeSampleTree (file), nullptr, nullptr);
    ASSERT_EQ (pool().getNumEntries(), 1);

    sound = nullptr;

    // Gone for look-ups at once, counted until the tick.
    EXPECT_EQ (pool().findSound (referenceOf (file)), nullptr);
    EXPECT_EQ (pool().getNumEntries(), 1);
    // The count is polled while the message loop runs, so the test ends soon after the tick and
    // fails if none clears the entry within two seconds.
    EXPECT_TRUE (testing::runMessageLoopUntil ([this] { return pool().getNumEntries() == 0; }, 2000));
}

/** A pool that lets one clean-up tick run while a streaming sound closes its file for the
    last time, as the message thread may while a sampler sound dies on the loading thread.
*/
struct TickWhileClosingPool  : public ModulatorSamplerSoundPool
{
    using ModulatorSamplerSoundPool::ModulatorSamplerSoundPool;

    // The base class counts the close before the message loop runs, so the tick sees the pool up
    // to date. Taking the flag with an exchange clears it first, so a close during the loop
    // doesn't start another loop. The wait is 150 ms longer than one interval, which leaves room
    // for a tick.
    void fileClosed() noexcept override
    {
        ModulatorSamplerSoundPool::fileClosed();

        if (std::exchange (tickOnNextClose, false))
            testing::runMessageLoopFor (cleanupIntervalMs + 150);
    }

    // Set by the test just before the sound dies. Finding it false afterwards proves that a file
    // was closed and the loop was run.
    bool tickOnNextClose = false;
};

TEST_F (SoundPoolFixture, ASoundDyingWhileATickRunsStillHasItsEntryCleanedUp)
{
    // This pool is separate from the one the project's handler owns. It is declared before the
    // sound, so it outlives it if the test stops early.
    TickWhileClosingPool tickingPool (&p.mc, &p.handler);
    const auto kept = writeSample ("kept.wav");
    const auto closing = writeSample ("closing.wav");

    auto tree = makeSampleTree ({});

    for (auto& f : { kept, closing })
    {
        juce::ValueTree mic ("file");
        mic.setProperty (SampleIds::FileName, f, nullptr);
        tree.appendChild (mic, nullptr);
    }

    auto sound = tickingPool.createSound (tree, nullptr, nullptr);
    ASSERT_EQ (sound->getNumMicPositions(), 2);

    // The second position belongs to this sound alone and dies with an open file; the sound
    // gives its positions back last to first, so the tick comes while the first is still held.
    tickingPool.removeEntry (referenceOf (closing));
    // The open file is what makes the dying position call fileClosed, and with it the tick.
    sound->getMicPosition (1)->openFileHandle();
    // The remaining entry is that of kept.wav, whose sound is still alive when the tick comes.
    ASSERT_EQ (tickingPool.getNumEntries(), 1);

    tickingPool.tickOnNextClose = true;
    sound = nullptr;
    ASSERT_FALSE (tickingPool.tickOnNextClose) << "the tick ran while the sound died";

    // The tick inside the close can't remove the entry, since its sound still lives. A mark must
    // therefore be standing after the sampler sound is gone, or no later tick would look again.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return tickingPool.getNumEntries() == 0; }, 2000));
}

// Ticks keep coming, but one without a mark leaves dead entries alone. A mark is a yes or no and
// not a count: two before a tick cause one clean-up.
TEST_F (SoundPoolFixture, ATickCleansUpOnlyWhenMarkedAndOnceForSeveralMarks)
{
    const auto file = writeSample ("position.wav");
    auto tree = makeSampleTree (file);

    // A position loaded and dropped without a sampler sound leaves no mark.
    pool().loadMicPosition (tree, tree, nullptr);
    // Two intervals and 100 ms leave time for a tick to pass, so the remaining entry shows that
    // the tick did nothing.
    testing::runMessageLoopFor (2 * ModulatorSamplerSoundPool::cleanupIntervalMs + 100);
    EXPECT_EQ (pool().getNumEntries(), 1);

    pool().markForCleanup();
    pool().markForCleanup();
    EXPECT_TRUE (testing::runMessageLoopUntil ([this] { return pool().getNumEntries() == 0; }, 2000));

    // The two marks were used up by that one tick.
    pool().loadMicPosition (tree, tree, nullptr);
    testing::runMessageLoopFor (2 * ModulatorSamplerSoundPool::cleanupIntervalMs + 100);
    // If the second mark had been kept for a later tick, this dead entry would be gone by now.
    EXPECT_EQ (pool().getNumEntries(), 1);
}

TEST_F (SoundPoolFixture, PreloadMemoryCountsTheLiveSoundsAndReadsZeroWhilePreloading)
{
    auto kept = pool().createSound (makeSampleTree (writeSample ("kept.wav")), nullptr, nullptr);
    auto dropped = pool().createSound (makeSampleTree (writeSample ("dropped.wav")), nullptr, nullptr);

    // The sizes differ, so a figure that counted one sound twice or the wrong one would not match
    // the sum.
    kept->getMicPosition (0)->setPreloadSize (1024);
    dropped->getMicPosition (0)->setPreloadSize (2048);

    // The expected bytes come from the sounds themselves, so the test doesn't depend on how a
    // requested size turns into memory.
    const auto keptBytes = (juce::int64) kept->getMicPosition (0)->getActualPreloadSize();
    const auto droppedBytes = (juce::int64) dropped->getMicPosition (0)->getActualPreloadSize();
    ASSERT_GT (keptBytes, 0);
    ASSERT_GT (droppedBytes, 0);
    EXPECT_EQ (pool().getPreloadMemory(), keptBytes + droppedBytes);

    dropped = nullptr;
    // The dead sound drops out of the figure at once, although no tick has removed its entry.
    EXPECT_EQ (pool().getPreloadMemory(), keptBytes);

    auto& sampleManager = p.mc.getSampleManager();
    sampleManager.setPreloadFlag();
    // The flag changes the answer and not the sounds, which is why the same figure returns once it
    // is cleared.
    EXPECT_EQ (pool().getPreloadMemory(), 0);
    sampleManager.clearPreloadFlag();
    EXPECT_EQ (pool().getPreloadMemory(), keptBytes);
}

TEST_F (SoundPoolFixture, AnswersThePoolTableAsASamplePool)
{
    // The array keeps the three sounds alive, so their entries stay at index 0, 1 and 2 in the
    // order of loading.
    juce::ReferenceCountedArray<ModulatorSamplerSound> sounds;

    for (auto name : { "a.wav", "b.wav", "c.wav" })
        sounds.add (pool().createSound (makeSampleTree (writeSample (name)), nullptr, nullptr));

    // The calls go through the base class, as code that handles pools of different kinds would
    // make them.
    auto& base = static_cast<PoolBase&> (pool());
    ASSERT_EQ (base.getNumLoadedFiles(), 3);

    // The valid indices are 0 to 2, so these are one below, one past the end and far outside. Each
    // must give an empty answer.
    for (int outside : { -1, 3, 10 })
    {
        EXPECT_FALSE (base.getReferenceForLoadedFile (outside).isValid (true)) << outside;
        EXPECT_TRUE (base.getTextDataForId (outside).isEmpty()) << outside;
        EXPECT_EQ (pool().getEntry (outside).sound, nullptr) << outside;
    }

    const auto second = base.getReferenceForLoadedFile (1);
    EXPECT_TRUE (second.getFile().getFileName() == "b.wav");
    EXPECT_EQ (base.getTextDataForId (1), juce::StringArray (second.getReferenceString()));
    EXPECT_EQ (pool().findEntryIndex (second.getHashCode()), 1);
    // No loaded file has the hash 0, and an unknown hash gives -1.
    EXPECT_EQ (pool().findEntryIndex (0), -1);
    EXPECT_TRUE (base.getAdditionalData (second).isVoid());
    EXPECT_EQ (base.getFileTypeName(), "Samples");

    juce::MemoryOutputStream out;
    base.writeItemToOutput (out, second);
    EXPECT_EQ (out.getDataSize(), (size_t) 0);

    sounds[1]->getMicPosition (0)->openFileHandle();
    EXPECT_TRUE (pool().isFileOpen (1));
    EXPECT_FALSE (pool().isFileOpen (3));
    sounds[1]->getMicPosition (0)->closeFileHandle();
    EXPECT_FALSE (pool().isFileOpen (1));

    // The later entries move up.
    pool().removeEntry (second);
    EXPECT_EQ (pool().getReferenceStrings(), juce::StringArray (base.getReferenceForLoadedFile (0).getReferenceString(),
                                                                 sounds[2]->getMicPosition (0)->getFileName (true)));

    // Clearing empties the table even though the test still holds the sounds.
    base.clearData();
    EXPECT_EQ (base.getNumLoadedFiles(), 0);
}

TEST_F (SoundPoolFixture, EveryChangeOfThePoolReachesItsListenersOnTheMessageThread)
{
    struct CountingListener  : public SafeChangeListener
    {
        void changeListenerCallback (SafeChangeBroadcaster*) override    { ++numChanges; }
        int numChanges = 0;
    };

    const auto file = writeSample ("changing.wav");
    auto tree = makeSampleTree (file);
    // Holds the sound from the first step, so that the later step can add it back after its entry
    // was removed.
    StreamingSamplerSound::Ptr kept;

    CountingListener listener;
    pool().addChangeListener (&listener);

    // The steps run in this order and build on each other. The two drop steps find nothing to
    // remove, since kept is alive and no monolith is registered, and must still notify.
    const std::pair<const char*, std::function<void()>> changes[] = {
        { "load", [&] { kept = pool().loadMicPosition (tree, tree, nullptr); } },
        { "open", [&] { pool().fileOpened(); } },
        { "close", [&] { pool().fileClosed(); } },
        { "remove", [&] { pool().removeEntry (referenceOf (file)); } },
        { "add", [&] { pool().addEntry ({ referenceOf (file), kept }); } },
        { "drop dead", [&] { pool().dropDeadEntries(); } },
        { "drop monoliths", [&] { pool().dropUnusedMonoliths(); } },
        { "clear", [&] { pool().clearData(); } },
    };

    for (const auto& [name, change] : changes)
    {
        // The count is compared with the one before the step, so a change that notifies more than
        // once passes too.
        const auto before = listener.numChanges;
        change();
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return listener.numChanges > before; }, 1000)) << name;
    }

    // The pool belongs to the fixture and outlives this local listener, so the listener has to be
    // taken off before it goes.
    pool().removeChangeListener (&listener);
}

TEST_F (SoundPoolFixture, MissingFilesLoadAsMissingSoundsThatThePoolCollects)
{
    const auto present = writeSample ("present.wav");
    // This asks for a path without writing a file there.
    const auto absent = p.getFile (FileHandlerBase::Samples, "absent.wav").getFullPathName();

    auto found = pool().createSound (makeSampleTree (present), nullptr, nullptr);
    // A file that isn't there still gives a sound with one position. That position is how the pool
    // can report it as missing.
    auto missing = pool().createSound (makeSampleTree (absent), nullptr, nullptr);

    EXPECT_TRUE (found->areAllFilesFound());
    EXPECT_FALSE (missing->areAllFilesFound());

    juce::ReferenceCountedArray<StreamingSamplerSound> collected;
    pool().collectMissingSounds (collected);
    ASSERT_EQ (collected.size(), 1);
    EXPECT_EQ (collected[0].get(), missing->getMicPosition (0));
}

TEST_F (SoundPoolFixture, MonolithsThatOnlyThePoolHoldsAreDropped)
{
    // The two maps have different names, so that each monolith can be found under its own ID.
    OneSampleMonolith first ("one.wav", 1024, "first_map"), second ("two.wav", 1024, "second_map");

    auto held = pool().registerMonolith (first.map, first.files);
    EXPECT_EQ (pool().findMonolith (held->getId()), held);

    // Registering drops nothing that a map still holds.
    auto other = pool().registerMonolith (second.map, second.files);
    EXPECT_EQ (pool().findMonolith (held->getId()), held);

    // The ID is copied first, because the next line gives up the last reference outside the pool.
    const auto id = held->getId();
    held = nullptr;
    pool().dropUnusedMonoliths();
    // With held released, the pool was the sole holder of the first monolith, so the look-up finds
    // nothing.
    EXPECT_EQ (pool().findMonolith (id), nullptr);
    EXPECT_NE (other, nullptr);
}

TEST_F (SoundPoolFixture, PositionsReadTheCodecFormatAndMicReadersAreClampedToThePositions)
{
    const auto codecFile = p.getFile (FileHandlerBase::Samples, "coded.pemra");
    const auto source = codec_fixtures::makeExactSignal (2, 8192);
    codec_fixtures::writeCodecFile (codecFile, source);

    auto sound = pool().createSound (makeSampleTree (codecFile.getFullPathName()), nullptr, nullptr);
    ASSERT_TRUE (sound->areAllFilesFound());
    EXPECT_EQ (sound->getMicPosition (0)->getSampleRate(), 44100.0);

    // The sound has one position, so -3 is raised to 0 and 7 lowered to 0. All three readers
    // therefore report the same 8192 samples.
    for (int mic : { -3, 0, 7 })
    {
        // The reader comes back as a plain pointer that the caller owns, hence the unique_ptr
        // around it.
        std::unique_ptr<juce::AudioFormatReader> reader (ModulatorSamplerSoundPool::createMicReader (*sound, mic));
        ASSERT_NE (reader, nullptr) << mic;
        EXPECT_EQ (reader->lengthInSamples, 8192) << mic;
    }

    OneSampleMonolith monolith ("mono.wav", 1500);
    auto info = pool().registerMonolith (monolith.map, monolith.files);
    auto monolithic = pool().createSound (monolith.map.getChild (0), info, nullptr);

    std::unique_ptr<juce::AudioFormatReader> monolithReader (ModulatorSamplerSoundPool::createMicReader (*monolithic, 0));
    ASSERT_NE (monolithReader, nullptr);
    // The length matches the one the map gives for its sample, 1500, which is also the length of
    // the signal written.
    EXPECT_EQ (monolithReader->lengthInSamples, 1500);
}

TEST_F (SoundPoolFixture, AMicReaderRefusesAFileWithACraftedCommentCountQuickly)
{
    // A preview opens the file its map names: the 51-byte AIFF whose comment chunk claims
    // 65535 comments kept the framework's reader busy for 34 s.
    const auto crafted = p.getFile (FileHandlerBase::Samples, "crafted.aif");
    ASSERT_TRUE (juce::File (ORVO_TEST_DATA_DIR).getChildFile ("audio/comment-count.aif").copyFileTo (crafted));

    auto sound = pool().createSound (makeSampleTree (crafted.getFullPathName()), nullptr, nullptr);
    // Creating the sound still succeeds and gives a position. It is the reader that gets refused.
    ASSERT_EQ (sound->getNumMicPositions(), 1);

    // The clock starts after the sound was created, so the limit of one second covers opening the
    // reader alone.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    std::unique_ptr<juce::AudioFormatReader> reader (ModulatorSamplerSoundPool::createMicReader (*sound, 0));

    EXPECT_EQ (reader, nullptr);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
}

/** A generator that stands in for the sampler module: it names a sample map and counts
    the reloads the pool asks for.
*/
class ReloadCountingSynth  : public ModulatorSynth,
                             public ModulatorSamplerSoundPool::ReloadableSampler
{
public:
    ReloadCountingSynth (MainController* mc, const juce::String& id, const juce::String& mapReference)
        : ModulatorSynth (mc, id, 1), reference (mapReference)
    {
        completeChainSetup();
    }

    juce::Identifier getType() const override                 { return "ReloadCountingSynth"; }
    juce::String getDescription() const override              { return "a sampler that counts reloads"; }
    juce::String getSampleMapReferenceString() const override  { return reference; }
    // Nothing is loaded here, so the count shows the pool's requests and nothing else.
    void reloadSampleMap() override                            { ++numReloads; }

    // The prefix of this reference ties the map to a pool: the project's for one test module, the
    // expansion's for the other.
    const juce::String reference;
    int numReloads = 0;
};

TEST (ModulatorSamplerSoundPool, ChangingTheSharingRuleReloadsTheSamplersWhoseMapsBelongToThePool)
{
    juce::TemporaryFile root;
    const auto expansions = root.getFile().getChildFile ("Expansions");
    expansions.getChildFile ("Strings").createDirectory();
    // The info file has to be in place before the expansions are created, as the folder "Strings"
    // is to be picked up as one expansion.
    expansions.getChildFile ("Strings").getChildFile (Expansion::fileBasedInfoFileName).replaceWithText ("<ExpansionInfo Name=\"Strings\" Version=\"1\"/>");

    testing::SynthChainTestController mc;
    mc.getExpansionHandler().setExpansionFolder (expansions);
    ASSERT_TRUE (mc.getExpansionHandler().createAvailableExpansions());
    ASSERT_EQ (mc.getExpansionHandler().getNumExpansions(), 1);

    auto* projectMap = new ReloadCountingSynth (&mc, "Project", "{PROJECT_FOLDER}piano");
    auto* expansionMap = new ReloadCountingSynth (&mc, "Expansion", "{EXP::Strings}violin");
    mc.getMainSynthChain()->getHandler()->add (projectMap, nullptr);
    mc.getMainSynthChain()->getHandler()->add (expansionMap, nullptr);

    auto& mainPool = *mc.getSampleManager().getFileHandler().getPoolCollection().getSamplePool();
    auto& expansionPool = *mc.getExpansionHandler().getExpansion (0)->getPoolCollection().getSamplePool();

    // The reload counts are running totals after the step, not the reloads of the step itself.
    struct Step
    {
        ModulatorSamplerSoundPool* pool;
        bool allow;
        int projectReloads, expansionReloads;
    };

    // A reload follows a change of the rule, not each call. Step 1 turns sharing off in the main
    // pool and brings the project map to 1; step 2 repeats the call and leaves it there. The
    // expansion pool's steps then raise just the expansion map's count, from 0 to 1 to 2.
    const Step steps[] = {
        { &mainPool, true, 0, 0 },          // the current rule: nothing to do
        { &mainPool, false, 1, 0 },
        { &mainPool, false, 1, 0 },
        { &expansionPool, false, 1, 1 },
        { &expansionPool, true, 1, 2 },
        { &mainPool, true, 2, 2 },
    };

    for (int i = 0; i < (int) std::size (steps); ++i)
    {
        steps[i].pool->setAllowDuplicateSamples (steps[i].allow);
        EXPECT_EQ (steps[i].pool->isSharingAllowed(), steps[i].allow) << i;
        EXPECT_EQ (projectMap->numReloads, steps[i].projectReloads) << i;
        EXPECT_EQ (expansionMap->numReloads, steps[i].expansionReloads) << i;
    }
}

} // namespace

//==============================================================================
TEST (ModulatorSamplerSoundPoolConcurrency, ConcurrentLoadersOfOneFileShareOneStreamingSound)
{
    testing::PoolsTestProject p;
    auto& pool = *p.handler.getPoolCollection().getSamplePool();
    const auto file = p.getFile (FileHandlerBase::Samples, "together.wav");
    testing::writeWavFile (file, 2, 1024, 44100.0);

    constexpr int numThreads = 8;
    // Each thread writes a slot of its own, so the array needs no lock. The slots also keep the
    // sounds alive until they are compared.
    StreamingSamplerSound::Ptr loaded[numThreads];
    // The threads spin on this flag until all have been created, so that their loads start as
    // close together as possible.
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;

    for (int i = 0; i < numThreads; ++i)
    {
        threads.emplace_back ([&, i]
        {
            // Each thread builds its own tree, because a value tree must not be shared between
            // threads without a lock.
            juce::ValueTree tree ("sample");
            tree.setProperty (SampleIds::FileName, file.getFullPathName(), nullptr);

            while (! go.load())
                std::this_thread::yield();

            loaded[i] = pool.loadMicPosition (tree, tree, nullptr);
        });
    }

    go = true;

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (pool.getNumEntries(), 1);

    // One entry alone would not prove sharing, so each thread must also have received the same
    // sound.
    for (auto& s : loaded)
        EXPECT_EQ (s, loaded[0]);
}

TEST (ModulatorSamplerSoundPoolConcurrency, LoadersAndTheCleanupChangeTheEntriesWithoutOverlapping)
{
    testing::PoolsTestProject p;
    auto& pool = *p.handler.getPoolCollection().getSamplePool();
    // Six files for four loaders make it likely that two threads work on the same entry at once.
    constexpr int numFiles = 6;
    juce::StringArray files;

    for (int i = 0; i < numFiles; ++i)
    {
        auto f = p.getFile (FileHandlerBase::Samples, "s" + juce::String (i) + ".wav");
        testing::writeWavFile (f, 1, 256, 44100.0);
        files.add (f.getFullPathName());
    }

    constexpr int numLoaders = 4;
    constexpr int loadsPerLoader = 300;
    std::atomic<int> loadersDone { 0 };
    std::vector<std::thread> loaders;

    for (int l = 0; l < numLoaders; ++l)
    {
        loaders.emplace_back ([&, l]
        {
            // The seeds 1 to 4 are fixed, so each loader asks for the same sequence of files in
            // every run.
            juce::Random random (l + 1);

            for (int i = 0; i < loadsPerLoader; ++i)
            {
                juce::ValueTree tree ("sample");
                tree.setProperty (SampleIds::FileName, files[random.nextInt (numFiles)], nullptr);

                auto s = pool.loadMicPosition (tree, tree, nullptr);

                // Every seventh load, at i = 0, 7, up to 294, also removes the entry. That is 43
                // removals per loader, which compete with the loads and the clean-up.
                if (i % 7 == 0)
                    pool.removeEntry (PooledFileReference (&p.mc, tree[SampleIds::FileName].toString(), FileHandlerBase::Samples));

                // The reference is dropped before the mark is set, so a clean-up that follows the
                // mark can already find the sound dead.
                s = nullptr;
                pool.markForCleanup();
            }

            ++loadersDone;
        });
    }

    // The clean-up runs on this thread, as the tick would, and readers look on meanwhile.
    while (loadersDone.load() < numLoaders)
    {
        pool.dropDeadEntries();
        pool.getReferenceStrings();
        pool.getPreloadMemory();
    }

    for (auto& t : loaders)
        t.join();

    // The loop above may end before a pass has seen the last dropped sounds. With all loaders
    // joined, one more pass must leave the table empty.
    pool.dropDeadEntries();
    EXPECT_EQ (pool.getNumEntries(), 0);
}

TEST (ModulatorSamplerSoundPoolConcurrency, TheMemoryFigureIsReadWhileSoundsChangeTheirPreload)
{
    testing::PoolsTestProject p;
    auto& pool = *p.handler.getPoolCollection().getSamplePool();
    const auto file = p.getFile (FileHandlerBase::Samples, "preloading.wav");
    testing::writeWavFile (file, 2, 16384, 44100.0);

    juce::ValueTree tree ("sample");
    tree.setProperty (SampleIds::FileName, file.getFullPathName(), nullptr);
    auto sound = pool.loadMicPosition (tree, tree, nullptr);     // held here, so it counts

    std::atomic<bool> done { false };

    std::thread loader ([&]
    {
        // The size switches between 2048 and 8192 samples, so the buffer changes again and again
        // while the other thread asks for its size.
        for (int i = 0; i < 200; ++i)
            sound->setPreloadSize (i % 2 == 0 ? 2048 : 8192, true);

        done = true;
    });

    juce::int64 largest = 0;

    // Keeping the largest figure means that a single reading above the limit is enough to fail the
    // test.
    while (! done.load())
        largest = juce::jmax (largest, pool.getPreloadMemory());

    loader.join();
    // The limit is the larger preload in full: 2 channels * 8192 samples * 4 bytes = 65536 bytes.
    EXPECT_LE (largest, (juce::int64) (2 * 8192 * sizeof (float)));
    // The loader has finished, so both figures are stable. Its last round, i = 199, asked for
    // 8192.
    EXPECT_EQ (pool.getPreloadMemory(), (juce::int64) sound->getActualPreloadSize());
}

} // namespace orvo
