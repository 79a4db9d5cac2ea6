#pragma once

#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"
#include "ui/controls/panels/MouseCallbackComponent.h"

namespace orvo
{

/** One mouse-listener entry of a script component (a broadcaster that attached to its mouse
    events or put a context menu on it), listening to the on-screen control and its children.
    It forwards the events the entry's callback level asks for to the entry's listener as
    (component, event object), or at the "Context Menu" level opens the entry's menu and
    forwards the chosen item's index. The component handed on is what the script component
    makes of the part the event came from (a dynamic container gives the child reference of
    the dynamic component under the mouse). With a delay in the entry the call waits that long on
    the message thread. Message thread.
*/
class ScriptCreatedComponentWrapper::AdditionalMouseCallback  : public juce::MouseListener
{
public:
    using Entry = ScriptComponent::MouseListenerEntry;
    using Action = MouseCallbackComponent::Action;
    using EnterState = MouseCallbackComponent::EnterState;
    using Level = MouseCallbackComponent::CallbackLevel;

    AdditionalMouseCallback (ScriptComponent* scriptComponent, juce::Component* component, const Entry& entry);
    ~AdditionalMouseCallback() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    /** The entry's menu, built from the entry texts its text function gives by position with
        the menu markup (headers, separators, submenus, disabled items). Headers ("**") and
        separators ("__") are no items; the others count from 0, are ticked and enabled as the
        other two functions answer for that count, and have the ids count + 1. A disabled item
        is wrapped in "~~" (in a submenu only its own text).
    */
    static juce::PopupMenu createPopupMenu (const Entry& entry, juce::LookAndFeel* lookAndFeel = nullptr);

    /** Whether the menu opens aligned to the control rather than at the mouse: a panel's
        "popupMenuAlign" property, or that of the dynamic component the click was on.
    */
    static bool alignsMenuToComponent (ScriptComponent* sc, juce::Component* eventComponent);

    /** The job's name, as the script thread pool and the profiler show it. */
    juce::String getJobName (Action action) const;

    /** Calls the listener with (component, chosen item index); what the menu does once an
        item is chosen. The event component is the part the menu was opened on (none: the
        control).
    */
    void sendPopupResult (int itemIndex, juce::Component* eventComponent = nullptr);

    const Entry& getEntry() const noexcept                         { return entry; }

    /** A drag sends only once it moved more than this far from where it started. */
    static constexpr int minDragDistance = 3;

    /** Menus have at most this many items. */
    static constexpr int maxMenuItems = 1024;

private:
    void sendMessage (const juce::MouseEvent& e, Action action, EnterState state);
    void showPopupMenu (juce::Component* eventComponent);

    /** Calls the listening object with the value the function makes, both under the script
        lock; dropped while the scripts are being rebuilt (the pool's render lock is held for
        writing).
    */
    void callListener (juce::Component* eventComponent, const std::function<juce::var()>& makeEventValue);

    juce::Component::SafePointer<juce::Component> component;
    juce::WeakReference<ScriptComponent> scriptComponent;
    MainController* mainController = nullptr;
    Entry entry;
    juce::var eventObjects[(int) Action::numActions - 1];

    JUCE_DECLARE_WEAK_REFERENCEABLE (AdditionalMouseCallback)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdditionalMouseCallback)
};

} // namespace orvo
