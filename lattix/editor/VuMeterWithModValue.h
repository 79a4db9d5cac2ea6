#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/editor/ModulationValue.h"
#include "ui/data_editors/VuMeter.h"

namespace lattix
{

/** A level meter that shows the latest modulation value a node reported. */
class VuMeterWithModValue  : public orvo::VuMeter,
                             public orvo::PooledUIUpdater::SimpleTimer
{
public:
    explicit VuMeterWithModValue (orvo::PooledUIUpdater* updater);
    ~VuMeterWithModValue() override;

    void timerCallback() override;

    ModulationValue* modValue = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VuMeterWithModValue)
};

} // namespace lattix
