/*
 * Shows one colour property of a value tree as hexadecimal text beside a swatch, and edits it by
 * typing or through a pop-up selector. Both ways end in storeColour, which writes the juce::Value
 * and then reads it back, so text and swatch show what the property now holds. The value carries
 * the undo manager given to the constructor. The pop-up reaches the row through a safe pointer, as
 * the row can go first.
 */
#include "lattix/editor/ColourSelectorPropertyComponent.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "script_editor/ZoomableViewport.h"

namespace lattix
{

ColourSelectorPropertyComponent::ColourSelectorPropertyComponent (juce::ValueTree data, const juce::Identifier& id, juce::UndoManager* um)
    : juce::PropertyComponent (id.toString(), 25),
      value (data.getPropertyAsValue (id, um)),
      comp (*this)
{
    addAndMakeVisible (comp);
    refresh();
}

void ColourSelectorPropertyComponent::refresh()
{
    comp.refresh();
}

// Numbers pass through a 64-bit integer, so a signed and an unsigned form of one colour agree:
// -65536 and 4294901760 both become 0xffff0000, opaque red. Values that are neither text nor
// number, such as a missing property, give transparent black.
juce::Colour ColourSelectorPropertyComponent::readColour (const juce::var& v)
{
    if (v.isString())
        return juce::Colour ((juce::uint32) v.toString().getHexValue64());

    if (v.isInt() || v.isInt64() || v.isDouble())
        return juce::Colour ((juce::uint32) (juce::int64) v);

    return juce::Colours::transparentBlack;
}

//==============================================================================
ColourSelectorPropertyComponent::ColourComp::ColourComp (ColourSelectorPropertyComponent& owner)
    : parent (owner)
{
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xff90ffb1));
    label.setFont (orvo::LatoFonts::getBold (14.0f));
    // A single click opens the editor; a double click has no meaning of its own.
    label.setEditable (true, false);
    label.addListener (this);
    addAndMakeVisible (label);
}

void ColourSelectorPropertyComponent::ColourComp::refresh()
{
    colour = readColour (parent.value.getValue());

    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::white);
    label.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff90ffb1).withAlpha (0.5f));
    label.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    label.setText ("#" + colour.toDisplayString (true), juce::dontSendNotification);
    repaint();
}

void ColourSelectorPropertyComponent::ColourComp::storeColour (juce::Colour c)
{
    // Stored as a 64-bit integer because an opaque colour exceeds a signed 32-bit one: 0xffffffff
    // is 4294967295.
    parent.value.setValue ((juce::int64) c.getARGB());
    refresh();
}

void ColourSelectorPropertyComponent::ColourComp::labelTextChanged (juce::Label*)
{
    // The "#" that refresh() puts in front is taken off before parsing. The digits are read as
    // alpha, red, green, blue, so "#80ff0000" is a half-transparent red.
    auto text = label.getText().trimCharactersAtStart ("#");
    storeColour (juce::Colour::fromString (text));
}

void ColourSelectorPropertyComponent::ColourComp::resized()
{
    label.setBounds (getLocalBounds().removeFromLeft (80));
}

void ColourSelectorPropertyComponent::ColourComp::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().withTrimmedLeft (80);

    // The 10 pixel tiles can run past the right and bottom edges; the clip cuts them off, and
    // restoring the state lifts it again for the swatch itself.
    g.saveState();
    g.reduceClipRegion (area);

    for (int y = area.getY(); y < area.getBottom(); y += 10)
        for (int x = area.getX(); x < area.getRight(); x += 10)
        {
            // Column plus row decides the shade: the tile at offset (10, 0) gives 1 and is dark,
            // the one at (10, 10) gives 2 and is light.
            const auto odd = (((x - area.getX()) / 10) + ((y - area.getY()) / 10)) % 2 == 1;
            g.setColour (juce::Colour (odd ? 0xff444444 : 0xff888888));
            g.fillRect (x, y, 10, 10);
        }

    g.restoreState();

    g.setColour (colour);
    g.fillRect (area);
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.drawRect (area, 1);
}

void ColourSelectorPropertyComponent::ColourComp::mouseDown (const juce::MouseEvent&)
{
    // The call-out box lives inside the viewport or panel found here and takes its target in that
    // component's coordinates. With neither, it goes on the desktop and needs screen coordinates.
    juce::Component* parentArea = findParentComponentOfClass<orvo::ZoomableViewport>();

    if (parentArea == nullptr)
        parentArea = findParentComponentOfClass<juce::PropertyPanel>();

    auto popup = std::make_unique<Popup> (*this);
    const auto target = parentArea != nullptr ? parentArea->getLocalArea (this, getLocalBounds()) : getScreenBounds();
    juce::CallOutBox::launchAsynchronously (std::move (popup), target, parentArea);
}

void ColourSelectorPropertyComponent::ColourComp::changeListenerCallback (juce::ChangeBroadcaster* b)
{
    if (auto* s = dynamic_cast<juce::ColourSelector*> (b))
        storeColour (s->getCurrentColour());
}

//==============================================================================
ColourSelectorPropertyComponent::Popup::Popup (ColourComp& targetComp)
    : selector (juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showSliders | juce::ColourSelector::showColourspace, 4, 7),
      target (&targetComp)
{
    selector.setLookAndFeel (&laf);
    selector.setColour (juce::ColourSelector::backgroundColourId, juce::Colours::transparentBlack);
    selector.setColour (juce::Label::textColourId, juce::Colours::white);

    // Held in a std::function because the lambda calls itself for the nested children, which a
    // plain auto lambda can't do by name.
    std::function<void (juce::Component&)> colourSliders = [&colourSliders] (juce::Component& c)
    {
        c.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white.withAlpha (0.8f));
        c.setColour (juce::Slider::backgroundColourId, juce::Colours::black.withAlpha (0.3f));
        c.setColour (juce::Slider::thumbColourId, juce::Colours::white.withAlpha (0.8f));
        c.setColour (juce::Slider::trackColourId, juce::Colours::white.withAlpha (0.5f));

        for (auto* child : c.getChildren())
            colourSliders (*child);
    };

    colourSliders (selector);
    // The start colour is set silently and before the listener is added, so opening the pop-up
    // doesn't write the property.
    selector.setCurrentColour (targetComp.colour, juce::dontSendNotification);
    selector.addChangeListener (this);
    addAndMakeVisible (selector);
    setSize (300, 300);
}

// laf is declared after selector and so is destroyed before it; the selector has to drop its
// pointer to it here.
ColourSelectorPropertyComponent::Popup::~Popup()
{
    selector.removeChangeListener (this);
    selector.setLookAndFeel (nullptr);
}

void ColourSelectorPropertyComponent::Popup::resized()
{
    selector.setBounds (getLocalBounds().reduced (10));
}

} // namespace lattix
