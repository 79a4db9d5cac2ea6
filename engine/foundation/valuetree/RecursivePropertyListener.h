#pragma once

#include "engine/foundation/valuetree/Base.h"

#include <functional>

namespace orvo::valuetree
{

/** Calls a function when one of the chosen properties changes in a tree or any of its
    descendants; the function gets the tree that changed. The sampler's group manager and
    the node graph use it to follow whole subtrees.
*/
class RecursivePropertyListener  : public Base
{
public:
    using Callback = std::function<void (juce::ValueTree& changedTree, const juce::Identifier&)>;

    RecursivePropertyListener() = default;
    ~RecursivePropertyListener() override;

    /** Watches the ids below the root (an empty list watches nothing); no initial message.
        Coalesced delivery is asynchronous with each {tree, id} pair reported once.
    */
    void setCallback (juce::ValueTree root, juce::Array<juce::Identifier> ids,
                      AsyncMode newMode, const Callback& f);

    /** Leaves the root, drops the pending changes and clears the callback. */
    void reset() override;

    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;
    void handleAsyncUpdate() override;

private:
    struct PendingChange
    {
        juce::ValueTree tree;
        juce::Identifier id;

        bool operator== (const PendingChange& other) const    { return tree == other.tree && id == other.id; }
    };

    juce::ValueTree watchedRoot;
    Callback callback;
    juce::Array<juce::Identifier> watchedIds;
    juce::Array<PendingChange> pendingChanges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecursivePropertyListener)
};

} // namespace orvo::valuetree
