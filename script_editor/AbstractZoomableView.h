#pragma once

#include "engine/foundation/ui/ScrollbarFader.h"
#include "script_editor/TooltipClientWithCustomPosition.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

namespace orvo
{

/** The base of views that show a one-dimensional domain (samples, time) along the horizontal
    axis and zoom into it and scroll along it.

    Not a component itself: the subclass owns one and hands it to initialise(), and the view then
    adds a horizontal scroll bar to it, draws a ruler, drags with momentum, zooms about the mouse,
    zooms into a shift-dragged range as an undoable, animated step and moves or zooms with
    W, A, S and D. The scroll bar's visible range is the visible part of the domain as a
    fraction; its width is 1 / zoom. Message thread.
*/
class AbstractZoomableView  : public juce::ScrollBar::Listener,
                              public juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>::Listener,
                              public TooltipClientWithCustomPosition
{
public:
    using Position = juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>;

    //==============================================================================
    /** Ramps movements in and out while W, A, S, D, Q or E are held and reports them through
        its callback.
    */
    class WASDKeyListener  : public juce::KeyListener,
                             public juce::Timer
    {
    public:
        enum MovementType
        {
            QE = 0,
            AD = 1,
            WS = 2,
            numMovementTypes
        };

        explicit WASDKeyListener (juce::Component& componentToListenTo);
        ~WASDKeyListener() override;

        bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
        bool keyStateChanged (bool isKeyDown, juce::Component* origin) override;

        /** The body of keyStateChanged with the key states given by isDown (keyStateChanged
            asks the keyboard); returns whether any key counts as down.
        */
        bool applyKeyStates (const std::function<bool (char)>& isDown);

        void timerCallback() override;

        static constexpr int timerIntervalMs = 15;
        static constexpr int rampSteps = 7;

        juce::SmoothedValue<double> values[numMovementTypes];
        double speedMultipliers[numMovementTypes] = { 3.0, 3.0, 3.0 };
        std::map<char, bool> keyStates;
        std::function<void (MovementType, double)> callback;

        /** Whether shift is held; the real modifier state unless a test replaces it. */
        std::function<bool()> isShiftDown;

    private:
        juce::Component& component;

        JUCE_DECLARE_NON_COPYABLE (WASDKeyListener)
    };

    //==============================================================================
    /** One zoom into a dragged range, undone back to the range and zoom before it. */
    struct DragZoomAction  : public juce::UndoableAction
    {
        DragZoomAction (AbstractZoomableView& v, juce::Range<double> oldR, juce::Range<double> newR,
                        double oldZ, double newZ)
            : view (v), oldRange (oldR), newRange (newR), oldZoom (oldZ), newZoom (newZ) {}

        bool perform() override;
        bool undo() override;

        AbstractZoomableView& view;
        juce::Range<double> oldRange, newRange;
        double oldZoom, newZoom;
    };

    /** Eases the visible range and zoom towards a target over about 25 ticks. */
    struct ZoomAnimator  : public juce::Timer
    {
        explicit ZoomAnimator (AbstractZoomableView& p) : parent (p) {}

        void start (juce::Range<double> target, double zoom);
        void timerCallback() override;

        AbstractZoomableView& parent;
        juce::Range<double> startRange;
        double startZoom = 1.0;
        double progress = 0.0;
        juce::Range<double> targetRange;
        double targetZoom = 1.0;
    };

    //==============================================================================
    AbstractZoomableView();
    ~AbstractZoomableView() override;

    /** Repaints the component. */
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    /** The ruler's and header's text for a domain value. */
    virtual juce::String getTextForValue (float value) = 0;

    /** The domain's length in its units. */
    virtual double getTotalLength() const = 0;

    /** The key movements: A and D scroll, W and S zoom about the mouse; Q and E do nothing here. */
    virtual bool performMovement (WASDKeyListener::MovementType type, double amount);

    /** The undo manager of drag-zooms, or null to zoom directly. */
    virtual juce::UndoManager* getUndoManager() = 0;

    void positionChanged (Position& p, double newPosition) override;

    //==============================================================================
    /** Binds the view to its component; the subclass calls it from its constructor. */
    void initialise (juce::Component* c);

    /** Clamps the zoom to 1 .. 8e7 and keeps the domain point under anchorX in place. */
    void setZoom (double newZoom, int anchorX);

    enum MouseEventType
    {
        mouseDownEvent = 0,
        mouseUpEvent = 1,
        mouseDragEvent = 2,
        resetZoomEvent = 4
    };

    /** The shared mouse handling; returns whether the event was used. */
    bool handleMouseEvent (const juce::MouseEvent& e, int type);

    void paintRuler (juce::Graphics& g, juce::Rectangle<int> area);
    void paintDragZoom (juce::Graphics& g, juce::Rectangle<int> area);

    void updateMouseCursor (const juce::MouseEvent& e);
    void handleMouseWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);
    void handleMagnify (const juce::MouseEvent& e, float scale);
    void layoutScrollBar (juce::Rectangle<int> area);

    //==============================================================================
    double getZoomFactor() const noexcept                   { return zoomFactor; }
    juce::Range<double> getVisibleRange() const             { return hBar.getCurrentRange(); }
    juce::ScrollBar& getScrollBar() noexcept                { return hBar; }
    WASDKeyListener* getKeyListener() noexcept              { return wasdListener.get(); }
    ZoomAnimator& getZoomAnimator() noexcept                { return zoomAnimator; }
    bool isDragZoomActive() const noexcept                  { return dragZoomActive; }

    static constexpr double maxZoom = 8e7;
    static constexpr int scrollBarHeight = 14;

protected:
    /** Lets go of the component; the subclass calls it from its destructor, while the
        component still exists.
    */
    void detachFromComponent();

    double totalLength = 0.0;
    Position position;
    double pixelsPerUnit = 1.0;
    double zoomFactor = 1.0;
    bool integerValues = false;
    juce::Component* component = nullptr;
    ZoomAnimator zoomAnimator;
    bool dragZoomActive = false;
    int dragZoomStart = 0, dragZoomEnd = 0;
    juce::ScrollBar hBar { false };
    ScrollbarFader fader;
    std::unique_ptr<WASDKeyListener> wasdListener;

private:
    JUCE_DECLARE_NON_COPYABLE (AbstractZoomableView)
};

} // namespace orvo
