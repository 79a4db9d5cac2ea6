#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

class ModalBaseWindow;

/** A mix-in for components shown like modal dialogs without a modal loop.

    Every user also derives from juce::Component. Such a component either hands itself to the
    nearest ModalBaseWindow among the parents of a given component, which then owns it, or
    shows itself as a desktop window, which owns itself; destroy() closes it in both cases.
*/
class QuasiModalComponent
{
public:
    QuasiModalComponent() = default;
    virtual ~QuasiModalComponent() = default;

    /** Hands this component to the first ModalBaseWindow found from parent upwards, which
        takes ownership and shows it; nothing happens without one.
    */
    void setModalBaseWindowComponent (juce::Component* parent, int fadeInTimeMs = 0);

    /** Shows this component as its own desktop window with a close button. */
    void showOnDesktop();

    /** Closes the component: its modal base window deletes it, or, on the desktop, it
        removes itself and deletes itself. Nothing may use the object afterwards.
    */
    void destroy();

    bool isShownQuasiModal() const noexcept     { return isQuasiModal; }

protected:
    /** A click on the dark backdrop closes the component. */
    bool closeOnBackdropClick = false;

    /** The modal base window dims its content behind the component. */
    bool showDarkBackdrop = true;

private:
    friend class ModalBaseWindow;

    juce::Component* asComponent() noexcept;

    bool isQuasiModal = false;
};

} // namespace orvo
