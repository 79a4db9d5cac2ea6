/*
 * Fills, draws and filters one list of folders or presets and passes clicks and selection changes
 * to the browser. A new folder, search text or tag selection ends in refresh(), which has the
 * model's createItems() build full paths and hands them to setItems(). That call rebuilds the
 * files array, which painting, clicks and selection index by row, so files and the list box must
 * change together. The model holds the filters and a plain pointer back to its column, which
 * setModel() sets.
 */
#include "ui/controls/preset_browser/PresetBrowserColumn.h"

#include "engine/main_controller/presets/PresetBrowserFiles.h"
#include "engine/project/presets/UserPresetHelpers.h"
#include "ui/controls/preset_browser/PresetBrowser.h"

namespace orvo
{

PresetBrowserColumn::ColumnListModel::ColumnListModel (PresetBrowser* b, int index)
    : columnIndex (index),
      browser (b)
{
}

PresetBrowserColumn::ColumnListModel::~ColumnListModel() = default;

void PresetBrowserColumn::ColumnListModel::setActiveTags (const juce::StringArray& tags)
{
    activeTags.clearQuick();

    // An Identifier must not be made from an empty string, so empty tags are dropped; if no others
    // remain, tags filter nothing.
    for (const auto& t : tags)
        if (t.isNotEmpty())
            activeTags.add (juce::Identifier (t));
}

juce::Array<juce::var> PresetBrowserColumn::ColumnListModel::createItems (const juce::File& folder) const
{
    juce::Array<juce::var> result;

    if (folder == juce::File() || ! folder.isDirectory())
        return result;

    // Bank and category columns stop here, so search text, favourites and tags have no effect on
    // folders.
    if (columnIndex != presetLevel)
    {
        auto folders = folder.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no);
        // Names starting with a dot are tested separately, since on Windows the dot alone does not
        // make a folder hidden.
        folders.removeIf ([] (const juce::File& f) { return f.isHidden() || f.getFileName().startsWithChar ('.'); });
        folders.sort();

        for (const auto& f : folders)
            result.add (f.getFullPathName());

        return result;
    }

    auto presets = UserPresetHelpers::findPresetFiles (folder, true);
    PresetBrowserFiles::filterPresetFiles (browser != nullptr ? browser->getMainController() : nullptr, presets);

    for (const auto& f : presets)
    {
        // A plain substring test, not a pattern: "pad" keeps "Warm Pad 2", while "*" is taken
        // literally.
        if (wildcard.isNotEmpty() && ! f.getFileNameWithoutExtension().containsIgnoreCase (wildcard))
            continue;

        // Without a browser no preset counts as a favourite, so this filter then leaves the list
        // empty.
        if (favoritesOnly && (browser == nullptr || ! browser->isFavorite (f)))
            continue;

        if (! activeTags.isEmpty())
        {
            const auto tags = browser != nullptr ? browser->getTagList().getPresetTags (f) : PresetBrowserFiles::readPresetTags (f);
            // Tags narrow the list: with Bass and Warm active, a preset tagged Bass alone is
            // skipped.
            const auto hasAll = std::all_of (activeTags.begin(), activeTags.end(),
                                             [&] (const juce::Identifier& t) { return tags.contains (t.toString()); });

            if (! hasAll)
                continue;
        }

        result.add (f.getFullPathName());
    }

    return result;
}

bool PresetBrowserColumn::ColumnListModel::hitTest (PresetBrowser& b, juce::Point<int> positionInBrowser,
                                                     juce::Array<juce::var>& itemsFound, int& row)
{
    for (int level = 0; level < numLevels; ++level)
    {
        auto& c = b.getColumn (level);

        // Bounds are in the parent's coordinates, so this test relies on the columns being direct
        // children of the browser.
        if (! c.isVisible() || ! c.getBounds().contains (positionInBrowser))
            continue;

        itemsFound = c.getItems();
        const auto inList = c.getListBox().getLocalPoint (&b, positionInBrowser);
        row = c.getListBox().getRowContainingPosition (inList.x, inList.y);
        return true;
    }

    return false;
}

int PresetBrowserColumn::ColumnListModel::getNumRows()
{
    // The column is null until setModel() adopts the model; until then the list has no rows.
    return column != nullptr ? column->files.size() : 0;
}

void PresetBrowserColumn::ColumnListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (column == nullptr || ! juce::isPositiveAndBelow (row, column->files.size()))
        return;

    const auto& f = column->files.getReference (row);
    // A preset in a sub-folder shows its path below the shown folder, as in "Sub/Lead", so that
    // equal names in different sub-folders can be told apart. Windows separators are turned into
    // slashes.
    const auto nested = columnIndex == presetLevel && f.getParentDirectory() != column->shownFolder;
    const auto name = nested ? f.withFileExtension ({}).getRelativePathFrom (column->shownFolder).replaceCharacter ('\\', '/')
                             : f.getFileNameWithoutExtension();

    auto& m = column->getPresetBrowserLookAndFeel();
    m.drawPresetBrowserListItem (g, *column, columnIndex, row, name, { 0, 1, width, height - 2 }, selected, false, false);

    if (columnIndex == presetLevel && browser != nullptr && browser->getOptions().showFavoriteIcon)
    {
        const auto on = browser->isFavorite (f);
        auto star = m.createPresetBrowserIcons (on ? "favorite_on" : "favorite_off");
        const auto area = PresetBrowser::getFavoriteIconArea (height, browser->getOptions().favoriteIconOffset).toFloat();
        star.scaleToFit (area.getX(), area.getY(), area.getWidth(), area.getHeight(), true);
        g.setColour (on ? m.highlightColour : m.textColour.withAlpha (0.3f));
        g.fillPath (star);
    }
}

void PresetBrowserColumn::ColumnListModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (column == nullptr || browser == nullptr || ! juce::isPositiveAndBelow (row, column->files.size()))
        return;

    // Held as a copy, so it stays valid if a call into the browser leads back to setItems(), which
    // clears files.
    const auto f = column->files[row];

    // Folder columns need nothing here, as their selection reaches the browser through
    // selectedRowsChanged(). Presets are handled by click, so clicking the row already selected
    // still counts.
    if (columnIndex == presetLevel)
    {
        const auto& o = browser->getOptions();
        // Only the x position is compared, with 4 pixels of slack on both sides: a star spanning
        // 10 to 30 takes clicks from 6 up to, but not including, 34.
        const auto onStar = o.showFavoriteIcon
                         && PresetBrowser::getFavoriteIconArea (column->listBox.getRowHeight(), o.favoriteIconOffset)
                                .expanded (4).getHorizontalRange().contains (e.x);

        if (onStar)
        {
            // The list box selected the row before this call: a star marks a favourite, it
            // does not move the highlight off the loaded preset.
            browser->setFavorite (f, ! browser->isFavorite (f));
            browser->showLoadedPreset();
        }
        else
            browser->presetClicked (f);
    }
}

void PresetBrowserColumn::ColumnListModel::selectedRowsChanged (int lastRowSelected)
{
    juce::ignoreUnused (lastRowSelected);

    // Selection made from code, as in setSelectedFile(), arrives here too, not just the user's
    // clicks.
    if (browser != nullptr)
        browser->columnSelectionChanged (columnIndex);
}

//==============================================================================
PresetBrowserColumn::PresetBrowserColumn (PresetBrowser* b, int index)
    : PresetBrowserChildComponentBase (b),
      columnIndex (index)
{
    listBox.setRowHeight (PresetBrowser::rowHeight);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    listBox.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (listBox);

    setModel (new ColumnListModel (b, index), {});
}

PresetBrowserColumn::~PresetBrowserColumn()
{
    // The model is declared after the list box and so is destroyed first; detaching it keeps the
    // list box from holding a dead pointer.
    listBox.setModel (nullptr);
    masterReference.clear();
}

void PresetBrowserColumn::setModel (ColumnListModel* newModel, const juce::File& rootFolder)
{
    // The old model is kept alive until the list box has been given the new one. The column owns
    // newModel from here on.
    std::unique_ptr<ColumnListModel> previous (std::move (model));
    model.reset (newModel);

    if (model != nullptr)
    {
        // Set before the list box gets the model, because getNumRows() reports 0 without a column.
        model->column = this;
        model->setRootFolder (rootFolder);
    }

    listBox.setModel (model.get());
    previous.reset();
}

void PresetBrowserColumn::setItems (const juce::Array<juce::var>& newItems)
{
    // Read before files changes, because the list box remembers a row, not a file. If B is
    // selected in A, B, C and the new list is A, C, row 1 would now mean C; indexOf (B) gives -1
    // below and the selection is cleared instead.
    const auto selected = getSelectedFile();

    items = newItems;
    files.clearQuick();

    for (const auto& v : items)
        files.add (juce::File (v.toString()));

    // Must follow the refill, as it asks getNumRows() for the new size of files.
    listBox.updateContent();

    setSelectedFile (selected);

    resized();
    repaint();
}

void PresetBrowserColumn::showFolder (const juce::File& folder)
{
    shownFolder = folder;
    refresh();
}

void PresetBrowserColumn::refresh()
{
    setItems (model != nullptr ? model->createItems (shownFolder) : juce::Array<juce::var>());
}

juce::File PresetBrowserColumn::getSelectedFile() const
{
    const auto row = listBox.getSelectedRow();
    return juce::isPositiveAndBelow (row, files.size()) ? files[row] : juce::File();
}

void PresetBrowserColumn::setSelectedFile (const juce::File& f)
{
    const auto row = files.indexOf (f);

    // Also covers an unlisted file with nothing selected, where both sides are -1.
    if (row == listBox.getSelectedRow())
        return;

    // The arguments scroll the row into view and drop any other selection.
    if (row >= 0)
        listBox.selectRow (row, false, true);
    else
        listBox.deselectAllRows();
}

void PresetBrowserColumn::setEmptyText (const juce::String& text)
{
    if (emptyText != text)
    {
        emptyText = text;
        repaint();
    }
}

void PresetBrowserColumn::labelTextChanged (juce::Label* label)
{
    if (label == nullptr || model == nullptr)
        return;

    // Passing true reads the text still being typed in the open editor, so the list can follow
    // each keystroke.
    model->setWildcard (label->getText (true));
    refresh();
}

void PresetBrowserColumn::tagSelectionChanged (const juce::StringArray& newSelection)
{
    if (model == nullptr)
        return;

    model->setActiveTags (newSelection);
    refresh();
}

void PresetBrowserColumn::paint (juce::Graphics& g)
{
    getPresetBrowserLookAndFeel().drawPresetBrowserColumnBackground (g, *this, getWidth(), getHeight(), getListArea(),
                                                                     files.isEmpty() ? emptyText : juce::String());
}

void PresetBrowserColumn::resized()
{
    // Leaves a 2 pixel edge: a column 100 wide gets a list 96 wide.
    listBox.setBounds (getLocalBounds().reduced (2));
}

} // namespace orvo
