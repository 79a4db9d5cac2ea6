// An expansion folder comes from a stranger: its archive, and whatever links and redirects
// it carries beside the archive, must neither write outside the expansion nor make the
// program take memory without bound.
#include "engine/project/expansions/ExpansionDataArchive.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/FullInstrumentExpansion.h"
#include "engine/project/files/FileHandlerBase.h"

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

    juce::String hostileScript (const juce::String& script, const juce::BlowFish& cipher)
    {
        zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, 3);
        juce::MemoryBlock bytes;
        compressor.compress (script, bytes);
        cipher.encrypt (bytes);
        return bytes.toBase64Encoding();
    }

    bool makeSymlink (const juce::File& target, const juce::File& link)
    {
        std::error_code ec;
        std::filesystem::create_symlink (target.getFullPathName().toStdString(), link.getFullPathName().toStdString(), ec);
        return ! ec;
    }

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

            const auto bytes = ExpansionDataArchive::write (archive, Expansion::createCipher (key).get());
            Expansion::getExpansionInfoFile (shipped, Expansion::Encrypted).replaceWithData (bytes.getData(), bytes.getSize());
            return archive;
        }

        juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("hostile_expansion", "") };
        juce::File shipped { root.getChildFile ("Strings") };
        juce::File outside { root.getChildFile ("Home") };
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

    const Case cases[] = {
        { "a redirect file in the preset folder", { "Lead.preset", "dotfile" },
          [&] { return presetFolder.createDirectory().wasOk()
                       && presetFolder.getChildFile (FileHandlerBase::linkFileName).replaceWithText (outside.getFullPathName()); } },
        { "the preset folder is a link", { "Lead.preset" },
          [&] { return makeSymlink (outside, presetFolder); } },
        { "a sub-folder is a link", { "Lead.preset", "Pads/Warm.preset" },
          [&] { return presetFolder.createDirectory().wasOk() && makeSymlink (outside, presetFolder.getChildFile ("Pads")); } },
        { "a preset file is a link", { "Lead.preset" },
          [&] { return presetFolder.createDirectory().wasOk() && makeSymlink (victim, presetFolder.getChildFile ("Lead.preset")); } },
    };

    for (const auto& c : cases)
    {
        presetFolder.deleteRecursively (false);
        std::filesystem::remove (presetFolder.getFullPathName().toStdString());
        outside.deleteRecursively();
        ASSERT_TRUE (outside.createDirectory().wasOk());
        ASSERT_TRUE (victim.replaceWithText ("mine"));

        const auto archive = shipArchive (c.presetNames);
        ASSERT_TRUE (c.prepareFolder()) << c.what;

        Expansion e (&mc, shipped);
        ASSERT_TRUE (e.initialise (key).wasOk()) << c.what;

        // The script API's rebuild writes over an existing folder.
        juce::ValueTree read;
        ASSERT_TRUE (e.readDataArchive (read).wasOk()) << c.what;
        EXPECT_TRUE (e.extractUserPresets (read, true).failed()) << c.what;

        EXPECT_EQ (victim.loadFileAsString(), "mine") << c.what;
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
}

TEST (ExpansionDataArchive, RestoredScriptsShareRepeatedEntriesAndStopAtTheTextBound)
{
    const auto cipher = Expansion::createCipher ("the key");

    // A few kilobytes of archive that expand to more than half the bound each: without the
    // bound, a table of such entries and a tree of nodes naming them take any memory.
    const auto bigSize = (int) (ExpansionDataArchive::maxRestoredScriptBytes / 2 + 1);
    const auto big = juce::String::repeatedString ("a", bigSize);

    juce::ValueTree table (Expansion::scriptTableId);

    for (int hash : { 1, 2, 3 })
    {
        juce::ValueTree entry ("Script");
        entry.setProperty (Expansion::hashId, hash, nullptr);
        entry.setProperty (Expansion::dataId, hostileScript (hash == 3 ? juce::String ("small") : big, *cipher), nullptr);
        table.appendChild (entry, nullptr);
    }

    juce::ValueTree tree ("Presets");

    for (int hash : { 1, 1, 1, 2, 3 })
    {
        juce::ValueTree node ("Processor");
        node.setProperty ("Script", hash, nullptr);
        tree.appendChild (node, nullptr);
    }

    EXPECT_EQ (ExpansionDataArchive::restoreEncryptedScripts (tree, table, cipher.get()), 4);

    for (int i : { 0, 1, 2 })
        EXPECT_EQ (tree.getChild (i)["Script"].toString().length(), bigSize) << "a repeated entry counts once: " << i;

    EXPECT_EQ (tree.getChild (3)["Script"].toString(), "2") << "beyond the bound the node keeps its hash";
    EXPECT_EQ (tree.getChild (4)["Script"].toString(), "small") << "a later small script still fits";
}

TEST_F (HostileExpansionFixture, AFullInstrumentExpansionBoundsTheScriptsOfAllItsPresetsTogether)
{
    const auto cipher = Expansion::createCipher (key);
    const auto big = juce::String::repeatedString ("b", (int) (ExpansionDataArchive::maxRestoredScriptBytes / 2 + 1));

    juce::ValueTree table (Expansion::scriptTableId), presets (ExpansionDataArchive::presetsId);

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
    ASSERT_LT (bytes.getSize(), (size_t) 1 << 20) << "the archive is small; its scripts are not";
    ASSERT_TRUE (Expansion::getExpansionInfoFile (shipped, Expansion::Encrypted).replaceWithData (bytes.getData(), bytes.getSize()));

    FullInstrumentExpansion e (&mc, shipped);
    ASSERT_TRUE (e.initialise (key).wasOk());

    const auto loaded = e.getPresets();
    ASSERT_EQ (loaded.size(), 3);

    int numRestored = 0;

    for (const auto& p : loaded)
        numRestored += p["Script"].toString().length() > 1 ? 1 : 0;

    EXPECT_EQ (numRestored, 1) << "one bound for the whole expansion, not one per preset";
}

} // namespace orvo

namespace orvo
{

TEST (ExpansionDataArchive, AnXmlArchiveWhoseBytesAreNoUtf8IsNoTree)
{
    struct Case { const char* what; const char* bytes; const char* expectedError; };

    const Case cases[] = {
        { "a stray continuation byte", "<ExpansionInfo Name=\"S\x80\"/>",       ExpansionDataArchive::unparsableTreeText },
        { "a cut sequence at the end", "<ExpansionInfo Name=\"S\"/>\xe2\x82",  ExpansionDataArchive::unparsableTreeText },
        { "an overlong form",          "<ExpansionInfo Name=\"\xc0\xaf\"/>",    ExpansionDataArchive::unparsableTreeText },
        { "valid UTF-8",               "<ExpansionInfo Name=\"S\xc3\xa9\"/>",   nullptr },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree archive;
        const auto r = ExpansionDataArchive::read (juce::MemoryBlock (c.bytes, strlen (c.bytes)), nullptr, archive);

        EXPECT_EQ (r.getErrorMessage(), juce::String (c.expectedError != nullptr ? c.expectedError : "")) << c.what;
        EXPECT_EQ (archive.isValid(), c.expectedError == nullptr) << c.what;
    }
}

} // namespace orvo

namespace orvo
{

TEST (ExpansionDataArchive, TextInsideAnXmlArchiveIsLeftOutOfItsTree)
{
    const char* xml = "<ExpansionInfo Name=\"S\">stray<UserPresets Data=\"x\">more</UserPresets> end</ExpansionInfo>";

    juce::ValueTree archive;
    ASSERT_TRUE (ExpansionDataArchive::read (juce::MemoryBlock (xml, strlen (xml)), nullptr, archive).wasOk());

    ASSERT_EQ (archive.getNumChildren(), 1);
    EXPECT_EQ (archive.getChild (0)[ExpansionDataArchive::dataId].toString(), "x");
    EXPECT_EQ (archive.getChild (0).getNumChildren(), 0);
}

} // namespace orvo
