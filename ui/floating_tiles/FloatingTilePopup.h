#pragma once

#include "engine/foundation/ui/PathFactory.h"
#include "ui/data_editors/OrvoShapeButton.h"

#include <functional>
#include <memory>

namespace orvo
{

/** A transient editor shown on the root tile next to an anchor point of some component, with
    a close button and a move button that detaches it from its anchor so that it can be dragged.
    The root tile shows one attached popup at a time and keeps any number of detached ones.
*/
class FloatingTilePopup  : public juce::Component,
                           public juce::Button::Listener,
                           public juce::ComponentListener
{
public:
    /** The move icon, for every id. */
    class Factory  : public PathFactory
    {
    public:
        juce::Path createPath (const juce::String& name) override;
    };

    /** The round close button with a cross. */
    class CloseButton  : public juce::Button
    {
    public:
        CloseButton();

        void resized() override;
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    private:
        juce::Path cross;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloseButton)
    };

    /** Owns the content; listens to it and to the anchor. */
    FloatingTilePopup (juce::Component* content, juce::Component* attachedComponent, juce::Point<int> attachPoint);
    ~FloatingTilePopup() override;

    /** Places the popup next to its anchor, or closes it when the anchor is gone. */
    void updatePosition();

    /** The height of the title strip: 22 for a named content, else 0. */
    int getTitleHeight() const;

    juce::Component* getComponent() const noexcept              { return content.get(); }
    juce::Component* getAttachedComponent() const noexcept      { return attachedComponent.getComponent(); }
    bool isDetached() const                                     { return moveButton->getToggleState(); }

    juce::Button& getCloseButton() noexcept                     { return *closeButton; }
    juce::Button& getMoveButton() noexcept                      { return *moveButton; }

    /** Stops listening to the anchor and forgets it, then lets updatePosition() close the popup. */
    void deleteAndClose();

    void resized() override;
    void buttonClicked (juce::Button* b) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component& c) override;

    /** Told true when the popup is detached and false when attached again. */
    std::function<void (bool)> onDetachChange;

private:
    juce::Rectangle<int> getFullBounds() const;
    void attachToAnchor();
    void detachFromAnchor();

    bool dragging = false;
    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;
    Factory factory;
    juce::Component::SafePointer<juce::Component> attachedComponent;
    juce::Point<int> attachPoint;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<CloseButton> closeButton;
    std::unique_ptr<OrvoShapeButton> moveButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingTilePopup)
};

} // namespace orvo
