#pragma once

#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "ui/controls/preset_browser/DefaultPresetBrowserLookAndFeel.h"
#include "ui/controls/preset_browser/PresetBrowserColumn.h"
#include "ui/controls/preset_browser/PresetBrowserExpansionColumn.h"
#include "ui/controls/preset_browser/PresetBrowserSearchBar.h"
#include "ui/controls/preset_browser/TagList.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The user-preset browser: lists the ".preset" files of the "User Presets" folder in up to
    three columns (banks, categories and presets: the folder levels below the root), loads the
    one the user clicks and saves, adds, renames and deletes presets there. The preset column
    shows every preset below the deepest selected folder (below the root when none is
    selected), filtered by the search text, the selected tags and the favourites switch.

    Saving and loading go through the engine's user-preset helpers and handler, so a saved
    preset holds the instrument's whole user-facing state. A failed or refused operation never
    removes a preset: names that would leave the folder, overwrite another preset by a rename
    or name a folder are refused before anything is touched, and only single preset files
    below the root folder are ever deleted. The preset browser panel of the floating tiles
    hosts it and configures it through setOptions().

    With the showExpansionsAsColumn option an expansion column left of the folder columns
    lists the installed expansions; choosing one makes it the current expansion and the
    browser works in that expansion's user-preset folder instead (choosing it again goes back
    to the root folder). While the column is shown the browser follows the current expansion,
    however it is set.
*/
class PresetBrowser  : public juce::Component,
                       public MainController::UserPresetHandler::Listener,
                       public ExpansionHandler::Listener
{
public:
    /** Told of what the browser does. */
    class Listener
    {
    public:
        virtual ~Listener()     { masterReference.clear(); }

        /** The browser loaded this preset, or the handler reported it loaded. */
        virtual void presetChanged (const juce::File& newPreset)  { juce::ignoreUnused (newPreset); }

        /** The browser listed its folder again. */
        virtual void presetListUpdated() {}

    private:
        friend class juce::WeakReference<Listener>;
        juce::WeakReference<Listener>::Master masterReference;
    };

    /** The layout and visibility options; the panel fills them from its properties. */
    struct Options
    {
        juce::Colour highlightColour { 0xff90ffb1 };
        juce::Colour backgroundColour2;
        juce::Colour backgroundColour { 0xf7000000 };
        juce::Colour textColour { juce::Colours::white };
        juce::Font font;
        int numColumns = 3;
        juce::Array<juce::var> columnWidthRatios;
        bool showNotes = true;
        bool showEditButtons = true;
        bool showAddButton = true;
        bool showRenameButton = true;
        bool showDeleteButton = true;
        bool showSearchBar = true;
        bool buttonsInsideBorder = false;
        int editButtonOffset = 10;
        int favoriteIconOffset = 0;
        juce::Array<juce::var> listAreaOffset;
        juce::Array<juce::var> columnRowPadding;
        juce::Array<juce::var> searchBarBounds;
        juce::Array<juce::var> favoriteButtonBounds;
        juce::Array<juce::var> moreButtonBounds;
        juce::Array<juce::var> saveButtonBounds;
        bool showSaveButton = true;
        bool showFolderButton = true;
        bool showFavoriteIcon = true;
        bool fullPathFavorites = false;
        bool showExpansionsAsColumn = false;
    };

    static constexpr int buttonHeight = 28;
    static constexpr int searchBarHeight = 30;
    static constexpr int noteHeight = 30;
    static constexpr int rowHeight = 30;
    static constexpr int maxColumns = 3;
    static constexpr int favoriteButtonWidth = 100;
    static constexpr int maxFavoriteIconOffset = 1 << 20;
    static constexpr int maxCustomBoundsExtent = 1 << 20;

    static constexpr const char* renameRefusedText = "A preset with this name exists already";
    static constexpr const char* invalidNameText = "Invalid preset name";

    /** The longest preset name, in characters: what a legal file name keeps. */
    static constexpr int maxNameLength = 128;
    static constexpr const char* nameTooLongText = "The preset name is too long: a preset name has at most 128 characters";

    /** Why a preset named while the browser moved to another folder was not saved. */
    static constexpr const char* folderChangedText = "The preset folder changed while the name was entered, so the preset was not saved";

    static constexpr const char* searchPlaceholder = PresetBrowserSearchBar::placeholderText;

    /** Without a controller it lists and edits files but cannot save or load. */
    PresetBrowser (MainController* mc, int width = 810, int height = 500);
    ~PresetBrowser() override;

    //==============================================================================
    /** Applies every option: colours and font to the look-and-feel, the column count limited
        to 1..3, the lists and flags; the browser is opaque when the background is; then lays
        the browser out again.
    */
    void setOptions (const Options& newOptions);
    const Options& getOptions() const noexcept               { return options; }

    /** The folder the browser works in: the file handler's "User Presets" folder unless set,
        or the user-preset folder of the expansion chosen in the expansion column.
    */
    juce::File getRootFolder() const                         { return rootFolder; }

    /** Sets the folder the browser works in while no expansion is chosen. */
    void setRootFolder (const juce::File& newRoot);

    /** The presets the preset column shows. */
    const juce::Array<juce::File>& getShownPresets() const noexcept;

    /** Lists the root folder again, keeping the selections that still exist; the preset
        column highlights the loaded preset when it shows it.
    */
    void rebuildList();

    /** Highlights the loaded preset in the preset column when the column shows it. */
    void showLoadedPreset();

    /** The column of a level (PresetBrowserColumn::Level); hidden when the column count
        leaves it out (the banks with two columns, both folder levels with one).
    */
    PresetBrowserColumn& getColumn (int level)               { return *columns[juce::jlimit (0, 2, level)]; }

    /** A folder column's selection changed: the columns right of it show the new folder;
        a preset selection shows the preset's note and tags.
    */
    void columnSelectionChanged (int level);

    /** A preset row was clicked: loads the preset. A failure shows its window from the message
        loop, after the click has returned.
    */
    void presetClicked (const juce::File& preset);

    /** The folder new presets go to: the deepest selected folder, else the root. */
    juce::File getCurrentFolder() const;

    //==============================================================================
    /** The expansion column; shown with the showExpansionsAsColumn option. */
    PresetBrowserExpansionColumn& getExpansionColumn() noexcept  { return expansionColumn; }

    /** A row of the expansion column was clicked: that expansion becomes the current one and
        the browser shows its user presets; the current one's row clears the choice.
    */
    void expansionClicked (const juce::String& expansionName);

    //==============================================================================
    /** Favourites, kept below the root folder (by name, or by path with fullPathFavorites). */
    bool isFavorite (const juce::File& preset) const;
    juce::Result setFavorite (const juce::File& preset, bool shouldBeFavorite);

    /** Shows only the favourites in the preset column. */
    void setShowFavoritesOnly (bool shouldShowOnlyFavorites);

    /** Where a preset row draws its favourite star (and takes clicks on it). */
    static juce::Rectangle<int> getFavoriteIconArea (int rowHeight, int favoriteIconOffset);

    //==============================================================================
    /** Adds a listener once (held weakly); removeListener() takes it out again. */
    void addListener (Listener* l);
    void removeListener (Listener* l);

    //==============================================================================
    /** Saves the instrument's state as name + ".preset" in the current folder (the deepest
        selected folder, else the root; replacing a preset of that name). A name that is empty
        or holds a path is refused.
    */
    juce::Result savePreset (const juce::String& name);

    /** Loads a preset file below the root folder; a file that is no preset (or is damaged)
        fails with the user-preset handler's reason, and nothing is loaded.
    */
    juce::Result loadPreset (const juce::File& presetFile);

    /** Gives a preset a new name in its folder; refused when the name is invalid or another
        preset has it already (nothing is changed then). A favourite stays one under its new name.
    */
    juce::Result renamePreset (const juce::File& presetFile, const juce::String& newName);

    /** Deletes one preset file below the root folder; anything else is refused. It is no
        favourite any more: a later preset of its name starts without a star.
    */
    juce::Result deletePreset (const juce::File& presetFile);

    //==============================================================================
    /** The entries of the "More" menu, which move presets as collections (".vpa" files or the
        clipboard), in menu order.
    */
    enum CollectionAction
    {
        exportToFile = 1,
        importFromFile,
        exportToClipboard,
        importFromClipboard,
        showPresetFolder
    };

    /** The menu text of an action for the current scope: "presets in " + the selected
        category's name or, without one, "all presets" ("Show Preset Folder" for that entry).
    */
    juce::String getCollectionActionText (CollectionAction action) const;

    /** The "More" menu. On the desktop: "Show Preset Folder", then the clipboard and the
        collection-file entries; on other devices only the clipboard entries, and only with a
        category selected (else one disabled hint).
    */
    juce::PopupMenu createMoreMenu() const;

    static constexpr const char* selectCategoryText = "You have to select a category for import / export";

    /** The folder the collection actions work on: the folder selected in the category column
        (when it is shown), else the selected preset's folder when that is below the root, else
        none (the whole root).
    */
    juce::File getSelectedCategory() const;

    /** Runs a collection action on the current scope and lists the folder again. */
    void runCollectionAction (CollectionAction action);

    /** The browser a component sits in, or null. */
    static PresetBrowser* findPresetBrowserFromChild (const juce::Component* c);

    MainController* getMainController() const noexcept       { return mainController; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    /** The drawing methods: the installed look-and-feel's when it has them, else the default. */
    PresetBrowserLookAndFeelMethods& getMethods();

    juce::TextButton& getSaveButton() noexcept               { return saveButton; }
    juce::TextButton& getAddButton() noexcept                { return addButton; }
    juce::TextButton& getRenameButton() noexcept             { return renameButton; }
    juce::TextButton& getDeleteButton() noexcept             { return deleteButton; }
    juce::TextButton& getMoreButton() noexcept               { return moreButton; }
    juce::TextButton& getFavoriteButton() noexcept           { return favoriteButton; }
    PresetBrowserSearchBar& getSearchBar() noexcept          { return searchBar; }
    TagList& getTagList() noexcept                           { return tagList; }

    /** The preset column's list. */
    juce::ListBox& getList() noexcept                        { return columns[PresetBrowserColumn::presetLevel]->getListBox(); }
    juce::Label& getNoteLabel() noexcept                     { return noteLabel; }

    //==============================================================================
    void onPresetLoaded (const juce::File& newPreset) override;
    void onPresetListChanged() override;

    /** Any thread: the column and the folder follow on the message thread. */
    void expansionLoaded (Expansion* currentExpansion) override;
    void expansionCreated (Expansion* newExpansion) override;

private:
    /** A valid preset name: not empty, without folder separators, parent references or control
        codes, and not starting with a dot (the list hides such files). */
    static bool isValidName (const juce::String& name);

    /** Ok for a name isValidName() takes; otherwise why the name is refused. */
    static juce::Result checkName (const juce::String& name);

    /** After a rename (to newFile) or a delete (no newFile): the favourite's key follows the
        preset; the old key stays while another preset still has it (favourites by name).
    */
    void moveFavorite (const juce::File& oldFile, const juce::File& newFile);

    /** A preset file strictly below the root folder. */
    bool isBelowRoot (const juce::File& f) const;

    juce::File getSelectedPreset() const;

    /** The first level a column shows for the current column count. */
    int getFirstVisibleLevel() const noexcept    { return PresetBrowserColumn::numLevels - options.numColumns; }

    /** Shows the folder of each column from the given level on. */
    void updateColumnsFrom (int level);

    /** Works in this folder: reads its favourites and tags and lists it. */
    void showRootFolder (const juce::File& newRoot);

    /** Lists the installed expansions in the column (when shown) with the current one selected,
        and works in that one's user-preset folder, or else in the root folder set last.
    */
    void updateExpansionColumn();

    ExpansionHandler* getExpansionHandler() const;

    void sendPresetChanged (const juce::File& f);

    void saveClicked();
    void addClicked();

    /** Whether the result is the refusal of a preset's overwrite question (its Cancel). */
    static bool isDeclinedOverwrite (const juce::Result& r, const juce::File& target);

    void renameClicked();
    void deleteClicked();
    void moreClicked();
    void showResult (const juce::Result& r);

    // First, so that the parts can refer to the browser while they are built.
    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetBrowser)

    MainController* const mainController;
    Options options;
    juce::File rootFolder;
    juce::File defaultRootFolder;
    juce::StringArray favorites;
    bool showFavoritesOnly = false;
    juce::Array<juce::WeakReference<Listener>> listeners;
    juce::WeakReference<PresetBrowser> safeSelf;

    DefaultPresetBrowserLookAndFeel defaultLookAndFeel;

    PresetBrowserSearchBar searchBar { this };
    TagList tagList;
    PresetBrowserExpansionColumn expansionColumn { this };
    juce::OwnedArray<PresetBrowserColumn> columns;
    juce::Label noteLabel;
    juce::TextButton favoriteButton { "Favorites" };
    juce::TextButton saveButton { "Save Preset" };
    juce::TextButton addButton { "Add" };
    juce::TextButton renameButton { "Rename" };
    juce::TextButton deleteButton { "Delete" };
    juce::TextButton moreButton { "More" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};

} // namespace orvo
