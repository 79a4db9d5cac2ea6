#include "engine/foundation/complex_data/ComplexDataUIBase.h"

namespace orvo
{

ComplexDataUIBase::ComplexDataUIBase()
{
    // Slots on several threads take weak references to one object; JUCE makes the shared
    // pointer of a weak reference on first use, unguarded, so it is made here, before any can.
    masterReference.getSharedPointer (this);
}

ComplexDataUIBase::~ComplexDataUIBase()
{
    masterReference.clear();
}

void ComplexDataUIBase::setGlobalUIUpdater (PooledUIUpdater* updater)
{
    notifier.setUpdater (updater);
}

//==============================================================================
ComplexDataUIBase::EditorBase::~EditorBase() = default;

void ComplexDataUIBase::EditorBase::setSpecialLookAndFeel (juce::LookAndFeel* laf, bool shouldOwn)
{
    currentLookAndFeel = laf;

    // The previous owned look-and-feel is deleted only after the component stops using it.
    std::unique_ptr<juce::LookAndFeel> previous;

    if (shouldOwn && laf != ownedLookAndFeel.get())
    {
        previous = std::move (ownedLookAndFeel);
        ownedLookAndFeel.reset (laf);
    }

    if (auto* c = dynamic_cast<juce::Component*> (this))
        c->setLookAndFeel (laf);
}

//==============================================================================
ComplexDataUIBase::SourceListener::~SourceListener()
{
    masterReference.clear();
}

void ComplexDataUIBase::SourceWatcher::setNewSource (ComplexDataUIBase* newSource)
{
    // Held through the calls: a listener's removal on the message thread waits for them.
    const juce::ScopedLock sl (listenerLock);
    auto* oldSource = currentSource.get();

    if (newSource == oldSource)
        return;

    // By index, so that a listener may remove itself from inside its call.
    for (int i = 0; i < listeners.size(); ++i)
        if (auto* sl = listeners.getReference (i).get())
            sl->sourceHasChanged (oldSource, newSource);

    currentSource = newSource;
}

ComplexDataUIBase* ComplexDataUIBase::SourceWatcher::getCurrentSource() const
{
    const juce::ScopedLock sl (listenerLock);
    return currentSource.get();
}

void ComplexDataUIBase::SourceWatcher::addSourceListener (SourceListener* l, ComplexDataUIBase* knownSource)
{
    const juce::ScopedLock sl (listenerLock);
    addSourceListener (l);

    if (auto* current = currentSource.get(); current != knownSource)
        l->sourceHasChanged (knownSource, current);
}

void ComplexDataUIBase::SourceWatcher::addSourceListener (SourceListener* l)
{
    const juce::ScopedLock sl (listenerLock);

    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void ComplexDataUIBase::SourceWatcher::removeSourceListener (SourceListener* l)
{
    const juce::ScopedLock sl (listenerLock);

    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);

    // juce::Array shrinks its storage itself once less than half of it is in use.
}

} // namespace orvo
