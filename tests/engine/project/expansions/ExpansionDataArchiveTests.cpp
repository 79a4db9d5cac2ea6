/*
 * Tests how an expansion's data archive is written, read, enciphered and unpacked, and how
 * expansions built from such archives behave once loaded. The helpers build by hand the trees and
 * bytes that an encoder would produce, so that a test can also put in names, keys or data that
 * must be refused. The fixture gives its tests a scratch folder and a main controller; the tests
 * place an archive there, then go either straight to the archive functions or through an expansion
 * or the handler. Two tests change the shared project info, so they keep a copy first and set it
 * again at their end.
 */
#include "engine/project/expansions/ExpansionDataArchive.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/expansions/FullInstrumentDefaultHandler.h"
#include "engine/project/expansions/FullInstrumentExpansion.h"
#include "engine/project/expansions/ScriptEncryptedExpansion.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/project/pools/PoolHelpers.h"
#include "engine/project/pools/PooledFileReference.h"
#include "engine/main_controller/services/SampleManager.h"

#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
    using UserPresetCompressor = zstd::ZCompressor<UserPresetDictionaryProvider>;

    // Builds the smallest info tree the tests use. With an empty name the property is left out
    // altogether rather than set to an empty value, which gives the table below its "tree without
    // a name".
    juce::ValueTree description (const juce::String& name)
    {
        juce::ValueTree info (Expansion::expansionInfoId);

        if (name.isNotEmpty())
            info.setProperty (Expansion::nameId, name, nullptr);

        return info;
    }

    // Copies the UTF-8 bytes without the terminating null, so the block's size is the text's size:
    // "twelve bytes" gives exactly 12.
    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    /** A "UserPresets" child as the encoder writes it, but with any file names. */
    juce::ValueTree userPresetChild (const juce::StringArray& fileNames)
    {
        // This inner tree is what gets compressed. The child returned at the end has the same type
        // but holds only the compressed text, so the two must not be mixed up.
        juce::ValueTree presets (ExpansionDataArchive::userPresetsId);

        for (const auto& name : fileNames)
        {
            juce::ValueTree entry (ExpansionDataArchive::presetFileId), preset ("Preset");
            entry.setProperty (ExpansionDataArchive::fileNameId, name, nullptr);
            // The preset carries its own file name as content, so a test can tell from an
            // extracted file that it came from the matching entry.
            preset.setProperty ("Version", name, nullptr);
            entry.appendChild (preset, nullptr);
            presets.appendChild (entry, nullptr);
        }

        juce::MemoryBlock compressed;
        // Presets are compressed with the user preset dictionary, unlike the scripts below, which
        // use none. The reader has to use the same dictionary to get the tree back.
        UserPresetCompressor (zstd::ZCompressorBase::both, 19).compress (presets, compressed);

        juce::ValueTree child (ExpansionDataArchive::userPresetsId);
        child.setProperty (ExpansionDataArchive::dataId, compressed.toBase64Encoding(), nullptr);
        return child;
    }

    // Makes the text stored in a script table: compressed, then enciphered, then Base64. Reading
    // it back takes the same steps in reverse. The order matters, since enciphered bytes hardly
    // compress.
    juce::String encryptedScript (const juce::String& script, const juce::BlowFish& cipher)
    {
        zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, 19);
        juce::MemoryBlock bytes;
        compressor.compress (script, bytes);
        // Enciphers the block in place, so from here on the compressed bytes are no longer
        // readable without the key.
        cipher.encrypt (bytes);
        return bytes.toBase64Encoding();
    }

    // GoogleTest constructs a new fixture for each test, so files and expansions of one test are
    // not seen by the next.
    struct DataArchiveFixture  : public ::testing::Test
    {
        DataArchiveFixture()                { root.createDirectory(); }
        ~DataArchiveFixture() override      { root.deleteRecursively(); }

        // The random part of the name keeps simultaneous runs apart. The initialiser runs before
        // the constructor's body, so the path is known when the folder is created.
        juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("expansion_data_archive_" + juce::Uuid().toString()) };
        testing::TestMainController mc;
    };
} // namespace

// Checks the two error texts apart. Missing bytes, a failed deciphering, and a tree that has the
// wrong type or no name count as an unparsable file; bytes that arrive intact but form no tree
// count as an unparsable tree.
TEST (ExpansionDataArchive, ReadingBytesRefusesWhatIsNoArchiveWithTheTextOfWhatFailed)
{
    const auto cipher = Expansion::createCipher ("the key");
    const auto otherCipher = Expansion::createCipher ("another key");

    // Takes the block by value, so archiveBytes itself stays plain and can serve both the plain
    // and the enciphered cases.
    auto enciphered = [&] (juce::MemoryBlock b) { cipher->encrypt (b); return b; };
    const auto archiveBytes = ExpansionDataArchive::write (description ("Strings"), nullptr);

    // The key is a borrowed pointer, so the ciphers above must outlive the table. A null key means
    // that the bytes are read as they are.
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        const juce::BlowFish* key;
        const char* expectedError;      // nullptr: it reads
    };

    // The cipher works on blocks of 8 bytes, so the 12 bytes of "twelve bytes" cannot be
    // enciphered data. The 14 bytes of "no tree at all" are padded when enciphered, so with the
    // right key they decipher properly and fail only later, as a tree.
    const Case cases[] = {
        { "no bytes",                    {},                                                        nullptr,           ExpansionDataArchive::unparsableFileText },
        { "no bytes, enciphered",        {},                                                        cipher.get(),      ExpansionDataArchive::unparsableFileText },
        { "not whole cipher blocks",     bytesOf ("twelve bytes"),                                  cipher.get(),      ExpansionDataArchive::unparsableFileText },
        { "deciphered with another key", enciphered (archiveBytes),                                 otherCipher.get(), ExpansionDataArchive::unparsableFileText },
        { "plain noise",                 bytesOf ("no tree at all"),                                nullptr,           ExpansionDataArchive::unparsableTreeText },
        { "broken XML",                  bytesOf ("<<<>>>"),                                        nullptr,           ExpansionDataArchive::unparsableTreeText },
        { "enciphered noise",            enciphered (bytesOf ("no tree at all")),                   cipher.get(),      ExpansionDataArchive::unparsableTreeText },
        { "a tree without a name",       enciphered (ExpansionDataArchive::write (description ({}), nullptr)), cipher.get(), ExpansionDataArchive::unparsableFileText },
        { "a tree of another kind",      ExpansionDataArchive::write (juce::ValueTree ("Preset"), nullptr), nullptr,   ExpansionDataArchive::unparsableFileText },
        { "plain archive",               archiveBytes,                                              nullptr,           nullptr },
        { "XML archive",                 bytesOf (description ("Strings").toXmlString()),           nullptr,           nullptr },
        { "enciphered archive",          enciphered (archiveBytes),                                 cipher.get(),      nullptr },
    };

    for (const auto& c : cases)
    {
        // Starts as a valid tree on purpose: a refused read must clear it. With an empty tree
        // here, the check for an invalid result would pass even if read left its argument
        // untouched.
        juce::ValueTree archive ("Stale");
        const auto r = ExpansionDataArchive::read (c.bytes, c.key, archive);

        if (c.expectedError == nullptr)
        {
            EXPECT_TRUE (r.wasOk()) << c.what << ": " << r.getErrorMessage();
            EXPECT_EQ (archive[Expansion::nameId].toString(), "Strings") << c.what;
        }
        else
        {
            EXPECT_EQ (r.getErrorMessage(), juce::String (c.expectedError)) << c.what;
            EXPECT_FALSE (archive.isValid()) << c.what;
        }
    }
}

// The overload that takes a folder picks the info file by expansion type. Only the file for the
// encrypted type is written here, so the intermediate case meets a missing file.
TEST_F (DataArchiveFixture, AFileBasedFolderHasNoArchiveAndAnEncryptedOneNeedsItsCipher)
{
    const auto cipher = Expansion::createCipher ("the key");
    const auto bytes = ExpansionDataArchive::write (description ("Strings"), cipher.get());
    ASSERT_TRUE (Expansion::getExpansionInfoFile (root, Expansion::Encrypted).replaceWithData (bytes.getData(), bytes.getSize()));

    // The file-based case is given a valid cipher, so its refusal can only come from the type.
    struct Case { int type; const juce::BlowFish* key; const char* expectedError; };

    const Case cases[] = {
        { Expansion::FileBased,    cipher.get(), ExpansionDataArchive::fileBasedText },
        { Expansion::Intermediate, nullptr,      ExpansionDataArchive::unparsableFileText },   // no info.vxi here
        { Expansion::Encrypted,    nullptr,      ExpansionDataArchive::unparsableFileText },
        { Expansion::Encrypted,    cipher.get(), nullptr },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree archive;
        const auto r = ExpansionDataArchive::read (root, c.type, c.key, archive);
        // A successful juce::Result has an empty error message, so one comparison covers success
        // and failure alike.
        EXPECT_EQ (r.getErrorMessage(), juce::String (c.expectedError != nullptr ? c.expectedError : "")) << c.type;
        EXPECT_EQ (archive.isValid(), c.expectedError == nullptr) << c.type;
    }
}

// Follows one folder through three extractions: missing and not forced, existing and not forced,
// existing and forced. The second still reports success although it writes nothing.
TEST_F (DataArchiveFixture, UserPresetsAreWrittenIntoAMissingFolderAndIntoAnExistingOneOnlyWhenForced)
{
    auto archive = description ("Strings");
    archive.appendChild (userPresetChild ({ "Lead.preset", "Pads/Warm.preset" }), nullptr);

    const auto folder = root.getChildFile ("UserPresets");
    ASSERT_TRUE (ExpansionDataArchive::extractUserPresets (archive, folder, false).wasOk());

    const auto warm = folder.getChildFile ("Pads/Warm.preset");
    ASSERT_TRUE (warm.existsAsFile());
    // Matches the Version property that userPresetChild filled with the file name, which shows
    // that the content went to the right file.
    EXPECT_TRUE (warm.loadFileAsString().contains ("Pads/Warm.preset"));
    EXPECT_TRUE (folder.getChildFile ("Lead.preset").existsAsFile());

    // A user's change survives a load; a forced rebuild puts the shipped preset back.
    ASSERT_TRUE (warm.replaceWithText ("edited"));
    ASSERT_TRUE (ExpansionDataArchive::extractUserPresets (archive, folder, false).wasOk());
    EXPECT_EQ (warm.loadFileAsString(), "edited");

    ASSERT_TRUE (ExpansionDataArchive::extractUserPresets (archive, folder, true).wasOk());
    // The text "edited" has no such tag, so finding it proves that the file was overwritten.
    EXPECT_TRUE (warm.loadFileAsString().contains ("<Preset"));
}

// Extraction is all or nothing: one bad name stops the whole set, including entries that come
// before it.
TEST_F (DataArchiveFixture, UserPresetsNamingAFileOutsideTheirFolderWriteNothing)
{
    // The target lies two folders below the root, so a name that climbs out still ends inside the
    // scratch folder, where it can be looked for. For example, "Pads/../../escaped.preset" would
    // end up as Expansion/escaped.preset.
    const auto folder = root.getChildFile ("Expansion").getChildFile ("UserPresets");

    // Covers parent steps, absolute paths, a home folder and a drive letter, with both kinds of
    // slash. Backslash and drive forms are expected to be refused on every platform, not just
    // where they have a meaning in paths.
    const char* unsafeNames[] = {
        "../escaped.preset",
        "Pads/../../escaped.preset",
        "..\\escaped.preset",
        "Pads\\..\\..\\escaped.preset",
        "/tmp/escaped.preset",
        "\\escaped.preset",
        "~/escaped.preset",
        "C:/escaped.preset",
        "",
    };

    for (const auto* name : unsafeNames)
    {
        auto archive = description ("Strings");
        // The harmless entry comes first. If names were checked one at a time while writing,
        // Safe.preset would already be on disk when the bad name was reached.
        archive.appendChild (userPresetChild ({ "Safe.preset", name }), nullptr);

        const auto r = ExpansionDataArchive::extractUserPresets (archive, folder, true);

        // The message is the fixed text followed directly by the name as it stands in the archive,
        // not by a resolved path.
        EXPECT_EQ (r.getErrorMessage(), juce::String (ExpansionDataArchive::unsafePresetText) + name) << name;
        EXPECT_FALSE (folder.getChildFile ("Safe.preset").exists()) << name << ": the safe entry is not written either";
        EXPECT_FALSE (root.getChildFile ("escaped.preset").exists()) << name;
        EXPECT_FALSE (root.getChildFile ("Expansion/escaped.preset").exists()) << name;
    }
}

TEST_F (DataArchiveFixture, AUserPresetNameTooDeepToWalkWritesNothingAndSaysSo)
{
    // juce::File climbed a name 25,000 folders deep once per folder, recursively.
    const auto folder = root.getChildFile ("Expansion").getChildFile ("UserPresets");
    // 25,000 times "a/" makes 50,000 characters before the file name, far beyond the limit of 256
    // folders.
    const auto name = juce::String::repeatedString ("a/", 25000) + "deep.preset";

    auto archive = description ("Strings");
    archive.appendChild (userPresetChild ({ "Safe.preset", name }), nullptr);

    const auto r = ExpansionDataArchive::extractUserPresets (archive, folder, true);

    // The message quotes only the first 64 characters, here "a/" 32 times, so that a huge name
    // does not make a huge message.
    EXPECT_EQ (r.getErrorMessage(), "The name " + name.substring (0, 64) + "... is more than 256 folders deep");
    EXPECT_FALSE (folder.getChildFile ("Safe.preset").exists());
}

// Whatever step the damaged text fails at, the caller gets the same error as for an unparsable
// tree.
TEST_F (DataArchiveFixture, DamagedUserPresetDataIsRefusedAsNoTree)
{
    const char* damaged[] = { "", "not base64 !", "AAAAAAAAAAAA" };

    for (const auto* data : damaged)
    {
        auto archive = description ("Strings");
        juce::ValueTree child (ExpansionDataArchive::userPresetsId);
        child.setProperty (ExpansionDataArchive::dataId, data, nullptr);
        archive.appendChild (child, nullptr);

        EXPECT_EQ (ExpansionDataArchive::extractUserPresets (archive, root.getChildFile ("UserPresets"), true).getErrorMessage(),
                   juce::String (ExpansionDataArchive::unparsableTreeText)) << data;
    }

    EXPECT_TRUE (ExpansionDataArchive::extractUserPresets (description ("Strings"), root.getChildFile ("UserPresets"), true).wasOk())
        << "an archive without presets has nothing to write";
    // Holds for the damaged archives above as well as for the one without presets: none of them
    // may leave an empty folder behind, since an existing folder would stop a later unforced
    // extraction.
    EXPECT_FALSE (root.getChildFile ("UserPresets").exists());
}

// Goes the whole way from source files to a loaded expansion, with the presets ending up as files
// on disk and the sample maps staying embedded in the pool's data provider.
TEST_F (DataArchiveFixture, AnEncryptedExpansionUnpacksItsArchivesPresetsAndMaps)
{
    // The folder as it is shipped: the archive alone.
    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Violins", nullptr);

    // The path below SampleMaps becomes the map's reference, so this file is later found as
    // "Strings/Violins.xml". The source lies outside the shipped folder, so the map can't be
    // picked up from there as a loose file.
    const auto mapSource = root.getChildFile ("source/SampleMaps/Strings/Violins.xml");
    ASSERT_TRUE (mapSource.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (mapSource.replaceWithText (map.toXmlString()));

    auto archive = description ("Strings");
    archive.appendChild (userPresetChild ({ "Lead.preset" }), nullptr);
    archive.appendChild (ExpansionDataArchive::createSampleMapData (root.getChildFile ("source/SampleMaps")), nullptr);

    const auto shipped = root.getChildFile ("Strings");
    ASSERT_TRUE (shipped.createDirectory().wasOk());
    const auto bytes = ExpansionDataArchive::write (archive, Expansion::createCipher ("the key").get());
    ASSERT_TRUE (Expansion::getExpansionInfoFile (shipped, Expansion::Encrypted).replaceWithData (bytes.getData(), bytes.getSize()));

    // The wrong key is tried first, while the folder is still untouched; after a successful load
    // the UserPresets folder would exist and the check below would mean nothing.
    Expansion wrongKey (&mc, shipped);
    EXPECT_EQ (wrongKey.initialise ("another key").getErrorMessage(), juce::String (Expansion::wrongKeyText));
    EXPECT_FALSE (shipped.getChildFile ("UserPresets").exists()) << "nothing is unpacked without the key";

    ScriptEncryptedExpansion e (&mc, shipped);
    ASSERT_TRUE (e.initialise ("the key").wasOk());

    EXPECT_TRUE (shipped.getChildFile ("UserPresets/Lead.preset").existsAsFile());

    auto* provider = e.getPoolCollection().getSampleMapPool().getDataProvider();
    ASSERT_NE (provider, nullptr);
    ASSERT_TRUE (provider->isEmbedded ("Strings/Violins.xml"));

    juce::ValueTree restored;
    juce::var unused;
    // Compares trees rather than bytes, as the embedded data is a stored form of the map and not
    // the original XML text.
    ASSERT_TRUE (PoolHelpers::loadData (provider->getEmbeddedData ("Strings/Violins.xml"), true, restored, unused));
    EXPECT_TRUE (restored.isEquivalentTo (map));

    // A rebuild reads the same archive again.
    juce::ValueTree again;
    // No key is passed here: the expansion has kept what it needs from initialise.
    ASSERT_TRUE (e.readDataArchive (again).wasOk());
    EXPECT_TRUE (again.getChildWithName (ExpansionDataArchive::userPresetsId).isValid());
}

// Here the handler finds and loads the expansion itself, and the map is fetched through a
// reference as the rest of the engine would do it.
TEST_F (DataArchiveFixture, ASampleMapReferenceIntoAnEncryptedExpansionLoadsFromItsArchive)
{
    // A copy, not a reference, so it still holds the old values after the set below. The key has
    // to be in place before the scan, because the handler's calls take none.
    const auto previous = ProjectInfo::get();
    auto keyed = previous;
    keyed.expansionKey = "the key";
    ProjectInfo::set (keyed);

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Violins", nullptr);
    const auto source = root.getChildFile ("source/Violins.xml");
    ASSERT_TRUE (source.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (source.replaceWithText (map.toXmlString()));

    auto archive = description ("Strings");
    // The map lies directly in the folder passed here, so its reference has no subfolder and
    // matches "{EXP::Strings}Violins.xml".
    archive.appendChild (ExpansionDataArchive::createSampleMapData (source.getParentDirectory()), nullptr);

    const auto expansions = root.getChildFile ("Expansions");
    const auto shipped = expansions.getChildFile ("Strings");
    ASSERT_TRUE (shipped.createDirectory().wasOk());
    const auto bytes = ExpansionDataArchive::write (archive, Expansion::createCipher ("the key").get());
    ASSERT_TRUE (Expansion::getExpansionInfoFile (shipped, Expansion::Encrypted).replaceWithData (bytes.getData(), bytes.getSize()));

    auto& handler = mc.getExpansionHandler();
    handler.setExpansionFolder (expansions);
    handler.createAvailableExpansions();
    auto* strings = handler.getExpansionFromName ("Strings");
    ASSERT_NE (strings, nullptr);

    struct Case { const char* reference; bool loads; };
    const Case cases[] = {
        { "{EXP::Strings}Violins.xml", true },
        { "{EXP::Strings}Cellos.xml", false },      // not in the archive, no file either
    };

    for (const auto& c : cases)
    {
        const PooledFileReference reference (&mc, c.reference, FileHandlerBase::SampleMaps);
        auto* pool = dynamic_cast<SampleMapPool*> (handler.getPoolForReference (c.reference, FileHandlerBase::SampleMaps));
        // The reference must lead to the expansion's own pool, not the project's. A failed cast
        // gives null and fails here too, before the pool is used.
        ASSERT_EQ (pool, &strings->getPoolCollection().getSampleMapPool()) << c.reference;

        const auto handle = pool->loadFromReference (reference);
        EXPECT_EQ (handle.isValid(), c.loads) << c.reference;

        // A failed EXPECT does not end the test, so the handle is checked again before its data is
        // dereferenced.
        if (c.loads && handle.isValid())
        {
            EXPECT_TRUE (handle.getData()->isEquivalentTo (map)) << c.reference;
        }
    }

    ProjectInfo::set (previous);
}

// Presets store only a hash in place of each script, while the code is kept once in the script
// table. Loading looks the hash up and puts the text into the presets handed out.
TEST_F (DataArchiveFixture, AFullInstrumentExpansionsPresetsGetTheirScriptsBackWhenItLoads)
{
    const auto cipher = Expansion::createCipher ("the key");

    juce::ValueTree scripts (Expansion::scriptTableId), entry ("Script");
    entry.setProperty (Expansion::hashId, 77, nullptr);
    // The script is enciphered on its own and then once more as part of the archive, both times
    // with the same key.
    entry.setProperty (Expansion::dataId, encryptedScript ("Console.print('full');", *cipher), nullptr);
    scripts.appendChild (entry, nullptr);

    juce::ValueTree presets (ExpansionDataArchive::presetsId);

    for (const auto* id : { "First", "Second" })
    {
        juce::ValueTree preset ("Processor"), child ("ChildProcessors"), script ("Processor");
        preset.setProperty ("ID", id, nullptr);
        // The hash sits two levels below the preset, so the replacement has to go down through the
        // child processors. Both presets use 77, which shows that one table entry can serve
        // several.
        script.setProperty ("Script", 77, nullptr);
        child.appendChild (script, nullptr);
        preset.appendChild (child, nullptr);
        presets.appendChild (preset, nullptr);
    }

    auto archive = description ("Full");
    archive.appendChild (scripts, nullptr);
    archive.appendChild (presets, nullptr);

    const auto folder = root.getChildFile ("Full");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto bytes = ExpansionDataArchive::write (archive, cipher.get());
    ASSERT_TRUE (Expansion::getExpansionInfoFile (folder, Expansion::Encrypted).replaceWithData (bytes.getData(), bytes.getSize()));

    FullInstrumentExpansion e (&mc, folder);
    ASSERT_TRUE (e.initialise ("the key").wasOk());

    const auto loaded = e.getPresets();
    ASSERT_EQ (loaded.size(), 2);

    for (const auto& p : loaded)
        EXPECT_EQ (p.getChild (0).getChild (0)["Script"].toString(), "Console.print('full');") << p["ID"].toString();

    // Reads the same script through the expansion's data: presets, first preset, its
    // ChildProcessors, its processor. Still finding 77 means that getPresets works on copies.
    EXPECT_EQ (e.getData().getChildWithName (ExpansionDataArchive::presetsId).getChild (0).getChild (0).getChild (0)["Script"].toString(), "77")
        << "the expansion's own data keeps the hashes";

    // Loaded again without the key it keeps no presets.
    EXPECT_TRUE (e.initialise ({}).failed());
    EXPECT_TRUE (e.getPresets().isEmpty());
}

// The expansion type in the project info decides which class the handler creates and whether the
// controller has a default handler for full instruments.
TEST_F (DataArchiveFixture, TheFullExpansionModeCreatesFullInstrumentExpansionsAndTheDefaultHandler)
{
    const auto previous = ProjectInfo::get();

    // The folder has no info file, so the expansion is found under the folder's name, and its
    // class depends on the mode alone.
    ASSERT_TRUE (root.getChildFile ("Plain").createDirectory().wasOk());

    struct Case { const char* expansionType; bool full; };

    for (const auto& c : { Case { "Disabled", false }, Case { "Encrypted", false }, Case { "Full", true } })
    {
        // Starts from the untouched copy in each round, so the rounds differ in nothing but the
        // type.
        auto info = previous;
        info.expansionType = c.expansionType;
        ProjectInfo::set (info);

        // The mode is set before the controller and the handler are built, and both are new in
        // each round, so nothing created under the previous mode remains. The handler is declared
        // second and so is destroyed before the controller it points to.
        testing::TestMainController controller;
        ExpansionHandler handler (&controller);
        handler.setExpansionFolder (root);
        handler.createAvailableExpansions();

        EXPECT_EQ (handler.isFullExpansionMode(), c.full) << c.expansionType;

        auto* e = handler.getExpansionFromName ("Plain");
        ASSERT_NE (e, nullptr) << c.expansionType;
        EXPECT_EQ (dynamic_cast<FullInstrumentExpansion*> (e) != nullptr, c.full) << c.expansionType;
        EXPECT_EQ (controller.getFullInstrumentDefaultHandler() != nullptr, c.full) << c.expansionType;
    }

    ProjectInfo::set (previous);
}

} // namespace orvo
