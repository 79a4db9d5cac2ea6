#pragma once

#include "lattix/core/Error.h"
#include "lattix/core/NodeBase.h"
#include "lattix/editor/LattixExtraComponent.h"
#include "ui/data_editors/VuMeter.h"

namespace lattix::cable::dynamic
{

/** The editor of a send or receive node: a level meter while connected, and a handle that is
    dragged onto an editor of the other kind to connect the two.
*/
class editor  : public LattixExtraComponent<NodeBase>,
                public juce::DragAndDropTarget
{
public:
    editor (NodeBase* sendOrReceive, orvo::PooledUIUpdater* updater);
    ~editor() override;

    bool isSend() const;
    bool isReceive() const;

    /** A send with receives in its "Connection", a receive fed by a send. */
    bool isConnected() const;

    /** True for a receive that currently reads the cable of that send's editor. */
    bool isListeningTo (const editor& send) const;

    /** The editor of a send or receive node; null for every other node. */
    static editor* createFor (NodeBase* node, orvo::PooledUIUpdater* updater);

    /** Shows the meter only while connected. */
    void applyConnectedState();

    /** Two editors connect when they differ and exactly one belongs to a send. */
    bool canConnectTo (const editor& other) const;

    /** The first mismatch of channels, sample rate or block size of a send against a receive. */
    static Error compareSpecs (const PrepareSpecs& send, const PrepareSpecs& receive);

    /** Connects the receive of the pair to the send's cable; false when they do not fit. */
    static bool connect (editor& a, editor& b);

    /** Gives a connected receive its own empty cable back. */
    bool disconnect();

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    orvo::VuMeter meter;
    bool draggedOver = false;
    bool highlighted = false;
    Error lastCompatibility;

    juce::Rectangle<float> getIconArea() const noexcept     { return iconArea; }

private:
    juce::Component* findDragContainer() const;
    void setHighlightsUnder (juce::Component* container, bool on);
    void repaintGraph();

    juce::Path icon;
    juce::Rectangle<float> iconArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (editor)
};

} // namespace lattix::cable::dynamic
