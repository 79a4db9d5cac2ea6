/*
 * Exercises how an audio-file slot fills itself with key- and velocity-mapped samples from a
 * string made of an {XYZ::id} prefix and a file reference. Most tests write WAV files plus a
 * sample map or SFZ text into throwaway folders, call fromBase64String on the fixture's slot and
 * read the result back through getXYZItems. The editor tests bind a provider's editor to that same
 * slot and run the message loop until the display or the selector has caught up. Others leave the
 * slot out and call a provider, its property step or the shared pool directly. Construction order
 * matters throughout: module types, then folders, then controller, then slot.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/sampler/SampleMap.h"
#include "engine/modules/sampler/XYZSFZProvider.h"
#include "engine/modules/sampler/XYZSFZProviderEditor.h"
#include "engine/modules/sampler/XYZSampleMapProviderEditor.h"
#include "tests/support/MessageLoop.h"
#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/sampler/sampler/ModulatorSamplerSound.h"
#include "engine/sampler/monolith/PemraMonolithInfo.h"
#include "tests/engine/project/support/PoolsTestSupport.h"
#include "tests/engine/sampler/support/CodecFileFixtures.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo
{
namespace
{

/** Points the application-data folder (and so the sample folder) at a folder of its own. */
struct ScopedXYZAppData
{
    // The random suffix keeps runs that share a machine out of each other's folders. The sample
    // folder can be created only after ProjectInfo::set, because its location follows from the
    // project info.
    ScopedXYZAppData()
    {
        auto info = previous;
        info.companyName = "orvo-xyz-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        info.productName = "Test Product";
        ProjectInfo::set (info);
        FrontendHandler::getSampleLocation().createDirectory();
    }

    ~ScopedXYZAppData()
    {
        // The delete must come before the old info is put back: the directory is looked up through
        // the current ProjectInfo, so in the other order this would remove the parent of the real
        // application-data folder.
        FrontendHandler::getAppDataDirectory().getParentDirectory().deleteRecursively();
        ProjectInfo::set (previous);
    }

    // Initialised before the constructor body runs, so it holds the info from before the change;
    // the body alters a copy of it.
    const ProjectInfo previous = ProjectInfo::get();
};

/** An audio-file slot of a module, with sample files (channel 0 at 0.25, channel 1 at 0.5)
    in the project's sample folder and in a folder of the test's own.
*/
class XYZProviderFixture  : public ::testing::Test
{
protected:
    XYZProviderFixture()
    {
        outsideFolder.createDirectory();
    }

    ~XYZProviderFixture() override
    {
        // The slot is dropped before the folder it loaded from is deleted. The controller and then
        // the application-data folder go afterwards, as members are destroyed in reverse order of
        // declaration.
        holder = nullptr;
        outsideFolder.deleteRecursively();
    }

    MultiChannelAudioBuffer& getSlot()      { return *holder->getAudioFile (0); }

    // Creates missing parent folders, so callers may name a nested path directly, and hands the
    // file back for use in the same expression. The frame count is what tests later compare buffer
    // lengths with.
    static juce::File writeSample (const juce::File& f, int numSamples = 5000)
    {
        f.getParentDirectory().createDirectory();
        testing::writeWavFile (f, 2, numSamples, 44100.0);
        return f;
    }

    // hiKey is inclusive here as in a map, while a loaded item ends one past it: 59 comes back as
    // 60. The velocities cover the full 0 to 127, and the upper end is read back as 128.
    static juce::ValueTree makeSample (int loKey, int hiKey, int root, const juce::String& fileName)
    {
        auto s = ModulatorSamplerSound::createSampleTree (root, loKey, hiKey, 0, 127, 1);
        s.setProperty (SampleIds::FileName, fileName, nullptr);
        return s;
    }

    /** Writes the map into the sample maps of an expansion "Bank", so that
        "{EXP::Bank}Map.xml" names it.
    */
    void writeMapIntoAnExpansion (const juce::ValueTree& map)
    {
        // The Bank folder is made first, so that it is on disk when the handler creates its
        // expansions; the map file may follow, since it is read only when a slot asks for it. The
        // function has to return void because ASSERT_TRUE leaves it with a plain return.
        const auto expansions = outsideFolder.getChildFile ("Expansions");
        const auto bank = expansions.getChildFile ("Bank");
        bank.getChildFile ("SampleMaps").createDirectory();
        mc.getExpansionHandler().setExpansionFolder (expansions);
        ASSERT_TRUE (mc.getExpansionHandler().createAvailableExpansions());
        ASSERT_TRUE (SampleMap::writeTreeToFile (map, bank.getChildFile ("SampleMaps/Map.xml")).wasOk());
    }

    // Before the slot is made: the module area's registration installs its providers.
    const bool typesRegistered = (registerModuleTypes(), true);
    // Declared ahead of the controller so that the project folders have already moved when it is
    // built; the controller in turn precedes the holder, which takes its address.
    ScopedXYZAppData appData;
    testing::TestMainController mc;
    std::unique_ptr<ProcessorWithStaticExternalData> holder { std::make_unique<ProcessorWithStaticExternalData> (&mc, 0, 0, 1, 0) };
    // createTempFile only picks an unused name, which the constructor then turns into a folder. It
    // lies outside the project's sample folder, so files in it need an absolute path or an
    // expansion reference.
    juce::File outsideFolder { juce::File::createTempFile ("xyz_provider_test") };
};

//==============================================================================
TEST_F (XYZProviderFixture, ASlotGivenASampleMapReferenceLoadsOneItemPerSample)
{
    const auto sampleFolder = FrontendHandler::getSampleLocation();
    writeSample (sampleFolder.getChildFile ("low.wav"));
    writeSample (sampleFolder.getChildFile ("high.wav"));

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Map", nullptr);

    auto low = makeSample (40, 59, 48, "{PROJECT_FOLDER}low.wav");
    // A volume of -6 dB is a gain of 10^(-6/20), about 0.501, so channel 0 drops from 0.25 to
    // about 0.125 and channel 1 from 0.5 to about 0.251.
    low.setProperty (SampleIds::Volume, -6.0, nullptr);
    low.setProperty (SampleIds::RRGroup, 2, nullptr);
    map.appendChild (low, nullptr);

    // The range 100 to 1100 keeps 1000 frames, and the loop points move with the crop: 300 - 100 =
    // 200 and 900 - 100 = 800. Fifty cents is half a key, so the root of 60 comes back as 59.5. No
    // volume is set, so the level stays at 0.25.
    auto high = makeSample (60, 80, 60, "{PROJECT_FOLDER}high.wav");
    high.setProperty (SampleIds::Pitch, 50, nullptr);
    high.setProperty (SampleIds::SampleStart, 100, nullptr);
    high.setProperty (SampleIds::SampleEnd, 1100, nullptr);
    high.setProperty (SampleIds::LoopEnabled, true, nullptr);
    high.setProperty (SampleIds::LoopStart, 300, nullptr);
    high.setProperty (SampleIds::LoopEnd, 900, nullptr);
    map.appendChild (high, nullptr);

    writeMapIntoAnExpansion (map);

    EXPECT_TRUE (getSlot().getAvailableXYZProviders().contains ("SampleMap"));
    EXPECT_TRUE (getSlot().getAvailableXYZProviders().contains ("SFZ"));

    // The prefix selects the provider by its id, and the rest is the reference that this provider
    // resolves, here through the expansion's sample maps.
    ASSERT_TRUE (getSlot().fromBase64String ("{XYZ::SampleMap}{EXP::Bank}Map.xml"));
    EXPECT_EQ (getSlot().getXYZProviderId(), juce::Identifier ("SampleMap"));

    const auto& items = getSlot().getXYZItems();
    ASSERT_EQ (items.size(), 2);

    // The upper key and velocity ends are exclusive.
    EXPECT_EQ (items[0].keyRange[0], 40);
    EXPECT_EQ (items[0].keyRange[1], 60);
    EXPECT_EQ (items[0].veloRange[1], 128);
    EXPECT_EQ (items[0].rrGroup, 2);
    EXPECT_DOUBLE_EQ (items[0].root, 48.0);
    ASSERT_NE (items[0].data, nullptr);
    EXPECT_EQ (items[0].data->buffer.getNumSamples(), 5000);
    EXPECT_NEAR (items[0].data->buffer.getSample (0, 10), 0.25f * 0.501f, 1.0e-3f) << "-6 dB";
    EXPECT_NEAR (items[0].data->buffer.getSample (1, 10), 0.5f * 0.501f, 1.0e-3f);

    EXPECT_DOUBLE_EQ (items[1].root, 59.5) << "50 cents up lowers the root";
    EXPECT_EQ (items[1].data->buffer.getNumSamples(), 1000);
    EXPECT_EQ (items[1].data->loopRange, juce::Range<int> (200, 800)) << "loop counted from the new start";
    EXPECT_NEAR (items[1].data->buffer.getSample (0, 10), 0.25f, 1.0e-4f);

    // Changed audio is private: the pooled samples keep the files' audio.
    auto pool = mc.getXYZPool();
    // Asks the pool for the very reference the item carries. The item was changed by its volume,
    // so it must be a different object from the pooled one, which would otherwise pass the lower
    // level on to every other user of the file.
    const auto pooled = pool->loadFile (items[0].data->reference);
    ASSERT_TRUE (pooled->isOk());
    EXPECT_NE (pooled.get(), items[0].data.get());
    EXPECT_NEAR (pooled->buffer.getSample (0, 10), 0.25f, 1.0e-4f);

    EXPECT_FALSE (getSlot().fromBase64String ("{XYZ::SampleMap}{EXP::Bank}Missing.xml")) << "no pool has it";
}

// The SFZ text names its samples without a folder, so they can be found only by resolving them
// against the folder of the SFZ file itself.
TEST_F (XYZProviderFixture, ASlotGivenAnSfzFileLoadsItsRegionsFromTheFilesFolder)
{
    const auto folder = outsideFolder.getChildFile ("Instrument");
    writeSample (folder.getChildFile ("a.wav"), 2000);
    writeSample (folder.getChildFile ("b.wav"), 3000);

    const auto sfz = folder.getChildFile ("Instrument.sfz");
    // hikey is inclusive in the text and exclusive in the items, so 47 is expected as 48 and 60 as
    // 61. The differing lengths of 2000 and 3000 frames show which file each region received.
    ASSERT_TRUE (sfz.replaceWithText ("<region> sample=a.wav lokey=36 hikey=47 pitch_keycenter=40\n"
                                      "<region> sample=b.wav lokey=48 hikey=60 pitch_keycenter=52 lovel=64\n"));

    ASSERT_TRUE (getSlot().fromBase64String ("{XYZ::SFZ}" + sfz.getFullPathName()));
    EXPECT_EQ (getSlot().getXYZProviderId(), juce::Identifier ("SFZ"));

    const auto& items = getSlot().getXYZItems();
    ASSERT_EQ (items.size(), 2);
    EXPECT_EQ (items[0].keyRange[0], 36);
    EXPECT_EQ (items[0].keyRange[1], 48);
    EXPECT_DOUBLE_EQ (items[0].root, 40.0);
    EXPECT_EQ (items[0].data->buffer.getNumSamples(), 2000);
    EXPECT_EQ (items[1].keyRange[1], 61);
    EXPECT_EQ (items[1].veloRange[0], 64);
    EXPECT_EQ (items[1].data->buffer.getNumSamples(), 3000);

    EXPECT_FALSE (getSlot().fromBase64String ("{XYZ::SFZ}Instrument/Instrument.sfz")) << "a relative path is refused";

    // One sample that cannot be read fails the whole load. The slot ends up with no items at all,
    // although it held two regions earlier in this test.
    const auto broken = folder.getChildFile ("Broken.sfz");
    ASSERT_TRUE (broken.replaceWithText ("<region> sample=missing.wav\n"));
    EXPECT_FALSE (getSlot().fromBase64String ("{XYZ::SFZ}" + broken.getFullPathName())) << "a sample that does not load";
    EXPECT_TRUE (getSlot().getXYZItems().isEmpty());
}

namespace
{
    /** The editor the slot's provider makes, showing the slot. */
    template <class EditorType>
    std::unique_ptr<EditorType> editorOf (MultiChannelAudioBuffer& slot)
    {
        // A slot without a provider gives an empty pointer, which callers assert against before
        // they use the editor.
        auto* provider = slot.getXYZProvider();

        if (provider == nullptr)
            return {};

        // createEditor returns a raw pointer that the caller owns, so it goes straight into a
        // unique_ptr. Binding the slot afterwards is what gives the editor data to show.
        std::unique_ptr<ComplexDataUIBase::EditorBase> e (provider->createEditor (&slot));
        e->setComplexDataUIBase (&slot);
        return std::unique_ptr<EditorType> (dynamic_cast<EditorType*> (e.release()));
    }

    // Adding a rectangle to a juce::Path starts exactly one new sub-path, so this count equals the
    // number of regions drawn. An empty path gives 0.
    int numSubPathRectangles (const juce::Path& p)
    {
        int n = 0;

        for (juce::Path::Iterator it (p); it.next();)
            n += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;

        return n;
    }
}

// Slot state changes at once when the editor acts, but the display redraws its path from a later
// message. That is why reference strings are checked directly here, and changed paths through the
// message loop.
TEST_F (XYZProviderFixture, TheSfzEditorLoadsAFileAndItsDisplayDrawsEachRegionOverKeysAndVelocities)
{
    const auto folder = outsideFolder.getChildFile ("Instrument");
    writeSample (folder.getChildFile ("a.wav"), 2000);
    const auto sfz = folder.getChildFile ("Instrument.sfz");
    // One region over every key and velocity makes the expected rectangle depend on the drawing
    // area alone. The second file splits the keys at 64, so it must give two rectangles.
    ASSERT_TRUE (sfz.replaceWithText ("<region> sample=a.wav lokey=0 hikey=127 lovel=0 hivel=127\n"));
    const auto other = folder.getChildFile ("Two.sfz");
    ASSERT_TRUE (other.replaceWithText ("<region> sample=a.wav lokey=0 hikey=63\n<region> sample=a.wav lokey=64 hikey=127\n"));

    ASSERT_TRUE (getSlot().fromBase64String ("{XYZ::SFZ}" + sfz.getFullPathName()));
    auto editor = editorOf<XYZSFZProvider::Editor> (getSlot());
    ASSERT_NE (editor, nullptr) << "the SFZ provider makes its own editor";

    // 10 + 134 + 10 above the 28-pixel drop strip: a 128 x 128 drawing area.
    editor->setSize (200, 182);
    auto& display = editor->getDisplay();
    // 182 - 28 puts the strip at row 154, and taking 10 pixels off the top and bottom of those 154
    // rows leaves the display 134 high.
    EXPECT_EQ (editor->getDropTarget().getBounds(), juce::Rectangle<int> (0, 154, 200, 28));
    EXPECT_EQ (display.getBounds(), juce::Rectangle<int> (0, 10, 200, 134));

    // An item over all keys and velocities fills the area less a pixel on each side.
    const auto area = display.getDrawingArea();
    const auto item = display.getItemPath().getBounds();
    EXPECT_NEAR (item.getX(), area.getX() + 1.0f, 0.01f);
    EXPECT_NEAR (item.getWidth(), area.getWidth() - 2.0f, 0.01f);
    EXPECT_NEAR (item.getY(), area.getY() + 1.0f, 0.01f);
    EXPECT_NEAR (item.getHeight(), area.getHeight() - 2.0f, 0.01f);

    // The editor loads by changing the slot, so the slot's string names the new file as soon as
    // the call returns.
    editor->loadFile (other);
    EXPECT_EQ (getSlot().toBase64String(), "{XYZ::SFZ}" + other.getFullPathName());
    ASSERT_EQ (getSlot().getXYZItems().size(), 2);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return numSubPathRectangles (display.getItemPath()) == 2; }));

    // A display 6 pixels wide has no width to draw in.
    display.setSize (6, 100);
    EXPECT_EQ (display.getDrawingArea().getWidth(), 0.0f);
    EXPECT_EQ (display.getItemPath().getBounds().getWidth(), 0.0f);

    // A double click empties the slot and the display.
    display.mouseDoubleClick ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                &display, &display, {}, {}, {}, 2, false });
    EXPECT_TRUE (getSlot().toBase64String().isEmpty());
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return display.getItemPath().isEmpty(); }));
}

// getBuffer reports null when the bound object is not a MultiChannelAudioBuffer, even if the
// display was showing a slot just before, so a display never keeps its earlier buffer.
TEST_F (XYZProviderFixture, ADisplayBoundToAnotherKindOfDataShowsNoBuffer)
{
    SimpleSampleMapDisplay display;
    display.setComplexDataUIBase (&getSlot());
    EXPECT_EQ (display.getBuffer(), &getSlot());

    SampleLookupTable::Ptr table (new SampleLookupTable());
    display.setComplexDataUIBase (table.get());
    EXPECT_EQ (display.getBuffer(), nullptr);
}

TEST_F (XYZProviderFixture, TheSfzDropTargetTakesExactlyOneSfzFile)
{
    XYZSFZProvider::Editor::DropTarget target;

    struct Case { juce::StringArray files; bool interested; };
    // None of these paths exists, so interest is decided from the list and the names alone:
    // exactly one entry, whose extension matches in either letter case. An empty list is refused
    // as well.
    const Case cases[] = {
        { { "/a/one.sfz" }, true },
        { { "/a/ONE.SFZ" }, true },
        { { "/a/one.sfz", "/a/two.sfz" }, false },
        { { "/a/one.wav" }, false },
        { {}, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (target.isInterestedInFileDrag (c.files), c.interested) << c.files.joinIntoString (",");

    // The hover state follows enter and exit, so leaving without a drop must clear it again.
    target.fileDragEnter ({ "/a/one.sfz" }, 0, 0);
    EXPECT_TRUE (target.isHovered());
    target.fileDragExit ({ "/a/one.sfz" });
    EXPECT_FALSE (target.isHovered());
}

TEST_F (XYZProviderFixture, TheSampleMapEditorListsTheLoadedMapsAndFollowsALoadMadeElsewhere)
{
    const auto sampleFolder = FrontendHandler::getSampleLocation();
    writeSample (sampleFolder.getChildFile ("low.wav"));

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Map", nullptr);
    map.appendChild (makeSample (40, 59, 48, "{PROJECT_FOLDER}low.wav"), nullptr);
    writeMapIntoAnExpansion (map);
    // The first file is already on disk, so the tree can be given another ID and written a second
    // time without touching Map.xml.
    map.setProperty ("ID", "Other", nullptr);
    const auto otherFile = outsideFolder.getChildFile ("Expansions/Bank/SampleMaps/Other.xml");
    ASSERT_TRUE (SampleMap::writeTreeToFile (map, otherFile).wasOk());

    ASSERT_TRUE (getSlot().fromBase64String ("{XYZ::SampleMap}{EXP::Bank}Map.xml"));
    // The synchronous notification makes Bank the current expansion before the next statement asks
    // for it.
    mc.getExpansionHandler().setCurrentExpansion ("Bank", juce::sendNotificationSync);

    // A sampler that plays the map keeps it loaded in the expansion's pool.
    auto* bank = mc.getExpansionHandler().getCurrentExpansion();
    ASSERT_NE (bank, nullptr);
    // Both results are held until the test ends, so that the two maps stay loaded in Bank's pool.
    // They must be loaded before the editor is made, because the selector's entries are counted
    // without running the message loop first.
    auto kept = bank->getPoolCollection().getSampleMapPool().loadFromReference (
        PooledFileReference (&mc, "{EXP::Bank}Map.xml", FileHandlerBase::SampleMaps), SampleMapPool::LoadAndCacheStrong);
    ASSERT_NE (kept.getData(), nullptr);
    auto keptOther = bank->getPoolCollection().getSampleMapPool().loadFromReference (
        PooledFileReference (&mc, "{EXP::Bank}Other.xml", FileHandlerBase::SampleMaps), SampleMapPool::LoadAndCacheStrong);
    ASSERT_NE (keptOther.getData(), nullptr);

    auto editor = editorOf<XYZSampleMapProvider::Editor> (getSlot());
    ASSERT_NE (editor, nullptr);
    editor->setSize (200, 182);

    auto& box = editor->getMapSelector();
    ASSERT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemText (0), "{EXP::Bank}Map.xml");
    EXPECT_EQ (box.getItemText (1), "{EXP::Bank}Other.xml");
    // Item ids start at 1, since juce::ComboBox uses 0 for no selection; the second map therefore
    // has id 2, the one selected at the end.
    EXPECT_EQ (box.getItemId (1), 2);
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), juce::Colour (0xffaaaaaa));
    // Five pixels are left free on each side, 200 - 10 = 190, and the box takes the bottom 28 rows
    // from 154 on.
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (5, 154, 190, 28));

    // The box shows the loaded map once the message thread has run.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return box.getText() == "{EXP::Bank}Map.xml"; }));

    // Loading elsewhere updates the text without loading a second time.
    getSlot().fromBase64String ({});
    // Blanked without a notification, so the box neither loads anything nor still shows the old
    // name. Were the text left in place, the wait below would succeed without any message from the
    // slot.
    box.setText ("", juce::dontSendNotification);
    ASSERT_TRUE (getSlot().fromBase64String ("{XYZ::SampleMap}{EXP::Bank}Map.xml"));
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return box.getText() == "{EXP::Bank}Map.xml"; }));
    EXPECT_EQ (getSlot().toBase64String(), "{XYZ::SampleMap}{EXP::Bank}Map.xml");

    // Choosing in the box loads the map with the provider's wildcard.
    box.setSelectedId (2, juce::sendNotificationSync);
    // The selection was announced synchronously, so the slot has already loaded the map and no
    // message loop is needed.
    EXPECT_EQ (getSlot().toBase64String(), "{XYZ::SampleMap}{EXP::Bank}Other.xml");
}

// A name is resolved first and judged by where it ends up: relative and absolute names are both
// accepted inside the SFZ file's folder, and both refused outside it.
TEST_F (XYZProviderFixture, TheSfzLoaderReadsNoFileOutsideTheSfzFilesFolder)
{
    const auto folder = outsideFolder.getChildFile ("Instrument");
    const auto inside = writeSample (folder.getChildFile ("a.wav"), 100);
    const auto outside = writeSample (outsideFolder.getChildFile ("secret.wav"), 100);
    // The folder name Instrument2 begins with Instrument, so comparing path texts by their start
    // would wrongly count this file as inside.
    const auto sibling = writeSample (outsideFolder.getChildFile ("Instrument2/b.wav"), 100);

    // This SFZ file is never written: the loader needs its path only to know which folder the
    // samples belong to.
    XYZSFZProvider::SFZFileLoader loader (folder.getChildFile ("Instrument.sfz"));

    EXPECT_TRUE (loader.loadFile ("a.wav")->isOk());
    EXPECT_TRUE (loader.loadFile (inside.getFullPathName())->isOk()) << "the importer's absolute names";

    // Each of these names leads to a WAV file written above, so a refusal comes from the folder
    // rule and not from a missing file. A refused name gives an empty File from parseFileReference
    // and a failed, but not null, result from loadFile.
    for (const auto& name : { juce::String ("../secret.wav"), juce::String ("sub/../../secret.wav"),
                              outside.getFullPathName(), sibling.getFullPathName(),
                              folder.getFullPathName() + "/../secret.wav" })
    {
        EXPECT_EQ (loader.parseFileReference (name), juce::File()) << name;
        EXPECT_FALSE (loader.loadFile (name)->isOk()) << name;
    }
}

TEST_F (XYZProviderFixture, AMonolithMapReadsEachSampleFromItsChannelFileWithTheRangeAppliedOnce)
{
    // Two samples back to back in one channel file of the project's sample folder.
    const auto signal = codec_fixtures::makeExactSignal (2, 5000);
    codec_fixtures::writeCodecFile (FrontendHandler::getSampleLocation().getChildFile ("mono_xyz.ch1"), signal);

    juce::ValueTree map ("samplemap");
    // The ID ties the map to its audio: mono_xyz is looked up as mono_xyz.ch1 in the sample
    // folder. The save mode makes the provider read from that file instead of one file per sample.
    map.setProperty (SampleMap::Ids::ID, "mono_xyz", nullptr);
    map.setProperty (SampleMap::Ids::SaveMode, SampleMap::monolithSaveMode, nullptr);

    // Offsets and lengths count frames of the shared file: 0 to 3000 and 3000 to 5000 together
    // cover the whole signal. The WAV names serve only as keys, since no such files are written.
    const struct { const char* name; int offset, length; } entries[] = { { "{PROJECT_FOLDER}mono_a.wav", 0, 3000 },
                                                                          { "{PROJECT_FOLDER}mono_b.wav", 3000, 2000 } };

    for (const auto& e : entries)
    {
        auto s = makeSample (60, 72, 60, e.name);
        s.setProperty (PemraMonolithInfo::monolithOffset, e.offset, nullptr);
        s.setProperty (PemraMonolithInfo::monolithLength, e.length, nullptr);
        s.setProperty (PemraMonolithInfo::sampleRateId, 48000.0, nullptr);
        map.appendChild (s, nullptr);
    }

    // A ValueTree is a handle to shared data, so setting properties through it changes the child
    // inside map.
    auto second = map.getChild (1);
    second.setProperty (SampleIds::SampleStart, 100, nullptr);
    second.setProperty (SampleIds::SampleEnd, 1100, nullptr);
    second.setProperty (SampleIds::LoopEnabled, true, nullptr);
    second.setProperty (SampleIds::LoopStart, 300, nullptr);
    second.setProperty (SampleIds::LoopEnd, 900, nullptr);

    // The provider is called directly, without a slot, so the tree needs no file or expansion.
    XYZSampleMapProvider provider (&mc);
    juce::Array<MultiChannelAudioBuffer::XYZItem> items;
    provider.loadItemsFromTree (map, items);
    ASSERT_EQ (items.size(), 2);

    EXPECT_EQ (items[0].data->sampleRate, 48000.0);
    ASSERT_EQ (items[0].data->buffer.getNumSamples(), 3000);
    // The entry has 2000 frames, and the range 100 to 1100 leaves 1000. Applied again to the
    // result, the start would take another 100 and the end would be cut to the audio, leaving 900.
    ASSERT_EQ (items[1].data->buffer.getNumSamples(), 1000) << "cropped once, not twice";
    EXPECT_EQ (items[1].data->loopRange, juce::Range<int> (200, 800));

    // The first, an inner and the last frame of the entry; frame 2999 sits right before the second
    // entry's data, so an error in offset or length would show there.
    for (int i : { 0, 1234, 2999 })
        EXPECT_NEAR (items[0].data->buffer.getSample (1, i), signal.getSample (1, i), 1.0e-4f) << i;

    for (int i : { 0, 500, 999 })
        EXPECT_NEAR (items[1].data->buffer.getSample (0, i), signal.getSample (0, 3100 + i), 1.0e-4f) << "from the entry's start + 100: " << i;

    // A name the monolith does not hold fails with its message.
    auto missing = provider.getDataProvider()->loadFile ("{PROJECT_FOLDER}mono_missing.wav");
    // A failed lookup returns an object that carries the error rather than null, so callers test
    // isOk.
    ASSERT_NE (missing, nullptr);
    EXPECT_FALSE (missing->isOk());
    EXPECT_EQ (missing->r.getErrorMessage(), "not found");
}

TEST_F (XYZProviderFixture, AMonolithWhoseBlockTableClaimsMoreThanItsDataLoadsNoBuffer)
{
    // A channel file of two blocks whose table is widened to 2^19 offsets into the same few
    // bytes: it announced 2^31 frames, and the slot read its entry into a buffer of 8 GB.
    const auto channelFile = FrontendHandler::getSampleLocation().getChildFile ("claiming_xyz.ch1");
    codec_fixtures::writeCodecFile (channelFile, codec_fixtures::makeExactSignal (1, 5000));

    juce::MemoryBlock original;
    ASSERT_TRUE (channelFile.loadFileAsData (original));
    // The layout relied on here is 7 bytes of header, a 4-byte block count, one 4-byte offset per
    // block, and then the data. The existing figures give 2^31 / 2^19 = 4096 frames per block, so
    // the 5000 frames written above take two blocks.
    constexpr int headerStart = 7, originalBlocks = 2, claimedBlocks = 1 << 19;
    // Confirms that the count really sits at this position before the file is rebuilt around it;
    // if the layout changed, the test would stop here rather than pass for another reason.
    ASSERT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (original.getData()) + headerStart), (juce::uint32) originalBlocks);

    // Rebuilds the file in its own order: the old header, the larger count, that many offsets, and
    // then the old data. writeInt stores little-endian, the same order in which the count was just
    // read.
    juce::MemoryOutputStream crafted;
    crafted.write (original.getData(), headerStart);
    crafted.writeInt (claimedBlocks);

    for (int i = 0; i < claimedBlocks; ++i)
        crafted.writeInt (0);

    // Skips the old table: 7 + 4 + 4 * 2 = 19, the first byte of the block data.
    const auto dataStart = headerStart + 4 + 4 * originalBlocks;
    crafted.write (static_cast<const char*> (original.getData()) + dataStart, original.getSize() - (size_t) dataStart);
    ASSERT_TRUE (channelFile.replaceWithData (crafted.getData(), crafted.getDataSize()));

    juce::ValueTree map ("samplemap");
    map.setProperty (SampleMap::Ids::ID, "claiming_xyz", nullptr);
    map.setProperty (SampleMap::Ids::SaveMode, SampleMap::monolithSaveMode, nullptr);

    auto s = makeSample (60, 72, 60, "{PROJECT_FOLDER}claiming.wav");
    s.setProperty (PemraMonolithInfo::monolithOffset, 0, nullptr);
    // The largest int, 2^31 - 1, still fits within the 2^31 frames the table announces, so the
    // entry is consistent with the table and only the small amount of data contradicts both.
    s.setProperty (PemraMonolithInfo::monolithLength, std::numeric_limits<int>::max(), nullptr);
    s.setProperty (PemraMonolithInfo::sampleRateId, 48000.0, nullptr);
    map.appendChild (s, nullptr);

    // Refused as a damaged file, which the slot's load reports as failed.
    XYZSampleMapProvider provider (&mc);
    juce::Array<MultiChannelAudioBuffer::XYZItem> items;
    // Called without a slot, so the refusal arrives as a thrown juce::Result. The item array must
    // stay empty, with no half-loaded entry left behind.
    EXPECT_THROW (provider.loadItemsFromTree (map, items), juce::Result);
    EXPECT_TRUE (items.isEmpty());
}

//==============================================================================
/** A provider whose samples are made, not read, so that threads can load many quickly. */
struct MadeSamplesProvider  : public MultiChannelAudioBuffer::XYZProviderBase
{
    // Returns a successful sample of one channel and 16 frames for whatever name it is given, so
    // loading costs almost nothing and the threads spend their time in the pool.
    struct Maker  : public MultiChannelAudioBuffer::DataProvider
    {
        MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& r) override
        {
            MultiChannelAudioBuffer::SampleReference::Ptr s (new MultiChannelAudioBuffer::SampleReference (true, r));
            s->buffer.setSize (1, 16);
            return s;
        }

        juce::File parseFileReference (const juce::String&) override    { return {}; }
    };

    // Takes the process-wide pool at construction, so that pool has to exist by then; the
    // concurrency test keeps a buffer alive for this.
    MadeSamplesProvider() : XYZProviderBase (MultiChannelAudioBuffer::getSharedXYZPool()) {}

    ComplexDataUIBase::EditorBase* createEditor (MultiChannelAudioBuffer*) override    { return nullptr; }
    juce::Identifier getId() const override     { return "Made"; }
    // Never succeeds, because this provider is not used to fill a slot: its samples are requested
    // one by one through loadFromPool.
    bool parse (const juce::String&, juce::Array<MultiChannelAudioBuffer::XYZItem>&) override    { return false; }
    MultiChannelAudioBuffer::DataProvider::Ptr getDataProvider() override    { return maker; }

    MultiChannelAudioBuffer::DataProvider::Ptr maker { new Maker() };
};

TEST (XYZPoolConcurrency, TwoInstrumentsLoadingSampleSetsAtOnceShareThePoolSafely)
{
    // A live buffer keeps the process's shared pool.
    MultiChannelAudioBuffer::Ptr slot (new MultiChannelAudioBuffer());
    ASSERT_NE (MultiChannelAudioBuffer::getSharedXYZPool(), nullptr);

    // Each instrument loads on a thread of its own, into the one pool of the process.
    auto load = [] (const juce::String& prefix)
    {
        MultiChannelAudioBuffer::XYZProviderBase::Ptr provider (new MadeSamplesProvider());

        // Each thread adds 300 samples and removes every third again, 0, 3 and so on up to 297, so
        // additions, removals and lookups overlap while 200 per thread remain.
        for (int i = 0; i < 300; ++i)
        {
            // The prefixes keep the two threads' references apart, so they compete for the pool
            // itself but never for the same entry, and the final contents do not depend on timing.
            auto s = provider->loadFromPool (prefix + juce::String (i));
            EXPECT_EQ (s->reference, prefix + juce::String (i));

            if (i % 3 == 0)
                provider->removeFromPool (s);
        }
    };

    std::thread first ([&] { load ("first/"); });
    std::thread second ([&] { load ("second/"); });
    // Both threads must have finished before the pool is examined, and a std::thread still
    // joinable at its destruction would end the program.
    first.join();
    second.join();

    auto pool = MultiChannelAudioBuffer::getSharedXYZPool();
    // Asked directly, the pool finds only what it holds: 1 and 299 are not multiples of 3 and
    // stayed, while 3 was taken out.
    EXPECT_TRUE (pool->loadFile ("first/1")->isOk());
    EXPECT_TRUE (pool->loadFile ("second/299")->isOk());
    EXPECT_FALSE (pool->loadFile ("second/3")->isOk()) << "removed";
}

//==============================================================================
// A map's numbers are outside text: read as the sampler's own sound reads them, NaN, infinity
// and 1000 dB leave every sample finite, and a key range ends inside the keys.
TEST_F (XYZProviderFixture, NumbersPastTheirRangeLeaveTheAudioFiniteAndTheKeysInRange)
{
    writeSample (FrontendHandler::getSampleLocation().getChildFile ("s.wav"));

    // Written as the texts a file holds: JUCE's writer has no defined text for these numbers.
    const juce::var nan ("nan"), inf ("inf"), minusInf ("-inf");

    struct Case
    {
        juce::Identifier id;
        juce::var value;
    };

    const Case cases[] = {
        { SampleIds::Volume, nan }, { SampleIds::Volume, inf }, { SampleIds::Volume, 1000.0 },
        { SampleIds::Pan, nan }, { SampleIds::Pan, minusInf }, { SampleIds::Pan, 1.0e6 },
        { SampleIds::NormalizedPeak, nan }, { SampleIds::NormalizedPeak, inf }, { SampleIds::NormalizedPeak, 1.0e30 },
        { SampleIds::Pitch, "nan" }, { SampleIds::Pitch, 1.0e9 },
        { SampleIds::HiKey, std::numeric_limits<int>::max() }, { SampleIds::Root, 1.0e20 },
    };

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Map", nullptr);

    // One sample per case, with a single property changed and the rest as makeSample leaves them,
    // so item i belongs to case i and a failure points to one property.
    for (const auto& c : cases)
    {
        auto sample = makeSample (40, 59, 48, "{PROJECT_FOLDER}s.wav");
        sample.setProperty (c.id, c.value, nullptr);
        map.appendChild (sample, nullptr);
    }

    writeMapIntoAnExpansion (map);
    ASSERT_TRUE (getSlot().fromBase64String ("{XYZ::SampleMap}{EXP::Bank}Map.xml"));

    const auto& items = getSlot().getXYZItems();
    // Requires the counts to match before cases is indexed by item number below; no sample may be
    // dropped for having an extreme value.
    ASSERT_EQ (items.size(), (int) std::size (cases));

    for (int i = 0; i < items.size(); ++i)
    {
        const auto what = cases[i].id.toString() + " = " + cases[i].value.toString();
        const auto& item = items.getReference (i);

        EXPECT_TRUE (std::isfinite (item.root)) << what;
        // With a root of 48, even a pitch of 1.0e9 cents may lower the result by two keys at most,
        // and a root of 1.0e20 has to end at key 127 or below.
        EXPECT_GE (item.root, 46.0) << what;
        EXPECT_LE (item.root, 127.0) << what;
        // The upper end is exclusive, so 128 still stands for key 127. The check after it requires
        // at least one playable key, even where the high key was the largest int.
        EXPECT_LE (item.keyRange[1], 128) << what;
        EXPECT_GT (item.keyRange[1], item.keyRange[0]) << what;
        ASSERT_NE (item.data, nullptr) << what;

        const auto& b = item.data->buffer;

        for (int c = 0; c < b.getNumChannels(); ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (b.getReadPointer (c), b.getNumSamples());
            EXPECT_TRUE (std::isfinite (range.getStart()) && std::isfinite (range.getEnd())) << what;
            // 0.5 is the level of the louder channel in the file, so the rest of the product is
            // the highest gain allowed, even for 1000 dB or a peak of 1.0e30.
            EXPECT_LE (range.getEnd(), 0.5f * 1024.0f * 8.0f) << what;
        }
    }
}

TEST (XYZSampleMapProvider, SamplePropertiesShapeTheAudioAndTellWhetherItChanged)
{
    // The expected gains are relative to an input of 0.5 on a single channel. The changed flag is
    // the function's return value and concerns the audio samples, not the loop range.
    struct Case
    {
        const char* name;
        juce::NamedValueSet properties;
        bool changed;
        float gainL, gainR;
        int numSamples;
        juce::Range<int> loop;
    };


    // In the last case the end of 9000 is cut to the 5000 frames there are, and 5000 - 1000 leaves
    // 4000. An empty range means that no loop is stored.
    const Case cases[] = {
        { "nothing set", {}, false, 1.0f, 1.0f, 5000, {} },
        { "-100 dB is silence", { { SampleIds::Volume, -100.0 } }, true, 0.0f, 0.0f, 5000, {} },
        { "a peak scales both sides", { { SampleIds::NormalizedPeak, 2.0 } }, true, 2.0f, 2.0f, 5000, {} },
        { "a loop alone is no change", { { SampleIds::LoopEnabled, true }, { SampleIds::LoopStart, 100 }, { SampleIds::LoopEnd, 400 } },
          false, 1.0f, 1.0f, 5000, { 100, 400 } },
        { "a disabled loop is not stored", { { SampleIds::LoopStart, 100 }, { SampleIds::LoopEnd, 400 } }, false, 1.0f, 1.0f, 5000, {} },
        { "a crossfade changes the audio", { { SampleIds::LoopEnabled, true }, { SampleIds::LoopStart, 100 }, { SampleIds::LoopEnd, 400 },
                                             { SampleIds::LoopXFade, 50 } }, true, 1.0f, 1.0f, 5000, { 100, 400 } },
        { "an end past the audio is cut to it", { { SampleIds::SampleStart, 1000 }, { SampleIds::SampleEnd, 9000 } }, true, 1.0f, 1.0f, 4000, {} },
    };

    for (const auto& c : cases)
    {
        // Starts from a tree with only the case's own properties, so everything not listed takes
        // the default that the function applies for a missing property.
        juce::ValueTree sample ("sample");

        for (const auto& p : c.properties)
            sample.setProperty (p.name, p.value, nullptr);

        MultiChannelAudioBuffer::SampleReference s (true, "x");
        s.buffer.setSize (1, 5000);
        s.buffer.clear();

        for (int i = 0; i < 5000; ++i)
            s.buffer.setSample (0, i, 0.5f);

        double root = 60.0;
        EXPECT_EQ (XYZSampleMapProvider::applySampleProperties (sample, s, root), c.changed) << c.name;
        ASSERT_EQ (s.buffer.getNumChannels(), 2) << "one channel is spread to both: " << c.name;
        EXPECT_EQ (s.buffer.getNumSamples(), c.numSamples) << c.name;
        EXPECT_NEAR (s.buffer.getSample (0, 0), 0.5f * c.gainL, 1.0e-5f) << c.name;
        EXPECT_NEAR (s.buffer.getSample (1, 0), 0.5f * c.gainR, 1.0e-5f) << c.name;
        EXPECT_EQ (s.loopRange, c.loop) << c.name;
        // Holds for the -100 dB case too: its samples are all zero, yet the buffer must not be
        // flagged as cleared.
        EXPECT_FALSE (s.buffer.hasBeenCleared());
    }
}

TEST (XYZSampleMapProvider, ALoopCrossfadeBlendsTheAudioBeforeTheLoopStartIntoTheLoopEnd)
{
    juce::ValueTree sample ("sample");
    sample.setProperty (SampleIds::LoopEnabled, true, nullptr);
    sample.setProperty (SampleIds::LoopStart, 100, nullptr);
    sample.setProperty (SampleIds::LoopEnd, 300, nullptr);
    sample.setProperty (SampleIds::LoopXFade, 1000, nullptr);    // more than the 100 samples before the loop

    MultiChannelAudioBuffer::SampleReference s (true, "ramp");
    // The buffer runs past the loop end at 300, and the step at 200 gives the two blended
    // stretches opposite levels: frames 0 to 99 before the loop are 1, frames 200 to 299 are 0.
    s.buffer.setSize (2, 400);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 400; ++i)
            s.buffer.setSample (c, i, i < 200 ? 1.0f : 0.0f);     // loud before 200, silent after

    double root = 60.0;
    ASSERT_TRUE (XYZSampleMapProvider::applySampleProperties (sample, s, root));

    // The fade is cut to 100 samples: [200, 300) now rises from the silent loop end towards
    // the loud audio that precedes the loop start, so the jump back to 100 is seamless.
    EXPECT_NEAR (s.buffer.getSample (0, 200), 0.0f, 1.0e-5f);
    // Halfway through the fade, at (250 - 200) / 100 = 0.5, half of the loud lead-in is mixed into
    // silence, giving 0.5. At 299 the share is about 0.99, which the tolerance of 0.02 admits as
    // 1.
    EXPECT_NEAR (s.buffer.getSample (0, 250), 0.5f, 0.02f);
    EXPECT_NEAR (s.buffer.getSample (1, 299), 1.0f, 0.02f);
    EXPECT_FLOAT_EQ (s.buffer.getSample (0, 150), 1.0f) << "the audio before the loop end's fade stays";
}

} // namespace
} // namespace orvo

namespace orvo
{

// The slot belongs to a holder built with this controller, so its map samples must go into the
// controller's pool and not into the one shared across the process.
TEST_F (XYZProviderFixture, ASampleMapSlotPoolsItsSamplesInItsOwnInstrumentsPool)
{
    writeSample (FrontendHandler::getSampleLocation().getChildFile ("own.wav"));

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Map", nullptr);
    map.appendChild (makeSample (40, 80, 60, "{PROJECT_FOLDER}own.wav"), nullptr);
    writeMapIntoAnExpansion (map);

    ASSERT_TRUE (getSlot().fromBase64String ("{XYZ::SampleMap}{EXP::Bank}Map.xml"));
    const auto& items = getSlot().getXYZItems();
    ASSERT_FALSE (items.isEmpty());

    const auto reference = items[0].data->reference;
    // indexOf gives a negative number for a reference the pool does not hold, so the two checks
    // together place the sample in exactly one of the two pools.
    EXPECT_GE (mc.getXYZPool()->indexOf (reference), 0);
    EXPECT_LT (MultiChannelAudioBuffer::getSharedXYZPool()->indexOf (reference), 0)
        << "another instrument in the same process does not see it";
}

} // namespace orvo
