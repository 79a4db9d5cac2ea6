/*
 * Turns the document's fold ranges into a flat list of outline rows and keeps their marks current.
 * rebuild walks the ranges, titles and classifies them, and fills allItems, which owns the rows;
 * items, shownItems, the parent and child links and the hovered row only point into it.
 * updateShownItems then numbers the rows outside folded ones, and painting, hit testing and
 * tooltips work from those numbers. Fold, selection and scroll reports arrive through the listener
 * methods, while double clicks and arrow keys act on the document through selectItem.
 */
#include "ui/code_editor/full/FoldMap.h"
#include "ui/code_editor/full/FullEditor.h"

#include <limits>
#include <vector>

namespace mcl
{

namespace
{
    // The weak pointer turns null once its range is deleted. The empty range returned then
    // contains no line, so such a row can't be marked as holding the caret.
    juce::Range<int> itemLines (const FoldableLineRange::WeakPtr& r)
    {
        return r != nullptr ? r->getLineRange() : juce::Range<int>();
    }

    juce::Colour itemColour (int type)
    {
        switch (type)
        {
            case 1: return juce::Colour (0xff3b4261).brighter (0.2f);
            case 2: return juce::Colour (0xff8d7b4f).brighter (0.2f);
            case 3: return juce::Colour (0xff6c8249).brighter (0.2f);
            default: return juce::Colour (0xff76425a).brighter (0.2f);
        }
    }

}

// Rewrites the title in place while classifying it: "template <class T> struct Foo" is cut after
// the first ">" to "struct Foo", then after the keyword to "Foo", and 1 is returned.
int FoldMap::getItemType (juce::String& title)
{
    const auto trimmed = title.trim();

    for (auto* p : { "for", "if", "else", "while", "switch", "/*", "```", "---" })
        if (trimmed.startsWith (p))
            return 0;

    if (title.startsWith ("template"))
        title = title.fromFirstOccurrenceOf (">", false, false).trim();

    const std::pair<const char*, int> kinds[] = { { "class", 1 }, { "struct", 1 }, { "namespace", 2 }, { "enum", 3 } };

    for (auto& k : kinds)
    {
        if (title.startsWith (k.first))
        {
            title = title.fromFirstOccurrenceOf (k.first, false, false).trim();
            return k.second;
        }
    }

    // Each word is tried once, in this order, on what the previous one left: "static inline void
    // run()" shrinks to "inline void run()", then "void run()", then "run()".
    for (auto* w : { "static", "inline", "function", "void", "int", "float", "double" })
        if (title.startsWith (w))
            title = title.fromFirstOccurrenceOf (w, false, false).trim();

    return 4;
}

//==============================================================================
juce::Font FoldMap::getItemFont (bool bold)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, bold ? juce::Font::bold : juce::Font::plain);
}

FoldMap::Item* FoldMap::Content::getItemAt (int y) const
{
    // Integer division rounds towards zero, so a y of -5 would otherwise give row 0. Below the
    // last shown row juce::Array's index operator returns null, so callers must check the result.
    if (y < 0)
        return nullptr;

    return map.shownItems[y / rowHeight];
}

void FoldMap::Content::repaintItem (const Item* item)
{
    if (item != nullptr && item->shownRow >= 0)
        repaint (0, item->shownRow * rowHeight, getWidth(), rowHeight);
}

void FoldMap::Content::mouseDown (const juce::MouseEvent& e)
{
    // JUCE delivers both presses of a double click here before mouseDoubleClick, so the row
    // toggles twice and ends up as it was.
    if (auto* item = getItemAt (e.getPosition().y))
        map.toggleFolded (*item);
}

void FoldMap::Content::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (auto* item = getItemAt (e.getPosition().y))
        map.selectItem (*item, true);
}

void FoldMap::Content::mouseMove (const juce::MouseEvent& e)
{
    auto* now = getItemAt (e.getPosition().y);

    if (now != hovered)
    {
        repaintItem (hovered);
        hovered = now;
        repaintItem (hovered);
    }
}

void FoldMap::Content::mouseExit (const juce::MouseEvent&)
{
    repaintItem (hovered);
    hovered = nullptr;
}

void FoldMap::Content::paint (juce::Graphics& g)
{
    // Only rows touching the clip are painted. A clip from y 50 to 100 gives first = 2 and last =
    // 5, which is exclusive, so rows 2 to 4 are drawn.
    const auto clip = g.getClipBounds();
    const auto first = juce::jmax (0, clip.getY() / rowHeight);
    const auto last = juce::jmin (map.shownItems.size(), clip.getBottom() / rowHeight + 1);

    for (int i = first; i < last; ++i)
        paintItem (g, *map.shownItems.getUnchecked (i), juce::Rectangle<int> (0, i * rowHeight, getWidth(), rowHeight).toFloat());
}

void FoldMap::Content::paintItem (juce::Graphics& g, const Item& item, juce::Rectangle<float> header) const
{
    const auto s = juce::jmin (header.getWidth(), header.getHeight());
    auto f = getItemFont (item.selected);

    if (item.containsCaret)
        f = f.boldened();

    // Two layers of the same faint white make a fully visible row brighter than a partly visible
    // one. A row with only fullyVisible set gets no layer.
    if (item.partlyVisible)
    {
        g.setColour (juce::Colours::white.withAlpha (0.03f));
        g.fillRect (header);

        if (item.fullyVisible)
            g.fillRect (header);
    }

    if (&item == hovered)
    {
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.fillRect (header);
        g.drawRect (header, 1.0f);
    }

    g.setColour (itemColour (item.type));

    if (! item.children.isEmpty())
    {
        // The triangle points down for an open row, and the quarter turn makes it point right for
        // a folded one. Its unit size doesn't matter, as it is scaled into the icon area
        // afterwards.
        juce::Path p;
        p.addTriangle (0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f);

        if (item.folded)
            p.applyTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi));

        auto area = juce::Rectangle<float> (header.getX() + 5.0f, header.getY() + 5.0f, juce::jmax (s - 10.0f, 0.0f), juce::jmax (header.getHeight() - 10.0f, 0.0f));

        if (! area.isEmpty() && ! p.getBounds().isEmpty())
            p.applyTransform (p.getTransformToScaleToFit (area, true));

        g.fillPath (p);

        if (item.containsCaret)
        {
            g.setColour (juce::Colours::white.withAlpha (0.5f));
            g.strokePath (p, juce::PathStrokeType (1.0f));
        }
    }
    else
    {
        auto area = juce::Rectangle<float> (header.getX() + 7.0f, header.getY() + 7.0f, juce::jmax (s - 14.0f, 0.0f), juce::jmax (header.getHeight() - 14.0f, 0.0f));
        g.fillEllipse (area);

        if (item.containsCaret)
        {
            g.setColour (juce::Colours::white.withAlpha (0.5f));
            g.drawEllipse (area, 1.0f);
        }
    }

    g.setColour (juce::Colours::white.withAlpha (item.containsCaret ? 1.0f : 0.6f));
    g.setFont (f);
    // Capped at the room right of the icon, so the text width can't go negative: in a row 100 wide
    // with a 24 wide icon the indent stops at 76, however deep the row is.
    const auto indent = juce::jmin (header.getWidth() - s, (float) item.depth * 5.0f);
    g.drawText (item.text.trim(), juce::Rectangle<float> (header.getX() + s + indent, header.getY(), header.getWidth() - s - indent, header.getHeight()),
                juce::Justification::centredLeft, true);
}

TooltipWithArea::Data FoldMap::Content::getTooltip (juce::Point<float> position)
{
    // Rounding down first keeps -0.5 negative; a bare cast would make it 0 and hit the first row.
    auto* item = getItemAt ((int) std::floor (position.y));

    if (item == nullptr)
        return {};

    auto w = getItemFont (false).getStringWidthFloat (item->text);

    // Only a title wider than the whole row gets a tooltip. For a 260 wide title in a 200 wide row
    // 2, the position is x = -60 and y = 72, the row's lower edge.
    if (w > (float) getWidth())
        return { juce::Identifier (juce::String (item->text.hashCode64())),
                 { (float) getWidth() - w, (float) ((item->shownRow + 1) * rowHeight) }, item->text, {} };

    return {};
}

//==============================================================================
FoldMap::FoldMap (TextDocument& d)
    : document (d)
{
    document.addFoldListener (this);
    document.addSelectionListener (this);
    addAndMakeVisible (viewport);
    // The false keeps the viewport from deleting the content, which is a member of the map.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (10);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha (0.2f));
    viewport.getVerticalScrollBar().setWantsKeyboardFocus (false);
    setWantsKeyboardFocus (true);
}

FoldMap::~FoldMap()
{
    // Unregistering comes first, so no report can reach the rows while they go. The plain pointers
    // are then dropped before allItems deletes what they point to.
    document.removeFoldListener (this);
    document.removeSelectionListener (this);
    content.hovered = nullptr;
    shownItems.clear();
    items.clear();
    allItems.clear();
}

void FoldMap::rebuild()
{
    // Plain pointers are cleared before their owner here too. The new rows start unfolded and
    // unselected, so those states don't outlast a rebuild.
    content.hovered = nullptr;
    shownItems.clear();
    items.clear();
    allItems.clear();

    LanguageManager* languageManager = nullptr;

    // Outside a full editor there is no language manager, and the first line of each range is
    // classified as it stands.
    if (auto* full = findParentComponentOfClass<FullEditor>())
        languageManager = full->editor.getLanguageManager();

    // Depth first with a stack of its own, children in their order; a row of type 0 is left
    // out with all the ranges inside it.
    struct Pending
    {
        FoldableLineRange* range;
        Item* parent;
        int depth;
    };

    std::vector<Pending> stack;
    const auto& roots = document.getFoldManager().getRoots();

    // Pushed last to first, because the stack hands back the latest entry first; the rows thus
    // come out in document order.
    for (int i = roots.size(); --i >= 0;)
        stack.push_back ({ roots.getObjectPointerUnchecked (i), nullptr, 0 });

    const auto font = getItemFont (false);

    while (! stack.empty())
    {
        // Taken as a copy, since pop_back destroys the entry on the stack.
        const auto next = stack.back();
        stack.pop_back();

        auto item = std::make_unique<Item>();
        item->range = next.range;
        item->depth = next.depth;
        item->text = document.getCodeDocument().getLine (itemLines (item->range).getStart());

        if (languageManager != nullptr)
            languageManager->formatRangeTitle (item->text);

        item->type = getItemType (item->text);

        if (item->type == 0)
            continue;

        item->preferredWidth = juce::jmin (600, juce::roundToInt (font.getStringWidthFloat (item->text) + (float) next.depth * 5.0f));
        item->parent = next.parent;

        if (next.parent != nullptr)
            next.parent->children.add (item.get());
        else
            items.add (item.get());

        const auto& children = next.range->children;

        for (int i = children.size(); --i >= 0;)
            stack.push_back ({ children.getObjectPointerUnchecked (i), item.get(), next.depth + 1 });

        // Ownership moves to the list only now, but the row itself stays where it is, so the
        // pointers already given to its parent and to the stack remain valid.
        allItems.add (item.release());
    }

    // Children follow their parent in the list, so walking it backwards finishes every child
    // before its parent takes the child's width.
    for (int i = allItems.size(); --i >= 0;)
    {
        auto* item = allItems.getUnchecked (i);

        // A child 200 wide makes its parent at least 210 and its grandparent at least 220. The
        // limit of 600 applies to a row's own title, not to what it takes from children.
        for (auto* c : item->children)
            item->preferredWidth = juce::jmax (item->preferredWidth, c->preferredWidth + 10);
    }

    updateShownItems();
    content.setSize (juce::jmax (0, getWidth() - 10), allItems.size() * rowHeight);
    resized();
    // The new rows carry no marks yet, so the caret's are taken from the document again and the
    // visible ones from the last reported line range.
    selectionChanged();
    displayedRowsChanged (displayedLines);
}

// Works in one pass over the depths. With depths 0, 1, 2, 0 and the first row folded, the two
// middle rows get -1 and the last becomes shown row 1. A hidden row keeps its own folded flag,
// which counts again once the outer row opens.
void FoldMap::updateShownItems()
{
    shownItems.clearQuick();
    int hiddenBelowDepth = std::numeric_limits<int>::max();

    for (auto* item : allItems)
    {
        // The list is in outline order: a folded row's descendants follow it, deeper than it.
        if (item->depth > hiddenBelowDepth)
        {
            item->shownRow = -1;
            continue;
        }

        hiddenBelowDepth = item->folded ? item->depth : std::numeric_limits<int>::max();
        item->shownRow = shownItems.size();
        shownItems.add (item);
    }
}

juce::Rectangle<int> FoldMap::getItemBounds (const Item& item) const
{
    if (item.shownRow < 0)
        return {};

    return getLocalArea (&content, juce::Rectangle<int> (0, item.shownRow * rowHeight, content.getWidth(), rowHeight));
}

void FoldMap::toggleFolded (Item& item)
{
    item.folded = ! item.folded;
    updateShownItems();
    content.repaint();
    resized();
}

void FoldMap::selectItem (Item& item, bool grabFocus)
{
    item.selected = true;

    auto lines = itemLines (item.range);
    document.setDisplayedRows ({ lines.getStart(), juce::jmax (lines.getStart(), lines.getEnd()) });
    document.jumpToLine (lines.getStart() + 1, false);

    // The arrow keys pass false, so the focus stays on the map and the next key press arrives
    // there as well.
    if (grabFocus)
        if (auto* full = findParentComponentOfClass<FullEditor>())
            full->editor.activate();

    content.repaintItem (&item);
}

// Looking at the top-level rows is enough, as rebuild has already passed the widths of nested rows
// up to them. A widest row of 220 gives 265, and an empty map gives 10.
int FoldMap::getPreferredWidth() const
{
    int w = 0;

    for (auto* i : items)
        w = juce::jmax (w, i->preferredWidth + 35);

    return w + 10;
}

void FoldMap::selectionChanged()
{
    // With several carets no single line can be marked, so the marks stay as they were.
    if (document.getNumSelections() != 1)
        return;

    const auto line = document.getSelection (0).cursor.x;

    // Nested ranges can all contain the line, so a row and its ancestors may be marked together.
    // keyPressed relies on the deepest one standing last in the list.
    for (auto* i : allItems)
        i->containsCaret = itemLines (i->range).contains (line);

    content.repaint();
}

void FoldMap::displayedRowsChanged (juce::Range<int> v)
{
    displayedLines = v;

    for (auto* i : allItems)
    {
        auto lines = itemLines (i->range);
        const auto a = lines.getStart(), e = juce::jmax (a, lines.getEnd());
        i->fullyVisible = v.getStart() <= a && v.getEnd() >= e;
        i->partlyVisible = v.getStart() < e && a < v.getEnd() && ! (a <= v.getStart() && e >= v.getEnd());
    }

    content.repaint();
    repaint();
}

void FoldMap::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xe3212121));
}

void FoldMap::resized()
{
    repaint();
    viewport.setBounds (getLocalBounds().withTrimmedLeft (juce::jmin (10, getWidth())));
}

// Returning false lets JUCE offer the key to the parent components, which is how the full editor's
// shortcut still works while the map has the focus.
bool FoldMap::keyPressed (const juce::KeyPress& key)
{
    const bool down = key == juce::KeyPress::downKey;

    if (! down && key != juce::KeyPress::upKey)
        return false;

    // Steps through every row, including those inside folded rows.
    const auto& list = allItems;

    if (list.isEmpty())
        return false;

    if (down)
    {
        // The last row has no successor. It is tested first so that the loop below can't stop at
        // one of its marked ancestors instead.
        if (list.getLast()->containsCaret)
            return false;

        for (int i = list.size() - 1; --i >= 0;)
        {
            if (list[i]->containsCaret)
            {
                list[i]->selected = false;
                content.repaintItem (list[i]);
                selectItem (*list[i + 1], false);
                return true;
            }
        }
    }
    else
    {
        // Searching backwards finds the deepest marked row, and the one before it is chosen. When
        // only row 0 is marked nothing matches, as i + 1 never gets below 1.
        for (int i = list.size() - 1; --i >= 0;)
        {
            if (list[i + 1]->containsCaret)
            {
                list[i + 1]->selected = false;
                content.repaintItem (list[i + 1]);
                selectItem (*list[i], false);
                return true;
            }
        }
    }

    repaint();
    return false;
}

} // namespace mcl
