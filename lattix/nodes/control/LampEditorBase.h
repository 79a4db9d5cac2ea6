#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/editors/ParameterWatcherBase.h"

namespace lattix::control
{

/** The frame that the compare and logic editors share: two input lamps and a result lamp,
    white rings of 16 pixels on a dark rail, with the operation's text between the inputs. In
    the column arrangement the result comes first. A subclass names the operation and fills
    the lamps.
*/
class LampEditorBase  : public LattixExtraComponentBase,
                        public ParameterWatcherBase,
                        public orvo::PooledUIUpdater::SimpleTimer
{
public:
    explicit LampEditorBase (orvo::PooledUIUpdater* updater);
    ~LampEditorBase() override;

    /** The result lamp first, then the left and right inputs. */
    juce::Array<int> getVerticalPositionList() const override    { return { 2, 0, 1 }; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    /** The squares of the left input, the right input and the result. */
    struct Lamps
    {
        juce::Rectangle<float> left, right, result;
    };

    Lamps getLamps() const;

    static constexpr int defaultWidth = 256, defaultHeight = 60, compactWidth = 37, compactHeight = 111;
    static constexpr float lampSize = 16.0f;

protected:
    bool isCompact() const noexcept     { return verticalLayout && layoutKind == columnLayoutKind; }

    /** The operation's text, or empty. */
    virtual juce::String getOperationText() const = 0;

    /** Fills the lamps in the current colour. */
    virtual void fillLamps (juce::Graphics& g, const Lamps& lamps) const = 0;

    static juce::Rectangle<float> shrunk (juce::Rectangle<float> r, float amount);
};

} // namespace lattix::control
