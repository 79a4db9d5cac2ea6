#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/editor/ModulationSourceBaseComponent.h"
#include "ui/data_editors/OrvoShapeButton.h"

namespace lattix
{

/** What a locked serial container shows instead of its children: a lock, a button that opens
    the container as the graph's root and, when the container has a locked modulation output,
    that output's drag handle.
*/
class LockedContainerExtraComponent  : public juce::Component,
                                       public orvo::PathFactory,
                                       public orvo::PooledUIUpdater::SimpleTimer
{
public:
    LockedContainerExtraComponent (NodeBase* containerNode, orvo::PooledUIUpdater* updater);
    ~LockedContainerExtraComponent() override;

    /** The first child whose path names a locked modulation output, or null. */
    static NodeBase* getLockedModulationNode (NodeBase* containerNode);

    juce::Path createPath (const juce::String& name) override;

    /** Lists the connections from outside the container that reach the automated parameters
        of the nodes inside it (the container's own parameters excluded).
    */
    void collectExternalConnections();

    const juce::Array<juce::ValueTree>& getExternalConnections() const noexcept    { return externalConnections; }

    NodeBase* getContainerNode() const noexcept     { return node.get(); }

    void timerCallback() override  {}
    void resized() override;
    void paint (juce::Graphics& g) override;

    ModulationSourceBaseComponent* getModulationHandle() const noexcept    { return dragger.get(); }
    juce::Rectangle<float> getLockIconBounds() const                        { return lockIcon.getBounds(); }

    orvo::OrvoShapeButton gotoButton { "goto", nullptr, *this };

private:
    juce::WeakReference<NodeBase> node;
    std::unique_ptr<ModulationSourceBaseComponent> dragger;
    juce::Path lockIcon;
    juce::Array<juce::ValueTree> externalConnections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockedContainerExtraComponent)
};

} // namespace lattix
