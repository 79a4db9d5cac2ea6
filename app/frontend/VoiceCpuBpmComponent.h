#pragma once

#include "engine/main_controller/debug/DebugLogger.h"
#include "engine/main_controller/services/SampleManager.h"
#include "scripting/processors/JavascriptThreadPool.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

class MainController;

/** The front end's status strip: active voices, CPU load, tempo, a MIDI panic button and a
    light that flashes on MIDI input.

    It also shows what the engine is busy with: the state of the debug logger's one-second
    dump, sample loading, and the script that the script engine is sleeping in (while it
    sleeps, the strip shows that script's name and line instead of its controls).

    Voices, CPU load, tempo and MIDI input only change while audio is processed, so the
    figures are read every refreshIntervalMs only while audio callbacks come or samples
    preload, and once more after that; at rest the strip has no timer running.
*/
class VoiceCpuBpmComponent  : public juce::Component,
                              public DebugLogger::Listener,
                              public MainController::SampleManager::PreloadListener,
                              public JavascriptSleepListener,
                              private juce::Timer
{
public:
    /** How often the figures are read from the engine. */
    static constexpr int refreshIntervalMs = 100;

    static constexpr int preferredHeight = 24;

    /** The dump states that recordStateChanged() reports. */
    enum RecordState
    {
        Idle = 0,
        RecordingEvents,
        RecordingAudio,
        DumpWritten
    };

    explicit VoiceCpuBpmComponent (MainController* mc);
    ~VoiceCpuBpmComponent() override;

    //==============================================================================
    /** The script engine's sleep state: while a script sleeps, the strip's text becomes its
        name followed by the line in brackets and the controls are hidden.
    */
    void sleepStateChanged (const juce::Identifier& scriptName, int lineNumber, bool isSleeping) override;

    /** The text shown while the script engine sleeps; empty otherwise. */
    juce::String getSleepText() const                  { return sleepText; }

    //==============================================================================
    void recordStateChanged (int state) override;
    int getRecordState() const noexcept                { return recordState; }

    void preloadStateChanged (bool isPreloading) override;
    bool isShowingPreload() const noexcept             { return preloading; }

    //==============================================================================
    /** Reads the figures from the engine now (the timer does it every refreshIntervalMs). */
    void refresh();

    /** True while the figures are read every refreshIntervalMs. */
    bool isPolling() const noexcept                    { return isTimerRunning(); }

    juce::String getVoiceText() const                  { return voiceLabel.getText(); }
    juce::String getCpuText() const                    { return cpuLabel.getText(); }
    juce::String getBpmText() const                    { return bpmLabel.getText(); }
    bool isMidiActivityShown() const noexcept          { return midiLight.isLit; }

    juce::Button& getPanicButton() noexcept            { return panicButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    /** Lights up for one refresh after MIDI input arrived. */
    struct MidiActivityLight  : public juce::Component
    {
        void paint (juce::Graphics& g) override;
        bool isLit = false;
    };

    void timerCallback() override;
    void setControlsVisible (bool shouldBeVisible);

    /** Polls while audio callbacks come; told by the engine's callback watchdog. */
    void audioActivityChanged (bool callbacksRunning);

    /** Polls while there is something that can change without telling. */
    void updatePolling();

    MainController* const mc;

    juce::String sleepText;
    int recordState = Idle;
    bool preloading = false;
    bool audioRunning = false;

    juce::Label voiceLabel, cpuLabel, bpmLabel;
    juce::TextButton panicButton { "Panic" };
    MidiActivityLight midiLight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceCpuBpmComponent)
};

} // namespace orvo
