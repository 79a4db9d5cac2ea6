#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace orvo
{

/** The base of the components that show a display buffer (oscillator and analyser displays,
    envelope graphs, plotters).

    It attaches to a SimpleRingBuffer, rebuilds its owner's drawing on the message thread
    whenever the buffer reports an event, supplies default colours by id and routes the drawing
    through LookAndFeelMethods, so that a look-and-feel can restyle every display at once. It is
    not a component itself: its subclasses are.
*/
class RingBufferComponentBase  : public ComplexDataUIBase::EditorBase,
                                 public ComplexDataUIUpdaterBase::EventListener
{
public:
    /** The colour ids every ring-buffer display asks getColourForAnalyserBase() for. */
    enum ColourIds
    {
        bgColour = 12,
        fillColour = 13,
        lineColour = 14
    };

    //==============================================================================
    /** The drawing of the displays; the defaults use the display's own colours. */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods();

        /** Fills the area with bgColour. */
        virtual void drawAnalyserBackground (juce::Graphics& g, RingBufferComponentBase& display, juce::Rectangle<float> area);

        /** Fills the path with fillColour. */
        virtual void drawAnalyserPath (juce::Graphics& g, RingBufferComponentBase& display, const juce::Path& p);

        /** Fills the dots with fillColour, fainter for older trails (index 0 ... 5). */
        virtual void drawGonioMeterDots (juce::Graphics& g, RingBufferComponentBase& display,
                                         const juce::RectangleList<float>& dots, int trailIndex);

        /** Strokes the grid with lineColour, one pixel thick. */
        virtual void drawAnalyserGrid (juce::Graphics& g, RingBufferComponentBase& display, const juce::Path& grid);
    };

    /** Creates the look-and-feel each display owns unless another one is given. The interface
        installs one that draws with its global look; the engine cannot create that class itself.
    */
    using LookAndFeelFactory = std::function<std::unique_ptr<juce::LookAndFeel>()>;

    /** Replaces the factory for the displays created from now on. Message thread. */
    static void setDefaultLookAndFeelFactory (LookAndFeelFactory newFactory);

    /** A new default look-and-feel from the installed factory, or null when none is installed. */
    static std::unique_ptr<juce::LookAndFeel> createDefaultLookAndFeel();

    //==============================================================================
    /** Owns a default look-and-feel as its special look-and-feel when a factory is installed;
        without one the display draws with its component's look-and-feel or the default methods.
    */
    RingBufferComponentBase();
    ~RingBufferComponentBase() override;

    /** Leaves the old buffer, keeps the new object if it is a ring buffer (else none), listens
        to it and refreshes (also for none or the same buffer).
    */
    void setComplexDataUIBase (ComplexDataUIBase* newData) override;

    /** Any event refreshes the display on the message thread (at once when already there). */
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;

    /** Rebuilds the drawing from the buffer. Message thread. */
    virtual void refresh() = 0;

    /** The default colours: bgColour transparent, fillColour white at 5 %, lineColour white
        at 90 %, anything else transparent.
    */
    virtual juce::Colour getColourForAnalyserBase (int colourId);

    /** The methods to draw with: those of the special look-and-feel, else those of the
        component's current look-and-feel (its own or its parents'), else a shared default.
    */
    LookAndFeelMethods& getDrawingMethods();

    SimpleRingBuffer* getRingBuffer() const noexcept        { return rb.get(); }

protected:
    /** Holds a read count of the displayed buffer's data lock, taken with one attempt, while a
        frame is drawn. A resize on another thread makes the frame be skipped instead of stalling
        the paint; the thread that holds the write side may draw.
    */
    class ScopedFrameReadLock
    {
    public:
        explicit ScopedFrameReadLock (RingBufferComponentBase& display) noexcept;

        /** The component to draw, or null when there is no buffer, no component or no lock. */
        juce::Component* getComponentToDraw() const noexcept    { return component; }

    private:
        std::optional<SpinReadWriteLock::ScopedTryReadLock> lock;
        juce::Component* component = nullptr;

        JUCE_DECLARE_NON_COPYABLE (ScopedFrameReadLock)
    };

    SimpleRingBuffer::Ptr rb;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (RingBufferComponentBase)
    JUCE_DECLARE_NON_COPYABLE (RingBufferComponentBase)
};

} // namespace orvo
