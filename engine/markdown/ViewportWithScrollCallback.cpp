#include "engine/markdown/ViewportWithScrollCallback.h"

namespace orvo
{

void ViewportWithScrollCallback::addListener (Listener* l)
{
    if (l == nullptr)
        return;

    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void ViewportWithScrollCallback::removeListener (Listener* l)
{
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

void ViewportWithScrollCallback::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    lastVisibleArea = newVisibleArea;

    // A listener that is gone leaves the list; the one after it moves into its place.
    for (int i = 0; i < listeners.size();)
    {
        if (auto* l = listeners.getReference (i).get())
        {
            l->scrolled (lastVisibleArea);
            ++i;
        }
        else
        {
            listeners.remove (i);
        }
    }
}

} // namespace orvo
