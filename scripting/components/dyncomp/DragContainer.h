#pragma once

#include "scripting/components/dyncomp/Base.h"

namespace orvo::dyncomp
{

/** The dynamic component of type "DragContainer": its items (child components) are stacked
    along one axis and reordered by dragging them.

    The order is its value: the slot numbers ("min" plus each item's "index") in the order
    shown. Writing that array into "Values" reorders the items at once; a drag writes it when
    the item is dropped. With a "processorId", the data's handler applies the same order to an
    effect chain, which makes the container a reorderable effect rack.
*/
class DragContainer  : public Base
{
public:
    static constexpr double defaultAnimationSpeed = 150.0;
    static constexpr int defaultDragMargin = 3;

    /** How long an item slides to its new place, whatever the speed. */
    static constexpr int animationDurationMs = 200;

    //==============================================================================
    /** Moves one item with the mouse and keeps it inside the container across the axis. */
    class Dragger  : public juce::MouseListener,
                     public juce::ComponentBoundsConstrainer
    {
    public:
        Dragger (DragContainer& parent, Base* item);
        ~Dragger() override;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

        Base* getItem() const noexcept      { return item.getComponent(); }

    private:
        DragContainer& container;
        juce::Component::SafePointer<Base> item;
        juce::Component::SafePointer<juce::Component> itemContent;
        juce::ComponentDragger dragger;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dragger)
    };

    //==============================================================================
    DragContainer (Data::Ptr d, const juce::ValueTree& node);
    ~DragContainer() override;

    void onChildDataChange (juce::ValueTree childNode, bool wasAdded) override;

    /** Reorders the items to an array of slot numbers with as many entries as items. */
    void updateFromData (const juce::var& newValue) override;

    bool isWrapper() const override     { return false; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    /** Makes the order (positions into the dragger list) current when it differs or when
        forced, and lays the items out.
    */
    void setOrder (const juce::Array<int>& newOrder, bool force);

    /** Takes the order that the items' current bounds imply. */
    void updateOrderFromPositions (bool writeToData);

    /** Stacks the items in the current order; with writeToData their nodes get the bounds. */
    void rebuildPositions (bool writeToData);

    const juce::Array<int>& getCurrentOrder() const noexcept    { return currentOrder; }
    int getNumDraggers() const noexcept                         { return draggers.size(); }
    Dragger* getDragger (int index) const noexcept              { return draggers[index]; }
    Base* getDraggedItem() const noexcept                       { return draggedItem.getComponent(); }

    bool isVertical() const noexcept                            { return vertical; }
    double getAnimationSpeed() const noexcept                   { return animationSpeed; }
    int getDragMargin() const noexcept                          { return dragMargin; }

private:
    /** Writes Values[id] = the slot numbers of the current order. */
    void writeOrderToData();

    juce::Component::SafePointer<Base> draggedItem;
    bool vertical = true;
    double animationSpeed = defaultAnimationSpeed;
    int dragMargin = defaultDragMargin;
    juce::Array<int> currentOrder;
    juce::OwnedArray<Dragger> draggers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragContainer)
};

} // namespace orvo::dyncomp
