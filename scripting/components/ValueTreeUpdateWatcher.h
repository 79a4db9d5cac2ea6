#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace orvo
{

/** Watches a value tree for structural changes and reports each to one listener.

    Children added, removed or reordered anywhere below the tree, and changes of the "id" and
    "parentComponent" properties, each give one parameterless call. A ScopedDelayer batches the
    edits of its scope into one report at its end. The script Content watches its component tree
    with one; code that rebuilds a tree in many steps wraps the steps in a ScopedDelayer.
    Runs on the thread that edits the tree. Given the lock that the tree's editors hold while
    they tell its listeners, the watcher joins and leaves the listener list under its write side,
    so that a view joining or leaving on another thread never changes the list under a walk.
*/
class ValueTreeUpdateWatcher  : public juce::ValueTree::Listener
{
public:
    /** The receiver of the reports; held by weak reference. */
    class Listener
    {
    public:
        virtual ~Listener()                 { masterReference.clear(); }

        /** Called once for every structural change (or once per batch). */
        virtual void valueTreeNeedsUpdate() = 0;

    private:
        friend class ValueTreeUpdateWatcher;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** Batches the reports of its scope: one at its end, when anything changed. Nesting does
        not count: the end of an inner one ends the batch.
    */
    class ScopedDelayer
    {
    public:
        explicit ScopedDelayer (ValueTreeUpdateWatcher* watcher);
        ~ScopedDelayer();

    private:
        juce::WeakReference<ValueTreeUpdateWatcher> watcher;

        JUCE_DECLARE_NON_COPYABLE (ScopedDelayer)
    };

    /** Starts watching the tree; a null listener gives a watcher that reports to nobody. */
    ValueTreeUpdateWatcher (const juce::ValueTree& treeToWatch, Listener* listener,
                            std::shared_ptr<SpinReadWriteLock> treeLock = nullptr);
    ~ValueTreeUpdateWatcher() override;

    /** Reports now, or marks the report pending while a delayer is active. */
    void sendUpdate();

    //==============================================================================
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree& tree) override;

private:
    juce::ValueTree watchedTree;
    juce::WeakReference<Listener> listener;
    std::shared_ptr<SpinReadWriteLock> treeLock;

    bool delayed = false;
    bool pending = false;
    bool reporting = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ValueTreeUpdateWatcher)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeUpdateWatcher)
};

} // namespace orvo
