/*
 * Shows an owned component under a zoom transform and scrolls it with two bars whose range start,
 * 0 to 1, stands for its position. Dragging, wheel, keys and edge scrolling change the bars;
 * scrollBarMoved then lets refreshPosition move the content. The other way round, a new size or
 * transform of the content reaches refreshScrollbars, which chooses bar values that keep the
 * content point last under the mouse in place. The viewport can also put a modal window with a
 * blurred background over a dimmed backdrop, and fade between a snapshot and the live content.
 */
#include "script_editor/ZoomableViewport.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "ui/image_effects/FilterEffects.h"

#include <cmath>

namespace orvo
{

namespace
{
    constexpr double dragFriction = 0.08;
    constexpr double dragMinimumVelocity = 0.12;
    constexpr int swapIntervalMs = 30;
    constexpr int dragScrollIntervalMs = 30;
    constexpr int wasdIntervalMs = 15;
    constexpr float wasdStep = 0.1f * 0.05f;
    constexpr float shiftSpeedUp = 3.0f;
    constexpr int modalViewportMargin = 50;
    constexpr int blurRadius = 20;

    juce::Component* getFocusedComponent()
    {
        return juce::Component::getCurrentlyFocusedComponent();
    }
}

//==============================================================================
ZoomableViewport::MouseWatcher::MouseWatcher (ZoomableViewport& parentToUse)
    : parent (parentToUse)
{
    // Listening to nested children too keeps the positions current wherever the mouse is over the
    // content.
    if (auto* c = parent.getContentComponent())
        c->addMouseListener (this, true);
}

ZoomableViewport::MouseWatcher::~MouseWatcher()
{
    if (auto* c = parent.getContentComponent())
        c->removeMouseListener (this);
}

void ZoomableViewport::MouseWatcher::mouseMove (const juce::MouseEvent& e)
{
    // The same mouse point is stored in viewport and in content coordinates. refreshScrollbars
    // compares the two after a zoom to see how far the content point has drifted.
    viewportPos = e.getEventRelativeTo (&parent).position;

    if (auto* c = parent.getContentComponent())
        contentPos = e.getEventRelativeTo (c).position;
}

//==============================================================================
void ZoomableViewport::DragScrollTimer::setPosition (const juce::MouseEvent& e, bool isMouseUp)
{
    if (isMouseUp)
    {
        active = false;
        vx = vy = 0.0;
        dx = dy = 0;
        stopTimer();
        return;
    }

    const auto pos = e.getEventRelativeTo (&parent).getPosition();
    // The margin that triggers scrolling is a sixth of the shorter side. In a viewport of 600 by
    // 300 it is 50 pixels, so a mouse at x = 570 gives dx = 20, and one at x = 30 gives dx = -20.
    const auto inner = parent.getLocalBounds().reduced (juce::jmin (parent.getWidth(), parent.getHeight()) / 6);

    dx = pos.x > inner.getRight() ? pos.x - inner.getRight()
                                  : (pos.x < inner.getX() ? pos.x - inner.getX() : 0);
    dy = pos.y > inner.getBottom() ? pos.y - inner.getBottom()
                                   : (pos.y < inner.getY() ? pos.y - inner.getY() : 0);

    // Edge scrolling starts only after the drag has been inside once, so that a drag that
    // begins near the edge does not run off at once.
    if (dx == 0 && dy == 0)
        active = true;

    // active stays set until the mouse is released, so after one visit to the inner area each
    // return to the margin scrolls.
    const bool shouldRun = active && (dx != 0 || dy != 0);

    if (shouldRun != isTimerRunning())
    {
        if (shouldRun)
            startTimer (dragScrollIntervalMs);
        else if (std::abs (vx) < 0.005 && std::abs (vy) < 0.005)
            stopTimer();
    }
}

void ZoomableViewport::DragScrollTimer::timerCallback()
{
    auto advance = [] (int d, int size, double& v, juce::ScrollBar& bar)
    {
        // Full speed is reached a fifth of the viewport's size beyond the inner area. At a width
        // of 600 that is 120 pixels, so d = 60 gives n = 0.5.
        const auto unit = juce::jmax (1, size / 5);
        const auto n = juce::jlimit (-1.0, 1.0, (double) d / (double) unit);
        const auto sign = n < 0.0 ? -1.0 : 1.0;

        // A smoothed speed: the weights 0.26 and 0.74 add up to 1, so v settles at the curved
        // value of n, about 0.44 for n = 0.5. The bar moves by at most 0.03 per tick.
        v = 0.26 * sign * std::pow (std::abs (n), 1.2) + 0.74 * v;
        bar.setCurrentRangeStart (juce::jlimit (0.0, 1.0, bar.getCurrentRangeStart() + v * 0.03),
                                  juce::sendNotificationAsync);
    };

    advance (dx, parent.getWidth(), vx, parent.hBar);
    advance (dy, parent.getHeight(), vy, parent.vBar);

    // Once the mouse is back inside and the motion has died down there is nothing to do.
    if (dx == 0 && dy == 0 && std::abs (vx) < 0.005 && std::abs (vy) < 0.005)
        stopTimer();
}

//==============================================================================
bool ZoomableViewport::WASDScroller::keyPressed (const juce::KeyPress& key)
{
    // Claims the four keys so that they go no further as key presses; the scrolling itself comes
    // from keyStateChanged.
    for (auto c : { 'w', 'a', 's', 'd' })
        if (key == juce::KeyPress (c))
            return true;

    return false;
}

bool ZoomableViewport::WASDScroller::keyStateChanged()
{
    // Without a keyCondition the keys never scroll. The condition gets the focused component, so
    // it can refuse while, for instance, text is being typed.
    if (suspended || ! keyCondition || ! keyCondition (getFocusedComponent()))
        return false;

    using KP = juce::KeyPress;
    // Reads which keys are down right now, so releasing a key is noticed in the same way as
    // pressing one.
    return setKeyStates (KP::isKeyCurrentlyDown ('w'), KP::isKeyCurrentlyDown ('a'),
                         KP::isKeyCurrentlyDown ('s'), KP::isKeyCurrentlyDown ('d'),
                         juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown());
}

bool ZoomableViewport::WASDScroller::setKeyStates (bool wDown, bool aDown, bool sDown, bool dDown, bool shiftDown)
{
    // Opposite keys cancel out. The signs are those of the content's motion, which is why
    // timerCallback subtracts the velocity from the bars.
    auto dx = (float) ((int) aDown - (int) dDown) * wasdStep;
    auto dy = (float) ((int) wDown - (int) sDown) * wasdStep;

    if (shiftDown)
    {
        dx *= shiftSpeedUp;
        dy *= shiftSpeedUp;
    }

    delta = { dx, dy };

    const juce::Point<float> none;

    // A nonzero velocity means an earlier motion is still under way; it picks up the new delta on
    // its next tick.
    if (velocity == none && delta != none)
        startTimer (wasdIntervalMs);

    return delta != none;
}

void ZoomableViewport::WASDScroller::timerCallback()
{
    if (suspended)
    {
        stopTimer();
        return;
    }

    const juce::Point<float> none;

    if (delta != none)
    {
        // A held key adds 0.005 per tick, so full speed takes 200 ticks or about 3 seconds, and a
        // third of that with shift.
        velocity += delta;
        velocity = { juce::jlimit (-1.0f, 1.0f, velocity.x), juce::jlimit (-1.0f, 1.0f, velocity.y) };
    }
    else
    {
        // After release the velocity loses a fifth per tick. From full speed it falls below 0.01
        // after 21 ticks, about a third of a second, and is then set to exactly zero, which
        // setKeyStates tests for.
        velocity *= 0.8f;

        if (velocity.getDistanceFromOrigin() < 0.01f)
        {
            velocity = none;
            stopTimer();
        }
    }

    parent.hBar.setCurrentRangeStart (parent.hBar.getCurrentRangeStart() + velocity.x * -0.1, juce::sendNotificationAsync);
    parent.vBar.setCurrentRangeStart (parent.vBar.getCurrentRangeStart() + velocity.y * -0.1, juce::sendNotificationAsync);
}

//==============================================================================
ZoomableViewport::Holder::Holder (juce::Component* contentToOwn, juce::Rectangle<int> targetArea)
    : target (targetArea),
      content (contentToOwn)
{
    addAndMakeVisible (content.get());
    // Lets the window follow when the content changes its own size.
    content->addComponentListener (this);
    // Sets off resized, which lays the content out inside the margins at the size it already has.
    setSize (content->getWidth() + 2 * margin, content->getHeight() + titleHeight + 2 * margin);
}

ZoomableViewport::Holder::~Holder()
{
    if (content != nullptr)
        content->removeComponentListener (this);
}

void ZoomableViewport::Holder::mouseDown (const juce::MouseEvent& e)
{
    dragger.startDraggingComponent (this, e);
}

void ZoomableViewport::Holder::mouseDrag (const juce::MouseEvent& e)
{
    dragger.dragComponent (this, e, nullptr);

    // The backdrop draws the window's shadow, so it has to follow the drag.
    if (auto* vp = findParentComponentOfClass<ZoomableViewport>())
        vp->updateBackdropAreas();
}

void ZoomableViewport::Holder::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds();

    if (background.isValid())
        g.drawImage (background, b.toFloat(), juce::RectanglePlacement::fillDestination);

    g.fillAll (juce::Colour (0xaf2b2b2b));
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.drawRect (b, 1);

    const juce::Rectangle<int> title (b.getX() + 1, b.getY() + 1,
                                      juce::jmax (b.getWidth() - 2, 0),
                                      juce::jmax (juce::jmin (b.getHeight(), titleHeight) - 2, 0));
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRect (title);

    g.setColour (juce::Colours::white);
    g.setFont (LatoFonts::getBold (16.0f));
    g.drawText (content != nullptr ? content->getName() : juce::String(), title, juce::Justification::centred);
}

void ZoomableViewport::Holder::resized()
{
    const auto top = juce::jmin (getHeight(), titleHeight);

    // The inverse of the size calculation in the constructor: what that adds for margins and title
    // is taken off again here. The two must agree, or each layout would change the content's size
    // and set off another round.
    if (content != nullptr)
        content->setBounds (margin, top + margin, juce::jmax (getWidth() - 2 * margin, 0),
                            juce::jmax (getHeight() - top - 2 * margin, 0));
}

void ZoomableViewport::Holder::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    // Moves are ignored, as they also come from our own layout.
    if (! wasResized)
        return;

    const auto newSize = juce::Point<int> (c.getWidth() + 2 * margin, c.getHeight() + titleHeight + 2 * margin);

    // Our own layout resizes the window to what it already has; nothing to follow then.
    if (newSize != juce::Point<int> (getWidth(), getHeight()))
    {
        setSize (newSize.x, newSize.y);
        updatePosition();
    }
}

// Centres the window in its parent. Without a parent there is nothing to centre in and the
// position is left alone.
void ZoomableViewport::Holder::updatePosition()
{
    auto* p = getParentComponent();

    if (p == nullptr)
        return;

    const auto pb = p->getLocalBounds();
    const auto hb = getBoundsInParent();
    const juce::Point<float> topLeft ((float) (pb.getX() + (pb.getWidth() - hb.getWidth()) / 2),
                                      (float) (pb.getY() + (pb.getHeight() - hb.getHeight()) / 2));

    // setTopLeftPosition works before the transform is applied, while the centring was worked out
    // on the transformed bounds. With a scale of 2, a visible corner at (100, 60) needs the
    // position (50, 30).
    const auto unscaled = topLeft.transformedBy (getTransform().inverted());
    setTopLeftPosition ((int) unscaled.x, (int) unscaled.y);
    positioned = true;
}

//==============================================================================
void ZoomableViewport::Dark::mouseDown (const juce::MouseEvent&)
{
    // This removes the backdrop from the viewport during its own mouse callback, but does not
    // delete it, as it is a member of the viewport.
    parent.closeModalWindow();
}

void ZoomableViewport::Dark::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1d1d1d).withAlpha (0.5f));

    g.setColour (juce::Colour (0xff90ffb1).withAlpha (0.1f));
    g.fillRoundedRectangle (area, 2.0f);

    juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 40, {}).drawForRectangle (g, holderArea);
}

//==============================================================================
ZoomableViewport::ZoomableViewport (juce::Component* contentToOwn)
    : dragScrollTimer (*this),
      dark (*this),
      wasdScroller (*this),
      content (contentToOwn)
{
    jassert (content != nullptr);

    fader.addScrollBarToAnimate (hBar);
    fader.addScrollBarToAnimate (vBar);

    setColour (backgroundColourId, juce::Colour (0xff1d1d1d));
    content->addComponentListener (this);

    hBar.setLookAndFeel (&scrollbarLaf);
    vBar.setLookAndFeel (&scrollbarLaf);
    vBar.setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha (0.5f));

    hBar.setRangeLimits ({ 0.0, 1.0 }, juce::sendNotificationAsync);
    vBar.setRangeLimits ({ 0.0, 1.0 }, juce::sendNotificationAsync);

    addAndMakeVisible (content.get());
    addAndMakeVisible (hBar);
    addAndMakeVisible (vBar);
    addAndMakeVisible (dark);
    dark.setVisible (false);

    setOpaque (true);

    hBar.addListener (this);
    vBar.addListener (this);

    hBar.setRangeLimits ({ 0.0, 1.2 }, juce::sendNotificationSync);
    vBar.setRangeLimits ({ 0.0, 1.2 }, juce::sendNotificationSync);

    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    xDragger.addListener (this);
    yDragger.addListener (this);

    // The watcher's constructor registers with the content, so the content has to be in place
    // first.
    mouseWatcher = std::make_unique<MouseWatcher> (*this);
}

ZoomableViewport::~ZoomableViewport()
{
    // The watcher removes itself from the content, so it has to go while the content still exists.
    mouseWatcher.reset();

    if (content != nullptr)
        content->removeComponentListener (this);

    content.reset();
    holder.reset();

    stopTimer();
    dragScrollTimer.stopTimer();
    wasdScroller.stopTimer();

    hBar.removeListener (this);
    vBar.removeListener (this);
    xDragger.removeListener (this);
    yDragger.removeListener (this);
}

//==============================================================================
double ZoomableViewport::getPositionForScroll (double scroll, bool vertical) const
{
    const auto size = (double) (vertical ? getHeight() : getWidth());
    const auto contentBounds = content->getBoundsInParent();
    const auto contentSize = (double) (vertical ? contentBounds.getHeight() : contentBounds.getWidth());

    // The content may travel until its right or bottom edge reaches a quarter of the viewport, or
    // its left or top edge three quarters. For a viewport of 800 and content of 400 that is -200
    // to 600.
    const auto low = 0.25 * size - contentSize;
    const auto high = 0.75 * size;

    // Scroll 0 is the far right or bottom position and 1 the far left or top. With the range -200
    // to 600, scroll 0.5 gives 200, which is exactly centred.
    return (1.0 - scroll) * (high - low) + low;
}

double ZoomableViewport::getScrollForPosition (double position, bool vertical) const
{
    const auto size = (double) (vertical ? getHeight() : getWidth());
    const auto contentBounds = content->getBoundsInParent();
    const auto contentSize = (double) (vertical ? contentBounds.getHeight() : contentBounds.getWidth());

    const auto low = 0.25 * size - contentSize;
    const auto high = 0.75 * size;

    // The limits coincide only when viewport and content both have no size; the middle is returned
    // instead of dividing by zero.
    if (high == low)
        return 0.5;

    // The inverse of getPositionForScroll; both must use the same limits, or the content would
    // jump whenever the bars are refreshed.
    return 1.0 - (position - low) / (high - low);
}

void ZoomableViewport::refreshPosition()
{
    if (content == nullptr)
        return;

    // The content's own position is scaled by its transform.
    const auto x = (int) (getPositionForScroll (hBar.getCurrentRangeStart(), false) / zoomFactor);
    const auto y = (int) (getPositionForScroll (vBar.getCurrentRangeStart(), true) / zoomFactor);

    // This reports a move without a resize, which componentMovedOrResized ignores; otherwise bars
    // and content would keep updating each other.
    content->setTopLeftPosition (x, y);

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->positionChanged ({ x, y });
}

// Takes the bar values from where the content is now, corrected so that the point last under the
// mouse returns to the mouse. Content without a size is skipped, as the fractions divide by it.
void ZoomableViewport::refreshScrollbars()
{
    if (content == nullptr)
        return;

    const auto cb = content->getBoundsInParent();

    if (cb.getWidth() <= 0 || cb.getHeight() <= 0)
        return;

    // The thumb length is the visible share of the content, with 0.3 as the minimum so that it
    // stays easy to grab.
    const auto hFrac = juce::jmax ((double) getWidth() / (double) cb.getWidth(), 0.3);
    const auto vFrac = juce::jmax ((double) getHeight() / (double) cb.getHeight(), 0.3);

    // Where the content point last under the mouse has moved to, relative to the mouse.
    const auto anchor = getLocalPoint (content.get(), mouseWatcher->contentPos) - mouseWatcher->viewportPos;

    // Zooming from 1 to 2 with the content at 0 and the mouse over its point 100 moves that point
    // to 200. The anchor is then 100, the wanted position -100, and the point is back at 2 * 100 -
    // 100 = 100. Both values are computed before either bar changes, because each change below
    // moves the content at once.
    const auto sy = getScrollForPosition ((double) cb.getY() - (double) anchor.y, true);
    const auto sx = getScrollForPosition ((double) cb.getX() - (double) anchor.x, false);

    // The limit exceeds 1 by the thumb length, so that the range start can cover 0 to 1 in full.
    vBar.setRangeLimits ({ 0.0, juce::jmax (vFrac + 1.0, 0.0) }, juce::sendNotificationSync);
    vBar.setCurrentRange ({ sy, juce::jmax (sy + vFrac, sy) }, juce::sendNotificationSync);
    hBar.setRangeLimits ({ 0.0, juce::jmax (hFrac + 1.0, 0.0) }, juce::sendNotificationSync);
    hBar.setCurrentRange ({ sx, juce::jmax (sx + hFrac, sx) }, juce::sendNotificationSync);

    xDragger.setLimits (hBar.getRangeLimit());
    yDragger.setLimits (vBar.getRangeLimit());
}

//==============================================================================
void ZoomableViewport::setZoomFactor (float newZoom, juce::Point<float> centre)
{
    // Has to be set before the transform: the transform change calls back into refreshPosition,
    // which divides by this factor.
    zoomFactor = juce::jmin (newZoom, maxZoomFactor);

    content->setTransform (juce::AffineTransform::scale (zoomFactor));
    refreshPosition();

    // The centre is a point of the content that should end up in the middle of the viewport. The
    // origin means "no centre given", and the zoom then stays anchored at the mouse.
    if (! centre.isOrigin())
    {
        // For a width of 800, a zoom of 2 and centre.x = 150, the content's edge goes to 400 - 300
        // = 100, which puts the point at 100 + 2 * 150 = 400.
        const auto px = (double) (getWidth() / 2) - (double) zoomFactor * centre.x;
        const auto py = (double) (getHeight() / 2) - (double) zoomFactor * centre.y;

        hBar.setCurrentRangeStart (getScrollForPosition (px, false), juce::sendNotificationSync);
        vBar.setCurrentRangeStart (getScrollForPosition (py, true), juce::sendNotificationSync);
    }

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->zoomChanged (zoomFactor);
}

bool ZoomableViewport::changeZoom (bool zoomIn)
{
    const auto z = juce::jlimit (minZoomFactor, maxZoomFactor, zoomIn ? zoomFactor * 1.1f : zoomFactor / 1.1f);

    // At a limit the clamped factor equals the current one, and the caller learns that nothing
    // changed.
    if (z == zoomFactor)
        return false;

    setZoomFactor (z, {});
    return true;
}

void ZoomableViewport::zoomToRectangle (juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return;

    // The tighter side decides, so the whole area fits: a viewport of 800 by 600 and an area of
    // 200 by 200 give the smaller of 4 and 3, within the zoom limits.
    const auto z = juce::jmax (minZoomFactor, juce::jmin ((float) getWidth() / (float) area.getWidth(),
                                                          (float) getHeight() / (float) area.getHeight(),
                                                          maxZoomFactor));

    setZoomFactor (z, { (float) area.getX() + (float) area.getWidth() * 0.5f,
                        (float) area.getY() + (float) area.getHeight() * 0.5f });
}

void ZoomableViewport::resetZoomAndCentre()
{
    setZoomFactor (1.0f, {});

    const auto cb = content->getBoundsInParent();
    content->setTopLeftPosition ((getWidth() - cb.getWidth()) / 2, (getHeight() - cb.getHeight()) / 2);

    // A scroll of 0.5 is the centred position just set, so no notification is needed to move the
    // content.
    hBar.setCurrentRange ({ 0.5, 0.7 }, juce::dontSendNotification);
    vBar.setCurrentRange ({ 0.5, 0.7 }, juce::dontSendNotification);

    // In local coordinates: the watcher's positions are compared with content points mapped
    // into the viewport, which do not include the viewport's own position.
    mouseWatcher->viewportPos = { (float) getWidth() * 0.5f, (float) getHeight() * 0.5f };
    // With both stored points in the middle, a zoom or resize before the next mouse move is
    // anchored at the centre.
    mouseWatcher->contentPos = { (float) (content->getWidth() / 2), (float) (content->getHeight() / 2) };
}

//==============================================================================
void ZoomableViewport::setCurrentModalWindow (juce::Component* newWindow, juce::Rectangle<int> target)
{
    // A window that is already open is deleted first, so there is at most one.
    holder.reset();

    if (newWindow != nullptr)
    {
        // Closing a window takes the backdrop out of the viewport, so it is put back here. It goes
        // to the front before the holder is added, which leaves the window above it.
        if (dark.getParentComponent() != this)
            addChildComponent (dark);

        dark.setVisible (true);
        dark.toFront (false);

        holder = std::make_unique<Holder> (newWindow, target);
        addAndMakeVisible (holder.get());

        // The window grows more slowly than the content: zoom 2 gives about 1.62. It is limited to
        // what fits with a margin of 50 pixels, but never shrinks below its natural size.
        const auto s = juce::jmax (1.0f, juce::jmin (std::pow (zoomFactor, 0.7f),
                                                     (float) (getWidth() - modalViewportMargin) / (float) holder->getWidth(),
                                                     (float) (getHeight() - modalViewportMargin) / (float) holder->getHeight()));

        // The scale has to be set before updatePosition, which centres the transformed bounds.
        holder->setTransform (juce::AffineTransform::scale (s));
        holder->updatePosition();

        // The window is hidden for the snapshot, so that the picture holds only what lies behind
        // it.
        holder->setVisible (false);
        auto snapshot = createComponentSnapshot (holder->getBoundsInParent().getIntersection (getLocalBounds()), true, 1.0f);
        holder->setVisible (true);

        if (snapshot.isValid() && snapshot.getWidth() > 1 && snapshot.getHeight() > 1)
        {
            // Half the size leaves fewer pixels to blur; Holder::paint stretches the image back
            // over the window.
            holder->background = snapshot.rescaled (snapshot.getWidth() / 2, snapshot.getHeight() / 2,
                                                    juce::Graphics::mediumResamplingQuality)
                                         .convertedToFormat (juce::Image::ARGB);

            ImageEffects::ImageTarget blurTarget (&holder->blurScratch, holder->background, 1.0f);
            ImageEffects::applyBlur (blurTarget, blurRadius);
        }

        if (holder->isShowing())
            holder->grabKeyboardFocus();
    }
    else
    {
        removeChildComponent (&dark);
        focusContent();
    }

    updateBackdropAreas();
    dark.setVisible (holder != nullptr);
}

void ZoomableViewport::closeModalWindow()
{
    holder.reset();
    removeChildComponent (&dark);
    focusContent();
    updateBackdropAreas();
    dark.setVisible (false);
}

void ZoomableViewport::focusContent()
{
    // Focus can only go to what is on screen.
    if (content != nullptr && content->isShowing())
        content->grabKeyboardFocus();
}

void ZoomableViewport::updateBackdropAreas()
{
    if (holder != nullptr)
    {
        // The target is an area of the content; the backdrop marks it where it is shown.
        dark.area = getLocalArea (content.get(), holder->target).toFloat();
        // Bounds in the parent include the window's scale, so the shadow matches its visible size.
        dark.holderArea = holder->getBoundsInParent();
    }
    else
    {
        dark.area = {};
        dark.holderArea = {};
    }

    dark.repaint();
}

//==============================================================================
void ZoomableViewport::makeSwapSnapshot (float scalePerFrame)
{
    // Rendered at the current zoom, so the picture has the resolution of the content it stands in
    // for. It is taken before the content is hidden.
    swapImage = content->createComponentSnapshot (content->getLocalBounds(), true, zoomFactor);
    swapBounds = content->getBoundsInParent().toFloat();
    swapScale = scalePerFrame;
    swapAlpha = 1.0f;
    content->setVisible (false);
    repaint();
    startTimer (swapIntervalMs);
}

void ZoomableViewport::clearSwapSnapshot()
{
    swapImage = {};
    content->setVisible (true);
    // The content comes in at the opacity the snapshot had faded to, so there is no jump in
    // brightness. timerCallback takes it from there to 1.
    content->setAlpha (juce::jlimit (0.0f, 1.0f, swapAlpha));
    repaint();

    if (! isTimerRunning())
        startTimer (swapIntervalMs);
}

void ZoomableViewport::timerCallback()
{
    swapBounds = swapBounds.withSizeKeepingCentre (swapBounds.getWidth() * swapScale, swapBounds.getHeight() * swapScale);

    // The content's visibility selects the phase: visible means fading in, hidden means the
    // snapshot is fading out.
    if (content->isVisible())
    {
        // After 10 ticks of fading out the opacity is about 0.35, and 6 ticks of growing by a
        // fifth bring it back to 1, where the timer stops.
        swapAlpha *= 1.2f;

        if (swapAlpha >= 1.0f)
        {
            swapAlpha = 1.0f;
            stopTimer();
        }

        content->setAlpha (swapAlpha);
    }
    else
    {
        // This phase does not end by itself; the timer keeps running until clearSwapSnapshot shows
        // the content again.
        swapAlpha *= 0.9f;
    }

    repaint();
}

//==============================================================================
void ZoomableViewport::addZoomListener (ZoomListener* l)
{
    // A listener that is already registered is not added twice, so it gets one call per change.
    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void ZoomableViewport::removeZoomListener (ZoomListener* l)
{
    // Runs backwards because each removal shifts the later entries down.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

bool ZoomableViewport::checkDragScroll (const juce::MouseEvent& e, bool isMouseUp)
{
    if (e.eventComponent == nullptr)
        return false;

    // The search begins at the parent of the event's component and stops at the nearest enclosing
    // viewport, so with nested viewports only the innermost one scrolls.
    for (auto* c = e.eventComponent->getParentComponent(); c != nullptr; c = c->getParentComponent())
    {
        if (auto* vp = dynamic_cast<ZoomableViewport*> (c))
        {
            vp->dragScrollTimer.setPosition (e, isMouseUp);
            break;
        }
    }

    return false;
}

//==============================================================================
void ZoomableViewport::startDrag (const juce::MouseEvent& e)
{
    // Mouse positions go through the same linear mapping as content positions, so the difference
    // between two of them is the scroll change that moves the content by the same number of
    // pixels.
    dragStartNormalisedX = getScrollForPosition (e.position.x, false);
    dragStartNormalisedY = getScrollForPosition (e.position.y, true);
    dragStartScrollX = hBar.getCurrentRangeStart();
    dragStartScrollY = vBar.getCurrentRangeStart();
}

void ZoomableViewport::mouseDown (const juce::MouseEvent& e)
{
    startDrag (e);

    auto begin = [] (Dragger& d, double start)
    {
        // The dragger starts from the bar's present value; otherwise the first drag would jump to
        // where the last one ended. Friction and minimum velocity govern the glide after release.
        d.setPosition (start);
        d.beginDrag();
        d.behaviour.setFriction (dragFriction);
        d.behaviour.setMinimumVelocity (dragMinimumVelocity);
    };

    begin (xDragger, dragStartScrollX);
    begin (yDragger, dragStartScrollY);
}

void ZoomableViewport::mouseDrag (const juce::MouseEvent& e)
{
    // The back and forward buttons of the mouse.
    if ((e.mods.getRawFlags() & (128 | 256)) != 0)
        return;

    // The distance is measured from the start of the drag, not from the last event. Where the
    // scroll range spans 800 pixels, 80 pixels to the right change the scroll by -0.1.
    xDragger.drag (getScrollForPosition (e.position.x, false) - dragStartNormalisedX);
    yDragger.drag (getScrollForPosition (e.position.y, true) - dragStartNormalisedY);
}

void ZoomableViewport::mouseUp (const juce::MouseEvent&)
{
    xDragger.endDrag();
    yDragger.endDrag();
}

void ZoomableViewport::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.mods.isCommandDown())
    {
        // Shift gives finer zoom steps, 3 instead of 15 percent.
        const auto factor = e.mods.isShiftDown() ? 1.03f : 1.15f;
        auto z = wheel.deltaY > 0.0f ? zoomFactor * factor : zoomFactor / factor;
        z = juce::jlimit (minZoomFactor, maxZoomFactor, z);
        zoomFactor = z;
        setZoomFactor (z, {});
        return;
    }

    // The step shrinks as the zoom grows, so that scrolling does not race over enlarged content:
    // 0.1 at zoom 1 and 0.05 at zoom 4.
    const auto k = 0.1 / std::sqrt ((double) zoomFactor);

    if (e.mods.isShiftDown())
    {
        // With shift, the vertical wheel movement scrolls sideways.
        hBar.setCurrentRangeStart (hBar.getCurrentRangeStart() - wheel.deltaY * k, juce::sendNotificationAsync);
    }
    else
    {
        hBar.setCurrentRangeStart (hBar.getCurrentRangeStart() - wheel.deltaX * k, juce::sendNotificationAsync);
        vBar.setCurrentRangeStart (vBar.getCurrentRangeStart() - wheel.deltaY * k, juce::sendNotificationAsync);
    }
}

void ZoomableViewport::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    startDrag (e);
    setZoomFactor (zoomFactor * scaleFactor, {});
}

void ZoomableViewport::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    // The snapshot is drawn only while the content is hidden; the colour's alpha sets the opacity
    // of the image.
    if (content != nullptr && ! content->isVisible() && swapImage.isValid())
    {
        g.setColour (juce::Colours::black.withAlpha (juce::jlimit (0.0f, 1.0f, swapAlpha)));
        g.drawImage (swapImage, swapBounds, juce::RectanglePlacement::stretchToFit);
    }
}

bool ZoomableViewport::keyPressed (const juce::KeyPress& key)
{
    return wasdScroller.keyPressed (key);
}

bool ZoomableViewport::keyStateChanged (bool)
{
    return wasdScroller.keyStateChanged();
}

void ZoomableViewport::resized()
{
    dark.setBounds (getLocalBounds());

    auto b = getLocalBounds();
    vBar.setBounds (b.removeFromRight (scrollBarThickness));
    hBar.setBounds (b.removeFromBottom (scrollBarThickness));

    if (! positionInitialised)
    {
        // The first layout centres the content, but only after the current call chain has
        // finished. The safe pointer covers a viewport deleted before then.
        positionInitialised = true;

        juce::Component::SafePointer<ZoomableViewport> safeThis (this);
        juce::MessageManager::callAsync ([safeThis]
        {
            if (safeThis != nullptr)
                safeThis->resetZoomAndCentre();
        });
    }
    else
    {
        // Later size changes keep the view around the last mouse position instead of centring
        // again.
        refreshScrollbars();
    }
}

//==============================================================================
void ZoomableViewport::scrollBarMoved (juce::ScrollBar*, double)
{
    refreshPosition();
}

// JUCE reports a changed transform with both flags false, so a zoom passes this test just as a
// resize does, and refreshScrollbars can anchor it.
void ZoomableViewport::componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized)
{
    // Our own repositioning reports a move without a resize.
    if (&c != content.get() || (wasMoved && ! wasResized))
        return;

    refreshScrollbars();
}

// Called during a drag and while the motion glides on after it; each dragger drives the bar of its
// own axis.
void ZoomableViewport::positionChanged (Dragger& d, double newPosition)
{
    if (&d == &xDragger)
        hBar.setCurrentRangeStart (newPosition, juce::sendNotificationAsync);
    else
        vBar.setCurrentRangeStart (newPosition, juce::sendNotificationAsync);
}

} // namespace orvo
