#pragma once

#include "ui/data_editors/PresetBrowserLookAndFeelMethods.h"

namespace orvo
{

class PresetBrowser;

/** The base of the preset browser's parts (columns, tag list, search bar, labels): it keeps
    a weak reference to the browser the part belongs to, so that a part outliving its browser
    reads null instead of a dangling pointer, and gives the part the browser's drawing methods.
*/
class PresetBrowserChildComponentBase
{
public:
    explicit PresetBrowserChildComponentBase (PresetBrowser* browser);
    virtual ~PresetBrowserChildComponentBase();

    /** The browser, or null once it is gone (or when the part was made without one). */
    PresetBrowser* getPresetBrowser() const noexcept;

    /** The browser's drawing methods; a default set when there is no browser. */
    PresetBrowserLookAndFeelMethods& getPresetBrowserLookAndFeel();

private:
    friend class juce::WeakReference<PresetBrowserChildComponentBase>;
    juce::WeakReference<PresetBrowserChildComponentBase>::Master masterReference;

    juce::WeakReference<PresetBrowser> presetBrowser;
    PresetBrowserLookAndFeelMethods fallbackMethods;
};

//==============================================================================
/** A label of the preset browser: empty name and text, and a weak reference to its browser.
    With refreshWithEachKey set it tells its listeners of every keystroke while it is edited
    (read the typed text with getText (true)), not only of the finished edit.
*/
class NiceLabel  : public juce::Label,
                   public PresetBrowserChildComponentBase
{
public:
    NiceLabel (PresetBrowser* browser, bool shouldRefreshWithEachKey = false);

    bool refreshWithEachKey = false;

protected:
    void textEditorTextChanged (juce::TextEditor& ed) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NiceLabel)
};

/** The browser's editable labels (the search text): a NiceLabel that reports each keystroke. */
class BetterLabel  : public NiceLabel
{
public:
    explicit BetterLabel (PresetBrowser* browser)  : NiceLabel (browser, true) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BetterLabel)
};

} // namespace orvo
