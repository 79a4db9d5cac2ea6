#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/core/parameter/RangePreset.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/editors/ParameterWatcherBase.h"

#include <memory>

namespace lattix::control
{

/** The min-max node's editor: the output over the normalised input for the node's range
    (skew, step and bounds from its parameters), the part up to the "Value" drawn thick, the
    bounds as text and a box of range presets that writes a preset into the node.
*/
class minmax_editor  : public LattixExtraComponentBase,
                       public ParameterWatcherBase,
                       public orvo::PooledUIUpdater::SimpleTimer
{
public:
    explicit minmax_editor (orvo::PooledUIUpdater* updater);
    ~minmax_editor() override;

    void initialise (ParameterSourceObject* node) override  { nodeSource = node; }

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    void rebuildPaths();

    /** Writes the preset's range, converters and values into the node's parameters (through
        its undo manager); nothing before initialise().
    */
    void applyPreset (const RangePreset& preset);

    /** The range rounded to its interval from the start, then limited to it. */
    static double snapToLegalValue (const ParameterRange& r, double v) noexcept;

    juce::Path fullPath, activePath;
    juce::Rectangle<float> graphArea;
    ParameterRange range;
    juce::ComboBox presetBox;

    static constexpr int defaultWidth = 256, defaultHeight = 100;

private:
    ParameterSourceObject* nodeSource = nullptr;
    RangePreset::List presets;
    std::unique_ptr<juce::LookAndFeel> presetBoxLook;
};

} // namespace lattix::control
