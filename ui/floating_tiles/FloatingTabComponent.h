#pragma once

#include "ui/data_editors/PopupLookAndFeel.h"
#include "ui/floating_tiles/FloatingTileContainer.h"

namespace orvo
{

/** Names of the tab container's own properties in the layout JSON. */
namespace TabPropertyIds
{
    static const juce::Identifier CurrentTab ("CurrentTab");
    static const juce::Identifier CycleKeyPress ("CycleKeyPress");
}

/** A container that shows each child tile as one tab, with a close button per tab, an
    "Add Column" button that appends an empty tab, a tab context menu (rename, export and
    import as JSON, close, reorder, sort) and tab cycling with the mouse side buttons.
*/
class FloatingTabComponent  : public FloatingTileContainer,
                              public juce::TabbedComponent
{
public:
    ORVO_PANEL_TYPE_ID ("Tabs")

    enum TabPropertyIndex
    {
        CurrentTab = FloatingTileContainer::numContainerProperties,
        CycleKeyPress,
        numTabProperties
    };

    /** The items of the tab context menu. */
    enum TabMenuItem
    {
        RenameTab = 1,
        ExportTab,
        ReplaceTab,
        CloseAllTabs,
        MoveToFront,
        SortTabs,
        CloseOtherTabs
    };

    static constexpr int tabBarDepth = 24;

    /** The raw modifier flags of the mouse's back and forward side buttons. */
    static constexpr int backButtonFlag = 0x80;
    static constexpr int forwardButtonFlag = 0x100;

    //==============================================================================
    /** The close button on every tab. */
    class CloseButton  : public juce::ShapeButton,
                         public juce::Button::Listener
    {
    public:
        CloseButton();
        void buttonClicked (juce::Button* b) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloseButton)
    };

    /** The tab bar's drawing. */
    class LookAndFeel  : public juce::LookAndFeel_V3
    {
    public:
        int getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth) override;
        juce::Rectangle<int> getTabButtonExtraComponentBounds (const juce::TabBarButton& button,
                                                               juce::Rectangle<int>& textArea,
                                                               juce::Component& extraComp) override;
        void drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown) override;
        void drawTabAreaBehindFrontButton (juce::TabbedButtonBar& bar, juce::Graphics& g, int w, int h) override;

        /** The closed tab outline of a rectangle. */
        static juce::Path getTabShape (juce::Rectangle<float> r);
    };

    //==============================================================================
    // The panel's title, not the component's accessibility title.
    using FloatingTileContent::getTitle;
    using FloatingTileContent::setTitle;

    explicit FloatingTabComponent (FloatingTile* parentTile);
    ~FloatingTabComponent() override;

    /** Tab containers have no type name of their own: their title comes from the tabs. */
    juce::String getPanelTypeName() const override              { return {}; }

    juce::var storeToObject() const override;
    void restoreFromObject (const juce::var& object) override;

    juce::var getDefaultValue (int index) const override;
    int getNumDefaultProperties() const override                { return numTabProperties; }
    juce::Identifier getDefaultPropertyId (int index) const override;

    juce::Rectangle<int> getContainerBounds() const override;
    void refreshLayout() override;

    /** Appends an empty tab. */
    void addTab();

    /** Selects the next tab, after the last the first. */
    void selectNextTab();

    const juce::Identifier& getCycleKeyPress() const noexcept   { return cycleKeyPress; }

    /** The mouse side buttons' action: the next (forward) or previous tab, wrapping round;
        nothing with fewer than two tabs. mouseDown() calls it for presses whose raw modifier
        flags carry a side button.
    */
    void cycleTabs (bool forward);

    //==============================================================================
    /** The context menu of a tab, with the items enabled and ticked as they apply. */
    juce::PopupMenu createTabMenu (int tabIndex);

    /** Carries out a context-menu result for a tab; any other result does nothing. */
    void performTabMenuAction (int tabIndex, int result);

    /** Removes the tab's tile, asking first unless it is empty (the tab close button's action). */
    void closeTab (int tabIndex);

    void popupMenuClickOnTab (int tabIndex, const juce::String& tabName) override;
    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

    juce::ShapeButton& getAddButton() noexcept                  { return *addButton; }

protected:
    void componentAdded (FloatingTile* newComponent) override;
    void componentRemoved (FloatingTile* deletedComponent) override;

private:
    /** Moves a tab and its tile together. */
    void moveTabAndTile (int oldIndex, int newIndex, bool animate);

    static juce::String getTabNameFor (FloatingTile* tile);

    /** Gives the shown tab's panel the focus a moment after the tab changed; owned, so that a
        pending focus dies with the tabs.
    */
    struct FocusTimer  : public juce::Timer
    {
        void timerCallback() override;
        juce::Component::SafePointer<juce::Component> target;
    };

    PopupLookAndFeel plaf;
    LookAndFeel laf;
    FocusTimer focusTimer;
    std::unique_ptr<juce::ShapeButton> addButton;
    juce::Identifier cycleKeyPress;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingTabComponent)
};

} // namespace orvo
