#pragma once

#include "engine/foundation/ui/PathFactory.h"
#include "lattix/core/NodeBase.h"
#include "ui/data_editors/OrvoShapeButton.h"

namespace lattix
{

/** The tool column of a clone container: show or hide the clones, make a number of clones,
    delete all clones but the first. Message thread.

    Removing clones is not undoable (the node objects go once no tree holds them), and it
    clears the undo history, whose steps would name clone positions that are gone; showing,
    hiding and the copies that "duplicate" adds go through the node's undo manager.
*/
class CloneOptionComponent  : public juce::Component,
                              public juce::Button::Listener,
                              public orvo::PathFactory
{
public:
    explicit CloneOptionComponent (NodeBase* cloneContainer);

    juce::Path createPath (const juce::String& name) override;

    void resized() override;
    void buttonClicked (juce::Button* b) override;

    /** The leading integer of an answer to the count prompt, clamped to 1..128. */
    static int parseCloneCount (const juce::String& answer);

    juce::WeakReference<NodeBase> node;
    orvo::OrvoShapeButton hideButton { "hide", this, *this };
    orvo::OrvoShapeButton duplicateButton { "duplicate", this, *this };
    orvo::OrvoShapeButton deleteButton { "delete", this, *this };

private:
    void deleteAllButFirst();
    void makeClones (int numClones);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloneOptionComponent)
};

} // namespace lattix
