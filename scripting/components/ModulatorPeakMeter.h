#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/processors/modulators/Modulator.h"
#include "ui/data_editors/VuMeter.h"

namespace orvo
{

/** A small level meter of one modulator for the script debugger: a VU meter that follows the
    modulator's output level at the pooled interface rate. A meter whose modulator was deleted
    keeps its last level. Message thread.
*/
class ModulatorPeakMeter  : public juce::Component,
                            public PooledUIUpdater::SimpleTimer
{
public:
    ModulatorPeakMeter (Modulator* modulator, PooledUIUpdater* updater);
    ~ModulatorPeakMeter() override;

    void resized() override;
    void timerCallback() override;

    VuMeter& getMeter() noexcept        { return meter; }

private:
    juce::WeakReference<Processor> mod;
    VuMeter meter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorPeakMeter)
};

} // namespace orvo
