/*
 * Keeps the processor for the statistics classes and gives a fixed mapping from gestures to band
 * parameters, which CustomFilterStats replaces with one read from its description.
 */
#include "engine/modules/filters/ProcessorFilterStatistics.h"

namespace orvo
{

ProcessorFilterStatistics::ProcessorFilterStatistics (Processor* p)
    : processor (p)
{
}

ProcessorFilterStatistics::~ProcessorFilterStatistics() = default;

int ProcessorFilterStatistics::getDragParameter (int dragAction) const
{
    switch (dragAction)
    {
        case DragX:         return Freq;
        case DragY:         return Gain;
        case ShiftDrag:     return Q;
        case DoubleClick:   return Enabled;
        default:            return None;
    }
}

} // namespace orvo
