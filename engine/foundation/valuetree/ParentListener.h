#pragma once

#include "engine/foundation/valuetree/Base.h"

#include <functional>

namespace orvo::valuetree
{

/** Calls a function when a tree (or one of its ancestors) is added to or removed from a
    parent; the function gets the tree's parent at that moment (invalid when it has none).
    Nodes use it to learn when they enter or leave a network.
*/
class ParentListener  : public Base
{
public:
    using Callback = std::function<void (juce::ValueTree& newParent)>;

    ParentListener() = default;
    ~ParentListener() override;

    /** Leaves the previous tree and watches this one; no initial message. */
    void setCallback (juce::ValueTree tree, AsyncMode newMode, const Callback& f);

    /** Leaves the tree and clears the callback. */
    void reset() override;

    void valueTreeParentChanged (juce::ValueTree& t) override;
    void handleAsyncUpdate() override;

private:
    void callWithCurrentParent();

    Callback callback;
    juce::ValueTree watchedTree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParentListener)
};

} // namespace orvo::valuetree
