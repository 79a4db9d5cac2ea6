/*
 * Moves the running transitions on by the time that has passed and works out the value each one
 * shows. The timer measures the time since its last tick and hands it to advance(), which repaints
 * the targets and drops items that are finished or whose component is gone; with no items left the
 * timer stops. ScopedComponentSetter marks the target being painted on the root's animator.
 */
#include "ui/css/Animator.h"

#include "ui/css/CSSRootComponent.h"

namespace orvo::simple_css
{

double Animator::Item::getEasedProgress() const
{
    auto p = progress;

    if (! info.f)
        return p;

    auto range = curveEnd - curveStart;

    // The timing function covers only the stretch from curveStart to curveEnd. With 0.4 to 1,
    // progress 0.7 is halfway; if the function gives 0.8 there, the result is 0.4 + 0.6 * 0.8 =
    // 0.88. In reverse the curve is mirrored, giving 0.52. A range of 0 must not get here, as it
    // is the divisor.
    if (range != 0.0 && range != 1.0)
    {
        auto x = juce::jlimit (0.0, 1.0, (p - curveStart) / range);
        auto y = juce::jlimit (0.0, 1.0, info.f (reversed ? 1.0 - x : x));
        return curveStart + range * (reversed ? 1.0 - y : y);
    }

    return reversed ? 1.0 - info.f (1.0 - p) : info.f (p);
}

juce::String Animator::Item::getIntermediateText() const
{
    auto start = startOverride.isNotEmpty() ? startOverride : sheet->getPropertyValueString (startKey);
    auto end = sheet->getPropertyValueString (endKey);
    return start + "~" + end + "~" + juce::String (getEasedProgress(), 3);
}

//==============================================================================
Animator::ScopedComponentSetter::ScopedComponentSetter (const ComponentTarget& target)
{
    if (target.component == nullptr)
        return;

    if (auto* root = CSSRootComponent::findInParents (target.component.getComponent()))
    {
        animator = &root->animator;
        // Kept so that a nested paint hands the outer target back when it ends.
        previous = animator->currentTarget;
        animator->currentTarget = target;
    }
}

Animator::ScopedComponentSetter::~ScopedComponentSetter()
{
    if (animator != nullptr)
        animator->currentTarget = previous;
}

//==============================================================================
Animator::Animator() = default;

Animator::~Animator()
{
    masterReference.clear();
    items.clear();
    currentTarget = {};
    stopTimer();
}

void Animator::timerCallback()
{
    auto now = juce::Time::getMillisecondCounterHiRes();

    // The first tick has no previous one to measure from: a transition started before it
    // would otherwise jump to its end.
    advance (lastTime > 0.0 ? now - lastTime : 0.0);
    lastTime = now;

    if (items.isEmpty())
    {
        stopTimer();
        lastTime = 0.0;
    }
}

void Animator::startTicking()
{
    if (! isTimerRunning())
    {
        lastTime = 0.0;
        startTimer (tickMilliseconds);
    }
}

void Animator::advance (double elapsedMilliseconds)
{
    // The index moves on only past items that stay, since a removal brings the next one to the
    // same place.
    for (int i = 0; i < items.size();)
    {
        auto* item = items[i];
        auto* c = item->target.component.getComponent();

        if (c == nullptr)
        {
            items.remove (i);
            continue;
        }

        auto step = elapsedMilliseconds * 0.001;

        // The step becomes a share of the duration: 15 ms of 0.3 s is 0.05. The remaining delay is
        // counted in the same unit.
        if (item->info.duration > 0.0)
            step /= item->info.duration;

        if (item->remainingDelay > 0.0)
        {
            item->remainingDelay -= step;

            if (item->remainingDelay > 0.0)
            {
                ++i;
                continue;
            }
        }

        item->progress += (item->reversed ? -step : step) / item->speed;

        // Exactly 0 or 1 does not end an item, so one starting at 0 survives a first tick of no
        // length.
        if (item->progress > 1.0 || item->progress < 0.0)
        {
            item->progress = juce::jlimit (0.0, 1.0, item->progress);
            c->repaint();
            items.remove (i);
            continue;
        }

        auto area = item->target.area;

        // An empty area stands for the whole component.
        if (area.getWidth() < 1 || area.getHeight() < 1)
            c->repaint();
        else
            c->repaint (area);

        ++i;
    }
}

double Animator::getRelativeDelay (const TransitionInfo& info) noexcept
{
    // A delay of 0.15 s with a duration of 0.3 s gives 0.5.
    return (info.delay != 0.0 && info.duration != 0.0) ? info.delay / info.duration : 0.0;
}

} // namespace orvo::simple_css
