/*
 * Registers the creators through which a class index becomes an FFT, oscilloscope or goniometer
 * property object.
 */
#include "lattix/nodes/analysis/AnalyserNode.h"

namespace lattix::analyse
{

void registerPropertyTypes()
{
    // A local static is initialised once, even under concurrent calls, so initialiseRingBuffer()
    // can call this for every buffer.
    static const bool registered = []
    {
        using B = orvo::SimpleRingBuffer;
        B::registerPropertyObjectType (Helpers::FFT::classIndex, [] (B::WriterBase* w) -> B::PropertyObject* { return new Helpers::FFT (w); });
        B::registerPropertyObjectType (Helpers::Oscilloscope::classIndex, [] (B::WriterBase* w) -> B::PropertyObject* { return new Helpers::Oscilloscope (w); });
        B::registerPropertyObjectType (Helpers::GonioMeter::classIndex, [] (B::WriterBase* w) -> B::PropertyObject* { return new Helpers::GonioMeter (w); });
        return true;
    }();

    juce::ignoreUnused (registered);
}

} // namespace lattix::analyse
