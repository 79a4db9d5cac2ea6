#pragma once

#include "scripting/components/ScriptMultipageDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvo
{

namespace multipage { class Dialog; }

namespace ScriptingApi
{

/** Shows a script's multipage dialog over the interface: a dark area of the component's size
    with the dialog centred in it. It follows the component's messages (show builds a new dialog
    from the script's description, hide deletes it, refresh shows the current page again) and
    hands the dialog's finish and a click beside the dialog back to the component as a cancel.
    Message thread only.
*/
class Content::ScriptMultipageDialog::Backdrop  : public juce::Component
{
public:
    explicit Backdrop (ScriptMultipageDialog& parent);
    ~Backdrop() override;

    /** Builds a new dialog from the component's description and shows its current page. */
    void showDialog (const juce::String& styleText);

    /** Deletes the dialog (when there is one). */
    void clearDialog();

    multipage::Dialog* getDialog() const noexcept      { return dialog.get(); }
    bool closesOnClick() const noexcept                 { return closeOnClick; }

    /** The colour of the component's "bgColour" as the last show or refresh read it. */
    juce::Colour getBackgroundColour() const noexcept   { return backgroundColour; }

    /** Reads a colour property: an integer is ARGB, a text starting with "0x" hexadecimal,
        another text decimal; anything else (a float or a bool too) gives transparent black.
    */
    static juce::Colour readColour (const juce::var& value);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;

private:
    static void onMessage (Backdrop& b, MessageType m);
    void onDialogFinished();
    void refreshColours();

    bool closeOnClick = false;
    juce::Colour backgroundColour;
    juce::WeakReference<ScriptMultipageDialog> parent;
    std::unique_ptr<multipage::Dialog> dialog;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Backdrop)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Backdrop)
};

} // namespace ScriptingApi
} // namespace orvo
