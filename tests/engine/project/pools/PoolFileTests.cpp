/*
 * Checks that pool data survives the trip out of one project and into another, and that bad input
 * is turned away. The round-trip tests fill a source project's pools, let each data provider write
 * them to a file or memory block, then restore that into a second project and load through
 * references. The tests on stored data and bad names use the helpers below, which read or build
 * the outer container directly with a dictionary-free compressor. Each test creates its own
 * projects, so no state passes between tests.
 */
#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/project/pools/PoolCollection.h"
#include "tests/engine/project/support/PoolsTestSupport.h"

namespace orvo
{
using testing::PoolsTestProject;

namespace
{
    // Neither the load nor the expand result is checked here, so callers must assert on the
    // returned tree before using its children.
    juce::ValueTree readPoolTree (const juce::File& f)
    {
        juce::MemoryBlock mb;
        f.loadFileAsData (mb);

        juce::ValueTree tree;
        zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor (2, 19);
        compressor.expand (mb, tree);
        return tree;
    }

    // Counterpart of readPoolTree for hand-made trees. It uses EXPECT_TRUE because GoogleTest's
    // fatal ASSERT macros can't be used in a function that returns a value.
    juce::MemoryBlock makePoolData (const juce::ValueTree& tree)
    {
        juce::MemoryBlock mb;
        zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor (2, 19);
        EXPECT_TRUE (compressor.compress (tree, mb).wasOk());
        return mb;
    }

    // The data goes in as given, without compression. Tests pass the plain bytes "abc" and still
    // expect the restore to accept the entry, so they rely on restoring not to decode the payload.
    juce::ValueTree makeEntry (const juce::String& id, const juce::MemoryBlock& data)
    {
        juce::ValueTree e ("Entry");
        e.setProperty ("ID", id, nullptr);
        e.setProperty ("Data", data, nullptr);
        return e;
    }
}

TEST (PoolFile, EntriesWrittenByOneProjectLoadAsEmbeddedEntriesInAnother)
{
    PoolsTestProject source;
    testing::writePngFile (source.getFile (FileHandlerBase::Images, "ui/knob.png"), 8, 6);
    testing::writeSampleMapFile (source.getFile (FileHandlerBase::SampleMaps, "Piano.xml"), "Piano");

    auto& sourcePools = source.handler.getPoolCollection();
    // The pools are filled before their providers write them.
    sourcePools.getImagePool().loadAllFilesFromProjectFolder();
    sourcePools.getSampleMapPool().loadAllFilesFromProjectFolder();

    const auto imageFile = source.root.getChildFile ("images.dat");
    const auto mapFile = source.root.getChildFile ("maps.dat");
    ASSERT_TRUE (sourcePools.getImagePool().getDataProvider()->writePoolFile (imageFile).wasOk());
    ASSERT_TRUE (sourcePools.getSampleMapPool().getDataProvider()->writePoolFile (mapFile).wasOk());

    // This test puts no image or sample map into the second project's folders, so what loads below
    // has to come from the restored pool files.
    PoolsTestProject target;
    auto& pools = target.handler.getPoolCollection();
    ASSERT_TRUE (pools.getImagePool().getDataProvider()->restorePoolFile (imageFile).wasOk());
    ASSERT_TRUE (pools.getSampleMapPool().getDataProvider()->restorePoolFile (mapFile).wasOk());

    // Built after the restore: although the string names the project folder, the reference must
    // resolve to the embedded entry.
    const PooledFileReference knob (&target.handler, "{PROJECT_FOLDER}ui/knob.png", FileHandlerBase::Images);
    EXPECT_EQ (knob.getMode(), PooledFileReference::EmbeddedResource);
    EXPECT_TRUE (knob.isValid());

    auto image = pools.getImagePool().loadFromReference (knob);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getData()->getWidth(), 8);

    pools.getSampleMapPool().loadAllFilesFromDataProvider();
    ASSERT_EQ (pools.getSampleMapPool().getNumLoadedFiles(), 1);

    // The bare file name must reach the same entry as the full project-folder form would.
    auto map = pools.getSampleMapPool().loadFromReference (PooledFileReference (&target.handler, "Piano.xml", FileHandlerBase::SampleMaps));
    ASSERT_TRUE (map.isValid());
    EXPECT_EQ (map.getData()->getProperty ("ID").toString(), "Piano");
    // The sample path must keep its wildcard and not become an absolute path into the source
    // project.
    EXPECT_EQ (map.getData()->getChild (0)["FileName"].toString(), "{PROJECT_FOLDER}piano/C3.wav");
}

TEST (PoolFile, SampleMapsAreStoredWithTheSampleMapDictionary)
{
    PoolsTestProject p;
    testing::writeSampleMapFile (p.getFile (FileHandlerBase::SampleMaps, "Piano.xml"), "Piano");

    auto& pool = p.handler.getPoolCollection().getSampleMapPool();
    pool.loadAllFilesFromProjectFolder();

    const auto f = p.root.getChildFile ("maps.dat");
    ASSERT_TRUE (pool.getDataProvider()->writePoolFile (f).wasOk());

    const auto tree = readPoolTree (f);
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0)["ID"].toString(), "Piano.xml");

    const auto* data = tree.getChild (0)["Data"].getBinaryData();
    // Fatal, because the pointer is dereferenced below and getBinaryData gives null for a property
    // that isn't binary.
    ASSERT_NE (data, nullptr);

    juce::ValueTree withDictionary, withoutDictionary;
    EXPECT_TRUE (zstd::ZCompressor<SampleMapDictionaryProvider> (2, 19).expand (*data, withDictionary).wasOk());
    EXPECT_EQ (withDictionary["ID"].toString(), "Piano");
    // Success with the dictionary alone would not prove that the entry was compressed with it;
    // failure without it does.
    EXPECT_TRUE (zstd::ZCompressor<zstd::NoDictionaryProvider<void>> (2, 19).expand (*data, withoutDictionary).failed());
}

TEST (PoolFile, AnEmbeddedEntryThatIsAlsoLoadedIsListedOnce)
{
    PoolsTestProject source;
    testing::writeMidiFile (source.getFile (FileHandlerBase::MidiFiles, "a.mid"), 1);
    testing::writeMidiFile (source.getFile (FileHandlerBase::MidiFiles, "b.mid"), 2);

    auto& sourcePool = source.handler.getPoolCollection().getMidiFilePool();
    sourcePool.loadAllFilesFromProjectFolder();

    juce::MemoryBlock data;
    ASSERT_TRUE (sourcePool.getDataProvider()->createPoolData (data).wasOk());

    PoolsTestProject target;
    auto& pool = target.handler.getPoolCollection().getMidiFilePool();
    ASSERT_TRUE (pool.getDataProvider()->restorePool (data).wasOk());

    // The returned reference is dropped, so the pool's own strong cache has to keep b.mid loaded
    // for the listing.
    pool.loadFromReference (PooledFileReference (&target.handler, "b.mid", FileHandlerBase::MidiFiles), MidiFilePool::LoadAndCacheStrong);

    juce::StringArray listed;

    for (const auto& r : pool.getListOfAllReferences (true))
        listed.add (r.getReferenceString());

    // The loaded b.mid comes first and isn't repeated as an embedded entry; a.mid, embedded but
    // not loaded, follows. Passing false leaves just the loaded one.
    EXPECT_EQ (listed, juce::StringArray ({ "{PROJECT_FOLDER}b.mid", "{PROJECT_FOLDER}a.mid" }));
    EXPECT_EQ (pool.getListOfAllReferences (false).size(), 1);
}

TEST (PoolFile, EntryNamesThatLeaveTheFolderAreRefused)
{
    juce::MemoryBlock bytes;
    bytes.append ("abc", 3);

    juce::ValueTree tree ("PoolData");

    // One acceptable name and five refused ones. "a/../../evil.mid" goes down one folder and up
    // two, so it ends one level above the root even though it starts inside.
    for (auto name : { "good.mid", "../evil.mid", "/etc/evil.mid", "a/../../evil.mid", "C:\\evil.mid", "" })
        tree.appendChild (makeEntry (name, bytes), nullptr);

    PoolsTestProject p;
    auto* provider = p.handler.getPoolCollection().getMidiFilePool().getDataProvider();
    const auto r = provider->restorePool (makePoolData (tree));

    // A refused name makes the whole call report failure, yet good.mid is still embedded: one
    // entry out of six.
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("../evil.mid"));
    EXPECT_EQ (provider->getNumEmbeddedEntries(), 1);
    EXPECT_TRUE (provider->isEmbedded ("good.mid"));
    EXPECT_FALSE (provider->isEmbedded ("../evil.mid"));
}

TEST (PoolFile, ReadFailuresKeepTheEntriesAndAFailedWriteIsReported)
{
    PoolsTestProject p;
    auto* provider = p.handler.getPoolCollection().getMidiFilePool().getDataProvider();

    juce::MemoryBlock bytes;
    bytes.append ("abc", 3);
    juce::ValueTree tree ("PoolData");
    tree.appendChild (makeEntry ("a.mid", bytes), nullptr);
    ASSERT_TRUE (provider->restorePool (makePoolData (tree)).wasOk());

    juce::MemoryBlock garbage;
    garbage.append ("garbage", 7);

    // Neither undecodable data nor a missing file may clear what the earlier restore put in place,
    // so a.mid must remain.
    EXPECT_TRUE (provider->restorePool (garbage).failed());
    EXPECT_TRUE (provider->restorePoolFile (p.root.getChildFile ("missing.dat")).failed());
    EXPECT_TRUE (provider->isEmbedded ("a.mid"));

    // A file where the folder should be makes the write fail, and the failure is reported.
    const auto notAFolder = p.root.getChildFile ("plain.txt");
    notAFolder.replaceWithText ("x");
    EXPECT_TRUE (provider->writePoolFile (notAFolder.getChildFile ("pool.dat")).failed());
    // The failed write must also leave the plain file's content untouched.
    EXPECT_EQ (notAFolder.loadFileAsString(), "x");
}

} // namespace orvo
