#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/core/OpaqueNodeDataHolder.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"

#include <memory>

namespace lattix
{

/** The editor of every data slot of a node object: one slot editor per slot, in slot order,
    stacked in a column for an odd number of slots and in pairs side by side for an even one,
    with an optional drag handle of the node's output below them. Message thread.
*/
class OpaqueNodeDataHolder::Editor  : public LattixExtraComponentBase,
                                      public orvo::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int pairedWidth = 220, handleGap = 10, handleHeight = 28;

    Editor (OpaqueNodeDataHolder* holder, orvo::PooledUIUpdater* updater, bool withDragHandle);
    ~Editor() override;

    void timerCallback() override {}
    void resized() override;

    int getNumEditors() const noexcept                  { return editors.size(); }
    juce::Component* getEditor (int index) const        { return editors[index]; }
    juce::Component* getDragHandle() const noexcept     { return dragHandle.get(); }

private:
    bool isStacked() const noexcept                     { return editors.size() % 2 != 0; }

    juce::OwnedArray<juce::Component> editors;
    int height = 0, width = 0;
    std::unique_ptr<juce::Component> dragHandle;

    JUCE_DECLARE_NON_COPYABLE (Editor)
};

} // namespace lattix
