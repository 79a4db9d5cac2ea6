#pragma once

#include "ui/controls/preset_browser/PresetBrowserChildComponentBase.h"

namespace orvo
{

/** The preset browser's search field: the search icon on the left and an editable label for
    the text. A label rather than a text editor, because every live juce::TextEditor registers
    a global mouse listener that makes the desktop poll the mouse ten times a second even at
    rest; the label makes its editor only while the user types.
*/
class PresetBrowserSearchBar  : public juce::Component,
                                public PresetBrowserChildComponentBase,
                                private juce::Label::Listener
{
public:
    explicit PresetBrowserSearchBar (PresetBrowser* browser);
    ~PresetBrowserSearchBar() override;

    /** The label that holds the search text. */
    BetterLabel& getEditor() noexcept            { return editor; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The width the icon keeps free at the left. */
    static constexpr int iconWidth = 24;

    static constexpr const char* placeholderText = "Search presets";

private:
    // The placeholder shows only while the label is empty and not edited.
    void labelTextChanged (juce::Label*) override                       { repaint(); }
    void editorShown (juce::Label*, juce::TextEditor& ed) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override        { repaint(); }

    BetterLabel editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserSearchBar)
};

} // namespace orvo
