/*
 * Draws a translucent status bar over a DebugLogger and passes the user's choices back to it. As a
 * listener it shows or hides itself when logging starts or stops. A report of written errors sets
 * flashOn and starts the timer, whose callback clears the flag, so paint() picks its background
 * from that one flag. The logger is held by reference and must outlive the component, whose
 * destructor still calls it.
 */
#include "engine/main_controller/debug/DebugLoggerComponent.h"

namespace orvo
{

namespace
{
    const char* const enabledText = "DEBUG LOG ENABLED";
    const char* const warningLevelLabel = "Warning Level:";
    const char* const warningLevelNames[] = { "Low", "Medium", "High" };

    constexpr float backgroundAlpha = 0.8f;
    constexpr float topLineAlpha = 0.4f;
    constexpr float topLineThickness = 2.0f;
    constexpr float enabledTextAlpha = 0.1f;
    constexpr float enabledTextHeight = 40.0f;
    constexpr float summaryTextHeight = 14.0f;

    constexpr int textAreaInset = 20;
    constexpr int textAreaHeightReduction = 40;
    constexpr int controlColumnWidth = 200;

    constexpr int controlWidth = 140;
    constexpr int controlHeight = 24;
    constexpr int labelHeight = 20;
    constexpr int labelY = 5;
    constexpr int controlSpacing = 4;
}

DebugLoggerComponent::DebugLoggerComponent (DebugLogger& loggerToShow)
    : logger (loggerToShow)
{
    // Item ids start at 1 because a ComboBox reserves 0 for "nothing selected". The logger is
    // given the item index instead, so "Low" has id 1 but is level 0.
    for (int i = 0; i < (int) std::size (warningLevelNames); ++i)
        warningLevelBox.addItem (warningLevelNames[i], i + 1);

    warningLevelBox.setSelectedItemIndex (logger.getWarningLevel(), juce::dontSendNotification);
    warningLevelBox.onChange = [this] { logger.setWarningLevel (warningLevelBox.getSelectedItemIndex()); };

    openFolderButton.onClick = [this] { logger.showLogFolder(); };

    stopAndShowButton.onClick = [this]
    {
        // The file is fetched before logging stops, so the reveal does not depend on what the
        // logger returns afterwards.
        const auto file = logger.getLogFile();
        logger.stopLogging();
        file.revealToUser();
    };

    addAndMakeVisible (warningLevelBox);
    addAndMakeVisible (openFolderButton);
    addAndMakeVisible (stopAndShowButton);

    // The listener calls report changes only, so a log that is already running has to be picked up
    // here.
    setVisible (logger.isLogging());
    logger.addListener (this);
}

DebugLoggerComponent::~DebugLoggerComponent()
{
    logger.removeListener (this);
}

void DebugLoggerComponent::logStarted()
{
    setVisible (true);
}

void DebugLoggerComponent::logStopped()
{
    setVisible (false);
}

void DebugLoggerComponent::errorsWritten()
{
    flashOn = true;
    repaint();
    // Starting a running timer restarts its interval, so errors that arrive during a flash prolong
    // it.
    startTimer (flashDurationMs);
}

void DebugLoggerComponent::timerCallback()
{
    flashOn = false;
    // A juce::Timer keeps firing until it is stopped, and one flash needs a single callback.
    stopTimer();
    repaint();
}

void DebugLoggerComponent::paint (juce::Graphics& g)
{
    g.fillAll ((flashOn ? juce::Colours::red : juce::Colours::black).withAlpha (backgroundAlpha));

    g.setColour (juce::Colours::white.withAlpha (topLineAlpha));
    g.drawLine (0.0f, 0.0f, (float) getWidth(), 0.0f, topLineThickness);

    // In a bar of 800 x 100 the text area spans x 20 to 620 and y 20 to 80.
    const auto textArea = getLocalBounds().withPosition (textAreaInset, textAreaInset)
                                          .withHeight (juce::jmax (0, getHeight() - textAreaHeightReduction))
                                          .withWidth (getWidth() - controlColumnWidth);

    g.setColour (juce::Colours::white.withAlpha (enabledTextAlpha));
    g.setFont (juce::Font (enabledTextHeight));
    g.drawText (enabledText, textArea, juce::Justification::centred);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (summaryTextHeight));
    g.drawText (logger.getErrorSummary(), textArea, juce::Justification::centredLeft);

    g.drawText (warningLevelLabel, juce::Rectangle<int> (warningLevelBox.getX(), labelY, controlWidth, labelHeight),
                juce::Justification::centred);
}

void DebugLoggerComponent::resized()
{
    // The controls stand in the column right of the text area.
    const auto x = getWidth() - controlColumnWidth + (controlColumnWidth - controlWidth) / 2;
    // The first control starts below the label that paint() draws, at y = 25, and the next ones
    // follow 28 pixels apart, at 53 and 81.
    auto y = labelY + labelHeight;

    for (juce::Component* c : { (juce::Component*) &warningLevelBox, (juce::Component*) &openFolderButton,
                                (juce::Component*) &stopAndShowButton })
    {
        c->setBounds (x, y, controlWidth, controlHeight);
        y += controlHeight + controlSpacing;
    }
}

} // namespace orvo
