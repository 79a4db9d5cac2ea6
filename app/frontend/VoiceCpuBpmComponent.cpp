#include "app/frontend/VoiceCpuBpmComponent.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/audio/PluginBypassHandler.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

namespace orvo
{

namespace
{
    const juce::Colour backgroundColour { 0xff222222 };
    const juce::Colour textColour { 0xffdddddd };
    const juce::Colour midiLightColour { 0xff90ffb1 };
    const juce::Colour recordColour { 0xffff3030 };

    constexpr int labelWidth = 80;
    constexpr int panicWidth = 50;
    constexpr int lightSize = 10;
    constexpr int padding = 4;
    constexpr float fontHeight = 13.0f;

    const char* recordStateText (int state)
    {
        switch (state)
        {
            case VoiceCpuBpmComponent::RecordingEvents:  return "Recording events";
            case VoiceCpuBpmComponent::RecordingAudio:   return "Recording audio";
            case VoiceCpuBpmComponent::DumpWritten:      return "Dump written";
            default:                                     return "";
        }
    }
}

//==============================================================================
void VoiceCpuBpmComponent::MidiActivityLight::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);

    g.setColour (isLit ? midiLightColour : midiLightColour.withAlpha (0.15f));
    g.fillEllipse (area);
}

//==============================================================================
VoiceCpuBpmComponent::VoiceCpuBpmComponent (MainController* mainController)
    : mc (mainController)
{
    setOpaque (true);

    for (auto* l : { &voiceLabel, &cpuLabel, &bpmLabel })
    {
        l->setFont (juce::Font (fontHeight));
        l->setColour (juce::Label::textColourId, textColour);
        l->setJustificationType (juce::Justification::centredLeft);
        l->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (l);
    }

    // Stops every sounding note with the next audio block.
    panicButton.onClick = [this] { mc->allNotesOff(); };
    addAndMakeVisible (panicButton);
    addAndMakeVisible (midiLight);

    mc->getDebugLogger().addListener (this);
    mc->getSampleManager().addPreloadListener (this);

    // The strip shows where a script sleeps at a breakpoint.
    if (auto* pool = JavascriptThreadPool::getOrCreate (mc))
        pool->addSleepListener (this);

    preloading = mc->getSampleManager().isPreloading();

    refresh();

    // Called at once with whether callbacks come now, which starts the polling if they do.
    mc->getPluginBypassHandler().getActivityBroadcaster().addListener (static_cast<juce::Component&> (*this),
        [] (juce::Component& c, bool callbacksRunning)
        {
            static_cast<VoiceCpuBpmComponent&> (c).audioActivityChanged (callbacksRunning);
        });

    updatePolling();
}

VoiceCpuBpmComponent::~VoiceCpuBpmComponent()
{
    stopTimer();

    if (auto* pool = JavascriptThreadPool::getOrCreate (mc))
        pool->removeSleepListener (this);

    mc->getPluginBypassHandler().getActivityBroadcaster().removeListener (static_cast<juce::Component*> (this));
    mc->getSampleManager().removePreloadListener (this);
    mc->getDebugLogger().removeListener (this);
}

//==============================================================================
void VoiceCpuBpmComponent::refresh()
{
    const auto* chain = mc->getMainSynthChain();
    const auto numVoices = chain != nullptr ? chain->getNumActiveVoices() : 0;

    voiceLabel.setText ("Voices: " + juce::String (numVoices), juce::dontSendNotification);
    cpuLabel.setText ("CPU: " + juce::String (juce::roundToInt (mc->getCpuUsage())) + "%", juce::dontSendNotification);
    bpmLabel.setText (juce::String (mc->getBpm(), 1) + " BPM", juce::dontSendNotification);

    const auto hadInput = mc->takeMidiInputFlag();

    if (hadInput != midiLight.isLit)
    {
        midiLight.isLit = hadInput;
        midiLight.repaint();
    }

    if (preloading)
        repaint();
}

void VoiceCpuBpmComponent::timerCallback()
{
    refresh();
    updatePolling();
}

void VoiceCpuBpmComponent::audioActivityChanged (bool callbacksRunning)
{
    audioRunning = callbacksRunning;

    // The last figures of a stopped engine are read once more.
    refresh();
    updatePolling();
}

void VoiceCpuBpmComponent::updatePolling()
{
    if (audioRunning || preloading)
    {
        if (! isTimerRunning())
            startTimer (refreshIntervalMs);
    }
    else
    {
        stopTimer();
    }
}

void VoiceCpuBpmComponent::sleepStateChanged (const juce::Identifier& scriptName, int lineNumber, bool isSleeping)
{
    sleepText = isSleeping ? scriptName.toString() + "(" + juce::String (lineNumber) + ")" : juce::String();
    setControlsVisible (! isSleeping);
    repaint();
}

void VoiceCpuBpmComponent::recordStateChanged (int state)
{
    recordState = state;
    repaint();
}

void VoiceCpuBpmComponent::preloadStateChanged (bool isPreloading)
{
    preloading = isPreloading;
    refresh();
    updatePolling();
    repaint();
}

void VoiceCpuBpmComponent::setControlsVisible (bool shouldBeVisible)
{
    for (auto* c : getChildren())
        c->setVisible (shouldBeVisible);
}

//==============================================================================
void VoiceCpuBpmComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    g.setColour (textColour);
    g.setFont (juce::Font (fontHeight));

    auto area = getLocalBounds().reduced (padding, 0);

    if (sleepText.isNotEmpty())
    {
        g.drawText (sleepText, area, juce::Justification::centredLeft, true);
        return;
    }

    // Right of the controls: what the engine is busy with.
    area.removeFromLeft (3 * labelWidth + lightSize + panicWidth + 4 * padding);

    if (preloading)
    {
        g.drawText (mc->getSampleManager().getCurrentPreloadMessage(), area, juce::Justification::centredRight, true);
        return;
    }

    if (recordState != Idle)
    {
        g.setColour (recordState == DumpWritten ? textColour : recordColour);
        g.drawText (recordStateText (recordState), area, juce::Justification::centredRight, true);
    }
}

void VoiceCpuBpmComponent::resized()
{
    auto area = getLocalBounds().reduced (padding, 0);

    voiceLabel.setBounds (area.removeFromLeft (labelWidth));
    cpuLabel.setBounds (area.removeFromLeft (labelWidth));
    bpmLabel.setBounds (area.removeFromLeft (labelWidth));

    area.removeFromLeft (padding);
    midiLight.setBounds (area.removeFromLeft (lightSize).withSizeKeepingCentre (lightSize, lightSize));

    area.removeFromLeft (padding);
    panicButton.setBounds (area.removeFromLeft (panicWidth).reduced (0, 2));
}

} // namespace orvo
