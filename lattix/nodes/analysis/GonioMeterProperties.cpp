/*
 * Limits the ring buffer's two size properties in place through validateInt, and creates the
 * goniometer display that shows the buffer.
 */
#include "lattix/nodes/analysis/GonioMeterProperties.h"

#include "lattix/nodes/analysis/SimpleGonDisplay.h"

namespace lattix::analyse::Helpers
{

GonioMeter::GonioMeter (orvo::SimpleRingBuffer::WriterBase* w)
    : PropertyObject (w)
{
}

bool GonioMeter::validateInt (const juce::Identifier& id, int& value) const
{
    if (id == juce::Identifier ("BufferLength"))
    {
        const auto valid = value >= 512 && value <= 32768;
        value = juce::jlimit (512, 32768, value);
        return valid;
    }

    if (id == juce::Identifier ("NumChannels"))
    {
        // The stereo dots need exactly two channels, so another count is overwritten rather than
        // refused.
        const auto changed = value != 2;
        value = 2;
        return changed;
    }

    return false;
}

orvo::RingBufferComponentBase* GonioMeter::createComponent()
{
    return new ui::simple_gon_display();
}

} // namespace lattix::analyse::Helpers
