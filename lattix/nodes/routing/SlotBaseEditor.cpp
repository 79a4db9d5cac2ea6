/*
 * Shows and edits which global slot a node is connected to, with a selector, a button for a new
 * slot, a meter and a status text. The slot's id lives in the node's connection property: the
 * controls write it there, and the property's listener brings the display in line. Changes to the
 * manager's slots or the node's tree rebuild the selector, while a timer polls levels and
 * repaints. One template serves signal and cable nodes, told apart by if constexpr. The connection
 * property is reached under the tree lock, and the slot or cable a node holds under that node's
 * connection lock.
 */
#include "lattix/nodes/routing/SlotBaseEditor.h"

#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/core/PropertyIds.h"
#include "engine/markdown/MarkdownRenderer.h"

#include <optional>

namespace lattix::routing
{

namespace
{
const juce::Identifier connectionId ("Connection");

/** Holds the write side of the tree lock for its scope, when there is one. */
struct ScopedTreeWrite
{
    // Without a lock the optional stays empty and nothing is held. The lock is only referred to,
    // so the caller must keep it alive for the scope.
    explicit ScopedTreeWrite (const std::shared_ptr<orvo::SpinReadWriteLock>& l)
    {
        if (l != nullptr)
            lock.emplace (*l);
    }

    std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> lock;
};

/** Holds the read side of the tree lock for its scope, when there is one. */
struct ScopedTreeRead
{
    explicit ScopedTreeRead (const std::shared_ptr<orvo::SpinReadWriteLock>& l)
    {
        if (l != nullptr)
            lock.emplace (*l);
    }

    std::optional<orvo::SpinReadWriteLock::ScopedReadLock> lock;
};
} // namespace

juce::Path RoutingIcons::createPath (const juce::String& name)
{
    juce::Path p;

    if (name == "new")
    {
        // A plus sign in a box of 10 by 10: both bars are 2 thick and cross between 4 and 6.
        p.addRectangle (4.0f, 0.0f, 2.0f, 10.0f);
        p.addRectangle (0.0f, 4.0f, 10.0f, 2.0f);
    }
    else if (name == "debug")
    {
        p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
        p.addEllipse (3.0f, 3.0f, 4.0f, 4.0f);
        // Even-odd filling turns the inner circle into a hole; non-zero winding would fill both as
        // one disc.
        p.setUsingNonZeroWinding (false);
    }

    // Any other name gives an empty path.
    return p;
}

template <typename NodeType>
SlotBaseEditor<NodeType>::SlotBaseEditor (NodeType* n, orvo::PooledUIUpdater* updater)
    : orvo::PooledUIUpdater::SimpleTimer (updater, true),
      node (n)
{
    // A null node leaves the editor without manager, tree lock or bound connection, and the
    // methods below allow for that.
    if (n != nullptr)
    {
        manager = getManagerForNetwork (n->getRootNetwork());

        if (auto* network = n->getRootNetwork())
            treeLock = network->getTreeLock();

        // Binding puts a listener on the node's tree, which changes the tree's own list, so it
        // takes the write side.
        const ScopedTreeWrite sl (treeLock);

        // unbound when the node has no such property; synchronous, so that the text follows
        // a change at once
        auto property = n->getPropertyTree().getChildWithProperty (PropertyIds::ID, connectionId.toString());

        if (property.isValid())
            connection.referTo (property.getPropertyAsValue (PropertyIds::Value, n->getUndoManager(), true));
    }

    addAndMakeVisible (newButton);

    // a receive reads a slot that its send made: it has no slot of its own to create
    if constexpr (! std::is_same_v<NodeType, GlobalCableNode>)
        newButton.setVisible (n == nullptr || n->isSender());

    slotSelector.setTextWhenNoChoicesAvailable ("No Slots available");
    slotSelector.setTextWhenNothingSelected ("No slot selected");
    slotSelector.setLookAndFeel (&comboLookAndFeel);
    slotSelector.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    slotSelector.setColour ((int) 0xff123536, juce::Colours::white);
    addAndMakeVisible (slotSelector);

    // shows nothing here; the manager's debug view is opened elsewhere
    addAndMakeVisible (debugButton);

    meter.setInterceptsMouseClicks (false, false);
    meter.setLinearMode (true);
    meter.setColour (orvo::VuMeter::backgroundColour, juce::Colours::transparentBlack);
    meter.setColour (orvo::VuMeter::ledColour, juce::Colour (0xffaaaaaa));
    meter.setOpaque (false);
    addAndMakeVisible (meter);

    if constexpr (std::is_same_v<NodeType, GlobalCableNode>)
    {
        dragger.reset (createModulationHandle (updater));
        addAndMakeVisible (*dragger);
    }

    slotSelector.setText (getConnection(), juce::dontSendNotification);

    slotSelector.addListener (this);
    newButton.onClick = [this] { showNewSlotPrompt(); };

    {
        const ScopedTreeWrite sl (treeLock);
        connection.addListener (this);

        // The callback is asynchronous, so rebuild() does not run inside the tree change that
        // caused it.
        if (n != nullptr)
            parentListener.setCallback (n->getValueTree(), orvo::valuetree::AsyncMode::Asynchronously,
                                        [this] (juce::ValueTree&) { rebuild(); });
    }

    // setSize() leads to resized(), which uses dragger and asks whether newButton is visible, so
    // both must be settled before this.
    setSize (defaultWidth, defaultHeight);

    if (manager != nullptr)
    {
        // Changes to other slot types are dropped. The async update gathers several changes in a
        // row into one rebuild on the message thread.
        manager->slotBroadcaster.addListener (*this, [] (SlotBaseEditor& e, GlobalRoutingManager::SlotType t, const juce::StringArray&)
        {
            if (t == slotType)
                e.triggerAsyncUpdate();
        }, true);
    }

    rebuild();
    updateMeterState();
}

template <typename NodeType>
SlotBaseEditor<NodeType>::~SlotBaseEditor()
{
    if (manager != nullptr)
        manager->slotBroadcaster.removeListener (this);

    {
        // the tree lets go of the connection's source here, not in the members' ends
        const ScopedTreeWrite sl (treeLock);
        connection.removeListener (this);
        connection.referTo (juce::Value());
        parentListener.reset();
    }

    slotSelector.removeListener (this);
    // The selector must let go of comboLookAndFeel before that member is destroyed.
    slotSelector.setLookAndFeel (nullptr);
}

// Refills the selector without notifying its listeners, so no connection is written meanwhile.
// Without a manager the list stays empty.
template <typename NodeType>
void SlotBaseEditor<NodeType>::rebuild()
{
    slotSelector.clear (juce::dontSendNotification);

    if (manager == nullptr)
        return;

    const auto ids = manager->getIdList (slotType);
    const auto current = getConnection();
    slotSelector.setSelectedId (0, juce::dontSendNotification);

    // Item ids start at 1, as a ComboBox keeps 0 for no selection. Refused slots take no id: of a,
    // b and c with b refused, a gets 1 and c gets 2.
    int itemId = 1;

    for (auto& id : ids)
    {
        if (isValidSlot (manager->getSlotBase (id, slotType)))
            slotSelector.addItem (id, itemId++);

        // a slot this node cannot take still names what it is connected to
        if (id == current)
            slotSelector.setText (id, juce::dontSendNotification);
    }
}

// Decides whether a slot is offered: a cable node takes any slot, a sender any signal, and a
// receiver only a signal whose specs check against its own gives OK.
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

        return signal->checkSpecsLocked (n->getSlotSpecsLocked()).code == GlobalRoutingManager::SpecError::OK;
    }
}

template <typename NodeType>
void SlotBaseEditor<NodeType>::setConnection (const juce::String& slotId)
{
    const ScopedTreeWrite sl (treeLock);
    connection.setValue (slotId);
}

template <typename NodeType>
juce::String SlotBaseEditor<NodeType>::getConnection() const
{
    const ScopedTreeRead sl (treeLock);
    // An unbound connection gives an empty text.
    return connection.toString();
}

// Writes the entered name as the connection; the editor creates no slot itself.
template <typename NodeType>
void SlotBaseEditor<NodeType>::showNewSlotPrompt()
{
    // also an empty answer (cancelled): it disconnects the node
    setConnection (orvo::MessageWithIcon::getCustomName ("Slot"));
}

// Builds the Markdown text for paint(). The node's own error comes first; otherwise the text is
// empty until the slot has both a sender and a receiver. A receiver names its sender, and a sender
// names a single receiver or gives the count.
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

        // the node may be moved to another slot meanwhile, which lets the old one go
        const orvo::SpinReadWriteLock::ScopedReadLock sl (n->getConnectionLock());

        if (auto error = n->getStatus(); error.isNotEmpty())
            return error;

        auto* slot = n->getSlot();

        if (slot == nullptr)
            return {};

        GlobalRoutingNodeBase* sender = nullptr;
        juce::Array<GlobalRoutingNodeBase*> receivers;

        for (auto& t : slot->getTargetList())
        {
            // A null target or one of another type fails the cast and is passed over.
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

// Gives the last value of the cable or the louder side of the slot: peaks of 0.2 and 0.6 give 0.6.
// Without a node, cable or slot the level is 0.
template <typename NodeType>
float SlotBaseEditor<NodeType>::getMeterLevel() const
{
    auto* n = node.get();

    if (n == nullptr)
        return 0.0f;

    const orvo::SpinReadWriteLock::ScopedReadLock sl (n->getConnectionLock());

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

// Fits the meter to the slot: one channel gives a mono meter, any other count a stereo one. A
// cable node's meter stays as the constructor made it.
template <typename NodeType>
void SlotBaseEditor<NodeType>::updateMeterState()
{
    if constexpr (! std::is_same_v<NodeType, GlobalCableNode>)
    {
        auto* n = node.get();

        if (n == nullptr)
            return;

        const orvo::SpinReadWriteLock::ScopedReadLock sl (n->getConnectionLock());
        auto* s = n->getSlot();

        if (s == nullptr)
            return;

        meter.setType (s->getSpecsLocked().numChannels == 1 ? orvo::VuMeter::MonoHorizontal : orvo::VuMeter::StereoHorizontal);

        // a living send and at least one receive
        meter.setVisible (s->isConnected());
    }
}

// Hides the first slider of the node view while the node has modulation targets, and shows it when
// there are none. The slider belongs to the view and is looked up afresh each time, so no pointer
// to it is kept.
template <typename NodeType>
void SlotBaseEditor<NodeType>::updateValueKnob()
{
    if constexpr (std::is_same_v<NodeType, GlobalCableNode>)
    {
        auto* n = node.get();
        auto* view = dynamic_cast<const juce::Component*> (findParameterSource());

        if (n == nullptr || view == nullptr)
            return;

        // the knobs of the node view are sliders; this editor holds none
        std::function<juce::Slider* (const juce::Component&)> firstSlider = [&] (const juce::Component& c) -> juce::Slider*
        {
            // Searches depth first: a child is tested before its own children, and those before
            // the next child. The lambda calls itself, which is why it is held in a std::function.
            for (auto* child : c.getChildren())
            {
                if (auto* slider = dynamic_cast<juce::Slider*> (child))
                    return slider;

                if (auto* inner = firstSlider (*child))
                    return inner;
            }

            return nullptr;
        };

        // A missing ModulationTargets child counts as having 0 children, so the knob is visible
        // then.
        if (auto* knob = firstSlider (*view))
            knob->setVisible (n->getValueTree().getChildWithName (PropertyIds::ModulationTargets).getNumChildren() == 0);
    }
}

template <typename NodeType>
void SlotBaseEditor<NodeType>::timerCallback()
{
    updateValueKnob();
    updateMeterState();

    const auto level = getMeterLevel();
    shownLevel = level;

    if constexpr (std::is_same_v<NodeType, GlobalCableNode>)
    {
        meter.setPeak (level, 0.0f);
    }
    else
    {
        if (auto* n = node.get())
        {
            const orvo::SpinReadWriteLock::ScopedReadLock sl (n->getConnectionLock());

            // The meter shows the peaks times the display gain, while shownLevel holds the level
            // without it.
            if (auto* s = n->getSlot())
                meter.setPeak (s->getPeakValue (0) * n->getDisplayGain(), s->getPeakValue (1) * n->getDisplayGain());
        }
    }

    // Repainting also picks up a new status text, which paint() asks for.
    repaint();
}

// Takes strips from the top: 32 for the buttons and selector, then for a cable node a gap of 10,
// 34 for the meter and another gap of 10, which starts the dragger at 86.
template <typename NodeType>
void SlotBaseEditor<NodeType>::resized()
{
    auto b = getLocalBounds();
    auto top = b.removeFromTop (juce::jmin (32, b.getHeight()));

    auto square = [] (juce::Rectangle<int>& row, bool left)
    {
        const auto side = juce::jmin (row.getHeight(), row.getWidth());
        // Each button takes its square off the row. A row of 200 by 32 gives buttons of 22 by 22
        // and leaves 136 for the selector, or 168 without the new button, before its margin of 2.
        return (left ? row.removeFromLeft (side) : row.removeFromRight (side)).reduced (5);
    };

    if constexpr (std::is_same_v<NodeType, GlobalCableNode>)
    {
        b.removeFromTop (juce::jmin (10, b.getHeight()));
        meter.setBounds (b.removeFromTop (juce::jmin (34, b.getHeight())).reduced (10));
        b.removeFromTop (juce::jmin (10, b.getHeight()));
        dragger->setBounds (b);
    }
    else
    {
        meter.setBounds (b.removeFromTop (juce::jmin (30, b.getHeight())).reduced (8));
    }

    // a receive has no new button: its selector takes the whole row
    if (newButton.isVisible())
        newButton.setBounds (square (top, true));

    debugButton.setBounds (square (top, false));
    slotSelector.setBounds (top.reduced (2));
}

template <typename NodeType>
juce::Rectangle<float> SlotBaseEditor<NodeType>::getStatusArea() const
{
    auto a = getLocalBounds().withTrimmedTop (juce::jmin (getHeight(), 32)).reduced (10).toFloat();
    // At a height of 100 the trimmed area starts at 42, then at 72 below the meter's 30. Moving it
    // up by 10 gives 62, the lower edge of the meter's strip.
    return a.withTrimmedTop (juce::jmin (30.0f, a.getHeight())).translated (0.0f, -10.0f);
}

template <typename NodeType>
void SlotBaseEditor<NodeType>::paint (juce::Graphics& g)
{
    if constexpr (std::is_same_v<NodeType, GlobalCableNode>)
    {
        drawDarkBackground (g, meter.getBounds().expanded (5).toFloat(), false);
    }
    else
    {
        const auto a = getLocalBounds().withTrimmedTop (juce::jmin (getHeight(), 32)).reduced (10);
        drawDarkBackground (g, a.expanded (5).toFloat(), false);

        const auto status = getStatusText();

        // The text is parsed only when it has changed, as the timer has this method run again and
        // again.
        if (status != renderedStatus)
        {
            renderedStatus = status;
            statusRenderer.reset();

            if (status.isNotEmpty())
            {
                statusRenderer = std::make_unique<orvo::MarkdownRenderer> (status);
                statusRenderer->setDefaultTextSize (13.0f);
                statusRenderer->parse();
            }
        }

        if (statusRenderer != nullptr)
        {
            const auto area = getStatusArea();
            statusRenderer->getHeightForWidth ((float) a.getWidth());
            statusRenderer->draw (g, area);
        }
    }
}

template <typename NodeType>
void SlotBaseEditor<NodeType>::comboBoxChanged (juce::ComboBox* box)
{
    // The editor's own writes to the selector use dontSendNotification, so showing a connection
    // does not come back here and set it again.
    setConnection (box->getText());
}

template <typename NodeType>
void SlotBaseEditor<NodeType>::valueChanged (juce::Value&)
{
    // The connection tells its listeners on the thread that set it (a script sets it on its
    // own): the selector and the meter follow on the message thread.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // The flag is set before the update is asked for, so the handler cannot run for this
        // change and miss it.
        connectionChangedElsewhere = true;
        triggerAsyncUpdate();
        return;
    }

    showConnection();
}

template <typename NodeType>
void SlotBaseEditor<NodeType>::showConnection()
{
    slotSelector.setText (getConnection(), juce::dontSendNotification);
    updateMeterState();
}

template <typename NodeType>
void SlotBaseEditor<NodeType>::handleAsyncUpdate()
{
    // rebuild() clears the text and restores it only for an id the manager lists. showConnection()
    // must therefore come after it, to show the new id whether listed or not.
    rebuild();

    // Reads and clears the flag in one step, so a change arriving in between is not lost.
    if (connectionChangedElsewhere.exchange (false))
        showConnection();
}

// Makes the editor that fits the node, or gives null for a null node or one of neither kind. The
// component is not kept here, so the caller has to own it.
juce::Component* createGlobalSlotEditor (NodeBase* node, orvo::PooledUIUpdater* updater)
{
    if (auto* cable = dynamic_cast<GlobalCableNode*> (node))
        return new SlotBaseEditor<GlobalCableNode> (cable, updater);

    if (auto* signal = dynamic_cast<GlobalRoutingNodeBase*> (node))
        return new SlotBaseEditor<GlobalRoutingNodeBase> (signal, updater);

    return nullptr;
}

// The template's methods are defined in this source file, so their code must be made here for both
// node types; a further type would need its own line.
template class SlotBaseEditor<GlobalRoutingNodeBase>;
template class SlotBaseEditor<GlobalCableNode>;

} // namespace lattix::routing
