#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/valuetree/ChildListener.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/editors/ParameterWatcherBase.h"
#include "lattix/nodes/properties/ComboBoxWithModeProperty.h"

namespace lattix::control
{

/** The branch node's editor: a combo box for the number of outputs and a row of lamps, one
    per output, the one that "Index" selects lit. In the column arrangement each lamp gets a
    cable from the input. It keeps the "Index" range to the outputs. Message thread.
*/
class branch_editor  : public LattixExtraComponentBase,
                       public ParameterWatcherBase,
                       public orvo::PooledUIUpdater::SimpleTimer
{
public:
    /** indexParameter: where the node keeps "Index" among its parameters. */
    branch_editor (orvo::PooledUIUpdater* updater, int indexParameter = 1);
    ~branch_editor() override;

    void initialise (ParameterSourceObject* node) override;
    void timerCallback() override;
    void updateSize() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    /** The output the watched "Index" selects (0 before the first poll). */
    int getSelectedOutput() const noexcept;

    juce::Array<juce::Rectangle<float>> getLampPositions() const;

    static constexpr int defaultWidth = 512, defaultHeight = 20, compactWidth = 80, compactHeight = 30;

    ComboBoxWithModeProperty numSelector { "8", "NumParameters" };
    juce::Rectangle<int> displayArea;
    int numOutputs = 0;

private:
    bool isCompact() const noexcept     { return verticalLayout && layoutKind == columnLayoutKind; }
    void onOutputsChanged();

    const int indexParameter;
    orvo::valuetree::ChildListener childListener;
    juce::ValueTree outputsTree, indexTree;
    juce::UndoManager* undoManager = nullptr;
};

} // namespace lattix::control
