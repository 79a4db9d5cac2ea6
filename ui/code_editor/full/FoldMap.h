#pragma once

#include "ui/code_editor/editor/TooltipWithArea.h"
#include "ui/code_editor/document/TextDocument.h"

namespace mcl
{

/** The outline panel beside the code editor: the document's fold ranges as a tree of titled
    rows that marks the caret's and the visible rows, folds on a click and moves the caret to a
    row's range on a double click or with the arrow keys.
*/
class FoldMap  : public juce::Component,
                 public FoldableLineRange::Listener,
                 public Selection::Listener
{
public:
    class Item  : public juce::Component,
                  public TooltipWithArea::Client
    {
    public:
        Item (FoldMap& m, FoldableLineRange::WeakPtr r, int depth);

        void setSelected (bool shouldBeSelected, bool grabFocus);
        void updateHeight();

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void resized() override;
        void paint (juce::Graphics& g) override;
        TooltipWithArea::Data getTooltip (juce::Point<float> position) override;

        bool folded = false, containsCaret = false, fullyVisible = false, partlyVisible = false;
        juce::String text;
        int type = 0;
        FoldableLineRange::WeakPtr range;
        juce::OwnedArray<Item> children;
        bool selected = false;
        int preferredWidth = 0;

    private:
        juce::Font getItemFont() const;

        FoldMap& map;
        int depth = 0;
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
    void rangesRebuilt (FoldableLineRange::WeakPtr) override    { rebuild(); }
    void selectionChanged() override;
    void displayedRowsChanged (juce::Range<int> rows) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    const juce::OwnedArray<Item>& getItems() const noexcept { return items; }

    TextDocument& document;

private:
    void forEachItem (const std::function<void (Item&)>& f);

    juce::Viewport viewport;
    juce::Component content;
    juce::OwnedArray<Item> items;
    juce::Range<int> displayedLines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FoldMap)
};

} // namespace mcl
