#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/ui/PathFactory.h"
#include "engine/foundation/valuetree/ParentListener.h"
#include "lattix/core/routing/GlobalCableNode.h"
#include "lattix/core/routing/GlobalRoutingNodeBase.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "ui/data_editors/LattixComboBoxLookAndFeel.h"
#include "ui/data_editors/OrvoShapeButton.h"
#include "ui/data_editors/VuMeter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>

namespace orvo
{
class MarkdownRenderer;
}

namespace lattix::routing
{

/** The editor that picks the slot of a global node: a combo box of the manager's slots of the
    node's kind ("Connection" takes the chosen id), a "new" button that asks for a name, a
    "debug" button and a level meter; the cable editor adds the drag handle of the node's
    modulation output below the meter, and the send and receive editor tells below its meter
    what the slot connects it to. NodeType is GlobalRoutingNodeBase (signal slots) or
    GlobalCableNode (cable slots). Holds the node weakly and the manager counted; message thread.
*/
/** The icons of the slot editors' "new" and "debug" buttons. */
struct RoutingIcons  : public orvo::PathFactory
{
    juce::Path createPath (const juce::String& name) override;
};

template <typename NodeType>
class SlotBaseEditor  : public LattixExtraComponentBase,
                        public orvo::PooledUIUpdater::SimpleTimer,
                        private juce::ComboBox::Listener,
                        private juce::Value::Listener,
                        private juce::AsyncUpdater
{
public:
    static constexpr int defaultWidth = 256, defaultHeight = std::is_same_v<NodeType, GlobalCableNode> ? 114 : 130;

    static constexpr GlobalRoutingManager::SlotType slotType = std::is_same_v<NodeType, GlobalCableNode> ? GlobalRoutingManager::SlotType::Cable
                                                                                                         : GlobalRoutingManager::SlotType::Signal;

    SlotBaseEditor (NodeType* n, orvo::PooledUIUpdater* updater);
    ~SlotBaseEditor() override;

    /** Clears the list and adds the offered ids of this kind, numbered from 1 in the manager's
        order; the node's connection is shown as the text, without notification, whenever it
        names a slot of this kind (also one that is not offered).
    */
    void rebuild();

    /** Writes a slot id into the node's "Connection" (a new id creates the slot). */
    void setConnection (const juce::String& slotId);
    juce::String getConnection() const;

    /** The "new" button: asks for a name with the name prompt for a "Slot" and writes the
        answer into the connection; a cancelled prompt writes an empty one (disconnecting).
    */
    void showNewSlotPrompt();

    /** Whether the slot is offered: every cable to a cable node, every signal slot to a send;
        a receive takes a signal slot only with its own sample rate and channel count and a
        block size of at least its own.
    */
    virtual bool isValidSlot (GlobalRoutingManager::SlotBase::Ptr slot) const;

    /** What a send or receive is connected to: its connection error when it has one, else
        "Connected to `id`" (the only receiver, or the send a receive reads),
        "Connected to n targets" for a send with several receivers, or empty. Empty for cables.
    */
    juce::String getStatusText() const;

    /** The meter's level: the send's or receive's slot peak, or the cable's value. */
    float getMeterLevel() const;

    /** The cable editor: shows the first knob of the node's view exactly while the node's
        modulation output drives no parameter (the output then stands for the value).
    */
    void updateValueKnob();

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    juce::ComboBox& getSlotSelector() noexcept          { return slotSelector; }
    orvo::OrvoShapeButton& getNewButton() noexcept      { return newButton; }
    orvo::OrvoShapeButton& getDebugButton() noexcept    { return debugButton; }
    juce::Rectangle<int> getMeterBounds() const         { return meter.getBounds(); }
    orvo::VuMeter& getMeter() noexcept                  { return meter; }

    /** The cable editor's modulation drag handle; null in the send and receive editor. */
    juce::Component* getDragHandle() const noexcept     { return dragger.get(); }

    /** Where the send and receive editor draws its status text. */
    juce::Rectangle<float> getStatusArea() const;

private:
    void comboBoxChanged (juce::ComboBox* box) override;
    void valueChanged (juce::Value&) override;
    void handleAsyncUpdate() override;

    /** Meter type and visibility of the send and receive editor, from its slot. */
    void updateMeterState();

    /** The connection's text in the selector (without notification) and the meter's state. */
    void showConnection();

    juce::WeakReference<NodeType> node;
    GlobalRoutingManager::Ptr manager;

    // the network's tree lock (none for a node outside a network): the connection and the
    // parent listener join and leave the node's tree under it, and the connection is read and
    // written under it
    std::shared_ptr<orvo::SpinReadWriteLock> treeLock;
    juce::Value connection;

    RoutingIcons icons;
    orvo::LattixComboBoxLookAndFeel comboLookAndFeel;
    juce::ComboBox slotSelector;
    orvo::OrvoShapeButton newButton { "new", nullptr, icons };
    orvo::OrvoShapeButton debugButton { "debug", nullptr, icons };
    orvo::VuMeter meter { 0.0f, 0.0f, orvo::VuMeter::MonoHorizontal };
    std::unique_ptr<juce::Component> dragger;
    float shownLevel = 0.0f;
    std::atomic<bool> connectionChangedElsewhere { false };

    // the status text, parsed again only when it changes
    juce::String renderedStatus;
    std::unique_ptr<orvo::MarkdownRenderer> statusRenderer;

    // the node's tree entering a network may change which slots it can take
    orvo::valuetree::ParentListener parentListener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SlotBaseEditor)
    JUCE_DECLARE_NON_COPYABLE (SlotBaseEditor)
};

/** The slot editor of a global node ("global_send", "global_receive", "global_cable"), which
    are nodes of their own rather than wrapped objects, so the node is handed in; null for any
    other node.
*/
juce::Component* createGlobalSlotEditor (NodeBase* node, orvo::PooledUIUpdater* updater);

extern template class SlotBaseEditor<GlobalRoutingNodeBase>;
extern template class SlotBaseEditor<GlobalCableNode>;

} // namespace lattix::routing
