#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/core/MotherNode.h"
#include "lattix/nodes/control/FileAnalyser.h"
#include "lattix/nodes/editors/DataSlotEditor.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/properties/ComboBoxWithModeProperty.h"

#include <memory>

namespace lattix::file_analysers
{

/** The file analyser's editor, 500 x 128: the analysis mode ("Peak", "Pitch", "Length") in
    the top 28 pixels and, below it, the editor of the node's audio file with the drag handle
    of its output. The node is held weakly; the mode binds to the node's "Mode" once the
    editor sits in the node's view. Message thread.
*/
class dynamic::editor  : public LattixExtraComponentBase
{
public:
    static constexpr int editorWidth = 500, editorHeight = 128, comboHeight = 28;

    editor (mothernode* node, orvo::PooledUIUpdater* updater);
    ~editor() override;

    void initialise (ParameterSourceObject* node) override;
    void resized() override;

    ComboBoxWithModeProperty& getModeSelector() noexcept    { return modeSelector; }
    /** The slot editor of the node's audio file, with the handle of the node's output. */
    using SlotEditor = data::ui::pimpl::editorT<data::dynamic::audiofile, orvo::MultiChannelAudioBuffer, orvo::XYZMultiChannelAudioBufferEditor, true>;

    SlotEditor& getSlotEditor() noexcept                    { return *slotEditor; }

private:
    void parentHierarchyChanged() override;

    /** The slot editor sizes itself anew when its file changes: it is put back in its place. */
    void childBoundsChanged (juce::Component* child) override;

    juce::WeakReference<mothernode> node;
    ComboBoxWithModeProperty modeSelector { "Peak", "Mode" };
    std::unique_ptr<SlotEditor> slotEditor;

    JUCE_DECLARE_NON_COPYABLE (editor)
};

} // namespace lattix::file_analysers
