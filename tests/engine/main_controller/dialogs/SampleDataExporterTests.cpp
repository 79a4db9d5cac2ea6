/*
 * Drives the sample export dialog through its own controls and checks the target file, part size,
 * metadata, collected files and error reports it derives from them. The fixture supplies a
 * controller, a window and a temporary folder; show() puts a new exporter into that window. Most
 * tests set controls without notification, call checkConditionsBeforeStartingThread() themselves
 * and then read the results, so no export runs. The last two press OK instead and wait on the
 * message loop for the reported error. Expansions are created before the exporter is shown.
 */
#include "engine/main_controller/dialogs/SampleDataExporter.h"

#include "engine/main_controller/settings/SettingIds.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/sampler/monolith/MonolithFileLocator.h"
#include "tests/engine/main_controller/support/ArchiveDialogsTestSupport.h"
#include "tests/engine/main_controller/support/DialogsTestComponents.h"
#include "tests/support/FullDisk.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
    using namespace orvo::testing;

    // Names come in the order they were set, and comparing two StringArrays depends on that order.
    // A value that is no object, such as the result of a failed parse, gives an empty list.
    juce::StringArray propertyNames (const juce::var& object)
    {
        juce::StringArray names;

        if (auto* o = object.getDynamicObject())
            for (const auto& p : o->getProperties())
                names.add (p.name.toString());

        return names;
    }

    // Writes a map with a single sample that has one file child per mic position. With numMics = 2
    // a monolith map stands for two channel files, ending in .ch1 and .ch2.
    void writeSampleMap (const juce::File& f, const juce::String& id, int numMics, bool isMonolith,
                         const juce::String& monolithReference = {})
    {
        juce::ValueTree map ("samplemap");
        map.setProperty (MonolithFileLocator::Ids::ID, id, nullptr);
        map.setProperty (MonolithFileLocator::Ids::SaveMode, isMonolith ? MonolithFileLocator::monolithSaveMode : 0, nullptr);

        // Without a reference the map's own ID names the channel files; with one, the map uses the
        // files of the monolith it refers to.
        if (monolithReference.isNotEmpty())
            map.setProperty (MonolithFileLocator::Ids::MonolithReference, monolithReference, nullptr);

        juce::ValueTree sample ("sample");

        for (int i = 0; i < numMics; ++i)
            sample.appendChild (juce::ValueTree ("file"), nullptr);

        map.appendChild (sample, nullptr);
        f.getParentDirectory().createDirectory();
        // ASSERT_TRUE returns from the enclosing function, which is why this helper has to return
        // void.
        ASSERT_TRUE (f.replaceWithText (map.toXmlString()));
    }

    /** An instrument with an expansions folder of its own; the exporter is shown in its window. */
    struct ExporterFixture  : public ::testing::Test
    {
        ExporterFixture()
        {
            mc.getExpansionHandler().setExpansionFolder (expansionsFolder);
        }

        // Runs before the members are destroyed, so the exporter goes while the controller and the
        // temporary folder still exist. Tests that clear the window last set the pointer to null,
        // which skips this step.
        ~ExporterFixture() override
        {
            if (exporter != nullptr)
                window.clearModalComponent();
        }

        /** A file-based expansion folder; created as expansions by addExpansions(). */
        juce::File makeExpansionFolder (const juce::String& name)
        {
            auto root = expansionsFolder.getChildFile (name);
            root.createDirectory();
            root.getChildFile (Expansion::fileBasedInfoFileName).replaceWithText ("<ExpansionInfo Name=\"" + name + "\"/>");
            return root;
        }

        // The window owns the exporter once it is shown; the member only observes it. The log is
        // redirected into the temporary folder, where the export tests read it back.
        SampleDataExporter& show()
        {
            exporter = new SampleDataExporter (&window);
            exporter->setModalBaseWindowComponent (&window);
            exporter->setLogFile (temp.folder.getChildFile ("PEMRALog.txt"));
            return *exporter;
        }

        juce::ComboBox& box (const char* id)    { return *exporter->getComboBoxComponent (id); }

        // Finds a file chooser among the exporter's direct children by component name. A reference
        // can't express "not found", so a wrong name throws, which GoogleTest reports as a
        // failure.
        juce::FilenameComponent& chooser (const char* name)
        {
            for (auto* c : exporter->getChildren())
                if (auto* f = dynamic_cast<juce::FilenameComponent*> (c); f != nullptr && f->getName() == name)
                    return *f;

            throw std::runtime_error ("no chooser");
        }

        // The order of these members matters: each is built after the ones above and destroyed
        // before them. expansionsFolder is derived from temp, and window needs mc.
        ArchiveScopedAppData appData;
        ArchiveTempFolder temp;
        juce::File expansionsFolder = temp.folder.getChildFile ("Expansions");
        SettingsTestController mc { false };
        ArchiveTestWindow window { mc };
        SampleDataExporter* exporter = nullptr;
    };
}

//==============================================================================
TEST_F (ExporterFixture, WithoutExpansionsTheTargetIsNamedAfterProductAndVersion)
{
    auto& e = show();

    EXPECT_EQ (box (SampleDataExporter::expansionsBoxId).getNumItems(), 1);
    EXPECT_EQ (box (SampleDataExporter::expansionsBoxId).getText(), "Factory Content Samples");

    chooser (SampleDataExporter::targetChooserName).setCurrentFile (temp.folder, false, juce::dontSendNotification);
    e.checkConditionsBeforeStartingThread();

    // The dots of version 1.0.0 become underscores, while the space in the product name stays.
    EXPECT_EQ (e.getTargetFile(), temp.folder.getChildFile ("Test Product_1_0_0_Samples.vr1"));
    EXPECT_TRUE (e.getExpansionName().isEmpty());
}

TEST_F (ExporterFixture, ExpansionsFollowFactoryContentAndTheCurrentOneIsPreselected)
{
    makeExpansionFolder ("Brass");
    makeExpansionFolder ("Strings");
    auto& handler = mc.getExpansionHandler();
    ASSERT_TRUE (handler.createAvailableExpansions());
    // Strings is the last of the three entries, so index 2 can be mistaken neither for factory
    // content at 0 nor for the first expansion at 1.
    ASSERT_TRUE (handler.setCurrentExpansion ("Strings", juce::dontSendNotification));

    auto& e = show();
    auto& expansions = box (SampleDataExporter::expansionsBoxId);

    ASSERT_EQ (expansions.getNumItems(), 3);
    EXPECT_EQ (expansions.getItemText (0), "Factory Content Samples");
    EXPECT_EQ (expansions.getItemText (1), "Brass");
    EXPECT_EQ (expansions.getItemText (2), "Strings");
    EXPECT_EQ (expansions.getSelectedItemIndex(), 2);

    chooser (SampleDataExporter::targetChooserName).setCurrentFile (temp.folder, false, juce::dontSendNotification);
    e.checkConditionsBeforeStartingThread();
    // An expansion's archive carries its name alone, without the product's version part.
    EXPECT_EQ (e.getTargetFile(), temp.folder.getChildFile ("Strings_Samples.vr1"));
}

TEST_F (ExporterFixture, SplitItemsGiveTheirPartSizesInMebibytes)
{
    auto& e = show();
    const juce::int64 expected[] = { 500, 1000, 1500, 2000 };

    for (int i = 0; i < 4; ++i)
    {
        box (SampleDataExporter::splitBoxId).setSelectedItemIndex (i, juce::dontSendNotification);
        e.checkConditionsBeforeStartingThread();
        // The first item gives 500 * 1048576 = 524288000 bytes and the last 2000 * 1048576 =
        // 2097152000, just below the 32-bit limit of 2147483647. The int64 table keeps the product
        // in 64 bits.
        EXPECT_EQ (e.getPartSize(), expected[i] * 1048576) << i;
    }
}

TEST_F (ExporterFixture, FullDynamicsFollowsTheProjectSettingAndSetsTheBitDepth)
{
    {
        // First round, with the setting absent: the box shows "No" and the depth is 16. The block
        // ends the reference to this exporter, which clearing the window deletes.
        auto& e = show();
        EXPECT_EQ (box (SampleDataExporter::supportFullBoxId).getText(), "No");
        EXPECT_EQ (juce::JSON::parse (e.createMetadata())["BitDepth"], juce::var (16));
        window.clearModalComponent();
    }

    // The project's settings are not stored per user; the model answers a key from any group.
    mc.createData();
    // A ValueTree is a handle to shared data, so appending to this copy changes the settings
    // object itself.
    auto settings = mc.getSettingsObject()->getSettingsRoot();
    // getChild (0) of an empty tree would be invalid, and the key appended to it would be lost.
    ASSERT_GT (settings.getNumChildren(), 0);
    juce::ValueTree key (OrvoSettings::KeyIds::SupportFullDynamicsPEMRA);
    key.setProperty (OrvoSettings::PropertyIds::value, true, nullptr);
    settings.getChild (0).appendChild (key, nullptr);
    // Proves that the key is found before the exporter is judged by it.
    ASSERT_TRUE ((bool) mc.getSettingsObject()->getSetting (OrvoSettings::KeyIds::SupportFullDynamicsPEMRA));

    // A new exporter is shown, so its box is filled with the changed setting in place.
    auto& e = show();
    EXPECT_EQ (box (SampleDataExporter::supportFullBoxId).getText(), "Yes");
    e.checkConditionsBeforeStartingThread();
    EXPECT_EQ (juce::JSON::parse (e.createMetadata())["BitDepth"], juce::var (24));
}

TEST_F (ExporterFixture, MetadataNamesTheProductTheExpansionAndTheVxiName)
{
    makeExpansionFolder ("Strings");
    ASSERT_TRUE (mc.getExpansionHandler().createAvailableExpansions());

    // The same structure as the XML description, a root with an ExpansionInfo child that has a
    // Name, but written in JUCE's binary tree format.
    juce::ValueTree binaryRoot ("Expansion");
    juce::ValueTree binaryInfo ("ExpansionInfo");
    binaryInfo.setProperty ("Name", "Binary Strings", nullptr);
    binaryRoot.appendChild (binaryInfo, nullptr);
    juce::MemoryOutputStream binary;
    binaryRoot.writeToStream (binary);

    // Descriptions that JUCE's readers recurse or loop on for ever.
    juce::MemoryOutputStream deepXml, nestedTrees, claimedProperties;
    deepXml << "<Expansion><ExpansionInfo Name=\"Deep\">";

    for (int i = 0; i < 200000; ++i)
        deepXml << "<a>";

    // Each round writes one tree level: type name "a", no properties, one child. That takes 2 + 1
    // + 2 = 5 bytes, so a megabyte nests about 210000 levels, and a reader that calls itself per
    // child would exhaust the stack.
    while (nestedTrees.getDataSize() < 1024 * 1024)
    {
        nestedTrees.writeString ("a");
        nestedTrees.writeCompressedInt (0);
        nestedTrees.writeCompressedInt (1);
    }

    // The stream ends right after the property count, so a reader that trusts the count would go
    // on looping over missing data.
    claimedProperties.writeString ("Expansion");
    claimedProperties.writeCompressedInt (0x7fffffff);

    // A null expectedVxiName means that the VxiName property must be absent altogether, not just
    // empty.
    struct Case
    {
        const char* what;
        juce::MemoryBlock vxiContent;
        bool writeVxi;
        const char* expectedVxiName;
    };

    const juce::String xmlWithInfo = "<Expansion><ExpansionInfo Name=\"Xml Strings\"/></Expansion>";
    const juce::String xmlWithoutInfo = "<Expansion><Other Name=\"x\"/></Expansion>";

    const Case cases[] =
    {
        { "no file chosen", {}, false, nullptr },
        { "XML description", juce::MemoryBlock (xmlWithInfo.toRawUTF8(), xmlWithInfo.getNumBytesAsUTF8()), true, "Xml Strings" },
        { "XML without ExpansionInfo", juce::MemoryBlock (xmlWithoutInfo.toRawUTF8(), xmlWithoutInfo.getNumBytesAsUTF8()), true, nullptr },
        { "binary value tree", binary.getMemoryBlock(), true, "Binary Strings" },
        { "deeply nested XML", deepXml.getMemoryBlock(), true, nullptr },
        { "megabyte of nested trees", nestedTrees.getMemoryBlock(), true, nullptr },
        { "tree that claims 2^31 - 1 properties", claimedProperties.getMemoryBlock(), true, nullptr }
    };

    auto& e = show();
    // Index 0 is factory content, so 1 is the only expansion, Strings.
    box (SampleDataExporter::expansionsBoxId).setSelectedItemIndex (1, juce::dontSendNotification);

    for (const auto& c : cases)
    {
        const auto vxi = temp.folder.getChildFile ("info.vxi");
        // The file name is the same in each round, so the previous content is removed first.
        vxi.deleteFile();

        if (c.writeVxi)
            vxi.replaceWithData (c.vxiContent.getData(), c.vxiContent.getSize());

        // An empty File clears the choice. The one exporter serves all cases, so a name kept from
        // "XML description" would show up in the next case, which expects none.
        chooser (SampleDataExporter::vxiChooserName).setCurrentFile (c.writeVxi ? vxi : juce::File(), false, juce::dontSendNotification);
        e.checkConditionsBeforeStartingThread();

        const auto metadata = juce::JSON::parse (e.createMetadata());
        juce::StringArray expectedNames { "Name", "Version", "Company", "Expansion" };

        if (c.expectedVxiName != nullptr)
            expectedNames.add ("VxiName");

        // Added last because the order is compared too: VxiName belongs between Expansion and
        // BitDepth.
        expectedNames.add ("BitDepth");

        EXPECT_EQ (propertyNames (metadata), expectedNames) << c.what;
        EXPECT_EQ (metadata["Name"].toString(), "Test Product") << c.what;
        EXPECT_EQ (metadata["Version"].toString(), "1.0.0") << c.what;
        EXPECT_EQ (metadata["Company"].toString(), ProjectInfo::get().companyName) << c.what;
        EXPECT_EQ (metadata["Expansion"].toString(), "Strings") << c.what;

        if (c.expectedVxiName != nullptr)
        {
            EXPECT_EQ (metadata["VxiName"].toString(), c.expectedVxiName) << c.what;
        }
    }
}

TEST_F (ExporterFixture, CollectsExistingChannelFilesOfMonolithMapsOnceAndSorted)
{
    auto root = makeExpansionFolder ("Strings");
    const auto maps = root.getChildFile ("SampleMaps");
    const auto samples = root.getChildFile ("Samples");

    writeSampleMap (maps.getChildFile ("Legato.xml"), "Legato", 2, true);           // Legato.ch2 is missing
    writeSampleMap (maps.getChildFile ("LegatoCopy.xml"), "Copy", 1, true, "Legato"); // the same file once more
    writeSampleMap (maps.getChildFile ("Arco.xml"), "Arco", 1, true);
    // Not saved as a monolith. Its channel file is created below all the same, so only the save
    // mode can keep it out of the result.
    writeSampleMap (maps.getChildFile ("Files.xml"), "Files", 1, false);

    samples.createDirectory();
    samples.getChildFile ("Legato.ch1").replaceWithText ("x");
    samples.getChildFile ("Arco.ch1").replaceWithText ("x");
    samples.getChildFile ("Files.ch1").replaceWithText ("x");

    auto& handler = mc.getExpansionHandler();
    ASSERT_TRUE (handler.createAvailableExpansions());
    // The handler counts expansions alone, so Strings is 0 here but 1 in the box, where factory
    // content comes first.
    handler.getExpansion (0)->getPoolCollection().getSampleMapPool().loadAllFilesFromProjectFolder();
    ASSERT_EQ (handler.getExpansion (0)->getPoolCollection().getSampleMapPool().getNumLoadedFiles(), 4);

    auto& e = show();
    box (SampleDataExporter::expansionsBoxId).setSelectedItemIndex (1, juce::dontSendNotification);
    e.checkConditionsBeforeStartingThread();

    // The monolith maps name Legato.ch1, Legato.ch2, Legato.ch1 again and Arco.ch1. Dropping the
    // missing and the repeated file leaves two, sorted with Arco first although its map was
    // written after Legato's.
    const auto files = e.collectMonoliths();
    ASSERT_EQ (files.size(), 2);
    EXPECT_EQ (files[0], samples.getChildFile ("Arco.ch1"));
    EXPECT_EQ (files[1], samples.getChildFile ("Legato.ch1"));
    EXPECT_EQ (e.getNumCollectedFiles(), 2);
    // A missing channel file is skipped without being reported as an error.
    EXPECT_TRUE (e.getErrorText().isEmpty());
}

TEST_F (ExporterFixture, FactoryContentWithoutMonolithMapsYieldsNoFiles)
{
    auto& e = show();
    e.checkConditionsBeforeStartingThread();

    EXPECT_TRUE (e.collectMonoliths().isEmpty());
    EXPECT_EQ (e.getNumCollectedFiles(), 0);
}

TEST_F (ExporterFixture, ExportThatWritesNoArchiveEndsInExportErrorAndWritesTheLog)
{
    ArchiveRecordedMessages messages;

    // An archive left from an earlier export must not count as written.
    const auto staleArchive = temp.folder.getChildFile ("Test Product_1_0_0_Samples.vr1");

    // The first round has no archive at the target, the second an old one; both must end in the
    // same error.
    for (bool stale : { false, true })
    {
        messages.titles.clear();
        messages.messages.clear();

        if (stale)
        {
            staleArchive.replaceWithText ("old");
            // Set back an hour, so that the file is clearly older than the export about to start.
            staleArchive.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
        }

        auto& e = show();
        // Keeps the exporter in place after the export ends, so the test decides when it is
        // deleted.
        e.setDestroyWhenFinished (false);
        chooser (SampleDataExporter::targetChooserName).setCurrentFile (temp.folder, false, juce::dontSendNotification);

        e.buttonClicked (findButton (e, "OK"));
        // The error arrives through the message loop, so the test waits up to five seconds for it.
        // Stopping here on a timeout also protects the access to messages[0] below.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return messages.titles.size() > 0; }, 5000));

        EXPECT_EQ (messages.titles, juce::StringArray ("Export Error")) << stale;
        EXPECT_EQ (messages.messages[0], "No archive was written to " + staleArchive.getFullPathName()) << stale;

        const auto log = temp.folder.getChildFile ("PEMRALog.txt");
        EXPECT_EQ (log.loadFileAsString(), "CRITICAL ERROR: No archive was written to " + staleArchive.getFullPathName()) << stale;
        // Removed so that the second round can't pass on the log of the first.
        log.deleteFile();

        window.clearModalComponent();
        // Clearing the window has deleted the exporter; null keeps the fixture's destructor from
        // treating it as still shown.
        exporter = nullptr;
    }
}

TEST_F (ExporterFixture, ALogThatDoesNotFitOnTheDiskKeepsTheOldLogAndIsReportedWithTheError)
{
    ArchiveRecordedMessages messages;

    const auto log = temp.folder.getChildFile ("PEMRALog.txt");
    const auto oldLog = juce::String::repeatedString ("An earlier export's log line\n", 20);
    // The explicit "\n" replaces JUCE's default line ending of "\r\n", so the text read back can
    // be compared with oldLog unchanged.
    ASSERT_TRUE (log.replaceWithText (oldLog, false, false, "\n"));

    auto& e = show();
    e.setDestroyWhenFinished (false);
    chooser (SampleDataExporter::targetChooserName).setCurrentFile (temp.folder, false, juce::dontSendNotification);

    {
        // The limit starts after the old log is written and ends with this block, so it covers the
        // export but not the reading of the log below.
        const ScopedFullDisk fullDisk (16);
        e.buttonClicked (findButton (e, "OK"));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return messages.titles.size() > 0; }, 5000));
    }

    ASSERT_EQ (messages.titles, juce::StringArray ("Export Error"));
    // One message has to carry both failures: the export error comes first, and the log that
    // couldn't be written is named as well.
    EXPECT_TRUE (messages.messages[0].startsWith ("No archive was written to ")) << messages.messages[0];
    EXPECT_TRUE (messages.messages[0].contains ("Can't write " + log.getFullPathName())) << messages.messages[0];
    // The complete old text must survive, so a failed write may neither shorten the log nor leave
    // part of a new one.
    EXPECT_EQ (log.loadFileAsString(), oldLog);

    window.clearModalComponent();
    exporter = nullptr;
}

} // namespace orvo
