#pragma once

#include "ui/controls/preset_browser/PresetBrowserChildComponentBase.h"

namespace orvo
{

/** The preset browser's expansion column, left of the folder columns while the browser's
    showExpansionsAsColumn option is on: one row per installed expansion, by name, the current
    expansion selected. A click tells the browser, which then shows that expansion's user
    presets in its other columns (a click on the selected row shows the project's own again).
*/
class PresetBrowserExpansionColumn  : public juce::Component,
                                      public juce::ListBoxModel,
                                      public PresetBrowserChildComponentBase
{
public:
    /** The column index the drawing methods are given for its rows. */
    static constexpr int columnIndex = -1;

    static constexpr const char* emptyText = "No expansions";

    explicit PresetBrowserExpansionColumn (PresetBrowser* browser);
    ~PresetBrowserExpansionColumn() override;

    /** Shows these expansion names and selects the one given (none for a name not listed). */
    void setExpansions (const juce::StringArray& names, const juce::String& selectedName);

    const juce::StringArray& getExpansionNames() const noexcept     { return names; }

    /** The selected expansion's name, or empty. */
    juce::String getSelectedName() const;

    juce::ListBox& getListBox() noexcept                            { return listBox; }

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::ListBox listBox;
    juce::StringArray names;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserExpansionColumn)
};

} // namespace orvo
