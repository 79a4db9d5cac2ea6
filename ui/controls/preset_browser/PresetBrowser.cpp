#include "ui/controls/preset_browser/PresetBrowser.h"

#include "engine/foundation/helpers/DeviceType.h"
#include "engine/main_controller/presets/PresetBrowserFiles.h"
#include "engine/main_controller/presets/PresetCollection.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/presets/UserPresetHelpers.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "ui/controls/preset_browser/PresetFavorites.h"

#include <cstring>

namespace orvo
{

PresetBrowser::PresetBrowser (MainController* mc, int width, int height)
    : mainController (mc),
      tagList (mc, this)
{
    if (mc != nullptr)
    {
        rootFolder = mc->getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::UserPresets);
        mc->getUserPresetHandler().addListener (this);
    }

    // The browser takes the focus a window hands down, so that the search bar's caret does not
    // blink (and wake the interface) until the user clicks into it.
    setWantsKeyboardFocus (true);

    addAndMakeVisible (searchBar);
    addAndMakeVisible (tagList);
    addChildComponent (expansionColumn);

    for (int level = 0; level < PresetBrowserColumn::numLevels; ++level)
        addAndMakeVisible (columns.add (new PresetBrowserColumn (this, level)));

    auto& presetColumn = getColumn (PresetBrowserColumn::presetLevel);
    searchBar.getEditor().addListener (&presetColumn);
    tagList.addListener (&presetColumn);

    getColumn (PresetBrowserColumn::bankLevel).setEmptyText ("No banks");
    getColumn (PresetBrowserColumn::categoryLevel).setEmptyText ("Select a bank");
    presetColumn.setEmptyText ("No presets");

    noteLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (noteLabel);

    favoriteButton.setClickingTogglesState (true);
    favoriteButton.onClick = [this] { setShowFavoritesOnly (favoriteButton.getToggleState()); };
    addAndMakeVisible (favoriteButton);

    for (auto* b : { &saveButton, &addButton, &renameButton, &deleteButton, &moreButton })
        addAndMakeVisible (b);

    saveButton.onClick = [this] { saveClicked(); };
    addButton.onClick = [this] { addClicked(); };
    renameButton.onClick = [this] { renameClicked(); };
    deleteButton.onClick = [this] { deleteClicked(); };
    moreButton.onClick = [this] { moreClicked(); };

    // Last: a look-and-feel change lays out the children.
    setLookAndFeel (&defaultLookAndFeel);
    setSize (width, height);
    setRootFolder (rootFolder);

    // Last, with the reference the handler's threads copy made here: they may call at once.
    safeSelf = this;

    if (mc != nullptr)
        mc->getExpansionHandler().addListener (this);
}

PresetBrowser::~PresetBrowser()
{
    // First: the removal waits for a notification another thread is giving, so that none
    // touches the browser from here on.
    if (auto* mc = getMainController())
        mc->getExpansionHandler().removeListener (this);

    // The parts read a null browser while they go.
    masterReference.clear();

    if (auto* mc = getMainController())
        mc->getUserPresetHandler().removeListener (this);

    auto& presetColumn = getColumn (PresetBrowserColumn::presetLevel);
    searchBar.getEditor().removeListener (&presetColumn);
    tagList.removeListener (&presetColumn);

    setLookAndFeel (nullptr);
}

//==============================================================================
void PresetBrowser::setOptions (const Options& newOptions)
{
    const auto oldNumColumns = options.numColumns;
    const auto oldFullPathFavorites = options.fullPathFavorites;
    const auto oldShowExpansions = options.showExpansionsAsColumn;

    options = newOptions;
    options.numColumns = juce::jlimit (1, maxColumns, options.numColumns);

    auto& m = getMethods();
    m.highlightColour = options.highlightColour;
    m.backgroundColour = options.backgroundColour;
    m.textColour = options.textColour;
    m.font = options.font;

    saveButton.setColour (juce::TextButton::buttonColourId, options.highlightColour.withAlpha (0.7f));
    saveButton.setColour (juce::TextButton::buttonOnColourId, options.highlightColour.withAlpha (0.5f));
    saveButton.setColour (juce::TextButton::textColourOffId, options.highlightColour.withAlpha (0.6f));

    searchBar.getEditor().setFont (m.getPresetBrowserFont());
    searchBar.getEditor().setColour (juce::Label::textColourId, options.textColour);
    noteLabel.setFont (m.getPresetBrowserFont());
    noteLabel.setColour (juce::Label::textColourId, options.textColour);

    setOpaque (options.backgroundColour.isOpaque());

    if (oldNumColumns != options.numColumns)
        updateColumnsFrom (0);
    else if (oldFullPathFavorites != options.fullPathFavorites && showFavoritesOnly)
        updateColumnsFrom (PresetBrowserColumn::presetLevel);

    if (oldShowExpansions != options.showExpansionsAsColumn)
        updateExpansionColumn();

    resized();
    repaint();
}

void PresetBrowser::setRootFolder (const juce::File& newRoot)
{
    defaultRootFolder = newRoot;

    if (options.showExpansionsAsColumn && expansionColumn.getSelectedName().isNotEmpty())
        updateExpansionColumn();
    else
        showRootFolder (newRoot);
}

void PresetBrowser::showRootFolder (const juce::File& newRoot)
{
    rootFolder = newRoot;
    favorites = PresetFavorites::read (rootFolder);

    for (auto* c : columns)
        c->getModel().setRootFolder (rootFolder);

    tagList.setRootFolder (rootFolder);
    rebuildList();
}

const juce::Array<juce::File>& PresetBrowser::getShownPresets() const noexcept
{
    return columns[PresetBrowserColumn::presetLevel]->getFiles();
}

void PresetBrowser::rebuildList()
{
    // The tags first: the preset column filters by what they read.
    tagList.rebuildTags();
    updateColumnsFrom (0);
    showLoadedPreset();
    resized();

    juce::WeakReference<PresetBrowser> safeThis (this);

    for (int i = 0; i < listeners.size(); ++i)
    {
        if (auto* l = listeners[i].get())
            l->presetListUpdated();

        if (safeThis == nullptr)
            return;
    }
}

void PresetBrowser::showLoadedPreset()
{
    if (mainController == nullptr)
        return;

    const auto loaded = mainController->getUserPresetHandler().getCurrentPresetFile();
    auto& presetColumn = getColumn (PresetBrowserColumn::presetLevel);

    if (loaded != juce::File() && presetColumn.getFiles().contains (loaded) && presetColumn.getSelectedFile() != loaded)
        presetColumn.setSelectedFile (loaded);
}

void PresetBrowser::updateColumnsFrom (int level)
{
    const auto first = getFirstVisibleLevel();

    for (int l = juce::jmax (0, level); l < PresetBrowserColumn::numLevels; ++l)
    {
        auto& c = getColumn (l);

        if (l < first)
            c.showFolder ({});
        else if (l == PresetBrowserColumn::presetLevel)
            c.showFolder (getCurrentFolder());
        else // The first shown folder level lists the root's folders, a later one those of the folder selected left of it.
            c.showFolder (l == first ? rootFolder : getColumn (l - 1).getSelectedFile());
    }
}

void PresetBrowser::columnSelectionChanged (int level)
{
    if (level < PresetBrowserColumn::presetLevel)
    {
        updateColumnsFrom (level + 1);
        return;
    }

    const auto f = getSelectedPreset();
    noteLabel.setText (f.existsAsFile() ? PresetBrowserFiles::readPresetNote (f) : juce::String(), juce::dontSendNotification);
    tagList.setCurrentPresetTags (f.existsAsFile() ? PresetBrowserFiles::readPresetTags (f) : juce::StringArray());
}

void PresetBrowser::presetClicked (const juce::File& preset)
{
    // The handler's load message tells the listeners.
    const auto r = loadPreset (preset);

    if (r.wasOk())
        return;

    // The list box selected the row before the click came here: nothing was loaded, so the
    // selection goes back to what still sounds.
    if (auto* mc = getMainController())
        getColumn (PresetBrowserColumn::presetLevel).setSelectedFile (mc->getUserPresetHandler().getCurrentPresetFile());

    // The click comes from inside the list box's mouse handling: a modal window there would
    // return into a list box that may have gone meanwhile (a host closing the editor). Posted,
    // the window runs from the message loop, and only while the browser is still there.
    juce::Component::SafePointer<PresetBrowser> safeThis (this);

    juce::MessageManager::callAsync ([safeThis, r]
    {
        if (safeThis != nullptr)
            safeThis->showResult (r);
    });
}

juce::File PresetBrowser::getCurrentFolder() const
{
    for (int l = PresetBrowserColumn::presetLevel - 1; l >= getFirstVisibleLevel(); --l)
    {
        const auto f = columns[l]->getSelectedFile();

        if (f.isDirectory() && isBelowRoot (f))
            return f;
    }

    return rootFolder;
}

//==============================================================================
ExpansionHandler* PresetBrowser::getExpansionHandler() const
{
    auto* mc = getMainController();
    return mc != nullptr ? &mc->getExpansionHandler() : nullptr;
}

void PresetBrowser::updateExpansionColumn()
{
    auto target = defaultRootFolder;
    auto* handler = getExpansionHandler();

    if (options.showExpansionsAsColumn && handler != nullptr)
    {
        auto* current = handler->getCurrentExpansion();
        expansionColumn.setExpansions (handler->getListOfAvailableExpansions(), current != nullptr ? current->getName() : juce::String());

        if (current != nullptr)
            target = current->getSubDirectory (FileHandlerBase::UserPresets);
    }

    if (target != rootFolder)
        showRootFolder (target);
}

void PresetBrowser::expansionClicked (const juce::String& expansionName)
{
    auto* handler = getExpansionHandler();

    if (handler == nullptr)
        return;

    auto* current = handler->getCurrentExpansion();

    if (current != nullptr && current->getName() == expansionName)
        handler->setCurrentExpansion (nullptr, juce::sendNotificationAsync);
    else if (auto* e = handler->getExpansionFromName (expansionName))
        handler->setCurrentExpansion (e, juce::sendNotificationAsync);

    // At once, not with the notification: a name that is no longer listed lists them again.
    updateExpansionColumn();
}

void PresetBrowser::expansionLoaded (Expansion*)
{
    // The handler's current expansion is read on the message thread: the one given here may
    // be gone by then. An installation tells the listeners on the loading thread, which only
    // copies the reference made on the message thread.
    const auto safeThis = safeSelf;

    const auto update = [safeThis]
    {
        if (auto* b = safeThis.get())
            b->updateExpansionColumn();
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
        update();
    else
        juce::MessageManager::callAsync (update);
}

void PresetBrowser::expansionCreated (Expansion* newExpansion)
{
    expansionLoaded (newExpansion);
}

//==============================================================================
bool PresetBrowser::isFavorite (const juce::File& preset) const
{
    return favorites.contains (PresetFavorites::getKey (rootFolder, preset, options.fullPathFavorites));
}

juce::Result PresetBrowser::setFavorite (const juce::File& preset, bool shouldBeFavorite)
{
    if (! isBelowRoot (preset) || ! preset.existsAsFile())
        return juce::Result::fail ("The preset " + preset.getFileNameWithoutExtension() + " does not exist");

    // From the file, not the list read at the start: another instance may have changed it
    // since, and a file that is no favourites list must not be overwritten by one.
    juce::StringArray stored;

    if (! PresetFavorites::read (rootFolder, stored))
        return juce::Result::fail ("The favourites file " + PresetFavorites::getFile (rootFolder).getFullPathName() + " can't be read");

    auto newFavorites = stored;
    const auto key = PresetFavorites::getKey (rootFolder, preset, options.fullPathFavorites);

    if (shouldBeFavorite)
        newFavorites.addIfNotAlreadyThere (key);
    else
        newFavorites.removeString (key);

    const auto r = newFavorites == stored ? juce::Result::ok() : PresetFavorites::write (rootFolder, newFavorites);

    // The list shows what is stored: a failed write changes nothing.
    if (r.wasOk() && newFavorites != favorites)
    {
        favorites = newFavorites;

        if (showFavoritesOnly)
            updateColumnsFrom (PresetBrowserColumn::presetLevel);
        else
            getList().repaint();
    }

    return r;
}

void PresetBrowser::setShowFavoritesOnly (bool shouldShowOnlyFavorites)
{
    showFavoritesOnly = shouldShowOnlyFavorites;
    favoriteButton.setToggleState (shouldShowOnlyFavorites, juce::dontSendNotification);
    getColumn (PresetBrowserColumn::presetLevel).getModel().setShowFavoritesOnly (shouldShowOnlyFavorites);
    updateColumnsFrom (PresetBrowserColumn::presetLevel);
}

juce::Rectangle<int> PresetBrowser::getFavoriteIconArea (int rowHeight, int favoriteIconOffset)
{
    // The preset column's rows start their text at x 36; the star sits in front of it.
    const auto size = juce::jmax (0, juce::jmin (18, rowHeight - 4));

    // The offset comes from layout JSON: any int. Far beyond every screen it changes nothing
    // more, and kept there the star's edges stay within int.
    const auto offset = juce::jlimit (-maxFavoriteIconOffset, maxFavoriteIconOffset, favoriteIconOffset);
    return { 10 + offset, (rowHeight - size) / 2, size, size };
}

void PresetBrowser::addListener (Listener* l)
{
    if (l != nullptr && ! listeners.contains (l))
        listeners.add (l);
}

void PresetBrowser::removeListener (Listener* l)
{
    listeners.removeAllInstancesOf (l);
}

void PresetBrowser::sendPresetChanged (const juce::File& f)
{
    juce::WeakReference<PresetBrowser> safeThis (this);

    for (int i = 0; i < listeners.size(); ++i)
    {
        if (auto* l = listeners[i].get())
            l->presetChanged (f);

        if (safeThis == nullptr)
            return;
    }
}

//==============================================================================
bool PresetBrowser::isValidName (const juce::String& name)
{
    const auto trimmed = name.trim();

    // The favourites file holds a name a line; no file name should hold a control code.
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    return trimmed.isNotEmpty()
        && trimmed == juce::File::createLegalFileName (trimmed)
        && ! trimmed.containsAnyOf ("/\\")
        && ! trimmed.startsWithChar ('.');
}

juce::Result PresetBrowser::checkName (const juce::String& name)
{
    const auto trimmed = name.trim();

    // A longer name would be cut short as a file name, or the file system refuse it
    // (255 bytes for the name with its extension).
    const auto maxBytes = 255 - (int) std::strlen (UserPresetFileIds::fileExtension);

    if (trimmed.length() > maxNameLength || (int) trimmed.getNumBytesAsUTF8() > maxBytes)
        return juce::Result::fail (nameTooLongText);

    return isValidName (trimmed) ? juce::Result::ok() : juce::Result::fail (invalidNameText);
}

bool PresetBrowser::isBelowRoot (const juce::File& f) const
{
    return rootFolder.isDirectory() && f.isAChildOf (rootFolder);
}

juce::Result PresetBrowser::savePreset (const juce::String& name)
{
    if (const auto nameCheck = checkName (name); nameCheck.failed())
        return nameCheck;

    auto* mc = getMainController();

    if (mc == nullptr)
        return juce::Result::fail ("There is no instrument to save");

    const auto target = getCurrentFolder().getChildFile (name.trim() + UserPresetFileIds::fileExtension);

    if (target.isDirectory())
        return juce::Result::fail (invalidNameText);

    // Saving over a preset asks first, and the browser may not outlive that window.
    juce::WeakReference<PresetBrowser> safeThis (this);
    const auto r = UserPresetHelpers::saveUserPreset (mc->getMainSynthChain(), target, true);

    if (safeThis != nullptr)
        rebuildList();

    return r;
}

juce::Result PresetBrowser::loadPreset (const juce::File& presetFile)
{
    if (! isBelowRoot (presetFile) || ! presetFile.existsAsFile())
        return juce::Result::fail ("The preset " + presetFile.getFileNameWithoutExtension() + " does not exist");

    if (getMainController() == nullptr)
        return juce::Result::fail ("There is no instrument to load the preset into");

    return UserPresetHelpers::loadPresetFile (getMainController(), presetFile);
}

juce::Result PresetBrowser::renamePreset (const juce::File& presetFile, const juce::String& newName)
{
    if (! isBelowRoot (presetFile) || ! presetFile.existsAsFile())
        return juce::Result::fail ("The preset " + presetFile.getFileNameWithoutExtension() + " does not exist");

    if (const auto nameCheck = checkName (newName); nameCheck.failed())
        return nameCheck;

    const auto target = presetFile.getSiblingFile (newName.trim() + UserPresetFileIds::fileExtension);

    if (target == presetFile)
        return juce::Result::ok();

    // Never over another preset (or a folder): the rename must not cost a preset.
    if (target.exists())
        return juce::Result::fail (renameRefusedText);

    if (! presetFile.moveFileTo (target))
        return juce::Result::fail ("The preset " + presetFile.getFileNameWithoutExtension() + " could not be renamed");

    if (auto* mc = getMainController())
    {
        auto& handler = mc->getUserPresetHandler();

        if (handler.getCurrentPresetFile() == presetFile)
            handler.setCurrentPresetFile (target);
    }

    moveFavorite (presetFile, target);
    rebuildList();
    return juce::Result::ok();
}

void PresetBrowser::moveFavorite (const juce::File& oldFile, const juce::File& newFile)
{
    juce::StringArray stored;

    if (! rootFolder.isDirectory() || ! PresetFavorites::read (rootFolder, stored))
        return;

    const auto oldKey = PresetFavorites::getKey (rootFolder, oldFile, options.fullPathFavorites);

    if (! stored.contains (oldKey))
        return;

    auto updated = stored;

    // By name, a preset of the same name in another folder shares the key and keeps its star.
    const auto otherHasTheKey = [&]
    {
        if (options.fullPathFavorites)
            return false;

        for (const auto& f : rootFolder.findChildFiles (juce::File::findFiles, true, "*" + juce::String (UserPresetFileIds::fileExtension)))
            if (f != oldFile && PresetFavorites::getKey (rootFolder, f, false) == oldKey)
                return true;

        return false;
    };

    if (! otherHasTheKey())
        updated.removeString (oldKey);

    if (newFile != juce::File())
        updated.addIfNotAlreadyThere (PresetFavorites::getKey (rootFolder, newFile, options.fullPathFavorites));

    if (updated != stored && PresetFavorites::write (rootFolder, updated).wasOk())
        favorites = updated;
}

juce::Result PresetBrowser::deletePreset (const juce::File& presetFile)
{
    // Only one preset file below the root: never a folder, never the root itself.
    if (! isBelowRoot (presetFile) || ! presetFile.existsAsFile()
        || presetFile.getFileExtension() != UserPresetFileIds::fileExtension)
        return juce::Result::fail ("The preset " + presetFile.getFileNameWithoutExtension() + " does not exist");

    if (! presetFile.deleteFile())
        return juce::Result::fail ("The preset " + presetFile.getFileNameWithoutExtension() + " could not be deleted");

    moveFavorite (presetFile, {});
    rebuildList();
    return juce::Result::ok();
}

PresetBrowser* PresetBrowser::findPresetBrowserFromChild (const juce::Component* c)
{
    if (c == nullptr)
        return nullptr;

    if (auto* b = dynamic_cast<PresetBrowser*> (const_cast<juce::Component*> (c)))
        return b;

    return c->findParentComponentOfClass<PresetBrowser>();
}

//==============================================================================
PresetBrowserLookAndFeelMethods& PresetBrowser::getMethods()
{
    if (auto* m = dynamic_cast<PresetBrowserLookAndFeelMethods*> (&getLookAndFeel()))
        return *m;

    return defaultLookAndFeel;
}

void PresetBrowser::lookAndFeelChanged()
{
    setOptions (options);
}

void PresetBrowser::paint (juce::Graphics& g)
{
    getMethods().drawPresetBrowserBackground (g, *this);
}

namespace
{
    /** Bounds given as four numbers (x, y, width, height) replace the computed ones. */
    void applyCustomBounds (juce::Component& c, const juce::Array<juce::var>& b)
    {
        const auto allNumbers = std::all_of (b.begin(), b.end(), [] (const juce::var& v)
        {
            return (v.isInt() || v.isInt64() || v.isDouble()) && std::isfinite ((double) v);
        });

        if (b.size() != 4 || ! allNumbers)
            return;

        // Layout JSON may hold any number: held within a range beyond every screen, the
        // edges that the component computes from them stay within int.
        constexpr auto limit = (double) PresetBrowser::maxCustomBoundsExtent;
        const auto get = [&] (int i, double lowest) { return (int) juce::jlimit (lowest, limit, (double) b[i]); };

        c.setBounds (get (0, -limit), get (1, -limit), get (2, 0.0), get (3, 0.0));
    }
}

void PresetBrowser::resized()
{
    auto area = getLocalBounds().reduced (options.buttonsInsideBorder ? 5 : 0);
    auto topRow = area.removeFromTop (searchBarHeight);

    favoriteButton.setVisible (options.showFavoriteIcon);

    if (options.showFavoriteIcon)
        favoriteButton.setBounds (topRow.removeFromLeft (favoriteButtonWidth).reduced (2));

    searchBar.setVisible (options.showSearchBar);

    if (options.showSearchBar)
        searchBar.setBounds (topRow.reduced (2));

    auto buttonRow = area.removeFromBottom (buttonHeight);
    const auto numButtons = 5;
    const auto w = buttonRow.getWidth() / numButtons;

    saveButton.setVisible (options.showSaveButton);
    addButton.setVisible (options.showEditButtons && options.showAddButton);
    renameButton.setVisible (options.showEditButtons && options.showRenameButton);
    deleteButton.setVisible (options.showEditButtons && options.showDeleteButton);
    moreButton.setVisible (options.showFolderButton);

    for (auto* b : { &saveButton, &addButton, &renameButton, &deleteButton, &moreButton })
        b->setBounds (buttonRow.removeFromLeft (w).reduced (2));

    noteLabel.setVisible (options.showNotes);

    if (options.showNotes)
        noteLabel.setBounds (area.removeFromBottom (noteHeight));

    const auto tagHeight = tagList.getHeightToUse (area.getWidth());
    tagList.setVisible (tagHeight > 0);
    tagList.setBounds (area.removeFromTop (tagHeight > 0 ? tagHeight + TagList::tagPadding : 0).withTrimmedBottom (TagList::tagPadding));

    // The expansion column takes one equal share; the folder columns divide the rest.
    expansionColumn.setVisible (options.showExpansionsAsColumn);

    if (options.showExpansionsAsColumn)
        expansionColumn.setBounds (area.removeFromLeft (area.getWidth() / (options.numColumns + 1)));

    // The shown columns share the width by their ratios; equal shares unless every shown
    // column has a positive ratio.
    const auto first = getFirstVisibleLevel();
    const auto& r = options.columnWidthRatios;
    juce::Array<double> shares;
    auto sum = 0.0;

    auto largest = 0.0;

    for (int i = 0; i < options.numColumns; ++i)
    {
        const auto v = i < r.size() ? (double) r[i] : 0.0;
        shares.add (std::isfinite (v) && v > 0.0 ? v : 0.0);
        largest = juce::jmax (largest, shares.getLast());
    }

    // Relative to the largest, so that huge ratios do not add up to infinity.
    for (auto& s : shares)
    {
        s = largest > 0.0 ? s / largest : 0.0;
        sum += s;
    }

    const auto useRatios = sum > 0.0 && ! shares.contains (0.0);
    auto x = (double) area.getX();

    for (int level = 0; level < PresetBrowserColumn::numLevels; ++level)
    {
        auto& c = getColumn (level);
        c.setVisible (level >= first);

        if (level < first)
            continue;

        const auto share = useRatios ? shares[level - first] / sum : 1.0 / options.numColumns;
        const auto right = level == PresetBrowserColumn::presetLevel ? (double) area.getRight() : x + share * area.getWidth();
        c.setBounds (juce::roundToInt (x), area.getY(), juce::roundToInt (right) - juce::roundToInt (x), area.getHeight());
        x = right;
    }

    applyCustomBounds (searchBar, options.searchBarBounds);
    applyCustomBounds (favoriteButton, options.favoriteButtonBounds);
    applyCustomBounds (moreButton, options.moreButtonBounds);
    applyCustomBounds (saveButton, options.saveButtonBounds);
}

//==============================================================================
juce::File PresetBrowser::getSelectedPreset() const
{
    return columns[PresetBrowserColumn::presetLevel]->getSelectedFile();
}

void PresetBrowser::showResult (const juce::Result& r)
{
    if (r.failed())
        MessageWithIcon::showMessageWindow ("Preset Browser", r.getErrorMessage(), MessageWithIcon::Error);
}

void PresetBrowser::saveClicked()
{
    auto current = getMainController() != nullptr ? getMainController()->getUserPresetHandler().getCurrentPresetFile()
                                                  : juce::File();

    // A loaded preset that was deleted since is not written back: it gets a new name.
    if (isBelowRoot (current) && current.existsAsFile())
    {
        // The overwrite question may outlive the browser.
        juce::WeakReference<PresetBrowser> safeThis (this);
        const auto r = UserPresetHelpers::saveUserPreset (getMainController()->getMainSynthChain(), current, true);

        if (safeThis == nullptr)
            return;

        rebuildList();

        // The question says "Press cancel to create a new user preset".
        if (isDeclinedOverwrite (r, current))
            addClicked();
        else
            showResult (r);
    }
    else
    {
        addClicked();
    }
}

bool PresetBrowser::isDeclinedOverwrite (const juce::Result& r, const juce::File& target)
{
    return r.failed() && r.getErrorMessage() == "The preset " + target.getFileNameWithoutExtension() + " was not overwritten";
}

void PresetBrowser::addClicked()
{
    juce::WeakReference<PresetBrowser> safeThis (this);
    const auto folder = getCurrentFolder();
    const auto name = MessageWithIcon::getCustomName ("Preset");

    // The window may have outlived the browser (a host closing the editor).
    if (safeThis == nullptr || name.isEmpty())
        return;

    // The browser may have moved to another expansion's presets while the name was entered:
    // the preset would land in a folder the user did not choose.
    const auto r = getCurrentFolder() == folder ? savePreset (name) : juce::Result::fail (folderChangedText);

    // Declining to overwrite another preset of that name is the user's choice, no error.
    if (safeThis != nullptr && ! isDeclinedOverwrite (r, folder.getChildFile (name.trim() + UserPresetFileIds::fileExtension)))
        showResult (r);
}

void PresetBrowser::renameClicked()
{
    const auto f = getSelectedPreset();

    if (! f.existsAsFile())
        return;

    juce::WeakReference<PresetBrowser> safeThis (this);
    // The name field starts with the old name, to be edited rather than typed anew.
    const auto name = MessageWithIcon::getCustomName (f.getFileNameWithoutExtension(), "Enter the new name for " + f.getFileNameWithoutExtension());

    if (safeThis != nullptr && name.isNotEmpty())
        showResult (renamePreset (f, name));
}

void PresetBrowser::deleteClicked()
{
    const auto f = getSelectedPreset();

    if (! f.existsAsFile())
        return;

    juce::WeakReference<PresetBrowser> safeThis (this);
    const auto confirmed = MessageWithIcon::showYesNoWindow ("Delete Preset", "Do you want to delete the preset " + f.getFileNameWithoutExtension() + "?");

    if (safeThis != nullptr && confirmed)
        showResult (deletePreset (f));
}

//==============================================================================
juce::File PresetBrowser::getSelectedCategory() const
{
    // A bank alone is no category: the scope is then the whole root.
    if (getFirstVisibleLevel() <= PresetBrowserColumn::categoryLevel)
    {
        const auto category = columns[PresetBrowserColumn::categoryLevel]->getSelectedFile();

        if (isBelowRoot (category) && category.isDirectory())
            return category;
    }

    const auto folder = getSelectedPreset().getParentDirectory();
    return isBelowRoot (folder) && folder.isDirectory() ? folder : juce::File();
}

juce::String PresetBrowser::getCollectionActionText (CollectionAction action) const
{
    const auto category = getSelectedCategory();
    const auto scope = category.isDirectory() ? "presets in " + category.getFileName() : juce::String ("all presets");

    switch (action)
    {
        case exportToFile:        return "Export " + scope + " as Collection";
        case importFromFile:      return "Import " + scope + " from Collection";
        case exportToClipboard:   return "Export " + scope + " to Clipboard";
        case importFromClipboard: return "Import " + scope + " from Clipboard";
        case showPresetFolder:    return "Show Preset Folder";
        default:                  break;
    }

    return {};
}

juce::PopupMenu PresetBrowser::createMoreMenu() const
{
    juce::PopupMenu m;

    if (DeviceType::getCurrent() <= 0)
    {
        m.addItem ((int) showPresetFolder, getCollectionActionText (showPresetFolder));
        m.addSeparator();
        m.addItem ((int) importFromClipboard, getCollectionActionText (importFromClipboard));
        m.addItem ((int) exportToClipboard, getCollectionActionText (exportToClipboard));
        m.addSeparator();
        m.addItem ((int) importFromFile, getCollectionActionText (importFromFile));
        m.addItem ((int) exportToFile, getCollectionActionText (exportToFile));
    }
    else if (getSelectedCategory().isDirectory())
    {
        m.addItem ((int) importFromClipboard, getCollectionActionText (importFromClipboard));
        m.addItem ((int) exportToClipboard, getCollectionActionText (exportToClipboard));
    }
    else
    {
        m.addItem (-1, selectCategoryText, false);
    }

    return m;
}

void PresetBrowser::runCollectionAction (CollectionAction action)
{
    if (! rootFolder.isDirectory())
        return;

    // Copies: the operations read them after their windows, which the browser (and its
    // members) may not have outlived.
    const auto root = rootFolder;
    const auto category = getSelectedCategory();
    juce::WeakReference<PresetBrowser> safeThis (this);

    switch (action)
    {
        case exportToFile:        PresetCollection::exportToFile (root, category); break;
        case importFromFile:      PresetCollection::importFromFile (root, category); break;
        case exportToClipboard:   PresetCollection::exportToClipboard (root, category); break;
        case importFromClipboard: PresetCollection::importFromClipboard (root, category); break;
        case showPresetFolder:    root.revealToUser(); return;
        default:                  break;
    }

    // The operations wait in windows, which the browser may not have outlived.
    if (safeThis != nullptr)
        rebuildList();
}

void PresetBrowser::moreClicked()
{
    juce::Component::SafePointer<PresetBrowser> safeThis (this);

    createMoreMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&moreButton), [safeThis] (int result)
    {
        if (safeThis != nullptr && result > 0)
            safeThis->runCollectionAction ((CollectionAction) result);
    });
}

//==============================================================================
void PresetBrowser::onPresetLoaded (const juce::File& newPreset)
{
    auto& presetColumn = getColumn (PresetBrowserColumn::presetLevel);

    if (presetColumn.getFiles().contains (newPreset))
        presetColumn.setSelectedFile (newPreset);

    sendPresetChanged (newPreset);
}

void PresetBrowser::onPresetListChanged()
{
    rebuildList();
}

} // namespace orvo
