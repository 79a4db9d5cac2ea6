#pragma once

#include "scripting/components/ScriptPanel.h"
#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"
#include "ui/controls/panels/MouseCallbackComponent.h"

namespace orvo
{

class BorderPanel;

namespace ScriptCreatedComponentWrappers
{

/** Shows a script panel as a BorderPanel that replays the panel's recorded drawing, its fixed
    image or its animation, and hands the mouse and file-drop events of the screen to the
    panel's callbacks. Child panels get child wrappers whose components sit inside this one;
    a dragged panel writes its new position back into "x" and "y". Message thread only; the
    two animation-listener calls may come from the scripting thread and post their change.
*/
class PanelWrapper  : public ScriptCreatedComponentWrapper,
                      public MouseCallbackComponent::Listener,
                      public MouseCallbackComponent::RectangleConstrainer::Listener,
                      public ScriptingApi::Content::ScriptComponent::SubComponentListener,
                      public ScriptingApi::Content::ScriptPanel::AnimationListener
{
public:
    using ScriptPanel = ScriptingApi::Content::ScriptPanel;

    /** The panel's own properties, after the shared ones. */
    enum PanelProperty
    {
        borderSizeIndex = numSharedProperties, borderRadiusIndex, opaqueIndex, allowDraggingIndex,
        allowCallbacksIndex, popupMenuItemsIndex, popupOnRightClickIndex, popupMenuAlignIndex,
        selectedPopupIndexIndex, stepSizeIndex, enableMidiLearnIndex, holdIsRightClickIndex,
        isPopupPanelIndex, bufferToImageIndex
    };

    /** A panel of the content, by its index. */
    PanelWrapper (ScriptContentComponent* contentComponent, int index);

    /** A child panel of a panel wrapper (index -1). */
    PanelWrapper (ScriptContentComponent* contentComponent, ScriptPanel* childPanel);

    ~PanelWrapper() override;

    //==============================================================================
    void onPropertyChange (int propertyIndex, const juce::var& newValue) override;
    void refreshComponent() override;
    void onValueChange (const juce::var& newValue) override;

    // MouseCallbackComponent::Listener
    void mouseCallback (const juce::var& mouseInformation) override;
    void fileCallback (const juce::var& fileInformation) override;

    // RectangleConstrainer::Listener: the user dragged the panel.
    void boundsChanged (const juce::Rectangle<int>& newBounds) override;

    // SubComponentListener: keeps one child wrapper per attached child panel.
    void subComponentAdded (ScriptingApi::Content::ScriptComponent* newComponent) override;
    void subComponentRemoved (ScriptingApi::Content::ScriptComponent* componentAboutToVanish) override;

    // AnimationListener; may come from the scripting thread, so both post to the message thread.
    void animationChanged() override;
    void paintRoutineChanged() override;

    //==============================================================================
    BorderPanel* getBorderPanel() const;
    int getNumChildPanelWrappers() const noexcept              { return childPanelWrappers.size(); }
    PanelWrapper* getChildPanelWrapper (int index) const noexcept   { return childPanelWrappers[index]; }

private:
    void init();
    ScriptPanel* getPanel() const;

    /** Whether the event may reach the script: a script-made child passes, any other panel
        must be listed by the content, and the init callback must have ended.
    */
    bool canForwardEvents (ScriptPanel& panel) const;

    void addChildWrapper (ScriptPanel* child);
    void updateRange();
    void updateColours();
    void updateCustomPaintFlag();

    juce::OwnedArray<PanelWrapper> childPanelWrappers;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PanelWrapper)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelWrapper)
};

} // namespace ScriptCreatedComponentWrappers
} // namespace orvo
