#pragma once

#include "engine/foundation/ui/PathFactory.h"
#include "engine/foundation/ui/ScrollbarFader.h"
#include "ui/data_editors/OrvoShapeButton.h"

#include <memory>

namespace orvo
{

/** A scrolling view whose height the user drags at its bottom edge, with a button that grows
    it to show the whole viewed component.

    A floating tile wraps a component that cannot resize itself in one of these when it shows
    it in a popup; the enclosing popup follows the view's size. Message thread only.
*/
class ResizableViewport  : public juce::Component,
                           public PathFactory,
                           public juce::Button::Listener,
                           public juce::ComponentListener
{
public:
    static constexpr int footerHeight = 18;
    static constexpr int defaultScrollBarThickness = 12;
    static constexpr int maximumWidth = 1720;
    static constexpr int maximisedHeightMargin = 80;
    static constexpr int topLevelMargin = 200;

    /** The maximum height limits maximise(); the button starts on or off as the flag says,
        without maximising (the view has no content yet).
    */
    ResizableViewport (int maximumHeight, bool initiallyMaximised);
    ~ResizableViewport() override;

    //==============================================================================
    /** Shows the component (owned) and follows its size while maximised. */
    void setViewedComponent (juce::Component* newComponent);
    juce::Component* getViewedComponent() const noexcept       { return viewport.getViewedComponent(); }

    /** An optional component above the view, its own height high (not owned). */
    void setHeader (juce::Component* newHeader);

    void setScrollBarThickness (int thickness);
    int getScrollBarThickness() const noexcept                 { return viewport.getScrollBarThickness(); }

    /** The height that un-maximising returns to. */
    void setStoredHeight (int newHeight) noexcept              { storedHeight = newHeight; }
    int getStoredHeight() const noexcept                       { return storedHeight; }

    /** Grows the view to the viewed component's size plus the footer and the header, within
        the maximum height less 80, a width of 1720 and the top-level component's size less
        200; takes the viewed component's name, hides the edge and lets the enclosing popup
        place itself again.
    */
    void maximise();

    bool isMaximised() const noexcept                          { return maximiseButton.getToggleState(); }

    juce::Viewport& getViewport() noexcept                     { return viewport; }
    juce::Button& getMaximiseButton() noexcept                 { return maximiseButton; }
    juce::Component& getEdge() noexcept                        { return edge; }

    //==============================================================================
    /** The maximise icon, for every id. */
    juce::Path createPath (const juce::String& name) override;

    void resized() override;

    /** A maximised view fits itself again once it is placed in another window or popup. */
    void parentHierarchyChanged() override;

    void buttonClicked (juce::Button* b) override;
    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;

private:
    juce::Component* header = nullptr;
    juce::ResizableEdgeComponent edge { this, nullptr, juce::ResizableEdgeComponent::bottomEdge };
    juce::Viewport viewport;
    ScrollbarFader::Laf laf;
    OrvoShapeButton maximiseButton;
    const int maxHeight;
    int storedHeight = 0;
    juce::Colour transparent { juce::Colours::transparentBlack };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizableViewport)
};

} // namespace orvo
