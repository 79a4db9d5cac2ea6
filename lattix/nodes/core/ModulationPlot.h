#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "lattix/core/data/display_buffer_base.h"

namespace lattix::core
{

/** Makes a display buffer that a modulation source writes into a modulation plot: the plot's
    property kind, and, while the buffer has no size yet, one channel of the plot's first
    length, so that the values the node writes have somewhere to go. Not on the audio thread.
*/
inline void showAsModulationPlot (orvo::SimpleRingBuffer& rb)
{
    static constexpr int initialPlotLength = 65536;

    {
        const orvo::SimpleRingBuffer::ScopedPropertyRefresh refresh (&rb);
        rb.propertyObjectClassIndex = data::display_buffer_base<1>::modPlotterClassIndex;
    }

    if (rb.getWriteBuffer().getNumSamples() == 0)
        rb.setRingBufferSize (1, initialPlotLength, true);
}

} // namespace lattix::core
