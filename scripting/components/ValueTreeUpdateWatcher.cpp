/*
 * Funnels the callbacks of a value tree into one parameterless report. Structural changes and two
 * watched properties lead to sendUpdate(), which postpones the report while a ScopedDelayer is
 * active, drops it while another is running, and otherwise calls the listener. The flags are plain
 * bools without a lock, so edits, delayers and reports belong on one thread; the optional lock
 * covers joining and leaving the tree's listener list.
 */
#include "scripting/components/ValueTreeUpdateWatcher.h"

namespace orvo
{

namespace
{
    const juce::Identifier idProperty ("id");
    const juce::Identifier parentComponentProperty ("parentComponent");
}

//==============================================================================
ValueTreeUpdateWatcher::ScopedDelayer::ScopedDelayer (ValueTreeUpdateWatcher* w)
    : watcher (w)
{
    if (auto* v = watcher.get())
        v->delayed = true;
}

ValueTreeUpdateWatcher::ScopedDelayer::~ScopedDelayer()
{
    if (auto* v = watcher.get())
    {
        // Must be cleared before sendUpdate(), which would otherwise only mark the report pending
        // again.
        v->delayed = false;

        // The pending mark stays: once a delayed change was seen, every later batch reports.
        if (v->pending)
            v->sendUpdate();
    }
}

//==============================================================================
ValueTreeUpdateWatcher::ValueTreeUpdateWatcher (const juce::ValueTree& treeToWatch, Listener* l,
                                                std::shared_ptr<SpinReadWriteLock> lockToUse)
    : watchedTree (treeToWatch), listener (l), treeLock (std::move (lockToUse))
{
    // Tests the member, since lockToUse is empty after the move.
    if (treeLock != nullptr)
    {
        const SpinReadWriteLock::ScopedWriteLock sl (*treeLock);
        watchedTree.addListener (this);
    }
    else
    {
        watchedTree.addListener (this);
    }
}

ValueTreeUpdateWatcher::~ValueTreeUpdateWatcher()
{
    if (treeLock != nullptr)
    {
        const SpinReadWriteLock::ScopedWriteLock sl (*treeLock);
        watchedTree.removeListener (this);

        // The watcher may hold the tree's last reference: its children then tell their own
        // listeners that they lost their parent, and that walk belongs under the lock too.
        watchedTree = juce::ValueTree();
    }
    else
    {
        watchedTree.removeListener (this);
    }

    // Done in the destructor body, so that a ScopedDelayer that outlives the watcher finds null
    // and leaves the flags alone.
    masterReference.clear();
}

void ValueTreeUpdateWatcher::sendUpdate()
{
    if (delayed)
    {
        pending = true;
        return;
    }

    // Edits that the listener makes while it handles a report would call it again without end.
    // They are dropped, not queued, so the listener has to account for its own edits.
    if (reporting)
        return;

    const juce::ScopedValueSetter<bool> svs (reporting, true);

    if (auto* l = listener.get())
        l->valueTreeNeedsUpdate();
}

void ValueTreeUpdateWatcher::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Tested before sendUpdate() looks at the delayer, so a property change made during a report
    // leaves no pending mark, whereas a child change under a delayer does.
    if (reporting)
        return;

    if (property == idProperty || property == parentComponentProperty)
        sendUpdate();
}

void ValueTreeUpdateWatcher::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)               { sendUpdate(); }
void ValueTreeUpdateWatcher::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)        { sendUpdate(); }
void ValueTreeUpdateWatcher::valueTreeChildOrderChanged (juce::ValueTree&, int, int)                { sendUpdate(); }
// A move inside the watched tree already arrives as a child removed and a child added, so a report
// here would repeat it.
void ValueTreeUpdateWatcher::valueTreeParentChanged (juce::ValueTree&)                              {}

} // namespace orvo
