#pragma once

#include "engine/foundation/valuetree/Base.h"

#include <functional>

namespace orvo::valuetree
{

/** Calls a function for every child added to or removed from a tree (optionally also for the
    children of its descendants), at once, asynchronously or coalesced. Setting the callback
    first reports the existing children as added.
*/
class ChildListener  : public Base
{
public:
    using Callback = std::function<void (juce::ValueTree& child, bool wasAdded)>;

    ChildListener() = default;
    ~ChildListener() override;

    /** Leaves the previous parent, watches this one and reports its existing children. */
    void setCallback (juce::ValueTree parent, AsyncMode newMode, const Callback& f);

    /** Also reports children added to or removed from the descendants of the parent. */
    void setReportDescendantChildEvents (bool shouldReport)     { descendantEvents = shouldReport; }

    /** Leaves the parent, drops the pending changes and clears the callback. */
    void reset() override;

    /** Reports the existing children as added, in the mode's way. */
    virtual void sendInitialChildren();

    /** The parent of the last synchronous event. */
    juce::ValueTree getParentTree() const       { return lastParent; }

    /** The index of the last synchronous removal (-1 after the initial children). */
    int getRemoveIndex() const noexcept         { return removeIndex; }

    void valueTreeChildAdded (juce::ValueTree& p, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& p, juce::ValueTree& child, int index) override;
    void handleAsyncUpdate() override;

protected:
    /** Whether events of this child are passed on. */
    virtual bool isReported (const juce::ValueTree&) const     { return true; }

    /** The children that count as existing: the direct children of the parent. */
    virtual juce::Array<juce::ValueTree> getExistingChildren() const;

    /** The trees a synchronous attach walks, in order; each one becomes the remembered parent's
        child, and those that are reported are passed to the callback.
    */
    virtual juce::Array<juce::ValueTree> getTreesVisitedOnAttach() const     { return getExistingChildren(); }

    juce::ValueTree parentTree;

private:
    struct PendingChild
    {
        juce::ValueTree tree;
        bool added;

        bool operator== (const PendingChild& other) const    { return tree == other.tree && added == other.added; }
    };

    void queue (const juce::ValueTree& tree, bool added);

    bool descendantEvents = false;
    juce::Array<PendingChild> pendingChildren;
    Callback callback;
    juce::ValueTree lastParent;
    int removeIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChildListener)
};

//==============================================================================
/** A ChildListener for the whole subtree that passes on only children of the listed types;
    the existing children it reports are the listed ones anywhere below the parent.
*/
class RecursiveTypedChildListener  : public ChildListener
{
public:
    RecursiveTypedChildListener();

    /** Waits for a delivery in progress, which reads the watched types. */
    ~RecursiveTypedChildListener() override;

    void setTypesToWatch (juce::Array<juce::Identifier> types)     { childTypes = std::move (types); }

protected:
    bool isReported (const juce::ValueTree& child) const override;
    juce::Array<juce::ValueTree> getExistingChildren() const override;
    juce::Array<juce::ValueTree> getTreesVisitedOnAttach() const override;

private:
    juce::Array<juce::Identifier> childTypes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecursiveTypedChildListener)
};

} // namespace orvo::valuetree
