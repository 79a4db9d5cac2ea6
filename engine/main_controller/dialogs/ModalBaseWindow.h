#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvo
{

class MainController;

/** A mix-in for a top-level window component that shows one dialog at a time in its centre.

    The instrument's editor derives from it (together with juce::Component), so that tool
    dialogs and settings windows appear inside the instrument's window with a drop shadow,
    and, when the dialog asks for it, over a dark backdrop that covers the whole window.
    Dialogs find it through QuasiModalComponent::setModalBaseWindowComponent().
*/
class ModalBaseWindow
{
public:
    /** The dimmed layer between the window's content and the shown component. */
    class DarkBackdrop;

    ModalBaseWindow();
    virtual ~ModalBaseWindow();

    //==============================================================================
    /** Shows a component in the window's centre and takes ownership of it; a component
        shown before is deleted. With a fade-in time other than 0 the component fades in. The
        component that is already shown stays as it is.
    */
    void setModalComponent (juce::Component* newComponent, int fadeInTimeMs = 0);

    /** Deletes the backdrop, the shadow and the shown component. */
    void clearModalComponent();

    /** True while a component is shown. */
    bool isCurrentlyModal() const noexcept      { return modalComponent != nullptr; }

    juce::Component* getModalComponent() const noexcept  { return modalComponent.get(); }

    //==============================================================================
    /** The main controller of the window: the one the hook gives, or else, for an audio
        processor's editor, its processor when that is a main controller.
    */
    MainController* getMainController();
    const MainController* getMainController() const;

protected:
    /** Lets a window that is not the processor's editor name its main controller. */
    virtual MainController* getMainControllerToUse()                { return nullptr; }
    virtual const MainController* getMainControllerToUse() const    { return nullptr; }

private:
    juce::Component* asComponent() noexcept;
    void centreModalComponent();

    std::unique_ptr<juce::Component> modalComponent;
    std::unique_ptr<DarkBackdrop> backdrop;
    juce::DropShadow shadow { juce::Colours::black.withAlpha (0.5f), 10, { 0, 0 } };
    std::unique_ptr<juce::DropShadower> shadower;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalBaseWindow)
};

//==============================================================================
class ModalBaseWindow::DarkBackdrop  : public juce::Component,
                                       private juce::ComponentMovementWatcher
{
public:
    static constexpr juce::uint32 backdropColour = 0xaa161616;

    DarkBackdrop (ModalBaseWindow& ownerWindow, juce::Component& windowComponent, bool shouldCloseOnClick);

    void paint (juce::Graphics& g) override;

    /** With closeOnClick, clears the window's modal component asynchronously. */
    void mouseDown (const juce::MouseEvent&) override;

private:
    void componentMovedOrResized (bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override {}

    ModalBaseWindow& owner;
    juce::Component& window;
    const bool closeOnClick;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DarkBackdrop)
};

} // namespace orvo
