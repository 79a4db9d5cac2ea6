/*
 * Holds the parts of Content that need the full ScriptPanel type: registering its add method,
 * clearing it before a recompile, and managing open popups and panel timers. Components are kept
 * by their base type, so each operation casts and passes over anything that is not a panel.
 */
#include "scripting/components/ContentPanelMethods.h"

#include "scripting/components/ScriptPanel.h"

namespace orvo
{
namespace ScriptingApi
{

void registerPanelAddMethod (Content& content)
{
    content.setMethod ("addPanel", Content::createAddMethod<Content::ScriptPanel>());
}

void clearPanelScriptReferences (Content::ScriptComponent& component)
{
    if (auto* p = dynamic_cast<Content::ScriptPanel*> (&component))
        p->clearForRecompile();
}

//==============================================================================
void Content::addPopupPanel (ScriptPanel* panel, bool closeOthers)
{
    if (closeOthers)
    {
        // Closing repaints: work on a copy, the list is emptied right after.
        const auto listed = popupPanels;

        // The panel being opened is not closed even if it is already listed; it is added again
        // below, after the list has been emptied.
        for (auto* c : listed)
            if (auto* other = dynamic_cast<ScriptPanel*> (c); other != nullptr && other != panel)
                other->closeAsPopup();

        popupPanels.clear();
    }

    popupPanels.add (panel);
}

void Content::suspendPanelTimers (bool shouldBeSuspended)
{
    callSuspendTimerCallback (shouldBeSuspended);
    // Set after the script's callback and before the panels are told, so during that callback the
    // flag still has its previous value.
    suspended = shouldBeSuspended;

    const SpinReadWriteLock::ScopedReadLock sl (componentListLock);

    for (auto* c : components)
        if (auto* p = dynamic_cast<ScriptPanel*> (c))
            p->suspendTimer (shouldBeSuspended);
}

Content::ScriptComponent* Content::getPopupPanel (int index) const noexcept
{
    // An index outside the list gives null.
    return popupPanels[index].get();
}

} // namespace ScriptingApi
} // namespace orvo
