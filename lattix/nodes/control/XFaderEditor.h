#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/valuetree/RecursivePropertyListener.h"
#include "lattix/nodes/control/DynamicFader.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/properties/ComboBoxWithModeProperty.h"

namespace lattix::control
{

/** The crossfader's editor: a combo box for the fade mode and one for the number of outputs
    above one gain curve per output (at most 8), a line at the current input and a dot where it
    meets each curve. The curves follow the node's "Mode" and outputs. Message thread.
*/
class xfader_editor  : public LattixExtraComponentBase,
                       public orvo::PooledUIUpdater::SimpleTimer
{
public:
    explicit xfader_editor (orvo::PooledUIUpdater* updater);
    ~xfader_editor() override;

    void initialise (ParameterSourceObject* node) override;

    /** Reads parameter 0 of the nearest parameter source; repaints when it moved. */
    void timerCallback() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** One closed gain curve per drawn output, 256 points wide, from the node's outputs and mode. */
    void rebuildPaths();

    /** The gain of output p of n at input x for the editor's current mode (0 for an unknown mode). */
    double getGain (int p, int n, double x) const noexcept;

    int getModeIndex() const noexcept       { return fader.getModeIndex(); }

    static constexpr int defaultWidth = 200, defaultHeight = 120, maxNumPaths = 8;

    juce::ValueTree nodeTree;
    ComboBoxWithModeProperty modeSelector { "Linear", "Mode" }, numSelector { "2", "NumParameters" };
    juce::Array<juce::Path> paths;
    double inputValue = 0.0;

private:
    faders::dynamic fader;
    NodePropertyT<juce::String> faderMode { "Mode", juce::String ("Linear") };
    NodePropertyT<int> faderNumParameters { "NumParameters", 0 };
    orvo::valuetree::RecursivePropertyListener listener;
    juce::UndoManager* undoManager = nullptr;
};

} // namespace lattix::control
