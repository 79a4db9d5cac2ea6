#pragma once

#include "ui/code_editor/editor/TooltipWithArea.h"
#include "ui/code_editor/document/TextDocument.h"

namespace mcl
{

/** The outline panel beside the code editor: the document's fold ranges as a tree of titled
    rows that marks the caret's and the visible rows, folds on a click and moves the caret to a
    row's range on a double click or with the arrow keys.

    Ranges nest as deeply as the text's brackets, so the tree is kept flat: the map owns every
    row in one list in outline order, and one content component paints the rows that are shown,
    each indented by its depth. Building, laying out, painting and deleting never recurse.
*/
class FoldMap  : public juce::Component,
                 public FoldableLineRange::Listener,
                 public Selection::Listener
{
public:
    /** One row of the outline: a listed fold range and its place in the tree. */
    struct Item
    {
        bool folded = false, containsCaret = false, fullyVisible = false, partlyVisible = false;
        juce::String text;
        int type = 0;
        FoldableLineRange::WeakPtr range;

        /** The listed child rows, owned by the map. */
        juce::Array<Item*> children;
        Item* parent = nullptr;
        bool selected = false;
        int preferredWidth = 0;
        int depth = 0;

        /** The row's place among the shown rows, or -1 inside a folded row. */
        int shownRow = -1;

        JUCE_LEAK_DETECTOR (Item)
    };

    explicit FoldMap (TextDocument& d);
    ~FoldMap() override;

    void rebuild();
    int getPreferredWidth() const;

    /** 0 hidden (control flow, comments), 1 class or struct, 2 namespace, 3 enum, 4 other; the
        title loses its keyword.
    */
    static int getItemType (juce::String& title);

    void foldStateChanged (FoldableLineRange::WeakPtr) override { rebuild(); }

    /** The holder reports the fold states of new ranges right after it took them, and the map
        rebuilds then: building it for both reports cost the full editor a tenth of opening a file.
    */
    void rangesRebuilt (FoldableLineRange::WeakPtr) override    {}
    void selectionChanged() override;
    void displayedRowsChanged (juce::Range<int> rows) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** The top-level rows. */
    const juce::Array<Item*>& getItems() const noexcept { return items; }

    /** Every row in outline order: each top-level row followed by all its descendants. */
    const juce::OwnedArray<Item>& getAllItems() const noexcept { return allItems; }

    /** The rows not inside a folded row, top to bottom, one row height each. */
    const juce::Array<Item*>& getShownItems() const noexcept { return shownItems; }

    /** The width every row is drawn at. */
    int getRowWidth() const noexcept { return content.getWidth(); }

    /** The row's area in the fold map's coordinates, or empty when it is not shown. */
    juce::Rectangle<int> getItemBounds (const Item& item) const;

    /** Folds or unfolds a row of the outline, as a click on it does. */
    void toggleFolded (Item& item);

    /** Marks the row chosen and moves the document's caret and view to its range; with focus,
        the enclosing full editor's text editor is activated too.
    */
    void selectItem (Item& item, bool grabFocus);

    static constexpr int rowHeight = 24;

    TextDocument& document;

private:
    /** Paints the shown rows and turns clicks into folds and selections. */
    class Content  : public juce::Component,
                     public TooltipWithArea::Client
    {
    public:
        explicit Content (FoldMap& m) : map (m) {}

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseEnter (const juce::MouseEvent& e) override  { mouseMove (e); }
        void mouseExit (const juce::MouseEvent& e) override;
        TooltipWithArea::Data getTooltip (juce::Point<float> position) override;

        Item* getItemAt (int y) const;
        void repaintItem (const Item* item);

        Item* hovered = nullptr;

    private:
        void paintItem (juce::Graphics& g, const Item& item, juce::Rectangle<float> header) const;

        FoldMap& map;
    };

    void updateShownItems();
    static juce::Font getItemFont (bool bold);

    juce::Viewport viewport;
    Content content { *this };
    juce::Array<Item*> items;
    juce::OwnedArray<Item> allItems;
    juce::Array<Item*> shownItems;
    juce::Range<int> displayedLines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FoldMap)
};

} // namespace mcl
