#pragma once

#include "lattix/editor/NodeComponent.h"
#include "lattix/editor/PropertyEditor.h"
#include "ui/data_editors/OrvoShapeButton.h"

namespace lattix
{

/** A node's properties above its network's properties, with buttons that open the export,
    wrap and surround menus.
*/
class NodePopupEditor  : public juce::Component,
                         public juce::Button::Listener
{
public:
    /** The icons of the three buttons. */
    struct Factory  : public orvo::PathFactory
    {
        juce::String getId() const override             { return "edit"; }
        juce::Path createPath (const juce::String& id) override;
    };

    static constexpr int titleHeight = 28;

    explicit NodePopupEditor (NodeComponent* nc);

    /** The menu a button opens: export, wrap or surround. */
    static juce::PopupMenu createMenu (const juce::String& buttonName);

    void resized() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& k) override;
    void buttonClicked (juce::Button* b) override;

    /** A menu result goes to the node component, then the viewport's modal window closes. */
    void handleMenuResult (int result);

    PropertyEditor& getNodeEditor() noexcept            { return nodeEditor; }
    PropertyEditor& getNetworkEditor() noexcept         { return networkEditor; }
    juce::Button& getButton (const juce::String& name);
    juce::Rectangle<float> getTitleArea() const noexcept    { return titleArea; }

    /** Told of each button click (also from a key) before its menu opens. */
    std::function<void (const juce::String&)> onButtonClick;

private:
    static juce::ValueTree networkTreeOf (NodeComponent* nc);

    Factory factory;
    juce::Component::SafePointer<NodeComponent> nodeComponent;
    PropertyEditor nodeEditor, networkEditor;
    orvo::OrvoShapeButton exportButton, wrapButton, surroundButton;
    juce::Rectangle<float> titleArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodePopupEditor)
};

} // namespace lattix
