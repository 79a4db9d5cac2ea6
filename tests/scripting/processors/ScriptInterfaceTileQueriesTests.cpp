/*
 * Checks how floating tiles work with a script's interface: the names shown for learned
 * controllers, the close button and fill of a tile inside the script content, and a value sent
 * from a popup to a control. The tests call build first, because the script has to create its
 * controls before names or components can be looked up. Whether a tile is inside the interface
 * depends on its parent, so the tests add it to content as a child.
 */
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/ScriptInterfaceQueries.h"
#include "ui/floating_tiles/panels/MidiLearnPanel.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
using Key = MidiControllerAutomationHandler::ControllerKey;

// Only Named sets a plugin parameter name. Plain leaves it out, so a lookup for it has to fall
// back to the id.
const char* const twoKnobs = R"(
Synth.addToFront(true);
const var Named = Content.addKnob("Named", 0, 0);
Named.set("pluginParameterName", "Cutoff");
const var Plain = Content.addKnob("Plain", 150, 0);
)";

/** A dynamic column of two spacers: each child's close button applies. */
juce::var dynamicColumn()
{
    return juce::JSON::parse (R"({"Type": "HorizontalTile", "Dynamic": true, "Content": [{"Type": "Spacer"}, {"Type": "Spacer"}]})");
}
} // namespace

using ScriptInterfaceTileQueriesTest = InterfaceFixture;

TEST_F (ScriptInterfaceTileQueriesTest, TheMidiLearnTableShowsAScriptControlsPluginParameterNameElseItsId)
{
    build (twoKnobs);

    auto* handler = instrument.instrument.getMacroManager().getMidiControlAutomationHandler();
    ASSERT_NE (handler, nullptr);

    for (int attribute : { 0, 1 })
    {
        // The attributes follow the order in which the script adds its knobs: 0 is Named and 1 is
        // Plain. They are learned to controllers 20 and 21, so the second does not share a key
        // with the first.
        handler->prepareMidiLearn (instrument.script, attribute, { 0.0, 1.0 }, {}, -1);
        handler->completeMidiLearn ({ Key::anyChannel, 20 + attribute }, juce::dontSendNotification);
    }

    FloatingTile tile (&instrument.instrument, nullptr, {});
    MidiLearnPanel panel (&tile);
    ASSERT_EQ (panel.getNumRows(), 2);

    juce::StringArray names;

    for (int row = 0; row < 2; ++row)
        names.add (panel.getCellText (row, MidiLearnPanel::ParameterColumn));

    // Sorting makes the result independent of the order in which the panel lists its rows.
    names.sort (false);
    EXPECT_EQ (names.joinIntoString ("|"), "Cutoff|Plain");
}

TEST_F (ScriptInterfaceTileQueriesTest, OnlyTheScriptContentComponentCountsAsAScriptInterface)
{
    build (twoKnobs);

    juce::Component plain;
    EXPECT_TRUE (ScriptInterfaceQueries::isScriptContentComponent (*content));
    EXPECT_FALSE (ScriptInterfaceQueries::isScriptContentComponent (plain));

    // An index past the content and a processor without an interface give no name.
    EXPECT_EQ (ScriptInterfaceQueries::getPluginParameterName (*instrument.script, 0), "Cutoff");
    EXPECT_EQ (ScriptInterfaceQueries::getPluginParameterName (*instrument.script, 5), "");
    // Index 0 is valid for the script, so the empty name here comes from the processor and not
    // from the index.
    EXPECT_EQ (ScriptInterfaceQueries::getPluginParameterName (*instrument.sine, 0), "");
}

TEST_F (ScriptInterfaceTileQueriesTest, TilesInsideAScriptInterfaceShowNoCloseButton)
{
    build (twoKnobs);

    FloatingTile outside (&instrument.instrument, nullptr, dynamicColumn());
    ASSERT_NE (outside.getChildTile (0), nullptr);
    EXPECT_TRUE (outside.getChildTile (0)->shouldShowCloseButton());

    // This tile has the same layout as the one outside, so a different answer can only come from
    // its parent.
    FloatingTile inside (&instrument.instrument, nullptr, dynamicColumn());
    content->addAndMakeVisible (inside);
    ASSERT_NE (inside.getChildTile (0), nullptr);
    EXPECT_FALSE (inside.getChildTile (0)->shouldShowCloseButton());

    // The same tile shows its button again once it has left the content, so the answer must follow
    // the current parent and not one remembered from an earlier call.
    content->removeChildComponent (&inside);
    EXPECT_TRUE (inside.getChildTile (0)->shouldShowCloseButton());
}

TEST_F (ScriptInterfaceTileQueriesTest, ATileInsideAScriptInterfacePaintsThePopupFillInsteadOfTheTileGrey)
{
    build (twoKnobs);

    // A spacer with a transparent background shows the tile's own fill.
    const auto fillOf = [] (FloatingTile& t)
    {
        // The image starts out transparent, so the colour read at its centre must come from paint.
        // Calling paint directly draws the tile alone, without its child components.
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        t.paint (g);
        return image.getPixelAt (20, 20);
    };

    FloatingTile outside (&instrument.instrument, nullptr, juce::JSON::parse (R"({"Type": "Spacer"})"));
    outside.setSize (40, 40);
    EXPECT_EQ (fillOf (outside), juce::Colour (0xff666666));

    FloatingTile inside (&instrument.instrument, nullptr, juce::JSON::parse (R"({"Type": "Spacer"})"));
    inside.setSize (40, 40);
    content->addAndMakeVisible (inside);
    EXPECT_EQ (fillOf (inside), juce::Colour (0xff222222));
    content->removeChildComponent (&inside);
}

} // namespace orvo::testing

#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/floating_tiles/panels/SampleMapBrowser.h"

namespace orvo::testing
{
TEST_F (ScriptInterfaceTileQueriesTest, ASampleMapChosenInAControlsPopupBecomesTheControlsValueAndRunsItsCallback)
{
    // The second string is the control callback's code. It copies the value into seen, which stays
    // "none" until the callback has run.
    build (R"(
Synth.addToFront(true);
const var Host = Content.addPanel("Host", 0, 0);
var seen = "none";
)", "seen = value;");

    auto* host = componentNamed ("Host");
    ASSERT_NE (host, nullptr);

    auto* tile = new FloatingTile (&instrument.instrument, nullptr);
    tile->setSize (300, 200);
    FloatingTilePopup popup (tile, host, { 10, 10 });
    tile->setContent (juce::JSON::parse (R"({"Type": "SampleMapBrowser", "SampleList": [{"Columns": ["Pianos", "Grand"], "ID": "grand-id"}]})"));

    auto* browser = dynamic_cast<SampleMapBrowser*> (tile->getContent());
    ASSERT_NE (browser, nullptr);
    ASSERT_EQ (browser->getNumColumns(), 2);

    // The clicks go through the two columns, first Pianos and then Grand. Only the second
    // completes the path to the entry, and the control then receives its ID, "grand-id", not the
    // text of a column.
    browser->itemClicked (0, 0);
    browser->itemClicked (1, 0);

    // The callback may run some time after the click, so messages are dispatched until seen has
    // changed.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return instrument.evaluateLocked ("seen").toString() == "grand-id"; }));
    EXPECT_EQ (instrument.evaluateLocked ("Host.getValue()").toString(), "grand-id");

    // A component outside any interface, or one that shows no control, takes nothing.
    juce::Component outside;
    EXPECT_FALSE (ScriptInterfaceQueries::sendValueToScriptControl (outside, "x"));
    juce::Component stray;
    // Lying inside the content is not enough: stray belongs to no control, so there is nothing to
    // take the value. Its destructor removes it from the content.
    content->addAndMakeVisible (stray);
    EXPECT_FALSE (ScriptInterfaceQueries::sendValueToScriptControl (stray, "x"));
}
} // namespace orvo::testing
