/*
 * Polls the controller for MIDI input on a timer and paints a light, with an optional label, in
 * the on or off colour. The timer callback is the only writer of isOn, and paint reads it. A
 * custom shape takes the path from restoreFromObject, which decodes it, through resized, which
 * fits it to the panel, to paint, which draws it only if the fitting succeeded.
 */
#include "ui/floating_tiles/panels/ActivityLedPanel.h"

#include "engine/foundation/helpers/Base64Helpers.h"
#include "engine/main_controller/MainController.h"
#include "engine/foundation/ui/PathFactory.h"

namespace orvo
{

ActivityLedPanel::ActivityLedPanel (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
    setDefaultPanelColour (bgColour, juce::Colours::transparentBlack);
    setDefaultPanelColour (itemColour1, juce::Colour (0xff008000));
    setDefaultPanelColour (itemColour2, juce::Colour (0xff000000));

    // Polling starts with construction and needs no stop here: the juce::Timer base ends it on
    // destruction.
    startTimer (timerIntervalMs);
}

juce::Identifier ActivityLedPanel::getDefaultPropertyId (int index) const
{
    switch (index)
    {
        case ShowMidiLabel:  return "ShowMidiLabel";
        case MidiLabel:      return "MidiLabel";
        case UseMidiPath:    return "UseMidiPath";
        case Base64MidiPath: return "Base64MidiPath";
        default:             break;
    }

    return FloatingTileContent::getDefaultPropertyId (index);
}

juce::var ActivityLedPanel::getDefaultValue (int index) const
{
    switch (index)
    {
        // These values repeat the member initialisers in the header, so a panel looks the same
        // before and after restoring an object without them; keep the two in step.
        case ShowMidiLabel:  return true;
        case MidiLabel:      return "MIDI";
        case UseMidiPath:    return false;
        case Base64MidiPath: return "";
        default:             break;
    }

    return FloatingTileContent::getDefaultValue (index);
}

juce::var ActivityLedPanel::storeToObject() const
{
    auto obj = FloatingTileContent::storeToObject();
    storeProperty (obj, ShowMidiLabel, showMidiLabel, {});
    storeProperty (obj, MidiLabel, midiLabel, {});
    storeProperty (obj, UseMidiPath, useMidiPath, {});
    storeProperty (obj, Base64MidiPath, base64MidiPath, {});
    return obj;
}

void ActivityLedPanel::restoreFromObject (const juce::var& object)
{
    FloatingTileContent::restoreFromObject (object);

    showMidiLabel = (bool) getPropertyWithDefault (object, ShowMidiLabel);
    midiLabel = getPropertyWithDefault (object, MidiLabel).toString();
    useMidiPath = (bool) getPropertyWithDefault (object, UseMidiPath);
    base64MidiPath = getPropertyWithDefault (object, Base64MidiPath).toString();

    // The decoded shape is appended; an empty or undecodable text adds nothing.
    juce::MemoryBlock mb;

    if (base64MidiPath.isNotEmpty() && Base64Helpers::decodeMemoryBlock (base64MidiPath, mb))
        midiPath.loadPathFromData (mb.getData(), mb.getSize());

    // Called directly because loading a path does not change the panel's size, so no resize would
    // follow and the new shape would stay unfitted.
    resized();
    repaint();
}

void ActivityLedPanel::timerCallback()
{
    auto* mc = getMainController();
    // Without a controller the light counts as off. It goes out at the first tick that finds no
    // flag, so a single event lights it for about one interval of 100 ms.
    const auto nowOn = mc != nullptr && mc->takeMidiInputFlag();

    // Only a change of the light is drawn: at rest the panel stays idle.
    if (nowOn != isOn)
    {
        isOn = nowOn;
        repaint();
    }
}

void ActivityLedPanel::paint (juce::Graphics& g)
{
    g.fillAll (getPanelColour (bgColour));

    // One colour serves both the label and the light, so the label changes with the MIDI activity
    // too.
    const auto c = getPanelColour (isOn ? itemColour1 : itemColour2);
    g.setColour (c);

    if (showMidiLabel)
    {
        g.setFont (getFont());
        // The label gets the full bounds, not just the space beside the light. The default light
        // is a circle as high as the panel at its right edge: at 120 x 20 it starts at x = 100
        // with a diameter of 20, so a long label can run beneath it.
        g.drawText (midiLabel, getLocalBounds(), juce::Justification::centredLeft, false);
    }

    // A stored shape that could not be fitted keeps its own coordinates, which may be far
    // beyond what the renderer can hold: it is left out rather than drawn there.
    if (useMidiPath)
    {
        if (midiPathFitsPanel)
            g.fillPath (midiPath);
    }
    else
        g.fillEllipse ((float) (getWidth() - getHeight()), 0.0f, (float) getHeight(), (float) getHeight());
}

void ActivityLedPanel::resized()
{
    // Scales the stored path itself, leaving a margin of one pixel: a panel of 20 x 20 offers an
    // area of 18 x 18. The result is kept for paint, which must not draw a shape that failed to
    // fit.
    midiPathFitsPanel = PathFactory::scalePath (midiPath, getLocalBounds().reduced (1).toFloat());
}

} // namespace orvo
