// An expansion folder comes from a stranger: its archive, and whatever links and redirects
// it carries beside the archive, must neither write outside the expansion nor make the
// program take memory without bound.
#include "engine/project/expansions/ExpansionDataArchive.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionArchiveHeader.h"
#include "engine/project/expansions/FullInstrumentExpansion.h"
#include "engine/project/expansions/ScriptEncryptedExpansion.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/project/pools/PoolHelpers.h"

#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace orvo
{
namespace
{
    // Packs presets the way an archive carries them: a tree with one entry per file name,
    // compressed with the user preset dictionary and stored as Base64 in the data property. The
    // names go in unchanged, whatever path they spell. Each preset also keeps its name as its
    // Version, so no two differently named presets are alike.
    juce::ValueTree hostilePresetChild (const juce::StringArray& fileNames)
    {
        juce::ValueTree presets (ExpansionDataArchive::userPresetsId);

        for (const auto& name : fileNames)
        {
            juce::ValueTree entry (ExpansionDataArchive::presetFileId), preset ("Preset");
            entry.setProperty (ExpansionDataArchive::fileNameId, name, nullptr);
            preset.setProperty ("Version", name, nullptr);
            entry.appendChild (preset, nullptr);
            presets.appendChild (entry, nullptr);
        }

        juce::MemoryBlock compressed;
        zstd::ZCompressor<UserPresetDictionaryProvider> (zstd::ZCompressorBase::both, 19).compress (presets, compressed);

        juce::ValueTree child (ExpansionDataArchive::userPresetsId);
        child.setProperty (ExpansionDataArchive::dataId, compressed.toBase64Encoding(), nullptr);
        return child;
    }

    // Compresses first, then enciphers, then encodes as Base64. A restore has to undo the steps in
    // the reverse order, so they can't be swapped here alone.
    juce::String hostileScript (const juce::String& script, const juce::BlowFish& cipher)
    {
        zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, 3);
        juce::MemoryBlock bytes;
        compressor.compress (script, bytes);
        cipher.encrypt (bytes);
        return bytes.toBase64Encoding();
    }

    // Uses the overload with an error code, so a system that refuses links gives false instead of
    // an exception, and the calling test stops at its ASSERT. The target need not exist, which the
    // cases with a folder "not made yet" depend on.
    bool makeSymlink (const juce::File& target, const juce::File& link)
    {
        std::error_code ec;
        std::filesystem::create_symlink (target.getFullPathName().toStdString(), link.getFullPathName().toStdString(), ec);
        return ! ec;
    }

    // Gives each test its own folder tree, with the shipped expansion and an outside folder as
    // siblings, so that a write which leaves the expansion still lands where the test can see it
    // and clean it up.
    struct HostileExpansionFixture  : public ::testing::Test
    {
        HostileExpansionFixture()
        {
            root.createDirectory();
            shipped.createDirectory();
            outside.createDirectory();
        }

        ~HostileExpansionFixture() override { root.deleteRecursively(); }

        /** Ships the archive alone, enciphered, as an encoded expansion folder holds it. */
        juce::ValueTree shipArchive (const juce::StringArray& presetNames)
        {
            juce::ValueTree archive (Expansion::expansionInfoId);
            archive.setProperty (Expansion::nameId, "Strings", nullptr);
            archive.appendChild (hostilePresetChild (presetNames), nullptr);

            // The cipher is a temporary that lives until the end of this statement, long enough
            // for write to use the raw pointer.
            const auto bytes = ExpansionDataArchive::write (archive, Expansion::createCipher (key).get());
            Expansion::getExpansionInfoFile (shipped, Expansion::Encrypted).replaceWithData (bytes.getData(), bytes.getSize());
            return archive;
        }

        // Must stay the first member: the folders below are built from it, and members are
        // initialised in the order of their declaration. The random name keeps parallel runs
        // apart.
        juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("hostile_expansion_" + juce::Uuid().toString()) };
        juce::File shipped { root.getChildFile ("Strings") };
        juce::File outside { root.getChildFile ("Home") };
        // The constructor leaves this one uncreated, because several tests put a link in its place
        // or check that it never appears.
        juce::File presetFolder { shipped.getChildFile ("UserPresets") };
        const juce::String key { "the key" };
        testing::TestMainController mc;
    };
} // namespace

TEST_F (HostileExpansionFixture, RebuiltUserPresetsNeverLandOutsideTheExpansionThroughLinksOrRedirects)
{
    const auto victim = outside.getChildFile ("victim.txt");

    struct Case
    {
        const char* what;
        juce::StringArray presetNames;
        std::function<bool()> prepareFolder;
    };

    // The functions only run inside the loop, after the cleanup. They cover a redirect file, links
    // to existing and to absent folders, and a link in the place of a preset file. In the
    // sub-folder rows the harmless Lead.preset comes first, so the trouble is met only at the
    // second name.
    const Case cases[] = {
        { "a redirect file in the preset folder", { "Lead.preset", "dotfile" },
          [&] { return presetFolder.createDirectory().wasOk()
                       && presetFolder.getChildFile (FileHandlerBase::linkFileName).replaceWithText (outside.getFullPathName()); } },
        { "the preset folder is a link", { "Lead.preset" },
          [&] { return makeSymlink (outside, presetFolder); } },
        { "a sub-folder is a link", { "Lead.preset", "Pads/Warm.preset" },
          [&] { return presetFolder.createDirectory().wasOk() && makeSymlink (outside, presetFolder.getChildFile ("Pads")); } },
        { "the preset folder is a link to a folder not made yet", { "Lead.preset" },
          [&] { return makeSymlink (outside.getChildFile ("New"), presetFolder); } },
        { "a sub-folder is a link to a folder not made yet", { "Lead.preset", "Pads/Warm.preset" },
          [&] { return presetFolder.createDirectory().wasOk() && makeSymlink (outside.getChildFile ("New"), presetFolder.getChildFile ("Pads")); } },
        { "a preset file is a link", { "Lead.preset" },
          [&] { return presetFolder.createDirectory().wasOk() && makeSymlink (victim, presetFolder.getChildFile ("Lead.preset")); } },
    };

    for (const auto& c : cases)
    {
        // Passing false means that links are not followed, so clearing a linked preset folder does
        // not empty the folder it points to.
        presetFolder.deleteRecursively (false);
        // Takes away the link itself, including one whose target does not exist. When nothing is
        // left at the path it does nothing.
        std::filesystem::remove (presetFolder.getFullPathName().toStdString());
        // Built anew for each case, so that the count of one below can't be upset by what an
        // earlier case left.
        outside.deleteRecursively();
        ASSERT_TRUE (outside.createDirectory().wasOk());
        ASSERT_TRUE (victim.replaceWithText ("mine"));

        const auto archive = shipArchive (c.presetNames);
        ASSERT_TRUE (c.prepareFolder()) << c.what;

        ScriptEncryptedExpansion e (&mc, shipped);
        // The links are already in place when the expansion loads. Loading still has to succeed;
        // only the writing of the presets is expected to fail.
        ASSERT_TRUE (e.initialise (key).wasOk()) << c.what;

        // The script API's rebuild writes over an existing folder.
        juce::ValueTree read;
        ASSERT_TRUE (e.readDataArchive (read).wasOk()) << c.what;
        EXPECT_TRUE (e.extractUserPresets (read, true).failed()) << c.what;

        EXPECT_EQ (victim.loadFileAsString(), "mine") << c.what;
        // The two checks complement each other: the text shows a write through a linked file, and
        // the count shows a new file or a newly made "New" folder.
        EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << c.what << ": only the victim is there";
    }
}

TEST_F (HostileExpansionFixture, AnArchiveFileBeyondTheSizeBoundIsRefusedUnread)
{
    const auto file = Expansion::getExpansionInfoFile (shipped, Expansion::Intermediate);
    ASSERT_TRUE (file.create().wasOk());

    // A sparse file: as large as the bound says without taking the disk.
    std::filesystem::resize_file (file.getFullPathName().toStdString(), ExpansionDataArchive::maxArchiveFileSize + 1);

    juce::ValueTree archive;
    EXPECT_EQ (ExpansionDataArchive::read (shipped, Expansion::Intermediate, nullptr, archive).getErrorMessage(),
               juce::String (ExpansionDataArchive::unparsableFileText));
    EXPECT_FALSE (archive.isValid());

    // The same file, enciphered, as an expansion loads it: unreadable, not a wrong key.
    ASSERT_TRUE (file.moveFileTo (Expansion::getExpansionInfoFile (shipped, Expansion::Encrypted)));

    Expansion e (&mc, shipped);
    // The message has to name the file after the general text, so that the user can tell which one
    // could not be read.
    EXPECT_EQ (e.initialise (key).getErrorMessage(),
               juce::String (Expansion::unreadableInfoText) + Expansion::encryptedInfoFileName);
}

TEST (ExpansionDataArchive, RestoredScriptsShareRepeatedEntriesAndStopAtTheTextBound)
{
    const auto cipher = Expansion::createCipher ("the key");

    // A few kilobytes of archive that expand to more than half the bound each: without the
    // bound, a table of such entries and a tree of nodes naming them take any memory.
    const auto bigSize = (int) (ExpansionDataArchive::maxRestoredScriptBytes / 2 + 1);
    const auto big = juce::String::repeatedString ("a", bigSize);

    juce::ValueTree table (Expansion::scriptTableId);

    // Hashes 1 and 2 hold the same long text under separate entries, and 3 holds a short one.
    for (int hash : { 1, 2, 3 })
    {
        juce::ValueTree entry ("Script");
        entry.setProperty (Expansion::hashId, hash, nullptr);
        entry.setProperty (Expansion::dataId, hostileScript (hash == 3 ? juce::String ("small") : big, *cipher), nullptr);
        table.appendChild (entry, nullptr);
    }

    juce::ValueTree tree ("Presets");

    // Three nodes name entry 1, so charging the text once per node would already break the bound
    // at the second of them.
    for (int hash : { 1, 1, 1, 2, 3 })
    {
        juce::ValueTree node ("Processor");
        node.setProperty ("Script", hash, nullptr);
        tree.appendChild (node, nullptr);
    }

    // Counts nodes and not table entries. Entry 1 takes just over half the bound and serves three
    // nodes, entry 2 no longer fits, and entry 3 adds five bytes and does: 3 + 0 + 1 = 4.
    EXPECT_EQ (ExpansionDataArchive::restoreEncryptedScripts (tree, table, cipher.get()), 4);

    for (int i : { 0, 1, 2 })
        EXPECT_EQ (tree.getChild (i)["Script"].toString().length(), bigSize) << "a repeated entry counts once: " << i;

    // The hash was stored as a number, so an unrestored node still reads as the text "2".
    EXPECT_EQ (tree.getChild (3)["Script"].toString(), "2") << "beyond the bound the node keeps its hash";
    EXPECT_EQ (tree.getChild (4)["Script"].toString(), "small") << "a later small script still fits";
}

TEST_F (HostileExpansionFixture, AFullInstrumentExpansionBoundsTheScriptsOfAllItsPresetsTogether)
{
    const auto cipher = Expansion::createCipher (key);
    const auto big = juce::String::repeatedString ("b", (int) (ExpansionDataArchive::maxRestoredScriptBytes / 2 + 1));

    juce::ValueTree table (Expansion::scriptTableId), presets (ExpansionDataArchive::presetsId);

    // Each preset names an entry of its own. The texts are equal but the hashes differ, so sharing
    // repeated entries can't bring the total down.
    for (int hash : { 1, 2, 3 })
    {
        juce::ValueTree entry ("Script");
        entry.setProperty (Expansion::hashId, hash, nullptr);
        entry.setProperty (Expansion::dataId, hostileScript (big, *cipher), nullptr);
        table.appendChild (entry, nullptr);

        juce::ValueTree preset ("Processor");
        preset.setProperty ("Script", hash, nullptr);
        presets.appendChild (preset, nullptr);
    }

    juce::ValueTree archive (Expansion::expansionInfoId);
    archive.setProperty (Expansion::nameId, "Full", nullptr);
    archive.appendChild (table, nullptr);
    archive.appendChild (presets, nullptr);

    const auto bytes = ExpansionDataArchive::write (archive, cipher.get());
    // 1 << 20 is 1,048,576 bytes. This confirms the premise of the test: a long run of one letter
    // compresses to very little, so the size of the archive says nothing about the size of its
    // scripts.
    ASSERT_LT (bytes.getSize(), (size_t) 1 << 20) << "the archive is small; its scripts are not";
    ASSERT_TRUE (Expansion::getExpansionInfoFile (shipped, Expansion::Encrypted).replaceWithData (bytes.getData(), bytes.getSize()));

    FullInstrumentExpansion e (&mc, shipped);
    ASSERT_TRUE (e.initialise (key).wasOk());

    const auto loaded = e.getPresets();
    ASSERT_EQ (loaded.size(), 3);

    int numRestored = 0;

    for (const auto& p : loaded)
        numRestored += p["Script"].toString().length() > 1 ? 1 : 0;

    // The first text uses more than half of the shared bound, which leaves no room for the second
    // or the third. A bound counted anew for each preset would give 3.
    EXPECT_EQ (numRestored, 1) << "one bound for the whole expansion, not one per preset";
}

} // namespace orvo

namespace orvo
{

TEST (ExpansionDataArchive, AnXmlArchiveWhoseBytesAreNoUtf8IsNoTree)
{
    struct Case { const char* what; const char* bytes; const char* expectedError; };

    // Each broken row fails UTF-8 in its own way: 80 has no lead byte before it, e2 82 lacks its
    // third byte, and c0 af spells a one-byte character in two. In the second row the bad bytes
    // follow a complete element, so a parser that stopped at the closing bracket would miss them.
    const Case cases[] = {
        { "a stray continuation byte", "<ExpansionInfo Name=\"S\x80\"/>",       ExpansionDataArchive::unparsableTreeText },
        { "a cut sequence at the end", "<ExpansionInfo Name=\"S\"/>\xe2\x82",  ExpansionDataArchive::unparsableTreeText },
        { "an overlong form",          "<ExpansionInfo Name=\"\xc0\xaf\"/>",    ExpansionDataArchive::unparsableTreeText },
        { "valid UTF-8",               "<ExpansionInfo Name=\"S\xc3\xa9\"/>",   nullptr },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree archive;
        // No cipher is passed, so the bytes are read as plain XML. Measuring with strlen works
        // because no row contains a zero byte.
        const auto r = ExpansionDataArchive::read (juce::MemoryBlock (c.bytes, strlen (c.bytes)), nullptr, archive);

        // A result without an error has an empty message, which is why null is compared as "".
        EXPECT_EQ (r.getErrorMessage(), juce::String (c.expectedError != nullptr ? c.expectedError : "")) << c.what;
        EXPECT_EQ (archive.isValid(), c.expectedError == nullptr) << c.what;
    }
}

} // namespace orvo

namespace orvo
{

TEST (ExpansionDataArchive, TextInsideAnXmlArchiveIsLeftOutOfItsTree)
{
    // Text stands in three places: before the child, inside it and after it. A ValueTree has no
    // node for plain text, so the reader has to drop it and still keep the elements around it.
    const char* xml = "<ExpansionInfo Name=\"S\">stray<UserPresets Data=\"x\">more</UserPresets> end</ExpansionInfo>";

    juce::ValueTree archive;
    ASSERT_TRUE (ExpansionDataArchive::read (juce::MemoryBlock (xml, strlen (xml)), nullptr, archive).wasOk());

    // Asserted first, because the checks below look into child 0. A count above 1 would mean that
    // "stray" or " end" had become a node.
    ASSERT_EQ (archive.getNumChildren(), 1);
    EXPECT_EQ (archive.getChild (0)[ExpansionDataArchive::dataId].toString(), "x");
    EXPECT_EQ (archive.getChild (0).getNumChildren(), 0);
}

} // namespace orvo

namespace orvo
{

TEST_F (HostileExpansionFixture, EncodedPresetsAndMapsComeBackExactlyFromTheShippedArchive)
{
    // What a developer's folder holds, with the texts that XML escapes or wraps.
    const auto source = root.getChildFile ("Source");

    struct Content { const char* path; const char* xml; };

    // The texts cover escaped brackets and quotes, a line feed and a tab inside an attribute, a
    // long attribute, double spaces, and names outside ASCII in both folder and file.
    const Content presets[] = {
        { "UserPresets/Lead.preset",               "<Preset Version=\"1.0.0\"><Content><Control id=\"Knob1\" value=\"0.25\"/></Content></Preset>" },
        { "UserPresets/Pads/Warm & Soft.preset",   "<Preset Text=\"a &lt;b&gt; &amp; &quot;c&quot;&#10;line two&#9;tab\" Long=\"" "0123456789012345678901234567890123456789012345678901234567890123456789" "\"/>" },
        { "UserPresets/Ch\xc3\xb6re/\xe5\xa3\xb0.preset", "<Preset Name=\"\xc3\xa9t\xc3\xa9  two spaces \"/>" },
    };

    const Content maps[] = {
        { "SampleMaps/Violins.xml",        "<samplemap ID=\"Violins\"><sample FileName=\"{EXP::Strings}v1.wav\" Root=\"60\"/></samplemap>" },
        { "SampleMaps/Sections/Cello.xml", "<samplemap ID=\"Sections/Cello\" Text=\"&lt;&amp;&gt;\"/>" },
    };

    // An ASSERT in here only leaves the lambda and not the test. The failure is still recorded,
    // but the lines after the call go on running.
    auto writeAll = [&] (const auto& list)
    {
        for (const auto& c : list)
        {
            // Wrapped because juce::String takes a plain char pointer as ASCII, which would spoil
            // the path with bytes above 127.
            const auto f = source.getChildFile (juce::CharPointer_UTF8 (c.path));
            ASSERT_TRUE (f.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (f.replaceWithText (juce::CharPointer_UTF8 (c.xml)));
        }
    };

    writeAll (presets);
    writeAll (maps);

    juce::ValueTree archive (Expansion::expansionInfoId);
    archive.setProperty (Expansion::nameId, "Strings", nullptr);
    // Packs from the developer's folder, which is separate from the shipped one, so a file found
    // under shipped later can't be a leftover of the source.
    archive.appendChild (ExpansionDataArchive::createUserPresetData (source.getChildFile ("UserPresets")), nullptr);
    archive.appendChild (ExpansionDataArchive::createSampleMapData (source.getChildFile ("SampleMaps")), nullptr);

    const auto bytes = ExpansionDataArchive::write (archive, Expansion::createCipher (key).get());
    ASSERT_TRUE (Expansion::getExpansionInfoFile (shipped, Expansion::Encrypted).replaceWithData (bytes.getData(), bytes.getSize()));

    Expansion e (&mc, shipped);
    // Loading alone is expected to write the presets to disk; the test makes no call to extract
    // them.
    ASSERT_TRUE (e.initialise (key).wasOk());

    // Compares trees instead of text, because the written XML may differ in layout and still hold
    // the same data.
    auto treeOf = [] (const juce::String& xml) { return juce::ValueTree::fromXml (xml); };

    for (const auto& c : presets)
    {
        const auto written = shipped.getChildFile (juce::CharPointer_UTF8 (c.path));
        ASSERT_TRUE (written.existsAsFile()) << c.path;
        EXPECT_TRUE (treeOf (written.loadFileAsString()).isEquivalentTo (treeOf (juce::CharPointer_UTF8 (c.xml)))) << c.path;
    }

    // Counts only files directly in the folder. Lead.preset is the one; the other two presets lie
    // in sub-folders.
    EXPECT_EQ (shipped.getChildFile ("UserPresets").getNumberOfChildFiles (juce::File::findFiles, "*"), 1)
        << "no file beside the presets";

    auto* provider = e.getPoolCollection().getSampleMapPool().getDataProvider();
    ASSERT_NE (provider, nullptr);

    for (const auto& c : maps)
    {
        // The provider knows a map by its path below SampleMaps: "SampleMaps/Sections/Cello.xml"
        // is asked for as "Sections/Cello.xml".
        const auto id = juce::String (c.path).fromFirstOccurrenceOf ("SampleMaps/", false, false);
        juce::ValueTree restored;
        juce::var unused;
        // Unlike the presets, the maps are read from the data that the provider holds in the
        // archive, so no map file is looked for on disk.
        ASSERT_TRUE (PoolHelpers::loadData (provider->getEmbeddedData (id), true, restored, unused)) << id;
        EXPECT_TRUE (restored.isEquivalentTo (treeOf (c.xml))) << id;
    }
}

} // namespace orvo

namespace orvo
{

TEST_F (HostileExpansionFixture, UserPresetsWithNamesThatXmlCantHoldWriteNothing)
{
    struct Case { const char* what; const char* type; const char* property; };

    // A binary tree can carry all of these names, but they are no XML names, so the problem only
    // appears when a preset is to be written as XML. The last row keeps an ordinary property,
    // which leaves the type name as its only fault.
    const Case cases[] = {
        { "a property name with a space",   "Preset", "not valid" },
        { "a property name with a digit first", "Preset", "1x" },
        { "a property name with a bracket", "Preset", "x<y" },
        { "a type name with a space",       "My Preset", "Version" },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree presets (ExpansionDataArchive::userPresetsId);

        // The good preset comes first on purpose. An extraction that checked each preset just
        // before writing it would already have left Safe.preset behind when it reached the odd
        // one.
        for (const auto* name : { "Safe.preset", "Odd.preset" })
        {
            juce::ValueTree entry (ExpansionDataArchive::presetFileId);
            entry.setProperty (ExpansionDataArchive::fileNameId, name, nullptr);

            const bool odd = juce::String (name) == "Odd.preset";
            juce::ValueTree preset (odd ? c.type : "Preset"), inner ("Content");
            // The odd property sits on a nested node, so checking only the top of each preset
            // would miss it.
            inner.setProperty (odd ? c.property : "Version", 1, nullptr);
            preset.appendChild (inner, nullptr);
            entry.appendChild (preset, nullptr);
            presets.appendChild (entry, nullptr);
        }

        juce::MemoryBlock compressed;
        ASSERT_TRUE (zstd::ZCompressor<UserPresetDictionaryProvider> (zstd::ZCompressorBase::both, 19).compress (presets, compressed).wasOk());

        juce::ValueTree archive (Expansion::expansionInfoId), child (ExpansionDataArchive::userPresetsId);
        archive.setProperty (Expansion::nameId, "Strings", nullptr);
        child.setProperty (ExpansionDataArchive::dataId, compressed.toBase64Encoding(), nullptr);
        archive.appendChild (child, nullptr);

        presetFolder.deleteRecursively();

        // Calls the archive function directly on a tree in memory, without a cipher, a file or an
        // expansion in between.
        EXPECT_EQ (ExpansionDataArchive::extractUserPresets (archive, presetFolder, true).getErrorMessage(),
                   juce::String (ExpansionDataArchive::unparsableTreeText)) << c.what;
        EXPECT_FALSE (presetFolder.exists()) << c.what << ": not even the safe preset is written";
    }
}

TEST (ExpansionDataArchive, AScriptWhoseTextIsNoUtf8IsNotRestored)
{
    const auto cipher = Expansion::createCipher ("the key");

    // Packs an entry as hostileScript does, but from raw bytes, since a juce::String could not be
    // relied on to carry broken UTF-8 unchanged.
    auto entryFor = [&] (int hash, const juce::MemoryBlock& text)
    {
        zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, 3);
        juce::MemoryBlock bytes;
        compressor.compress (text, bytes);
        cipher->encrypt (bytes);

        juce::ValueTree entry ("Script");
        entry.setProperty (Expansion::hashId, hash, nullptr);
        entry.setProperty (Expansion::dataId, bytes.toBase64Encoding(), nullptr);
        return entry;
    };

    // Holds a three-byte sequence cut after its second byte, and ff, which UTF-8 never uses. The
    // valid text below completes the same sequence with its third byte. Both are stored without
    // their terminating zero, hence the sizeof minus 1.
    const char broken[] = "var x = \"\xe2\x82\"; \xff";
    const char valid[] = "var x = \"\xe2\x82\xac\";";

    juce::ValueTree table (Expansion::scriptTableId), tree ("Processor"), a ("Processor"), b ("Processor");
    table.appendChild (entryFor (1, juce::MemoryBlock (broken, sizeof (broken) - 1)), nullptr);
    table.appendChild (entryFor (2, juce::MemoryBlock (valid, sizeof (valid) - 1)), nullptr);
    a.setProperty ("Script", 1, nullptr);
    b.setProperty ("Script", 2, nullptr);
    // A ValueTree is a handle to shared data, so a change that the restore makes inside tree can
    // be read through a and b afterwards.
    tree.appendChild (a, nullptr);
    tree.appendChild (b, nullptr);

    // One refused entry must not end the run: the node after it is still restored, and the refused
    // one keeps its hash.
    EXPECT_EQ (ExpansionDataArchive::restoreEncryptedScripts (tree, table, cipher.get()), 1);
    EXPECT_EQ (a["Script"].toString(), "1");
    EXPECT_EQ (b["Script"].toString(), juce::String (juce::CharPointer_UTF8 (valid)));
}

} // namespace orvo

namespace orvo
{

TEST_F (HostileExpansionFixture, ADescriptionFileBeyondItsBoundIsNotRead)
{
    // A readable description at the start of a file that goes on far beyond any description.
    const auto file = Expansion::getExpansionInfoFile (shipped, Expansion::FileBased);
    ASSERT_TRUE (file.replaceWithText ("<ExpansionInfo Name=\"Strings\"/>"));
    // Shows that the text itself is readable, so the refusal further down can only be due to the
    // size.
    ASSERT_TRUE (ExpansionArchiveHeader::readExpansionInfo (file).isValid()) << "the small file reads";

    // Growing the file keeps the description at its start and fills the rest with zeros. A reader
    // that simply stopped at the end of the element would still accept it.
    std::filesystem::resize_file (file.getFullPathName().toStdString(), ExpansionArchiveHeader::maxFileSize + 1);

    EXPECT_FALSE (ExpansionArchiveHeader::readExpansionInfo (file).isValid());
}

} // namespace orvo

namespace orvo
{

TEST_F (HostileExpansionFixture, AnArchiveWithMorePresetsThanTheBoundWritesNone)
{
    juce::StringArray names;

    // The <= makes one name more than the bound allows.
    for (int i = 0; i <= ExpansionDataArchive::maxUserPresets; ++i)
        names.add ("P" + juce::String (i) + ".preset");

    juce::ValueTree archive (Expansion::expansionInfoId);
    archive.setProperty (Expansion::nameId, "Strings", nullptr);
    archive.appendChild (hostilePresetChild (names), nullptr);

    // The message ends with the number of presets found, which here is maxUserPresets + 1.
    EXPECT_EQ (ExpansionDataArchive::extractUserPresets (archive, presetFolder, true).getErrorMessage(),
               juce::String (ExpansionDataArchive::tooManyPresetsText) + juce::String (names.size()));
    // The count has to be checked before the folder is made, because not even an empty one may be
    // left behind.
    EXPECT_FALSE (presetFolder.exists());
}

} // namespace orvo
