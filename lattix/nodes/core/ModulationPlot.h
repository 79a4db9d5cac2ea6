#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "lattix/core/data/display_buffer_base.h"
#include "ui/data_editors/ModPlotter.h"

namespace lattix::core
{

/** Lets every buffer that asks for a modulation plot get the plotter's properties (one channel
    of a power-of-two length). The node library registers them once, before the first node
    attaches such a buffer; later calls do nothing. Not on the audio thread.
*/
inline void registerModulationPlotProperties()
{
    static const bool registered = []
    {
        orvo::SimpleRingBuffer::registerPropertyObjectType (data::display_buffer_base<1>::modPlotterClassIndex,
                                                            [] (orvo::SimpleRingBuffer::WriterBase* w)
        {
            return static_cast<orvo::SimpleRingBuffer::PropertyObject*> (new orvo::ModPlotterPropertyObject (w));
        });

        return true;
    }();

    juce::ignoreUnused (registered);
}

/** The modulation plot of a buffer, or null when it shows something else. */
inline orvo::ModPlotterPropertyObject* getModulationPlotProperties (orvo::SimpleRingBuffer& rb) noexcept
{
    return dynamic_cast<orvo::ModPlotterPropertyObject*> (rb.getPropertyObject().get());
}

/** Makes a display buffer that a modulation source writes into a modulation plot: the plot's
    property kind, and, while the buffer has no size yet, one channel of the plot's first
    length, so that the values the node writes have somewhere to go. Not on the audio thread.
*/
inline void showAsModulationPlot (orvo::SimpleRingBuffer& rb)
{
    static constexpr int initialPlotLength = 65536;

    registerModulationPlotProperties();

    {
        const orvo::SimpleRingBuffer::ScopedPropertyRefresh refresh (&rb);
        rb.propertyObjectClassIndex = data::display_buffer_base<1>::modPlotterClassIndex;
    }

    if (rb.getWriteBuffer().getNumSamples() == 0)
        rb.setRingBufferSize (1, initialPlotLength, true);
}

} // namespace lattix::core
