#pragma once

#include "lattix/core/DspNetwork.h"

namespace lattix
{

/** Tells editor components the network's node selection whenever it changes. It joins the
    selection's change listeners once the message loop runs (the network may be built on
    another thread) and leaves them on the message thread when the network goes, whichever
    thread releases the network.
*/
class DspNetwork::SelectionUpdater  : public juce::ChangeListener
{
public:
    explicit SelectionUpdater (DspNetwork& n);
    ~SelectionUpdater() override;

    /** Message thread. A listener added twice is told once. */
    void addSelectionListener (SelectionListener* l)    { listeners.addIfNotAlreadyThere (l); }
    void removeSelectionListener (SelectionListener* l) { listeners.removeAllInstancesOf (l); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    Selection& selection;
    juce::Array<juce::WeakReference<SelectionListener>> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SelectionUpdater)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectionUpdater)
};

} // namespace lattix
