#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/editors/ParameterWatcherBase.h"

namespace lattix::control
{

/** The multiply-add node's editor: three concentric arcs for the input (inner), the product
    (inner, brighter) and the sum (middle, with the added part on the outer arc), the input's
    range under them and two dots that dim while "Multiply" is 1 or "Add" is 0.

    It reads values and the input's range from the node given to initialise(); before that,
    or without a node, from its watched values over 0..1.
*/
class pma_editor  : public LattixExtraComponentBase,
                    public ParameterWatcherBase,
                    public orvo::PooledUIUpdater::SimpleTimer
{
public:
    explicit pma_editor (orvo::PooledUIUpdater* updater);
    ~pma_editor() override;

    void initialise (ParameterSourceObject* node) override  { nodeSource = node; }

    void timerCallback() override;
    void updateSize() override;
    void paint (juce::Graphics& g) override;

    /** A new sub-path with the arc of the ellipse in the square between the two positions
        (0..1 around the dial, limited to it).
    */
    static void createArc (juce::Path& p, juce::Rectangle<float> square, float a, float b);

    /** The decimals the range texts show: those of the interval, at least 1. */
    static int getNumDecimals (double interval) noexcept;

    /** The range's value at the middle of its normalised span, not snapped to the interval. */
    static double getMiddleValue (const ParameterRange& r) noexcept;

    /** The dial's values: the normalised input, the multiplier, the added value, product and sum. */
    struct Values
    {
        float in = 0.0f, multiply = 0.0f, add = 0.0f, mul = 0.0f, out = 0.0f;
    };

    Values getValues() const;
    ParameterRange getInputRange() const;

    /** The dots of the multiplier and the addition. */
    std::pair<juce::Rectangle<float>, juce::Rectangle<float>> getDots() const;

    static constexpr int defaultSize = 120, compactSize = 111;

private:
    double getValue (int index) const;

    ParameterSourceObject* nodeSource = nullptr;
};

} // namespace lattix::control
