#pragma once

#include "engine/foundation/ui/ScrollbarFader.h"
#include "ui/image_effects/ImageTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvo
{

/** A canvas that shows one owned content component at an adjustable zoom.

    The content is scaled with an affine transform and panned with two scroll bars, by dragging
    with momentum, with the mouse wheel, with W, A, S and D and automatically when a drag inside
    the content reaches the viewport's edge. Zooming keeps the content point last under the
    mouse in place. A second component can float above the content as a modal window over a
    darkened backdrop and a blurred snapshot. Message thread only.

    The scroll bars hold normalised units: 0 puts the content's left (top) edge at three
    quarters of the viewport, 1 puts its right (bottom) edge at one quarter, 0.5 centres it.
*/
class ZoomableViewport  : public juce::Component,
                          public juce::ScrollBar::Listener,
                          public juce::ComponentListener,
                          public juce::Timer,
                          public juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>::Listener
{
public:
    using Dragger = juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>;

    enum ColourIds
    {
        backgroundColourId = 9000
    };

    //==============================================================================
    /** Told of zoom and position changes; held by weak reference, so a listener may go away
        without removing itself.
    */
    class ZoomListener
    {
    public:
        virtual ~ZoomListener()                                 { masterReference.clear(); }

        virtual void zoomChanged (float newZoom) = 0;
        virtual void positionChanged (juce::Point<int> newTopLeft)  { juce::ignoreUnused (newTopLeft); }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (ZoomListener)
    };

    //==============================================================================
    /** Follows the mouse over the content (children included), so that a zoom can keep the
        point under it in place.
    */
    struct MouseWatcher  : public juce::MouseListener
    {
        explicit MouseWatcher (ZoomableViewport& parentToUse);
        ~MouseWatcher() override;

        void mouseMove (const juce::MouseEvent& e) override;

        juce::Point<float> viewportPos;
        juce::Point<float> contentPos;
        ZoomableViewport& parent;
    };

    /** Scrolls while something dragged inside the content is held past the inner area. */
    struct DragScrollTimer  : public juce::Timer
    {
        explicit DragScrollTimer (ZoomableViewport& parentToUse) : parent (parentToUse) {}

        void setPosition (const juce::MouseEvent& e, bool isMouseUp);
        void timerCallback() override;

        bool active = false;
        int dx = 0, dy = 0;
        double vx = 0.0, vy = 0.0;
        ZoomableViewport& parent;
    };

    /** Moves the view while W, A, S or D are held, with inertia. */
    struct WASDScroller  : public juce::Timer
    {
        explicit WASDScroller (ZoomableViewport& parentToUse) : parent (parentToUse) {}

        bool keyPressed (const juce::KeyPress& key);
        bool keyStateChanged();

        /** The body of keyStateChanged once its conditions passed, with the key states given
            (keyStateChanged reads them from the keyboard); returns whether anything moves.
        */
        bool setKeyStates (bool wDown, bool aDown, bool sDown, bool dDown, bool shiftDown);

        void timerCallback() override;

        ZoomableViewport& parent;
        std::function<bool (juce::Component*)> keyCondition;
        juce::Point<float> velocity;
        juce::Point<float> delta;
        bool suspended = false;
    };

    /** The frame of a modal window: a title strip, the window and a blurred backdrop. */
    struct Holder  : public juce::Component,
                     public juce::ComponentListener
    {
        Holder (juce::Component* contentToOwn, juce::Rectangle<int> targetArea);
        ~Holder() override;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        void resized() override;
        void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;

        /** Centres the holder in its parent, allowing for its scale. */
        void updatePosition();

        static constexpr int titleHeight = 32;
        static constexpr int margin = 10;

        juce::Image background;
        ImageEffects::ScratchStack blurScratch;
        juce::Rectangle<int> target;
        std::unique_ptr<juce::Component> content;
        bool positioned = false;
        juce::ComponentDragger dragger;
    };

    /** The darkened backdrop behind a modal window; a click on it closes the window. */
    struct Dark  : public juce::Component
    {
        explicit Dark (ZoomableViewport& parentToUse) : parent (parentToUse) {}

        void mouseDown (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        ZoomableViewport& parent;
        juce::Rectangle<float> area;
        juce::Rectangle<int> holderArea;
    };

    //==============================================================================
    explicit ZoomableViewport (juce::Component* contentToOwn);
    ~ZoomableViewport() override;

    juce::Component* getContentComponent() const noexcept      { return content.get(); }

    template <class T> T* getContent() const                    { return dynamic_cast<T*> (content.get()); }

    //==============================================================================
    /** Sets the zoom (only the upper limit applies); a centre other than (0, 0) is the content
        point that ends up in the viewport's middle.
    */
    void setZoomFactor (float newZoom, juce::Point<float> centre);

    /** One step in or out; false when the clamped zoom equals the current one. */
    bool changeZoom (bool zoomIn);

    /** Zooms so that the content area fills the viewport, centred on it. */
    void zoomToRectangle (juce::Rectangle<int> area);

    void setMaxZoomFactor (float newMax) noexcept               { maxZoomFactor = newMax; }
    float getMaxZoomFactor() const noexcept                     { return maxZoomFactor; }
    float getZoomFactor() const noexcept                        { return zoomFactor; }

    /** Zoom 1 with the content centred. */
    void resetZoomAndCentre();

    //==============================================================================
    /** Shows the window (taking ownership) over the content area target, or closes the current
        one when newWindow is null.
    */
    void setCurrentModalWindow (juce::Component* newWindow, juce::Rectangle<int> target);

    juce::Component* getCurrentModalWindow() const noexcept     { return holder != nullptr ? holder->content.get() : nullptr; }
    Holder* getModalHolder() const noexcept                     { return holder.get(); }
    Dark& getBackdrop() noexcept                                { return dark; }

    //==============================================================================
    /** Snapshots the content, hides it and shrinks or grows the snapshot by scalePerFrame every
        30 ms while fading it out.
    */
    void makeSwapSnapshot (float scalePerFrame);

    /** Shows the content again and fades it in. */
    void clearSwapSnapshot();

    /** The size factor of the last swap snapshot per frame: above 1 grows, below 1 shrinks. */
    float getSwapScalePerFrame() const noexcept                 { return swapScale; }

    //==============================================================================
    void addZoomListener (ZoomListener* l);
    void removeZoomListener (ZoomListener* l);

    /** For components inside a viewport: hands a drag (or its end) to the enclosing viewport's
        edge scrolling. Always false.
    */
    static bool checkDragScroll (const juce::MouseEvent& e, bool isMouseUp);

    //==============================================================================
    juce::ScrollBar& getHorizontalScrollBar() noexcept          { return hBar; }
    juce::ScrollBar& getVerticalScrollBar() noexcept            { return vBar; }
    Dragger& getHorizontalDragger() noexcept                    { return xDragger; }
    Dragger& getVerticalDragger() noexcept                      { return yDragger; }
    DragScrollTimer& getDragScrollTimer() noexcept              { return dragScrollTimer; }
    WASDScroller& getWASDScroller() noexcept                    { return wasdScroller; }
    MouseWatcher& getMouseWatcher() noexcept                    { return *mouseWatcher; }

    /** The content's left (top) edge in viewport coordinates for a scroll position. */
    double getPositionForScroll (double scroll, bool vertical) const;

    /** The scroll position that puts the content's left (top) edge at position. */
    double getScrollForPosition (double position, bool vertical) const;

    /** A slot for an owner; stored and destroyed, never called here. */
    std::function<void (juce::Component*)> contentFunction;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;

    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;
    void positionChanged (Dragger& dragger, double newPosition) override;

    /** The swap animation's tick. */
    void timerCallback() override;

    static constexpr int scrollBarThickness = 14;
    static constexpr float minZoomFactor = 0.25f;

private:
    void refreshPosition();
    void refreshScrollbars();
    void closeModalWindow();
    void updateBackdropAreas();
    void focusContent();
    void startDrag (const juce::MouseEvent& e);

    ScrollbarFader::Laf scrollbarLaf;
    DragScrollTimer dragScrollTimer;
    Dark dark;
    float zoomFactor = 1.0f;
    juce::ScrollBar hBar { false }, vBar { true };
    juce::Rectangle<float> swapBounds;
    juce::Image swapImage;
    float swapScale = 1.0f;
    float swapAlpha = 1.0f;
    std::unique_ptr<Holder> holder;
    bool positionInitialised = false;
    WASDScroller wasdScroller;
    float maxZoomFactor = 3.0f;
    double dragStartNormalisedX = 0.0, dragStartNormalisedY = 0.0;
    double dragStartScrollX = 0.0, dragStartScrollY = 0.0;
    ScrollbarFader fader;
    Dragger xDragger, yDragger;
    juce::Array<juce::WeakReference<ZoomListener>> listeners;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<MouseWatcher> mouseWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoomableViewport)
};

} // namespace orvo
