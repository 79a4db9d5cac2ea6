#pragma once

#include "engine/foundation/complex_data/ComplexDataUIUpdaterBase.h"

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
            null data. Message thread.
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
};

} // namespace orvo
