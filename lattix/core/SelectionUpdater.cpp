#include "lattix/core/SelectionUpdater.h"

namespace lattix
{

DspNetwork::SelectionUpdater::SelectionUpdater (DspNetwork& n)
    : network (&n)
{
    // On the message thread it joins at once, so that a selection made before the loop runs
    // reaches the listeners; elsewhere the selection's broadcaster must be joined there.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        n.getSelection().addChangeListener (this);
        return;
    }

    juce::WeakReference<SelectionUpdater> self (this);

    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr && self->network != nullptr)
            self->network->getSelection().addChangeListener (self.get());
    });
}

DspNetwork::SelectionUpdater::~SelectionUpdater()
{
    // No message-manager lock here: a network released on a worker thread while the message
    // thread waits for that worker would never get it. The selection dies with the network.
    if (network != nullptr)
        network->getSelection().removeChangeListener (this);

    listeners.clear();
    masterReference.clear();
}

void DspNetwork::SelectionUpdater::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (network == nullptr)
        return;

    const auto items = network->getSelection().getItemArray();

    // a listener may leave the list while it is told
    auto current = listeners;

    for (auto& l : current)
        if (auto* listener = l.get())
            listener->selectionChanged (items);
}

} // namespace lattix
