#pragma once

#include "engine/foundation/notification/AsyncCallTarget.h"
#include "engine/foundation/ui/PathFactory.h"
#include "engine/foundation/ui/ScrollbarFader.h"
#include "engine/markdown/MarkdownContentProcessor.h"
#include "engine/markdown/MarkdownRenderer.h"
#include "engine/markdown/ViewportWithScrollCallback.h"

namespace orvo
{

/** The documentation viewer: one page of a holder's documentation rendered in a scrolling
    viewport, with browser-like back and forward, element selection and copying, zoom, and
    a context menu for the page's links. Hosts fill in the editing operations.

    The table of contents on the left opens the page of a clicked item and follows the page
    and the headline shown; the top bar holds the navigation, display-mode and editing
    buttons and a search field whose popup lists the matching pages and steps through the
    matches in the page shown. Message thread only.
*/
class MarkdownPreview  : public juce::Component,
                         public MarkdownContentProcessor
{
public:
    enum ButtonFlags
    {
        navigationButtons = 0x02,
        searchField = 0x04,
        editButtons = 0x08,
        nightModeButton = 0x10,
        tableOfContents = 0x40,
        topBar = 0x80
    };

    enum ContextMenuIds
    {
        editPage = 1000,
        createMarkdownLink = 1001,
        copyLink = 1002,
        showFile = 1003,
        debugContent = 1004
    };

    /** The table of contents: the database's items as a tree; a click opens the item's
        page, and the tree opens and selects the page and headline shown.
    */
    class MarkdownDatabaseTreeview  : public juce::Component,
                                      public MarkdownDatabaseHolder::DatabaseListener
    {
    public:
        class Item  : public juce::TreeViewItem,
                      public juce::KeyListener
        {
        public:
            Item (const MarkdownDataBase::Item& item, MarkdownPreview& preview);
            ~Item() override;

            bool mightContainSubItems() override;
            juce::String getUniqueName() const override;
            void itemOpennessChanged (bool isNowOpen) override;
            int getItemWidth() const override;
            int getItemHeight() const override                  { return 26; }
            bool canBeSelected() const override                 { return true; }
            void paintItem (juce::Graphics& g, int width, int height) override;
            void itemClicked (const juce::MouseEvent& e) override;
            bool keyPressed (const juce::KeyPress& key, juce::Component*) override;

            /** Opens the branches down to the item of the link; closes those without it. */
            bool searchAndOpen (const MarkdownLink& link);

            /** The created item of the link, depth first. */
            Item* findItem (const MarkdownLink& link);

            void showPage();

            const MarkdownDataBase::Item& getItem() const noexcept  { return item; }

        private:
            MarkdownDataBase::Item item;
            MarkdownPreview& preview;
        };

        explicit MarkdownDatabaseTreeview (MarkdownPreview& p);
        ~MarkdownDatabaseTreeview() override;

        void databaseWasRebuilt() override;
        void paint (juce::Graphics& g) override;
        void resized() override;

        void setBackgroundColour (juce::Colour c);
        int getPreferredWidth() const;

        /** Opens and selects the item of the link; before the first rebuild it is kept and
            selected after it.
        */
        void scrollToLink (const MarkdownLink& link);

        /** Selects the item of the shown page with this anchor, when there is one. */
        void selectAnchor (const juce::String& anchor);

        juce::TreeView& getTree() noexcept                      { return tree; }
        Item* getRootItem() const noexcept                      { return rootItem.get(); }

        int fixedWidth = -1;

    private:
        void postRebuild();
        void rebuild();

        juce::Colour backgroundColour { 0xff222222 };
        juce::TreeView tree;
        std::unique_ptr<Item> rootItem;
        MarkdownPreview& parent;
        MarkdownLink pendingLink;
        ScrollbarFader fader;
        AsyncCallTarget<MarkdownDatabaseTreeview> rebuildCallTarget { *this };

        JUCE_DECLARE_WEAK_REFERENCEABLE (MarkdownDatabaseTreeview)
    };

    /** The bar above the page: table of contents, rebuild, back and forward, colour mode,
        drag or select mode, editing, and a field in which a text starting with "/" opens
        that page.
    */
    class Topbar  : public juce::Component,
                    private juce::Button::Listener,
                    private juce::Label::Listener,
                    private juce::KeyListener,
                    private juce::TextEditor::Listener,
                    public MarkdownDatabaseHolder::DatabaseListener
    {
    public:
        /** The pages matching the search text, heaviest first (at most 50), and the
            matches in the page shown, stepped through with its two buttons.
        */
        class SearchResults  : public juce::Component,
                               public juce::Timer,
                               private juce::Button::Listener
        {
        public:
            /** One page: its title tag and its description, rendered. */
            class ItemComponent  : public juce::Component
            {
            public:
                ItemComponent (const MarkdownDataBase::Item& item, const MarkdownStyleData& style);

                int calculateHeight (int width);
                void paint (juce::Graphics& g) override;
                void mouseEnter (const juce::MouseEvent&) override;
                void mouseExit (const juce::MouseEvent&) override;
                void mouseDown (const juce::MouseEvent& e) override;
                void mouseUp (const juce::MouseEvent& e) override;

                /** Opens the item's page and closes the popup. */
                void gotoLink();

                const MarkdownDataBase::Item& getItem() const noexcept  { return item; }
                bool hover = false, down = false;

            private:
                juce::Rectangle<float> tagArea;
                MarkdownRenderer renderer;
                int cachedHeight = 0;
                MarkdownDataBase::Item item;

                JUCE_DECLARE_WEAK_REFERENCEABLE (ItemComponent)
            };

            static constexpr int maximumItems = 50;
            static constexpr int maximumHeight = 350;
            static constexpr int rowHeight = 32;

            explicit SearchResults (Topbar& bar);

            void timerCallback() override;
            void resized() override;
            void paint (juce::Graphics& g) override;

            void selectNextItem (bool next);
            void gotoSelection();
            juce::String getLabelText() const;

            juce::String searchString;
            int currentIndex = -1, itemIndex = 0;
            juce::ShapeButton nextButton, prevButton;
            juce::Label textSearchLabel;

            const juce::Array<ItemComponent*>& getItems() const noexcept  { return items; }
            const juce::Array<juce::Rectangle<float>>& getTextSearchResults() const noexcept { return textSearchResults; }

        private:
            void buttonClicked (juce::Button* b) override;
            void rebuildItems();

            juce::Array<ItemComponent*> items;
            juce::OwnedArray<ItemComponent> exactMatches;
            juce::Viewport viewport;
            juce::Component content;
            juce::DropShadower shadower { juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 10, {}) };
            juce::Array<juce::Rectangle<float>> textSearchResults;
            juce::WeakReference<ItemComponent> currentSelection;
            Topbar& parent;
        };

        /** Opens the search popup under the field, unless one is open. */
        void showPopup();

        explicit Topbar (MarkdownPreview& p);
        ~Topbar() override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
        void databaseWasRebuilt() override;

        /** The icon of a button's name; unknown names give an empty path. */
        static juce::Path createIcon (const juce::String& name);

        /** The bar's icons by name, in their link form; names that are no icon id of the bar
            (such as "TOC") give an empty path.
        */
        class TopbarPaths  : public PathFactory
        {
        public:
            juce::String getId() const override   { return "Markdown Preview"; }
            juce::Path createPath (const juce::String& name) override;
        };

        /** A shape button that shows a second icon while its toggle state is off, however the
            state was changed.
        */
        class ToggleIconButton  : public juce::ShapeButton
        {
        public:
            using juce::ShapeButton::ShapeButton;

            void setIcons (const juce::Path& onIcon, const juce::Path& offIcon);

        protected:
            void buttonStateChanged() override;

        private:
            juce::Path iconWhenOn, iconWhenOff;
        };

        juce::ShapeButton tocButton, homeButton, backButton, forwardButton;
        ToggleIconButton lightSchemeButton, selectButton;
        juce::ShapeButton refreshButton;
        ToggleIconButton editButton;
        juce::Label searchBar;

    private:
        void buttonClicked (juce::Button* b) override;
        void labelTextChanged (juce::Label* l) override;
        void editorShown (juce::Label*, juce::TextEditor& editor) override;
        void editorHidden (juce::Label*, juce::TextEditor& editor) override;
        bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
        void openAddress (const juce::String& text);
        void textEditorTextChanged (juce::TextEditor& editor) override;
        void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;

        MarkdownPreview& parent;
        TopbarPaths factory;
        juce::Path searchPath;

        // The rebuild thread calls back through it: no weak reference of a component is made
        // off the message thread.
        AsyncCallTarget<Topbar> rebuildCallTarget { *this };

        JUCE_DECLARE_WEAK_REFERENCEABLE (Topbar)
    };

    /** Reports its visible area to the renderer. */
    class CustomViewport  : public ViewportWithScrollCallback
    {
    public:
        explicit CustomViewport (MarkdownPreview& p);
        void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

    private:
        MarkdownPreview& preview;
        ScrollbarFader fader;
    };

    /** The page inside the viewport: paints what is visible, shows parse errors, follows
        links, selects elements in select mode and zooms.
    */
    class InternalComponent  : public juce::Component,
                               public MarkdownRenderer::Listener,
                               public juce::SettableTooltipClient
    {
    public:
        explicit InternalComponent (MarkdownPreview& p);
        ~InternalComponent() override;

        void setNewText (const juce::String& markdownText, const MarkdownLink& link, bool scrollToTop);

        void markdownWasParsed (const juce::Result& r) override;
        void scrollToAnchor (float y) override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
        void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;

        /** Clamped to 0.5 to 3; the source line at the top of the view stays there. */
        void setZoomFactor (float newFactor);
        float getZoomFactor() const noexcept                    { return zoomFactor; }

        /** The preview's link with the anchor of the headline above the height. */
        MarkdownLink getLinkForY (int y) const;

        const juce::String& getErrorMessage() const noexcept    { return errorMessage; }

        MarkdownStyleData styleData;
        juce::Rectangle<float> highlightRect;
        bool selectMode = false;

    private:
        MarkdownPreview& parent;
        MarkdownRenderer& renderer;
        juce::String errorMessage;
        juce::Rectangle<int> selection;
        float zoomFactor = 1.0f;
    };

    /** Adds itself to the holder once built. */
    explicit MarkdownPreview (MarkdownDatabaseHolder& holder);
    ~MarkdownPreview() override;

    /** Shows the text; the link does not change what is shown. */
    void setNewText (const juce::String& markdownText, const MarkdownLink& link, bool scrollToTop = true);

    virtual void editCurrentPage (const MarkdownLink&, bool /*showSource*/) {}
    virtual void rebuildDatabase() {}

    /** Called on the message thread after a rebuild of a holder that had nothing in it yet. */
    virtual void afterDatabaseRebuild() {}
    virtual void enableEditing (bool) {}

    void databaseWasRebuilt() override;
    void resolversUpdated() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** Adds the link items ("Copy link" and, when editing, the editing tools) to a menu. */
    void addContextMenuItems (juce::PopupMenu& m) const;

    /** Does what a chosen item of the context menu asks for the link; other results do
        nothing.
    */
    void handleContextMenuResult (int result, const MarkdownLink& link);

    MarkdownRenderer& getRenderer() noexcept                    { return renderer; }
    InternalComponent& getContent() noexcept                    { return internalComponent; }
    CustomViewport& getViewport() noexcept                      { return viewport; }
    MarkdownDatabaseTreeview& getToc() noexcept                 { return toc; }
    Topbar::SearchResults* getSearchResults() const noexcept    { return currentSearchResults.get(); }
    void closeSearchResults()                                   { currentSearchResults.reset(); }
    Topbar& getTopbar() noexcept                                { return topbar; }
    juce::File getRootDirectory() const                         { return rootDirectory; }

    bool editingEnabled = false;
    juce::uint8 buttonsToShow = 255;

    static constexpr int topBarHeight = 46;
    static constexpr int maximumContentWidth = 800;

protected:
    struct AddedByDerivedClass {};

    /** For a derived class with parts of its own: a rebuild on another thread calls the
        processor as soon as it is added, so the derived constructor adds it (and sets the first
        text) once everything is built.
    */
    MarkdownPreview (MarkdownDatabaseHolder& holder, AddedByDerivedClass);

private:
    void showContextMenu (const MarkdownLink& link, juce::PopupMenu m, int numOwnItems);

    // A rebuild on another thread calls this preview back through it: no weak reference of a
    // component is made off the message thread.
    AsyncCallTarget<MarkdownPreview> rebuildCallTarget { *this };
    juce::LookAndFeel_V3 laf;
    MarkdownRenderer::LayoutCache layoutCache;
    MarkdownRenderer renderer;
    MarkdownDatabaseTreeview toc;
    CustomViewport viewport;
    InternalComponent internalComponent;
    Topbar topbar;
    juce::File rootDirectory;
    std::unique_ptr<Topbar::SearchResults> currentSearchResults;

    friend class InternalComponent;
    friend class MarkdownDatabaseTreeview;
    friend class Topbar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkdownPreview)
};

} // namespace orvo
