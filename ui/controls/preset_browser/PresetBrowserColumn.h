#pragma once

#include "ui/controls/preset_browser/PresetBrowserChildComponentBase.h"
#include "ui/controls/preset_browser/TagList.h"

namespace orvo
{

/** One column of the preset browser: the banks (the folders of the user-preset root), the
    categories (the folders of a bank) or the presets. Its list model decides which entries it
    shows; the preset column also follows the search text and the selected tags.

    The column's items are the shown entries' full paths, one juce::var each.
*/
class PresetBrowserColumn  : public juce::Component,
                             public juce::Label::Listener,
                             public TagList::Listener,
                             public PresetBrowserChildComponentBase
{
public:
    /** The folder levels the columns show, left to right. */
    enum Level
    {
        bankLevel = 0,
        categoryLevel,
        presetLevel,
        numLevels
    };

    /** Lists and draws the column's entries, and tells the browser of clicks. */
    class ColumnListModel  : public juce::ListBoxModel
    {
    public:
        ColumnListModel (PresetBrowser* browser, int columnIndex);
        ~ColumnListModel() override;

        int getColumnIndex() const noexcept                  { return columnIndex; }

        void setRootFolder (const juce::File& newRoot)      { root = newRoot; }
        juce::File getRootFolder() const                     { return root; }

        /** Presets whose name holds this text (any case); every preset when empty. */
        void setWildcard (const juce::String& text)          { wildcard = text.trim(); }
        const juce::String& getWildcard() const noexcept     { return wildcard; }

        /** Presets that carry every one of these tags. */
        void setActiveTags (const juce::StringArray& tags);
        const juce::Array<juce::Identifier>& getActiveTags() const noexcept   { return activeTags; }

        /** Only favourite presets. */
        void setShowFavoritesOnly (bool shouldShowOnlyFavorites)   { favoritesOnly = shouldShowOnlyFavorites; }
        bool isShowingFavoritesOnly() const noexcept         { return favoritesOnly; }

        /** The entries of the folder this column shows: its sub-folders, or for the preset
            column the presets below it that pass the filters.
        */
        juce::Array<juce::var> createItems (const juce::File& folder) const;

        /** The visible column of the browser at a position in the browser: true with that
            column's items and the row there (-1 between rows), false when no column is there.
        */
        static bool hitTest (PresetBrowser& browser, juce::Point<int> positionInBrowser,
                             juce::Array<juce::var>& items, int& row);

        //==============================================================================
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void selectedRowsChanged (int lastRowSelected) override;

    private:
        friend class PresetBrowserColumn;

        PresetBrowserColumn* column = nullptr;
        const int columnIndex;
        juce::File root;
        juce::String wildcard;
        juce::Array<juce::Identifier> activeTags;
        bool favoritesOnly = false;
        juce::WeakReference<PresetBrowser> browser;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColumnListModel)
    };

    PresetBrowserColumn (PresetBrowser* browser, int columnIndex);
    ~PresetBrowserColumn() override;

    int getColumnIndex() const noexcept                      { return columnIndex; }

    /** Gives the list box the new model, stores the root folder in it and deletes the old one. */
    void setModel (ColumnListModel* newModel, const juce::File& rootFolder);
    ColumnListModel& getModel() noexcept                     { return *model; }

    /** Replaces the shown entries (full paths); the selected entry stays selected when it is
        still there. Lays the column out again.
    */
    void setItems (const juce::Array<juce::var>& newItems);
    const juce::Array<juce::var>& getItems() const noexcept  { return items; }

    /** The shown entries as files. */
    const juce::Array<juce::File>& getFiles() const noexcept { return files; }

    /** Lists the entries of the folder again (a null folder shows none). */
    void showFolder (const juce::File& folder);
    juce::File getShownFolder() const                        { return shownFolder; }

    juce::File getSelectedFile() const;

    /** Selects the entry (none for a file it does not show); the browser hears of a change. */
    void setSelectedFile (const juce::File& f);

    /** The text the column shows while it has no entries. */
    void setEmptyText (const juce::String& text);

    juce::ListBox& getListBox() noexcept                     { return listBox; }
    juce::Rectangle<int> getListArea() const                 { return listBox.getBounds(); }

    //==============================================================================
    void labelTextChanged (juce::Label* label) override;
    void tagSelectionChanged (const juce::StringArray& newSelection) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    friend class juce::WeakReference<PresetBrowserColumn>;
    juce::WeakReference<PresetBrowserColumn>::Master masterReference;

    void refresh();

    const int columnIndex;
    juce::ListBox listBox;
    std::unique_ptr<ColumnListModel> model;
    juce::Array<juce::var> items;
    juce::Array<juce::File> files;
    juce::File shownFolder;
    juce::String emptyText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserColumn)
};

} // namespace orvo
