#pragma once

#include "ui/css/StyleSheetCollection.h"

namespace orvo::multipage
{

class State;
class Dialog;

/** The part a host plays when it edits dialogs in a side panel: a dialog asks it to show an
    editor dialog there and to refresh it. Elements find the host among their parents. No class
    of the dialogs implements it; a host application that embeds dialog editing does.
*/
class ComponentWithSideTab
{
public:
    ComponentWithSideTab();
    virtual ~ComponentWithSideTab() = default;

    /** Shows the editor dialog with its own state in the side panel; false refuses. On true
        the host owns the dialog and keeps a reference to the state, which must outlive the
        dialog; null for both closes the side panel.
    */
    virtual bool setSideTab (State* state, Dialog* dialog) = 0;

    /** The state elements inside the host use in place of their dialog's own; none here. */
    virtual State* getMainState() { return nullptr; }

    /** The host's own hook; nothing of the dialogs calls it. */
    virtual void onSideTabClosed() {}

    /** Re-reads the edited element into the side panel. */
    virtual void refreshSideTab() = 0;

    simple_css::StyleSheet::Collection propertyEditorStyle;
};

} // namespace orvo::multipage
