/*
 * Edits one colour value through a swatch and a pop-up selector. A mouse press opens the selector
 * with the row's colour; its change messages come back to the swatch, which looks up the enclosing
 * row and writes the number into the shared value. Nothing here listens to that value, so the
 * swatch reads it afresh on every paint.
 */
#include "lattix/nodes/properties/ColourSelectorPropertyComponent.h"

namespace lattix
{

ColourSelectorPropertyComponent::ColourComp::Popup::Popup (ColourComp& owner)
    : selector (juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders | juce::ColourSelector::showColourspace)
{
    // Set before the listener is added and without a notification, so opening the popup writes
    // nothing back.
    selector.setCurrentColour (owner.getColour(), juce::dontSendNotification);
    selector.addChangeListener (&owner);
    addAndMakeVisible (selector);
    setSize (300, 300);
}

ColourSelectorPropertyComponent::ColourComp::Popup::~Popup()
{
    selector.removeAllChangeListeners();
}

void ColourSelectorPropertyComponent::ColourComp::Popup::resized()
{
    selector.setBounds (getLocalBounds());
}

void ColourSelectorPropertyComponent::ColourComp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);

    if (selector == nullptr)
        return;

    if (auto* row = findParentComponentOfClass<ColourSelectorPropertyComponent>())
    {
        row->value.setValue (toStoredValue (selector->getCurrentColour()));
        repaint();
    }
}

juce::Colour ColourSelectorPropertyComponent::ColourComp::getColour() const
{
    if (auto* row = findParentComponentOfClass<ColourSelectorPropertyComponent>())
        return toColour (row->value.getValue());

    return juce::Colours::transparentBlack;
}

void ColourSelectorPropertyComponent::ColourComp::paint (juce::Graphics& g)
{
    auto b = getLocalBounds().toFloat().reduced (2.0f);
    g.setColour (getColour());
    g.fillRoundedRectangle (b, 3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawRoundedRectangle (b, 3.0f, 1.0f);
}

void ColourSelectorPropertyComponent::ColourComp::mouseDown (const juce::MouseEvent&)
{
    // The call-out box owns the popup and deletes it on dismissal; without a parent component it
    // takes the target area in screen coordinates.
    juce::CallOutBox::launchAsynchronously (std::make_unique<Popup> (*this), getScreenBounds(), nullptr);
}

//==============================================================================
ColourSelectorPropertyComponent::ColourSelectorPropertyComponent (const juce::String& propertyName, juce::Value colourValue)
    : juce::PropertyComponent (propertyName)
{
    value.referTo (colourValue);
    addAndMakeVisible (comp);
}

juce::Colour ColourSelectorPropertyComponent::toColour (const juce::var& stored)
{
    if (stored.isString())
    {
        const auto text = stored.toString().trim();
        // The cast keeps the low 32 bits: "0xff336699" and "4281558681" give the same colour.
        return juce::Colour ((juce::uint32) (text.startsWithIgnoreCase ("0x") ? text.getHexValue64() : text.getLargeIntValue()));
    }

    // A negative number, as a signed 32-bit integer would hold it, wraps to the same bits:
    // -13408615 becomes 0xff336699.
    return juce::Colour ((juce::uint32) (juce::int64) stored);
}

} // namespace lattix
