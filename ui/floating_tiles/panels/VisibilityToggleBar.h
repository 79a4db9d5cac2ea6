#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"

namespace orvo
{

class FloatingTileContainer;

/** The panel type "VisibilityToggleBar": a strip of icon buttons, one per sibling tile of
    its container (or per tile named in "IconIds" by its layout "ID"), that show or hide those
    tiles.

    The named tiles are resolved at the first sibling change after the layout is complete;
    until then, and whenever a name finds no tile, the bar controls every sibling.
*/
class VisibilityToggleBar  : public FloatingTileContent,
                             public juce::Component
{
public:
    ORVO_PANEL_TYPE_ID ("VisibilityToggleBar")

    enum SpecialPanelIds
    {
        Alignment = numBasePanelProperties,
        IconIds,
        numSpecialPanelIds
    };

    static constexpr int centredAlignment = 36;
    static constexpr int maxIconSize = 40;
    static constexpr int iconGap = 5;

    /** One button: the controlled tile's icon, toggling the tile's "Visible" flag. */
    class Icon  : public juce::Button::Listener,
                  public juce::Component
    {
    public:
        explicit Icon (FloatingTile* controlledTile);
        ~Icon() override;

        void refreshColour();
        void buttonClicked (juce::Button*) override;
        void resized() override;

        FloatingTile* getControlledTile() const noexcept     { return tile.getComponent(); }
        juce::ShapeButton& getButton() noexcept              { return *button; }
        bool isOn() const noexcept                           { return on; }

    private:
        bool on = true;
        juce::Colour offColours[3];
        juce::Colour onColours[3];
        std::unique_ptr<juce::ShapeButton> button;
        juce::Component::SafePointer<FloatingTile> tile;
    };

    explicit VisibilityToggleBar (FloatingTile* parentTile);
    ~VisibilityToggleBar() override;

    bool showTitleByDefault() const override                   { return false; }
    int getFixedWidth() const override                         { return 32; }
    int getFixedHeight() const override                        { return 26; }

    juce::var storeToObject() const override;
    void restoreFromObject (const juce::var& object) override;
    void siblingsChanged() override;

    int getNumDefaultProperties() const override               { return numSpecialPanelIds; }
    juce::Identifier getDefaultPropertyId (int index) const override;
    juce::var getDefaultValue (int index) const override;

    void refreshButtons();
    void addIcon (FloatingTile* tile);

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumIcons() const noexcept                           { return icons.size(); }
    Icon* getIcon (int index) const                            { return icons[index]; }

private:
    FloatingTileContainer* getControlledContainer() const;

    juce::StringArray pendingIconIds;
    int alignment = centredAlignment;
    juce::Component::SafePointer<juce::Component> controlledContainer;
    juce::Array<juce::Component::SafePointer<FloatingTile>> controlledTiles;
    juce::OwnedArray<Icon> icons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VisibilityToggleBar)
};

} // namespace orvo
