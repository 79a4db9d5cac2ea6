#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"
#include "ui/floating_tiles/PanelTypeRegistry.h"

#include <functional>
#include <memory>

namespace orvo
{

class FloatingTileContainer;
class FloatingTilePopup;
class MainController;

namespace dummy
{
    /** An empty base with only a virtual destructor, where a profiler can hook in. */
    struct DummyProfiledComponent
    {
        virtual ~DummyProfiledComponent() = default;
    };
}

/** Names of a tile's layout settings, the keys of its "LayoutData" object. */
namespace LayoutDataIds
{
    static const juce::Identifier ID ("ID");
    static const juce::Identifier Size ("Size");
    static const juce::Identifier Folded ("Folded");
    static const juce::Identifier Visible ("Visible");
    static const juce::Identifier ForceFoldButton ("ForceFoldButton");
    static const juce::Identifier ForceShowTitle ("ForceShowTitle");
    static const juce::Identifier MinSize ("MinSize");
    static const juce::Identifier FocusKeyPress ("FocusKeyPress");
    static const juce::Identifier FoldKeyPress ("FoldKeyPress");
}

//==============================================================================
/** The component that hosts exactly one panel.

    Containers are panels too, so a whole interface is a tree of tiles whose root has no parent
    container. A tile carries the layout settings of its place in the tree, draws a title bar,
    shows a close and a fold button where they apply, dispatches keyboard shortcuts for the
    whole tree (at the root) and shows popups. A tile is written as its panel's JSON object,
    which carries the tile's "LayoutData"; containers write their children in "Content".
*/
class FloatingTile  : public juce::Component,
                      public dummy::DummyProfiledComponent
{
public:
    /** The parent type of a tile: where it sits and so along which axis it is laid out. */
    enum ParentType
    {
        Root = 0,
        Vertical,    ///< in a VerticalTile: siblings side by side, the axis is the width
        Horizontal,  ///< in a HorizontalTile: siblings stacked, the axis is the height
        Tabbed,
        OtherContainer
    };

    static constexpr int titleBarHeight = 18;
    static constexpr int foldedSize = 16;

    /** The most tiles one layout value may expand to. A value (unlike JSON text) can list one
        object in several places or contain itself; data that would build more tiles than this,
        or that contains itself, is refused and the tile stays empty.
    */
    static constexpr int maxTilesFromData = 4096;

    //==============================================================================
    /** The tile's layout settings; the JSON object it holds is their authoritative store and
        is shared with the layout JSON it was restored from.
    */
    class LayoutData  : public ObjectWithDefaultProperties
    {
    public:
        enum Index
        {
            ID = 0,
            Size,
            Folded,
            Visible,
            ForceFoldButton,
            ForceShowTitle,
            MinSize,
            FocusKeyPress,
            FoldKeyPress,
            numLayoutProperties
        };

        LayoutData();

        /** The layout object itself, not a copy. */
        juce::var storeToObject() const override               { return layoutObject; }

        /** Shares the value's object from now on; nothing is copied or reset. */
        void restoreFromObject (const juce::var& object) override;

        juce::var getDefaultValue (int index) const override;
        int getNumDefaultProperties() const override           { return numLayoutProperties; }
        juce::Identifier getDefaultPropertyId (int index) const override;

        /** A new object holding all nine keys at their defaults. */
        void reset();

        bool isAbsolute() const                                { return getCurrentSize() > 0.0; }
        bool isFolded() const                                  { return getFoldState() > 0; }
        bool canBeFolded() const                               { return getFoldState() >= 0; }
        int getFoldState() const;
        void setFolded (int newFoldState);

        double getCurrentSize() const;
        void setCurrentSize (double newSize);

        bool isVisible() const;
        void setVisible (bool shouldBeVisible);

        bool getForceFoldButton() const;
        void setForceFoldButton (bool shouldForce);

        int getForceShowTitle() const;
        void setForceShowTitle (int newState);

        int getMinSize() const;
        void setMinSize (int newMinSize);

        juce::String getFocusKeyPress() const;
        juce::String getFoldKeyPress() const;

        /** The "ID" text as an identifier, "anonymous" when empty. */
        juce::Identifier getID() const;
        void setID (const juce::String& newId);

        /** Reads any key with its default. */
        juce::var getProperty (int index) const                { return getPropertyWithDefault (layoutObject, index); }

        /** Writes any key (always written); a layout that holds no object gets a fresh one
            with the defaults first.
        */
        void setProperty (int index, const juce::var& newValue);

    private:
        void updateCache();

        int folded = 0;
        double size = -0.5;
        int minSize = -1;
        bool visible = true;
        bool forceFoldButton = false;
        int forceShowTitle = 0;
        juce::String id { "anonymous" };
        juce::var layoutObject;

        JUCE_LEAK_DETECTOR (LayoutData)
    };

    //==============================================================================
    /** The tile's close button: closing removes an empty tile, else empties it. */
    class CloseButton  : public juce::ShapeButton,
                         public juce::Button::Listener
    {
    public:
        CloseButton();

        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void buttonClicked (juce::Button* b) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloseButton)
    };

    /** The tile's fold button: folds or unfolds the nearest tile. */
    class FoldButton  : public juce::ShapeButton,
                        public juce::Button::Listener
    {
    public:
        FoldButton();

        void buttonClicked (juce::Button* b) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FoldButton)
    };

    //==============================================================================
    /** Collects, depth first, the panels of one kind below a tile (the start tile's own panel
        excluded), once, at construction.
    */
    template <typename PanelType>
    class Iterator
    {
    public:
        explicit Iterator (FloatingTile* startTile)
        {
            if (startTile != nullptr)
                startTile->forEachPanel ([this, startTile] (FloatingTileContent* panel)
                {
                    if (panel->getParentTile() != startTile)
                        if (auto* typed = dynamic_cast<PanelType*> (panel))
                            panels.add (typed);

                    return false;
                });
        }

        int getNumPanels() const noexcept                       { return panels.size(); }
        PanelType* getPanel (int index) const                   { return panels[index]; }

        PanelType* const* begin() const noexcept                { return panels.begin(); }
        PanelType* const* end() const noexcept                  { return panels.end(); }

    private:
        juce::Array<PanelType*> panels;
    };

    //==============================================================================
    /** Builds the panel from the data (void: an empty panel). The parent is null for a root. */
    FloatingTile (MainController* mainController, FloatingTileContainer* parentContainer,
                  const juce::var& data = {});
    ~FloatingTile() override;

    /** Builds the panel from JSON: an unknown type gives a "Spacer", a missing one "Empty". */
    void setContent (const juce::var& data);

    /** Replaces the panel by a new one of the type (an unknown id gives a "Spacer"). */
    void setNewContent (const juce::Identifier& newContentType);

    /** setNewContent() with a panel class's own type id. */
    template <typename PanelType>
    void setContentType()                                       { setNewContent (PanelType::getStaticPanelTypeId()); }

    FloatingTileContent* getContent() const noexcept            { return content.get(); }
    juce::Component* getContentComponent() const noexcept;

    /** True when the panel is an EmptyComponent. */
    bool isEmpty() const;

    MainController* getMainController() const noexcept          { return mainController; }

    const PanelTypeRegistry& getPanelTypeRegistry() const noexcept  { return registry; }

    /** For code that hosts panel types of its own: types appended here are found by the
        next setContent() or setNewContent() of this tile (not by its child tiles).
    */
    PanelTypeRegistry& getPanelTypeRegistry() noexcept          { return registry; }

    //==============================================================================
    int getParentType() const;
    FloatingTile* getRootFloatingTile();
    FloatingTileContainer* getParentContainer() const noexcept  { return parentContainer; }

    /** The tile that hosts the parent container, or null at the root. */
    FloatingTile* getParentTile() const;

    /** Lays out every container of the tree from the root down. */
    void refreshRootLayout();

    /** Empty when folded, below the title bar when it shows, else the local bounds. */
    juce::Rectangle<int> getContentBounds() const;

    /** Calls the function with this tile's panel, then, for a container, with the panels of
        its tiles in order; stops at the first call that returns true and returns whether one did.
    */
    bool forEachPanel (const std::function<bool (FloatingTileContent*)>& f);

    /** This tile's panel when it is a container, else the nearest container up the tree. */
    FloatingTileContainer* findNearestContainer() const;

    /** The child tile at the index of this tile's container panel, or null. */
    FloatingTile* getChildTile (int index) const;

    //==============================================================================
    LayoutData& getLayoutData() noexcept                        { return layoutData; }
    const LayoutData& getLayoutData() const noexcept            { return layoutData; }

    /** Does nothing when the tile cannot be folded. */
    void setFolded (bool shouldBeFolded);
    bool isFolded() const                                       { return layoutData.isFolded(); }
    bool canBeFolded() const                                    { return layoutData.canBeFolded(); }

    bool showTitle() const;
    bool shouldShowFoldButton() const;
    bool shouldShowCloseButton() const;

    /** Sets the fold button's arrow, turned a quarter when folded or in a HorizontalTile
        (but not both).
    */
    void refreshFoldButton();

    /** The close button's tooltip names the panel; both buttons are brought to the front. */
    void refreshButtonTooltips();

    /** Folds or unfolds the tile (or an ancestor when it is its container's only visible
        child); returns the tile that changed, or null.
    */
    static FloatingTile* toggleFold (FloatingTile* tile);

    /** Empties the tile, or removes it when it is already empty (the close button's action). */
    void closeTile();

    /** The icon of the panel's type (a container with children: its first child's). */
    juce::Path getIcon() const;

    //==============================================================================
    /** Shows, replaces or (with a null component) closes the root tile's popup and returns the
        popup shown now. The tile owns the component from here on. With wrapInViewport a
        component without a resizable corner of its own is shown in a ResizableViewport, which
        maximiseViewport opens grown to the component's size.
    */
    FloatingTilePopup* showComponentInPopup (juce::Component* newComponent, juce::Component* attachedComponent,
                                             juce::Point<int> point, bool wrapInViewport = false,
                                             bool maximiseViewport = false);

    /** Moves the current popup to the detached ones, or a detached one back to the current slot. */
    void detachPopup (FloatingTilePopup* popup);

    bool isPopupShown() const;

    FloatingTilePopup* getCurrentPopup() const noexcept         { return currentPopup.get(); }
    int getNumDetachedPopups() const noexcept                   { return detachedPopups.size(); }

    /** For buttons that open and close a popup; true when the caller should now show it. */
    bool togglePopupButton (juce::Component* button, bool& shownFlag);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Set by the close button while the mouse is over it. */
    void setDeleteHover (bool shouldHover);

private:
    friend class FloatingTilePopup;

    void addContent (std::unique_ptr<FloatingTileContent> newContent);
    void refreshMouseClickTarget();
    void applyFixedSize();
    void notifyParentContainer();
    bool isInScriptedInterface() const;
    bool isInsidePopup() const;

    MainController* mainController;
    bool deleteHover = false;
    int titleLeft = 0;
    int titleRight = 0;
    LayoutData layoutData;
    std::unique_ptr<CloseButton> closeButton;
    std::unique_ptr<FoldButton> foldButton;
    std::unique_ptr<FloatingTileContent> content;
    juce::OwnedArray<FloatingTilePopup> detachedPopups;
    std::unique_ptr<FloatingTilePopup> currentPopup;
    PanelTypeRegistry registry;
    FloatingTileContainer* parentContainer;

    juce::Component::SafePointer<juce::Component> popupButton;
    bool* popupButtonFlag = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingTile)
};

} // namespace orvo
