#include "scripting/components/ModulatorPeakMeter.h"

namespace orvo
{

ModulatorPeakMeter::ModulatorPeakMeter (Modulator* modulator, PooledUIUpdater* updater)
    : SimpleTimer (updater),
      mod (modulator)
{
    addAndMakeVisible (meter);
}

ModulatorPeakMeter::~ModulatorPeakMeter() = default;

void ModulatorPeakMeter::resized()
{
    meter.setBounds (getLocalBounds());
}

void ModulatorPeakMeter::timerCallback()
{
    // The second display value is the modulator's output level.
    if (auto* m = mod.get())
        meter.setPeak (m->getDisplayValues()[1], 0.0f);
}

} // namespace orvo
