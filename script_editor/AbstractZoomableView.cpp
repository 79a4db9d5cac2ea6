#include "script_editor/AbstractZoomableView.h"

#include "engine/foundation/graphics/LatoFonts.h"

#include <cmath>

namespace orvo
{

namespace
{
    constexpr int backButtonFlag = 128;
    constexpr int forwardButtonFlag = 256;
    constexpr int animatorIntervalMs = 15;
    constexpr double animatorStep = 0.04;
    const juce::Colour rulerBackground (0xff1d1d1d);

    AbstractZoomableView::WASDKeyListener::MovementType typeOfKey (char c)
    {
        using L = AbstractZoomableView::WASDKeyListener;

        switch (c)
        {
            case 'a': case 'd':     return L::AD;
            case 'w': case 's':     return L::WS;
            default:                return L::QE;
        }
    }

    double signOfKey (char c)
    {
        return (c == 'd' || c == 'q' || c == 'w') ? 1.0 : -1.0;
    }
}

//==============================================================================
AbstractZoomableView::WASDKeyListener::WASDKeyListener (juce::Component& componentToListenTo)
    : isShiftDown ([] { return juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown(); }),
      component (componentToListenTo)
{
    for (auto& v : values)
        v.reset (rampSteps);

    component.setWantsKeyboardFocus (true);
    component.addKeyListener (this);
}

AbstractZoomableView::WASDKeyListener::~WASDKeyListener()
{
    stopTimer();
    component.removeKeyListener (this);
}

bool AbstractZoomableView::WASDKeyListener::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto code = key.getKeyCode();

    for (auto c : { 'a', 'd', 'e', 'q', 's', 'w' })
        if (code == (int) c)
            return true;

    return false;
}

bool AbstractZoomableView::WASDKeyListener::keyStateChanged (bool, juce::Component*)
{
    return applyKeyStates ([] (char c) { return juce::KeyPress::isKeyCurrentlyDown ((int) c); });
}

bool AbstractZoomableView::WASDKeyListener::applyKeyStates (const std::function<bool (char)>& isDown)
{
    for (auto c : { 'a', 'q', 'e', 'd', 'w', 's' })
        keyStates[c] = isDown (c);

    // Opposing keys held together cancel.
    for (auto [first, second] : { std::pair<char, char> ('a', 'd'), { 'w', 's' }, { 'q', 'e' } })
    {
        if (keyStates[first] && keyStates[second])
            keyStates[first] = keyStates[second] = false;
    }

    bool anyDown = false;

    for (const auto& [c, down] : keyStates)
        anyDown = anyDown || down;

    if (anyDown && ! isTimerRunning())
        startTimer (timerIntervalMs);

    return anyDown;
}

void AbstractZoomableView::WASDKeyListener::timerCallback()
{
    double targets[numMovementTypes] = { 0.0, 0.0, 0.0 };
    const bool shift = isShiftDown != nullptr && isShiftDown();

    for (const auto& [c, down] : keyStates)
    {
        if (! down)
            continue;

        const auto type = typeOfKey (c);
        targets[type] = signOfKey (c) * (shift ? speedMultipliers[type] : 1.0);
    }

    for (int i = 0; i < numMovementTypes; ++i)
        values[i].setTargetValue (targets[i]);

    if (! callback)
        return;

    bool busy = false;

    for (auto t : targets)
        busy = busy || std::abs (t) > 0.5;

    for (auto type : { AD, QE, WS })
    {
        const auto v = values[type].getNextValue();

        if (v != 0.0)
        {
            callback (type, v);

            if (std::abs (v) > 5e-4)
                busy = true;
        }
    }

    if (! busy)
        stopTimer();
}

//==============================================================================
bool AbstractZoomableView::DragZoomAction::perform()
{
    view.zoomAnimator.start (newRange, newZoom);
    return true;
}

bool AbstractZoomableView::DragZoomAction::undo()
{
    view.zoomAnimator.start (oldRange, oldZoom);
    return true;
}

void AbstractZoomableView::ZoomAnimator::start (juce::Range<double> target, double zoom)
{
    startRange = parent.hBar.getCurrentRange();
    startZoom = parent.zoomFactor;
    progress = 0.0;
    targetRange = target;
    targetZoom = zoom;
    startTimer (animatorIntervalMs);
}

void AbstractZoomableView::ZoomAnimator::timerCallback()
{
    if (progress >= 1.0)
    {
        parent.hBar.setCurrentRange (targetRange, juce::sendNotificationSync);
        parent.zoomFactor = targetZoom;
        stopTimer();
        return;
    }

    const auto b = juce::jlimit (0.0, 1.0, progress * progress);
    const auto start = b * targetRange.getStart() + (1.0 - b) * startRange.getStart();
    const auto end = juce::jmax (b * targetRange.getEnd() + (1.0 - b) * startRange.getEnd(), start);

    if (end > start)
        parent.zoomFactor = startZoom * startRange.getLength() / (end - start);

    parent.hBar.setCurrentRange ({ start, end }, juce::sendNotificationSync);
    progress += animatorStep;
}

//==============================================================================
AbstractZoomableView::AbstractZoomableView()
    : zoomAnimator (*this)
{
    fader.addScrollBarToAnimate (hBar);
}

AbstractZoomableView::~AbstractZoomableView()
{
    zoomAnimator.stopTimer();
    position.removeListener (this);
    hBar.removeListener (this);

    // The subclass should have let go while its component was alive.
    jassert (component == nullptr);
}

void AbstractZoomableView::detachFromComponent()
{
    if (component == nullptr)
        return;

    wasdListener.reset();
    component->removeChildComponent (&hBar);
    component = nullptr;
}

void AbstractZoomableView::initialise (juce::Component* c)
{
    component = c;
    wasdListener = std::make_unique<WASDKeyListener> (*c);
    c->addAndMakeVisible (hBar);
    hBar.addListener (this);
    position.addListener (this);

    wasdListener->callback = [this] (WASDKeyListener::MovementType type, double amount)
    {
        performMovement (type, amount);
    };

    hBar.setRangeLimits ({ 0.0, 1.0 }, juce::sendNotificationAsync);
    position.setLimits ({ 0.0, 1.0 });
}

void AbstractZoomableView::scrollBarMoved (juce::ScrollBar*, double)
{
    if (component != nullptr)
        component->repaint();
}

void AbstractZoomableView::positionChanged (Position&, double newPosition)
{
    hBar.setCurrentRangeStart (newPosition, juce::sendNotificationSync);
}

//==============================================================================
void AbstractZoomableView::setZoom (double newZoom, int anchorX)
{
    if (component == nullptr || component->getWidth() == 0)
        return;

    const auto oldZoom = zoomFactor;
    zoomFactor = juce::jlimit (1.0, maxZoom, newZoom);

    const auto width = 1.0 / zoomFactor;
    const auto start = hBar.getCurrentRangeStart()
                     + ((double) anchorX / (double) component->getWidth()) * (1.0 / oldZoom - width);

    hBar.setCurrentRange (juce::jlimit (0.0, 1.0 - width, start), width, juce::sendNotificationSync);
}

bool AbstractZoomableView::performMovement (WASDKeyListener::MovementType type, double amount)
{
    const auto r = hBar.getCurrentRange();

    switch (type)
    {
        case WASDKeyListener::AD:
        {
            const auto start = juce::jlimit (0.0, 1.0 - r.getLength(), r.getStart() + r.getLength() * amount * 0.02);
            hBar.setCurrentRange (start, r.getLength(), juce::sendNotificationSync);
            return true;
        }

        case WASDKeyListener::WS:
        {
            const auto x = component->isMouseOver (true) ? component->getMouseXYRelative().x
                                                         : component->getWidth() / 2;
            setZoom ((amount * 0.1 + 1.0) * zoomFactor, x);
            return true;
        }

        case WASDKeyListener::QE:
        case WASDKeyListener::numMovementTypes:
        default:
            return false;
    }
}

//==============================================================================
void AbstractZoomableView::updateMouseCursor (const juce::MouseEvent& e)
{
    if (component == nullptr)
        return;

    if (e.mods.isShiftDown())
        component->setMouseCursor (juce::MouseCursor::CrosshairCursor);
    else if (getTooltip().isNotEmpty())
        component->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else
        component->setMouseCursor (juce::MouseCursor::NormalCursor);
}

bool AbstractZoomableView::handleMouseEvent (const juce::MouseEvent& e, int type)
{
    updateMouseCursor (e);

    const auto width = (double) juce::jmax (1, component->getWidth());

    switch (type)
    {
        case mouseDownEvent:
        {
            const auto flags = e.mods.getRawFlags();

            if (auto* um = getUndoManager())
            {
                if ((flags & backButtonFlag) != 0)
                    um->undo();
                else if ((flags & forwardButtonFlag) != 0)
                    um->redo();
            }

            const bool shift = e.mods.isShiftDown();
            const bool ctrlOrAlt = e.mods.isCtrlDown() || e.mods.isCommandDown() || e.mods.isAltDown();

            if (shift)
            {
                dragZoomActive = true;

                // A click without a drag selects nothing and so zooms nowhere.
                dragZoomStart = dragZoomEnd = e.getMouseDownX();
            }
            else if (! ctrlOrAlt)
            {
                position.setPosition (hBar.getCurrentRangeStart());
                position.beginDrag();
            }
            else
            {
                return handleMouseEvent (e, mouseUpEvent);
            }

            return true;
        }

        case mouseDragEvent:
        {
            if (dragZoomActive)
            {
                dragZoomStart = juce::jmin (e.getMouseDownX(), e.x);
                dragZoomEnd = juce::jmax (e.getMouseDownX(), e.x);
                component->repaint();
            }
            else
            {
                position.drag (-hBar.getCurrentRangeSize() * ((double) e.getDistanceFromDragStartX() / width));
            }

            return true;
        }

        case mouseUpEvent:
        {
            if (! dragZoomActive)
            {
                position.endDrag();
                return true;
            }

            if (e.mods.isShiftDown() && dragZoomEnd > dragZoomStart)
            {
                const auto r = hBar.getCurrentRange();
                const auto s = r.getStart() + ((double) dragZoomStart / width) * r.getLength();
                const auto end = juce::jmax (s + ((double) (dragZoomEnd - dragZoomStart) / width) * r.getLength(), s);

                if (end > s)
                {
                    const auto newZoom = zoomFactor / ((end - s) / r.getLength());
                    auto action = std::make_unique<DragZoomAction> (*this, r, juce::Range<double> (s, end), zoomFactor, newZoom);

                    if (auto* um = getUndoManager())
                    {
                        um->beginNewTransaction();
                        um->perform (action.release());
                    }
                    else
                    {
                        action->perform();
                    }
                }
            }

            dragZoomActive = false;
            component->repaint();
            return false;
        }

        case resetZoomEvent:
            setZoom (1.0, 0);
            return true;

        default:
            return false;
    }
}

void AbstractZoomableView::handleMouseWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isCommandDown() || e.mods.isAltDown())
    {
        setZoom (zoomFactor * (wheel.deltaY > 0.0f ? 1.2 : 0.8), e.x);
        return;
    }

    if (wheel.deltaY == 0.0f)
        return;

    const auto r = hBar.getCurrentRange();
    const auto step = 0.33 * r.getLength();
    hBar.setCurrentRange (r.getStart() + (wheel.deltaY > 0.0f ? -step : step), r.getLength(), juce::sendNotificationSync);
}

void AbstractZoomableView::handleMagnify (const juce::MouseEvent& e, float scale)
{
    setZoom (zoomFactor * (double) scale, e.x);
}

void AbstractZoomableView::layoutScrollBar (juce::Rectangle<int> area)
{
    hBar.setBounds (area.removeFromBottom (juce::jmin (scrollBarHeight, area.getHeight())));
    totalLength = getTotalLength();

    if (totalLength > 0.0 && component != nullptr)
    {
        pixelsPerUnit = (double) component->getWidth() / totalLength;
        component->repaint();
    }
}

//==============================================================================
void AbstractZoomableView::paintRuler (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (rulerBackground);
    g.fillRect (component->getLocalBounds());

    const auto r = hBar.getCurrentRange();

    if (r.isEmpty())
        return;

    g.setFont (LatoFonts::getRegular (13.0f));
    const auto ax = (double) area.getX();
    const auto aw = (double) area.getWidth();

    if (integerValues)
    {
        const auto s = r.getStart() * totalLength;
        const auto e = juce::jmax (r.getEnd() * totalLength, s);
        const auto n = juce::roundToInt (e - s);
        const auto spacing = (e - s) > 1.0 ? aw / ((e - s) - 1.0) : aw;

        int step = 1;

        while ((double) step * spacing < 50.0 && step < 1000000000)
            step *= 10;

        const auto offset = std::fmod (s, (double) step);

        g.setColour (juce::Colours::white.withAlpha (0.3f));

        for (int i = 0; i <= step + n - 1; i += step)
        {
            const auto x = ax - offset * spacing + (double) i * spacing;

            g.drawText (getTextForValue ((float) (s + i - offset)), juce::Rectangle<int> ((int) x + 5, area.getY(), 100, 18),
                        juce::Justification::centredLeft);
            g.drawVerticalLine ((int) x, (float) area.getY(), (float) area.getBottom());
        }

        return;
    }

    const auto d = r.getLength();
    const auto k = std::log10 (d) - 0.1;
    const auto step = std::pow (10.0, std::floor (k));
    const auto factor = 1.0 - juce::jlimit (0.0, 1.0, k - std::floor (k));

    g.setColour (juce::Colours::black.withAlpha (0.02f));
    g.fillRect (area);

    // Ticks as whole multiples of the step, so that adding steps does not drift.
    auto firstMultiple = std::floor (r.getStart() / step);

    if (r.getStart() == 0.0)
        firstMultiple = -1.0;

    for (auto n = firstMultiple; n * step <= r.getEnd(); n += 1.0)
    {
        const auto tick = n * step;

        if (tick >= r.getStart() && tick < juce::jmax (r.getEnd(), r.getStart()))
        {
            const auto x = juce::roundToInt (ax + aw * (tick - r.getStart()) / d);
            g.setColour (juce::Colours::white.withAlpha (0.3f));
            g.drawText (getTextForValue ((float) (tick * totalLength)), juce::Rectangle<int> (x + 5, area.getY(), 100, 18),
                        juce::Justification::centredLeft);
            g.drawVerticalLine (x, (float) area.getY(), (float) area.getBottom());
        }

        g.setColour (juce::Colours::white.withAlpha ((float) (0.25 * factor)));

        for (int i = 1; i <= 9; ++i)
        {
            const auto minor = tick + (double) i * step / 10.0;

            if (minor >= r.getStart() && minor <= r.getEnd())
            {
                const auto x = juce::roundToInt (ax + aw * (minor - r.getStart()) / d);
                g.drawVerticalLine (x, (float) area.getY() + 16.0f, (float) area.getBottom());
            }
        }
    }
}

void AbstractZoomableView::paintDragZoom (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (! dragZoomActive)
        return;

    const juce::Rectangle<int> selection (dragZoomStart, area.getY(), dragZoomEnd - dragZoomStart, area.getHeight());

    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRect (selection);

    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.drawVerticalLine (dragZoomStart, (float) area.getY(), (float) area.getBottom());
    g.drawVerticalLine (dragZoomEnd, (float) area.getY(), (float) area.getBottom());

    const auto f = (double) (dragZoomEnd - dragZoomStart) / (double) juce::jmax (1, component->getWidth());
    g.setFont (LatoFonts::getRegular (13.0f));
    g.drawText (getTextForValue ((float) (f * totalLength / zoomFactor)), selection, juce::Justification::centred);
}

} // namespace orvo
