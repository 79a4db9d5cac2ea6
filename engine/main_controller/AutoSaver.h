#pragma once

#include <juce_events/juce_events.h>

namespace orvo
{

class MainController;

/** The timer of the autosave function, started and stopped from the user settings
    "EnableAutosave" and "AutosaveInterval".

    The controller owns one; the settings model updates it when either setting changes. The
    timer has no action in this system: there is no project archive to save.
*/
class AutoSaver  : private juce::Timer
{
public:
    explicit AutoSaver (MainController* mc) noexcept  : mainController (mc) {}
    ~AutoSaver() override                                { stopTimer(); }

    /** Reads both settings again and starts the timer at the interval, or stops it. */
    void updateAutosaving();

    /** The "AutosaveInterval" setting when it lies in 1..30 minutes, else 5. */
    int getIntervalInMinutes() const;

    void enableAutoSaving();
    void disableAutoSaving();

    /** The "EnableAutosave" setting. */
    bool isAutoSaving() const;

    /** The period the timer runs at, or 0 while it is stopped. */
    int getTimerPeriodMs() const noexcept                { return isTimerRunning() ? getTimerInterval() : 0; }

    static constexpr int defaultIntervalMinutes = 5;

private:
    void timerCallback() override {}

    juce::var getSetting (const juce::Identifier& key) const;

    MainController* const mainController;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoSaver)
};

} // namespace orvo
