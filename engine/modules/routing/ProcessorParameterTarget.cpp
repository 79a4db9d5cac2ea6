/*
 * Moves a smoothed position towards each received cable value and writes it, converted through the
 * range, to the processor's parameter while that processor exists.
 */
#include "engine/modules/routing/ProcessorParameterTarget.h"

#include "engine/processors/base/Processor.h"

#include <cfenv>

namespace orvo
{

ProcessorParameterTarget::ProcessorParameterTarget (Processor* p, int index, Range r, double smoothingTimeMs)
    : ControlledObject (p != nullptr ? p->getMainController() : nullptr),
      parameterIndex (index),
      range (r),
      processor (p)
{
    // Built once, so the id can still be read after the processor is gone.
    if (p != nullptr)
        id = p->getId() + "::" + p->getParameterIdAsString (index);

    // Blocks per second, taken as the rate of incoming values: 48000 Hz with 480 samples gives
    // 100, so 50 ms become 5 steps.
    const auto rate = p != nullptr && p->getBlockSize() > 0 ? p->getSampleRate() / (double) p->getBlockSize() : 0.0;

    if (rate > 0.0)
    {
        // Ties go to the even number of steps.
        numSteps = (int) std::nearbyint (smoothingTimeMs / (1000.0 / rate));
        stepFactor = numSteps > 0 ? 1.0 / (double) numSteps : 0.0;
    }
}

Processor* ProcessorParameterTarget::getProcessor() const noexcept
{
    return processor.get();
}

void ProcessorParameterTarget::sendValue (double x)
{
    double out = x;

    if (numSteps > 0)
    {
        // The position from before this step is sent: with 5 steps and x held at 1 the outputs are
        // 0, 0.2, 0.36, nearing 1 ever more slowly.
        delta = (x - current) * stepFactor;
        target = x;
        out = current;
        stepsLeft = numSteps - 1;
        current += delta;
    }
    else
    {
        current = target = x;
        delta = 0.0;
        stepsLeft = 0;
    }

    const auto clamped = juce::jlimit (0.0f, 1.0f, (float) out);

    if (auto* p = processor.get())
        p->setAttribute (parameterIndex, (float) range.convertFrom0to1 ((double) clamped), dispatch::DispatchType::send);
}

} // namespace orvo
