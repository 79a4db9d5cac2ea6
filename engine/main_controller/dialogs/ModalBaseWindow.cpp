#include "engine/main_controller/dialogs/ModalBaseWindow.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/dialogs/QuasiModalComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvo
{

ModalBaseWindow::ModalBaseWindow() = default;

ModalBaseWindow::~ModalBaseWindow()
{
    shadower.reset();
    backdrop.reset();
    modalComponent.reset();
}

juce::Component* ModalBaseWindow::asComponent() noexcept
{
    auto* c = dynamic_cast<juce::Component*> (this);

    // A modal base window is always mixed into a component.
    jassert (c != nullptr);
    return c;
}

void ModalBaseWindow::setModalComponent (juce::Component* newComponent, int fadeInTimeMs)
{
    // A second "open" of the dialog that is shown: it stays as it is. (Taking it again would
    // delete it as the old component and then show the deleted object.)
    if (newComponent != nullptr && newComponent == modalComponent.get())
        return;

    std::unique_ptr<juce::Component> incoming (newComponent);

    if (modalComponent != nullptr)
    {
        shadower.reset();
        modalComponent.reset();
    }

    if (incoming == nullptr)
        return;

    auto* window = asComponent();

    shadower = std::make_unique<juce::DropShadower> (shadow);
    modalComponent = std::move (incoming);

    if (backdrop == nullptr)
    {
        if (auto* quasiModal = dynamic_cast<QuasiModalComponent*> (modalComponent.get()))
        {
            if (quasiModal->showDarkBackdrop)
            {
                backdrop = std::make_unique<DarkBackdrop> (*this, *window, quasiModal->closeOnBackdropClick);
                window->addAndMakeVisible (*backdrop);
                backdrop->setBounds (window->getLocalBounds());
            }
        }
    }

    if (fadeInTimeMs != 0)
    {
        window->addChildComponent (*modalComponent);
        centreModalComponent();
        juce::Desktop::getInstance().getAnimator().fadeIn (modalComponent.get(), fadeInTimeMs);
    }
    else
    {
        window->addAndMakeVisible (*modalComponent);
        centreModalComponent();
    }

    shadower->setOwner (modalComponent.get());
}

void ModalBaseWindow::clearModalComponent()
{
    backdrop.reset();
    shadower.reset();
    modalComponent.reset();
}

void ModalBaseWindow::centreModalComponent()
{
    if (modalComponent != nullptr)
        modalComponent->setCentrePosition (asComponent()->getLocalBounds().getCentre());
}

MainController* ModalBaseWindow::getMainController()
{
    if (auto* mc = getMainControllerToUse())
        return mc;

    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (this))
        return dynamic_cast<MainController*> (editor->getAudioProcessor());

    return nullptr;
}

const MainController* ModalBaseWindow::getMainController() const
{
    if (auto* mc = getMainControllerToUse())
        return mc;

    if (auto* editor = dynamic_cast<const juce::AudioProcessorEditor*> (this))
        return dynamic_cast<const MainController*> (editor->getAudioProcessor());

    return nullptr;
}

//==============================================================================
ModalBaseWindow::DarkBackdrop::DarkBackdrop (ModalBaseWindow& ownerWindow, juce::Component& windowComponent,
                                             bool shouldCloseOnClick)
    : juce::ComponentMovementWatcher (&windowComponent),
      owner (ownerWindow),
      window (windowComponent),
      closeOnClick (shouldCloseOnClick)
{
}

void ModalBaseWindow::DarkBackdrop::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backdropColour));
}

void ModalBaseWindow::DarkBackdrop::mouseDown (const juce::MouseEvent&)
{
    if (! closeOnClick)
        return;

    // The backdrop is deleted by the call, so the call must not run inside its own event.
    juce::MessageManager::callAsync ([safeWindow = juce::Component::SafePointer<juce::Component> (&window)]
    {
        if (auto* w = dynamic_cast<ModalBaseWindow*> (safeWindow.getComponent()))
            w->clearModalComponent();
    });
}

void ModalBaseWindow::DarkBackdrop::componentMovedOrResized (bool, bool wasResized)
{
    if (! wasResized)
        return;

    setBounds (window.getLocalBounds());
    owner.centreModalComponent();
}

} // namespace orvo
