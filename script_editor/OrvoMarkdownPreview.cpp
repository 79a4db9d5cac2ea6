/*
 * Switches a documentation preview in and out of edit mode and opens its pages in a
 * MarkdownEditorPanel of the same tile layout. Entering edit mode may first ask for a repository
 * folder, which is checked and put into the settings; leaving it may rebuild the cached
 * documentation from the edited files, through a dialog or a DocUpdater. enableEditing() then
 * shows or hides the editing tiles to match. editCurrentPage() turns a link into a file, creating
 * it if the user agrees, and hands it to the panel whose tile has the expected ID.
 */
#include "script_editor/OrvoMarkdownPreview.h"

#include "engine/main_controller/dialogs/ModalBaseWindow.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/main_controller/settings/OrvoSettingsData.h"
#include "engine/main_controller/settings/SettingIds.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "engine/markdown/MarkdownHeader.h"
#include "script_editor/MarkdownEditorPanel.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"

namespace orvo
{

OrvoMarkdownPreview::OrvoMarkdownPreview (MarkdownDatabaseHolder& h)
    : MarkdownPreview (h, AddedByDerivedClass())
{
    // Paired with the detach in the destructor, so that the holder is not left with a deleted
    // preview.
    h.addContentProcessor (this);
    setNewText (" ", {}, true);
}

OrvoMarkdownPreview::~OrvoMarkdownPreview()
{
    getHolder().detachContentProcessor (this);
}

// An empty File means that nothing was picked; it is also the result wherever modal loops are not
// compiled in.
juce::File OrvoMarkdownPreview::chooseFolder (const juce::String& title)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    juce::FileChooser chooser (title, {}, {}, true);

    if (chooser.browseForDirectory())
        return chooser.getResult();
   #else
    juce::ignoreUnused (title);
   #endif

    return {};
}

bool OrvoMarkdownPreview::setRepositoryFolder (const juce::File& folder)
{
    // The repository root is recognised by its "orvo-modules" directory. A folder that fails the
    // test leaves the settings untouched.
    if (! folder.isDirectory() || ! folder.getChildFile ("orvo-modules").isDirectory())
    {
        MessageWithIcon::showMessageWindow ("Invalid folder", "The directory you specified isn't the repository root folder.\n"
                                                              "Please pull the latest state and select the root folder",
                                            MessageWithIcon::Error);
        return false;
    }

    if (auto* manager = dynamic_cast<GlobalSettingManager*> (&getHolder()))
    {
        if (auto* data = manager->getSettingsObject())
        {
            using namespace OrvoSettings;
            const auto path = folder.getFullPathName();

            // The model only reads the groups it stores in files, so the documentation group
            // may be missing: the folder is then kept for this session.
            auto group = data->getSettingsRoot().getOrCreateChildWithName (GroupIds::DocSettings, nullptr);
            // The path is in the tree before the change is applied and the group is saved. The
            // null is the undo manager, so this step is not undoable.
            group.getOrCreateChildWithName (KeyIds::DocRepository, nullptr)
                 .setProperty (PropertyIds::value, path, nullptr);
            data->applyChange (KeyIds::DocRepository, path);
            data->saveGroupToFile (GroupIds::DocSettings);
        }
    }

    MessageWithIcon::showMessageWindow ("Success", "You've setup the documentation folder successfully. You can start editing "
                                                   "the files and make pull requests to improve this documentation.",
                                        MessageWithIcon::Info);
    return true;
}

void OrvoMarkdownPreview::enableEditing (bool shouldBeEnabled)
{
    // Asking for the current mode again must not repeat the questions below or replace the
    // updater.
    if (editingEnabled == shouldBeEnabled)
        return;

    auto& editButton = getTopbar().editButton;

    if (shouldBeEnabled && ! getHolder().databaseDocumentationExists())
    {
        if (! MessageWithIcon::showYesNoWindow ("Setup documentation repository for editing",
                                                "You haven't setup a folder for the orvo_documentation repository. Do you want to do this now?\n"
                                                "If you want to edit this documentation, you have to clone the orvo_documentation repository and select the folder here.",
                                                MessageWithIcon::Question))
        {
            // The button is put back without notifying its listeners; editingEnabled has not
            // changed yet, so the two agree again.
            editButton.setToggleState (false, juce::dontSendNotification);
            return;
        }

        const auto folder = chooseFolder ("Select orvo_documentation repository folder");

        // A cancelled dialog gives an empty File, which skips setRepositoryFolder() and lets the
        // switch go on; a rejected folder ends it.
        if (folder != juce::File() && ! setRepositoryFolder (folder))
        {
            editButton.setToggleState (false, juce::dontSendNotification);
            return;
        }
    }

    // Set before the updater is built and the tiles are shown, as both use the new mode.
    editingEnabled = shouldBeEnabled;

    auto updateFromFiles = false;

    if (! shouldBeEnabled)
        updateFromFiles = MessageWithIcon::showYesNoWindow ("Update local cached documentation",
                                                            "Do you want to update the local cached documentation from your edited files");

    // Rebuilding the cache from the edited files is the updater's interactive mode; every other
    // change of the mode fetches what changed on the server.
    updater.reset();

    // Over the interface's window the rebuild is the updater's dialog, with the rebuild from
    // the files chosen as the answer asked; the window owns the dialog.
    if (updateFromFiles && findParentComponentOfClass<ModalBaseWindow>() != nullptr)
    {
        // A dialog from an earlier switch may still be open; its thread is cancelled before the
        // new dialog takes its place.
        if (auto* open = dialog.getComponent())
            open->cancelThread();

        auto* d = new DocUpdaterDialog (getHolder(), editingEnabled);
        d->getActionBox().setSelectedItemIndex (DocUpdater::updateLocalCache, juce::dontSendNotification);
        d->setModalBaseWindowComponent (this);
        dialog = d;

        // The updater stays null on this path, because the dialog does the work.
        showEditorTiles();
        return;
    }

    // The second argument is false only for the rebuild from files, which is configured and
    // started by hand below. Entering edit mode, or answering no on leaving it, passes true.
    updater = std::make_unique<DocUpdater> (getHolder(), ! updateFromFiles, editingEnabled);

    if (updateFromFiles)
    {
        // The answer chose the action: the caches are rebuilt from the edited files at once.
        updater->onResultWindow = [] (const juce::String& title, const juce::String& text, int iconType)
        {
            MessageWithIcon::showMessageWindow (title, text, iconType);
        };

        // The result callback and the action are both in place before the job starts.
        updater->setAction (DocUpdater::updateLocalCache);
        updater->startJob();
    }

    showEditorTiles();
}

void OrvoMarkdownPreview::showEditorTiles()
{
    // A preview outside a floating tile still changes its mode; there is just no layout to adapt.
    auto* tile = findParentComponentOfClass<FloatingTile>();

    if (tile == nullptr)
        return;

    if (auto* content = tile->getContent())
        content->setTitle (editingEnabled ? "Preview" : "ORVO Documentation");

    if (auto* container = tile->getParentContainer())
    {
        // The first two components of the container follow the mode, and jmin() covers a container
        // with fewer. The layout is refreshed once, after the flags are set.
        for (int i = 0; i < juce::jmin (2, container->getNumComponents()); ++i)
            container->getComponent (i)->getLayoutData().setVisible (editingEnabled);

        container->refreshLayout();
    }
}

juce::File OrvoMarkdownPreview::findFileToEdit (const MarkdownLink& link)
{
    // The lock is held during the whole walk over the resolvers. The first one that names an
    // existing file wins. The fallback path may not exist, and editCurrentPage() relies on that to
    // offer creating the page.
    const juce::ScopedLock sl (getResolverLock());

    for (auto* resolver : getLinkResolvers())
    {
        const auto f = resolver->getFileToEdit (link);

        if (f.existsAsFile())
            return f;
    }

    return link.getMarkdownFile (getRootDirectory());
}

void OrvoMarkdownPreview::editCurrentPage (const MarkdownLink& link, bool showSource)
{
    juce::File file;

    if (! showSource)
    {
        file = findFileToEdit (link);

        // Only a real path that has no file yet leads to the offer; an empty File goes straight to
        // the message below.
        if (! file.existsAsFile() && file != juce::File())
        {
            if (! MessageWithIcon::showYesNoWindow ("No file found", "Do you want to create the file " + file.getFullPathName(),
                                                    MessageWithIcon::Question))
                return;

            file = MarkdownHeader::createEmptyPage (file.getParentDirectory(), file.getFileNameWithoutExtension(),
                                                    "Please enter a brief description.");
        }

        // Catches both a link that gave no path and a page that could not be created.
        if (! file.existsAsFile())
        {
            MessageWithIcon::showMessageWindow ("File not found", "The file for the URL " + link.toString (MarkdownLink::Format::Everything)
                                                                  + " + wasn't found.", MessageWithIcon::Info);
            return;
        }
    }

    auto* tile = findParentComponentOfClass<FloatingTile>();
    auto* root = tile != nullptr ? tile->getRootFloatingTile() : nullptr;

    if (root == nullptr)
        return;

    MarkdownEditorPanel* panel = nullptr;

    root->forEachPanel ([&panel] (FloatingTileContent* content)
    {
        if (auto* p = dynamic_cast<MarkdownEditorPanel*> (content))
        {
            // The type alone is not enough: a layout may hold other markdown editors, and only the
            // one in the tile with this ID is meant.
            if (p->getParentTile() != nullptr && p->getParentTile()->getLayoutData().getID().toString() == editorTileId)
            {
                panel = p;
                return true;
            }
        }

        return false;
    });

    if (panel == nullptr)
        return;

    // Attached before the text is loaded, since the preview follows the editor only from this call
    // on.
    panel->setPreview (this);

    // The source view loads the renderer's current text without a file, which is why the search
    // above is skipped for it.
    if (showSource)
        panel->loadText (getRenderer().getCurrentText (true));
    else
        panel->loadFile (file);
}

} // namespace orvo
