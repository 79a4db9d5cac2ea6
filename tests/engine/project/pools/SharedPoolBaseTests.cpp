/*
 * Checks the pool base class through its concrete pools, mostly the MIDI, image and audio ones of
 * a temporary project. Tests write a file, load it by reference with a chosen mode, and look at
 * the handle, the pool's list and the notifications. A handle keeps its entry alive; a strong load
 * makes the pool hold it too, and the shared cache, once switched on, holds it for as long as a
 * pool of that type exists. Notifications arrive through the message loop unless sent
 * synchronously. The threaded tests load, reload and release the same entries at once and check
 * results after joining.
 */
#include "engine/project/pools/ModulatorSamplerSoundPool.h"
#include "engine/project/pools/PoolCollection.h"
#include "tests/engine/project/support/PoolsTestSupport.h"
#include "tests/engine/sampler/support/CodecFileFixtures.h"
#include "tests/support/MessageLoop.h"

#include <thread>

namespace orvo
{
using testing::PoolsTestProject;

namespace
{
    // Keeps notifications as text in order of arrival, so one comparison checks their kind,
    // number, order and reference.
    struct RecordingListener  : public PoolBase::Listener
    {
        void poolWasChanged() override                             { events.add ("changed"); }
        void poolEntryAdded() override                             { events.add ("added"); }
        void poolEntryRemoved (PooledFileReference r) override     { events.add ("removed " + r.getReferenceString()); }
        void poolEntryReloaded (PooledFileReference r) override    { events.add ("reloaded " + r.getReferenceString()); }

        juce::StringArray events;
    };

    // Each test gets its own project. Files are written below its folders and loaded through ref,
    // which names them relative to the folder of the given type.
    struct PoolFixture  : public ::testing::Test
    {
        PooledFileReference ref (FileHandlerBase::SubDirectories type, const juce::String& name)
        {
            return PooledFileReference (&p.handler, "{PROJECT_FOLDER}" + name, type);
        }

        MidiFilePool& midiPool()          { return p.handler.getPoolCollection().getMidiFilePool(); }
        AudioSampleBufferPool& audioPool() { return p.handler.getPoolCollection().getAudioSampleBufferPool(); }
        ImagePool& imagePool()             { return p.handler.getPoolCollection().getImagePool(); }
        SampleMapPool& sampleMapPool()     { return p.handler.getPoolCollection().getSampleMapPool(); }

        PoolsTestProject p;
    };
}

TEST_F (PoolFixture, LoadModeZeroReturnsTheCachedEntryAndModeThreeReadsItAgain)
{
    const auto file = p.getFile (FileHandlerBase::MidiFiles, "song.mid");
    testing::writeMidiFile (file, 1);
    const auto r = ref (FileHandlerBase::MidiFiles, "song.mid");

    auto first = midiPool().loadFromReference (r, MidiFilePool::LoadAndCacheStrong);
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getData()->getTrack (0)->getNumEvents(), 3); // two notes and the end of track

    testing::writeMidiFile (file, 3);

    // A weak load of an entry the pool already holds strongly returns that entry, and the changed
    // file on disk goes unnoticed.
    auto cached = midiPool().loadFromReference (r, MidiFilePool::LoadAndCacheWeak);
    EXPECT_EQ (cached.get(), first.get());
    EXPECT_EQ (cached.getData()->getTrack (0)->getNumEvents(), 3);

    RecordingListener l;
    midiPool().addListener (&l);

    auto reloaded = midiPool().loadFromReference (r, MidiFilePool::ForceReloadStrong);
    // A reload keeps the entry and exchanges its content, so a handle taken earlier sees the 7
    // events (2 x 3 + 1) without being loaded again.
    EXPECT_EQ (reloaded.get(), first.get());
    EXPECT_EQ (first.getData()->getTrack (0)->getNumEvents(), 7);

    // The reload message arrives later through the message loop, so the test waits for it and
    // doesn't check at once.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return l.events.contains ("reloaded {PROJECT_FOLDER}song.mid"); }));
    midiPool().removeListener (&l);
}

TEST_F (PoolFixture, AMissingSourceGivesAnEmptyHandleAndAConsoleLine)
{
    auto h = midiPool().loadFromReference (ref (FileHandlerBase::MidiFiles, "nothing.mid"), MidiFilePool::LoadAndCacheStrong);

    EXPECT_FALSE (h.isValid());
    EXPECT_EQ (h.getData(), nullptr);
    EXPECT_EQ (midiPool().getNumLoadedFiles(), 0);
    EXPECT_TRUE (p.takeConsoleLines().contains ("{PROJECT_FOLDER}nothing.mid wasn't found."));
}

TEST_F (PoolFixture, UnreadableSampleMapThrowsAResultWhileOtherPoolsGiveAnEmptyHandle)
{
    p.getFile (FileHandlerBase::SampleMaps, "broken.xml").replaceWithText ("<not xml");
    p.getFile (FileHandlerBase::Images, "broken.png").replaceWithText ("not a png");

    // Callers that load sample maps have to be ready for a thrown juce::Result. The image pool
    // reports the same kind of failure with an empty handle and a console line.
    EXPECT_THROW (sampleMapPool().loadFromReference (ref (FileHandlerBase::SampleMaps, "broken.xml")), juce::Result);

    EXPECT_FALSE (imagePool().loadFromReference (ref (FileHandlerBase::Images, "broken.png")).isValid());
    EXPECT_TRUE (p.takeConsoleLines().contains ("{PROJECT_FOLDER}broken.png couldn't be read."));
}

TEST_F (PoolFixture, WeakEntriesLiveAsLongAsAHandleAndStrongOnesAsLongAsThePool)
{
    testing::writePngFile (p.getFile (FileHandlerBase::Images, "weak.png"), 4, 4);
    testing::writePngFile (p.getFile (FileHandlerBase::Images, "strong.png"), 4, 4);

    const auto weakRef = ref (FileHandlerBase::Images, "weak.png");
    const auto strongRef = ref (FileHandlerBase::Images, "strong.png");

    {
        auto h = imagePool().loadFromReference (weakRef, ImagePool::LoadAndCacheWeak);
        ASSERT_TRUE (h.isValid());
        // Weakly loaded entries aren't counted, even while a handle keeps them alive.
        EXPECT_EQ (imagePool().getNumLoadedFiles(), 0);
    }

    // The weak entry died with its only handle, so the next load reads the file again.
    imagePool().loadFromReference (strongRef, ImagePool::LoadAndCacheStrong);
    EXPECT_EQ (imagePool().getIdList(), juce::StringArray ("{PROJECT_FOLDER}strong.png"));

    auto weakHandle = imagePool().getWeakReferenceToItem (strongRef);
    EXPECT_FALSE (weakHandle.isStrongHandle());
    ASSERT_TRUE (weakHandle.isValid());
    EXPECT_EQ (weakHandle.getData()->getWidth(), 4);

    // The default mode finds the cached entry, and the handle it returns holds that entry in its
    // own right.
    auto strongHandle = imagePool().loadFromReference (strongRef);
    // Takes away the pool's hold and leaves this handle's. The count drops to 0 while the image
    // lives on.
    strongHandle.clearStrongReference();
    EXPECT_EQ (imagePool().getNumLoadedFiles(), 0);
    EXPECT_TRUE (weakHandle.isValid()); // the strong handle still holds it

    strongHandle = {};
    EXPECT_FALSE (weakHandle.isValid());
    EXPECT_EQ (weakHandle.getData(), nullptr);
    // A handle whose entry is gone answers with empty text, so callers need no check before
    // asking.
    EXPECT_TRUE (weakHandle.getTextData().isEmpty());

    // Looking for a weak reference doesn't load anything, so an id the pool doesn't know gives an
    // empty handle.
    EXPECT_FALSE (imagePool().getWeakReferenceToItem (ref (FileHandlerBase::Images, "unknown.png")).isValid());
}

TEST_F (PoolFixture, AStrongHandleKeepsItsEntryAfterThePoolIsCleared)
{
    testing::writePngFile (p.getFile (FileHandlerBase::Images, "a.png"), 3, 2);
    auto h = imagePool().loadFromReference (ref (FileHandlerBase::Images, "a.png"), ImagePool::LoadAndCacheStrong);

    // Clearing drops the pool's own references. Handles given out earlier remain usable.
    imagePool().clearData();

    EXPECT_EQ (imagePool().getNumLoadedFiles(), 0);
    ASSERT_TRUE (h.isValid());
    EXPECT_EQ (h.getData()->getHeight(), 2);
}

TEST_F (PoolFixture, EntriesOutsideTheRangeGiveEmptyAnswers)
{
    testing::writeMidiFile (p.getFile (FileHandlerBase::MidiFiles, "a.mid"), 1);
    midiPool().loadFromReference (ref (FileHandlerBase::MidiFiles, "a.mid"), MidiFilePool::LoadAndCacheStrong);

    // With one entry loaded, index 0 is the sole valid one. These are the values just below and
    // just past it.
    for (auto index : { -1, 1 })
    {
        const auto r = midiPool().getReferenceForLoadedFile (index);
        EXPECT_EQ (r.getMode(), PooledFileReference::Invalid);
        EXPECT_TRUE (r.getReferenceString().isEmpty());
        EXPECT_EQ (r.getFile(), juce::File());
        EXPECT_TRUE (midiPool().getTextDataForId (index).isEmpty());
    }

    EXPECT_EQ (midiPool().getReferenceForLoadedFile (0).getReferenceString(), "{PROJECT_FOLDER}a.mid");
}

TEST_F (PoolFixture, AudioEntryTextsStatisticsAndMetadata)
{
    testing::writeWavFile (p.getFile (FileHandlerBase::AudioFiles, "loop.wav"), 2, 1024, 48000.0);
    const auto r = ref (FileHandlerBase::AudioFiles, "loop.wav");

    auto h = audioPool().loadFromReference (r, AudioSampleBufferPool::LoadAndCacheStrong);
    ASSERT_TRUE (h.isValid());
    EXPECT_EQ (h.getData()->getNumChannels(), 2);
    EXPECT_NEAR (h.getData()->getSample (1, 100), 0.5f, 1.0e-4f);
    // The sample rate isn't part of the buffer, so it travels in the entry's additional data.
    EXPECT_EQ ((double) audioPool().getAdditionalData (r)["SampleRate"], 48000.0);

    // 2 x 1024 x 4 bytes; held by the pool and by the handle.
    EXPECT_EQ (audioPool().getCellTexts (0).joinIntoString ("|"), "{PROJECT_FOLDER}loop.wav|8.0 kB|2");
    // 2 x 1024 x 4 = 8192 bytes, which is 8.0 kB when divided by 1024 and about 0.008 MB, shown
    // rounded to 0.01.
    EXPECT_EQ (audioPool().getStatistics(), "Size: 1 (0.01 MB)");
    EXPECT_EQ (audioPool().getFileTypeName(), "AudioFiles/");
    EXPECT_EQ (audioPool().getId(), juce::Identifier ("AudioFilePool"));
}

TEST_F (PoolFixture, AudioEntriesReadTheSampleCodecsFilesToo)
{
    const auto source = codec_fixtures::makeExactSignal (2, 4096);
    codec_fixtures::writeCodecFile (p.getFile (FileHandlerBase::AudioFiles, "coded.pemra"), source, false, 48000.0);

    auto h = audioPool().loadFromReference (ref (FileHandlerBase::AudioFiles, "coded.pemra"), AudioSampleBufferPool::LoadAndCacheStrong);
    ASSERT_TRUE (h.isValid());
    ASSERT_EQ (h.getData()->getNumChannels(), 2);
    // The decoded buffer may be longer than the source, so only a minimum length is required.
    ASSERT_GE (h.getData()->getNumSamples(), 4096);

    // Values are compared as 16-bit integers, at the start, in the middle and at the last source
    // sample, 4095.
    for (int c = 0; c < 2; ++c)
        for (int i : { 0, 1, 1000, 4095 })
            EXPECT_EQ (codec_fixtures::toInt16 (h.getData()->getSample (c, i)), codec_fixtures::toInt16 (source.getSample (c, i))) << c << " " << i;

    EXPECT_EQ ((double) audioPool().getAdditionalData (h.getReference())["SampleRate"], 48000.0);
}

TEST_F (PoolFixture, LoadingTheProjectFolderReplacesTheEntriesAndNotifiesOnce)
{
    testing::writeMidiFile (p.getFile (FileHandlerBase::MidiFiles, "b.mid"), 1);
    testing::writeMidiFile (p.getFile (FileHandlerBase::MidiFiles, "sub/a.mid"), 1);
    p.getFile (FileHandlerBase::MidiFiles, "notes.txt").replaceWithText ("not a MIDI file");

    testing::writeMidiFile (p.root.getChildFile ("elsewhere.mid"), 1);
    // This entry lies outside the MidiFiles folder. Loading the folder must drop it, which the id
    // list below shows.
    midiPool().loadFromReference (PooledFileReference (&p.handler, p.root.getChildFile ("elsewhere.mid").getFullPathName(), FileHandlerBase::MidiFiles),
                                  MidiFilePool::LoadAndCacheStrong);

    RecordingListener l;
    midiPool().addListener (&l);
    // Lets the message of the load above arrive and then discards it, so that only messages of the
    // folder load are recorded.
    testing::runMessageLoopFor (50);
    l.events.clear();

    midiPool().loadAllFilesFromProjectFolder();

    // The file in the sub folder keeps its relative path in its id, and notes.txt is left out
    // because it isn't a MIDI file.
    EXPECT_EQ (midiPool().getIdList(), juce::StringArray ({ "{PROJECT_FOLDER}b.mid", "{PROJECT_FOLDER}sub/a.mid" }));
    EXPECT_TRUE (midiPool().areAllFilesLoaded());

    testing::runMessageLoopFor (100);
    // One message for the whole folder and no "added" for each file, so a listener refreshes once
    // however many files there are.
    EXPECT_EQ (l.events, juce::StringArray ("changed"));

    midiPool().clearData();
    // Clearing the entries also takes back the mark that the folder has been loaded.
    EXPECT_FALSE (midiPool().areAllFilesLoaded());
    midiPool().removeListener (&l);
}

TEST_F (PoolFixture, ListenersAreAddedOnceAndRemovedCompletely)
{
    RecordingListener a, b;
    midiPool().addListener (&a);
    // The second call for the same listener has no effect, otherwise the single message below
    // would be recorded twice.
    midiPool().addListener (&a);
    midiPool().addListener (&b);
    midiPool().removeListener (nullptr);

    // Sent synchronously, so the result can be checked right away without running the message
    // loop. The file doesn't exist; only the reference is passed on.
    midiPool().sendPoolChangeMessage (PoolBase::Removed, PoolBase::Dispatch::sync, ref (FileHandlerBase::MidiFiles, "x.mid"));
    EXPECT_EQ (a.events, juce::StringArray ("removed {PROJECT_FOLDER}x.mid"));
    EXPECT_EQ (b.events.size(), 1);

    midiPool().removeListener (&a);
    midiPool().sendPoolChangeMessage (PoolBase::Changed, PoolBase::Dispatch::sync);
    EXPECT_EQ (a.events.size(), 1);
    EXPECT_EQ (b.events.size(), 2);

    {
        // Destroyed without being removed. The pool must notice that it is gone and still reach
        // the listener b, whose count rises to 3.
        RecordingListener gone;
        midiPool().addListener (&gone);
    }

    midiPool().sendPoolChangeMessage (PoolBase::Changed, PoolBase::Dispatch::sync);
    EXPECT_EQ (b.events.size(), 3);
    midiPool().removeListener (&b);
}

TEST_F (PoolFixture, NotificationsWaitForTheOutermostDelayer)
{
    RecordingListener l;
    midiPool().addListener (&l);

    {
        PoolBase::ScopedNotificationDelayer outer (midiPool(), PoolBase::Changed);

        {
            PoolBase::ScopedNotificationDelayer inner (midiPool(), PoolBase::Changed);
            // Even a synchronous message is held back while a delayer is active.
            midiPool().sendPoolChangeMessage (PoolBase::Added, PoolBase::Dispatch::sync);
        }

        // The end of the inner delayer must not lift the delay, because the outer one is still
        // there.
        EXPECT_TRUE (midiPool().isNotificationDelayed());
    }

    EXPECT_FALSE (midiPool().isNotificationDelayed());
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return l.events.size() == 1; }));
    // The held "added" isn't delivered afterwards. What arrives is the type given to the delayers.
    EXPECT_EQ (l.events, juce::StringArray ("changed"));
    midiPool().removeListener (&l);
}

TEST_F (PoolFixture, PoolCollectionServesEveryPoolAtItsTypePlusSeven)
{
    auto& c = p.handler.getPoolCollection();

    EXPECT_EQ (c.getPoolBase (FileHandlerBase::AudioFiles), &c.getAudioSampleBufferPool());
    EXPECT_EQ (c.getPoolBase (FileHandlerBase::Images), &c.getImagePool());
    EXPECT_EQ (c.getPoolBase (FileHandlerBase::SampleMaps), &c.getSampleMapPool());
    EXPECT_EQ (c.getPoolBase (FileHandlerBase::MidiFiles), &c.getMidiFilePool());
    EXPECT_EQ (c.getPoolBase (FileHandlerBase::AdditionalSourceCode), &c.getAdditionalDataPool());
    ASSERT_NE (c.getSamplePool(), nullptr);
    // The sample pool is converted to its PoolBase part first, so that both sides are pointers to
    // the same base.
    EXPECT_EQ (c.getPoolBase (FileHandlerBase::Samples), static_cast<PoolBase*> (c.getSamplePool()));
    // A folder type without a pool gives null, so callers that pass arbitrary types have to check.
    EXPECT_EQ (c.getPoolBase (FileHandlerBase::Scripts), nullptr);

    // The order has to match the first four values of SubDirectories, because the loop casts 0 to
    // 3 to that type.
    const juce::Identifier ids[] = { "AudioFilePool", "ImagePool", "SampleMapPool", "MidiFilePool" };

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (c.getPoolBase ((FileHandlerBase::SubDirectories) i)->getId(), ids[i]);
}

TEST_F (PoolFixture, ClearingTheCollectionEmptiesTheAdditionalDataPoolToo)
{
    auto& c = p.handler.getPoolCollection();
    ASSERT_TRUE (p.getFile (FileHandlerBase::AdditionalSourceCode, "data.json").replaceWithText ("{}"));
    testing::writeMidiFile (p.getFile (FileHandlerBase::MidiFiles, "a.mid"), 1);

    // Loaded through the pool itself, so there is an entry that clear() has to remove.
    c.getAdditionalDataPool().loadAllFilesFromProjectFolder();
    c.getMidiFilePool().loadAllFilesFromProjectFolder();
    ASSERT_EQ (c.getAdditionalDataPool().getNumLoadedFiles(), 1);

    c.clear();
    EXPECT_EQ (c.getAdditionalDataPool().getNumLoadedFiles(), 0);
    EXPECT_EQ (c.getMidiFilePool().getNumLoadedFiles(), 0);
}

TEST_F (PoolFixture, TheAudioPoolReadsThroughFormatsOfItsOwnWithWavAsTheDefault)
{
    auto* formats = audioPool().getFormatManager();
    ASSERT_NE (formats, nullptr);

    ASSERT_NE (formats->getDefaultFormat(), nullptr);
    // Compared by name, because the manager holds its own format object and not the temporary made
    // here.
    EXPECT_EQ (formats->getDefaultFormat()->getFormatName(), juce::WavAudioFormat().getFormatName());

    juce::StringArray names;

    for (auto* f : *formats)
        names.add (f->getFormatName());

    // The codec comes last in the list. A missing name would give -1, which can't equal size - 1
    // here because a default format exists, so this also shows that it is registered.
    EXPECT_EQ (names.indexOf ("PEMRA"), names.size() - 1) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains (juce::AiffAudioFormat().getFormatName()));
    EXPECT_TRUE (names.contains (juce::FlacAudioFormat().getFormatName()));
    EXPECT_NE (formats->findFormatForFileExtension (".pemra"), nullptr);

    // Each audio pool has its own; the other pools read no audio.
    PoolsTestProject other;
    // Both projects are alive at this point, so different addresses really mean two managers.
    EXPECT_NE (other.handler.getPoolCollection().getAudioSampleBufferPool().getFormatManager(), formats);
    EXPECT_EQ (midiPool().getFormatManager(), nullptr);
    EXPECT_EQ (p.handler.getPoolCollection().getAdditionalDataPool().getFormatManager(), nullptr);

    // Both a WAV file and one of the sample codec load through it.
    testing::writeWavFile (p.getFile (FileHandlerBase::AudioFiles, "plain.wav"), 1, 256, 44100.0);
    codec_fixtures::writeCodecFile (p.getFile (FileHandlerBase::AudioFiles, "coded.pemra"), codec_fixtures::makeExactSignal (1, 1024), false, 44100.0);

    for (auto name : { "plain.wav", "coded.pemra" })
        EXPECT_TRUE (audioPool().loadFromReference (ref (FileHandlerBase::AudioFiles, name)).isValid()) << name;
}

} // namespace orvo

namespace orvo
{

TEST (SharedPoolConcurrency, ThreadsLoadingOneReferenceShareOneEntry)
{
    testing::PoolsTestProject p;
    testing::writeMidiFile (p.getFile (FileHandlerBase::MidiFiles, "shared.mid"), 4);

    auto& pool = p.handler.getPoolCollection().getMidiFilePool();
    // The bare name normalises to the project form, so all threads ask for the same id.
    const PooledFileReference r (&p.handler, "shared.mid", FileHandlerBase::MidiFiles);

    constexpr int numThreads = 4;
    constexpr int numLoads = 50;
    std::vector<std::thread> threads;
    // Each thread appends to its own vector, so no lock is needed. Keeping the handles also stops
    // the entry from being freed and made anew during the run.
    std::array<std::vector<MidiFilePool::PoolEntryHandle>, numThreads> handles;

    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back ([&, t]
        {
            for (int i = 0; i < numLoads; ++i)
            {
                // The first load of every thread, i = 0, is a strong one, so the pool soon holds
                // the entry and later weak loads find it there.
                const auto mode = (i % 3 == 0) ? MidiFilePool::LoadAndCacheStrong : MidiFilePool::LoadAndCacheWeak;
                handles[(size_t) t].push_back (pool.loadFromReference (r, mode));
                // The text isn't used. The call reads the entry list while other threads load.
                pool.getTextDataForId (0);
            }
        });
    }

    // The handle lists may be read only after all threads have finished.
    for (auto& t : threads)
        t.join();

    auto* first = handles[0].front().get();
    ASSERT_NE (first, nullptr);

    for (const auto& list : handles)
        for (const auto& h : list)
            EXPECT_EQ (h.get(), first);

    // 4 x 50 = 200 loads must have left exactly one entry in the list.
    EXPECT_EQ (pool.getNumLoadedFiles(), 1);
}

TEST (SharedPoolConcurrency, AWeakEntryReleasedOnOneThreadIsNeverHandedOutByAnother)
{
    testing::PoolsTestProject p;
    testing::writeMidiFile (p.getFile (FileHandlerBase::MidiFiles, "weak.mid"), 1);

    auto& pool = p.handler.getPoolCollection().getMidiFilePool();
    const PooledFileReference r (&p.handler, "weak.mid", FileHandlerBase::MidiFiles);

    // Every thread takes the only handle of the weak entry and lets it go at once, so the last
    // holder often lets go while another thread finds the entry in the pool.
    std::vector<std::thread> threads;
    // Threads count their failures here and the main thread asserts once at the end.
    std::atomic<int> numInvalid { 0 };

    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back ([&]
        {
            for (int i = 0; i < 300; ++i)
            {
                auto h = pool.loadFromReference (r, MidiFilePool::LoadAndCacheWeak);

                // An entry handed out while it was being destroyed would show up as null data or
                // as a wrong number of tracks. The handle h keeps the data alive between the two
                // tests.
                if (h.getData() == nullptr || h.getData()->getNumTracks() != 1)
                    ++numInvalid;
            }
        });
    }

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (numInvalid.load(), 0);
}

} // namespace orvo

namespace orvo
{

TEST (PoolHelpers, MissingImageIsAPlaceholderOfTheAskedSize)
{
    const auto img = PoolHelpers::createMissingImage (120, 40);

    EXPECT_EQ (img.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (img.getBounds(), juce::Rectangle<int> (0, 0, 120, 40));
    // A point near the corner, away from the text, shows that the background itself is drawn.
    EXPECT_GT (img.getPixelAt (2, 2).getAlpha(), 0);

    // The text leaves white pixels in the middle of the grey.
    bool hasText = false;

    // Scans the row at half the height, 20 of 40, across the middle of the image and stops at the
    // first bright pixel. Where exactly the text falls depends on the font, so no fixed pixel is
    // tested.
    for (int x = 30; x < 90 && ! hasText; ++x)
        hasText = img.getPixelAt (x, 20).getBrightness() > 0.9f;

    EXPECT_TRUE (hasText);
}

} // namespace orvo

namespace orvo
{

TEST_F (PoolFixture, PoolsOfOneTypeShareOneCacheThatLivesUntilTheLastOfThemGoes)
{
    // Held by pointer so that one of the two pools can go away before the test ends.
    auto second = std::make_unique<PoolsTestProject>();
    auto& secondPool = second->handler.getPoolCollection().getMidiFilePool();

    EXPECT_EQ (&midiPool().getSharedCache(), &secondPool.getSharedCache());
    EXPECT_NE (static_cast<const void*> (&midiPool().getSharedCache()),
               static_cast<const void*> (&audioPool().getSharedCache()));

    testing::writeMidiFile (p.getFile (FileHandlerBase::MidiFiles, "shared.mid"), 2);
    const auto r = ref (FileHandlerBase::MidiFiles, "shared.mid");

    // Off by default: nothing joins the cache.
    midiPool().loadFromReference (r, MidiFilePool::LoadAndCacheStrong);
    EXPECT_EQ (midiPool().getSharedCache().getNumEntries(), 0);
    // Drops the strong entry from the pool's own list before the cache is switched on, so the next
    // load starts afresh.
    midiPool().clearData();

    midiPool().setUseSharedCache (true);
    secondPool.setUseSharedCache (true);

    // Loaded weakly, so the pool takes no hold of its own and the later checks concern the cache
    // alone.
    auto loaded = midiPool().loadFromReference (r, MidiFilePool::LoadAndCacheWeak);
    ASSERT_TRUE (loaded.isValid());
    EXPECT_EQ (midiPool().getSharedCache().getNumEntries(), 1);

    // The second project has no such file: it gets the entry the first pool read.
    auto found = secondPool.loadFromReference (PooledFileReference (&second->handler, "{PROJECT_FOLDER}shared.mid",
                                                                    FileHandlerBase::MidiFiles),
                                               MidiFilePool::LoadAndCacheWeak);
    // Only the text of the reference has to match. It was built with another project's handler,
    // and that project lacks the file.
    EXPECT_EQ (found.get(), loaded.get());

    // The cache keeps a weak entry alive while any pool of the type exists.
    const juce::WeakReference<MidiFilePool::EntryType> weak (loaded.get());
    loaded = {};
    found = {};
    midiPool().clearData();
    // The second project's pool goes, but the fixture's pool remains, so the cache must stay and
    // keep its one entry.
    second.reset();
    EXPECT_NE (weak.get(), nullptr);
    EXPECT_EQ (midiPool().getSharedCache().getNumEntries(), 1);
}

// A plain TEST and not one on PoolFixture, because the fixture's project would keep another MIDI
// pool alive and with it the cache.
TEST (SharedPoolBase, TheLastPoolOfATypeReleasesTheEntriesOfTheCache)
{
    // Declared outside the block so that it outlives the project. At the closing brace the handle
    // goes first and then the project with the last pool, after which nothing holds the entry.
    juce::WeakReference<MidiFilePool::EntryType> weak;

    {
        PoolsTestProject p;
        auto& pool = p.handler.getPoolCollection().getMidiFilePool();
        pool.setUseSharedCache (true);

        testing::writeMidiFile (p.getFile (FileHandlerBase::MidiFiles, "last.mid"), 1);
        auto h = pool.loadFromReference (PooledFileReference (&p.handler, "{PROJECT_FOLDER}last.mid", FileHandlerBase::MidiFiles),
                                         MidiFilePool::LoadAndCacheWeak);
        ASSERT_TRUE (h.isValid());
        weak = h.get();
    }

    EXPECT_EQ (weak.get(), nullptr);
}

TEST_F (PoolFixture, AFolderLoadReadsTheProjectsFilesRatherThanWhatTheCacheHolds)
{
    auto other = std::make_unique<PoolsTestProject>();
    auto& otherPool = other->handler.getPoolCollection().getMidiFilePool();
    otherPool.setUseSharedCache (true);
    midiPool().setUseSharedCache (true);

    testing::writeMidiFile (other->getFile (FileHandlerBase::MidiFiles, "song.mid"), 1);
    // Puts an entry with the same reference text into the cache, made from another project's file
    // with one note.
    auto cached = otherPool.loadFromReference (PooledFileReference (&other->handler, "{PROJECT_FOLDER}song.mid",
                                                                    FileHandlerBase::MidiFiles),
                                               MidiFilePool::LoadAndCacheStrong);
    ASSERT_TRUE (cached.isValid());

    testing::writeMidiFile (p.getFile (FileHandlerBase::MidiFiles, "song.mid"), 3);
    // A single load could be answered from the cache, but a folder load must read this project's
    // own file, which has three notes.
    midiPool().loadAllFilesFromProjectFolder();

    auto own = midiPool().loadFromReference (ref (FileHandlerBase::MidiFiles, "song.mid"), MidiFilePool::LoadAndCacheWeak);
    ASSERT_TRUE (own.isValid());
    EXPECT_NE (own.get(), cached.get());
    // 2 x 3 + 1 = 7 events identify this project's file; the cached one has 3.
    EXPECT_EQ (own.getData()->getTrack (0)->getNumEvents(), 7);
    // The folder load must leave the setting as it was.
    EXPECT_TRUE (midiPool().isUsingSharedCache());
}

} // namespace orvo

namespace orvo
{

TEST (SharedPoolConcurrency, PoolsComeAndGoWhileOtherPoolsLoadThroughTheSharedCache)
{
    testing::PoolsTestProject kept, reader;
    auto& keptPool = kept.handler.getPoolCollection().getMidiFilePool();
    auto& readerPool = reader.handler.getPoolCollection().getMidiFilePool();
    keptPool.setUseSharedCache (true);
    readerPool.setUseSharedCache (true);

    testing::writeMidiFile (kept.getFile (FileHandlerBase::MidiFiles, "cached.mid"), 2);
    const PooledFileReference keptRef (&kept.handler, "{PROJECT_FOLDER}cached.mid", FileHandlerBase::MidiFiles);
    // The same text as keptRef but resolved by another project, so both lead to one cache entry.
    const PooledFileReference readerRef (&reader.handler, "{PROJECT_FOLDER}cached.mid", FileHandlerBase::MidiFiles);

    // The reader's project has no such file: it finds it only through the cache.
    ASSERT_TRUE (keptPool.loadFromReference (keptRef, MidiFilePool::LoadAndCacheWeak).isValid());

    std::atomic<int> numInvalid { 0 };
    std::atomic<bool> loadersDone { false };
    std::vector<std::thread> loaders;

    // Alternates weak and strong loads 200 times. The three loader threads make 600 loads in all
    // while pools attach and detach.
    const auto loadRepeatedly = [&] (MidiFilePool& pool, const PooledFileReference& r)
    {
        for (int i = 0; i < 200; ++i)
        {
            auto h = pool.loadFromReference (r, (i % 2) == 0 ? MidiFilePool::LoadAndCacheWeak
                                                              : MidiFilePool::LoadAndCacheStrong);

            if (h.getData() == nullptr || h.getData()->getNumTracks() != 1)
                ++numInvalid;

            // Only takes part in the traffic on the cache; the number isn't used.
            pool.getSharedCache().getNumEntries();
        }
    };

    loaders.emplace_back ([&] { loadRepeatedly (keptPool, keptRef); });
    loaders.emplace_back ([&] { loadRepeatedly (readerPool, readerRef); });
    loaders.emplace_back ([&] { loadRepeatedly (readerPool, readerRef); });

    // Projects are made and dropped where the controller lives; their pools attach to the
    // cache and release it meanwhile.
    std::thread watcher ([&]
    {
        // Joining happens on a thread of its own, so the main thread stays free to create projects
        // until the loaders are done.
        for (auto& t : loaders)
            t.join();

        loadersDone.store (true);
    });

    while (! loadersDone.load())
    {
        // Lives for one pass of the loop, so each pass attaches a pool to the cache and releases
        // it again. The cache must survive that because keptPool and readerPool still use it.
        testing::PoolsTestProject passing;
        passing.handler.getPoolCollection().getMidiFilePool().setUseSharedCache (true);
    }

    watcher.join();

    EXPECT_EQ (numInvalid.load(), 0);
    EXPECT_EQ (&keptPool.getSharedCache(), &readerPool.getSharedCache());
    // The pools that hold the cache are still alive, so the entry loaded at the start must be
    // there.
    EXPECT_GE (keptPool.getSharedCache().getNumEntries(), 1);
}

} // namespace orvo

namespace orvo
{

TEST (AdditionalDataPoolConcurrency, TextsAndAudioLoadReloadAndClearOnManyThreadsOfTwoProjects)
{
    std::array<std::unique_ptr<testing::PoolsTestProject>, 2> projects;
    // Both projects get the same texts under the same names. Through the shared cache a thread may
    // receive the other project's entry, and the content check holds either way.
    const juce::StringArray texts { "{ \"a\": 1 }", "second", "third text" };

    for (auto& p : projects)
    {
        p = std::make_unique<testing::PoolsTestProject>();

        for (int i = 0; i < texts.size(); ++i)
            ASSERT_TRUE (p->getFile (FileHandlerBase::AdditionalSourceCode, "t" + juce::String (i) + ".json").replaceWithText (texts[i]));

        testing::writeWavFile (p->getFile (FileHandlerBase::AudioFiles, "plain.wav"), 2, 512, 44100.0);
        codec_fixtures::writeCodecFile (p->getFile (FileHandlerBase::AudioFiles, "coded.pemra"), codec_fixtures::makeExactSignal (2, 1024), false, 44100.0);
        p->handler.getPoolCollection().getAdditionalDataPool().setUseSharedCache (true);
    }

    std::atomic<bool> wrongContent { false };
    std::vector<std::thread> threads;

    // Odd and even threads use different projects. Threads 0 to 3 load texts, 4 and 5 load audio,
    // so each project has two text threads and one audio thread.
    for (int t = 0; t < 6; ++t)
    {
        threads.emplace_back ([&, t]
        {
            auto& p = *projects[(size_t) (t % 2)];
            auto& c = p.handler.getPoolCollection();

            for (int i = 0; i < 40; ++i)
            {
                if (t < 4)
                {
                    // The offset by t makes threads start on different files: at i = 2, thread 0
                    // loads text 2 and thread 1 loads text 0.
                    const auto index = (i + t) % texts.size();
                    const PooledFileReference r (&p.handler, "t" + juce::String (index) + ".json", FileHandlerBase::AdditionalSourceCode);
                    // Goes through every load mode in turn, so cached loads and forced reloads of
                    // one entry meet on different threads.
                    const auto mode = (AdditionalDataPool::LoadMode) (i % AdditionalDataPool::numLoadModes);
                    const auto h = c.getAdditionalDataPool().loadFromReference (r, mode);

                    // Another thread may reload the entry: the text is read through a copy.
                    if (h.get() == nullptr)
                        wrongContent = true;
                    else if (const auto text = h.get()->data; *text.get() != texts[index])
                        wrongContent = true;
                }
                else
                {
                    const PooledFileReference r (&p.handler, (i % 2 == 0) ? "plain.wav" : "coded.pemra", FileHandlerBase::AudioFiles);
                    const auto h = c.getAudioSampleBufferPool().loadFromReference (r, (i % 3 == 0) ? AudioSampleBufferPool::ForceReloadWeak
                                                                                                   : AudioSampleBufferPool::LoadAndCacheStrong);

                    // The handle h has to keep the buffer alive even if the entry is dropped from
                    // the pool meanwhile.
                    if (h.getData() == nullptr || h.getData()->getNumChannels() != 2)
                        wrongContent = true;

                    // At i = 0, 10, 20 and 30 the whole collection is cleared, texts included,
                    // while the text threads of that project are loading.
                    if (i % 10 == 0)
                        c.clear();
                }

                // The results are ignored. Both calls walk over entries that other threads may be
                // adding, reloading or removing.
                c.getAdditionalDataPool().getStatistics();
                c.getAdditionalDataPool().getTextDataForId (0);
            }
        });
    }

    for (auto& t : threads)
        t.join();

    EXPECT_FALSE (wrongContent.load());
}

} // namespace orvo

namespace orvo
{
TEST (AdditionalDataPoolConcurrency, ACopyOfATextTakenWhileThePoolReloadsItHoldsTheOldOrTheNewText)
{
    testing::PoolsTestProject p;
    const auto file = p.getFile (FileHandlerBase::AdditionalSourceCode, "t.json");
    ASSERT_TRUE (file.replaceWithText ("first"));

    auto& pool = p.handler.getPoolCollection().getAdditionalDataPool();
    const PooledFileReference r (&p.handler, "t.json", FileHandlerBase::AdditionalSourceCode);
    // This handle holds the entry for the whole test, so the reader can use h while the pool
    // changes the content.
    const auto h = pool.loadFromReference (r, AdditionalDataPool::LoadAndCacheStrong);
    ASSERT_TRUE (h.isValid());

    std::atomic<bool> done { false }, wrongText { false };
    std::thread reader ([&]
    {
        while (! done)
        {
            // Both comparisons below have to see the same text object. Without the copy, a reload
            // between them could swap the object in the entry.
            const auto copy = h.get()->data;

            if (*copy.get() != "first" && *copy.get() != "second")
                wrongText = true;
        }
    });

    for (int i = 0; i < 100; ++i)
    {
        // Written and reloaded on the same thread, one after the other, so a reload doesn't meet a
        // half-written file.
        file.replaceWithText (i % 2 == 0 ? "second" : "first");
        pool.loadFromReference (r, AdditionalDataPool::ForceReloadStrong);
    }

    // Has to come before the join, since the reader loops until it sees this flag.
    done = true;
    reader.join();
    EXPECT_FALSE (wrongText.load());
}
}

namespace orvo
{

TEST (AdditionalDataPoolConcurrency, APoolMovesItsEntriesBetweenItsListsWhileAnotherPoolReleasesOneItAlsoListed)
{
    testing::PoolsTestProject a, b;
    auto& poolA = a.handler.getPoolCollection().getAdditionalDataPool();
    auto& poolB = b.handler.getPoolCollection().getAdditionalDataPool();

    // Each file contains its own name, so the final check can tell the two apart. Both projects
    // have both files.
    for (auto* p : { &a, &b })
        for (auto name : { "shared.json", "own.json" })
            ASSERT_TRUE (p->getFile (FileHandlerBase::AdditionalSourceCode, name).replaceWithText (name));

    poolA.setUseSharedCache (true);
    poolB.setUseSharedCache (true);

    const PooledFileReference sharedA (&a.handler, "shared.json", FileHandlerBase::AdditionalSourceCode);
    const PooledFileReference ownA (&a.handler, "own.json", FileHandlerBase::AdditionalSourceCode);
    const PooledFileReference sharedB (&b.handler, "shared.json", FileHandlerBase::AdditionalSourceCode);
    // Kept to the end, so the entry survives each time the pool gives up its strong hold on it.
    const auto own = poolA.loadFromReference (ownA, AdditionalDataPool::LoadAndCacheWeak);
    ASSERT_TRUE (own.isValid());

    std::atomic<bool> done { false };

    // Each reload in the second pool replaces the shared entry and releases the old one,
    // which the first pool's weak list may still name.
    std::thread releaser ([&]
    {
        for (int i = 0; i < 300; ++i)
            poolB.loadFromReference (sharedB, AdditionalDataPool::ForceReloadStrong);

        done = true;
    });

    while (! done)
    {
        // Lists the shared entry weakly in the first pool again and again, so that its list often
        // names an entry the other thread is about to release.
        poolA.loadFromReference (sharedA, AdditionalDataPool::LoadAndCacheWeak);

        // The strong load moves the entry to the strong list and the release moves it back. The
        // temporary handle is gone before the body runs, so the bare pointer relies on the handle
        // kept in own.
        if (auto* e = poolA.loadFromReference (ownA, AdditionalDataPool::LoadAndCacheStrong).get())
            poolA.releaseStrongReference (e);
    }

    releaser.join();
    // After all the moves the first pool must still find its own text under its own name.
    EXPECT_EQ (*poolA.loadFromReference (ownA).getData(), "own.json");
}

} // namespace orvo
