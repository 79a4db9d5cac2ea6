#include "ui/controls/preset_browser/PresetBrowser.h"

#include "engine/main_controller/presets/PresetBrowserFiles.h"
#include "engine/main_controller/presets/PresetCollection.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/presets/UserPresetHelpers.h"
#include "engine/project/ui/MessageWithIcon.h"

namespace orvo
{

PresetBrowser::PresetBrowser (MainController* mc, int width, int height)
    : mainController (mc)
{
    setLookAndFeel (&defaultLookAndFeel);

    if (mc != nullptr)
    {
        rootFolder = mc->getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::UserPresets);
        mc->getUserPresetHandler().addListener (this);
    }

    // The browser takes the focus a window hands down, so that the search bar's caret does not
    // blink (and wake the interface) until the user clicks into it.
    setWantsKeyboardFocus (true);

    searchBar.setEditable (true, true, false);
    searchBar.onTextChange = [this] { rebuildList(); };
    addAndMakeVisible (searchBar);

    list.setModel (this);
    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (list);

    noteLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (noteLabel);

    for (auto* b : { &saveButton, &addButton, &renameButton, &deleteButton, &moreButton })
        addAndMakeVisible (b);

    saveButton.onClick = [this] { saveClicked(); };
    addButton.onClick = [this] { addClicked(); };
    renameButton.onClick = [this] { renameClicked(); };
    deleteButton.onClick = [this] { deleteClicked(); };
    moreButton.onClick = [this] { moreClicked(); };

    setSize (width, height);
    rebuildList();
}

PresetBrowser::~PresetBrowser()
{
    if (auto* mc = getMainController())
        mc->getUserPresetHandler().removeListener (this);

    list.setModel (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
void PresetBrowser::setOptions (const Options& newOptions)
{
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

    setOpaque (options.backgroundColour.isOpaque());

    resized();
    repaint();
}

void PresetBrowser::setRootFolder (const juce::File& newRoot)
{
    rootFolder = newRoot;
    rebuildList();
}

void PresetBrowser::rebuildList()
{
    auto all = rootFolder.isDirectory() ? UserPresetHelpers::findPresetFiles (rootFolder, true)
                                        : juce::Array<juce::File>();
    const auto filter = searchBar.getText().trim();

    shownPresets.clearQuick();

    for (const auto& f : all)
        if (filter.isEmpty() || f.getFileNameWithoutExtension().containsIgnoreCase (filter))
            shownPresets.add (f);

    list.updateContent();
    selectedRowsChanged (list.getSelectedRow());
    list.repaint();
}

//==============================================================================
bool PresetBrowser::isValidName (const juce::String& name)
{
    const auto trimmed = name.trim();

    return trimmed.isNotEmpty()
        && trimmed == juce::File::createLegalFileName (trimmed)
        && ! trimmed.containsAnyOf ("/\\")
        && ! trimmed.startsWithChar ('.');
}

bool PresetBrowser::isBelowRoot (const juce::File& f) const
{
    return rootFolder.isDirectory() && f.isAChildOf (rootFolder);
}

juce::Result PresetBrowser::savePreset (const juce::String& name)
{
    if (! isValidName (name))
        return juce::Result::fail (invalidNameText);

    auto* mc = getMainController();

    if (mc == nullptr)
        return juce::Result::fail ("There is no instrument to save");

    const auto target = rootFolder.getChildFile (name.trim() + UserPresetFileIds::fileExtension);

    if (target.isDirectory())
        return juce::Result::fail (invalidNameText);

    const auto r = UserPresetHelpers::saveUserPreset (mc->getMainSynthChain(), target, true);
    rebuildList();
    return r;
}

juce::Result PresetBrowser::loadPreset (const juce::File& presetFile)
{
    if (! isBelowRoot (presetFile) || ! presetFile.existsAsFile())
        return juce::Result::fail ("The preset " + presetFile.getFileNameWithoutExtension() + " does not exist");

    UserPresetHelpers::loadPresetFile (getMainController(), presetFile);
    return juce::Result::ok();
}

juce::Result PresetBrowser::renamePreset (const juce::File& presetFile, const juce::String& newName)
{
    if (! isBelowRoot (presetFile) || ! presetFile.existsAsFile())
        return juce::Result::fail ("The preset " + presetFile.getFileNameWithoutExtension() + " does not exist");

    if (! isValidName (newName))
        return juce::Result::fail (invalidNameText);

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

    rebuildList();
    return juce::Result::ok();
}

juce::Result PresetBrowser::deletePreset (const juce::File& presetFile)
{
    // Only one preset file below the root: never a folder, never the root itself.
    if (! isBelowRoot (presetFile) || ! presetFile.existsAsFile()
        || presetFile.getFileExtension() != UserPresetFileIds::fileExtension)
        return juce::Result::fail ("The preset " + presetFile.getFileNameWithoutExtension() + " does not exist");

    if (! presetFile.deleteFile())
        return juce::Result::fail ("The preset " + presetFile.getFileNameWithoutExtension() + " could not be deleted");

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

void PresetBrowser::resized()
{
    auto area = getLocalBounds().reduced (options.buttonsInsideBorder ? 5 : 0);

    searchBar.setVisible (options.showSearchBar);

    if (options.showSearchBar)
        searchBar.setBounds (area.removeFromTop (searchBarHeight).reduced (2));

    auto buttonRow = area.removeFromBottom (buttonHeight);
    const auto numButtons = 5;
    const auto w = buttonRow.getWidth() / numButtons;

    saveButton.setVisible (options.showSaveButton);
    addButton.setVisible (options.showEditButtons && options.showAddButton);
    renameButton.setVisible (options.showEditButtons && options.showRenameButton);
    deleteButton.setVisible (options.showEditButtons && options.showDeleteButton);
    moreButton.setVisible (options.showEditButtons);

    for (auto* b : { &saveButton, &addButton, &renameButton, &deleteButton, &moreButton })
        b->setBounds (buttonRow.removeFromLeft (w).reduced (2));

    noteLabel.setVisible (options.showNotes);

    if (options.showNotes)
        noteLabel.setBounds (area.removeFromBottom (noteHeight));

    list.setBounds (area);
}

//==============================================================================
int PresetBrowser::getNumRows()
{
    return shownPresets.size();
}

void PresetBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (! juce::isPositiveAndBelow (row, shownPresets.size()))
        return;

    const auto& f = shownPresets.getReference (row);
    auto name = f.getParentDirectory() == rootFolder ? f.getFileNameWithoutExtension()
                                                     : f.withFileExtension ({}).getRelativePathFrom (rootFolder).replaceCharacter ('\\', '/');

    getMethods().drawPresetBrowserListItem (g, list, 0, row, name, { 0, 1, width, height - 2 }, selected, false, false);
}

void PresetBrowser::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (juce::isPositiveAndBelow (row, shownPresets.size()))
        showResult (loadPreset (shownPresets[row]));
}

void PresetBrowser::selectedRowsChanged (int lastRowSelected)
{
    const auto f = juce::isPositiveAndBelow (lastRowSelected, shownPresets.size()) ? shownPresets[lastRowSelected] : juce::File();
    noteLabel.setText (f.existsAsFile() ? PresetBrowserFiles::readPresetNote (f) : juce::String(), juce::dontSendNotification);
    noteLabel.setColour (juce::Label::textColourId, options.textColour);
}

void PresetBrowser::SearchBar::paint (juce::Graphics& g)
{
    juce::Label::paint (g);

    if (getText().isEmpty() && ! isBeingEdited())
    {
        g.setColour (juce::Colours::grey);
        g.setFont (getFont());
        g.drawText (searchPlaceholder, getLocalBounds().reduced (4, 0), juce::Justification::centredLeft, true);
    }
}

juce::File PresetBrowser::getSelectedPreset() const
{
    const auto row = list.getSelectedRow();
    return juce::isPositiveAndBelow (row, shownPresets.size()) ? shownPresets[row] : juce::File();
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

    if (isBelowRoot (current))
    {
        showResult (UserPresetHelpers::saveUserPreset (getMainController()->getMainSynthChain(), current, true));
        rebuildList();
    }
    else
    {
        addClicked();
    }
}

void PresetBrowser::addClicked()
{
    const auto name = MessageWithIcon::getCustomName ("Preset");

    if (name.isNotEmpty())
        showResult (savePreset (name));
}

void PresetBrowser::renameClicked()
{
    const auto f = getSelectedPreset();

    if (! f.existsAsFile())
        return;

    const auto name = MessageWithIcon::getCustomName ("Preset", "Enter the new name for " + f.getFileNameWithoutExtension());

    if (name.isNotEmpty())
        showResult (renamePreset (f, name));
}

void PresetBrowser::deleteClicked()
{
    const auto f = getSelectedPreset();

    if (f.existsAsFile()
        && MessageWithIcon::showYesNoWindow ("Delete Preset", "Do you want to delete the preset " + f.getFileNameWithoutExtension() + "?"))
        showResult (deletePreset (f));
}

//==============================================================================
juce::File PresetBrowser::getSelectedCategory() const
{
    const auto folder = getSelectedPreset().getParentDirectory();
    return isBelowRoot (folder) && folder.isDirectory() ? folder : juce::File();
}

juce::String PresetBrowser::getCollectionActionText (CollectionAction action) const
{
    const auto category = getSelectedCategory();
    const auto scope = category.isDirectory() ? category.getFileName() : juce::String ("All");

    switch (action)
    {
        case exportToFile:        return "Export " + scope + " as Collection";
        case importFromFile:      return "Import " + scope + " from Collection";
        case exportToClipboard:   return "Export " + scope + " to Clipboard";
        case importFromClipboard: return "Import " + scope + " from Clipboard";
        default:                  break;
    }

    return {};
}

void PresetBrowser::runCollectionAction (CollectionAction action)
{
    if (! rootFolder.isDirectory())
        return;

    const auto category = getSelectedCategory();

    switch (action)
    {
        case exportToFile:        PresetCollection::exportToFile (rootFolder, category); break;
        case importFromFile:      PresetCollection::importFromFile (rootFolder, category); break;
        case exportToClipboard:   PresetCollection::exportToClipboard (rootFolder, category); break;
        case importFromClipboard: PresetCollection::importFromClipboard (rootFolder, category); break;
        default:                  break;
    }

    rebuildList();
}

void PresetBrowser::moreClicked()
{
    juce::PopupMenu m;

    for (auto a : { exportToFile, importFromFile, exportToClipboard, importFromClipboard })
        m.addItem ((int) a, getCollectionActionText (a));

    juce::Component::SafePointer<PresetBrowser> safeThis (this);

    m.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&moreButton), [safeThis] (int result)
    {
        if (safeThis != nullptr && result > 0)
            safeThis->runCollectionAction ((CollectionAction) result);
    });
}

//==============================================================================
void PresetBrowser::onPresetLoaded (const juce::File& newPreset)
{
    const auto index = shownPresets.indexOf (newPreset);

    if (index >= 0)
        list.selectRow (index, false, true);
}

void PresetBrowser::onPresetListChanged()
{
    rebuildList();
}

} // namespace orvo
