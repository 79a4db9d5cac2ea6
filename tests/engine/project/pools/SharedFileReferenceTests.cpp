/*
 * Checks the shared data object inside a pool entry, first on its own and then through the MIDI
 * and text pools. Copies of a reference share one object, while a reload gives the entry a new
 * object, so a copy taken earlier keeps the old content. The text tests follow a file from disk
 * through loadFromReference to a handle, covering encodings, missing files and weak and strong
 * holding. Later tests pass texts between two projects, either through the cache that pools of one
 * type share or through stored pool data. Pools join that cache only after setUseSharedCache, and
 * their asynchronous notifications need the message loop to run.
 */
#include "engine/project/pools/PoolCollection.h"
#include "tests/engine/project/support/PoolsTestSupport.h"
#include "tests/support/MessageLoop.h"

namespace orvo
{
using testing::PoolsTestProject;

TEST (SharedFileReference, ANewReferenceHasAnEmptyObjectThatItsCopiesShare)
{
    // A default reference allocates its object at once, so get() can be used without a null test.
    SharedFileReference<juce::String> text;
    ASSERT_NE (text.getObject(), nullptr);
    EXPECT_TRUE (text.get()->isEmpty());
    EXPECT_TRUE (text.getObject()->secondText.isEmpty());

    auto copy = text;
    *copy.get() = "shared";
    EXPECT_EQ (copy.getObject(), text.getObject());
    EXPECT_EQ (*text.get(), "shared");

    SharedFileReference<juce::MidiFile> midi;
    EXPECT_EQ (midi.get()->getNumTracks(), 0);
    // Each default construction makes an object of its own. If all of them shared one empty
    // object, writing through one would change the others.
    EXPECT_NE (SharedFileReference<juce::MidiFile>().getObject(), midi.getObject());
}

TEST (SharedFileReference, AReloadedMidiEntryGetsANewObjectAndACopyTakenBeforeKeepsTheOldContent)
{
    PoolsTestProject p;
    auto& pool = p.handler.getPoolCollection().getMidiFilePool();
    const auto file = p.getFile (FileHandlerBase::MidiFiles, "song.mid");
    const PooledFileReference reference (&p.handler, "{PROJECT_FOLDER}song.mid", FileHandlerBase::MidiFiles);

    testing::writeMidiFile (file, 1);
    auto handle = pool.loadFromReference (reference, MidiFilePool::LoadAndCacheStrong);
    ASSERT_TRUE (handle.isValid());

    // This copies the reference and not the MIDI data, so it points at the same object as the
    // entry until a reload.
    const auto before = handle.get()->data;
    EXPECT_EQ (before.getObject(), handle.get()->data.getObject());
    EXPECT_EQ (handle.getData(), before.get());

    testing::writeMidiFile (file, 3);
    // The returned handle is dropped on purpose. The older handle names the same entry and has to
    // show the new content by itself.
    pool.loadFromReference (reference, MidiFilePool::ForceReloadStrong);

    EXPECT_NE (handle.get()->data.getObject(), before.getObject());
    // writeMidiFile with n notes gives 2n + 1 events: a note-on and a note-off for each, plus the
    // end of track. So the old file has 3 and the new one 7.
    EXPECT_EQ (before.get()->getTrack (0)->getNumEvents(), 3);
    EXPECT_EQ (handle.getData()->getTrack (0)->getNumEvents(), 7);
}

} // namespace orvo

namespace orvo
{
namespace
{
    struct TextPoolFixture  : public ::testing::Test
    {
        AdditionalDataPool& pool()      { return p.handler.getPoolCollection().getAdditionalDataPool(); }

        // Builds the reference only. Nothing is loaded and the file need not exist.
        PooledFileReference ref (const juce::String& name) const
        {
            return PooledFileReference (&p.handler, "{PROJECT_FOLDER}" + name, FileHandlerBase::AdditionalSourceCode);
        }

        // Replaces the file on disk without telling the pool, so an entry that is already loaded
        // keeps its old text until a forced reload.
        juce::File writeText (const juce::String& name, const juce::String& text) const
        {
            const auto f = p.getFile (FileHandlerBase::AdditionalSourceCode, name);
            EXPECT_TRUE (f.replaceWithText (text));
            return f;
        }

        PoolsTestProject p;
    };

    // Counts two kinds of notification apart, so a test can tell one bulk change from a message
    // per entry. The listener has to be removed before it goes out of scope if the pool lives on.
    struct CountingListener  : public PoolBase::Listener
    {
        void poolWasChanged() override      { ++numChanged; }
        void poolEntryAdded() override      { ++numAdded; }

        int numChanged = 0, numAdded = 0;
    };
}

TEST_F (TextPoolFixture, ATextFileLoadsAsItsTextInWhateverEncodingItIsWritten)
{
    const juce::String text (juce::CharPointer_UTF8 ("{ \"name\": \"Fl\xc3\xbcgel\" }\n"));

    struct Case
    {
        const char* name;
        bool asUnicode, byteOrderMark;
    };

    // The same text is written as UTF-8 without a byte order mark, as UTF-8 with one, and as
    // UTF-16 with one. The mark must not turn up in the loaded text.
    const Case cases[] = {
        { "plain.json", false, false },
        { "marked.json", false, true },
        { "wide.json", true, true },
    };

    for (const auto& c : cases)
    {
        const auto f = p.getFile (FileHandlerBase::AdditionalSourceCode, c.name);
        // The line ending is passed explicitly so that the file holds the same "\n" as the text it
        // is compared with.
        ASSERT_TRUE (f.replaceWithText (text, c.asUnicode, c.byteOrderMark, "\n"));

        auto handle = pool().loadFromReference (ref (c.name), AdditionalDataPool::LoadAndCacheStrong);
        ASSERT_TRUE (handle.isValid()) << c.name;
        EXPECT_EQ (*handle.getData(), text) << c.name;
        EXPECT_TRUE (handle.get()->data.getObject()->secondText.isEmpty()) << c.name;
    }

    // The ids come in load order and are not sorted, or marked.json would stand before plain.json.
    EXPECT_EQ (pool().getIdList(), juce::StringArray ({ "{PROJECT_FOLDER}plain.json", "{PROJECT_FOLDER}marked.json",
                                                        "{PROJECT_FOLDER}wide.json" }));
    EXPECT_EQ (pool().getFileTypeName(), "AdditionalSourceCode/");
    EXPECT_EQ (pool().getId(), juce::Identifier ("AdditionalDataPool"));
    // The size counts UTF-8 bytes and not characters: this text has 21 characters, but the u with
    // umlaut takes two bytes, which makes 22.
    EXPECT_EQ (PoolHelpers::getDataSize (pool().loadFromReference (ref ("plain.json")).get()->data), (size_t) text.getNumBytesAsUTF8());
}

TEST_F (TextPoolFixture, AMissingTextFileGivesAnEmptyHandleAndAConsoleLine)
{
    // Asking for a strong entry must not leave an empty one behind when the source is missing,
    // hence the count of 0 below.
    auto h = pool().loadFromReference (ref ("nothing.json"), AdditionalDataPool::LoadAndCacheStrong);

    EXPECT_FALSE (h.isValid());
    EXPECT_EQ (h.getData(), nullptr);
    EXPECT_EQ (pool().getNumLoadedFiles(), 0);
    EXPECT_TRUE (p.takeConsoleLines().contains ("{PROJECT_FOLDER}nothing.json wasn't found."));
}

TEST_F (TextPoolFixture, WeakHandlesLoseADroppedTextAndStrongOnesKeepIt)
{
    writeText ("weak.txt", "weak");
    writeText ("strong.txt", "strong");

    auto strong = pool().loadFromReference (ref ("strong.txt"), AdditionalDataPool::LoadAndCacheStrong);
    auto weak = pool().getWeakReferenceToItem (ref ("strong.txt"));
    ASSERT_TRUE (weak.isValid());
    EXPECT_FALSE (weak.isStrongHandle());
    EXPECT_EQ (weak.get(), strong.get());

    {
        // Weak describes how the pool keeps the entry. The returned handle still holds it, so the
        // text lives until this scope ends.
        auto onlyHandle = pool().loadFromReference (ref ("weak.txt"), AdditionalDataPool::LoadAndCacheWeak);
        ASSERT_TRUE (onlyHandle.isValid());
        // The count covers strongly held entries, so it is 1 for strong.txt although two texts are
        // alive.
        EXPECT_EQ (pool().getNumLoadedFiles(), 1);
    }

    EXPECT_FALSE (pool().getWeakReferenceToItem (ref ("weak.txt")).isValid());

    pool().clearData();
    EXPECT_EQ (pool().getNumLoadedFiles(), 0);
    ASSERT_TRUE (weak.isValid()); // the strong handle still holds the entry
    EXPECT_EQ (*strong.getData(), "strong");

    // Drops the last holder. The weak handle then has to report null and not a stale pointer.
    strong = {};
    EXPECT_FALSE (weak.isValid());
    EXPECT_EQ (weak.getData(), nullptr);
}

TEST_F (TextPoolFixture, AReloadedTextGetsANewObjectAndACopyTakenBeforeKeepsTheOldText)
{
    const auto file = writeText ("notes.txt", "first");
    auto handle = pool().loadFromReference (ref ("notes.txt"), AdditionalDataPool::LoadAndCacheStrong);
    ASSERT_TRUE (handle.isValid());
    const auto before = handle.get()->data;

    writeText ("notes.txt", "second");
    // The file already says "second", but a load without a reload mode answers from the pool and
    // doesn't look at the disk.
    EXPECT_EQ (*pool().loadFromReference (ref ("notes.txt")).getData(), "first");

    pool().loadFromReference (ref ("notes.txt"), AdditionalDataPool::ForceReloadStrong);
    EXPECT_NE (handle.get()->data.getObject(), before.getObject());
    EXPECT_EQ (*before.get(), "first");
    EXPECT_EQ (*handle.getData(), "second");
}

TEST_F (TextPoolFixture, TextPoolsOfTwoProjectsShareOneCacheOfTheirOwnType)
{
    // Held by pointer so that the second project, with its pools, can be destroyed in the middle
    // of the test.
    auto second = std::make_unique<PoolsTestProject>();
    auto& secondPool = second->handler.getPoolCollection().getAdditionalDataPool();

    EXPECT_EQ (&pool().getSharedCache(), &secondPool.getSharedCache());
    // The two caches are different types and can't be compared directly, so their addresses are
    // compared as void pointers.
    EXPECT_NE (static_cast<const void*> (&pool().getSharedCache()),
               static_cast<const void*> (&p.handler.getPoolCollection().getMidiFilePool().getSharedCache()));

    pool().setUseSharedCache (true);
    secondPool.setUseSharedCache (true);
    writeText ("shared.json", "[1, 2]");

    // Loaded weakly, so this pool doesn't hold the text itself. Once both handles are gone, only
    // the cache can keep it alive.
    auto loaded = pool().loadFromReference (ref ("shared.json"), AdditionalDataPool::LoadAndCacheWeak);
    ASSERT_TRUE (loaded.isValid());

    // The second project has no such file: it gets the text the first pool read.
    auto found = secondPool.loadFromReference (PooledFileReference (&second->handler, "{PROJECT_FOLDER}shared.json",
                                                                    FileHandlerBase::AdditionalSourceCode));
    EXPECT_EQ (found.get(), loaded.get());
    EXPECT_EQ (*found.getData(), "[1, 2]");

    // Watches the entry without holding it, so the final check shows that something else does.
    const juce::WeakReference<AdditionalDataPool::EntryType> weak (loaded.get());
    loaded = {};
    found = {};
    second.reset();
    EXPECT_NE (weak.get(), nullptr); // the cache holds it while a pool of the type exists
}

TEST_F (TextPoolFixture, LoadingEverythingEmbeddedLoadsEveryTextAndNotifiesOnce)
{
    PoolsTestProject source;
    auto& sourcePool = source.handler.getPoolCollection().getAdditionalDataPool();
    ASSERT_TRUE (source.getFile (FileHandlerBase::AdditionalSourceCode, "a.json").replaceWithText ("{}"));
    ASSERT_TRUE (source.getFile (FileHandlerBase::AdditionalSourceCode, "texts/b.txt").replaceWithText ("bee"));
    sourcePool.loadAllFilesFromProjectFolder();
    ASSERT_EQ (sourcePool.getNumLoadedFiles(), 2);

    juce::MemoryBlock data;
    // The receiving project has no text files on disk. Whatever it loads must come from this
    // memory block.
    ASSERT_TRUE (sourcePool.getDataProvider()->createPoolData (data).wasOk());
    ASSERT_TRUE (pool().getDataProvider()->restorePool (data).wasOk());

    CountingListener l;
    pool().addListener (&l);
    pool().loadAllFilesFromDataProvider();

    EXPECT_EQ (pool().getIdList(), juce::StringArray ({ "{PROJECT_FOLDER}a.json", "{PROJECT_FOLDER}texts/b.txt" }));

    // Asked for by its bare name, the entry is found all the same, but it carries the mode
    // EmbeddedResource because its data came from the restored block.
    const auto b = pool().loadFromReference (PooledFileReference (&p.handler, "texts/b.txt", FileHandlerBase::AdditionalSourceCode));
    ASSERT_TRUE (b.isValid());
    EXPECT_EQ (b.getReference().getMode(), PooledFileReference::EmbeddedResource);
    EXPECT_EQ (*b.getData(), "bee");

    // Notifications are sent through the message loop, so it has to run before counting. Running
    // it for a fixed time also lets unwanted extra messages arrive.
    testing::runMessageLoopFor (100);
    EXPECT_EQ (l.numChanged, 1);
    EXPECT_EQ (l.numAdded, 0);
    pool().removeListener (&l);
}

} // namespace orvo

namespace orvo
{

TEST_F (TextPoolFixture, HostileTextFilesLoadAsTheirTextAndTheirPoolFileKeepsTheirBytes)
{
    // "a" + U+1F3B9 (a character outside the 16-bit range) + "b"
    const juce::String keys (juce::CharPointer_UTF8 ("a\xf0\x9f\x8e\xb9" "b"));

    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        juce::String expected;
    };

    // Input that can't be decoded in full must still give a valid handle, with replaced or missing
    // characters or an empty text. In odd.txt the final 'x' has no second byte to pair with, so
    // the text ends at "hi". One literal is split before "b" because b is a hex digit and would
    // otherwise be read as part of the escape.
    const Case cases[] = {
        { "le.txt",       { 0xff, 0xfe, 'a', 0, 0x3c, 0xd8, 0xb9, 0xdf, 'b', 0 }, keys },
        { "be.txt",       { 0xfe, 0xff, 0, 'a', 0xd8, 0x3c, 0xdf, 0xb9, 0, 'b' }, keys },
        { "utf8.txt",     { 0xef, 0xbb, 0xbf, 'a', 0xf0, 0x9f, 0x8e, 0xb9, 'b' }, keys },
        { "odd.txt",      { 0xff, 0xfe, 'h', 0, 'i', 0, 'x' }, "hi" },
        { "bomonly.txt",  { 0xff, 0xfe }, {} },
        { "lone.txt",     { 0xff, 0xfe, 'a', 0, 0x3c, 0xd8, 'b', 0 }, juce::String (juce::CharPointer_UTF8 ("a\xef\xbf\xbd" "b")) },
        { "latin.txt",    { 'c', 'a', 'f', 0xe9 }, juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")) },
        { "one.txt",      { 0x7b }, "{" },
        { "binary.bin",   { 0x00, 0x01, 0xff, 0x00, 0x80 }, {} },
    };

    for (const auto& c : cases)
    {
        const auto f = p.getFile (FileHandlerBase::AdditionalSourceCode, c.name);
        ASSERT_TRUE (f.replaceWithData (c.bytes.data(), c.bytes.size()));

        auto handle = pool().loadFromReference (ref (c.name), AdditionalDataPool::LoadAndCacheStrong);
        ASSERT_TRUE (handle.isValid()) << c.name;
        EXPECT_EQ (*handle.getData(), c.expected) << c.name;
        // The loaded string itself must be well-formed UTF-8, whatever the file held, because
        // later code reads it as such.
        EXPECT_TRUE (handle.getData()->toUTF8().isValidString (handle.getData()->toRawUTF8(), (int) handle.getData()->getNumBytesAsUTF8()))
            << c.name;
    }

    // Stored and restored, every entry keeps the bytes of its file.
    juce::MemoryBlock data;
    ASSERT_TRUE (pool().getDataProvider()->createPoolData (data).wasOk());

    PoolsTestProject restored;
    auto& restoredPool = restored.handler.getPoolCollection().getAdditionalDataPool();
    ASSERT_TRUE (restoredPool.getDataProvider()->restorePool (data).wasOk());
    restoredPool.loadAllFilesFromDataProvider();
    // Checked before the loop, so a lost entry shows up as a wrong count and not as a puzzling
    // mismatch further down.
    ASSERT_EQ (restoredPool.getNumLoadedFiles(), (int) std::size (cases));

    for (const auto& c : cases)
    {
        const PooledFileReference r (&restored.handler, "{PROJECT_FOLDER}" + juce::String (c.name), FileHandlerBase::AdditionalSourceCode);
        juce::MemoryOutputStream out;
        // Writes the stored bytes and not the decoded text. From "hi" the seven bytes of odd.txt
        // could not be rebuilt, and binary.bin has five bytes but an empty text.
        restoredPool.writeItemToOutput (out, r);
        EXPECT_EQ (out.getMemoryBlock(), juce::MemoryBlock (c.bytes.data(), c.bytes.size())) << c.name;

        const auto h = restoredPool.loadFromReference (r);
        ASSERT_TRUE (h.isValid()) << c.name;
        EXPECT_EQ (*h.getData(), c.expected) << c.name;
    }
}

} // namespace orvo
