#include "ui/code_editor/full/FoldMap.h"
#include "ui/code_editor/full/FullEditor.h"

namespace mcl
{

namespace
{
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

    constexpr int itemHeaderHeight = 24;
}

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

    for (auto* w : { "static", "inline", "function", "void", "int", "float", "double" })
        if (title.startsWith (w))
            title = title.fromFirstOccurrenceOf (w, false, false).trim();

    return 4;
}

//==============================================================================
FoldMap::Item::Item (FoldMap& m, FoldableLineRange::WeakPtr r, int d)
    : range (r), map (m), depth (d)
{
    auto lines = itemLines (r);
    text = m.document.getCodeDocument().getLine (lines.getStart());

    if (auto* full = m.findParentComponentOfClass<FullEditor>())
        if (auto* lm = full->editor.getLanguageManager())
            lm->formatRangeTitle (text);

    type = getItemType (text);
    preferredWidth = juce::jmin (600, juce::roundToInt (getItemFont().getStringWidthFloat (text) + (float) depth * 5.0f));

    int height = itemHeaderHeight;

    if (r != nullptr)
    {
        for (auto* c : r->children)
        {
            auto child = std::make_unique<Item> (m, FoldableLineRange::WeakPtr (c), depth + 1);

            if (child->type == 0)
                continue;

            addAndMakeVisible (*child);
            preferredWidth = juce::jmax (preferredWidth, child->preferredWidth + 10);
            height += child->getHeight();
            children.add (child.release());
        }
    }

    setRepaintsOnMouseActivity (true);
    setSize (1, height);
}

juce::Font FoldMap::Item::getItemFont() const
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, selected ? juce::Font::bold : juce::Font::plain);
}

void FoldMap::Item::setSelected (bool shouldBeSelected, bool grabFocus)
{
    selected = shouldBeSelected;

    if (selected)
    {
        auto lines = itemLines (range);
        map.document.setDisplayedRows ({ lines.getStart(), juce::jmax (lines.getStart(), lines.getEnd()) });
        map.document.jumpToLine (lines.getStart() + 1, false);

        if (grabFocus)
            if (auto* full = findParentComponentOfClass<FullEditor>())
                full->editor.activate();
    }

    repaint();
}

void FoldMap::Item::updateHeight()
{
    for (Item* i = this; i != nullptr; i = dynamic_cast<Item*> (i->getParentComponent()))
    {
        int h = itemHeaderHeight;

        if (! i->folded)
            for (auto* c : i->children)
                h += c->getHeight();

        i->setSize (i->getWidth(), h);
    }

    map.resized();
}

void FoldMap::Item::mouseDown (const juce::MouseEvent&)
{
    folded = ! folded;

    for (auto* c : children)
        c->setVisible (! folded);

    updateHeight();
    resized();
}

void FoldMap::Item::mouseDoubleClick (const juce::MouseEvent&)
{
    setSelected (true, true);
}

void FoldMap::Item::resized()
{
    if (folded)
        return;

    int y = itemHeaderHeight;

    for (auto* c : children)
    {
        c->setBounds (0, y, getWidth(), c->getHeight());
        y += c->getHeight();
    }
}

void FoldMap::Item::paint (juce::Graphics& g)
{
    auto header = getLocalBounds().removeFromTop (juce::jmin (itemHeaderHeight, getHeight())).toFloat();
    const auto s = juce::jmin (header.getWidth(), header.getHeight());
    auto f = getItemFont();

    if (containsCaret)
        f = f.boldened();

    if (partlyVisible)
    {
        g.setColour (juce::Colours::white.withAlpha (0.03f));
        g.fillRect (header);

        if (fullyVisible)
            g.fillRect (header);
    }

    if (isMouseOver())
    {
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.fillRect (header);
        g.drawRect (header, 1.0f);
    }

    g.setColour (itemColour (type));

    if (! children.isEmpty())
    {
        juce::Path p;
        p.addTriangle (0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f);

        if (folded)
            p.applyTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi));

        auto area = juce::Rectangle<float> (header.getX() + 5.0f, header.getY() + 5.0f, juce::jmax (s - 10.0f, 0.0f), juce::jmax (header.getHeight() - 10.0f, 0.0f));

        if (! area.isEmpty() && ! p.getBounds().isEmpty())
            p.applyTransform (p.getTransformToScaleToFit (area, true));

        g.fillPath (p);

        if (containsCaret)
        {
            g.setColour (juce::Colours::white.withAlpha (0.5f));
            g.strokePath (p, juce::PathStrokeType (1.0f));
        }
    }
    else
    {
        auto area = juce::Rectangle<float> (header.getX() + 7.0f, header.getY() + 7.0f, juce::jmax (s - 14.0f, 0.0f), juce::jmax (header.getHeight() - 14.0f, 0.0f));
        g.fillEllipse (area);

        if (containsCaret)
        {
            g.setColour (juce::Colours::white.withAlpha (0.5f));
            g.drawEllipse (area, 1.0f);
        }
    }

    g.setColour (juce::Colours::white.withAlpha (containsCaret ? 1.0f : 0.6f));
    g.setFont (f);
    const auto indent = juce::jmin (header.getWidth() - s, (float) depth * 5.0f);
    g.drawText (text.trim(), juce::Rectangle<float> (header.getX() + s + indent, header.getY(), header.getWidth() - s - indent, header.getHeight()),
                juce::Justification::centredLeft, true);
}

TooltipWithArea::Data FoldMap::Item::getTooltip (juce::Point<float>)
{
    auto w = juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain).getStringWidthFloat (text);

    if (w > (float) getWidth())
        return { juce::Identifier (juce::String (text.hashCode64())), { (float) getWidth() - w, (float) itemHeaderHeight }, text, {} };

    return {};
}

//==============================================================================
FoldMap::FoldMap (TextDocument& d)
    : document (d)
{
    document.addFoldListener (this);
    document.addSelectionListener (this);
    addAndMakeVisible (viewport);
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (10);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha (0.2f));
    viewport.getVerticalScrollBar().setWantsKeyboardFocus (false);
    setWantsKeyboardFocus (true);
}

FoldMap::~FoldMap()
{
    document.removeFoldListener (this);
    document.removeSelectionListener (this);
    items.clear();
}

void FoldMap::forEachItem (const std::function<void (Item&)>& f)
{
    std::function<void (Item&)> visit = [&] (Item& i)
    {
        f (i);

        for (auto* c : i.children)
            visit (*c);
    };

    for (auto* i : items)
        visit (*i);
}

void FoldMap::rebuild()
{
    items.clear();
    int total = 0;

    for (auto* r : document.getFoldManager().getRoots())
    {
        auto item = std::make_unique<Item> (*this, FoldableLineRange::WeakPtr (r), 0);

        if (item->type == 0)
            continue;

        content.addAndMakeVisible (*item);
        total += item->getHeight();
        items.add (item.release());
    }

    content.setSize (juce::jmax (0, getWidth() - 10), total);
    resized();
    selectionChanged();
    displayedRowsChanged (displayedLines);
}

int FoldMap::getPreferredWidth() const
{
    int w = 0;

    for (auto* i : items)
        w = juce::jmax (w, i->preferredWidth + 35);

    return w + 10;
}

void FoldMap::selectionChanged()
{
    if (document.getNumSelections() != 1)
        return;

    const auto line = document.getSelection (0).cursor.x;

    forEachItem ([line] (Item& i)
    {
        i.containsCaret = itemLines (i.range).contains (line);
        i.repaint();
    });
}

void FoldMap::displayedRowsChanged (juce::Range<int> v)
{
    displayedLines = v;

    forEachItem ([v] (Item& i)
    {
        auto lines = itemLines (i.range);
        const auto a = lines.getStart(), e = juce::jmax (a, lines.getEnd());
        i.fullyVisible = v.getStart() <= a && v.getEnd() >= e;
        i.partlyVisible = v.getStart() < e && a < v.getEnd() && ! (a <= v.getStart() && e >= v.getEnd());
        i.repaint();
    });

    repaint();
}

void FoldMap::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xe3212121));
}

void FoldMap::resized()
{
    int y = 0;

    for (auto* i : items)
    {
        i->setBounds (0, y, content.getWidth(), i->getHeight());
        y += i->getHeight();
    }

    repaint();
    viewport.setBounds (getLocalBounds().withTrimmedLeft (juce::jmin (10, getWidth())));
}

bool FoldMap::keyPressed (const juce::KeyPress& key)
{
    const bool down = key == juce::KeyPress::downKey;

    if (! down && key != juce::KeyPress::upKey)
        return false;

    juce::Array<Item*> list;
    forEachItem ([&list] (Item& i) { list.add (&i); });

    if (list.isEmpty())
        return false;

    if (down)
    {
        if (list.getLast()->containsCaret)
            return false;

        for (int i = list.size() - 1; --i >= 0;)
        {
            if (list[i]->containsCaret)
            {
                list[i]->selected = false;
                list[i]->repaint();
                list[i + 1]->setSelected (true, false);
                return true;
            }
        }
    }
    else
    {
        for (int i = list.size() - 1; --i >= 0;)
        {
            if (list[i + 1]->containsCaret)
            {
                list[i + 1]->selected = false;
                list[i + 1]->repaint();
                list[i]->setSelected (true, false);
                return true;
            }
        }
    }

    repaint();
    return false;
}

} // namespace mcl
