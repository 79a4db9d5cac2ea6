/*
 * Follows panel settings on their way into var objects and back: plain properties and colours
 * equal to their default are left out when stored, and a missing key brings the default back when
 * restored. The cases climb from the bare property store, through a panel without a tile and the
 * colour holder, to panels in real tiles, where fonts, titles and the life of the parent tile come
 * in. Input is parsed from short JSON texts or taken from an earlier storeToObject() call.
 */
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"
#include "ui/floating_tiles/panels/EmptyComponent.h"
#include "ui/floating_tiles/panels/SpacerPanel.h"
#include "ui/data_editors/LatoFonts.h"
#include "tests/support/TestMainController.h"

#include "tests/ui/floating_tiles/TileTestHelpers.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
/** A panel without a tile, as the panel base sees itself. */
class BarePanel  : public juce::Component,
                   public FloatingTileContent
{
public:
    // The id given here is the text that storeToObject() writes under "Type".
    ORVO_PANEL_TYPE_ID ("BarePanel")

    // The panel's title, not the component's accessibility title.
    using FloatingTileContent::getTitle;
    using FloatingTileContent::setTitle;

    // Without a tile there is no layout object to write, so what this panel stores has no
    // "LayoutData" key.
    BarePanel()  : FloatingTileContent (nullptr) {}
};

} // namespace

TEST (ObjectWithDefaultProperties, ValuesEqualToTheirDefaultAreLeftOutAndVoidWritesTheDefault)
{
    ObjectWithDefaultProperties o;
    juce::NamedValueSet defaults;
    // Properties are addressed by their position in this set, so the order of the set() calls
    // counts: index 0 is A, 1 is B and 2 is C.
    defaults.set ("A", 1);
    defaults.set ("B", "text");
    defaults.set ("C", juce::var());
    o.setDefaultValues (defaults);

    juce::var object (new juce::DynamicObject());
    o.storeProperty (object, 0, 1, 1);           // equal to its default: omitted
    o.storeProperty (object, 1, {}, "text");     // void: the default is written
    o.storeProperty (object, 2, 5, {});          // no default to compare with: always written

    EXPECT_FALSE (object.hasProperty ("A"));
    EXPECT_EQ (object["B"].toString(), "text");
    EXPECT_EQ ((int) object["C"], 5);

    // Reading a non-object or a missing key gives the defaults.
    EXPECT_EQ ((int) o.getPropertyWithDefault (42, 0), 1);
    // A was left out above because 1 equals its default, so this read finds no key and falls back
    // to index 0 of the defaults.
    EXPECT_EQ (o.getPropertyWithDefault (object, 0), juce::var (1));
}

TEST (ObjectWithDefaultProperties, BaseStoreAndRestoreGoThroughTheBoundValues)
{
    ObjectWithDefaultProperties o;
    juce::NamedValueSet defaults;
    defaults.set ("Gain", 0.5);
    defaults.set ("Name", "none");
    o.setDefaultValues (defaults);

    // Copies of a juce::Value share one source, so the list handed to setValueList() still refers
    // to these two locals and a restore shows up in them. Values pair with defaults by position:
    // gain with Gain, name with Name.
    juce::Value gain (0.25), name (juce::String ("none"));
    o.setValueList ({ gain, name });

    // Gain is 0.25 against a default of 0.5 and is stored; name equals "none" and is left out.
    const auto stored = o.storeToObject();
    EXPECT_EQ (keysOf (stored), juce::StringArray ("Gain"));

    o.restoreFromObject (parseLayout ("{\"Name\": \"x\"}"));
    EXPECT_EQ ((double) gain.getValue(), 0.5);   // missing key: the default
    EXPECT_EQ (name.getValue().toString(), "x");
}

TEST (FloatingTileContent, StoresTheBaseKeysInOrderAndLeavesOutAnEmptyTitleAndTheLayoutWithoutTile)
{
    BarePanel panel;
    const auto stored = panel.storeToObject();

    // The comparison is sensitive to order. FontSize is written even though 14.0 is also what a
    // restore without that key gives, so the omission of defaults does not extend to it.
    EXPECT_EQ (keysOf (stored), juce::StringArray ({ "Type", "StyleData", "Font", "FontSize", "ColourData" }));
    EXPECT_EQ (stored["Type"].toString(), "BarePanel");
    EXPECT_EQ (stored["Font"].toString(), "");
    EXPECT_EQ ((double) stored["FontSize"], 14.0);

    panel.setTitle ("Mixer");
    EXPECT_EQ (panel.storeToObject()["Title"].toString(), "Mixer");
}

TEST (FloatingTileContent, RestoringWithoutKeysGivesTheDefaults)
{
    BarePanel panel;
    panel.restoreFromObject (parseLayout ("{\"Type\": \"BarePanel\"}"));

    // An untouched panel stores an empty font name, while a missing key gives "Oxygen Bold":
    // absent and empty are two different states.
    EXPECT_EQ (panel.getFontName(), "Oxygen Bold");
    EXPECT_EQ (panel.getFontSize(), 14.0f);
    EXPECT_EQ (panel.getTitle(), "");
    EXPECT_EQ (panel.getPanelColour (FloatingTileContent::itemColour3), juce::Colour (0x99ffffff));
}

TEST (FloatingTileContent, ColourValuesReadAsTheirKindSays)
{
    struct Case { const char* json; juce::uint32 expectedBackground; };

    // The background starts as 0xff123456, so a row expecting that colour means the value was
    // ignored. 4278190335 is 0xff000000 (4278190080) plus 255, hence opaque blue, and must give
    // the same result as a number and as decimal text.
    const Case cases[] = {
        { "{\"bgColour\": \"ff222222\"}",   0xff222222 },
        { "{\"bgColour\": \"0xff336699\"}", 0xff336699 },
        { "{\"bgColour\": 4278190335}",     0xff0000ff },
        { "{\"bgColour\": \"4278190335\"}", 0xff0000ff },
        { "{\"bgColour\": \"12345678\"}",   0x00bc614e },   // decimal digits read as decimal
        { "{\"bgColour\": \"zzz\"}",        0x00000000 },   // not a number: transparent black
        { "{\"bgColour\": 1.5}",            0xff123456 },   // a double leaves the colour alone
        { "{\"bgColour\": true}",           0xff123456 },
    };

    for (const auto& c : cases)
    {
        FloatingTileContent::ColourHolder holder;
        // Both colours start away from their defaults. The text colour ending at zero shows that a
        // restore also resets colours whose keys are missing.
        holder.setColour (FloatingTileContent::bgColour, juce::Colour (0xff123456));
        holder.setColour (FloatingTileContent::textColour, juce::Colour (0xff00ff00));
        holder.restoreFromObject (parseLayout (c.json));

        EXPECT_EQ (holder.getColour (FloatingTileContent::bgColour).getARGB(), c.expectedBackground) << c.json;
        // A missing key reads as its default colour.
        EXPECT_EQ (holder.getColour (FloatingTileContent::textColour).getARGB(), 0u) << c.json;
    }
}

TEST (FloatingTileContent, OnlyColoursThatDifferFromTheirDefaultsAreStored)
{
    BarePanel panel;
    panel.getColourHolder().restoreFromObject (parseLayout ("{\"bgColour\": \"ff222222\"}"));

    const auto stored = panel.storeToObject()["ColourData"];
    EXPECT_EQ (keysOf (stored), juce::StringArray ("bgColour"));
    EXPECT_EQ (stored["bgColour"].toString(), "ff222222");

    // Out-of-range indexes are ignored or give transparent black.
    panel.setPanelColour (7, juce::Colours::red);
    EXPECT_EQ (panel.getPanelColour (7), juce::Colour());
    EXPECT_EQ (panel.getDefaultPanelColour (5), juce::Colour());
}

TEST (FloatingTileContent, ColoursWhoseHexTextHasNoLettersComeBackAsStoredAndAsDefaults)
{
    // Eight hex digits without a letter would read as a decimal number: 0x25000000 came back
    // as 25000000 (0x017d7840), both from a stored layout and as a panel's default.
    for (juce::uint32 argb : { 0x25000000u, 0x44000000u, 0x12345678u, 0xff444444u })
    {
        // The first three values consist of decimal digits only when written in hex; 0xff444444
        // contains letters and serves as the contrast.
        BarePanel source;
        source.setPanelColour (FloatingTileContent::bgColour, juce::Colour (argb));
        const auto stored = source.storeToObject();

        BarePanel restored;
        restored.restoreFromObject (stored);
        EXPECT_EQ (restored.getPanelColour (FloatingTileContent::bgColour).getARGB(), argb)
            << juce::JSON::toString (stored["ColourData"], true);

        // The empty layout leaves the default as the sole source of the colour, so this half
        // covers the default's own conversion and the half above that of a stored value.
        BarePanel withDefault;
        withDefault.setDefaultPanelColour (FloatingTileContent::textColour, juce::Colour (argb));
        withDefault.restoreFromObject (parseLayout ("{}"));
        EXPECT_EQ (withDefault.getPanelColour (FloatingTileContent::textColour).getARGB(), argb);
    }
}

TEST (FloatingTileContent, TheFontIsTheBuiltInBoldWithoutANameAndTheNamedFontAtItsSizeOtherwise)
{
    TestMainController mc;
    FloatingTile tile (&mc, nullptr, parseLayout ("{\"Type\": \"Spacer\", \"Font\": \"\", \"FontSize\": 20}"));

    // With an empty name the requested size of 20 is not used: the height stays at 14.
    auto font = tile.getContent()->getFont();
    EXPECT_EQ (font.getTypefaceName(), LatoFonts::getBold (14.0f).getTypefaceName());
    EXPECT_EQ (font.getHeight(), 14.0f);

    tile.setContent (parseLayout ("{\"Type\": \"Spacer\", \"Font\": \"DejaVu Sans\", \"FontSize\": 20}"));
    EXPECT_EQ (tile.getContent()->getFont().getHeight(), 20.0f);
}

TEST (FloatingTileContent, BestTitleFallsBackFromCustomTitleToTheFirstChildOfAContainer)
{
    FloatingTile tile (nullptr, nullptr, parseLayout ("{\"Type\": \"VerticalTile\", \"Content\": [{\"Type\": \"Spacer\", \"Title\": \"Inner\"}]}"));
    auto* container = dynamic_cast<FloatingTileContainer*> (tile.getContent());
    ASSERT_NE (container, nullptr);

    // A resizable container's type name is its (empty) title, so the first child names it.
    EXPECT_EQ (container->getBestTitle(), "Inner");

    // From here the titles are added from weakest to strongest and none is removed, so each
    // expectation shows the new one winning over those already there.
    container->setTitle ("Outer");
    EXPECT_EQ (container->getBestTitle(), "Outer");

    container->setCustomTitle ("Custom");
    EXPECT_EQ (container->getBestTitle(), "Custom");

    FloatingTile spacer (nullptr, nullptr, parseLayout ("{\"Type\": \"Spacer\"}"));
    EXPECT_EQ (spacer.getContent()->getBestTitle(), "Spacer");
}

TEST (FloatingTileContent, APanelWhoseTileIsGoneSeesNoTile)
{
    auto tile = std::make_unique<FloatingTile> (nullptr, nullptr, parseLayout ("{\"Type\": \"Spacer\"}"));
    SpacerPanel orphan (tile.get());
    // The panel outlives the tile it was given. Its link to the tile has to turn null by itself,
    // since a plain pointer would dangle after this line and the calls below would read freed
    // memory.
    tile.reset();

    EXPECT_EQ (orphan.getParentTile(), nullptr);
    EXPECT_EQ (orphan.getMainController(), nullptr);
    EXPECT_FALSE (orphan.storeToObject().hasProperty ("LayoutData"));
}

} // namespace orvo::testing
