/*
 * Turns the component's messages into a live dialog over a dark fill. A show message deletes the
 * current dialog, builds a new one from the component's description under the script lock, hooks
 * up its finish callback, then applies style, colours and bounds. The parent is held weakly, so
 * each use tests it first, and both a finished dialog and a click on the backdrop end in the
 * parent's cancel.
 */
#include "scripting/components/ScriptMultipageDialogBackdrop.h"
#include "scripting/components/ScriptComponentHelpers.h"
#include "engine/foundation/threading/ExitAwareMessageManagerLock.h"
#include "engine/main_controller/threading/LockHelpers.h"

#include "ui/multipage/Dialog.h"

namespace orvo::ScriptingApi
{

using MpBackdrop = Content::ScriptMultipageDialog::Backdrop;

MpBackdrop::Backdrop (ScriptMultipageDialog& p)
    : parent (&p)
{
    setInterceptsMouseClicks (true, true);
    p.backdropBroadcaster.addListener (*this, onMessage, false);
}

MpBackdrop::~Backdrop()
{
    if (auto* p = parent.get())
        p->backdropBroadcaster.removeListener (this);

    // Deleted here by hand, as the member's own destruction would go without the message lock that
    // clearDialog takes.
    clearDialog();
    masterReference.clear();
}

void MpBackdrop::onMessage (Backdrop& b, MessageType m)
{
    switch (m)
    {
        case MessageType::Show:
            b.showDialog ({});
            break;

        case MessageType::Hide:
            b.clearDialog();
            break;

        case MessageType::Refresh:
            b.refreshColours();

            if (b.dialog != nullptr)
                b.dialog->refreshCurrentPage();

            break;
    }
}

void MpBackdrop::showDialog (const juce::String& styleText)
{
    // Comes before the parent test, so a backdrop whose component has gone ends up empty.
    clearDialog();

    auto* p = parent.get();

    if (p == nullptr)
        return;

    {
        // the dialog reads the pages' element objects as it is built, which the script thread
        // writes under its lock
        const LockHelpers::ScopedTypeLock sl (getMainControllerOf (*p), LockHelpers::ScriptLock);
        const auto data = p->createDialogData (styleText);
        dialog = std::make_unique<multipage::Dialog> (data, p->getOrCreateState(), true);
        p->dialogBuilt();
    }

    addAndMakeVisible (dialog.get());

    juce::WeakReference<Backdrop> safeThis (this);

    dialog->setFinishCallback ([safeThis]
    {
        if (auto* b = safeThis.get())
            b->onDialogFinished();
    });

    dialog->loadStyleFromPositionInfo();
    refreshColours();
    dialog->refreshCurrentPage();

    closeOnClick = ! (bool) p->getScriptObjectProperty (ConfirmClose);
    setVisible (true);
    resized();
}

juce::Colour MpBackdrop::readColour (const juce::var& value)
{
    // A signed value keeps its bits on the way to 32 unsigned ones: -16777216 becomes 0xFF000000,
    // opaque black.
    if (value.isInt() || value.isInt64())
        return juce::Colour ((juce::uint32) (juce::int64) value);

    if (value.isString())
    {
        const auto text = value.toString().trim();

        if (text.startsWithIgnoreCase ("0x"))
            return juce::Colour ((juce::uint32) text.substring (2).getHexValue64());

        // Read as 64 bits because opaque colours exceed a signed 32-bit integer: "4278190080"
        // gives 0xFF000000.
        return juce::Colour ((juce::uint32) text.getLargeIntValue());
    }

    return {};
}

void MpBackdrop::refreshColours()
{
    if (auto* p = parent.get())
        backgroundColour = readColour (p->getScriptObjectProperty (Properties::bgColour));

    if (dialog != nullptr)
    {
        // Style sheets reach the colour as var(--bgColour).
        auto style = dialog->getStyleData();
        style.bgColour = backgroundColour;
        dialog->setStyleData (style);
    }

    repaint();
}

void MpBackdrop::clearDialog()
{
    if (dialog == nullptr)
        return;

    // Pages may run jobs that lock the message thread while they look at their components.
    const ExitAwareMessageManagerLock mml;
    dialog.reset();
}

void MpBackdrop::onDialogFinished()
{
    if (auto* p = parent.get())
    {
        // The dialog has told the script how it ended; the state's clean-up on hiding must not
        // report a second, contradicting end. The next show binds the function again.
        p->getOrCreateState().bindCallback ("onFinish", {});
        p->cancel();
    }
}

void MpBackdrop::paint (juce::Graphics& g)
{
    // The component's colour goes over the dark fill, so a transparent one leaves just the 90
    // percent black.
    g.fillAll (juce::Colours::black.withAlpha (0.9f));
    g.fillAll (backgroundColour);
}

void MpBackdrop::mouseDown (const juce::MouseEvent& e)
{
    juce::ignoreUnused (e);

    if (closeOnClick)
        if (auto* p = parent.get())
            p->cancel();
}

void MpBackdrop::resized()
{
    // Bounds may arrive before a dialog exists, which is why showDialog calls this itself once it
    // has built one.
    if (dialog == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto& info = dialog->getPositionInfo();
    // A 600 by 400 dialog in a 1000 by 600 backdrop lands at x 200, y 100.
    dialog->setBounds (getLocalBounds().withSizeKeepingCentre (info.width, info.height));
}

} // namespace orvo::ScriptingApi
