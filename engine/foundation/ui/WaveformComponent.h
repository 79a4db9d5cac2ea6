#pragma once

#include "engine/foundation/complex_data/ComplexDataUIUpdaterBase.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/notification/SuspendableTimer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace orvo
{

class ComplexDataUIBase;

/** The waveform display of the oscillating modules (the LFO, the shapers, the sine,
    waveform and wavetable generators).

    This holds the data side: the Broadcaster that such a module derives from to hand out
    its waveforms. The drawing component joins it with the displays.
*/
class WaveformComponent
{
public:
    /** A source of waveforms for the displays: one or more arrays of float values, each with
        its count and a normalisation value.

        The module raises a table-changed flag whenever what it hands out changes; the
        broadcaster's own updater looks at the flag every 30 ms and pushes the values of each
        display index to every display registered for it, so that several changes between
        two ticks cost one redraw and every display of a waveform gets it. The updater only
        runs while displays are registered. The values go through the scale function before
        they are drawn (a module whose values run from 0 to 1 shows them from -1 to 1).
    */
    class Broadcaster  : public SuspendableTimer::Manager
    {
    public:
        using ScaleFunction = std::function<float (float)>;

        class BroadcasterPropertyObject;

        /** What the broadcaster pushes values to: one display of one of its waveforms. */
        class Display
        {
        public:
            virtual ~Display() = default;

            /** Which of the broadcaster's waveforms it shows. */
            virtual int getWaveformDisplayIndex() const = 0;

            /** The waveform's new values (the module's storage: copy what is kept). Message thread. */
            virtual void setWaveformTableValues (const float* values, int numValues, float normalizeValue) = 0;

        private:
            JUCE_DECLARE_WEAK_REFERENCEABLE (Display)
        };

        /** The interval of the updater's ticks, in milliseconds. */
        static constexpr int updateInterval = 30;

        /** The identity as scale function, interpolation on, no change pending. */
        Broadcaster();
        ~Broadcaster() override;

        //==============================================================================
        /** The values of one display: the table (which stays the module's), its number of
            values and the value that counts as full scale. A module without a table for the
            display hands out null and 0 values. Message thread.
        */
        virtual void getWaveformTableValues (int displayIndex, float const** values, int& numValues, float& normalizeValue) = 0;

        /** How many waveforms the module shows. */
        virtual int getNumWaveformDisplays() const              { return 1; }

        //==============================================================================
        /** Tells the displays that the values changed. Any thread, no allocation. */
        void triggerWaveformUpdate() noexcept                   { updater.pending.store (true); }

        /** True once after each change; for a caller that polls instead of registering. */
        bool getAndClearTableChangedFlag() noexcept             { return updater.pending.exchange (false); }

        //==============================================================================
        /** Registers a display once and starts the updater with the first one. Message thread. */
        void addWaveformListener (Display* d);

        /** Unregisters a display; the updater stops with the last one. Message thread. */
        void removeWaveformListener (Display* d);

        /** Stops the updater for good and waits for a running tick. Every module calls it
            first in its destructor: the base's destructor runs after the module's own part
            has gone, too late for a tick on the message thread that asks the module for its
            values while another thread deletes it. Any thread.
        */
        void stopWaveformUpdater()                              { updater.detach(); }

        /** Hands each display index's values to the registered displays of that index. */
        void updateData();

        /** Stops the updater while suspended, restarts it with its interval afterwards. */
        void onSuspendStateChanged (bool suspended) override;

        int getNumRegisteredDisplays() const noexcept           { return components.size(); }
        bool isUpdaterRunning() const noexcept;

        /** Whether displays draw straight lines between the values (else steps). */
        void setInterpolate (bool shouldInterpolate) noexcept   { interpolate = shouldInterpolate ? 1 : 0; }
        bool shouldInterpolate() const noexcept                 { return interpolate == 1; }

        //==============================================================================
        /** Replaces the mapping from a table value to the drawn value; an empty function
            restores the identity.
        */
        void setScaleFunction (ScaleFunction f);

        /** The value as it is drawn. */
        float getScaledValue (float value) const                { return scaleFunction (value); }

        //==============================================================================
        /** Lets edits of a table or slider pack that the waveform is made from raise the
            table-changed flag (display-position messages do not), or stops it. Nothing for
            null data. Enabling a display buffer also gives it a BroadcasterPropertyObject of
            this broadcaster, so that it shows the first waveform. Message thread.
        */
        void connectWaveformUpdaterToComplexUI (ComplexDataUIBase* data, bool enable);

    private:
        /** Raises the flag for every event of the connected data but a display position, and
            pushes the values on the tick after a change.
        */
        struct Updater  : public SuspendableTimer,
                          public ComplexDataUIUpdaterBase::EventListener
        {
            explicit Updater (Broadcaster& b) : parent (b) {}

            void timerCallback() override;
            void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var) override;
            void detach()                                       { detachFromTicks(); }

            std::atomic<bool> pending { false };
            std::atomic<bool> running { false };
            Broadcaster& parent;
        };

        ScaleFunction scaleFunction;
        int interpolate = 1;
        Updater updater;
        juce::Array<juce::WeakReference<Display>> components;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Broadcaster)
        JUCE_DECLARE_NON_COPYABLE (Broadcaster)
    };

    /** The floating-tile panel that draws a module's waveform; the interface defines it. */
    class Panel;

    /** The icons of the basic waveform shapes; the interface defines it. */
    class WaveformFactory;
};

//==============================================================================
/** The shape of a display buffer that a broadcaster is attached to: one channel of 128
    values, taken from the broadcaster's first waveform after each read, and drawn from those
    values. It refers to the broadcaster weakly; once the broadcaster is gone the buffer keeps
    what was written into it and draws nothing.
*/
class WaveformComponent::Broadcaster::BroadcasterPropertyObject  : public SimpleRingBuffer::PropertyObject
{
public:
    /** The number of values the buffer holds, and the only waveform length it takes over. */
    static constexpr int numDisplayValues = 128;

    explicit BroadcasterPropertyObject (Broadcaster* source);
    ~BroadcasterPropertyObject() override;

    /** Forces "BufferLength" to 128 and "NumChannels" to 1 and returns whether the value had
        to change; any other identifier is accepted unchanged (true).
    */
    bool validateInt (const juce::Identifier& id, int& value) const override;

    /** Copies the first waveform into channel 0 when it has exactly 128 values. Message thread. */
    void transformReadBuffer (juce::AudioSampleBuffer& b) override;

    /** The first waveform's values as a line from x 0 on, upwards for larger values, with the
        extent fixed from 0 to 1 (and the start value) so that a flat waveform keeps its height;
        scaled to the target when both have a size. Empty once the broadcaster is gone.
    */
    juce::Path createPath (juce::Range<int> sampleRange, juce::Range<float> valueRange,
                           juce::Rectangle<float> targetBounds, double startValue) const override;

private:
    juce::WeakReference<Broadcaster> broadcaster;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BroadcasterPropertyObject)
};

} // namespace orvo
