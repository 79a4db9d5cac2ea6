#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/editors/ParameterWatcherBase.h"

namespace lattix::control
{

/** The blend node's editor: the "Alpha" as a ball on a rail and the blended value
    (1 - alpha) x "Value1" + alpha x "Value2" as text. In the column arrangement the rail
    stands upright below the text.
*/
class blend_editor  : public LattixExtraComponentBase,
                      public ParameterWatcherBase,
                      public orvo::PooledUIUpdater::SimpleTimer
{
public:
    explicit blend_editor (orvo::PooledUIUpdater* updater);
    ~blend_editor() override;

    void timerCallback() override;
    void updateSize() override;
    void paint (juce::Graphics& g) override;

    /** Where the rail, the ball and the text go for the current size and arrangement. */
    struct Layout
    {
        juce::Rectangle<float> rail, ball, text, top;
    };

    Layout getLayout() const;

    /** The blended value with two decimals. */
    juce::String getValueText() const;

    static constexpr int defaultWidth = 224, defaultHeight = 50, compactWidth = 40, compactHeight = 111;

private:
    bool isCompact() const noexcept     { return verticalLayout && layoutKind == columnLayoutKind; }
};

} // namespace lattix::control
