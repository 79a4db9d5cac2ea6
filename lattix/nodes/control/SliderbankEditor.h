#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/core/MotherNode.h"
#include "lattix/nodes/editors/DataSlotEditor.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"

#include <memory>

namespace lattix::parameter
{
class dynamic_list;
}

namespace lattix::control
{

template <typename ParameterType> struct sliderbank;

/** The sliderbank's editor (256 x 200): the editor of its slider pack, with the drag handle of
    the node's output, in the top 130 px and, below it, the editor of its output list, from
    which each scaled slider is dragged to its target. The node is held weakly. Destroys the
    list editor first, then the slot editor. Message thread.
*/
class sliderbank_editor  : public LattixExtraComponentBase
{
public:
    static constexpr int defaultWidth = 256, defaultHeight = 200, packHeight = 130;

    sliderbank_editor (sliderbank<parameter::dynamic_list>* node, orvo::PooledUIUpdater* updater);
    ~sliderbank_editor() override;

    void resized() override;

    /** The slot editor of the node's slider pack, with the handle of the node's output. */
    using SlotEditor = data::ui::pimpl::editorT<data::dynamic::sliderpack, orvo::SliderPackData, orvo::SliderPack, true>;

    SlotEditor& getSlotEditor() noexcept                { return *slotEditor; }
    juce::Component& getOutputListEditor() noexcept     { return *outputList; }

private:
    juce::WeakReference<mothernode> node;
    std::unique_ptr<SlotEditor> slotEditor;
    std::unique_ptr<juce::Component> outputList;

    JUCE_DECLARE_NON_COPYABLE (sliderbank_editor)
};

} // namespace lattix::control
