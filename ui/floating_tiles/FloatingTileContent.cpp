/*
 * Holds the state the panels share (title, style data, font, five colours) and converts it to and
 * from the layout JSON. Two tables tie property and colour indexes to their JSON keys, and both
 * directions go through those indexes, so enum and table order must agree. Colours travel as text,
 * written and parsed by a pair of helpers that have to stay inverse to each other. The tile's own
 * layout data is stored and restored along with the panel, although the tile holds it. Subclasses
 * run the base store or restore first and then handle their own properties.
 */
#include "ui/floating_tiles/FloatingTileContent.h"

#include "engine/main_controller/MainController.h"
#include "ui/data_editors/LatoFonts.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"

namespace orvo
{

namespace
{
// Indexed by PanelColourId, so the order here must follow that enum; swapping two entries would
// swap the two colours in stored layouts.
const juce::Identifier colourIds[] = { PanelPropertyIds::bgColour, PanelPropertyIds::textColour,
                                       PanelPropertyIds::itemColour1, PanelPropertyIds::itemColour2,
                                       PanelPropertyIds::itemColour3 };

// Indexed by PanelPropertyIndex. A new base property needs an entry here, in the enum at the same
// position and in getDefaultValue(), and it shifts the indexes of subclass properties.
const juce::Identifier basePropertyIds[] = { PanelPropertyIds::Type, PanelPropertyIds::Title,
                                             PanelPropertyIds::StyleData, PanelPropertyIds::ColourData,
                                             PanelPropertyIds::LayoutData, PanelPropertyIds::Font,
                                             PanelPropertyIds::FontSize };

/** The colour a stored colour value gives, or nothing for kinds that leave the colour as it is. */
std::optional<juce::Colour> readStoredColour (const juce::var& v)
{
    if (v.isString())
    {
        // Text has two readings: "ff000000" contains hex letters and is parsed as hexadecimal,
        // while "4278190080" has digits only and is parsed as decimal. Both give opaque black.
        const auto text = v.toString();

        if (text.containsAnyOf ("ABCDEFabcdefx"))
            return juce::Colour ((juce::uint32) text.getHexValue32());

        // Parsed as 64 bits because an opaque colour such as 4278190080 exceeds the signed 32-bit
        // range; the cast then keeps the low 32 bits.
        return juce::Colour ((juce::uint32) text.getLargeIntValue());
    }

    // A negative integer works too: -16777216 has the low 32 bits 0xff000000, which is opaque
    // black.
    if (v.isInt() || v.isInt64())
        return juce::Colour ((juce::uint32) (juce::int64) v);

    return std::nullopt;
}

/** A colour as stored text: its eight hex digits, with "0x" in front when they are all
    decimal digits, since the reader takes a text without hex letters as a decimal number.
*/
juce::String colourToStoredText (juce::Colour c)
{
    const auto text = c.toString();
    // The colour 0x80112233 prints as "80112233", which readStoredColour() would take for a
    // decimal number. The "x" in "0x80112233" is enough to select the hexadecimal reading.
    return text.containsAnyOf ("ABCDEFabcdef") ? text : "0x" + text;
}
} // namespace

//==============================================================================
juce::var FloatingTileContent::ColourHolder::storeToObject() const
{
    juce::var object (new juce::DynamicObject());

    // The comparison with the default is made on the stored text, so current and default colour
    // must be formatted by the same helper.
    for (int i = 0; i < numColourIds; ++i)
        storeProperty (object, i, colourToStoredText (colours[i]), colourToStoredText (defaultColours[i]));

    return object;
}

void FloatingTileContent::ColourHolder::restoreFromObject (const juce::var& object)
{
    for (int i = 0; i < numColourIds; ++i)
        if (const auto colour = readStoredColour (getPropertyWithDefault (object, i)))
            colours[i] = *colour;
}

juce::var FloatingTileContent::ColourHolder::getDefaultValue (int index) const
{
    // Gives the same text form that readStoredColour() parses, so a default passed through
    // restoreFromObject() comes back as the same colour.
    return colourToStoredText (getDefaultColour (index));
}

juce::Identifier FloatingTileContent::ColourHolder::getDefaultPropertyId (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numColourIds) ? colourIds[index] : juce::Identifier();
}

juce::Colour FloatingTileContent::ColourHolder::getColour (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) numColourIds) ? colours[index] : juce::Colour();
}

juce::Colour FloatingTileContent::ColourHolder::getDefaultColour (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) numColourIds) ? defaultColours[index] : juce::Colour();
}

void FloatingTileContent::ColourHolder::setColour (int index, juce::Colour newColour) noexcept
{
    if (juce::isPositiveAndBelow (index, (int) numColourIds))
        colours[index] = newColour;
}

void FloatingTileContent::ColourHolder::setDefaultColour (int index, juce::Colour newColour) noexcept
{
    if (juce::isPositiveAndBelow (index, (int) numColourIds))
        defaultColours[index] = newColour;
}

//==============================================================================
FloatingTileContent::FloatingTileContent (FloatingTile* parentTile)
    : parent (parentTile)
{
    // Panels draw their third item colour as a faint white unless they choose otherwise.
    colourData.setDefaultColour (itemColour3, juce::Colours::white.withAlpha (0.6f));
    // The current colour has to match the new default, otherwise an untouched panel would write
    // itemColour3 into its colour data.
    colourData.setColour (itemColour3, juce::Colours::white.withAlpha (0.6f));
}

FloatingTileContent::~FloatingTileContent() = default;

juce::var FloatingTileContent::storeToObject() const
{
    juce::var object (new juce::DynamicObject());

    storeProperty (object, Type, getPanelTypeId().toString(), {});
    storeProperty (object, Title, title, juce::String());
    storeProperty (object, StyleData, styleData, {});
    storeProperty (object, Font, fontName, {});
    // Compared with an undefined value and not with the 14.0 of getDefaultValue(), so a size of 14
    // still counts as different.
    storeProperty (object, FontSize, (double) fontSize, {});

    // Layout data belongs to the tile; a panel whose tile is gone is stored without it.
    if (auto* tile = getParentTile())
        storeProperty (object, LayoutData, tile->getLayoutData().storeToObject(), {});

    storeProperty (object, ColourData, colourData.storeToObject(), {});
    return object;
}

void FloatingTileContent::restoreFromObject (const juce::var& object)
{
    // The custom title takes no part in storing or restoring, so it keeps its value here.
    title = getPropertyWithDefault (object, Title).toString();
    styleData = getPropertyWithDefault (object, StyleData);
    fontName = getPropertyWithDefault (object, Font).toString();
    fontSize = toFloat (getPropertyWithDefault (object, FontSize));
    colourData.restoreFromObject (getPropertyWithDefault (object, ColourData));

    if (auto* tile = getParentTile())
        tile->getLayoutData().restoreFromObject (getPropertyWithDefault (object, LayoutData));
}

juce::var FloatingTileContent::getDefaultValue (int index) const
{
    switch (index)
    {
        case Type:       return {};
        case Title:      return juce::String();
        // A var shares its DynamicObject by reference, so a new one is made for each call to keep
        // panels from editing a common default.
        case StyleData:  return juce::var (new juce::DynamicObject());
        // Describes the current colours, not the defaults: with no "ColourData" at all, falling
        // back to this leaves the colours unchanged. A "ColourData" object that merely lacks one
        // colour resets that colour to its default.
        case ColourData: return colourData.storeToObject();
        case LayoutData: return {};
        case Font:       return "Oxygen Bold";
        case FontSize:   return 14.0;
        default:         return {};
    }
}

juce::Identifier FloatingTileContent::getDefaultPropertyId (int index) const
{
    // Covers the base range only; a subclass answers for its own indexes and passes the rest down
    // here.
    return juce::isPositiveAndBelow (index, (int) numBasePanelProperties) ? basePropertyIds[index]
                                                                           : juce::Identifier();
}

//==============================================================================
FloatingTile* FloatingTileContent::getParentTile() const noexcept
{
    return parent.getComponent();
}

MainController* FloatingTileContent::getMainController() const noexcept
{
    if (auto* tile = getParentTile())
        return tile->getMainController();

    return nullptr;
}

juce::Rectangle<int> FloatingTileContent::getParentContentBounds() const
{
    if (auto* tile = getParentTile())
        return tile->getContentBounds();

    return {};
}

void FloatingTileContent::setCustomTitle (const juce::String& newCustomTitle)
{
    customTitle = newCustomTitle;

    auto* tile = getParentTile();

    if (tile != nullptr)
        tile->repaint();

    if (auto* c = asComponent())
        c->repaint();

    if (tile != nullptr)
        if (auto* container = tile->getParentContainer())
            if (auto* containerComponent = container->asComponent())
            {
                // Called directly because the container's size has not changed, so JUCE would not
                // call it by itself.
                containerComponent->resized();
                containerComponent->repaint();
            }
}

juce::String FloatingTileContent::getBestTitle() const
{
    if (customTitle.isNotEmpty())
        return customTitle;

    if (title.isNotEmpty())
        return title;

    // The type name defaults to the type id, so the container step below is reached only when a
    // panel type reports an empty name.
    if (const auto typeName = getPanelTypeName(); typeName.isNotEmpty())
        return typeName;

    // Recursive: a container whose first child is another untitled container takes its title from
    // further down the chain of first children.
    if (auto* container = dynamic_cast<const FloatingTileContainer*> (this))
        if (container->getNumComponents() > 0)
            if (auto* firstPanel = container->getComponent (0)->getContent())
                return firstPanel->getBestTitle();

    return {};
}

int FloatingTileContent::getFixedSizeForOrientation() const
{
    if (auto* tile = getParentTile())
    {
        // A panel with fixed width 40 and fixed height 20 reports 40 under a Vertical parent, 20
        // under a Horizontal one and 0 under other parents.
        switch (tile->getParentType())
        {
            case FloatingTile::Vertical:    return getFixedWidth();
            case FloatingTile::Horizontal:  return getFixedHeight();
            default:                        break;
        }
    }

    return 0;
}

juce::Font FloatingTileContent::getFont() const
{
    // The name stays empty until restoreFromObject() sets it. Without a main controller even a
    // named font ends at the fallback, which ignores fontSize.
    if (fontName.isNotEmpty())
        if (auto* mc = getMainController())
            return mc->createFontByName (fontName, fontSize);

    return LatoFonts::getBold (14.0f);
}

void FloatingTileContent::setDefaultPanelColour (int index, juce::Colour newColour) noexcept
{
    // Setting both keeps the colour equal to its default, so it is left out of the stored colour
    // data.
    colourData.setDefaultColour (index, newColour);
    colourData.setColour (index, newColour);
}

} // namespace orvo
