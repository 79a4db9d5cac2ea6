/*
 * Exercises the pool tables and the pages and preview pictures that go with them, against pools
 * filled with small files written to a temporary folder. The fixture owns the processor, the tile
 * and the folder; a test usually adds pictures first, then builds a panel on the tile and asks it
 * directly for rows, texts, menus or drag data. Changes reach the table's layout through posted
 * messages, so tests that depend on them run the message loop. Others take the engine, an entry, a
 * file or an expansion away and check what the panel shows then.
 */
#include "ui/floating_tiles/panels/EmptyComponent.h"
#include "ui/floating_tiles/panels/ExternalFileTableBase.h"
#include "engine/main_controller/services/SampleManager.h"
#include "tests/support/MessageLoop.h"
#include "ui/code_editor/full/FullEditor.h"
#include "tests/support/TestMainController.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"

namespace orvo::testing
{
namespace
{
/** An instrument whose project pools load pictures from a temporary folder. */
struct PoolTablesTest  : public PanelFixture
{
    PoolTablesTest()
    {
        folder.createDirectory();
        tile.setSize (300, 200);
    }

    ~PoolTablesTest() override
    {
        // The pool drops its entries while the processor, a member of the base, is still alive,
        // and before the files behind them are deleted.
        handler().getPoolCollection().clear();
        folder.deleteRecursively();
    }

    FileHandlerBase& handler()       { return processor.getSampleManager().getFileHandler(); }
    ImagePool& imagePool()           { return handler().getPoolCollection().getImagePool(); }

    /** A PNG of the size and colour, loaded into the project's image pool as a strong entry. */
    PooledFileReference addImage (const juce::String& name, int width, int height, juce::Colour colour = juce::Colours::red)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), colour);

        auto f = folder.getChildFile (name);
        // A FileOutputStream on an existing file appends to it, so without the delete a second
        // picture of the same name would land behind the first one's bytes.
        f.deleteFile();
        {
            // The scope closes the stream and so flushes the PNG before the pool reads it.
            juce::FileOutputStream out (f);
            juce::PNGImageFormat().writeImageToStream (image, out);
        }

        PooledFileReference ref (&handler(), f.getFullPathName(), FileHandlerBase::Images);
        imagePool().loadFromReference (ref, ImagePool::LoadAndCacheStrong);
        return ref;
    }

    /** Lets the pool's posted notifications arrive. */
    static void deliverNotifications()    { runMessageLoopFor (50); }

    // Only a free name at first; the constructor turns it into a directory.
    juce::File folder { juce::File::createTempFile ("pool_tables") };
};

} // namespace

//==============================================================================
TEST_F (PoolTablesTest, EachPoolTypeFromLayoutJsonShowsItsOwnPoolWithTheDefaultColours)
{
    auto& pools = handler().getPoolCollection();

    // poolOf yields null for a panel of another class, and null never equals the address in
    // expectedPool, so a wrong class fails the same check as a wrong pool.
    struct Case { const char* type; PoolBase* expectedPool; std::function<PoolBase* (FloatingTileContent*)> poolOf; };

    const Case cases[] = {
        { "ImagePool",     &pools.getImagePool(),              [] (FloatingTileContent* c) -> PoolBase* { auto* t = dynamic_cast<ImagePoolTable*> (c); return t != nullptr ? t->getPool() : nullptr; } },
        { "MidiFilePool",  &pools.getMidiFilePool(),           [] (FloatingTileContent* c) -> PoolBase* { auto* t = dynamic_cast<MidiFilePoolTable*> (c); return t != nullptr ? t->getPool() : nullptr; } },
        { "AudioFilePool", &pools.getAudioSampleBufferPool(),  [] (FloatingTileContent* c) -> PoolBase* { auto* t = dynamic_cast<AudioFilePoolTable*> (c); return t != nullptr ? t->getPool() : nullptr; } },
        { "SampleMapPool", &pools.getSampleMapPool(),          [] (FloatingTileContent* c) -> PoolBase* { auto* t = dynamic_cast<SampleMapPoolTable*> (c); return t != nullptr ? t->getPool() : nullptr; } },
    };

    for (const auto& c : cases)
    {
        // Each pass replaces the content of the same tile, so the content pointer is fetched anew
        // afterwards.
        tile.setContent (objectWith (juce::String ("{\"Type\": \"") + c.type + "\"}"));
        auto* content = tile.getContent();
        ASSERT_NE (content, nullptr) << c.type;

        EXPECT_EQ (c.poolOf (content), c.expectedPool) << c.type;
        EXPECT_EQ (content->getPanelTypeId().toString(), c.type);
        EXPECT_EQ (content->getPanelTypeName(), c.type);

        // The creator sets no colour: every slot keeps the panel base's default.
        const EmptyComponent base (&tile);

        // A plain panel on the same tile supplies the expected values, so the check follows the
        // base's defaults instead of repeating them as literals.
        for (int i = 0; i < FloatingTileContent::numColourIds; ++i)
        {
            EXPECT_EQ (content->getPanelColour (i), base.getPanelColour (i)) << c.type << " colour " << i;
            EXPECT_EQ (content->getDefaultPanelColour (i), base.getDefaultPanelColour (i)) << c.type << " colour " << i;
        }

        // The stored layout names the type, so it comes back as the same table.
        const auto stored = content->storeToObject();
        EXPECT_EQ (stored["Type"].toString(), c.type);
    }
}

TEST_F (PoolTablesTest, ThreeEntriesGiveThreeRowsWithTheirTextsAndShadedOddRows)
{
    addImage ("a.png", 4, 4);
    addImage ("b.png", 8, 8);
    addImage ("c.png", 16, 16);

    ImagePoolTable panel (&tile);
    panel.setSize (300, 200);

    ASSERT_EQ (panel.getNumRows(), 3);
    auto& table = panel.getTable();
    const juce::StringArray headers { table.getHeader().getColumnName (1), table.getHeader().getColumnName (2), table.getHeader().getColumnName (3) };
    EXPECT_EQ (headers, juce::StringArray ({ "File Name", "Size", "References" }));

    // Cell texts: reference, size and reference count of each entry, in the pool's order.
    for (int row = 0; row < 3; ++row)
    {
        // Row 0 must end in a.png, row 1 in b.png and row 2 in c.png, which ties the pool's index
        // to the order of loading.
        const auto expected = imagePool().getCellTexts (row);
        ASSERT_EQ (expected.size(), 3);
        EXPECT_TRUE (expected[0].endsWith (juce::String::charToString ((juce::juce_wchar) ('a' + row)) + ".png")) << expected[0];
    }

    EXPECT_EQ (imagePool().getCellTexts (2)[1], "1.0 kB");   // 16 x 16 x 4 bytes

    // Even rows paint nothing, odd rows 5 % white, a selected row darkens on top.
    auto rowPixel = [&] (int row, bool selected)
    {
        // The image starts fully transparent, so an alpha of 0 at the centre means that nothing
        // was painted.
        juce::Image image (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (image);
        panel.paintRowBackground (g, row, 10, 10, selected);
        return image.getPixelAt (5, 5);
    };

    EXPECT_EQ (rowPixel (0, false).getAlpha(), 0);
    EXPECT_EQ (rowPixel (1, false), juce::Colours::white.withAlpha (0.05f));
    EXPECT_EQ (rowPixel (2, true), juce::Colour (0x44000000));
    const auto both = rowPixel (1, true);
    // White at 5 % has an alpha of about 13 and 0x44 is 68; laying the second on the first gives
    // about 68 + 13 * (1 - 68 / 255), or roughly 78. The margin of 2 below covers rounding
    // differences between the image's blending and overlaidWith().
    const auto expected = juce::Colours::white.withAlpha (0.05f).overlaidWith (juce::Colour (0x44000000));
    EXPECT_NEAR (both.getAlpha(), expected.getAlpha(), 2);
    EXPECT_NEAR (both.getRed(), expected.getRed(), 2);

    // A cell draws its text in 80 % white; a cell past the texts or the rows draws nothing.
    auto cellHasInk = [&] (int row, int column)
    {
        // Any pixel with a non-zero alpha counts as ink, since the image starts transparent and
        // the cell is drawn alone.
        juce::Image image (juce::Image::ARGB, 200, 20, true);
        juce::Graphics g (image);
        panel.paintCell (g, row, column, 200, 20, false);

        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 200; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    return true;

        return false;
    };

    EXPECT_TRUE (cellHasInk (0, 1));
    EXPECT_TRUE (cellHasInk (2, 3));
    // Column ids run from 1 to 3 and rows from 0 to 2, so column 4 and row 3 each lie one past the
    // end.
    EXPECT_FALSE (cellHasInk (0, 4));
    EXPECT_FALSE (cellHasInk (3, 1));
}

TEST_F (PoolTablesTest, SortingByAColumnShowsTheArrowButKeepsThePoolsOrder)
{
    // Loaded out of alphabetical order: a sort by name would give a, b, c, whereas the order to be
    // kept is c, a, b.
    addImage ("c.png", 4, 4);
    addImage ("a.png", 4, 4);
    addImage ("b.png", 4, 4);

    ImagePoolTable panel (&tile);
    panel.setSize (300, 200);
    const auto before = imagePool().getIdList();

    auto& header = panel.getTable().getHeader();
    header.setSortColumnId (ImagePoolTable::FileName, true);
    header.reSortTable();

    EXPECT_EQ (header.getSortColumnId(), (int) ImagePoolTable::FileName);
    EXPECT_EQ (imagePool().getIdList(), before);

    for (int row = 0; row < 3; ++row)
        EXPECT_EQ (imagePool().getCellTexts (row)[0], before[row]);

    // Pins the order itself, because comparing before and after alone would also hold for a pool
    // that keeps its ids sorted from the start.
    EXPECT_TRUE (before[0].endsWith ("c.png"));
}

TEST_F (PoolTablesTest, ATableRefreshesWhenItsPoolLoadsOrClears)
{
    ImagePoolTable panel (&tile);
    panel.setSize (300, 200);
    EXPECT_EQ (panel.getNumRows(), 0);
    EXPECT_EQ (panel.getTable().getNumRows(), 0);

    // The table lays out its rows only when told: its list's height shows the last refresh.
    auto listedRows = [&] { return panel.getTable().getViewport()->getViewedComponent()->getHeight() / panel.getTable().getRowHeight(); };
    // The table's own getNumRows() passes the question on to its model and would hide a missing
    // refresh, so listedRows() divides the laid out height by the row height: two rows of 20
    // pixels would give 40 / 20 = 2.
    EXPECT_EQ (listedRows(), 0);

    addImage ("a.png", 4, 4);
    addImage ("b.png", 4, 4);
    // Still 0 directly after loading, since the pool's notice waits in the message queue until the
    // loop runs.
    EXPECT_EQ (listedRows(), 0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return listedRows() == 2; }));

    imagePool().clearData();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return listedRows() == 0; }));
    EXPECT_EQ (panel.getNumRows(), 0);
}

TEST_F (PoolTablesTest, OverAnEmptyPoolTheTableHasNoRowsAndTheStatusReadsNothingLoaded)
{
    ImagePoolTable panel (&tile);
    panel.setSize (300, 200);

    EXPECT_EQ (panel.getNumRows(), 0);
    EXPECT_TRUE (panel.getDragSourceDescription ({}).isVoid());

    juce::SparseSet<int> firstRow;
    // A range's end is exclusive, so { 0, 1 } selects row 0 alone, a row that does not exist over
    // an empty pool.
    firstRow.addRange ({ 0, 1 });
    EXPECT_TRUE (panel.getDragSourceDescription (firstRow).isVoid());
    EXPECT_EQ (imagePool().getStatistics(), "Size: 0 (0.00 MB)") << imagePool().getStatistics();

    // The drag image of an empty pool is the placeholder.
    const auto dragImage = panel.createDragImage (firstRow);
    EXPECT_EQ (dragImage.getBounds(), juce::Rectangle<int> (0, 0, 256, 128));

    // The menu's actions find no entry and change nothing.
    for (int id : { 1, 2, 3, 4 })
        if (id != ImagePoolTable::LoadAllFiles)
            panel.performContextMenuAction (id, 0);

    EXPECT_EQ (panel.getNumRows(), 0);
}

TEST_F (PoolTablesTest, TheStatusBarShowsThePoolsStatisticsAboveTheTable)
{
    addImage ("a.png", 4, 4);

    ImagePoolTable panel (&tile);
    tile.setSize (300, 200);
    panel.setBounds (tile.getLocalBounds());

    const auto content = panel.getParentContentBounds();
    const auto bar = panel.getStatusBarArea();
    EXPECT_EQ (bar, content.withHeight (32));
    EXPECT_EQ (panel.getTable().getBounds(), content.withTrimmedTop (32));
    // The button sits 4 pixels in from the right and from the top; 4 + 24 + 4 fills the bar's
    // height of 32.
    EXPECT_EQ (panel.getPreviewButton().getBounds(), juce::Rectangle<int> (bar.getRight() - 4 - 28, bar.getY() + 4, 28, 24));
    // The three column widths add up to 300, the width the tile was given.
    EXPECT_EQ (panel.getTable().getHeader().getColumnWidth (1), 200);
    EXPECT_EQ (panel.getTable().getHeader().getColumnWidth (2), 50);
    EXPECT_EQ (panel.getTable().getHeader().getColumnWidth (3), 50);

    // Text in the status bar left of the button; nothing painted by the panel below it.
    juce::Image image (juce::Image::ARGB, 300, 200, true);
    {
        juce::Graphics g (image);
        // paint() draws the panel itself without its children, so the table and the button leave
        // no pixels here.
        panel.paint (g);
    }

    bool inkInBar = false, inkBelow = false;

    // The conditional in the loop picks which of the two flags a painted pixel sets: rows above
    // the bar's bottom edge count for the bar, the others for the area below.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                (y < bar.getBottom() ? inkInBar : inkBelow) = true;

    EXPECT_TRUE (inkInBar);
    EXPECT_FALSE (inkBelow);

    // A folded tile gives the panel no area: nothing in the bar, no height for the table.
    tile.setFolded (true);
    // The panel was built by hand and is not the tile's content, so the test asks for the new
    // layout itself.
    panel.resized();
    EXPECT_TRUE (panel.getStatusBarArea().isEmpty());
    EXPECT_EQ (panel.getTable().getHeight(), 0);
}

TEST_F (PoolTablesTest, TheContextMenuListsItsFourItemsAndReloadReadsTheFileAgain)
{
    const auto ref = addImage ("a.png", 4, 4, juce::Colours::red);

    ImagePoolTable panel (&tile);
    panel.setSize (300, 200);

    auto menu = panel.createContextMenu();
    juce::StringArray texts;
    juce::Array<int> ids;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        texts.add (it.getItem().text);
        ids.add (it.getItem().itemID);
    }

    EXPECT_EQ (texts, juce::StringArray ({ "Properties", "Show in Explorer", "Reload File", "Load all ImagePool into pool" }));
    // The ids do not ascend with the order on screen: Reload File has 4 but stands ahead of the
    // load-all item, which has 3.
    EXPECT_EQ (ids, juce::Array<int> ({ 1, 2, 4, 3 }));

    // Reload: the pool reads the changed file into the entry the table shows.
    addImage ("a.png", 4, 4, juce::Colours::blue);   // a strong entry already exists: the pool keeps the cached one
    // The file on disk is blue by now while the cached picture is red, so a blue pixel after the
    // action can only come from reading the file again.
    auto entry = imagePool().getWeakReferenceToItem (ref);
    ASSERT_TRUE (entry.isValid());
    EXPECT_EQ (entry.getData()->getPixelAt (0, 0), juce::Colours::red);

    panel.performContextMenuAction (ImagePoolTable::ReloadFile, 0);
    // Asks the pool afresh by the same reference, so the new picture must be found under the old
    // key; the row count of 1 below rules out a second entry beside it.
    auto reloaded = imagePool().getWeakReferenceToItem (ref);
    ASSERT_TRUE (reloaded.isValid());
    EXPECT_EQ (reloaded.getData()->getPixelAt (0, 0), juce::Colours::blue);
    EXPECT_EQ (panel.getNumRows(), 1);
}

TEST_F (PoolTablesTest, ARowDragsAsItsReferenceWithThePictureAsImage)
{
    const auto ref = addImage ("a.png", 64, 32, juce::Colours::green);

    ImagePoolTable panel (&tile);
    panel.setSize (300, 200);

    juce::SparseSet<int> rows;
    rows.addRange ({ 0, 1 });

    const auto description = panel.getDragSourceDescription (rows);
    EXPECT_EQ (description["Reference"].toString(), ref.getReferenceString());
    // Rebuilding the reference shows that a drop target can get the pool's key back from the
    // description and the processor.
    EXPECT_EQ (PooledFileReference (&processor, description), ref);

    // A picture narrower than the drag image keeps its own size.
    const auto dragImage = panel.createDragImage (rows);
    EXPECT_EQ (dragImage.getBounds(), juce::Rectangle<int> (0, 0, 64, 32));
    EXPECT_EQ (dragImage.getPixelAt (32, 16), juce::Colours::green);

    // A file that went missing after loading drags the placeholder.
    folder.getChildFile ("a.png").deleteFile();
    // The pool still holds the picture as a strong entry, so the placeholder here depends on the
    // file on disk and not on the entry.
    const auto missing = panel.createDragImage (rows);
    EXPECT_EQ (missing.getBounds(), juce::Rectangle<int> (0, 0, 256, 128));
    EXPECT_NE (missing.getPixelAt (32, 16), juce::Colours::green);
}

TEST_F (PoolTablesTest, ThePropertiesPageDescribesTheEntryAndEmptiesOnceItIsGone)
{
    const auto ref = addImage ("a.png", 4, 4);
    auto entry = imagePool().getWeakReferenceToItem (ref);

    const auto text = ImagePoolTable::PreviewComponent::createMarkdownText (entry);
    // Two spaces before a newline are Markdown's hard line break, which keeps each field on a line
    // of its own.
    const juce::String nl ("  \n");

    EXPECT_TRUE (text.startsWith ("### File" + nl + "**File:** " + folder.getChildFile ("a.png").getFullPathName() + nl));
    EXPECT_TRUE (text.contains ("**Reference:** `" + ref.getReferenceString() + "`" + nl));
    EXPECT_TRUE (text.contains ("**Hashcode:** " + juce::String (ref.getHashCode()) + nl));
    // This image entry has no metadata to list, so the section is left out altogether instead of
    // showing an empty heading.
    EXPECT_FALSE (text.contains ("### Metadata"));
    EXPECT_TRUE (text.endsWith ("### Preview" + nl + "![preview](/images/preview)" + nl));

    // Built while the entry is valid and kept past the clear below, so that it can be painted with
    // the entry gone.
    ImagePoolTable::PreviewComponent page (entry);
    EXPECT_EQ (page.getWidth(), 256);
    EXPECT_GT (page.getHeight(), 20);

    ImagePoolTable::PreviewComponent::TypedImageProvider provider (&page.getRenderer(), entry);
    EXPECT_EQ (provider.getId().toString(), "PoolPreviewImageProvider");
    // Asked for 100 pixels, a picture 4 wide stays 4 wide; asked for 2, the clone below shrinks it
    // to 2.
    EXPECT_EQ (provider.getImage ({}, 100.0f).getWidth(), 4);     // never scaled up

    // clone() hands over a raw pointer that the caller owns.
    std::unique_ptr<MarkdownParser::ImageProvider> copy (provider.clone (&page.getRenderer()));
    EXPECT_EQ (copy->getImage ({}, 2.0f).getWidth(), 2);

    imagePool().clearData();
    // The entry is a weak reference: clearing the pool empties it here and in the provider that
    // was made from it.
    EXPECT_TRUE (ImagePoolTable::PreviewComponent::createMarkdownText (entry).isEmpty());
    EXPECT_FALSE (provider.getImage ({}, 100.0f).isValid());
    // Has no expectation of its own: the page must get through painting without the released
    // picture.
    paintToImage (page);
}

TEST_F (PoolTablesTest, AnEntryWithMetadataListsItOnItsPage)
{
    auto f = folder.getChildFile ("tone.wav");
    {
        juce::AudioBuffer<float> buffer (1, 100);
        buffer.clear();
        juce::WavAudioFormat wav;
        // The writer takes over the stream once it has been created, and its destructor at the end
        // of the scope finishes the header and closes the file, which has to happen before the
        // pool loads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (f), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, 100);
    }

    auto& pool = handler().getPoolCollection().getAudioSampleBufferPool();
    PooledFileReference ref (&handler(), f.getFullPathName(), FileHandlerBase::AudioFiles);
    auto entry = pool.loadFromReference (ref, AudioSampleBufferPool::LoadAndCacheStrong);
    ASSERT_TRUE (entry.isValid());
    // Without an object here there is no sample rate to list, and the text checks below would fail
    // for a reason that lies outside the page.
    ASSERT_TRUE (entry.getAdditionalData().isObject());

    const auto text = AudioFilePoolTable::PreviewComponent::createMarkdownText (entry);
    EXPECT_TRUE (text.contains ("### Metadata  \n"));
    EXPECT_TRUE (text.contains ("**" + PoolHelpers::sampleRateId.toString() + "**: 44100"));

    AudioFilePoolTable panel (&tile);
    EXPECT_EQ (panel.getNumRows(), 1);
    EXPECT_EQ (AudioFilePoolTable::createPreviewImage (entry, 120).getBounds(), juce::Rectangle<int> (0, 0, 120, 150));
}

TEST_F (PoolTablesTest, AfterTheEngineIsGoneTheTableIsEmptyAndGoesQuietly)
{
    auto controller = std::make_unique<TestMainController>();
    // Declared after the controller, so it would normally be destroyed first; the test reverses
    // that by releasing the controller by hand while the tile and the panel live on.
    FloatingTile ownTile (controller.get(), nullptr);

    auto& pool = controller->getSampleManager().getFileHandler().getPoolCollection().getImagePool();
    auto f = folder.getChildFile ("x.png");
    {
        juce::Image image (juce::Image::ARGB, 4, 4, true);
        juce::FileOutputStream out (f);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    pool.loadFromReference (PooledFileReference (&controller->getSampleManager().getFileHandler(), f.getFullPathName(), FileHandlerBase::Images),
                            ImagePool::LoadAndCacheStrong);

    auto panel = std::make_unique<ImagePoolTable> (&ownTile);
    panel->setSize (300, 200);
    ASSERT_EQ (panel->getNumRows(), 1);

    controller = nullptr;

    // From here on the calls go to a panel whose engine is gone. Those without an expectation pass
    // by returning, and the last one checks that the destructor, too, manages without the pool.
    EXPECT_EQ (panel->getPool(), nullptr);
    EXPECT_EQ (panel->getNumRows(), 0);
    juce::SparseSet<int> rows;
    rows.addRange ({ 0, 1 });
    EXPECT_TRUE (panel->getDragSourceDescription (rows).isVoid());
    panel->performContextMenuAction (ImagePoolTable::ReloadFile, 0);
    panel->performContextMenuAction (ImagePoolTable::LoadAllFiles, 0);
    panel->attachToPool();
    paintToImage (*panel);
    panel = nullptr;
}

TEST_F (PoolTablesTest, ATableWithoutAnEngineListsNothing)
{
    // The null processor reaches the panel through the tile, so there is no pool from the start,
    // unlike the case above where it goes away later.
    FloatingTile bare (nullptr, nullptr);
    bare.setContent (objectWith ("{\"Type\": \"SampleMapPool\"}"));

    auto* panel = dynamic_cast<SampleMapPoolTable*> (bare.getContent());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getPool(), nullptr);
    EXPECT_EQ (panel->getNumRows(), 0);
    bare.setSize (200, 100);
    paintToImage (bare);
}

} // namespace orvo::testing

namespace orvo::testing
{
TEST_F (PoolTablesTest, TheTableFollowsTheCurrentExpansionAndEmptiesWhenItsPoolGoes)
{
    // Lies inside the fixture's folder, so the destructor removes it along with the pictures.
    auto expansions = folder.getChildFile ("Expansions");
    expansions.getChildFile ("Strings").createDirectory();
    // The info file marks the folder as an expansion, so it has to be there before
    // createAvailableExpansions() looks for them.
    expansions.getChildFile ("Strings").getChildFile (Expansion::fileBasedInfoFileName)
              .replaceWithText ("<ExpansionInfo Name=\"Strings\" Version=\"1\"/>");

    auto& expansionHandler = processor.getExpansionHandler();
    expansionHandler.setExpansionFolder (expansions);
    ASSERT_TRUE (expansionHandler.createAvailableExpansions());
    auto* strings = expansionHandler.getExpansionFromName ("Strings");
    ASSERT_NE (strings, nullptr);

    ImagePoolTable panel (&tile);
    EXPECT_EQ (panel.getPool(), &imagePool());

    // The synchronous notification reaches the panel before the call returns, so the next line can
    // check without running the message loop.
    expansionHandler.setCurrentExpansion (strings, juce::sendNotificationSync);
    EXPECT_EQ (panel.getPool(), &strings->getPoolCollection().getImagePool());

    expansionHandler.setCurrentExpansion (nullptr, juce::sendNotificationSync);
    EXPECT_EQ (panel.getPool(), &imagePool());

    // An expansion unloaded while it is shown lives on until the message thread lets it go:
    // until the handler's notice brings the project's pool back the table shows its pool or,
    // once that has gone, nothing; painting meanwhile touches nothing freed.
    expansionHandler.setCurrentExpansion (strings, juce::sendNotificationSync);
    // Serves for comparing addresses only. It is read before unloading, as the expansion may no
    // longer be used afterwards.
    const auto* stringsPool = &strings->getPoolCollection().getImagePool();
    expansionHandler.unloadExpansion (strings);
    EXPECT_TRUE (panel.getPool() == nullptr || panel.getPool() == stringsPool);
    panel.setBounds (tile.getLocalBounds());
    paintToImage (panel);

    // The return to the project's pool arrives with a message, so this waits instead of checking
    // at once.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel.getPool() == &imagePool(); }));
}
} // namespace orvo::testing

namespace orvo::testing
{
TEST (PoolPreviewImages, EachKindOfEntryGivesItsPicture)
{
    // Images: scaled down to a smaller width, filmstrips cut to two widths, others at most 500 high.
    struct ImageCase { int w, h, width; juce::Rectangle<int> expected; };
    // 400 x 200 asked for at 100 shrinks to a quarter, 100 x 50. 100 x 2000 counts as a filmstrip,
    // so 100 x 200 of it remains. 100 x 1000 does not: its height is halved to 500 and the width
    // with it to 50. 64 x 32 is already small enough and stays as it is.
    const ImageCase images[] = {
        { 400, 200, 100, { 0, 0, 100, 50 } },
        { 100, 2000, 256, { 0, 0, 100, 200 } },
        { 100, 1000, 256, { 0, 0, 50, 500 } },
        { 64, 32, 256, { 0, 0, 64, 32 } },
    };

    for (const auto& c : images)
    {
        juce::Image source (juce::Image::ARGB, c.w, c.h, true);
        EXPECT_EQ (PoolPreviewImages::create (&source, c.width).getBounds(), c.expected) << c.w << "x" << c.h;
    }

    // Without data: the placeholder, width by 150.
    EXPECT_EQ (PoolPreviewImages::create (static_cast<const juce::Image*> (nullptr), 120).getBounds(), juce::Rectangle<int> (0, 0, 120, 150));
    // The casts choose the overload, because a bare nullptr would fit several of them.
    EXPECT_EQ (PoolPreviewImages::create (static_cast<const juce::MidiFile*> (nullptr), 120).getBounds(), juce::Rectangle<int> (0, 0, 120, 150));
    EXPECT_EQ (PoolPreviewImages::create (static_cast<const juce::ValueTree*> (nullptr), 120).getBounds(), juce::Rectangle<int> (0, 0, 120, 150));

    // A sample map: a frame and one rectangle per sample, by key and velocity.
    juce::ValueTree map ("samplemap");
    juce::ValueTree sample ("sample");
    sample.setProperty ("LoKey", 64, nullptr);
    sample.setProperty ("HiKey", 127, nullptr);
    sample.setProperty ("LoVel", 64, nullptr);
    sample.setProperty ("HiVel", 127, nullptr);
    map.appendChild (sample, nullptr);

    const auto mapImage = PoolPreviewImages::create (&map, 256);
    // At 256 x 128 a key is 2 pixels wide and a velocity step 1 pixel high, with high velocities
    // at the top. Keys from 64 start at x = 64 * 2 = 128 and velocities from 64 fill the upper
    // half, so (200, 30) is inside, while (50, 100), key 25 at a velocity of about 27, is outside.
    EXPECT_EQ (mapImage.getBounds(), juce::Rectangle<int> (0, 0, 256, 128));
    EXPECT_GT (mapImage.getPixelAt (200, 30).getAlpha(), 0);       // inside the sample
    EXPECT_EQ (mapImage.getPixelAt (50, 100).getAlpha(), 0);       // outside it
    EXPECT_GT (mapImage.getPixelAt (0, 100).getAlpha(), 0);        // the frame

    // A MIDI file: its notes in white, 200 high.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 960.0);
    // Links the note-on to its note-off, which is what gives the note a length: 960 ticks, one
    // quarter note at the resolution set below.
    track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);

    const auto midiImage = PoolPreviewImages::create (&file, 100);
    EXPECT_EQ (midiImage.getBounds(), juce::Rectangle<int> (0, 0, 100, 200));
    bool white = false;

    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 100; ++x)
            white = white || midiImage.getPixelAt (x, y) == juce::Colours::white;

    EXPECT_TRUE (white);
}
} // namespace orvo::testing

namespace orvo::testing
{
TEST_F (PoolTablesTest, ADoubleClickTypesTheReferenceIntoTheCodeEditorUsedLast)
{
    const auto ref = addImage ("a.png", 4, 4);
    const auto gone = addImage ("gone.png", 4, 4);
    // The pool keeps its entry, so the table goes on listing a row whose file is gone.
    folder.getChildFile ("gone.png").deleteFile();

    ImagePoolTable panel (&tile);
    panel.setSize (300, 200);
    ASSERT_EQ (panel.getNumRows(), 2);

    // Looks the rows up rather than assuming that the pool lists them in the order of loading;
    // with two entries the missing one is 1 - 0 = 1 or 1 - 1 = 0.
    const int presentRow = imagePool().getReferenceForLoadedFile (0) == ref ? 0 : 1;
    const int missingRow = 1 - presentRow;
    ASSERT_EQ (imagePool().getReferenceForLoadedFile (missingRow), gone);

    juce::CodeDocument code;
    // The editor works on doc and doc on code, so code is declared first and outlives both; the
    // test reads the typed text from it.
    auto doc = std::make_unique<mcl::TextDocument> (code);

    // The editor's holder: the full editor is one of its children.
    auto holder = std::make_unique<juce::Component>();
    auto full = std::make_unique<mcl::FullEditor> (*doc);
    // Adding a child does not pass ownership: the editor stays with its unique_ptr, so the test
    // can delete it while the holder remains.
    holder->addAndMakeVisible (*full);

    auto doubleClick = [&] (int row)
    {
        juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                &panel, &panel, juce::Time(), {}, juce::Time(), 2, false);
        panel.cellDoubleClicked (row, ImagePoolTable::FileName, event);
    };

    // No editor used yet: nothing to type into.
    doubleClick (presentRow);
    EXPECT_EQ (code.getAllContent(), juce::String());

    // The holder is no editor itself, so the text can arrive only if the double click finds the
    // full editor among its children.
    processor.setLastActiveCodeEditor (holder.get());
    doubleClick (presentRow);
    EXPECT_EQ (code.getAllContent(), ref.getReferenceString());

    // A reference whose file is missing types nothing.
    doubleClick (missingRow);
    EXPECT_EQ (code.getAllContent(), ref.getReferenceString());

    // Typed at the editor's selection, the caret having moved behind the first text.
    processor.setLastActiveCodeEditor (full.get());
    // This time the editor itself is registered, and the reference is added a second time instead
    // of replacing the first.
    doubleClick (presentRow);
    EXPECT_EQ (code.getAllContent(), ref.getReferenceString() + ref.getReferenceString());

    // A closed editor is let go of.
    full.reset();
    // Deleting the editor is enough for the processor to report null; the test does not unregister
    // it by hand.
    EXPECT_EQ (processor.getLastActiveCodeEditor(), nullptr);
    // Runs with no editor left, as at the start of the test, and passes by returning.
    doubleClick (presentRow);
}
} // namespace orvo::testing
