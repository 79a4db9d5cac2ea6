#include "engine/foundation/valuetree/RemoveListener.h"

#include "engine/foundation/valuetree/TreeFunctions.h"

namespace orvo::valuetree
{

RemoveListener::~RemoveListener()
{
    observedTree.removeListener (this);
}

void RemoveListener::setCallback (juce::ValueTree tree, AsyncMode newMode, bool isRecursive, const Callback& f)
{
    observedTree.removeListener (this);
    observedTree = {};

    if (tree.getParent().isValid())
    {
        observe (tree, newMode, isRecursive, f);
        return;
    }

    // The tree is not in place yet: try again once the current message is done.
    juce::WeakReference<Base> weakThis (this);

    juce::MessageManager::callAsync ([weakThis, tree, newMode, isRecursive, f]
    {
        if (auto* self = dynamic_cast<RemoveListener*> (weakThis.get()))
            if (tree.getParent().isValid())
                self->observe (tree, newMode, isRecursive, f);
    });
}

void RemoveListener::observe (juce::ValueTree tree, AsyncMode newMode, bool isRecursive, const Callback& f)
{
    observedTree.removeListener (this);

    mode = newMode;
    recursive = isRecursive;
    watchedTree = tree;
    observedTree = recursive ? tree.getRoot() : tree.getParent();
    callback = f;

    observedTree.addListener (this);
}

void RemoveListener::reset()
{
    Base::reset();
    observedTree.removeListener (this);
    observedTree = {};
    watchedTree = {};
    callback = {};
}

void RemoveListener::valueTreeChildRemoved (juce::ValueTree& p, juce::ValueTree& child, int)
{
    const auto fires = recursive ? (isChildOf (watchedTree, child) && isChildOf (p, observedTree))
                                 : (p == observedTree && child == watchedTree);

    if (! fires)
        return;

    if (mode == AsyncMode::Asynchronously)
        triggerAsyncUpdate();
    else if (callback)
        callback (child);
}

void RemoveListener::handleAsyncUpdate()
{
    if (auto f = callback)
        f (watchedTree);
}

} // namespace orvo::valuetree
