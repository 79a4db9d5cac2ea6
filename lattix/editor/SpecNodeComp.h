#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/editor/NodeComponent.h"
#include "lattix/nodes/analysis/SpecNode.h"

namespace lattix::analyse
{

/** The specs node's view: the node box with a text report of the processing context the
    node saw at its last prepare (channels, sample rate, block size, MIDI, polyphony) and the
    peak of each channel of its last block, repainted at each interface tick.
*/
struct SpecNode::Comp  : public NodeComponent,
                         public orvo::PooledUIUpdater::SimpleTimer
{
    Comp (SpecNode* node, orvo::PooledUIUpdater* updater);

    void timerCallback() override   { repaint(); }
    void paint (juce::Graphics& g) override;

    /** The report, labels in Lato Bold and values in Consolas. */
    juce::AttributedString createReport() const;

    /** The dark box the report is drawn in. */
    juce::Rectangle<int> getTextBox() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Comp)
};

} // namespace lattix::analyse
