#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"

namespace lattix
{

/** The node editor that is just a curve rebuilt from its node's parameters at every tick of
    the pooled updater. A subclass fills curvePath (and optionally dashedPath and shadowPath)
    in rebuildPath(); the paths are then stretched over the editor, 4 pixels inside its edges.
*/
class simple_visualiser  : public LattixExtraComponentBase,
                           public orvo::PooledUIUpdater::SimpleTimer
{
public:
    explicit simple_visualiser (orvo::PooledUIUpdater* updater);
    ~simple_visualiser() override;

    /** Fills the curve (in any coordinates) from the node's parameters. */
    virtual void rebuildPath (juce::Path& curve) = 0;

    /** Clears the paths, rebuilds and fits them and repaints. */
    void timerCallback() override;

    void paint (juce::Graphics& g) override;

    /** The value of the parameter from the nearest parameter source; 0 without one. */
    double getParameterValue (int index) const;

    /** The parameter's range from the nearest parameter source; 0..1 without one. */
    ParameterRange getParameterRange (int index) const;

    juce::Path dashedPath, shadowPath, curvePath;
    bool keepsRatio = true;
    bool drawsBackground = true;
    float lineThickness = 1.0f;
};

} // namespace lattix
