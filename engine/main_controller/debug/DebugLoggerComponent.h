#pragma once

#include "engine/main_controller/debug/DebugLogger.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The bar the front end shows while the debug logger is logging.

    It shows the number of written errors and the last error type, flashes red whenever the
    logger has written failures or performance warnings, lets the user pick the warning level,
    open the log folder, and stop logging and reveal the log file.
*/
class DebugLoggerComponent  : public juce::Component,
                              public DebugLogger::Listener,
                              private juce::Timer
{
public:
    /** How long the error flash stays on. */
    static constexpr int flashDurationMs = 100;

    explicit DebugLoggerComponent (DebugLogger& loggerToShow);
    ~DebugLoggerComponent() override;

    void logStarted() override;
    void logStopped() override;
    void errorsWritten() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** True for the short time after errors were written. */
    bool isFlashing() const noexcept        { return flashOn; }

private:
    void timerCallback() override;

    DebugLogger& logger;
    bool flashOn = false;

    juce::TextButton openFolderButton { "Open log folder" };
    juce::TextButton stopAndShowButton { "Stop & show file" };
    juce::ComboBox warningLevelBox { "Warning Level" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebugLoggerComponent)
};

} // namespace orvo
