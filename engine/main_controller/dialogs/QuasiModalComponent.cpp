#include "engine/main_controller/dialogs/QuasiModalComponent.h"

#include "engine/main_controller/dialogs/ModalBaseWindow.h"

namespace orvo
{

juce::Component* QuasiModalComponent::asComponent() noexcept
{
    auto* c = dynamic_cast<juce::Component*> (this);

    // Every quasi-modal component is also a juce::Component.
    jassert (c != nullptr);
    return c;
}

void QuasiModalComponent::setModalBaseWindowComponent (juce::Component* parent, int fadeInTimeMs)
{
    for (auto* p = parent; p != nullptr; p = p->getParentComponent())
    {
        if (auto* window = dynamic_cast<ModalBaseWindow*> (p))
        {
            auto* c = asComponent();
            c->setWantsKeyboardFocus (true);
            window->setModalComponent (c, fadeInTimeMs);
            isQuasiModal = true;
            c->grabKeyboardFocus();
            return;
        }
    }
}

void QuasiModalComponent::showOnDesktop()
{
    isQuasiModal = false;

    auto* c = asComponent();
    c->setVisible (true);
    c->setOpaque (true);
    c->addToDesktop (juce::ComponentPeer::windowHasCloseButton, nullptr);
}

void QuasiModalComponent::destroy()
{
    auto* c = asComponent();

    if (isQuasiModal)
    {
        if (auto* window = c->findParentComponentOfClass<ModalBaseWindow>())
            window->clearModalComponent();

        return;
    }

    c->removeFromDesktop();
    delete this;
}

} // namespace orvo
