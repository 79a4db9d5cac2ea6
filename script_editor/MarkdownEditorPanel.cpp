/*
 * Runs a Markdown editor inside a floating tile: a bar of icon buttons above a text editor, tied
 * to one current file and, if there is one, to a preview. Button clicks arrive in one handler,
 * which loads, creates or saves files, opens the insert forms or shows the settings. The current
 * file decides how saving works: an existing one is overwritten after a question, otherwise a
 * location is asked for. The tile is the way to the main controller, the documentation folder and
 * the preview, and the methods that use it cope with a panel that has none.
 */
#include "script_editor/MarkdownEditorPanel.h"
#include "script_editor/MarkdownEditorPopupComponents.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/dialogs/ModalBaseWindow.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/main_controller/settings/SettingWindows.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "ui/code_editor/languages/MarkdownLanguageManager.h"
#include "engine/markdown/MarkdownDatabaseHolder.h"
#include "engine/markdown/MarkdownHeader.h"
#include "engine/markdown/MarkdownLink.h"
#include "engine/markdown/MarkdownPreview.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"

#include <climits>
#include <cstdlib>

namespace orvo
{

namespace
{
    // Each of these ids needs its branch in createIcon, as an id without one gives an empty path.
    const char* const iconIds[] = { "live-preview", "new-file", "open-file", "save-file",
                                    "create-link", "create-image", "create-table" };

    /** A sheet of paper with its corner folded, the base of the file icons. */
    juce::Path createPage()
    {
        juce::Path p;
        p.startNewSubPath (10.0f, 2.0f);
        p.lineTo (36.0f, 2.0f);
        p.lineTo (46.0f, 12.0f);
        p.lineTo (46.0f, 54.0f);
        p.lineTo (10.0f, 54.0f);
        p.closeSubPath();

        juce::Path outline;
        // The outline becomes a shape of its own, so an icon is one path that can be filled in a
        // single pass, lines and solid parts alike.
        juce::PathStrokeType (3.0f).createStrokedPath (outline, p);
        return outline;
    }

    // The coordinates of all icons run from 2 to 54, and the 3 wide stroke adds 1.5 on each side,
    // so they share one scale. Keep new icons in that range.
    juce::Path createIcon (const juce::String& id)
    {
        juce::Path p;

        if (id == "live-preview")
        {
            juce::Path eye;
            eye.addEllipse (2.0f, 14.0f, 52.0f, 28.0f);
            // createStrokedPath replaces what its target holds, so the solid parts of an icon are
            // added to p after the stroke, here and in the branches below.
            juce::PathStrokeType (3.0f).createStrokedPath (p, eye);
            p.addEllipse (19.0f, 19.0f, 18.0f, 18.0f);
        }
        else if (id == "new-file")
        {
            p = createPage();
            p.addRectangle (26.0f, 18.0f, 4.0f, 24.0f);
            p.addRectangle (16.0f, 28.0f, 24.0f, 4.0f);
        }
        else if (id == "open-file")
        {
            juce::Path folder;
            folder.startNewSubPath (2.0f, 10.0f);
            folder.lineTo (20.0f, 10.0f);
            folder.lineTo (26.0f, 16.0f);
            folder.lineTo (54.0f, 16.0f);
            folder.lineTo (54.0f, 48.0f);
            folder.lineTo (2.0f, 48.0f);
            folder.closeSubPath();
            juce::PathStrokeType (3.0f).createStrokedPath (p, folder);
            p.addRectangle (2.0f, 22.0f, 52.0f, 3.0f);
        }
        else if (id == "save-file")
        {
            juce::Path disk;
            disk.addRoundedRectangle (4.0f, 4.0f, 48.0f, 48.0f, 4.0f);
            juce::PathStrokeType (3.0f).createStrokedPath (p, disk);
            p.addRectangle (16.0f, 4.0f, 24.0f, 14.0f);
            p.addRectangle (14.0f, 32.0f, 28.0f, 16.0f);
        }
        else if (id == "create-link")
        {
            juce::Path links;
            links.addRoundedRectangle (2.0f, 20.0f, 28.0f, 16.0f, 8.0f);
            links.addRoundedRectangle (26.0f, 20.0f, 28.0f, 16.0f, 8.0f);
            juce::PathStrokeType (3.0f).createStrokedPath (p, links);
        }
        else if (id == "create-image")
        {
            juce::Path frame;
            frame.addRectangle (2.0f, 8.0f, 52.0f, 40.0f);
            juce::PathStrokeType (3.0f).createStrokedPath (p, frame);
            p.addTriangle (6.0f, 44.0f, 22.0f, 22.0f, 36.0f, 44.0f);
            p.addTriangle (26.0f, 44.0f, 38.0f, 30.0f, 50.0f, 44.0f);
            p.addEllipse (38.0f, 12.0f, 8.0f, 8.0f);
        }
        else if (id == "create-table")
        {
            juce::Path grid;
            grid.addRectangle (2.0f, 6.0f, 52.0f, 44.0f);
            grid.startNewSubPath (2.0f, 20.0f);  grid.lineTo (54.0f, 20.0f);
            grid.startNewSubPath (2.0f, 35.0f);  grid.lineTo (54.0f, 35.0f);
            grid.startNewSubPath (28.0f, 6.0f);  grid.lineTo (28.0f, 50.0f);
            juce::PathStrokeType (3.0f).createStrokedPath (p, grid);
        }

        return p;
    }
}

//==============================================================================
juce::Path MarkdownEditorPanel::Factory::createPath (const juce::String& id)
{
    // createPath may run many times on one factory; the check keeps the list free of repeats.
    for (auto* i : iconIds)
        ids.addIfNotAlreadyThere (i);

    // createIcon gets the sanitised id, so its branches must compare with ids in that form.
    return createIcon (MarkdownLink::getSanitizedFilename (id));
}

//==============================================================================
MarkdownEditorPanel::MarkdownEditorPanel (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
    // Matched to the buttons by position: a button added to or moved in getButtons() needs the
    // same change here, and there must be at least as many texts as buttons.
    const char* const tooltips[] = { "Enable live preview of the editor's content", "Create new file", "Open a file",
                                     "Save a file", "Create a link", "Create a image link", "Create a table", "Show settings" };

    auto buttons = getButtons();

    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setTooltip (tooltips[i]);

    livePreviewButton.setToggleModeWithColourChange (true);

    setLookAndFeel (&lookAndFeel);
    editor.editor.setLanguageManager (new mcl::MarkdownLanguageManager());

    addAndMakeVisible (editor);

    for (auto* b : buttons)
        addAndMakeVisible (b);

    setTitle ("Editor");
    // Without this the panel could not take the keyboard focus itself, which keyPressed relies on
    // for its shortcuts.
    setWantsKeyboardFocus (true);
}

MarkdownEditorPanel::~MarkdownEditorPanel()
{
    // The syncer works on the editor and the preview, so it goes first, while the editor still
    // exists. The look-and-feel is detached before the member is destroyed, as JUCE requires.
    syncer.reset();
    setLookAndFeel (nullptr);
}

//==============================================================================
void MarkdownEditorPanel::loadFile (const juce::File& file)
{
    // From here on saveFile writes to this file. A file that cannot be read gives an empty
    // document.
    currentFile = file;
    document.replaceAllContent (file.loadFileAsString());
    setTitle ("Editor - " + file.getFileName());
    refreshContainer();
}

void MarkdownEditorPanel::loadText (const juce::String& text)
{
    // Forgetting the file makes the next save ask for a location; otherwise this text could
    // overwrite the file loaded before.
    currentFile = juce::File();
    document.replaceAllContent (text);
    setTitle ("Editor");
    refreshContainer();
}

// Called after the title has changed, so that the tile and the container around it show it. A
// panel without a tile skips this.
void MarkdownEditorPanel::refreshContainer()
{
    if (auto* tile = getParentTile())
    {
        tile->repaint();

        if (auto* container = tile->getParentContainer())
            container->refreshLayout();
    }
}

// Null is ignored and leaves the present connection as it is. Any other component replaces it, but
// only a MarkdownPreview gets a syncer.
void MarkdownEditorPanel::setPreview (juce::Component* newPreview)
{
    if (newPreview == nullptr)
        return;

    preview = newPreview;
    // The old syncer belongs to the previous preview and must not stay on when the new component
    // is of another kind.
    syncer.reset();

    if (auto* p = dynamic_cast<MarkdownPreview*> (newPreview))
    {
        syncer = std::make_unique<mcl::MarkdownPreviewSyncer> (editor, *p);
        syncer->synchronise (true);
    }
}

// Keeps a Markdown preview that is already set and otherwise adopts the main controller's current
// one through setPreview, which also starts the syncing. False means there is no preview to work
// with.
bool MarkdownEditorPanel::connectToPreview()
{
    if (dynamic_cast<MarkdownPreview*> (preview.get()) != nullptr)
        return true;

    auto* tile = getParentTile();
    auto* mc = tile != nullptr ? tile->getMainController() : nullptr;

    if (mc == nullptr)
        return false;

    if (auto* p = dynamic_cast<MarkdownPreview*> (mc->getCurrentMarkdownPreview()))
    {
        setPreview (p);
        return true;
    }

    return false;
}

// Without a tile, a controller or a document holder the result is an empty File. createNewFile
// then creates nothing, because liesInside wants an existing folder.
juce::File MarkdownEditorPanel::getRootDirectory() const
{
    auto* tile = getParentTile();
    auto* mc = tile != nullptr ? tile->getMainController() : nullptr;

    if (auto* holder = mc != nullptr ? mc->getProjectDocHolder() : nullptr)
        return holder->getDatabaseRootDirectory();

    return {};
}

//==============================================================================
juce::File MarkdownEditorPanel::chooseFile (const juce::String& title, const juce::File& start, bool forSaving)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    juce::FileChooser chooser (title, start, "*.md", true);

    // With true the save dialog itself asks before an existing file is chosen, so saveFile does
    // not ask again on that route.
    if (forSaving ? chooser.browseForFileToSave (true) : chooser.browseForFileToOpen())
        return chooser.getResult();
   #else
    juce::ignoreUnused (title, start, forSaving);
   #endif

    // Reached when the user cancels and, in builds without modal loops, on each call. Callers take
    // the empty File as a sign to do nothing.
    return {};
}

void MarkdownEditorPanel::buttonClicked (juce::Button* b)
{
    if (b == &newButton)
        createNewFile();
    else if (b == &openButton)
    {
        const auto f = chooseFile ("Load file", getRootDirectory(), false);

        // Also covers a cancelled dialog, whose empty File does not exist.
        if (f.existsAsFile())
            loadFile (f);
    }
    else if (b == &saveButton)
        saveFile();
    else if (b == &settingsButton)
        showSettings();
    else if (b == &linkButton || b == &imageButton || b == &tableButton)
    {
        std::unique_ptr<juce::Component> form;

        if (b == &linkButton)        form = std::make_unique<MarkdownEditorPopupComponents::LinkCreator> (this);
        else if (b == &imageButton)  form = std::make_unique<MarkdownEditorPopupComponents::ImageCreator> (this);
        else                         form = std::make_unique<MarkdownEditorPopupComponents::TableCreator> (this);

        // The form is released to the tile only if there is one; otherwise the unique_ptr deletes
        // it. The point is the middle of the button's lower edge, for a button 28 wide and 28 high
        // (14, 28).
        if (auto* tile = getParentTile())
            tile->showComponentInPopup (form.release(), b, { b->getWidth() / 2, b->getHeight() });
    }
}

namespace
{
    /** The settings window in the panel's look: it owns a look-and-feel of its own, as the
        window may outlive the panel that opened it.
    */
    struct SettingsWindowInPanelLook  : public SettingWindows
    {
        explicit SettingsWindowInPanelLook (OrvoSettings::Data& data)
            : SettingWindows (data, {})
        {
            // Set in the constructor's body, when the member look has been built; the base class
            // is constructed before it.
            setLookAndFeel (&look);
        }

        ~SettingsWindowInPanelLook() override
        {
            // The body of the destructor runs before the members are destroyed, so the window lets
            // go of look while it still exists.
            setLookAndFeel (nullptr);
        }

        GlobalOrvoLookAndFeel look;
    };
}

void MarkdownEditorPanel::showSettings()
{
    auto* tile = getParentTile();
    // The settings belong to the GlobalSettingManager side of the main controller. A missing tile
    // gives null here, and the cast passes null on, so one test of data covers all cases.
    auto* manager = dynamic_cast<GlobalSettingManager*> (tile != nullptr ? tile->getMainController() : nullptr);
    auto* data = manager != nullptr ? manager->getSettingsObject() : nullptr;

    if (data == nullptr)
        return;

    juce::Component* base = nullptr;

    // Climbs from the tile to the nearest parent that is a ModalBaseWindow, which will hold the
    // settings window. If there is none, nothing is shown.
    for (juce::Component* c = tile; c != nullptr && base == nullptr; c = c->getParentComponent())
        if (dynamic_cast<ModalBaseWindow*> (c) != nullptr)
            base = c;

    if (base == nullptr)
        return;

    // The base window takes ownership and gives the window the keyboard focus.
    (new SettingsWindowInPanelLook (*data))->setModalBaseWindowComponent (base);
}

namespace
{
    // Where a file really lies once every link on its path is followed (the part of the path
    // that does not exist yet is kept as written).
    juce::File getRealLocation (const juce::File& f)
    {
        auto existing = f;
        juce::String rest;

        // realpath needs a path that exists, so the missing end is cut off piece by piece. The
        // second test ends the loop at the root, which is its own parent.
        while (! existing.exists() && existing.getParentDirectory() != existing)
        {
            // Example: for /docs/a/new.md with only /docs present, rest grows from "/new.md" to
            // "/a/new.md". If /docs is a link to /data/docs, the result is /data/docs/a/new.md.
            rest = "/" + existing.getFileName() + rest;
            existing = existing.getParentDirectory();
        }

        // realpath writes up to PATH_MAX bytes, the closing null included, into a buffer passed to
        // it.
        char resolved[PATH_MAX];

        if (::realpath (existing.getFullPathName().toRawUTF8(), resolved) == nullptr)
            return {};

        return juce::File (juce::String::fromUTF8 (resolved) + rest);
    }

    // Compares real locations, not spellings: a link inside the folder that leads elsewhere counts
    // as outside. The folder itself does not count as inside.
    bool liesInside (const juce::File& f, const juce::File& folder)
    {
        const auto segments = juce::StringArray::fromTokens (f.getFullPathName(), "/", "");

        // Has to come before the comparison: getRealLocation appends the missing end of a path as
        // written, so dots in that part would never be resolved.
        if (segments.contains ("..") || segments.contains ("."))
            return false;

        const auto realFolder = getRealLocation (folder);
        const auto realFile = getRealLocation (f);

        return folder.isDirectory() && realFolder != juce::File() && realFile != realFolder
                 && MarkdownLink::isInside (realFile, realFolder);
    }
}

void MarkdownEditorPanel::createNewFile()
{
    const auto root = getRootDirectory();
    const auto f = chooseFile ("Create new file", root, true);

    if (f == juce::File())
        return;

    currentFile = f;
    const auto name = f.getFileNameWithoutExtension();

    // A page outside the documentation folder (by "..", another folder or a link) has no URL.
    if (name != MarkdownLink::getSanitizedFilename (name) || ! liesInside (f, root))
    {
        MessageWithIcon::showMessageWindow ("No valid URL", "You need to use a valid URL for the file name\nNo whitespace, no uppercase",
                                            MessageWithIcon::Error);
        return;
    }

    // The page has to be on disk before loadFile, which reads its text from there.
    MarkdownHeader::createEmptyPage (f.getParentDirectory(), name, "New file");
    loadFile (f);

    // The holder's database was built before this page existed; the rebuild lets it take the page
    // in. Without a preview this step is left out.
    if (connectToPreview())
        if (auto* p = dynamic_cast<MarkdownPreview*> (preview.get()))
            p->getHolder().rebuildDatabase();
}

void MarkdownEditorPanel::saveFile()
{
    // Answering no ends the save without offering another location. The dialog below is for text
    // without a file, or one whose file has gone.
    if (currentFile.existsAsFile())
    {
        if (MessageWithIcon::showYesNoWindow ("Overwrite file", "Do you want to overwrite " + currentFile.getFileName(),
                                              MessageWithIcon::Question))
            writeCurrentFile();

        return;
    }

    const auto f = chooseFile ("Save file", currentFile, true);

    if (f == juce::File())
        return;

    // The chosen file becomes the current one, so the next save takes the overwrite route above.
    currentFile = f;
    writeCurrentFile();
}

void MarkdownEditorPanel::writeCurrentFile()
{
    // Writes UTF-8 without a byte order mark (the two false flags) and turns all line ends into
    // "\n", whatever the platform.
    currentFile.replaceWithText (document.getAllContent(), false, false, "\n");
}

//==============================================================================
bool MarkdownEditorPanel::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::F5Key)
    {
        // Sets the syncer's timer going with 500 ms to its next callback. F5 counts as handled
        // even when there is no syncer.
        if (syncer != nullptr)
            syncer->startTimer (500);

        return true;
    }

    // Command is Cmd on macOS and Ctrl elsewhere. The key code is compared in both cases, so it
    // does not matter in which one it arrives.
    if (key.getModifiers().isCommandDown() && (key.getKeyCode() == 'S' || key.getKeyCode() == 's'))
    {
        // triggerClick works asynchronously: saveFile and its dialogs run through buttonClicked
        // after this key event has been dealt with.
        saveButton.triggerClick();
        return true;
    }

    return false;
}

// Starts from the tile's bounds, takes off the title, moves the rest into the panel's coordinates
// and cuts the button bar and then the editor from it. Each step changes what is left for the
// next, so the order counts.
void MarkdownEditorPanel::resized()
{
    auto* tile = getParentTile();
    auto area = tile != nullptr ? tile->getLocalBounds() : getLocalBounds();

    if (tile != nullptr && tile->showTitle())
        area.removeFromTop (18);

    // A folded tile leaves an empty area, which gives all the children empty bounds.
    if (tile != nullptr && tile->isFolded())
        area = {};

    // The panel may sit below the tile's title: the area is in the tile's coordinates.
    if (tile != nullptr)
        area = getLocalArea (tile, area);

    // Example: in a panel lying 18 below the top of its tile, the area that began at y 18 now
    // begins at 0, so the bar sits at the panel's upper edge.
    auto bar = area.removeFromTop (barHeight);

    // Cuts a square cell of barHeight from one end of the bar and leaves 10 free on each side, so
    // a button is barHeight - 20 wide and high. The calls below thus set the order from left to
    // right.
    const auto place = [&bar] (juce::Component& c, bool fromRight)
    {
        auto cell = fromRight ? bar.removeFromRight (barHeight) : bar.removeFromLeft (barHeight);
        c.setBounds (cell.reduced (10));
    };

    place (livePreviewButton, false);
    bar.removeFromLeft (buttonGap);
    place (newButton, false);
    place (openButton, false);
    place (saveButton, false);
    bar.removeFromLeft (buttonGap);
    place (linkButton, false);
    place (imageButton, false);
    place (tableButton, false);
    // Taken from the right and placed last, so in a narrow tile this button gets only the width
    // the others have left.
    place (settingsButton, true);

    // Wide tiles keep the text column at maxEditorWidth, centred; narrower ones give the editor
    // their full width.
    const auto width = juce::jmin (maxEditorWidth, area.getWidth());
    editor.setBounds (area.withSizeKeepingCentre (width, area.getHeight()));
}

} // namespace orvo
