#pragma once

#include "ui/floating_tiles/ObjectWithDefaultProperties.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

class FloatingTile;
class MainController;

/** Names of the base panel properties and panel colours, which are the keys of the layout JSON. */
namespace PanelPropertyIds
{
    static const juce::Identifier Type ("Type");
    static const juce::Identifier Title ("Title");
    static const juce::Identifier StyleData ("StyleData");
    static const juce::Identifier ColourData ("ColourData");
    static const juce::Identifier LayoutData ("LayoutData");
    static const juce::Identifier Font ("Font");
    static const juce::Identifier FontSize ("FontSize");

    static const juce::Identifier bgColour ("bgColour");
    static const juce::Identifier textColour ("textColour");
    static const juce::Identifier itemColour1 ("itemColour1");
    static const juce::Identifier itemColour2 ("itemColour2");
    static const juce::Identifier itemColour3 ("itemColour3");
}

/** Declares a panel class's type id: the one accessor that the registry and the panel's
    getPanelTypeId() share, so that a live panel always reports the id it was registered under.
*/
#define ORVO_PANEL_TYPE_ID(idText)                                                         \
    static juce::Identifier getStaticPanelTypeId()                                         \
    {                                                                                       \
        static const juce::Identifier staticPanelTypeId (idText);                           \
        return staticPanelTypeId;                                                           \
    }                                                                                       \
    juce::Identifier getPanelTypeId() const override { return getStaticPanelTypeId(); }

//==============================================================================
/** The base of every panel that can live in a floating tile.

    It holds the settings every panel shares (type, title, style data, colours, the tile's
    layout, font) as the seven first defaultable properties; a panel type appends its own
    properties after them. It is not a component itself: every concrete panel adds a JUCE
    component base of its own. The panel reaches its tile through a safe pointer and never
    owns it.
*/
class FloatingTileContent  : public ObjectWithDefaultProperties
{
public:
    /** The indexes of the base properties; subclasses continue at numBasePanelProperties. */
    enum PanelPropertyIndex
    {
        Type = 0,
        Title,
        StyleData,
        ColourData,
        LayoutData,
        Font,
        FontSize,
        numBasePanelProperties
    };

    /** The five panel colours by index. */
    enum PanelColourId
    {
        bgColour = 0,
        textColour,
        itemColour1,
        itemColour2,
        itemColour3,
        numColourIds
    };

    //==============================================================================
    /** The five panel colours with their defaults; only colours that differ from their
        defaults are written.
    */
    class ColourHolder  : public ObjectWithDefaultProperties
    {
    public:
        ColourHolder() = default;

        juce::var storeToObject() const override;

        /** Strings holding any of "ABCDEFabcdefx" read as hexadecimal, other strings as
            decimal, integers as their low 32 bits; any other kind leaves the colour as it is.
        */
        void restoreFromObject (const juce::var& object) override;

        juce::var getDefaultValue (int index) const override;
        int getNumDefaultProperties() const override              { return numColourIds; }
        juce::Identifier getDefaultPropertyId (int index) const override;

        /** Transparent black for an index above 4. */
        juce::Colour getColour (int index) const noexcept;
        juce::Colour getDefaultColour (int index) const noexcept;

        /** Both ignore an index of 5 or more. */
        void setColour (int index, juce::Colour newColour) noexcept;
        void setDefaultColour (int index, juce::Colour newColour) noexcept;

    private:
        juce::Colour colours[numColourIds];
        juce::Colour defaultColours[numColourIds];

        JUCE_LEAK_DETECTOR (ColourHolder)
    };

    //==============================================================================
    explicit FloatingTileContent (FloatingTile* parentTile);
    ~FloatingTileContent() override;

    juce::var storeToObject() const override;
    void restoreFromObject (const juce::var& object) override;

    juce::var getDefaultValue (int index) const override;
    int getNumDefaultProperties() const override                  { return numBasePanelProperties; }
    juce::Identifier getDefaultPropertyId (int index) const override;

    //==============================================================================
    /** The panel's fallback title: by default the text of its type id. */
    virtual juce::String getPanelTypeName() const                 { return getPanelTypeId().toString(); }

    /** The registered panel type id. */
    virtual juce::Identifier getPanelTypeId() const = 0;

    /** Whether the hosting tile shows a title bar when no layout setting forces it. */
    virtual bool showTitleByDefault() const                       { return true; }

    /** Sent by containers to every child panel after their child list changed. */
    virtual void siblingsChanged() {}

    /** A fixed width in a VerticalTile; 0 means not fixed. */
    virtual int getFixedWidth() const                             { return 0; }

    /** A fixed height in a HorizontalTile; 0 means not fixed. */
    virtual int getFixedHeight() const                            { return 0; }

    //==============================================================================
    /** The hosting tile, or null when it is gone. */
    FloatingTile* getParentTile() const noexcept;

    /** The main controller of the hosting tile, or null without one. */
    MainController* getMainController() const noexcept;

    /** The hosting tile's content area, empty without a tile. */
    juce::Rectangle<int> getParentContentBounds() const;

    /** The panel as a component (every concrete panel is one), or null. */
    juce::Component* asComponent() noexcept                      { return dynamic_cast<juce::Component*> (this); }
    const juce::Component* asComponent() const noexcept          { return dynamic_cast<const juce::Component*> (this); }

    //==============================================================================
    void setTitle (const juce::String& newTitle)                  { title = newTitle; }
    const juce::String& getTitle() const noexcept                 { return title; }

    /** Sets the custom title and repaints the tile and the panel; a container around the
        tile is laid out again.
    */
    void setCustomTitle (const juce::String& newCustomTitle);
    const juce::String& getCustomTitle() const noexcept           { return customTitle; }

    /** The custom title, else the title, else the type name, else the first child's best
        title of a container, else empty.
    */
    juce::String getBestTitle() const;

    /** The fixed width inside a VerticalTile, the fixed height inside a HorizontalTile,
        otherwise 0.
    */
    int getFixedSizeForOrientation() const;

    //==============================================================================
    /** The panel font: the main controller's font of the "Font" name at "FontSize", or the
        built-in Lato Bold at 14 when the name is empty.
    */
    juce::Font getFont() const;

    const juce::String& getFontName() const noexcept              { return fontName; }
    float getFontSize() const noexcept                            { return fontSize; }

    const juce::var& getStyleData() const noexcept                { return styleData; }

    //==============================================================================
    /** Ignored for an index of 5 or more. */
    void setPanelColour (int index, juce::Colour newColour) noexcept     { colourData.setColour (index, newColour); }

    /** Sets the default and the current colour; ignored for an index of 5 or more. */
    void setDefaultPanelColour (int index, juce::Colour newColour) noexcept;

    /** Transparent black for an index above 4. */
    juce::Colour getDefaultPanelColour (int index) const noexcept { return colourData.getDefaultColour (index); }
    juce::Colour getPanelColour (int index) const noexcept        { return colourData.getColour (index); }

    ColourHolder& getColourHolder() noexcept                      { return colourData; }

private:
    ColourHolder colourData;
    juce::String fontName;
    float fontSize = 14.0f;
    juce::var styleData { new juce::DynamicObject() };
    juce::Component::SafePointer<FloatingTile> parent;
    juce::String title;
    juce::String customTitle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingTileContent)
};

} // namespace orvo
