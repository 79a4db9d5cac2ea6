#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** Mix-in of components that can hold the copy-and-paste focus and mark it with an outline.

    The copy and paste commands of the interface go to the one target that has the focus. Which
    object dispatches them (the handler) is found through a process-wide lookup that the
    interface installs with setHandlerFunction(); without it the focus operations do nothing.
*/
class CopyPasteTarget
{
public:
    /** The object that sends the copy and paste commands to the focused target. */
    struct Handler
    {
        virtual ~Handler() = default;

        /** Gives the focus to a target, or takes it away with null. */
        virtual void setCopyAndPasteTarget (CopyPasteTarget* newTarget) = 0;
    };

    /** Maps a component to the handler responsible for it, or null. */
    using HandlerFunction = Handler* (*) (juce::Component*);

    CopyPasteTarget() = default;
    virtual ~CopyPasteTarget();

    /** The kind of object for menus, such as "Table Data". */
    virtual juce::String getObjectTypeName() = 0;

    /** Puts the content on the system clipboard as text. */
    virtual void copyAction() = 0;

    /** Reads the clipboard text and applies it. */
    virtual void pasteAction() = 0;

    //==============================================================================
    static void setHandlerFunction (HandlerFunction newFunction) noexcept;

    void grabCopyAndPasteFocus();
    void dismissCopyAndPasteFocus();
    void deselect();
    bool isSelected() const noexcept    { return selected; }

    /** Draws a thin outline along the component's bounds while it holds the focus. */
    void paintOutlineIfSelected (juce::Graphics& g);

private:
    Handler* findHandler();

    static HandlerFunction handlerFunction;
    bool selected = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CopyPasteTarget)
};

} // namespace orvo
