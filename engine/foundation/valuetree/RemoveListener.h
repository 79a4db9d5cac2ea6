#pragma once

#include "engine/foundation/valuetree/Base.h"

#include <functional>

namespace orvo::valuetree
{

/** Calls a function when a tree is removed from its parent (or, recursively, when it or one
    of its ancestors is removed from its root's tree). Views and nodes use it to go away with
    the data they show.
*/
class RemoveListener  : public Base
{
public:
    using Callback = std::function<void (juce::ValueTree&)>;

    RemoveListener() = default;
    ~RemoveListener() override;

    /** Watches the tree for being removed. A tree without a parent is set up later, on the
        message thread, with the parent or root it has by then.
    */
    void setCallback (juce::ValueTree tree, AsyncMode newMode, bool isRecursive, const Callback& f);

    /** Leaves the observed tree and clears the callback. */
    void reset() override;

    void valueTreeChildRemoved (juce::ValueTree& p, juce::ValueTree& child, int index) override;
    void handleAsyncUpdate() override;

    class RootHub;

private:
    void observe (juce::ValueTree tree, AsyncMode newMode, bool isRecursive, const Callback& f);
    void leaveObservedTree();

    bool recursive = false;
    RootHub* hub = nullptr;
    Callback callback;
    juce::ValueTree observedTree;
    juce::ValueTree watchedTree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemoveListener)
};

} // namespace orvo::valuetree
