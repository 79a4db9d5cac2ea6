#include "engine/foundation/valuetree/ParentListener.h"

namespace orvo::valuetree
{

ParentListener::~ParentListener()
{
    watchedTree.removeListener (this);
}

void ParentListener::setCallback (juce::ValueTree tree, AsyncMode newMode, const Callback& f)
{
    watchedTree.removeListener (this);
    watchedTree = tree;
    mode = newMode;
    callback = f;
    watchedTree.addListener (this);
}

void ParentListener::reset()
{
    Base::reset();
    watchedTree.removeListener (this);
    watchedTree = {};
    callback = {};
}

void ParentListener::callWithCurrentParent()
{
    if (auto f = callback)
    {
        auto parent = watchedTree.getParent();
        f (parent);
    }
}

void ParentListener::valueTreeParentChanged (juce::ValueTree&)
{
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
