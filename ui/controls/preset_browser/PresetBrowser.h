#pragma once

#include "engine/main_controller/presets/UserPresetHandler.h"
#include "ui/controls/preset_browser/DefaultPresetBrowserLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The user-preset browser: lists the ".preset" files of the "User Presets" folder, loads the
    one the user clicks and saves, adds, renames and deletes presets there.

    Saving and loading go through the engine's user-preset helpers and handler, so a saved
    preset holds the instrument's whole user-facing state. A failed or refused operation never
    removes a preset: names that would leave the folder, overwrite another preset by a rename
    or name a folder are refused before anything is touched, and only single preset files
    below the root folder are ever deleted. The preset browser panel of the floating tiles
    hosts it and configures it through setOptions().
*/
class PresetBrowser  : public juce::Component,
                       public MainController::UserPresetHandler::Listener,
                       private juce::ListBoxModel
{
public:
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

    static constexpr const char* renameRefusedText = "A preset with this name exists already";
    static constexpr const char* invalidNameText = "Invalid preset name";
    static constexpr const char* searchPlaceholder = "Search presets";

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

    /** The folder the browser works in: the file handler's "User Presets" folder unless set. */
    juce::File getRootFolder() const                         { return rootFolder; }
    void setRootFolder (const juce::File& newRoot);

    /** The presets shown, below the root folder, filtered by the search text. */
    const juce::Array<juce::File>& getShownPresets() const noexcept   { return shownPresets; }

    /** Lists the root folder again. */
    void rebuildList();

    //==============================================================================
    /** Saves the instrument's state as name + ".preset" in the root folder (replacing a preset
        of that name). A name that is empty or holds a path is refused.
    */
    juce::Result savePreset (const juce::String& name);

    /** Loads a preset file below the root folder. */
    juce::Result loadPreset (const juce::File& presetFile);

    /** Gives a preset a new name in its folder; refused when the name is invalid or another
        preset has it already (nothing is changed then).
    */
    juce::Result renamePreset (const juce::File& presetFile, const juce::String& newName);

    /** Deletes one preset file below the root folder; anything else is refused. */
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
        importFromClipboard
    };

    /** The menu text of an action for the current scope: the category of the selected preset
        (its folder below the root) or, without one, all presets.
    */
    juce::String getCollectionActionText (CollectionAction action) const;

    /** The folder the collection actions work on: the selected preset's folder when that is a
        folder below the root, else none (the whole root).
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
    juce::Label& getSearchBar() noexcept                     { return searchBar; }
    juce::ListBox& getList() noexcept                        { return list; }
    juce::Label& getNoteLabel() noexcept                     { return noteLabel; }

    //==============================================================================
    void onPresetLoaded (const juce::File& newPreset) override;
    void onPresetListChanged() override;

private:
    /** A valid preset name: not empty, without folder separators or parent references, and not
        starting with a dot (the list hides such files). */
    static bool isValidName (const juce::String& name);

    /** A preset file strictly below the root folder. */
    bool isBelowRoot (const juce::File& f) const;

    juce::File getSelectedPreset() const;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void saveClicked();
    void addClicked();
    void renameClicked();
    void deleteClicked();
    void moreClicked();
    void showResult (const juce::Result& r);

    MainController* const mainController;
    Options options;
    juce::File rootFolder;
    juce::Array<juce::File> shownPresets;

    DefaultPresetBrowserLookAndFeel defaultLookAndFeel;

    /** An editable label rather than a text editor: every live juce::TextEditor registers a
        global mouse listener, which makes the desktop poll the mouse ten times a second even
        at rest. The label makes its editor only while the user types.
    */
    struct SearchBar  : public juce::Label
    {
        void paint (juce::Graphics& g) override;
    };

    SearchBar searchBar;
    juce::ListBox list;
    juce::Label noteLabel;
    juce::TextButton saveButton { "Save Preset" };
    juce::TextButton addButton { "Add" };
    juce::TextButton renameButton { "Rename" };
    juce::TextButton deleteButton { "Delete" };
    juce::TextButton moreButton { "More" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};

} // namespace orvo
