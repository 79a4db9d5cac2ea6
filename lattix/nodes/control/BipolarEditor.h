#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/editors/ParameterWatcherBase.h"

namespace lattix::control
{

/** The bipolar node's editor: its transfer curve around the centre (the "Scale" tilts it, the
    "Gamma" bends it) and, drawn thick, the part between the centre and the "Value". The
    curve is rebuilt when a watched value moves, not on a resize.
*/
class bipolar_editor  : public LattixExtraComponentBase,
                        public ParameterWatcherBase,
                        public orvo::PooledUIUpdater::SimpleTimer
{
public:
    explicit bipolar_editor (orvo::PooledUIUpdater* updater);
    ~bipolar_editor() override;

    void timerCallback() override;
    void updateSize() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    void rebuildPaths();

    juce::Rectangle<float> area;
    juce::Path fullPath, activePath;

    static constexpr int defaultSize = 256, compactSize = 111;
};

} // namespace lattix::control
