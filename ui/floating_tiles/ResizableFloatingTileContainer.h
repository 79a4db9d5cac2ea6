#pragma once

#include "ui/floating_tiles/FloatingTileContainer.h"

namespace orvo
{

/** Lays its child tiles out one after another along one axis, with thin draggable resizers
    between them.

    A positive "Size" is an absolute size in pixels, a negative one a relative weight; a folded
    child takes 16 pixels, a hidden one nothing, and a child whose computed size does not
    exceed its "MinSize" is hidden. Dragging a resizer rescales the relative weights on both
    sides and writes them back into the children's layout data, so that the layout survives
    storing and restoring.
*/
class ResizableFloatingTileContainer  : public FloatingTileContainer,
                                        public juce::Component,
                                        public juce::Button::Listener
{
public:
    static constexpr int resizerThickness = 4;

    //==============================================================================
    /** The bar between child index and index + 1. */
    class InternalResizer  : public juce::Component
    {
    public:
        InternalResizer (ResizableFloatingTileContainer* parentContainer, int resizerIndex);

        /** The previous side holds a tile whose last one is neither folded nor absolute. */
        bool isDragEnabled() const;

        bool isActive() const noexcept                          { return active; }
        int getNumPrevPanels() const noexcept                   { return prevPanels.size(); }
        int getNumNextPanels() const noexcept                   { return nextPanels.size(); }

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        using TileRef = juce::Component::SafePointer<FloatingTile>;

        int downOffset = 0;
        juce::Array<TileRef> prevPanels, nextPanels;
        double prevTotalSize = 0.0, nextTotalSize = 0.0;
        juce::Array<double> prevSizes, nextSizes;
        juce::Path icon;
        bool active = false;
        ResizableFloatingTileContainer* parent;
        int index;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalResizer)
    };

    //==============================================================================
    /** Vertical: children stacked top to bottom; otherwise side by side. */
    // The panel's title, not the component's accessibility title.
    using FloatingTileContent::getTitle;
    using FloatingTileContent::setTitle;

    ResizableFloatingTileContainer (FloatingTile* parentTile, bool isVerticalContainer);
    ~ResizableFloatingTileContainer() override;

    /** The panel's own "Title", possibly empty. */
    juce::String getPanelTypeName() const override              { return getTitle(); }
    bool showTitleByDefault() const override                    { return false; }

    juce::Rectangle<int> getContainerBounds() const override;
    void refreshLayout() override;

    /** Rebuilds the resizers between the children as they are now, then lays out. */
    void rebuildResizers();

    bool isVertical() const noexcept                            { return vertical; }

    /** The next layout animates the visible children; every refreshLayout() clears it. */
    void setAnimateNextLayout (bool shouldAnimate) noexcept     { animateNextLayout = shouldAnimate; }

    int getNumResizers() const noexcept                         { return resizers.size(); }
    InternalResizer* getResizer (int index) const               { return resizers[index]; }

    /** Keeps the resizers that layout hid hidden after a relayout (see resized()). */
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void buttonClicked (juce::Button* b) override;

protected:
    void componentAdded (FloatingTile* newComponent) override;
    void componentRemoved (FloatingTile* deletedComponent) override;

private:
    void performLayout (juce::Rectangle<int> area);
    void setBoundsOneDimension (juce::Component* c, int offset, int size, juce::Rectangle<int> area);
    bool shouldResizerBeShown (int resizerIndex) const;

    const bool vertical;
    bool animateNextLayout = false;
    juce::OwnedArray<InternalResizer> resizers;
    std::unique_ptr<juce::ShapeButton> addButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizableFloatingTileContainer)
};

/** Stacks its children from top to bottom. */
class HorizontalTile  : public ResizableFloatingTileContainer
{
public:
    ORVO_PANEL_TYPE_ID ("HorizontalTile")

    explicit HorizontalTile (FloatingTile* parentTile)
        : ResizableFloatingTileContainer (parentTile, true) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorizontalTile)
};

/** Places its children side by side from left to right. */
class VerticalTile  : public ResizableFloatingTileContainer
{
public:
    ORVO_PANEL_TYPE_ID ("VerticalTile")

    explicit VerticalTile (FloatingTile* parentTile)
        : ResizableFloatingTileContainer (parentTile, false) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerticalTile)
};

/** True when the component or any child, depth first, is a JUCE ResizableCornerComponent. */
bool containsResizableCorner (juce::Component* c);

} // namespace orvo
