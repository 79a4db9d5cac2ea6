#pragma once

#include "lattix/core/NodeBase.h"
#include "lattix/editor/MultiColumnPropertyPanel.h"
#include "ui/data_editors/OvPropertyPanelLookAndFeel.h"

namespace lattix
{

/** A panel of the properties of one value tree (a node's or a network's), in one or two
    columns; edits go into the tree through the node's undo manager.
*/
class PropertyEditor  : public juce::Component
{
public:
    static constexpr int width = 400;

    PropertyEditor (NodeBase* node, bool useTwoColumns, juce::ValueTree data,
                    juce::Array<juce::Identifier> hiddenIds, bool includeNodeProperties);
    ~PropertyEditor() override;

    /** The component for one property of the tree: a toggle for the on/off properties,
        colour selectors for "NodeColour" and "ModColour", range sliders for a parameter's
        values, choice lists for its modulation mode and converter, a multi-line text for
        "Comment", else a one-line text.
    */
    static juce::PropertyComponent* createPropertyComponent (juce::ValueTree data, const juce::Identifier& id, juce::UndoManager* um);

    MultiColumnPropertyPanel& getPanel() noexcept       { return *panel; }

    void resized() override                             { panel->setBounds (getLocalBounds()); }

private:
    // A script stores into the node's tree on its own thread: the rows join and leave it (each
    // value and watcher is a listener of the tree) under the write side of this lock.
    std::shared_ptr<orvo::SpinReadWriteLock> treeLock;
    orvo::OvPropertyPanelLookAndFeel laf;
    std::unique_ptr<MultiColumnPropertyPanel> panel { std::make_unique<MultiColumnPropertyPanel>() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertyEditor)
};

} // namespace lattix
