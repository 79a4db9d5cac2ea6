#pragma once

#include "engine/foundation/ui/PathFactory.h"

namespace orvo
{

/** An icon button that draws a factory's path and shows an on and an off state, each with its
    own shape and colours. The button's name is the icon id.
*/
class OrvoShapeButton  : public juce::ShapeButton,
                         public juce::Button::Listener
{
public:
    /** The factory is only used here; the off shape is the on shape without a second id. */
    OrvoShapeButton (const juce::String& name, juce::Button::Listener* listener, PathFactory& factory,
                     const juce::String& offName = {});
    ~OrvoShapeButton() override;

    /** Clicking toggles the state, and the button then refreshes its own shape and colours. */
    void setToggleModeWithColourChange (bool shouldTakeToggleMode);

    /** Sets the state without a notification and refreshes; nothing when the state is already
        that one, unless forced.
    */
    void setToggleStateAndUpdateIcon (bool newState, bool forceUpdate = false);

    /** Replaces the shapes; they show at the next refreshShape(). */
    void setShapes (juce::Path newOnShape, juce::Path newOffShape);

    void refreshShape();
    void refreshButtonColours();

    void buttonClicked (juce::Button* b) override;

    juce::ModifierKeys getLastModifiers() const noexcept    { return lastModifiers; }

    juce::Colour onColour { 0xff90ffb1 };
    juce::Colour offColour { 0xffffffff };

protected:
    void clicked (const juce::ModifierKeys& modifiers) override;
    using juce::ShapeButton::clicked;

private:
    juce::Path onShape, offShape;
    juce::ModifierKeys lastModifiers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvoShapeButton)
};

} // namespace orvo
