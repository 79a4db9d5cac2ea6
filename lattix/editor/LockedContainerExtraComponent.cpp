/*
 * Stands in for the contents of a locked container. The constructor builds the lock icon, lists
 * the outside connections and looks for a modulation output among the children; that result
 * decides whether there is a drag handle and how large the component is. resized() and paint()
 * both test the handle to find the strip at the top that holds button, text and lock. The list of
 * connections is a snapshot that changes only when collectExternalConnections() runs again.
 */
#include "lattix/editor/LockedContainerExtraComponent.h"

#include "lattix/core/NodeContainer.h"
#include "lattix/editor/DspNetworkGraph.h"

namespace lattix
{

namespace
{
constexpr int handleHeight = 28;
} // namespace

LockedContainerExtraComponent::LockedContainerExtraComponent (NodeBase* containerNode, orvo::PooledUIUpdater* updater)
    : SimpleTimer (updater, updater != nullptr),
      node (containerNode)
{
    lockIcon = createPath ("lock");
    addAndMakeVisible (gotoButton);

    // The graph is looked up on each click, because the component has no parent yet while it is
    // being constructed.
    gotoButton.onClick = [this]
    {
        if (auto* graph = findParentComponentOfClass<DspNetworkGraph>())
            graph->setCurrentRootNode (node.get(), true);
    };

    collectExternalConnections();

    if (getLockedModulationNode (containerNode) != nullptr)
    {
        // The handle has to exist before setSize(), which calls resized() and places it there.
        dragger = std::make_unique<ModulationSourceBaseComponent> (updater);
        addAndMakeVisible (*dragger);
        setSize (256, 60);
    }
    else
    {
        setSize (128, 22);
    }
}

LockedContainerExtraComponent::~LockedContainerExtraComponent() = default;

void LockedContainerExtraComponent::collectExternalConnections()
{
    // Starting from an empty list lets the method run repeatedly without duplicates.
    externalConnections.clear();
    auto* n = node.get();
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;

    if (network == nullptr)
        return;

    const auto containerTree = n->getValueTree();
    juce::Array<std::pair<juce::String, juce::String>> targets;

    std::function<void (const juce::ValueTree&)> findTargets = [&] (const juce::ValueTree& t)
    {
        if (t.hasType (PropertyIds::Parameter) && (bool) t[PropertyIds::Automated])
        {
            // A parameter sits in a list inside its node, so two steps up lead to the node that
            // owns it.
            const auto owner = t.getParent().getParent();

            if (owner != containerTree)
                targets.add ({ owner[PropertyIds::ID].toString(), t[PropertyIds::ID].toString() });
        }

        for (const auto& c : t)
            findTargets (c);
    };

    findTargets (containerTree);

    std::function<void (const juce::ValueTree&, const std::pair<juce::String, juce::String>&)> findConnections;
    findConnections = [&] (const juce::ValueTree& t, const std::pair<juce::String, juce::String>& target)
    {
        // The container's own subtree is skipped, so connections between its inner nodes do not
        // count as external. The comparison is by identity: two trees are equal only when they
        // refer to the same node data.
        if (t == containerTree)
            return;

        if (t.hasType (PropertyIds::Connection) && t[PropertyIds::NodeId].toString() == target.first
            && t[PropertyIds::ParameterId].toString() == target.second)
            externalConnections.add (t);

        for (const auto& c : t)
            findConnections (c, target);
    };

    // The whole network is walked once per target. A connection names its target by node id and
    // parameter id, so both must agree: a parameter of the same name on another node is not a
    // match.
    for (const auto& target : targets)
        findConnections (network->getValueTree(), target);
}

NodeBase* LockedContainerExtraComponent::getLockedModulationNode (NodeBase* containerNode)
{
    // Only direct children are examined, and a node that is no container gives null.
    if (auto* c = dynamic_cast<NodeContainer*> (containerNode))
        for (auto& child : c->getNodeList())
            if (child != nullptr && child->getValueTree()["FactoryPath"].toString().replace (".", "::").containsIgnoreCase ("locked_mod"))
                return child.get();

    return nullptr;
}

juce::Path LockedContainerExtraComponent::createPath (const juce::String& name)
{
    juce::Path p;

    if (name == "lock")
    {
        p.addRoundedRectangle (0.0f, 7.0f, 14.0f, 10.0f, 2.0f);
        juce::Path shackle;
        shackle.addCentredArc (7.0f, 7.0f, 4.5f, 5.0f, 0.0f, -juce::MathConstants<float>::halfPi,
                               juce::MathConstants<float>::halfPi, true);
        juce::Path stroke;
        // The arc is an open line and would be filled as a solid shape, so its stroked outline is
        // added instead.
        juce::PathStrokeType (2.0f).createStrokedPath (stroke, shackle);
        p.addPath (stroke);
    }
    else if (name == "goto")
    {
        p.addArrow ({ 0.0f, 8.0f, 14.0f, 8.0f }, 2.0f, 7.0f, 5.0f);
        p.addRectangle (14.0f, 0.0f, 2.0f, 16.0f);
    }

    return p;
}

void LockedContainerExtraComponent::resized()
{
    // With the handle, 256 by 60 leaves a row of 22 after the 28 for the handle and the gap of 10.
    // The button gets 16 by 16 at the left, the lock 12 by 12 at the right.
    auto b = getLocalBounds();

    if (dragger != nullptr)
        dragger->setBounds (b.removeFromBottom (handleHeight));

    b.removeFromBottom (10);

    const auto h = b.getHeight();
    gotoButton.setBounds (b.removeFromLeft (h).reduced (3));
    orvo::PathFactory::scalePath (lockIcon, b.removeFromRight (h).reduced (5).toFloat());

    // the look-and-feel draws the handle's cable pin from here
    getProperties().set ("circleOffsetX", (double) (h - getWidth() / 2 + 10));
    // Both offsets follow from the size: at 256 by 60 they are 22 - 128 + 10 = -96 and 9 - 60 =
    // -51.
    getProperties().set ("circleOffsetY", (double) (9 - getHeight()));
}

void LockedContainerExtraComponent::paint (juce::Graphics& g)
{
    auto b = getLocalBounds();

    if (dragger != nullptr)
        b.removeFromBottom (handleHeight + 10);

    auto textArea = b;
    textArea.removeFromLeft (2 * b.getHeight());
    textArea.removeFromRight (2 * b.getHeight());

    const auto font = juce::Font ("Lato", 13.0f, juce::Font::plain);
    const auto text = "Locked " + (node != nullptr ? node->getValueTree()["FactoryPath"].toString().replace (".", "::") : juce::String());
    const auto colour = juce::Colours::white.withAlpha (0.2f);

    g.setColour (colour);
    g.setFont (font);

    // The text is left out rather than cut off. With the handle at 256 by 60 the area is 256 - 4 *
    // 22 = 168 wide, so the text must be narrower than 158.
    if (font.getStringWidth (text) + 10 < textArea.getWidth())
        g.drawText (text, textArea, juce::Justification::centred);

    g.fillPath (lockIcon);
}

} // namespace lattix
