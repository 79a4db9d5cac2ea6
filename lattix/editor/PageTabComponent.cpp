/*
 * Spreads a node's parameter sliders over tabs, one for each page, with a button at the end of the
 * bar that shows them all at once. createPages builds the buttons, tabs and groups, then switches
 * on the stored page, which runs buttonClicked like a user's click. A tab does not place its own
 * sliders: its resized asks the owning PageTabComponent, which passes the groups to
 * layoutFunction. The chosen page is kept as "CurrentPageIndex" in the value tree, where -1 stands
 * for the expanded view.
 */
#include "lattix/editor/PageTabComponent.h"

#include "lattix/core/WrapperNode.h"
#include "lattix/editor/EditorStyle.h"

namespace orvo
{

namespace
{
// JUCE applies a radio group among children of one parent, so several of these components can
// share the id.
constexpr int tabRadioGroup = 2155;

juce::Path createExpandIcon()
{
    juce::Path p;
    p.addArrow ({ 6.0f, 6.0f, 0.0f, 0.0f }, 1.5f, 4.0f, 3.0f);
    p.addArrow ({ 8.0f, 8.0f, 14.0f, 14.0f }, 1.5f, 4.0f, 3.0f);
    return p;
}
} // namespace

juce::Path PageTabComponent::createPath (const juce::String&)
{
    return createExpandIcon();
}

// Finds the space for the pages before any component exists. Tabs lie on top of one another, so
// with at least two pages the result takes the largest width and the largest height, which may
// come from different pages; otherwise the first page alone counts. Without pages the size is 0 by
// 64.
juce::Rectangle<int> PageTabComponent::getParameterPagesArea (const lattix::ParameterGroupInfo& pages, bool showAsTabs,
                                                              juce::Point<int> topLeft)
{
    auto measurePage = [] (const lattix::ParameterGroupInfo::Page& page)
    {
        juce::Point<int> size;

        for (const auto& group : page.subGroups)
        {
            const auto area = lattix::WrapperNode::getDefaultCanvasBounds (group.parameterIndexes.size(), {});
            // Groups are stacked, so heights add up while the width is the widest group's. For a
            // canvas 100 high, a named group adds 86 and an unnamed one 66.
            size.y += area.getHeight() - 14 - (group.name.isEmpty() ? 20 : 0);
            size.x = juce::jmax (size.x, area.getWidth());
        }

        return size;
    };

    juce::Point<int> size;

    if (showAsTabs && pages.pages.size() >= 2)
    {
        for (const auto& page : pages.pages)
        {
            const auto s = measurePage (page);
            size = { juce::jmax (size.x, s.x), juce::jmax (size.y, s.y) };
        }
    }
    else if (! pages.pages.empty())
    {
        size = measurePage (pages.pages.front());
    }

    return { topLeft.x, topLeft.y, size.x, size.y + 64 };
}

void PageTabComponent::Group::draw (juce::Graphics& g, juce::Component& parent, bool drawFrame)
{
    juce::ignoreUnused (parent);   // the area is already in the parent's coordinates

    // The area is worked out only while it is empty and then kept for later paints. Components
    // without a size are left out, as they have no place in the layout yet.
    if (area.isEmpty())
    {
        for (auto& c : components)
        {
            if (c == nullptr || c->getWidth() <= 0 || c->getHeight() <= 0)
                continue;

            area = area.isEmpty() ? c->getBounds() : area.getUnion (c->getBounds());
        }
    }

    g.setColour (juce::Colours::white.withAlpha (0.1f));

    // The inset is limited to half the size, so a tiny area cannot turn inside out: a width of 3
    // is reduced by 1 on each side, not by 2.
    if (drawFrame)
        g.drawRoundedRectangle (area.reduced (juce::jmin (2, area.getWidth() / 2), juce::jmin (2, area.getHeight() / 2)).toFloat(), 4.0f, 2.0f);

    juce::Rectangle<int> strip (area.getX(), area.getY() - 20, area.getWidth(), juce::jmin (20, area.getHeight() + 40));
    g.fillRoundedRectangle (strip.reduced (2).toFloat(), 4.0f);
    g.setFont (lattix::EditorStyle::getBoldFont());
    g.setColour (juce::Colours::white.withAlpha (0.4f));
    g.drawText (name, strip, juce::Justification::centred);
}

// One named group is enough to ask for titles in the whole tab. Before the tab has a
// PageTabComponent above it, nothing is laid out.
void PageTabComponent::TabComponent::resized()
{
    bool showTitles = false;

    for (auto& group : groups)
        showTitles = showTitles || group.name.isNotEmpty();

    if (auto* owner = findParentComponentOfClass<PageTabComponent>())
        owner->layoutTab (*this, showTitles);
}

void PageTabComponent::TabComponent::paint (juce::Graphics& g)
{
    for (auto& group : groups)
        group.draw (g, *this, showOutlines);
}

void PageTabComponent::Laf::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    const auto on = b.getToggleState();
    const auto area = b.getLocalBounds().toFloat();
    g.setColour (on ? juce::Colours::white.withAlpha (0.1f) : juce::Colours::black.withAlpha (0.2f));
    g.fillRoundedRectangle (area, 4.0f);
    g.setFont (lattix::EditorStyle::getBoldFont());
    g.setColour (juce::Colours::white.withAlpha (on ? 0.4f : 0.1f));
    g.drawText (b.getButtonText(), area, juce::Justification::centred);
}

//==============================================================================
PageTabComponent::PageTabComponent (juce::UndoManager* um)
    : undoManager (um)
{
    expandButton.setShape (createPath ("expand"), false, true, false);
    expandButton.addListener (this);
    addAndMakeVisible (expandButton);
    expandButton.setTooltip ("Expand and show all sliders at once");
}

PageTabComponent::~PageTabComponent()
{
    // The buttons point to laf, a member of this object, and must drop it before it is destroyed.
    for (auto* b : tabButtons)
        b->setLookAndFeel (nullptr);
}

// Adds the button and its tab together, so that both have the same index; buttonClicked relies on
// this to find the tab. An empty name is shown as "Unassigned".
void PageTabComponent::addTab (const juce::String& name)
{
    auto* b = tabButtons.add (new juce::TextButton (name.isEmpty() ? juce::String ("Unassigned") : name));
    b->setRadioGroupId (tabRadioGroup);
    b->setLookAndFeel (&laf);
    b->setClickingTogglesState (true);
    b->addListener (this);
    addAndMakeVisible (b);

    auto* t = tabs.add (new TabComponent (name.isEmpty() ? juce::String ("Unassigned") : name));
    addAndMakeVisible (t);
}

void PageTabComponent::createPages (const lattix::ParameterGroupInfo& groups, const SliderFactory& createSlider)
{
    for (auto& page : groups.pages)
    {
        addTab (page.name);

        for (auto& sub : page.subGroups)
        {
            // Stays true once a single sub-group on any page has a name.
            hasSubGroups = hasSubGroups || sub.name.isNotEmpty();
            tabs.getLast()->groups.push_back ({ {}, sub.name, {} });

            for (auto index : sub.parameterIndexes)
            {
                auto* c = createSlider (index);

                if (tabs.isEmpty())
                    addTab ({});

                tabs.getLast()->groups.back().components.add (c);
                tabs.getLast()->addAndMakeVisible (c);
            }
        }
    }

    auto tree = getValueTree();

    if (tree.isValid())
    {
        // Without a stored value the first page opens. With three tabs, a stored 2 opens the last
        // one, while -1 or 5 switches no button on.
        const auto index = (int) tree.getProperty ("CurrentPageIndex", 0);

        if (juce::isPositiveAndBelow (index, tabButtons.size()))
            tabButtons[index]->setToggleState (true, juce::sendNotificationSync);
    }
    else if (! tabButtons.isEmpty())
    {
        // The synchronous notification makes buttonClicked hide the other tabs before this method
        // returns.
        tabButtons.getFirst()->setToggleState (true, juce::sendNotificationSync);
    }
}

// Height and layout come from functions set from outside; without them the height is 0 and the
// sliders stay where they are.
int PageTabComponent::getTabHeight (TabComponent& tab)
{
    return heightFunction != nullptr ? heightFunction (tab.groups) : 0;
}

void PageTabComponent::layoutTab (TabComponent& tab, bool showTitles)
{
    if (layoutFunction != nullptr)
        layoutFunction (tab.getLocalBounds(), tab.groups, showTitles);
}

void PageTabComponent::buttonClicked (juce::Button* b)
{
    auto tree = getValueTree();

    if (b == &expandButton)
    {
        if (tree.isValid())
            tree.setProperty ("CurrentPageIndex", -1, undoManager);

        // Called with or without a valid tree; the tree only remembers the choice.
        onExpand();
        return;
    }

    const auto index = tabButtons.indexOf (dynamic_cast<juce::TextButton*> (b));

    // When one tab goes on, the radio group switches the previous one off, and that button reports
    // a click too. It must not store its index or show its tab.
    if (index < 0 || ! b->getToggleState())
        return;

    if (tree.isValid())
        tree.setProperty ("CurrentPageIndex", index, undoManager);

    for (int i = 0; i < tabs.size(); ++i)
        tabs[i]->setVisible (i == index);
}

void PageTabComponent::resized()
{
    auto area = getLocalBounds();
    auto bar = area.removeFromTop (20);
    bar.removeFromLeft (2);

    for (auto* b : tabButtons)
    {
        // The width follows the text: two labels 40 pixels wide give buttons at x = 2 to 62 and 66
        // to 126.
        const auto w = juce::roundToInt (lattix::EditorStyle::getBoldFont().getStringWidthFloat (b->getButtonText())) + 20;
        b->setBounds (bar.removeFromLeft (w));
        bar.removeFromLeft (4);
    }

    // Follows the last tab directly: a cell 20 pixels square, reduced to 14 by 14.
    expandButton.setBounds (bar.removeFromLeft (20).reduced (3));

    // All tabs fill the same area, hidden ones included, so switching pages needs no new layout.
    for (auto* t : tabs)
        t->setBounds (area);
}

} // namespace orvo
