#pragma once

#include "engine/foundation/complex_data/ComplexDataUIUpdaterBase.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"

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

        The module raises a table-changed flag whenever what it hands out changes; a display
        polls and clears the flag and then asks for the values again, so that several changes
        between two polls cost one redraw. The values go through the scale function before
        they are drawn (a module whose values run from 0 to 1 shows them from -1 to 1).
    */
    class Broadcaster
    {
    public:
        using ScaleFunction = std::function<float (float)>;

        class BroadcasterPropertyObject;

        /** The identity as scale function, no change pending. */
        Broadcaster();
        virtual ~Broadcaster();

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

        /** True once after each change; the display polls it. */
        bool getAndClearTableChangedFlag() noexcept             { return updater.pending.exchange (false); }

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
        /** Raises the flag for every event of the connected data but a display position. */
        struct Updater  : public ComplexDataUIUpdaterBase::EventListener
        {
            void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var) override;

            std::atomic<bool> pending { false };
        };

        ScaleFunction scaleFunction;
        Updater updater;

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
