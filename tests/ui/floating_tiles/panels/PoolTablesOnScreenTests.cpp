/*
 * Runs an image pool table inside a real desktop window, so that call-out boxes and popup menus
 * open as they do on screen. The window struct writes one PNG, loads it into the pool, then shows
 * a tile holding the table. The tests drive the table's row actions and pump the message loop,
 * because boxes appear and vanish through posted messages. Results are found by searching the
 * desktop's components for a call-out box.
 */
#include "ui/floating_tiles/panels/ExternalFileTableBase.h"
#include "engine/main_controller/services/SampleManager.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/floating_tiles/panels/MenuTestSupport.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"

namespace orvo::testing
{
namespace
{
/** A desktop window with an image pool table over a pool of one picture. */
struct PoolTableWindow  : public juce::Component
{
    PoolTableWindow()
    {
        folder.createDirectory();
        auto f = folder.getChildFile ("a.png");
        {
            juce::Image image (juce::Image::ARGB, 8, 8, true);
            juce::FileOutputStream out (f);
            juce::PNGImageFormat().writeImageToStream (image, out);
        }

        auto& handler = processor.getSampleManager().getFileHandler();
        handler.getPoolCollection().getImagePool().loadFromReference (PooledFileReference (&handler, f.getFullPathName(), FileHandlerBase::Images),
                                                                      ImagePool::LoadAndCacheStrong);

        tile.setContent (objectWith ("{\"Type\": \"ImagePool\"}"));
        addAndMakeVisible (tile);
        setBounds (60, 60, 400, 300);
        tile.setBounds (getLocalBounds());
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~PoolTableWindow() override
    {
        removeFromDesktop();
        // Runs before the members go: the processor is still alive here, and the pool lets go of
        // its entry before the picture's folder is deleted.
        processor.getSampleManager().getFileHandler().getPoolCollection().clear();
        folder.deleteRecursively();
    }

    // Dereferences the cast unchecked, so it holds only while the tile's content is the image pool
    // table set in the constructor.
    ImagePoolTable& table()     { return *dynamic_cast<ImagePoolTable*> (tile.getContent()); }

    juce::File folder { juce::File::createTempFile ("pool_window") };
    TestInstrumentProcessor processor;
    FloatingTile tile { &processor, nullptr };
};

juce::CallOutBox* findCallOut()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
            return box;

    return nullptr;
}
} // namespace

TEST (PoolTablesOnScreen, PropertiesShowTheEntrysPageInACallOutPointingAtTheRow)
{
    PoolTableWindow w;
    runMessageLoopFor (50);
    ASSERT_EQ (w.table().getNumRows(), 1);

    w.table().performContextMenuAction (ImagePoolTable::ShowProperties, 0);
    ASSERT_TRUE (runMessageLoopUntil ([] { return findCallOut() != nullptr; }));

    // Turns null when the box is deleted, which is how the wait after dismiss() sees the end of
    // it.
    juce::Component::SafePointer<juce::CallOutBox> box (findCallOut());
    ImagePoolTable::PreviewComponent* page = nullptr;

    for (auto* child : box->getChildren())
        if (auto* p = dynamic_cast<ImagePoolTable::PreviewComponent*> (child))
            page = p;

    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getWidth(), 256);

    // The box points at the first row, below the table's header.
    const auto row = w.table().getTable().localAreaToGlobal (w.table().getTable().getRowPosition (0, true));
    // The margin of 20 pixels lets a box that stops just short of the row still count as pointing
    // at it.
    EXPECT_TRUE (box->getScreenBounds().expanded (20).intersects (row)) << box->getScreenBounds().toString() << " / " << row.toString();

    box->dismiss();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return box == nullptr; }));

    // A row that is not in the pool opens nothing.
    w.table().performContextMenuAction (ImagePoolTable::ShowProperties, 5);
    // An absence cannot be waited for as a condition, so the loop runs for a fixed time before the
    // look.
    runMessageLoopFor (100);
    EXPECT_EQ (findCallOut(), nullptr);
}

TEST (PoolTablesOnScreen, ClosingThePanelWhileItsRowMenuIsOpenLeavesTheMenuHarmless)
{
    // Dismissed by the close, and with an item picked just before it: neither touches the
    // closed panel once the menu returns.
    for (const bool pickFirst : { false, true })
    {
        // Held by pointer so that the closer can destroy the whole window while cellClicked() is
        // still running.
        auto w = std::make_unique<PoolTableWindow>();
        runMessageLoopFor (50);
        ASSERT_EQ (w->table().getNumRows(), 1);

        CloseWhileMenuIsOpen closer (pickFirst, [&w] { w.reset(); });
        // This reference dangles once the closer has run, so nothing after the click may use it.
        auto& table = w->table();
        table.cellClicked (0, 1, rightClickOn (table.getTable()));

        EXPECT_TRUE (closer.closed) << pickFirst;
        EXPECT_EQ (w, nullptr);
        runMessageLoopFor (50);
        EXPECT_EQ (findCallOut(), nullptr);
    }
}
} // namespace orvo::testing
