#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvo
{

/** Draws every rectangle object found in a script value, labelled with its path (such as
    "areas[2].inner"), always including the origin, and measures a dragged area in the
    rectangles' own coordinates. It shows a snapshot of the value it was made with. Message
    thread.
*/
class RectViewer  : public juce::Component
{
public:
    struct Item
    {
        juce::String name;
        juce::Rectangle<double> rectangle;
        juce::Colour colour;
    };

    using ValuePredicate = std::function<bool (const juce::String& path, const juce::var& value)>;

    RectViewer (const juce::String& name, const juce::var& value);
    ~RectViewer() override;

    /** Whether the value or anything nested in it holds a rectangle object. */
    static bool containsRectangles (const juce::var& value);

    /** Calls the predicate with every nested value and its path ("[i]" for array elements,
        ".name" for properties), the value itself first; stops with true once it returns true.
    */
    static bool forEachNestedValue (const juce::var& value, const juce::String& path, const ValuePredicate& predicate);

    /** The rectangle a value holds when it is a rectangle object. */
    static bool getRectangle (const juce::var& value, juce::Rectangle<double>& result);

    //==============================================================================
    const juce::Array<Item>& getItems() const noexcept          { return items; }
    juce::Rectangle<double> getItemBounds() const noexcept      { return bounds; }
    const juce::Array<int>& getHoveredItems() const noexcept    { return hovered; }
    juce::Rectangle<int> getDragArea() const noexcept           { return dragArea; }

    /** From the rectangles' coordinates into the component's. */
    juce::AffineTransform getTransform() const;

    /** The label boxes of the items in order, pushed apart where they would overlap. */
    juce::Array<juce::Rectangle<int>> getLabelBoxes() const;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    static constexpr int minSize = 200;
    static constexpr int maxSize = 800;
    static constexpr int labelHeight = 20;

private:
    juce::Rectangle<int> placeLabel (const juce::String& text, juce::Rectangle<float> target,
                                     const juce::Array<juce::Rectangle<int>>& placed) const;
    juce::Rectangle<float> getItemArea (int index) const;

    juce::Array<Item> items;
    juce::Rectangle<double> bounds;
    juce::Array<int> hovered;
    juce::Rectangle<int> dragArea;
    juce::ResizableCornerComponent resizer { this, nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RectViewer)
};

} // namespace orvo
