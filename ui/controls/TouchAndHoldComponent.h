#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** Gives a control a long-press action for touch devices: a press held for one second without
    moving 8 pixels runs touchAndHoldAction() (the engine-aware controls open their assignment
    menu with it). On the desktop device type nothing ever starts. Message thread only.
*/
class TouchAndHoldComponent
{
public:
    TouchAndHoldComponent();
    virtual ~TouchAndHoldComponent();

    /** Runs when a press was held long enough. */
    virtual void touchAndHoldAction (juce::Point<int> downPosition) = 0;

    /** Starts the one-second wait at the press position, on touch devices only. */
    void startTouch (juce::Point<int> position);

    /** The owner reports the current drag distance from its drag handler. */
    void setDragDistance (float newDistance) noexcept        { updateTimer.dragDistance = newDistance; }

    /** Stops the wait; called from the owner's release and drag-end handlers. */
    void abortTouch();

    /** True when enabled and the device type is a touch device. */
    bool isTouchEnabled() const noexcept;
    void setTouchEnabled (bool shouldBeEnabled) noexcept     { touchEnabled = shouldBeEnabled; }

    /** True while a press waits for its action (for tests and the owner's drag handling). */
    bool isWaitingForHold() const noexcept                    { return updateTimer.isTimerRunning(); }

    static constexpr int holdMilliseconds = 1000;
    static constexpr float maxDragDistance = 8.0f;

private:
    struct UpdateTimer  : public juce::Timer
    {
        explicit UpdateTimer (TouchAndHoldComponent& o) noexcept  : owner (o) {}
        void timerCallback() override;

        juce::Point<int> position;
        float dragDistance = 0.0f;
        TouchAndHoldComponent& owner;
    };

    bool touchEnabled = true;
    UpdateTimer updateTimer;
};

} // namespace orvo
