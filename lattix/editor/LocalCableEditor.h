#pragma once

#include "lattix/core/ParameterSourceObject.h"
#include "lattix/editor/LattixExtraComponent.h"
#include "lattix/editor/ModulationSourceBaseComponent.h"
#include "lattix/nodes/properties/ComboBoxWithModeProperty.h"
#include "lattix/nodes/routing/LocalCable.h"
#include "ui/data_editors/OrvoShapeButton.h"

namespace lattix::routing
{

/** Chooses the id a local cable shares its value under, creates a new id or shows the other
    cables of the id; below sits the handle that drags the cable's output.
*/
struct local_cable_base::editor  : public LattixExtraComponent<mothernode>,
                                   public orvo::PathFactory,
                                   private juce::Button::Listener
{
    editor (local_cable_base* cable, orvo::PooledUIUpdater* updater);
    ~editor() override;

    /** Makes this the editor the local cable nodes show (the node library asks for it by
        their factory paths). Message thread; any later call changes nothing.
    */
    static void install();

    local_cable_base* getCable() const      { return dynamic_cast<local_cable_base*> (getObject()); }

    juce::Path createPath (const juce::String& name) override;
    void timerCallback() override;
    void resized() override;

    /** The "new" button's work once a name was given: an empty one changes nothing. */
    void setLocalId (const juce::String& newId);

    /** Selects the cables of the shown id in the network and zooms the graph to them. */
    void showCablesOfCurrentId();

    /** The node as the combo box binds to it. */
    struct NodeTree  : public ObjectWithValueTree
    {
        juce::ValueTree getValueTree() const override   { return node != nullptr ? node->getValueTree() : juce::ValueTree(); }
        juce::UndoManager* getUndoManager() const override  { return node != nullptr ? node->getUndoManager() : nullptr; }

        juce::WeakReference<NodeBase> node;
    };

    NodeTree nodeTree;
    ComboBoxWithModeProperty comboBox { juce::String(), "LocalId" };
    orvo::OrvoShapeButton newButton, debugButton;
    ModulationSourceBaseComponent dragger;

    bool namesGiven = false;
    int tickCounter = 0;

private:
    void buttonClicked (juce::Button* b) override;
    bool buttonLayoutMatches() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (editor)
};

} // namespace lattix::routing
