#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/core/MotherNode.h"
#include "lattix/nodes/editors/DataSlotEditor.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"

#include <memory>

namespace lattix::control
{

struct sliderbank;

/** The sliderbank's editor: the editor of its slider pack on top and, below it, the editor of
    its output list (256 x 200), from which each scaled slider is dragged to its target. The
    node is held weakly. Destroys the list editor first, then the slot editor. Message thread.
*/
class sliderbank_editor  : public LattixExtraComponentBase
{
public:
    static constexpr int outputListWidth = 256, outputListHeight = 200;

    sliderbank_editor (sliderbank* node, orvo::PooledUIUpdater* updater);
    ~sliderbank_editor() override;

    void updateSize() override;
    void resized() override;

    data::ui::DataSlotEditor& getSlotEditor() noexcept  { return *slotEditor; }
    juce::Component& getOutputListEditor() noexcept     { return *outputList; }

private:
    /** The slot editor makes its data editor anew when the pack changes, and sizes itself. */
    void childBoundsChanged (juce::Component* child) override;

    juce::WeakReference<mothernode> node;
    std::unique_ptr<data::ui::DataSlotEditor> slotEditor;
    std::unique_ptr<juce::Component> outputList;

    JUCE_DECLARE_NON_COPYABLE (sliderbank_editor)
};

} // namespace lattix::control
