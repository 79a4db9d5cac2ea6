#include "ui/multipage/ModalPopup.h"

#include "ui/css/ComponentStyleProperties.h"

namespace orvo::multipage
{

namespace
{
    using simple_css::ComponentStyleProperties;
}

Dialog::ModalPopup::ModalPopup (Dialog& dialog, PageInfo::Ptr record, bool addButtons)
    : simple_css::FlexboxComponent (simple_css::Selector (".modal-bg")),
      rootDialog (dialog),
      info (record)
{
    setWantsKeyboardFocus (true);

    getProperties().set ("inline-style", "position: absolute; background: rgba(128,128,128, 0.8);");
    ComponentStyleProperties::setInlineStyle (modalPopup, "background: #161616;display:flex;width: 100%;flex-direction: column;margin: 120px 90px;padding: 20px;");
    content.setInlineStyle ("display: flex;flex-direction: row;width: 100%;flex-grow: 1;");
    ComponentStyleProperties::setInlineStyle (bottom, "width: 100%;height: auto;");

    okButton.setVisible (addButtons);
    cancelButton.setVisible (addButtons);

    addFlexItem (modalPopup);
    modalPopup.addFlexItem (content);
    modalPopup.addMouseListener (this, false);

    if (addButtons)
    {
        ComponentStyleProperties::writeSelectorsToProperties (okButton, { ".modal-button", "#modal-ok" });
        ComponentStyleProperties::writeSelectorsToProperties (cancelButton, { ".modal-button", "#modal-cancel" });
        modalPopup.addFlexItem (bottom);
        bottom.addFlexItem (okButton);
        bottom.addSpacer();
        bottom.addFlexItem (cancelButton);
    }

    okButton.onClick = [this] { onOk(); };
    cancelButton.onClick = [this] { dismiss(); };
}

Dialog::ModalPopup::~ModalPopup()
{
    modalPopup.removeMouseListener (this);
    contentPage.reset();
    masterReference.clear();
}

void Dialog::ModalPopup::showContent()
{
    contentPage.reset();

    if (info == nullptr)
        return;

    contentPage = info->create (rootDialog, rootDialog.getWidth());

    if (contentPage == nullptr)
        return;

    content.getContent().addFlexItem (*contentPage);

    // The page's initialisation reads and writes the record's state object in place of the
    // global state.
    if (auto* s = rootDialog.getState(); s != nullptr && info->stateObject.isObject())
    {
        const auto previous = s->getGlobalState();
        s->setGlobalState (info->stateObject);
        contentPage->postInit();
        s->setGlobalState (previous);
    }
    else
    {
        contentPage->postInit();
    }
}

void Dialog::ModalPopup::onOk()
{
    if (contentPage == nullptr)
        return;

    auto value = info != nullptr ? info->stateObject : juce::var();

    if (! value.isObject())
        if (auto* s = rootDialog.getState())
            value = s->getGlobalState();

    const auto result = contentPage->check (value);

    if (result.failed())
    {
        if (auto* error = rootDialog.getCurrentErrorElement())
            error->showFailureInModalHelp (result.getErrorMessage());

        return;
    }

    rootDialog.setCurrentErrorElement (nullptr);
    close();
}

void Dialog::ModalPopup::dismiss()
{
    rootDialog.setCurrentErrorElement (nullptr);
    close();
}

void Dialog::ModalPopup::close()
{
    juce::Desktop::getInstance().getAnimator().fadeOut (this, fadeOutMs);

    // Deleted later: this may run from one of the popup's own buttons.
    juce::WeakReference<Dialog> safeDialog (&rootDialog);
    juce::WeakReference<ModalPopup> safeThis (this);

    juce::MessageManager::callAsync ([safeDialog, safeThis]
    {
        if (auto* d = safeDialog.get())
            if (safeThis.get() != nullptr && d->popup.get() == safeThis.get())
                d->popup.reset();
    });
}

bool Dialog::ModalPopup::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
    {
        juce::Component::SafePointer<juce::TextButton> ok (&okButton);
        juce::MessageManager::callAsync ([ok] { if (auto* b = ok.getComponent()) b->triggerClick(); });
        return true;
    }

    if (key == juce::KeyPress::escapeKey)
    {
        dismiss();
        return true;
    }

    return false;
}

void Dialog::ModalPopup::mouseDown (const juce::MouseEvent& e)
{
    // The background, or the box's own surface, not its children.
    if (e.eventComponent == this || e.eventComponent == &modalPopup)
        dismiss();
}

//==============================================================================
void Dialog::showModalPopup (bool addButtons, PageInfo::Ptr info)
{
    popup.reset();
    popup = std::make_unique<ModalPopup> (*this, info, addButtons);
    popup->setVisible (true);
    getBody().addFlexItem (*popup);
    popup->showContent();
    getBody().setCSS (css);
    popup->setBounds (getLocalBounds());
}

} // namespace orvo::multipage
