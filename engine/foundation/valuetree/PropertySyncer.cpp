#include "engine/foundation/valuetree/PropertySyncer.h"

namespace orvo::valuetree
{

PropertySyncer::~PropertySyncer()
{
    detach();
}

void PropertySyncer::detach()
{
    treeA.removeListener (this);
    treeB.removeListener (this);
}

void PropertySyncer::setPropertiesToSync (juce::ValueTree a, juce::ValueTree b,
                                          juce::Array<juce::Identifier> ids, juce::UndoManager* um)
{
    detach();

    treeA = a;
    treeB = b;
    syncedIds = std::move (ids);
    undoManager = um;

    for (const auto& id : syncedIds)
        if (treeA[id] != treeB[id])
            treeB.setPropertyExcludingListener (this, id, treeA[id], undoManager);

    treeA.addListener (this);
    treeB.addListener (this);
}

void PropertySyncer::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    if (! syncedIds.contains (id))
        return;

    // While the undo manager replays a transaction it reverts both trees itself and refuses
    // new actions, so the copy is then written directly.
    auto* um = (undoManager != nullptr && undoManager->isPerformingUndoRedo()) ? nullptr : undoManager;

    if (t == treeA)
        treeB.setPropertyExcludingListener (this, id, treeA[id], um);
    else if (t == treeB)
        treeA.setPropertyExcludingListener (this, id, treeB[id], um);
}

} // namespace orvo::valuetree
