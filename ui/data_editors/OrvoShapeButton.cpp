/*
 * A shape button that swaps its path and colours with its toggle state. In colour-change mode it
 * listens to itself, so a click ends in buttonClicked, which refreshes both; silent state changes
 * go through setToggleStateAndUpdateIcon, which refreshes directly.
 */
#include "ui/data_editors/OrvoShapeButton.h"

#include "engine/foundation/ui/ShapeButtonShadow.h"

namespace orvo
{

OrvoShapeButton::OrvoShapeButton (const juce::String& name, juce::Button::Listener* listener, PathFactory& factory,
                                  const juce::String& offName)
    : juce::ShapeButton (name, juce::Colours::white.withAlpha (0.5f), juce::Colours::white.withAlpha (0.8f), juce::Colours::white)
{
    onShape = factory.createPath (name);
    // Without an off name, both states show the same path and differ only in colour.
    offShape = offName.isNotEmpty() ? factory.createPath (offName) : onShape;

    if (listener != nullptr)
        addListener (listener);

    refreshShape();
    refreshButtonColours();
}

OrvoShapeButton::~OrvoShapeButton()
{
    // Matches the self-registration made by setToggleModeWithColourChange; removing an
    // unregistered listener does nothing.
    removeListener (this);
}

void OrvoShapeButton::setToggleModeWithColourChange (bool shouldTakeToggleMode)
{
    setClickingTogglesState (shouldTakeToggleMode);

    if (shouldTakeToggleMode)
        addListener (this);
    else
        removeListener (this);
}

void OrvoShapeButton::setToggleStateAndUpdateIcon (bool newState, bool forceUpdate)
{
    if (! forceUpdate && getToggleState() == newState)
        return;

    // No notification means buttonClicked won't run, so the refreshes below are needed.
    setToggleState (newState, juce::dontSendNotification);
    refreshButtonColours();
    refreshShape();
}

void OrvoShapeButton::setShapes (juce::Path newOnShape, juce::Path newOffShape)
{
    // Only stores the paths; the visible shape changes at the next refreshShape.
    onShape = std::move (newOnShape);
    offShape = std::move (newOffShape);
}

void OrvoShapeButton::refreshShape()
{
    setShape (getToggleState() ? onShape : offShape, false, true, true);
    ShapeButtonShadow::applyTo (*this);
}

void OrvoShapeButton::refreshButtonColours()
{
    if (getToggleState())
        setColours (onColour.withAlpha (0.8f), onColour, onColour);
    else
        setColours (offColour.withMultipliedAlpha (0.5f), offColour.withMultipliedAlpha (0.8f), offColour);

    repaint();
}

void OrvoShapeButton::buttonClicked (juce::Button*)
{
    refreshShape();
    refreshButtonColours();
}

void OrvoShapeButton::clicked (const juce::ModifierKeys& modifiers)
{
    // Stored before the base call so that code run by the click can already read them.
    lastModifiers = modifiers;
    juce::ShapeButton::clicked (modifiers);
}

} // namespace orvo
