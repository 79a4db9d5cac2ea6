/*
 * Links a part of the preset browser to its browser through a weak reference, with fallback
 * drawing methods for when that reference reads null, and lets a label pass keystrokes on to its
 * listeners.
 */
#include "ui/controls/preset_browser/PresetBrowserChildComponentBase.h"

#include "ui/controls/preset_browser/PresetBrowser.h"

namespace orvo
{

PresetBrowserChildComponentBase::PresetBrowserChildComponentBase (PresetBrowser* browser)
    : presetBrowser (browser)
{
}

PresetBrowserChildComponentBase::~PresetBrowserChildComponentBase()
{
    // Cleared here so that weak references to this part read null before its members go.
    masterReference.clear();
}

PresetBrowser* PresetBrowserChildComponentBase::getPresetBrowser() const noexcept
{
    return presetBrowser.get();
}

PresetBrowserLookAndFeelMethods& PresetBrowserChildComponentBase::getPresetBrowserLookAndFeel()
{
    if (auto* b = getPresetBrowser())
        return b->getMethods();

    return fallbackMethods;
}

//==============================================================================
NiceLabel::NiceLabel (PresetBrowser* browser, bool shouldRefreshWithEachKey)
    : juce::Label ({}, {}),
      PresetBrowserChildComponentBase (browser),
      refreshWithEachKey (shouldRefreshWithEachKey)
{
}

void NiceLabel::textEditorTextChanged (juce::TextEditor& ed)
{
    // The base class call can lead to this label being deleted, so the checker is asked before any
    // member is read.
    juce::Component::BailOutChecker checker (this);
    juce::Label::textEditorTextChanged (ed);

    // The base may have ended the edit (focus gone); only a live editor has news.
    if (! checker.shouldBailOut() && refreshWithEachKey && getCurrentTextEditor() == &ed)
        callChangeListeners();
}

} // namespace orvo
