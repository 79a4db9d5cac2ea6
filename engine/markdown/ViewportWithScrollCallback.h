#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** A viewport that tells its listeners which part of its content is visible whenever that
    changes: the markdown renderer keeps the scroll position of its page from it. Message
    thread only.
*/
class ViewportWithScrollCallback  : public juce::Viewport
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void scrolled (juce::Rectangle<int> visibleArea) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** Adds nothing when the listener is already there. */
    void addListener (Listener* l);
    void removeListener (Listener* l);

    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

    juce::Rectangle<int> getLastVisibleArea() const noexcept     { return lastVisibleArea; }
    int getNumListeners() const noexcept                         { return listeners.size(); }

private:
    juce::Array<juce::WeakReference<Listener>> listeners;
    juce::Rectangle<int> lastVisibleArea;
};

} // namespace orvo
