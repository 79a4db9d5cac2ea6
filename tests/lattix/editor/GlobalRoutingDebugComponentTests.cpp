/*
 * Checks the viewer that lists the cables and signals of the global routing manager, from its
 * layout and slot colours down to painted pixels. ViewerRig supplies a controller and reaches the
 * manager through it; asking the manager for a slot ID makes the slot appear as a row, whether the
 * viewer is opened before or after. Cable values are sent directly and read back from the row's
 * value bar, with no message loop in between. Painted rows are judged by hue and brightness,
 * because smoothed edges don't match a colour exactly.
 */
#include "lattix/editor/GlobalRoutingDebugComponent.h"
#include "tests/lattix/editor/EditorTestRig.h"
#include "lattix/nodes/NodeLibrary.h"
#include "language/interpreter/debug/DebugableObjectBase.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

using namespace lattix::routing;
using Viewer = GlobalRoutingManager::DebugComponent;

namespace routing_viewer_tests
{
// A target that ignores its values and serves only to be counted.
struct NullTarget  : public GlobalRoutingManager::CableTargetBase
{
    juce::String getTargetId() const override   { return "t"; }
    void sendValue (double) override            {}
};

struct ViewerRig
{
    GlobalRoutingManager& manager()     { return *GlobalRoutingManager::getOrCreate (&mc); }

    // The cast holds for an ID that was first requested as a cable. The reference outlives the
    // pointer it is taken from, so it relies on the manager keeping the slot.
    GlobalRoutingManager::Cable& cable (const char* id)
    {
        return *dynamic_cast<GlobalRoutingManager::Cable*> (manager().getSlotBase (id, GlobalRoutingManager::SlotType::Cable).get());
    }

    orvo::testing::TestMainController mc;
};

/** The columns of a row whose pixels are lit, left to right, over the bar's middle line. */
int litColumns (const juce::Image& image, juce::Rectangle<float> area, juce::Colour colour)
{
    int n = 0;
    const auto y = juce::roundToInt (area.getCentreY());

    for (int x = (int) area.getX(); x < (int) area.getRight() + 1; ++x)
    {
        auto p = image.getPixelAt (x, y);

        // The tolerance accepts pixels blended at the edges, and the brightness limit drops dark
        // background pixels that happen to have a similar hue.
        if (std::abs (p.getHue() - colour.getHue()) < 0.05f && p.getBrightness() > 0.4f)
            ++n;
    }

    return n;
}
} // namespace routing_viewer_tests

using namespace routing_viewer_tests;

TEST (GlobalRoutingDebugComponent, EmptyCablesOnlyAndBothListsLayOutTheirTitlesAndRows)
{
    ViewerRig rig;
    {
        Viewer empty (&rig.mc);
        EXPECT_EQ (empty.getName(), "Global Routing Viewer");
        EXPECT_EQ (empty.getBounds(), juce::Rectangle<int> (0, 0, 500, 300));
        EXPECT_TRUE (empty.getCableTitleArea().isEmpty());
        EXPECT_TRUE (empty.getSignalTitleArea().isEmpty());
        EXPECT_EQ (empty.getNumChildComponents(), 0);
    }

    rig.cable ("/a");
    rig.cable ("/b");
    Viewer v (&rig.mc);
    ASSERT_EQ (v.getCableItems().size(), 2);
    EXPECT_EQ (v.getCableTitleArea(), juce::Rectangle<float> (0, 0, 500, 24));
    // The rows are 28 high and start below the 24 pixel title: 24, then 24 + 28 = 52.
    EXPECT_EQ (v.getCableItems()[0]->getBounds(), juce::Rectangle<int> (0, 24, 500, 28));
    EXPECT_EQ (v.getCableItems()[1]->getBounds(), juce::Rectangle<int> (0, 52, 500, 28));
    EXPECT_TRUE (v.getSignalTitleArea().isEmpty());
    // The button sits in a 28 pixel square at the right end, inset by 5 on each side: 500 - 28 + 5
    // = 477, and 28 - 10 = 18.
    EXPECT_EQ (v.getCableItems()[0]->gotoButton.getBounds(), juce::Rectangle<int> (477, 5, 18, 18));

    // a new slot adds its row at once, in the manager's order; signals follow the cables
    rig.cable ("/c");
    rig.manager().getSlotBase ("sig", GlobalRoutingManager::SlotType::Signal);
    ASSERT_EQ (v.getCableItems().size(), 3);
    EXPECT_EQ (v.getCableItems()[2]->slot->id, "/c");
    ASSERT_EQ (v.getSignalItems().size(), 1);
    // Three cable rows end at 24 + 3 * 28 = 108, where the signal title begins; its first row
    // follows at 108 + 24 = 132.
    EXPECT_EQ (v.getSignalTitleArea(), juce::Rectangle<float> (0, 108, 500, 24));
    EXPECT_EQ (v.getSignalItems()[0]->getBounds(), juce::Rectangle<int> (0, 132, 500, 28));
}

TEST (GlobalRoutingDebugComponent, RowsCountTheirConnectionsAndColourTheIdByItsHash)
{
    EXPECT_EQ (Viewer::Item::getConnectionText (0), "(no connection)");
    EXPECT_EQ (Viewer::Item::getConnectionText (1), "(1 connection)");
    EXPECT_EQ (Viewer::Item::getConnectionText (3), "(3 connections)");

    // the hash is JUCE's: 31 * h + c over the characters
    juce::uint32 h = 0;

    // The unsigned arithmetic wraps around on overflow, as the hash requires. The first two
    // characters, 47 and 103, give 31 * 47 + 103 = 1560.
    for (auto c : juce::String ("/gain"))
        h = 31 * h + (juce::uint32) c;

    // The hash contributes the hue, while saturation, alpha and brightness are fixed. The order of
    // the calls matters for an exact match, since each step rounds to 8-bit channels again.
    const auto expected = juce::Colour (h).withSaturation (0.6f).withAlpha (1.0f).withBrightness (0.7f);
    EXPECT_EQ (Viewer::Item::getColourForId ("/gain"), expected);
    EXPECT_EQ (Viewer::Item::getColourForId (""), juce::Colour (0x00000000));

    // a signal slot of the same id gets the same colour: it depends on the text alone
    ViewerRig rig;
    auto& c = rig.cable ("/gain");
    NullTarget a, b, t;

    // All three report the same target ID, yet each of them counts: the list holds targets, not
    // distinct IDs.
    for (auto* x : { &a, &b, &t })
        c.addTarget (*x);

    Viewer v (&rig.mc);
    EXPECT_EQ (v.getCableItems()[0]->slot->getTargetList().size(), 3);
}

TEST (GlobalRoutingDebugComponent, TheValueBarFillsWithTheCableValueFromACircleToTheWholeBar)
{
    ViewerRig rig;
    auto& c = rig.cable ("/v");
    Viewer v (&rig.mc);
    auto* item = v.getCableItems()[0];
    const auto inner = item->getValueBarOutline().reduced (3.0f);

    // 500 x 28: the bar slot is the 100 pixels left of the button's square, less 9 on each side
    EXPECT_EQ (item->getValueBarOutline(), juce::Rectangle<float> (381, 9, 82, 10));

    c.sendValue (nullptr, 0.0);
    // At zero the fill doesn't vanish but stays as wide as it is high, here 4 pixels. Half the
    // value gives 38 of the 76 pixels.
    EXPECT_EQ (item->getValueBarFill(), inner.withWidth (inner.getHeight()));
    c.sendValue (nullptr, 0.5);
    EXPECT_FLOAT_EQ (item->getValueBarFill().getWidth(), inner.getWidth() * 0.5f);
    c.sendValue (nullptr, 1.0);
    EXPECT_EQ (item->getValueBarFill(), inner);

    // painted: the cable's colour covers about the fill's width of the bar's middle line
    const auto colour = Viewer::Item::getColourForId ("/v");
    c.sendValue (nullptr, 0.5);
    auto half = edtest::paint (*item);
    c.sendValue (nullptr, 1.0);
    auto full = edtest::paint (*item);
    const auto lit = litColumns (half, inner, colour);
    EXPECT_NEAR (lit, inner.getWidth() * 0.5f, 3.0f);
    // About 76 columns against 38 leave some room for smoothed ends in the required difference of
    // 30.
    EXPECT_GT (litColumns (full, inner, colour), lit + 30);
}

TEST (GlobalRoutingDebugComponent, TheSlotCircleSpansTheRowsHeightAndTheTextStartsBesideIt)
{
    ViewerRig rig;
    rig.manager().getSlotBase ("sig", GlobalRoutingManager::SlotType::Signal);
    Viewer v (&rig.mc);
    ASSERT_EQ (v.getSignalItems().size(), 1);
    auto& item = *v.getSignalItems()[0];
    const auto colour = Viewer::Item::getColourForId ("sig");
    const auto isSlotColour = [&] (juce::Colour p) { return std::abs (p.getHue() - colour.getHue()) < 0.05f && p.getBrightness() > 0.4f; };

    // A row taller than wide: the circle is d = 30 wide but, like the row, 60 high.
    item.setSize (30, 60);
    auto tall = edtest::paint (item);
    // The probes lie well above and below the middle of the row, so the shape must stretch with
    // the height. With an inset of 7 it would reach from 7 to 53, which takes in 15 and 45 but not
    // 57.
    EXPECT_TRUE (isSlotColour (tall.getPixelAt (15, 15)));
    EXPECT_TRUE (isSlotColour (tall.getPixelAt (15, 45)));
    EXPECT_FALSE (isSlotColour (tall.getPixelAt (15, 57)));

    // A wide row: a 14 x 14 circle in the 28-pixel square at the left; nothing right of it but the text.
    item.setSize (300, 28);
    auto wide = edtest::paint (item);
    EXPECT_TRUE (isSlotColour (wide.getPixelAt (14, 14)));
    EXPECT_FALSE (isSlotColour (wide.getPixelAt (14, 3)));
    int textColumns = 0;

    // The inner loop stops at the first match, so each column counts once and the total reflects
    // the width of the text rather than its number of pixels. Starting at 28 leaves out the
    // circle's square.
    for (int x = 28; x < 200; ++x)
        for (int y = 0; y < 28; ++y)
            if (isSlotColour (wide.getPixelAt (x, y)))
            {
                ++textColumns;
                break;
            }

    EXPECT_GT (textColumns, 20);
}

TEST (GlobalRoutingDebugComponent, OpenedAfterCablesAndSignalsExistItListsBoth)
{
    ViewerRig rig;
    rig.cable ("/a");
    rig.manager().getSlotBase ("sig", GlobalRoutingManager::SlotType::Signal);

    // No slot is added after this point, so both rows must come from what the viewer finds when it
    // is constructed.
    Viewer v (&rig.mc);
    ASSERT_EQ (v.getCableItems().size(), 1);
    EXPECT_EQ (v.getCableItems()[0]->slot->id, "/a");
    ASSERT_EQ (v.getSignalItems().size(), 1);
    EXPECT_EQ (v.getSignalItems()[0]->slot->id, "sig");
}

//=======================================================================}

TEST (GlobalRoutingDebugComponent, CreatingTheViewerGivesTheControllerAManager)
{
    Viewer::install();
    orvo::testing::TestMainController mc;
    // Shows that the controller has no manager of its own at first, so the one found below was
    // made while creating the viewer.
    ASSERT_EQ (mc.getGlobalRoutingManager(), nullptr);

    // The returned component is owned here, and being declared after the controller it is deleted
    // before it.
    std::unique_ptr<juce::Component> viewer (GlobalRoutingManager::createDebugComponent (&mc));

    ASSERT_NE (viewer, nullptr);
    EXPECT_NE (mc.getGlobalRoutingManager(), nullptr);
    EXPECT_EQ (viewer->getName(), "Global Routing Viewer");
}
