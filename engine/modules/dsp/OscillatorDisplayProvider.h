#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/ui/ComponentWithDefinedSize.h"
#include "engine/foundation/ui/RingBufferComponentBase.h"
#include "engine/modules/dsp/OscillatorWaveforms.h"

#include <atomic>
#include <utility>

namespace orvo
{

/** The data slot of the oscillator node: the shared sine table, the random generator of the
    noise mode, the display buffer that shows one period of the current waveform, and the
    oscillator's current voice data and mode that the display is computed from.

    The display buffer's property object (OscillatorDisplayObject) computes the period each
    time the buffer is read; its component (osc_display) draws it.
*/
class OscillatorDisplayProvider  : public SimpleRingBuffer::WriterBase
{
public:
    /** The waveforms, in the order of the node's mode parameter. */
    enum class OscillatorMode
    {
        Sine = 0,
        Saw,
        Triangle,
        Square,
        Noise,
        numModes
    };

    /** The class index display buffers use for this kind of property object. */
    static constexpr int displayPropertyClassIndex = 9000;

    /** The number of points of the displayed period. */
    static constexpr int displayLength = 256;

    class OscillatorDisplayObject;
    class osc_display;

    OscillatorDisplayProvider();
    ~OscillatorDisplayProvider() override;

    //==============================================================================
    /** One cycle of 2048 values sin(i * pi / 1024), shared by every provider. */
    static const float* getSharedSineTable() noexcept;

    /** Makes the buffer this provider's display (null: none): it gets an
        OscillatorDisplayObject. Message thread.
    */
    void setDisplayBuffer (ComplexDataUIBase* data);
    SimpleRingBuffer* getDisplayBuffer() const noexcept         { return rb.get(); }

    //==============================================================================
    /** The waveform mode (0 sine ... 4 noise; others display as silence). Any thread. */
    void setMode (int newMode) noexcept                         { currentMode.store (newMode, std::memory_order_relaxed); }
    int getMode() const noexcept                                { return currentMode.load (std::memory_order_relaxed); }

    /** The voice data the display shows, copied; until it is set the display is not computed.
        Any thread: the node's setters run on the audio thread while the display reads it.
    */
    void setDisplayedVoiceData (const OscillatorVoiceData& d) noexcept;

    /** A copy of the voice data the display shows; false before any was set. */
    bool getDisplayedVoiceData (OscillatorVoiceData& d) const noexcept;

    /** Asks the displays of the buffer to draw the waveform again, asynchronously: on the
        audio thread it only posts a display-index message. While the display updates are
        deferred the request is kept and sent when the deferral ends. Unforced, it is sent only
        when the displayed state changed since the last request.
    */
    void requestDisplayRedraw (bool force) noexcept;

    /** Holds the display's redraw requests back for its scope (a prepare that sets many
        values); a request made meanwhile is sent once, forced, when the outermost scope ends.
    */
    class ScopedDeferredDisplayUpdate
    {
    public:
        explicit ScopedDeferredDisplayUpdate (OscillatorDisplayProvider& p) noexcept;
        ~ScopedDeferredDisplayUpdate();

    private:
        OscillatorDisplayProvider& provider;
        const bool previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedDeferredDisplayUpdate)
    };

    /** Whether a deferred redraw request waits for the end of the deferral. */
    bool hasPendingDisplayUpdate() const noexcept               { return pendingUpdate; }

    /** Defers the redraw requests (or stops deferring them) without sending a kept one;
        returns the previous state. For owners that hold the display over a whole call.
    */
    bool setDisplayUpdatesDeferred (bool shouldDefer) noexcept  { return std::exchange (deferUpdates, shouldDefer); }
    bool areDisplayUpdatesDeferred() const noexcept             { return deferUpdates; }

    /** Sends a kept redraw request now, deferred or not. */
    void sendPendingDisplayUpdate() noexcept                    { flushPendingDisplayIndex(); }

    juce::Random& getNoiseGenerator() noexcept                  { return randomGenerator; }

protected:
    const float* sinTable;

private:
    /** Sends the kept request (display index 0, forced) when the buffer exists. */
    void flushPendingDisplayIndex() noexcept;

    std::atomic<int> currentMode { 0 };
    juce::Random randomGenerator;
    SimpleRingBuffer::Ptr rb;
    std::atomic<SimpleRingBuffer*> currentBuffer { nullptr };

    // the displayed voice data, field by field: written by the node, read by the display
    std::atomic<double> shownUptime { 0.0 }, shownDelta { 0.0 }, shownMultiplier { 1.0 }, shownPhaseOffset { 0.0 };
    std::atomic<bool> hasVoiceData { false };

    // what the last redraw request showed (the requesting thread's own)
    OscillatorVoiceData lastRequested;
    int lastRequestedMode = -1;

    bool deferUpdates = false, pendingUpdate = false;
    float pendingDisplayValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscillatorDisplayProvider)
};

//==============================================================================
/** The shape of the oscillator's display buffer: one channel of 256 points, recomputed from
    the provider's voice data after each read as one period of the current waveform.
*/
class OscillatorDisplayProvider::OscillatorDisplayObject  : public SimpleRingBuffer::PropertyObject
{
public:
    explicit OscillatorDisplayObject (SimpleRingBuffer::WriterBase* provider);

    int getClassIndex() const override      { return displayPropertyClassIndex; }

    /** Forces 256 samples and 1 channel; true when the value had to change. */
    bool validateInt (const juce::Identifier& id, int& value) const override;

    /** Sizes the buffer to 1 channel of 256 samples. */
    void initialiseRingBuffer (SimpleRingBuffer* b) override;

    /** A new osc_display. */
    RingBufferComponentBase* createComponent() override;

    /** Fills the points with one period of the provider's waveform (at multiplier 1 one
        cycle; corrections with a fixed width of one point). Nothing without the provider or
        its voice data.
    */
    void transformReadBuffer (juce::AudioSampleBuffer& b) override;

    /** A point (i, -value) per value, from (0, startValue) to (255, 0), stretched to the
        target when it is not empty. The value range is not used.
    */
    juce::Path createPath (juce::Range<int> sampleRange, juce::Range<float> valueRange,
                           juce::Rectangle<float> targetBounds, double startValue) const override;
};

//==============================================================================
/** The oscillator node's waveform display: the period of the display buffer in an area of at
    most 180 pixels, centred, drawn through the ring-buffer look-and-feel.
*/
class OscillatorDisplayProvider::osc_display  : public juce::Component,
                                                public RingBufferComponentBase,
                                                public ComponentWithDefinedSize
{
public:
    osc_display();
    ~osc_display() override;

    /** Rebuilds the waveform path for the drawing area, then repaints. */
    void refresh() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    juce::Rectangle<int> getFixedBounds() const override    { return { 0, 0, 300, 60 }; }

    /** Where the waveform goes: min (width - 6, 180) wide, 6 pixels less high, centred. */
    juce::Rectangle<float> getDrawingArea() const;

    const juce::Path& getWaveformPath() const noexcept      { return waveform; }

private:
    juce::Path waveform;
    juce::Path gridPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (osc_display)
};

} // namespace orvo
