#include "scripting/processors/wrappers/AudioWaveformWrapper.h"

#include "scripting/components/ScriptedLookAndFeelCSSLaf.h"
#include "scripting/processors/ScriptContentComponent.h"

namespace orvo::ScriptCreatedComponentWrappers
{

AudioWaveformWrapper::AudioWaveformWrapper (ScriptContentComponent* contentComponent, ScriptAudioWaveform* waveform, int index)
    : ScriptCreatedComponentWrapper (contentComponent, index)
{
    auto* display = new MultiChannelAudioBufferDisplay();
    realComponent.reset (display);

    display->setName (waveform->getName().toString());
    display->setComplexDataUIBase (waveform->getCurrentData());
    waveform->addDataSourceListener (this);

    applyInitialProperties();

    // The area handles carry a look-and-feel of their own, so a style sheet reaches them only
    // when they are given it.
    if (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::CSSLaf*> (getOwnLookAndFeel()) != nullptr)
        setEdgeLookAndFeel (getOwnLookAndFeel());

    auto* mc = contentComponent != nullptr && contentComponent->getProcessor() != nullptr
                   ? contentComponent->getProcessor()->getMainController() : nullptr;

    if (auto* thumbnail = display->getThumbnail())
    {
        // The component's look-and-feel is the wrapper's own one once applyInitialProperties made it.
        if (auto* own = &display->getLookAndFeel(); own != &juce::LookAndFeel::getDefaultLookAndFeel()
                                                     && dynamic_cast<OrvoAudioThumbnail::LookAndFeelMethods*> (own) != nullptr)
            thumbnail->setLookAndFeel (own);
        else if (auto* global = mc != nullptr ? mc->getGlobalLookAndFeel() : nullptr; dynamic_cast<OrvoAudioThumbnail::LookAndFeelMethods*> (global) != nullptr)
            thumbnail->setLookAndFeel (global);
    }

    juce::MouseCursor cursor;

    if (resolveMouseCursor (getScriptComponent(), cursor))
        display->setMouseCursor (cursor);
}

AudioWaveformWrapper::~AudioWaveformWrapper()
{
    // The handles let go of the own look-and-feel before the base deletes it.
    setEdgeLookAndFeel (nullptr);

    if (auto* w = getWaveform())
        w->removeDataSourceListener (this);

    if (auto* d = getDisplay())
        if (auto* thumbnail = d->getThumbnail())
            thumbnail->setLookAndFeel (nullptr);
}

void AudioWaveformWrapper::setEdgeLookAndFeel (juce::LookAndFeel* laf)
{
    auto* display = getDisplay();

    if (display == nullptr)
        return;

    for (int i = 0; i < display->getNumSampleAreas(); ++i)
        if (auto* area = display->getSampleArea (i))
            area->setEdgeLookAndFeel (laf);
}

AudioDisplayComponent* AudioWaveformWrapper::getDisplay() const
{
    return dynamic_cast<AudioDisplayComponent*> (getComponent());
}

AudioWaveformWrapper::ScriptAudioWaveform* AudioWaveformWrapper::getWaveform() const
{
    return dynamic_cast<ScriptAudioWaveform*> (getScriptComponent());
}

//==============================================================================
void AudioWaveformWrapper::onPropertyChange (int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::onPropertyChange (propertyIndex, newValue);

    auto* display = getDisplay();

    if (display == nullptr)
        return;

    auto* firstArea = display->getSampleArea (0);

    switch (propertyIndex)
    {
        case Properties::enabled:
            if (firstArea != nullptr)
                firstArea->setEnabled ((bool) newValue);
            break;
        case Properties::tooltip:
            display->setTooltip (newValue.toString());
            break;
        case Properties::bgColour:
        case Properties::itemColour:
        case Properties::itemColour2:
        case Properties::textColour:
        case ScriptAudioWaveform::ItemColour3:
            updateWaveformColours();
            break;
        case Properties::processorId:
        case ScriptAudioWaveform::SampleIndex:
            refreshComplexData();
            break;
        case ScriptAudioWaveform::Opaque:
            display->setOpaque ((bool) newValue);
            break;
        case ScriptAudioWaveform::ShowLines:
            if (auto* t = display->getThumbnail())
                t->setDrawHorizontalLines ((bool) newValue);
            break;
        case ScriptAudioWaveform::EnableRange:
            if (firstArea != nullptr)
                firstArea->setAreaEnabled ((bool) newValue);
            break;
        default:
            break;
    }

    if (auto* bufferDisplay = dynamic_cast<MultiChannelAudioBufferDisplay*> (display))
    {
        if (propertyIndex == ScriptAudioWaveform::ShowFileName)
            bufferDisplay->setShowFileName ((bool) newValue);
        else if (propertyIndex == ScriptAudioWaveform::LoadWithLeftClick)
            bufferDisplay->setLoadWithLeftClick ((bool) newValue);
    }
}

void AudioWaveformWrapper::updateWaveformColours()
{
    auto* display = getDisplay();

    if (display == nullptr)
        return;

    display->setColour (0, getColourFrom (getProperty (Properties::bgColour)));

    if (auto* t = display->getThumbnail())
    {
        t->setColour (1, getColourFrom (getProperty (Properties::itemColour)));
        t->setColour (2, getColourFrom (getProperty (Properties::itemColour2)));
        t->setColour (3, getColourFrom (getProperty (Properties::textColour)));
        t->repaint();
    }

    display->repaint();
}

} // namespace orvo::ScriptCreatedComponentWrappers
