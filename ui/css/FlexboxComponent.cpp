/*
 * Lays out child components with JUCE's FlexBox as their style sheets ask and draws the
 * container's background. setCSS() fetches the container's sheet and those of the children into
 * childSheets, passes the collection on to nested containers and ends in rebuildLayout(), which
 * settles visibility, marks the containers below and calls resized(). There buildFlexBox() turns
 * the sheets into flex items, and children placed outside the flow get their bounds afterwards.
 * Entries in childVisibility can override the "display" value. The automatic sizes are worked out
 * from the same sheets. As a single-child wrapper the container just gives its first child the
 * whole area.
 */
#include "ui/css/FlexboxComponent.h"

#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/Renderer.h"

#include <unordered_set>

namespace orvo::simple_css
{

namespace
{
    bool isColumn (const juce::FlexBox& fb)
    {
        return fb.flexDirection == juce::FlexBox::Direction::column
            || fb.flexDirection == juce::FlexBox::Direction::columnReverse;
    }

    // Children for which this holds take no part in the flex flow: they get no gap and are never
    // the first or last item. A child without a sheet stays in the flow.
    bool isAbsolute (const StyleSheet::Ptr& sheet)
    {
        if (sheet == nullptr)
            return false;

        auto type = sheet->getPositionType ({});
        return type == 2 || type == 3;
    }

    // A limit of zero or below counts as not set, which covers the -1 that JUCE's FlexItem uses
    // for unassigned values. The maximum is applied last and wins a conflict: 50 with a minimum of
    // 80 and a maximum of 60 gives 60.
    float limited (float v, float minimum, float maximum)
    {
        if (minimum > 0.0f && minimum > v)  v = minimum;
        if (maximum > 0.0f && maximum < v)  v = maximum;
        return v;
    }
}

//==============================================================================
void FlexboxComponent::SimpleTextDisplay::setText (const juce::String& newText)
{
    if (newText == text)
        return;

    text = newText;

    // New text does not change this component's bounds, so JUCE would not start a layout by
    // itself. The root's resized() is called directly to do so.
    if (auto* r = CSSRootComponent::findInParents (this))
        if (auto* c = dynamic_cast<juce::Component*> (r))
            c->resized();

    repaint();
}

void FlexboxComponent::SimpleTextDisplay::paint (juce::Graphics& g)
{
    auto* r = CSSRootComponent::findInParents (this);

    if (r == nullptr)
        return;

    if (auto sheet = r->css.getForComponent (this))
    {
        Renderer renderer (this, r->stateWatcher);
        r->stateWatcher.checkChanges (renderer.getTarget(), sheet, 0);

        auto b = getLocalBounds().toFloat();
        renderer.drawBackground (g, b, sheet);
        // The text keeps 2 pixels free on the left and right, so a width of 100 leaves 96. jmax
        // stops the width from going negative when the component is narrower than 4 pixels.
        renderer.renderText (g, { b.getX() + 2.0f, b.getY(), juce::jmax (0.0f, b.getWidth() - 4.0f), b.getHeight() },
                             text, sheet);
    }
}

//==============================================================================
FlexboxComponent::FlexboxComponent (const Selector& s)
    : selector (s)
{
    setOpaque (false);
    setRepaintsOnMouseActivity (true);

    // A type selector stays in the member only, while a class or id goes into the property set,
    // where the style lookup reads it.
    if (s.type != SelectorType::Type)
        ComponentStyleProperties::writeSelectorsToProperties (*this, { s.toString() });
}

FlexboxComponent::~FlexboxComponent()
{
    // A child that is deleted removes itself from its parent, which calls childrenChanged() here.
    // The owned children therefore go first, while the maps are still usable.
    for (int i = textDisplays.size(); --i >= 0;)
        textDisplays.remove (i);

    for (int i = spacers.size(); --i >= 0;)
        spacers.remove (i);

    childVisibility.clear();
    childSheets.clear();
}

CSSRootComponent* FlexboxComponent::findRoot()
{
    // The search result is kept until parentHierarchyChanged() drops it. A failed search is
    // repeated on the next call, so a container built before it joins a root finds it later.
    if (root == nullptr)
        root = CSSRootComponent::findInParents (this);

    return root.get();
}

void FlexboxComponent::parentHierarchyChanged()
{
    root = nullptr;
}

void FlexboxComponent::childrenChanged()
{
    // A child deleted without removeFlexItem leaves its sheet here: once such entries could
    // outnumber the children, the ones of former children go (swept rarely, so adding many
    // children stays linear).
    if (childSheets.size() <= 2 * (size_t) getNumChildComponents() + 16)
        return;

    // Pointers in the map may belong to deleted components, so they are compared with the live
    // children and never dereferenced. With 10 children the sweep starts once the map holds more
    // than 36 entries.
    std::unordered_set<juce::Component*> children (getChildren().begin(), getChildren().end());

    for (auto it = childSheets.begin(); it != childSheets.end();)
        it = children.count (it->first) == 0 ? childSheets.erase (it) : std::next (it);
}

StyleSheet::Ptr FlexboxComponent::getChildSheet (juce::Component* c) const
{
    auto it = childSheets.find (c);
    return it != childSheets.end() ? it->second : nullptr;
}

void FlexboxComponent::paint (juce::Graphics& g)
{
    auto* cssRoot = findRoot();

    // Nothing is drawn until setCSS() has supplied a sheet and the container sits below a CSS
    // root.
    if (css == nullptr || cssRoot == nullptr)
        return;

    Renderer r (this, cssRoot->stateWatcher);
    r.applyMargin = applyMargin;
    cssRoot->stateWatcher.checkChanges (r.getTarget(), css, r.getPseudoClassState());
    r.drawBackground (g, getLocalBounds().toFloat(), css);
}

void FlexboxComponent::setInlineStyle (const juce::String& code)
{
    ComponentStyleProperties::setInlineStyle (*this, code);
}

// The sheets have to be in childSheets before rebuildLayout() runs, because visibility and flex
// items are both derived from them. Nested containers are updated first, so their own sheets are
// current when this one lays out.
void FlexboxComponent::setCSS (StyleSheet::Collection& collection)
{
    css = collection.getForComponent (this);
    childSheets.clear();

    for (auto* c : getChildren())
    {
        if (auto sheet = collection.getForComponent (c))
        {
            childSheets[c] = sheet;
            c->setMouseCursor (sheet->getMouseCursor());
        }

        if (auto* container = dynamic_cast<FlexboxContainer*> (c))
            container->setCSS (collection);
    }

    rebuildLayout();
    repaint();
}

// Without a root no sheet is stored, and the child is laid out by its default size until setCSS()
// looks the sheet up. This method starts no layout, so many children can be added before one
// rebuildLayout().
void FlexboxComponent::addFlexItem (juce::Component& c)
{
    addAndMakeVisible (c);

    if (auto* r = findRoot())
        childSheets[&c] = r->css.getForComponent (&c);
}

// For a child that is itself a container: its own sheet and those of its children are fetched as
// well, which addFlexItem() leaves out.
void FlexboxComponent::addFlexItemWithSheets (juce::Component& c)
{
    addFlexItem (c);

    if (auto* f = dynamic_cast<FlexboxComponent*> (&c))
        if (auto* r = findRoot())
            f->setCSS (r->css);
}

// Takes the child out of the layout without deleting it, so ownership stays where it was.
void FlexboxComponent::removeFlexItem (juce::Component& c)
{
    childSheets.erase (&c);
    removeChildComponent (&c);
}

void FlexboxComponent::rebuildLayout()
{
    // Walks the live children: the map may still name a child that was deleted without
    // removeFlexItem.
    for (auto* c : getChildren())
    {
        auto sheet = getChildSheet (c);

        if (sheet == nullptr)
            continue;

        auto cssVisible = sheet->getPropertyValueString ({ "display", 0 }) != "none";

        // An override can show a child that the sheet sets to "display: none", but its hidden flag
        // beats both. For example, visible and hidden together give an invisible child.
        if (auto it = childVisibility.find (c); it != childVisibility.end())
            c->setVisible ((cssVisible || it->second.visible) && ! it->second.hidden);
        else
            c->setVisible (cssVisible);
    }

    // Walks through all descendants, including plain components, since a container may sit below
    // one. Only visible containers are marked. The std::function is needed because the lambda
    // calls itself.
    std::function<void (juce::Component&)> markDown = [&] (juce::Component& parent)
    {
        for (auto* c : parent.getChildren())
        {
            if (auto* container = dynamic_cast<FlexboxContainer*> (c); container != nullptr && c->isVisible())
                container->forceChildLayout = true;

            markDown (*c);
        }
    };

    // The flag stays set if the container has no size or sheet yet, so the first resized() that
    // does lay out still reaches the children whose size does not change.
    forceChildLayout = true;
    markDown (*this);

    if (getWidth() > 0 && getHeight() > 0 && css != nullptr)
        resized();
}

void FlexboxComponent::rebuildLayoutUpwards()
{
    rebuildLayout();

    // A change in here can alter the space its ancestors hand out, so every container up to the
    // top is laid out again. Parents that are not containers are stepped over.
    for (juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (auto* container = dynamic_cast<FlexboxContainer*> (c))
            container->rebuildLayout();
}

juce::Component* FlexboxComponent::addSpacer()
{
    auto* s = spacers.add (new juce::Component());
    // The class and style are written before the component is added, because addFlexItem() looks
    // up the sheet at once and has to find the flex-grow value that makes the spacer take up free
    // room.
    ComponentStyleProperties::writeSelectorsToProperties (*s, { ".spacer" });
    ComponentStyleProperties::setInlineStyle (*s, "flex-grow: 1;");
    addFlexItem (*s);
    return s;
}

FlexboxComponent::SimpleTextDisplay* FlexboxComponent::addTextElement (const juce::StringArray& selectors, const juce::String& text)
{
    auto* t = textDisplays.add (new SimpleTextDisplay (textElementType));
    addFlexItem (*t);
    ComponentStyleProperties::setInlineStyle (*t, "background:transparent;");

    if (! selectors.isEmpty())
        ComponentStyleProperties::writeSelectorsToProperties (*t, selectors);

    // Setting a non-empty text on the new display makes the CSS root above it, if there is one,
    // lay out again. An empty text equals the initial one and does nothing.
    t->setText (text);
    return t;
}

void FlexboxComponent::changeClass (const Selector& s, bool add)
{
    juce::Component* target = this;

    // setSingleChildWrapper() moves the classes to the first child, so later changes have to go
    // there too.
    if (isSingleChildWrapper && getNumChildComponents() > 0)
        target = getChildComponent (0);

    auto classes = ComponentStyleProperties::getClassSelectorsForComponent (*target);

    if (add)
    {
        if (std::find (classes.begin(), classes.end(), s) == classes.end())
            classes.push_back (s);
    }
    else
    {
        // Removing with the selector of type All clears the whole class list.
        classes.erase (std::remove_if (classes.begin(), classes.end(),
                                       [&] (const Selector& c) { return s.type == SelectorType::All || c == s; }),
                       classes.end());
    }

    ComponentStyleProperties::writeClassSelectors (*target, classes, false);

    if (auto* r = CSSRootComponent::findInParents (this))
    {
        // Writing the classes dropped the cached sheet, so this lookup sees the new ones. The
        // layout is rebuilt only if a different sheet object comes back.
        auto newSheet = r->css.getForComponent (this);

        if (newSheet != css)
        {
            css = newSheet;
            rebuildLayoutUpwards();
        }
    }
}

void FlexboxComponent::setSingleChildWrapper (bool shouldWrap)
{
    if (shouldWrap == isSingleChildWrapper)
        return;

    isSingleChildWrapper = shouldWrap;

    // Switching the mode off only resets the flag. The id and classes handed to the child are not
    // taken back.
    if (! shouldWrap)
        return;

    if (auto* first = getChildComponent (0))
    {
        // The identity is collected and given to the child before it is wiped from this component
        // below, otherwise nothing would be left to hand over.
        juce::StringArray identity;

        if (auto id = ComponentStyleProperties::getIdSelectorForComponent (*this); id.type != SelectorType::None)
            identity.add (id.toString());

        for (auto& c : ComponentStyleProperties::getClassSelectorsForComponent (*this))
            identity.add (c.toString());

        ComponentStyleProperties::writeSelectorsToProperties (*first, identity);
    }

    selector = Selector (ElementType::Panel);
    getProperties().remove ("id");
    ComponentStyleProperties::writeClassSelectors (*this, {}, false);
    getProperties().set ("inline-style", "display: flex; gap: 0px; width: auto; height: auto;");
    // The properties above were written directly, bypassing the helpers that drop the cached
    // sheet, so it has to be dropped by hand.
    ComponentStyleProperties::invalidateCache (*this);
}

void FlexboxComponent::applyButtonColours (juce::ShapeButton& b)
{
    auto sheet = getChildSheet (&b);

    if (sheet == nullptr)
        return;

    auto area = b.getLocalBounds().toFloat();
    // A ShapeButton takes plain colours only, so just the colour part of the background is used.
    // The checked state supplies the colour for the pressed button.
    auto colourOf = [&] (int state) { return sheet->getColourOrGradient (area, { "background", state }).colour; };
    b.setColours (colourOf (0), colourOf (PseudoClassState::Hover), colourOf (PseudoClassState::Checked));
}

//==============================================================================
float FlexboxComponent::evaluateGap (juce::Rectangle<float> area) const
{
    if (css == nullptr)
        return 0.0f;

    auto text = css->getPropertyValueString ({ "gap", 0 });

    if (text.isEmpty() || text == "default")
        return 0.0f;

    // Percentages refer to the width in rows and columns alike, so 10% in an area 300 wide gives
    // 30, and 1em counts as 16 pixels.
    return ExpressionParser::evaluate (text, { true, area, 16.0f });
}

FlexboxComponent::FlexLayout FlexboxComponent::buildFlexBox()
{
    FlexLayout layout;
    layout.area = getLocalBounds().toFloat();

    if (css == nullptr)
        return layout;

    // Margin comes off first and padding is then taken from what remains. Percentages of the items
    // refer to this reduced area.
    if (applyMargin)
        layout.area = css->getPositionedArea (layout.area, { "margin", 0 });

    layout.area = css->getPositionedArea (layout.area, { "padding", 0 });
    layout.flexBox = css->getFlexbox();

    // Each item carries half the gap on every side, so two neighbours with a gap of 10 stand 5 + 5
    // apart. Along the main axis the first and last items drop their outer half, which keeps the
    // row or column flush with the area.
    auto half = evaluateGap (layout.area) * 0.5f;
    auto column = isColumn (layout.flexBox);
    auto [first, last] = getFirstAndLastFlexItems();

    for (auto* c : getChildren())
    {
        if (! isFlexItemVisible (c))
            continue;

        // Children outside the flow are marked as well, with false for both, since they are never
        // chosen as first or last.
        c->getProperties().set ("first-child", c == first);
        c->getProperties().set ("last-child", c == last);

        juce::FlexItem::Margin margin (half);

        if (c == first)  (column ? margin.top : margin.left) = 0.0f;
        if (c == last)   (column ? margin.bottom : margin.right) = 0.0f;

        auto& sheet = childSheets[c];
        juce::FlexItem item;

        if (sheet != nullptr)
        {
            if (isAbsolute (sheet))
            {
                // These children are collected instead of added to the flex box. resized() places
                // them once the flow is done.
                layout.absoluteItems.emplace_back (c, sheet->getElementArea (layout.area, {}).toNearestInt());
                continue;
            }

            item = sheet->getFlexItem (c, layout.area);
        }
        else
        {
            item = juce::FlexItem (*c);
            auto size = getDefaultSize (c);

            // A missing property reads as 0, which leaves the dimension unassigned and up to the
            // flex box.
            if (size.getWidth() > 0)   item.width = (float) size.getWidth();
            if (size.getHeight() > 0)  item.height = (float) size.getHeight();
        }

        // Replaces whatever margin the item came with, so the gap alone decides the spacing here.
        item.margin = margin;
        layout.flexBox.items.add (item);
    }

    return layout;
}

std::pair<juce::Component*, juce::Component*> FlexboxComponent::getFirstAndLastFlexItems()
{
    struct Entry { juce::Component* c; int index; int order; };
    std::vector<Entry> entries;

    for (int i = 0; i < getNumChildComponents(); ++i)
    {
        auto* c = getChildComponent (i);

        if (! isFlexItemVisible (c))
            continue;

        auto sheet = getChildSheet (c);

        if (isAbsolute (sheet))
            continue;

        auto orderText = sheet != nullptr ? sheet->getPropertyValueString ({ "order", 0 }) : juce::String();
        // Children without an "order" value get -1 and so stand before those with an order of 0 or
        // more. With the values none, 2 and 1 the sorted sequence is child 0, child 2, child 1,
        // which makes child 0 the first and child 1 the last.
        auto order = (orderText.isEmpty() || orderText == "default") ? -1 : ExpressionParser::parseInteger (orderText);
        entries.push_back ({ c, i, order });
    }

    if (entries.empty())
        return { nullptr, nullptr };

    std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
    {
        if (a.order == -1 && b.order == -1)
            return a.index < b.index;

        return a.order < b.order;
    });

    return { entries.front().c, entries.back().c };
}

bool FlexboxComponent::isFlexItemVisible (juce::Component* c) const
{
    auto it = childVisibility.find (c);

    if (it == childVisibility.end())
        return c->isVisible();

    // This flag is tested first and therefore beats even hidden. Otherwise the rule is the one
    // rebuildLayout() applies.
    if (it->second.alwaysIncluded)
        return true;

    return (c->isVisible() || it->second.visible) && ! it->second.hidden;
}

juce::Rectangle<int> FlexboxComponent::getDefaultSize (juce::Component* c)
{
    return { 0, 0, (int) c->getProperties()["defaultWidth"], (int) c->getProperties()["defaultHeight"] };
}

// Returns the child's flex item rather than actual bounds. A sheet that is missing from the map is
// looked up at the root and remembered, so measuring a wrapper works before setCSS() has run.
juce::FlexItem FlexboxComponent::getFirstChildBounds (juce::Rectangle<float> area)
{
    auto* c = getChildComponent (0);

    if (c == nullptr)
        return {};

    auto sheet = getChildSheet (c);

    if (sheet == nullptr)
        if (auto* r = findRoot())
            if ((sheet = r->css.getForComponent (c)) != nullptr)
                childSheets[c] = sheet;

    return sheet != nullptr ? sheet->getFlexItem (c, area) : juce::FlexItem();
}

//==============================================================================
void FlexboxComponent::resized()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    if (isSingleChildWrapper)
    {
        if (auto* first = getChildComponent (0))
            first->setBounds (getLocalBounds());

        return;
    }

    auto layout = buildFlexBox();
    std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> recorded;

    // JUCE calls resized() only when a size changes, so a nested container that keeps its size
    // would not lay out its children again. The old bounds are noted before the layout moves
    // anything, and after it the containers with an unchanged size are called by hand.
    if (forceChildLayout)
        for (auto* c : getChildren())
            if (c->isVisible() && dynamic_cast<FlexboxContainer*> (c) != nullptr)
                recorded.emplace_back (c, c->getBounds());

    layout.flexBox.performLayout (layout.area);

    for (auto& [c, bounds] : layout.absoluteItems)
    {
        // toFront() reorders the child list, which is why this loop runs over the collected items
        // and not over getChildren(). The false keeps keyboard focus where it is.
        c->toFront (false);
        c->setBounds (bounds);
    }

    for (auto& [c, bounds] : recorded)
        if (c->getWidth() == bounds.getWidth() && c->getHeight() == bounds.getHeight())
            c->resized();

    forceChildLayout = false;
}

float FlexboxComponent::getChildHeight (juce::Component* c)
{
    if (auto sheet = getChildSheet (c))
    {
        auto item = sheet->getFlexItem (c, getLocalBounds().toFloat());
        return limited (item.height, item.minHeight, item.maxHeight);
    }

    // Without a sheet the "defaultHeight" property decides, and a missing one gives 0.
    return (float) (int) c->getProperties()["defaultHeight"];
}

// The height is used for a wrapper's child only. Otherwise the items come from buildFlexBox() and
// are based on the current bounds.
float FlexboxComponent::getAutoWidthForHeight (float h)
{
    if (isSingleChildWrapper)
    {
        auto item = getFirstChildBounds ({ 0.0f, 0.0f, 0.0f, h });
        return limited (item.width, item.minWidth, item.maxWidth);
    }

    float w = 0.0f;

    for (auto& item : buildFlexBox().flexBox.items)
        w += item.width + juce::jmax (item.margin.left, item.margin.right);

    if (css != nullptr)
    {
        juce::Rectangle<float> area (0.0f, 0.0f, w, 0.0f);
        auto sum = css->getPixelValue (area, { "padding-left", 0 }) + css->getPixelValue (area, { "padding-right", 0 });

        if (applyMargin)
            sum += css->getPixelValue (area, { "margin-left", 0 }) + css->getPixelValue (area, { "margin-right", 0 });

        w += sum;
    }

    return w;
}

float FlexboxComponent::getAutoHeightForWidth (float w)
{
    if (isSingleChildWrapper)
    {
        auto item = getFirstChildBounds ({ 0.0f, 0.0f, w, 0.0f });
        return limited (item.height, item.minHeight, item.maxHeight);
    }

    float h = 0.0f;
    // Without a sheet the default FlexBox applies, a row that does not wrap, so the tallest child
    // sets the height.
    auto fb = css != nullptr ? css->getFlexbox() : juce::FlexBox();
    auto column = isColumn (fb);

    auto measureChildren = [this]
    {
        float bottom = 0.0f, top = 0.0f;

        for (auto* c : getChildren())
        {
            if (! isFlexItemVisible (c))
                continue;

            bottom = juce::jmax (bottom, (float) c->getBottom());
            top = juce::jmin (top, (float) c->getY());
        }

        // Children that start above the top edge add to the height: a top of -10 and a bottom of
        // 40 give 50.
        return bottom - juce::jmin (0.0f, top);
    };

    // How many lines a wrapping box needs is known only after a real layout, so measuring moves
    // the children. In the column case it changes this component's own height too, so the caller
    // has to set the final bounds afterwards. resized() is called explicitly because setSize()
    // does nothing when the size is already the same.
    if (fb.flexWrap != juce::FlexBox::Wrap::noWrap)
    {
        if (column)
        {
            setSize (getWidth(), 1000);
            resized();
        }
        else
        {
            auto layout = buildFlexBox();
            layout.area.setWidth (w);
            layout.flexBox.performLayout (layout.area);
        }

        h = measureChildren();
    }
    else
    {
        auto gap = evaluateGap (getLocalBounds().toFloat());
        auto last = getFirstAndLastFlexItems().second;

        for (auto* c : getChildren())
        {
            if (! isFlexItemVisible (c))
                continue;

            auto ch = getChildHeight (c);

            // A column adds up the heights with a gap after each child but the last, so three
            // children of 20 with a gap of 10 give 80. A row takes the tallest child.
            if (column)
                h += ch + (c != last ? gap : 0.0f);
            else
                h = juce::jmax (h, ch);
        }
    }

    if (css != nullptr)
    {
        juce::Rectangle<float> area (0.0f, 0.0f, 0.0f, h);
        float sum = 0.0f;

        // The container's own margin counts only when applyMargin is set, matching how
        // buildFlexBox() shrinks the area, while padding is added in either case.
        if (applyMargin)
            sum += css->getPixelValue (area, { "margin-top", 0 }) + css->getPixelValue (area, { "margin-bottom", 0 });

        sum += css->getPixelValue (area, { "padding-top", 0 }) + css->getPixelValue (area, { "padding-bottom", 0 });
        h += sum;
    }

    return h;
}

} // namespace orvo::simple_css
