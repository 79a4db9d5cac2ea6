/*
 * Turns parent changes of the watched tree into callback calls, at once or deferred, and looks the
 * parent up only when the callback is about to run.
 */
#include "engine/foundation/valuetree/ParentListener.h"

namespace orvo::valuetree
{

ParentListener::~ParentListener()
{
    stopDeliveries();
    swapWatchedTree (watchedTree, {});
}

void ParentListener::setCallback (juce::ValueTree tree, AsyncMode newMode, const Callback& f)
{
    swapWatchedTree (watchedTree, {});
    mode = newMode;
    callback = f;
    swapWatchedTree (watchedTree, tree);
}

void ParentListener::reset()
{
    Base::reset();
    swapWatchedTree (watchedTree, {});
    callback = {};
}

void ParentListener::callWithCurrentParent()
{
    // A copy, so the function stays alive if it resets or replaces this listener while running.
    if (auto f = callback)
    {
        auto parent = watchedTree.getParent();
        f (parent);
    }
}

void ParentListener::valueTreeParentChanged (juce::ValueTree&)
{
    // Coalesced is deferred too: a tree moved to A and then B before delivery reports B.
    if (mode == AsyncMode::Synchronously)
        callWithCurrentParent();
    else
        triggerAsyncUpdate();
}

void ParentListener::handleAsyncUpdate()
{
    callWithCurrentParent();
}

} // namespace orvo::valuetree
