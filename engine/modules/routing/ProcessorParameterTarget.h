#pragma once

#include "engine/main_controller/ControlledObject.h"
#include "engine/modules/routing/GlobalRoutingManager.h"

namespace orvo
{
class Processor;

/** Drives one module parameter from a global cable through a value range, optionally moving
    a step of the remaining distance per received value. Made by a script's cable reference
    ("connectToModuleParameter").
*/
class ProcessorParameterTarget  : public lattix::routing::GlobalRoutingManager::CableTargetBase,
                                  public ControlledObject
{
public:
    using Range = MatrixIds::Helpers::RangeData::InvertibleRange;

    ProcessorParameterTarget (Processor* p, int parameterIndex, Range range, double smoothingTimeMs);

    /** The processor id, "::" and the parameter's identifier. */
    juce::String getTargetId() const override          { return id; }

    /** Sets the attribute with notification. Any thread the cable is driven from. */
    void sendValue (double normalisedValue) override;

    Processor* getProcessor() const noexcept;
    int getParameterIndex() const noexcept              { return parameterIndex; }
    int getNumSteps() const noexcept                    { return numSteps; }

private:
    const int parameterIndex;
    const Range range;
    juce::WeakReference<Processor> processor;
    juce::String id;

    double current = 0.0, target = 0.0, delta = 0.0, stepFactor = 0.0;
    int numSteps = 0, stepsLeft = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorParameterTarget)
};

} // namespace orvo
