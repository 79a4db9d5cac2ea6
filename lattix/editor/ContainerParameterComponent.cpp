/*
 * Fills the parameter strip of a container with one slider per parameter and the toolbar beside
 * them. The constructor obtains the toolbar through a registered factory, sizes the strip once
 * from the grouping and calls rebuild(), which runs again when the parameter tree reports a
 * relevant change. The toolbar's add button doesn't touch the sliders: it writes to the value
 * tree, and the strip's listener callbacks lead back to rebuild(). The page index lives on the
 * node's own tree, which that listener doesn't observe, so switching pages on rebuilds the whole
 * graph instead.
 */
#include "lattix/editor/ContainerParameterComponent.h"

#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/core/containers/CloneNode.h"
#include "lattix/editor/CloneOptionComponent.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "lattix/editor/FixBlockXComponent.h"
#include "lattix/editor/MacroParameterSlider.h"
#include "lattix/editor/ParameterSlider.h"
#include "engine/markdown/MarkdownLink.h"

namespace lattix
{

namespace
{
constexpr int sliderWidth = 100;
constexpr int topGap = 15;
// Enters three places that must agree: the strip's height, the space left above the sliders and
// the upward extension of each group box.
constexpr int groupTitleHeight = 20;

bool isOversampler (const NodeBase& n)
{
    // The prefix match covers every oversampling factor, such as a path ending in oversample4x.
    return n.getPath().startsWith ("container::oversample");
}
} // namespace

//==============================================================================
ContainerComponent::ParameterComponent::ContainerPageTabComponent::ContainerPageTabComponent (ParameterComponent& o,
                                                                                             juce::UndoManager* um)
    : PageTabComponent (um),
      owner (&o),
      nodeTree (o.getNode()->getValueTree())
{
}

//==============================================================================
ContainerComponent::ParameterComponent::ParameterComponent (ContainerComponent& owner)
    : parent (owner)
{
    auto* n = getNode();

    {
        // a script changes the parameter list on its own thread
        const orvo::SpinReadWriteLock::ScopedOptionalWriteLock sl (parent.getTreeLock().get());
        parametersTree = n->getValueTree().getChildWithName ("Parameters");
        parametersTree.addListener (this);
    }

    // Must precede createToolbarComponent(), so that the container finds createParameterToolbar
    // registered. Later strips just register the same function again.
    installParameterToolbarFactory();

    if (auto* container = dynamic_cast<NodeContainer*> (n))
        toolbar = container->createToolbarComponent();

    if (toolbar != nullptr)
        addAndMakeVisible (*toolbar);

    // The factory returns a plain component, so only the cast tells whether this toolbar has
    // buttons to lock.
    if (auto* tb = dynamic_cast<MacroToolbar*> (toolbar.get()))
        tb->setLocked (hasFixedParameters());

    groupData = ParameterGroupInfo (parametersTree);

    // Plain sliders need 106 pixels, and pages raise that to 126. Subgroup titles add 20 to
    // either, so one page with subgroups gives 126 and several pages with subgroups give 146.
    auto height = 106;

    if (showsPages())
        height = 126;

    if (showsGroupTitles())
        height += groupTitleHeight;

    setSize (500, height);
    rebuild();
}

ContainerComponent::ParameterComponent::~ParameterComponent()
{
    {
        // Detaches under the same lock that guarded attaching, so that a script thread changing
        // the list can't meet a half-removed listener.
        const orvo::SpinReadWriteLock::ScopedOptionalWriteLock sl (parent.getTreeLock().get());
        parametersTree.removeListener (this);
        parametersTree = {};
    }
    pageTabs = nullptr;
    sliders.clear();
}

NodeBase* ContainerComponent::ParameterComponent::getNode() const
{
    return parent.getNode();
}

bool ContainerComponent::ParameterComponent::hasFixedParameters() const
{
    if (auto* c = dynamic_cast<NodeContainer*> (getNode()))
        return c->hasFixedParameters();

    // A node that isn't a container counts as fixed: it gets plain sliders, and changes to its
    // parameter list don't rebuild the strip.
    return true;
}

int ContainerComponent::ParameterComponent::getPageIndex() const
{
    // -1, also the default for a missing property, means that grouping is switched off, whatever
    // pages the parameters name.
    return (int) getNode()->getValueTree().getProperty ("CurrentPageIndex", -1);
}

bool ContainerComponent::ParameterComponent::showsPages() const
{
    // A single page needs no tabs: its parameters stay in one row, with boxes around the groups.
    return groupData.hasGroups && groupData.pages.size() >= 2 && getPageIndex() != -1;
}

bool ContainerComponent::ParameterComponent::showsGroupTitles() const
{
    return groupData.hasGroups && groupData.hasSubGroups && getPageIndex() != -1;
}

// Recreates all sliders from groupData and the node's parameters. groupData is not refreshed here,
// so callers reacting to a tree change must update it first.
void ContainerComponent::ParameterComponent::rebuild()
{
    // The tabs go before the sliders because their pages show sliders that this strip owns.
    pageTabs = nullptr;
    sliders.clear();
    groups.clear();

    auto* n = getNode();

    if (showsPages())
    {
        pageTabs = std::make_unique<ContainerPageTabComponent> (*this, n->getUndoManager());
        addAndMakeVisible (*pageTabs);
        pageTabs->createPages (groupData, [this] (int index) { return createSliderFor (index); });
    }
    else
    {
        const auto grouped = getPageIndex() != -1 && groupData.hasGroups;

        for (int i = 0; i < n->getNumParameters(); ++i)
        {
            auto* s = createSliderFor (i);
            addAndMakeVisible (s);

            if (! grouped)
                continue;

            // Stays empty for a parameter without a subgroup, so all such parameters share one
            // nameless group.
            juce::String groupName;

            for (auto& page : groupData.pages)
                for (auto& sub : page.subGroups)
                    if (sub.parameterIndexes.contains (i))
                        groupName = sub.name;

            auto existing = std::find_if (groups.begin(), groups.end(),
                                          [&] (const orvo::PageTabComponent::Group& g) { return g.name == groupName; });

            if (existing == groups.end())
            {
                groups.push_back ({});
                groups.back().name = groupName;
                // push_back invalidates the iterator from the search, so it is taken anew.
                existing = groups.end() - 1;
            }

            existing->components.add (s);
        }
    }

    // The strip keeps its size during a rebuild, so JUCE would not lay out the new sliders by
    // itself.
    resized();
    repaint();
}

// The sliders array owns the result. The caller, be it the tab pages or the strip itself, only
// places it as a child.
juce::Component* ContainerComponent::ParameterComponent::createSliderFor (int parameterIndex)
{
    if (hasFixedParameters())
        return sliders.add (new ParameterSlider (getNode(), parameterIndex));

    return sliders.add (new MacroParameterSlider (getNode(), parameterIndex));
}

void ContainerComponent::ParameterComponent::resized()
{
    auto area = getLocalBounds();

    if (area.isEmpty())
        return;

    area.removeFromTop (topGap);

    // The toolbar keeps the width it chose for itself; a width of 0 leaves the whole row to the
    // sliders.
    if (toolbar != nullptr)
        toolbar->setBounds (area.removeFromLeft (toolbar->getWidth()));

    if (pageTabs != nullptr)
    {
        pageTabs->setBounds (area);
        return;
    }

    if (showsGroupTitles())
        area.removeFromTop (groupTitleHeight);

    for (auto* s : sliders)
        s->setBounds (area.removeFromLeft (sliderWidth));

    // a group box covers its sliders and the title strip above them
    for (auto& g : groups)
    {
        juce::Rectangle<int> b;

        for (auto& c : g.components)
            if (c != nullptr)
                b = b.isEmpty() ? c->getBounds() : b.getUnion (c->getBounds());

        // withTop keeps the bottom edge. Beside a 32 pixel toolbar, two sliders from x 32 and y 35
        // give a box from y 15 that is 200 wide.
        g.area = b.withTop (b.getY() - groupTitleHeight);
    }
}

void ContainerComponent::ParameterComponent::paint (juce::Graphics& g)
{
    for (auto& group : groups)
        group.draw (g, *this, true);

    auto b = getLocalBounds();
    b.removeFromTop (juce::jmin (getHeight(), 10));
    g.setColour (juce::Colours::black.withAlpha (0.1f));
    g.fillRoundedRectangle (b.toFloat(), 10.0f);

    if (sliders.isEmpty() && pageTabs == nullptr)
    {
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.setFont (juce::Font ("Lato", 14.0f, juce::Font::bold));
        g.drawText ("No parameters", getLocalBounds(), juce::Justification::centred);
    }
}

void ContainerComponent::ParameterComponent::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id)
{
    // Only names and grouping alter the strip's structure. Other properties, such as a changing
    // Value, must not recreate the sliders, or one would vanish while it is dragged.
    if (id.toString() == "ID" || id.toString() == "Page" || id.toString() == "SubGroup")
    {
        groupData = ParameterGroupInfo (parametersTree);
        rebuild();
    }
}

// Common filter for added, removed and reordered children. Several changes in a row collapse into
// one rebuild, which the async update runs on the message thread even if a script thread made
// them.
void ContainerComponent::ParameterComponent::childListChanged (const juce::ValueTree& child)
{
    if (hasFixedParameters() || child.getType().toString() == "Connections")
        return;

    triggerAsyncUpdate();
}

void ContainerComponent::ParameterComponent::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    childListChanged (child);
}

void ContainerComponent::ParameterComponent::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    childListChanged (child);
}

void ContainerComponent::ParameterComponent::valueTreeChildOrderChanged (juce::ValueTree& parentTree, int, int)
{
    // Reordering deeper in the tree is ignored. The first child merely stands for the list, since
    // the filter looks only at its type.
    if (parentTree == parametersTree)
        childListChanged (parentTree.getChild (0));
}

void ContainerComponent::ParameterComponent::handleAsyncUpdate()
{
    groupData = ParameterGroupInfo (parametersTree);
    rebuild();
}

//==============================================================================
juce::Path ContainerComponent::MacroToolbar::Factory::createPath (const juce::String& requested)
{
    const auto name = orvo::MarkdownLink::getSanitizedFilename (requested);

    // Each test also records its id, so ids fills up as icons are requested. A name that matches
    // none yields an empty path.
    const auto is = [&] (const char* id)
    {
        ids.addIfNotAlreadyThere (id);
        return name == id;
    };

    juce::Path p;

    if (is ("add"))
    {
        p.addRectangle (4.0f, 0.0f, 2.0f, 10.0f);
        p.addRectangle (0.0f, 4.0f, 10.0f, 2.0f);
    }
    else if (is ("drag"))
    {
        // two plugs joined by a cable
        p.addEllipse (0.0f, 0.0f, 4.0f, 4.0f);
        p.addEllipse (8.0f, 8.0f, 4.0f, 4.0f);
        juce::Path cable;
        cable.startNewSubPath (2.0f, 2.0f);
        cable.cubicTo (2.0f, 8.0f, 10.0f, 4.0f, 10.0f, 10.0f);
        // Turns the open curve into an outline 1.2 wide; filled as it is, it would cover the area
        // between the curve and its chord. JUCE allows source and destination to be the same path.
        juce::PathStrokeType (1.2f).createStrokedPath (cable, cable);
        p.addPath (cable);
    }
    else if (is ("tabs"))
    {
        p.addRoundedRectangle (0.0f, 4.0f, 16.0f, 12.0f, 2.0f);
        p.addRoundedRectangle (0.0f, 0.0f, 6.0f, 3.0f, 1.0f);
        p.addRoundedRectangle (7.0f, 0.0f, 6.0f, 3.0f, 1.0f);
    }

    return p;
}

ContainerComponent::MacroToolbar::MacroToolbar (NodeBase* containerNode)
    : node (containerNode)
{
    addAndMakeVisible (dragButton);
    addAndMakeVisible (tabsButton);
    addAndMakeVisible (addButton);

    dragButton.setTooltip ("Edit parameters");
    addButton.setTooltip ("Create a new parameter");
    tabsButton.setTooltip ("Group parameters into pages & tabs");
    dragButton.setToggleModeWithColourChange (true);

    // Once a page index is set, grouping is already on and the button has nothing left to do.
    tabsButton.setVisible ((int) containerNode->getValueTree().getProperty ("CurrentPageIndex", -1) == -1);

    setSize (32, 40);
}

void ContainerComponent::MacroToolbar::setLocked (bool shouldBeLocked)
{
    locked = shouldBeLocked;
    addButton.setVisible (! locked);
    dragButton.setVisible (! locked);
}

void ContainerComponent::MacroToolbar::buttonClicked (juce::Button* b)
{
    auto* n = node.get();

    if (n == nullptr)
        return;

    if (b == &addButton)
    {
        auto parameters = n->getValueTree().getOrCreateChildWithName ("Parameters", n->getUndoManager());
        auto name = orvo::MessageWithIcon::getCustomName ("Parameter", "Enter the parameter name");

        // the ids are compared exactly: "gain" and "Gain" are two parameters
        auto exists = [&parameters] (const juce::String& id)
        {
            for (auto p : parameters)
                if (p.getProperty ("ID").toString() == id)
                    return true;

            return false;
        };

        // Asks until the name is unused or empty; an empty name ends the action without adding a
        // parameter.
        while (name.isNotEmpty() && exists (name))
        {
            orvo::MessageWithIcon::showMessageWindow ("Already there", "The parameter " + name + " already exists. You need to be more creative.");
            name = orvo::MessageWithIcon::getCustomName ("Parameter", "Enter a new parameter name");
        }

        if (name.isEmpty())
            return;

        // The properties need no undo manager because the tree isn't attached yet. Only addChild
        // is recorded, so one undo removes the whole parameter.
        juce::ValueTree p ("Parameter");
        p.setProperty ("ID", name, nullptr);
        p.setProperty ("MinValue", 0.0, nullptr);
        p.setProperty ("MaxValue", 1.0, nullptr);
        p.setProperty ("StepSize", 0.0, nullptr);
        p.setProperty ("SkewFactor", 1.0, nullptr);
        p.setProperty ("Value", 0.0, nullptr);
        p.setProperty ("DefaultValue", 0.0, nullptr);
        parameters.addChild (p, -1, n->getUndoManager());
    }
    else if (b == &dragButton)
    {
        // The sliders belong to the enclosing strip. The cast skips plain sliders, which have no
        // edit mode to switch.
        if (auto* area = findParentComponentOfClass<ParameterComponent>())
            for (int i = 0; i < area->getNumSliders(); ++i)
                if (auto* macro = dynamic_cast<MacroParameterSlider*> (area->getSlider (i)))
                    macro->setEditEnabled (b->getToggleState());
    }
    else if (b == &tabsButton)
    {
        n->getValueTree().setProperty ("CurrentPageIndex", 0, n->getUndoManager());

        // Looked up now, while the toolbar is still inside the graph. The rebuild waits until this
        // click has returned, and the safe pointer turns null if the graph is deleted meanwhile.
        juce::Component::SafePointer<DspNetworkGraph> graph (findParentComponentOfClass<DspNetworkGraph>());

        juce::MessageManager::callAsync ([graph]
        {
            if (graph != nullptr)
                graph->rebuildNodes();
        });
    }
}

void ContainerComponent::MacroToolbar::resized()
{
    // Square cells, limited by width or by a third of the height: 32 by 91 pixels gives cells of
    // 30, and a taller strip stops at 32.
    const auto cell = juce::jmin (getWidth(), getHeight() / 3);
    auto area = getLocalBounds();

    for (auto* button : { (juce::Component*) &addButton, (juce::Component*) &dragButton, (juce::Component*) &tabsButton })
        button->setBounds (area.removeFromTop (cell).reduced (5));
}

//==============================================================================
std::unique_ptr<juce::Component> createParameterToolbar (NodeBase* containerNode)
{
    if (containerNode == nullptr)
        return {};

    if (isOversampler (*containerNode))
    {
        // An empty component of zero width, so that an oversampler offers no parameter editing and
        // its sliders start at the left edge.
        auto empty = std::make_unique<juce::Component>();
        empty->setSize (0, 0);
        return empty;
    }

    if (dynamic_cast<CloneNode*> (containerNode) != nullptr)
        return std::make_unique<CloneOptionComponent> (containerNode);

    // Both separators are accepted: container::fix_blockx becomes container.fix_blockx before the
    // comparison.
    if (containerNode->getPath().replace ("::", ".") == "container.fix_blockx")
        return std::make_unique<FixBlockXComponent> (containerNode);

    return std::make_unique<ContainerComponent::MacroToolbar> (containerNode);
}

void installParameterToolbarFactory()
{
    NodeContainer::setToolbarFactory ([] (NodeBase& n) { return createParameterToolbar (&n); });
}

} // namespace lattix
