#pragma once

#include "ui/multipage/PageBase.h"
#include "ui/css/FlexboxViewport.h"

namespace orvo::multipage
{

/** Covers the whole dialog with a half-transparent background and shows one extra page, with
    OK and Cancel when asked. OK checks the page against its record's state object (or the
    global state) and closes on success; Cancel, Escape and a click on the background close it.
*/
class Dialog::ModalPopup  : public simple_css::FlexboxComponent
{
public:
    ModalPopup (Dialog& rootDialog, PageInfo::Ptr info, bool addButtons);
    ~ModalPopup() override;

    /** Makes the content page again from the record, its initialisation writing into the
        record's state object.
    */
    void showContent();

    /** OK: checks the page and closes on success. */
    void onOk();

    /** Closes without checking. */
    void dismiss();

    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;

    PageBase* getContentPage() const noexcept   { return contentPage.get(); }
    juce::TextButton& getOkButton() noexcept     { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    static constexpr int fadeOutMs = 100;

private:
    void close();

    Dialog& rootDialog;
    std::unique_ptr<PageBase> contentPage;
    PageInfo::Ptr info;
    juce::TextButton okButton { "OK" }, cancelButton { "Cancel" };
    simple_css::FlexboxComponent modalPopup { simple_css::Selector (".modal-popup") };
    simple_css::FlexboxComponent bottom { simple_css::Selector (".modal-bottom") };
    simple_css::FlexboxViewport content { simple_css::Selector (".modal-content") };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModalPopup)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalPopup)
};

} // namespace orvo::multipage
