#include "ui/controls/TouchAndHoldComponent.h"

#include "engine/foundation/helpers/DeviceType.h"

namespace orvo
{

TouchAndHoldComponent::TouchAndHoldComponent()  : updateTimer (*this) {}

TouchAndHoldComponent::~TouchAndHoldComponent()
{
    updateTimer.stopTimer();
}

void TouchAndHoldComponent::startTouch (juce::Point<int> position)
{
    if (! isTouchEnabled())
        return;

    // The distance is left as it is: a drag reported since keeps the action cancelled.
    updateTimer.position = position;
    updateTimer.startTimer (holdMilliseconds);
}

void TouchAndHoldComponent::abortTouch()
{
    updateTimer.stopTimer();
}

bool TouchAndHoldComponent::isTouchEnabled() const noexcept
{
    return touchEnabled && DeviceType::getCurrent() > DeviceType::Desktop;
}

void TouchAndHoldComponent::UpdateTimer::timerCallback()
{
    stopTimer();

    if (dragDistance < maxDragDistance)
        owner.touchAndHoldAction (position);
}

} // namespace orvo
