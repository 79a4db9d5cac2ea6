/*
 * Provides the goniometer, oscilloscope and spectrum displays and the panel that creates them for
 * its connected processor. Each display joins a repainting component with a drawing base: the base
 * asks for colours through getColourForAnalyserBase, and getColourFor answers from the enclosing
 * panel. The panel picks the display by index and attaches the analyser's ring buffer, or asks
 * another processor's display buffer for its own editor.
 */
#include "ui/floating_tiles/panels/AudioAnalyserComponent.h"

#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/processors/effects/AnalyserEffect.h"

namespace orvo
{

namespace
{
    constexpr int analyserBackground = RingBufferComponentBase::bgColour;
    constexpr int analyserFill = RingBufferComponentBase::fillColour;
    constexpr int analyserLine = RingBufferComponentBase::lineColour;

    const juce::Colour colourOutsidePanel (0xff555555);
}

AudioAnalyserComponent::AudioAnalyserComponent (Processor* p)
    : processor (p)
{
    // This is the background outside a panel; inside one, getColourFor returns the panel's colour
    // instead.
    setColour (analyserBackground, juce::Colours::transparentBlack);
    startTimer (repaintInterval);
}

AudioAnalyserComponent::~AudioAnalyserComponent()
{
    stopTimer();
}

AnalyserEffect* AudioAnalyserComponent::getAnalyser() const
{
    // The reference is weak, so a display may outlive its module; the cast of a null pointer then
    // gives null.
    return dynamic_cast<AnalyserEffect*> (processor.get());
}

juce::Colour AudioAnalyserComponent::getColourFor (int colourId, juce::Colour fallback) const
{
    // The parent is searched on each call, so a changed panel colour shows at the next repaint and
    // nothing has to be copied into the display.
    if (auto* panel = findParentComponentOfClass<FloatingTileContent>())
    {
        switch (colourId)
        {
            case analyserBackground:  return panel->getPanelColour (FloatingTileContent::bgColour);
            case analyserFill:        return panel->getPanelColour (FloatingTileContent::itemColour1);
            case analyserLine:        return panel->getPanelColour (FloatingTileContent::itemColour2);
            default:                  return fallback;
        }
    }

    switch (colourId)
    {
        case analyserBackground:  return findColour (analyserBackground);
        case analyserFill:
        case analyserLine:        return colourOutsidePanel;
        default:                  return fallback;
    }
}

juce::Colour Goniometer::getColourForAnalyserBase (int colourId)
{
    // The base's own answer is passed as the fallback, so ids other than the three mapped ones
    // keep the colour the drawing base chose.
    return getColourFor (colourId, GoniometerBase::getColourForAnalyserBase (colourId));
}

juce::Colour Oscilloscope::getColourForAnalyserBase (int colourId)
{
    return getColourFor (colourId, OscilloscopeBase::getColourForAnalyserBase (colourId));
}

juce::Colour FFTDisplay::getColourForAnalyserBase (int colourId)
{
    return getColourFor (colourId, FFTDisplayBase::getColourForAnalyserBase (colourId));
}

//==============================================================================
AudioAnalyserComponent::Panel::Panel (FloatingTile* parentTile)
    : PanelWithProcessorConnection (parentTile)
{
    // Opaque by default, which lets createContentComponent mark the display as opaque.
    setDefaultPanelColour (bgColour, juce::Colour (0xff333333));
    setDefaultPanelColour (itemColour1, juce::Colour (0xff888888));
    setDefaultPanelColour (itemColour2, juce::Colour (0xff444444));
}

juce::Identifier AudioAnalyserComponent::Panel::getProcessorTypeId() const
{
    return AnalyserEffect::getClassType();
}

void AudioAnalyserComponent::Panel::fillModuleList (juce::StringArray& moduleList)
{
    // Offers analysers only, although createContentComponent also accepts a connected processor
    // that holds display buffers.
    listModulesOfType<AnalyserEffect> (moduleList);
}

void AudioAnalyserComponent::Panel::fillIndexList (juce::StringArray& indexList)
{
    // The order must match the cases in createContentComponent, since the position in this list is
    // the index passed there.
    indexList.add ("Goniometer");
    indexList.add ("Oscilloscope");
    indexList.add ("Spectral Analyser");
}

juce::Component* AudioAnalyserComponent::Panel::createContentComponent (int index)
{
    auto* p = getConnectedProcessor();
    std::unique_ptr<juce::Component> display;

    if (auto* analyser = dynamic_cast<AnalyserEffect*> (p))
    {
        // The drawing base is a separate base class from juce::Component, so its pointer is taken
        // while the concrete type is still known. An index outside 0 to 2 leaves both pointers
        // null and the panel without content.
        RingBufferComponentBase* base = nullptr;

        switch (index)
        {
            case 0:  { auto* d = new Goniometer (p);   display.reset (d); base = d; break; }
            case 1:  { auto* d = new Oscilloscope (p); display.reset (d); base = d; break; }
            case 2:  { auto* d = new FFTDisplay (p);   display.reset (d); base = d; break; }
            default: break;
        }

        if (base != nullptr)
            base->setComplexDataUIBase (analyser->getRingBuffer());
    }
    else if (auto* holder = dynamic_cast<kurn::ExternalDataHolder*> (p))
    {
        // Here the index counts the processor's display buffers, not the three display names, so
        // it is checked against their number.
        if (index >= 0 && index < holder->getNumDataObjects (kurn::ExternalData::DataType::DisplayBuffer))
        {
            if (auto* buffer = holder->getDisplayBuffer (index))
            {
                if (auto* editor = buffer->getPropertyObject() != nullptr ? buffer->getPropertyObject()->createComponent() : nullptr)
                {
                    editor->setComplexDataUIBase (buffer);

                    // The editor arrives as a raw pointer. If it is also a component, the
                    // unique_ptr takes it over; otherwise it cannot be shown and is deleted below.
                    if (auto* c = dynamic_cast<juce::Component*> (editor))
                    {
                        display.reset (c);
                        // These colours are copied once, at creation, while the analyser displays
                        // look theirs up when drawing.
                        c->setColour (0, getPanelColour (bgColour));
                        c->setColour (1, getPanelColour (itemColour1));
                        c->setColour (2, getPanelColour (itemColour2));
                    }
                    else
                    {
                        delete editor;
                    }
                }
            }
        }
    }

    // An opaque component promises to cover its whole area, since JUCE does not draw what lies
    // behind it. With a translucent background that would leave stale pixels, so the flag depends
    // on the colour's alpha.
    if (display != nullptr && getPanelColour (bgColour).isOpaque())
        display->setOpaque (true);

    // Ownership passes to the caller.
    return display.release();
}

} // namespace orvo
