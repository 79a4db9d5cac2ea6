#include "lattix/core/SelectionUpdater.h"

namespace lattix
{

DspNetwork::SelectionUpdater::SelectionUpdater (DspNetwork& n)
    : selection (n.getSelection())
{
    // On the message thread it joins at once, so that a selection made before the loop runs
    // reaches the listeners; elsewhere the selection's broadcaster must be joined there.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        selection.addChangeListener (this);
        return;
    }

    juce::WeakReference<SelectionUpdater> self (this);

    // the updater is freed on the message thread too, so the reference is read there safely
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr)
            self->selection.addChangeListener (self.get());
    });
}

DspNetwork::SelectionUpdater::~SelectionUpdater()
{
    // The network frees its updater on the message thread (DspNetwork::releaseSelection),
    // which owns the broadcaster; only without a message loop is it elsewhere, and then the
    // selection goes right after it, untold.
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        selection.removeChangeListener (this);

    listeners.clear();
    masterReference.clear();
}

void DspNetwork::SelectionUpdater::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // the selection, not the network: a network released on another thread leaves the
    // selection to the message thread, which may still be delivering its last change
    const auto items = selection.getItemArray();

    // a listener may leave the list while it is told
    auto current = listeners;

    for (auto& l : current)
        if (auto* listener = l.get())
            listener->selectionChanged (items);
}

} // namespace lattix
