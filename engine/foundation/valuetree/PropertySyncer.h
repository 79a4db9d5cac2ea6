#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace orvo::valuetree
{

/** Keeps chosen properties of two trees equal: a change of a listed property in one tree is
    written into the other, without echoing back.
*/
class PropertySyncer  : public juce::ValueTree::Listener
{
public:
    PropertySyncer() = default;
    ~PropertySyncer() override;

    /** Copies the listed properties of a that differ into b, then keeps both in step. Changes
        go through the undo manager when one is given.
    */
    void setPropertiesToSync (juce::ValueTree a, juce::ValueTree b, juce::Array<juce::Identifier> ids,
                              juce::UndoManager* um);

    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;

private:
    void detach();

    juce::Array<juce::Identifier> syncedIds;
    juce::UndoManager* undoManager = nullptr;
    juce::ValueTree treeA, treeB;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertySyncer)
};

} // namespace orvo::valuetree
