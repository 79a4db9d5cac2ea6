/*
 * Encodes an expansion folder into an encrypted archive, loads the result back, and drives the
 * edit bar button that opens the encoding window. The fixture builds a small file-based expansion
 * on disk and has the processor's handler scan it, so a test can fetch it by name and pass its
 * data to encode. The archive is then judged from outside: by its raw text, by loading it with
 * right and wrong keys, and by the files left around it. The last test goes through the interface
 * instead and reads the status text of the window that appears.
 */
#include "ui/floating_tiles/panels/ExpansionEncodingWindow.h"
#include "ui/floating_tiles/panels/ExpansionEditBar.h"
#include "engine/main_controller/dialogs/ModalBaseWindow.h"
#include "engine/project/expansions/ExpansionDataArchive.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/project/pools/PoolHelpers.h"
#include "tests/engine/main_controller/support/DialogsTestComponents.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"

namespace orvo::testing
{
namespace
{
/** An expansions folder with one file-based expansion "Strings". */
struct EncodingTest  : public PanelFixture
{
    // The order matters: the info file has to exist before createAvailableExpansions scans the
    // folder, and setExpansionFolder has to name that folder first. Otherwise getExpansionFromName
    // ("Strings") would have nothing to find.
    EncodingTest()
    {
        strings.createDirectory();
        strings.getChildFile (Expansion::fileBasedInfoFileName).replaceWithText ("<ExpansionInfo Name=\"Strings\" Version=\"2\"/>");
        processor.getExpansionHandler().setExpansionFolder (folder);
        processor.getExpansionHandler().createAvailableExpansions();
    }

    ~EncodingTest() override    { root.deleteRecursively(); }

    // createTempFile picks an unused name without creating anything, so createDirectory in the
    // constructor makes the whole chain of parents. The three members are initialised in the order
    // they are declared, and each of the last two is built from the one before, so they can't be
    // reordered.
    juce::File root { juce::File::createTempFile ("expansion_encoding") };
    juce::File folder { root.getChildFile ("Expansions") };
    juce::File strings { folder.getChildFile ("Strings") };
};

// Gives an empty string when the window has no status editor, so a missing editor shows up as a
// failed text comparison rather than a crash.
juce::String statusOf (DialogWindowWithBackgroundThread& w)
{
    auto* status = w.getTextEditor (DialogWindowWithBackgroundThread::statusEditorName);
    return status != nullptr ? status->getText() : juce::String();
}
} // namespace

TEST_F (EncodingTest, AnEncodedExpansionLoadsAsEncryptedWithItsKeyOnly)
{
    auto* e = processor.getExpansionHandler().getExpansionFromName ("Strings");
    ASSERT_NE (e, nullptr);

    // Each call leaves out one input, first the key and then the expansion data, and each has its
    // own message. The check after them shows that a refused call writes no archive.
    EXPECT_EQ (ExpansionEncodingWindow::encode (e->getData(), strings, {}).getErrorMessage(), ExpansionEncodingWindow::noKeyText);
    EXPECT_EQ (ExpansionEncodingWindow::encode ({}, strings, "key").getErrorMessage(), ExpansionEncodingWindow::noExpansionText);
    EXPECT_FALSE (Expansion::getExpansionInfoFile (strings, Expansion::Encrypted).existsAsFile());

    ASSERT_TRUE (ExpansionEncodingWindow::encode (e->getData(), strings, "1234567890").wasOk());
    // Both info files now lie in the folder, since the file-based one is kept. The encrypted one
    // decides the folder's type.
    EXPECT_EQ (Expansion::getTypeOfFolder (strings), Expansion::Encrypted);
    EXPECT_TRUE (strings.getChildFile (Expansion::fileBasedInfoFileName).existsAsFile()) << "the sources stay";

    // The written file holds no readable description.
    EXPECT_FALSE (Expansion::getExpansionInfoFile (strings, Expansion::Encrypted).loadFileAsString().contains ("Strings"));

    struct Case { const char* key; bool loads; };
    for (const auto& c : { Case { "1234567890", true }, Case { "another key", false }, Case { "", false } })
    {
        // A new object is made from the folder for each key, so nothing a successful load left
        // behind can help the next key.
        Expansion reloaded (&processor, strings);
        const auto result = reloaded.initialise (c.key);
        EXPECT_EQ (result.wasOk(), c.loads) << c.key;

        if (c.loads)
        {
            EXPECT_EQ (reloaded.getName(), "Strings");
            EXPECT_EQ (reloaded.getProperty ("Version"), "2");
        }
    }
}

TEST_F (EncodingTest, AnEncodedExpansionShipsItsPresetsAndMapsOnlyInsideTheArchive)
{
    const auto preset = strings.getChildFile ("UserPresets/Pads/Warm.preset");
    const auto map = strings.getChildFile ("SampleMaps/Violins.xml");
    ASSERT_TRUE (preset.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (map.getParentDirectory().createDirectory().wasOk());
    // These writes are asserted because the later checks that the archive doesn't contain the
    // secrets would also pass if the secrets had never been on disk.
    ASSERT_TRUE (preset.replaceWithText ("<Preset Version=\"1.0.0\"><Content Secret=\"PresetSecret\"/></Preset>"));
    ASSERT_TRUE (map.replaceWithText ("<samplemap ID=\"Violins\" Secret=\"MapSecret\"/>"));

    auto* e = processor.getExpansionHandler().getExpansionFromName ("Strings");
    ASSERT_NE (e, nullptr);
    // Encoding has to come after the preset and the map are written, as it takes them from the
    // strings folder.
    ASSERT_TRUE (ExpansionEncodingWindow::encode (e->getData(), strings, "1234567890").wasOk());

    // What is shipped: the archive alone, in a folder of its own.
    const auto shipped = root.getChildFile ("Shipped/Strings");
    ASSERT_TRUE (shipped.createDirectory().wasOk());
    const auto archiveFile = Expansion::getExpansionInfoFile (strings, Expansion::Encrypted);
    ASSERT_TRUE (archiveFile.copyFileTo (Expansion::getExpansionInfoFile (shipped, Expansion::Encrypted)));

    // The first two are attribute values inside the files and the last two come from the file
    // names, so neither contents nor names may be readable.
    for (const auto* secret : { "PresetSecret", "MapSecret", "Violins", "Warm" })
        EXPECT_FALSE (archiveFile.loadFileAsString().contains (secret)) << secret;

    Expansion wrongKey (&processor, shipped);
    EXPECT_EQ (wrongKey.initialise ("another key").getErrorMessage(), juce::String (Expansion::wrongKeyText));

    // The same wrong key is tried one level lower. The archive reader reports text it can't parse,
    // which initialise above reports as a wrong key.
    juce::ValueTree unread;
    const auto otherCipher = Expansion::createCipher ("another key");
    EXPECT_EQ (ExpansionDataArchive::read (shipped, Expansion::Encrypted, otherCipher.get(), unread).getErrorMessage(),
               juce::String (ExpansionDataArchive::unparsableFileText));
    // Covers both failed attempts above, since both worked on the shipped folder: a wrong key must
    // not leave a partly unpacked folder behind.
    EXPECT_FALSE (shipped.getChildFile ("UserPresets").exists());

    Expansion loaded (&processor, shipped);
    ASSERT_TRUE (loaded.initialise ("1234567890").wasOk());
    EXPECT_EQ (loaded.getName(), "Strings");

    // Only the archive was copied here, so this file can only have come out of it. Presets are
    // restored to disk under their relative path, here Pads/Warm.preset.
    const auto restoredPreset = shipped.getChildFile ("UserPresets/Pads/Warm.preset");
    ASSERT_TRUE (restoredPreset.existsAsFile());
    EXPECT_TRUE (restoredPreset.loadFileAsString().contains ("PresetSecret"));

    // The sample map is fetched from the pool's data provider as embedded data, under its file
    // name without the SampleMaps folder.
    auto* provider = loaded.getPoolCollection().getSampleMapPool().getDataProvider();
    ASSERT_NE (provider, nullptr);
    juce::ValueTree restoredMap;
    juce::var unused;
    ASSERT_TRUE (PoolHelpers::loadData (provider->getEmbeddedData ("Violins.xml"), true, restoredMap, unused));
    EXPECT_EQ (restoredMap["Secret"].toString(), "MapSecret");
}

TEST_F (EncodingTest, EncodingReplacesTheArchiveWholeAndLeavesNoTemporaryFileBeside)
{
    auto* e = processor.getExpansionHandler().getExpansionFromName ("Strings");
    ASSERT_NE (e, nullptr);
    const auto archiveFile = Expansion::getExpansionInfoFile (strings, Expansion::Encrypted);
    // Written after the fixture's scan, so the handler still holds the file-based expansion and
    // this text is merely something for encode to overwrite.
    ASSERT_TRUE (archiveFile.replaceWithText ("an older archive"));

    ASSERT_TRUE (ExpansionEncodingWindow::encode (e->getData(), strings, "1234567890").wasOk());

    EXPECT_NE (archiveFile.loadFileAsString(), "an older archive");
    Expansion reloaded (&processor, strings);
    // Differing from the old text would also be true of a half-written file. Loading it with the
    // key shows that the new archive is complete.
    EXPECT_TRUE (reloaded.initialise ("1234567890").wasOk());

    // The search isn't recursive: a leftover would lie directly beside the archive.
    for (const auto& f : strings.findChildFiles (juce::File::findFiles, false))
        EXPECT_FALSE (f.getFileName().contains ("partial") || f.getFileName().contains ("_temp")) << f.getFileName();
}

TEST_F (EncodingTest, EncodingRefusesAnArchivePathThatIsALink)
{
    auto* e = processor.getExpansionHandler().getExpansionFromName ("Strings");
    ASSERT_NE (e, nullptr);

    // The archive's place links to a file outside the expansion.
    const auto outside = root.getChildFile ("outside.dat");
    ASSERT_TRUE (outside.replaceWithText ("not the expansion's"));
    const auto archiveFile = Expansion::getExpansionInfoFile (strings, Expansion::Encrypted);
    // createSymbolicLink is called on the target and takes the place of the link, so archiveFile
    // becomes a link that points to outside.dat.
    ASSERT_TRUE (outside.createSymbolicLink (archiveFile, true));

    const auto result = ExpansionEncodingWindow::encode (e->getData(), strings, "1234567890");

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().startsWith ("Can't write "));
    EXPECT_TRUE (archiveFile.isSymbolicLink()) << "the link is neither replaced nor written through";
    EXPECT_EQ (outside.loadFileAsString(), "not the expansion's");
}

TEST_F (EncodingTest, TheBarsEncodeButtonShowsTheWindowOverTheEnclosingModalWindow)
{
    TestModalWindow window;
    window.addAndMakeVisible (tile);
    tile.setBounds (0, 0, 400, 300);
    tile.setContent (objectWith ("{\"Type\": \"ExpansionEditBar\"}"));
    auto* bar = dynamic_cast<ExpansionEditBar*> (tile.getContent());
    ASSERT_NE (bar, nullptr);

    struct Case { const char* current; juce::String status; };
    const Case cases[] = {
        { "", ExpansionEncodingWindow::noExpansionText },
        { "Strings", "Encode Strings into " + strings.getFullPathName() },
    };

    for (const auto& c : cases)
    {
        // The synchronous notification makes sure the change of expansion has been delivered
        // before the button is pressed on the next line.
        processor.getExpansionHandler().setCurrentExpansion (c.current, juce::sendNotificationSync);
        bar->buttonClicked (bar->getButton ("Encode"));

        auto* shown = dynamic_cast<ExpansionEncodingWindow*> (window.getModalComponent());
        ASSERT_NE (shown, nullptr) << c.current;
        EXPECT_EQ (shown->getName(), "Encode Expansion");
        EXPECT_FALSE (shown->isProjectExport()) << "the bar asks for an expansion encoding";
        EXPECT_EQ (statusOf (*shown), c.status) << c.current;

        // Without an expansion (or a key) OK starts nothing and leaves the window up.
        EXPECT_FALSE (shown->checkConditionsBeforeStartingThread()) << c.current;
        // Clears the window of this pass, so the next pass can't find it again and take it for a
        // new one. After the last pass it also leaves the modal window empty for the final check.
        window.clearModalComponent();
    }

    // Without a modal window around the bar nothing is shown (and nothing is left behind).
    window.removeChildComponent (&tile);
    bar->buttonClicked (bar->getButton ("Encode"));
    EXPECT_EQ (window.getModalComponent(), nullptr);
}

} // namespace orvo::testing
