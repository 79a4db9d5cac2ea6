#include "lattix/nodes/routing/SlotBaseEditor.h"

#include "engine/project/ui/MessageWithIcon.h"

namespace lattix::routing
{

namespace
{
const juce::Identifier connectionId ("Connection");

juce::Path createPlusShape()
{
    juce::Path p;
    p.addRectangle (4.0f, 0.0f, 2.0f, 10.0f);
    p.addRectangle (0.0f, 4.0f, 10.0f, 2.0f);
    return p;
}

juce::Path createDebugShape()
{
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
    p.addEllipse (3.0f, 3.0f, 4.0f, 4.0f);
    p.setUsingNonZeroWinding (false);
    return p;
}
} // namespace

template <typename NodeType>
SlotBaseEditor<NodeType>::SlotBaseEditor (NodeType* n, orvo::PooledUIUpdater* updater)
    : orvo::PooledUIUpdater::SimpleTimer (updater, true),
      node (n)
{
    if (n != nullptr)
    {
        manager = getManagerForNetwork (n->getRootNetwork());
        nodeTree = n->getValueTree();
        nodeTree.addListener (this);
    }

    slotSelector.setTextWhenNoChoicesAvailable ("No Slots available");
    slotSelector.setTextWhenNothingSelected ("No slot selected");
    slotSelector.addListener (this);
    addAndMakeVisible (slotSelector);

    newButton.setShape (createPlusShape(), false, true, false);
    newButton.onClick = [this] { showNewSlotPrompt(); };
    addAndMakeVisible (newButton);

    // a receive reads a slot that its send made: it has no slot of its own to create
    if constexpr (! std::is_same_v<NodeType, GlobalCableNode>)
        newButton.setVisible (n == nullptr || n->isSender());

    // shows nothing here; the manager's debug view is opened elsewhere
    debugButton.setShape (createDebugShape(), false, true, false);
    addAndMakeVisible (debugButton);

    if (manager != nullptr)
    {
        manager->slotBroadcaster.addListener (*this, [] (SlotBaseEditor& e, GlobalRoutingManager::SlotType t, const juce::StringArray&)
        {
            if (t == slotType)
                e.rebuildSlotList();
        }, false);
    }

    rebuildSlotList();
    setSize (defaultWidth, defaultHeight);
}

template <typename NodeType>
SlotBaseEditor<NodeType>::~SlotBaseEditor()
{
    if (manager != nullptr)
        manager->slotBroadcaster.removeListener (this);

    nodeTree.removeListener (this);
    slotSelector.removeListener (this);
}

template <typename NodeType>
void SlotBaseEditor<NodeType>::rebuildSlotList()
{
    slotSelector.clear (juce::dontSendNotification);

    if (manager == nullptr)
        return;

    const auto current = getConnection();
    int itemId = 1;

    for (auto& id : manager->getIdList (slotType))
    {
        if (! isValidSlot (manager->getSlotBase (id, slotType)))
            continue;

        slotSelector.addItem (id, itemId);

        if (id == current)
            slotSelector.setSelectedId (itemId, juce::dontSendNotification);

        ++itemId;
    }
}

template <typename NodeType>
bool SlotBaseEditor<NodeType>::isValidSlot (GlobalRoutingManager::SlotBase::Ptr slot) const
{
    if (slot == nullptr)
        return false;

    if constexpr (std::is_same_v<NodeType, GlobalCableNode>)
    {
        return true;
    }
    else
    {
        auto* signal = dynamic_cast<GlobalRoutingManager::Signal*> (slot.get());
        auto* n = node.get();

        if (signal == nullptr || n == nullptr)
            return false;

        if (n->isSender())
            return true;

        return signal->checkSpecs (n->getSlotSpecs()).code == GlobalRoutingManager::SpecError::OK;
    }
}

template <typename NodeType>
void SlotBaseEditor<NodeType>::setConnection (const juce::String& slotId)
{
    if (auto* n = node.get())
        GlobalRoutingNodeBase::getOrCreateNodeProperty (*n, connectionId, juce::String())
            .setProperty (PropertyIds::Value, slotId, n->getUndoManager());
}

template <typename NodeType>
juce::String SlotBaseEditor<NodeType>::getConnection() const
{
    if (auto* n = node.get())
        return n->getPropertyTree().getChildWithProperty (PropertyIds::ID, connectionId.toString())[PropertyIds::Value].toString();

    return {};
}

template <typename NodeType>
void SlotBaseEditor<NodeType>::showNewSlotPrompt()
{
    // also an empty answer (cancelled): it disconnects the node
    setConnection (orvo::MessageWithIcon::getCustomName ("Slot"));
}

template <typename NodeType>
juce::String SlotBaseEditor<NodeType>::getStatusText() const
{
    if constexpr (std::is_same_v<NodeType, GlobalCableNode>)
    {
        return {};
    }
    else
    {
        auto* n = node.get();

        if (n == nullptr)
            return {};

        if (auto error = n->getStatus(); error.isNotEmpty())
            return error;

        auto* slot = n->getSlot();

        if (slot == nullptr)
            return {};

        GlobalRoutingNodeBase* sender = nullptr;
        juce::Array<GlobalRoutingNodeBase*> receivers;

        for (auto& t : slot->getTargetList())
        {
            if (auto* g = dynamic_cast<GlobalRoutingNodeBase*> (t.get()))
            {
                if (g->isSender())
                    sender = g;
                else
                    receivers.add (g);
            }
        }

        if (sender == nullptr || receivers.isEmpty())
            return {};

        const auto quoted = [] (NodeBase* x) { return "`" + x->getId() + "`"; };

        if (! n->isSender())
            return "Connected to " + quoted (sender);

        if (receivers.size() == 1)
            return "Connected to " + quoted (receivers.getFirst());

        return "Connected to " + juce::String (receivers.size()) + " targets";
    }
}

template <typename NodeType>
float SlotBaseEditor<NodeType>::getMeterLevel() const
{
    auto* n = node.get();

    if (n == nullptr)
        return 0.0f;

    if constexpr (std::is_same_v<NodeType, GlobalCableNode>)
    {
        // the cable's value, whoever sent it last
        if (auto* c = n->getCable())
            return (float) c->getLastValue();

        return 0.0f;
    }
    else
    {
        if (auto* s = n->getSlot())
            return juce::jmax (s->getPeakValue (0), s->getPeakValue (1));

        return 0.0f;
    }
}

template <typename NodeType>
void SlotBaseEditor<NodeType>::timerCallback()
{
    const auto level = getMeterLevel();

    if (level != shownLevel)
    {
        shownLevel = level;
        repaint (meterBounds);
    }
}

template <typename NodeType>
void SlotBaseEditor<NodeType>::resized()
{
    auto b = getLocalBounds();
    auto top = b.removeFromTop (juce::jmin (32, b.getHeight()));

    auto square = [] (juce::Rectangle<int>& row, bool left)
    {
        const auto side = juce::jmin (row.getHeight(), row.getWidth());
        return (left ? row.removeFromLeft (side) : row.removeFromRight (side)).reduced (5);
    };

    if constexpr (std::is_same_v<NodeType, GlobalCableNode>)
    {
        b.removeFromTop (juce::jmin (10, b.getHeight()));
        meterBounds = b.removeFromTop (juce::jmin (34, b.getHeight())).reduced (10);
    }
    else
    {
        meterBounds = b.removeFromTop (juce::jmin (30, b.getHeight())).reduced (8);
    }

    // a receive has no new button: its selector takes the whole row
    if (newButton.isVisible())
        newButton.setBounds (square (top, true));

    debugButton.setBounds (square (top, false));
    slotSelector.setBounds (top.reduced (2));
}

template <typename NodeType>
void SlotBaseEditor<NodeType>::paint (juce::Graphics& g)
{
    auto m = meterBounds.toFloat();
    g.setColour (juce::Colour (0xff262626));
    g.fillRect (m);

    const auto level = juce::jlimit (0.0f, 1.0f, shownLevel);
    g.setColour (getControlColour());
    g.fillRect (m.withWidth (m.getWidth() * level));

    if (const auto status = getStatusText(); status.isNotEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.setFont (juce::Font (13.0f));
        g.drawFittedText (status.removeCharacters ("`"), juce::Rectangle<int> (10, 62, juce::jmax (0, getWidth() - 20), 48),
                          juce::Justification::topLeft, 3);
    }
}

template <typename NodeType>
void SlotBaseEditor<NodeType>::comboBoxChanged (juce::ComboBox* box)
{
    setConnection (box->getText());
}

template <typename NodeType>
void SlotBaseEditor<NodeType>::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    if (id == PropertyIds::Value && t[PropertyIds::ID].toString() == connectionId.toString())
        rebuildSlotList();
}

juce::Component* createGlobalSlotEditor (NodeBase* node, orvo::PooledUIUpdater* updater)
{
    if (auto* cable = dynamic_cast<GlobalCableNode*> (node))
        return new SlotBaseEditor<GlobalCableNode> (cable, updater);

    if (auto* signal = dynamic_cast<GlobalRoutingNodeBase*> (node))
        return new SlotBaseEditor<GlobalRoutingNodeBase> (signal, updater);

    return nullptr;
}

template class SlotBaseEditor<GlobalRoutingNodeBase>;
template class SlotBaseEditor<GlobalCableNode>;

} // namespace lattix::routing
