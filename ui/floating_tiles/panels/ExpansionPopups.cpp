/*
 * Builds the content of the expansion popups from the expansion handler's state. A subclass's
 * rebuild() reads the handler, prepares its controls and composes one markdown string;
 * setMarkdown() then lays the text out and sizes the popup, and the size change leads to
 * resized(), which places the controls in the strip at the top. topHeight is the state they share:
 * it divides the strip from the text for layout and painting alike. The constructors leave the
 * text empty, so rebuild() has to be called once the popup exists. The base class listens to the
 * handler and closes the popup when another expansion is loaded.
 */
#include "ui/floating_tiles/panels/ExpansionPopups.h"

#include "engine/main_controller/MainController.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "ui/floating_tiles/FloatingTilePopup.h"

namespace orvo
{

// Only registers for notices. The text can't be built here, because rebuild() is pure virtual at
// this level and the subclass isn't constructed yet.
ExpansionPopupBase::ExpansionPopupBase (MainController* mc)
    : ControlledObject (mc),
      controller (mc)
{
    setName ("Edit expansion");

    if (auto* h = getHandler())
        h->addListener (this);
}

ExpansionPopupBase::~ExpansionPopupBase()
{
    // The handler is looked up again rather than remembered, so nothing is touched if the
    // controller was deleted before the popup.
    if (auto* h = getHandler())
        h->removeListener (this);
}

// Returns null once the controller is gone, or if none was given. Callers check the result each
// time and don't keep it.
ExpansionHandler* ExpansionPopupBase::getHandler()
{
    auto* mc = controller.get();
    return mc != nullptr ? &mc->getExpansionHandler() : nullptr;
}

void ExpansionPopupBase::setMarkdown (const juce::String& text, int width, int newTopHeight)
{
    markdownText = text;
    // Must be stored before setSize() below, which calls resized() at once when the size changes,
    // and that splits the bounds by topHeight.
    topHeight = newTopHeight;

    if (auto* mc = controller.get())
        renderer.setDatabaseHolder (mc->getProjectDocHolder());

    renderer.setNewText (text);

    // The 20 pixels here and in the height are the two 10 pixel margins of getMarkdownArea(). With
    // a width of 350, a strip of 80 and a text that is 200 high at 330, the popup becomes 350 x
    // 300.
    const auto textHeight = juce::roundToInt (renderer.getHeightForWidth ((float) juce::jmax (0, width - 20)));
    setSize (width, textHeight + topHeight + 20);
}

juce::Rectangle<int> ExpansionPopupBase::getMarkdownArea() const
{
    auto area = getLocalBounds();
    area.removeFromTop (juce::jmin (topHeight, area.getHeight()));
    // The margin shrinks to half the size when there is too little room, so the area ends up empty
    // rather than negative: a width of 12 gives margins of 6 and a width of 0. A popup of 350 x
    // 300 with a strip of 80 gives 330 x 200 at (10, 90).
    return area.reduced (juce::jmin (10, area.getWidth() / 2), juce::jmin (10, area.getHeight() / 2));
}

void ExpansionPopupBase::paint (juce::Graphics& g)
{
    renderer.draw (g, getMarkdownArea().toFloat());
}

void ExpansionPopupBase::resized()
{
    // Measures the text at the width paint() will draw it with. The returned height is dropped,
    // since the popup's own size is already set.
    renderer.getHeightForWidth ((float) getMarkdownArea().getWidth());
}

// The close is posted instead of done here: the popup then isn't torn down in the middle of the
// handler's notice, and the component work happens on the message thread whichever thread sent it.
void ExpansionPopupBase::expansionLoaded (Expansion*)
{
    auto safeThis = safeSelf;

    juce::MessageManager::callAsync ([safeThis]
    {
        // The popup may have gone before the message is delivered, for example closed by the user
        // or by an earlier notice.
        if (safeThis == nullptr)
            return;

        if (auto* popup = safeThis->findParentComponentOfClass<FloatingTilePopup>())
            popup->deleteAndClose();
    });
}

//==============================================================================
ExpansionEditPopup::ExpansionEditPopup (MainController* mc)
    : ExpansionPopupBase (mc)
{
    // Both controls start hidden; rebuild() shows the one that suits the expansion's type.
    addChildComponent (propertyPanel);
    addChildComponent (unlockButton);
    propertyPanel.setLookAndFeel (&propertyLookAndFeel);
    unlockButton.onClick = [this] { unlock(); };
}

ExpansionEditPopup::~ExpansionEditPopup()
{
    // The property rows point to propertyLookAndFeel, so they are deleted and the controls
    // released from their look and feel while those objects still exist.
    propertyPanel.clear();
    propertyPanel.setLookAndFeel (nullptr);
    unlockButton.setLookAndFeel (nullptr);
}

juce::String ExpansionEditPopup::getTypeLabel (int type)
{
    switch (type)
    {
        case Expansion::FileBased:    return "File based";
        case Expansion::Intermediate: return "Intermediate";
        case Expansion::Encrypted:    return "Encrypted";
        // The empty label tells paint() to draw neither icon nor text.
        default:                      return {};
    }
}

void ExpansionEditPopup::rebuild()
{
    auto* handler = getHandler();
    auto* e = handler != nullptr ? handler->getCurrentExpansion() : nullptr;

    // Without a current expansion the popup keeps the text and size it has, which on a first call
    // means none.
    if (e == nullptr)
        return;

    // Held weakly, because unlock() runs later and has to act on the expansion shown here, not on
    // whichever is current by then.
    shownExpansion = e;
    setName ("Edit " + e->getProperty (Expansion::nameId));
    expansionType = e->getExpansionType();

    const bool fileBased = expansionType == Expansion::FileBased;

    if (! fileBased)
    {
        unlockButton.setLookAndFeel (&buttonLookAndFeel);
        unlockButton.setVisible (true);
        // Room for the 30 pixel icon and button at the middle of the strip and the type label
        // along its bottom edge.
        topHeight = 80;
    }
    else
    {
        juce::Array<juce::PropertyComponent*> components;
        // Copying a ValueTree shares its data, so the rows edit the tree that getData() returned,
        // not a snapshot. A null undo manager is allowed and merely makes the edits not undoable.
        auto data = e->getData();
        auto* undoManager = getMainController() != nullptr ? getMainController()->getControlUndoManager() : nullptr;
        int height = 0;

        for (int i = 0; i < data.getNumProperties(); ++i)
        {
            const auto id = data.getPropertyName (i);
            // A row takes at most 100 characters, on a single line, and is editable.
            auto* c = new juce::TextPropertyComponent (data.getPropertyAsValue (id, undoManager), id.toString(), 100, false, true);
            c->setLookAndFeel (&propertyLookAndFeel);
            height += c->getPreferredHeight();
            components.add (c);
        }

        // Clearing deletes the rows of an earlier rebuild, which would otherwise stay above the
        // new ones. The panel then owns the components passed to it.
        propertyPanel.clear();
        propertyPanel.addProperties (components, 0);
        propertyPanel.setVisible (true);
        // The rows are added without padding, so the strip is the sum of their heights: four rows
        // of 25 pixels make a strip of 100.
        topHeight = height;
    }

    juce::String text;
    text << "### Expansion Content\n";
    text << "| Type | Items | Size |\n";
    text << "| ===== | == | == |\n";

    const FileHandlerBase::SubDirectories rows[] = { FileHandlerBase::AdditionalSourceCode, FileHandlerBase::AudioFiles,
                                                     FileHandlerBase::SampleMaps, FileHandlerBase::Images, FileHandlerBase::MidiFiles };

    for (auto type : rows)
    {
        int count = 0;
        juce::int64 bytes = 0;
        // Source code, audio files and images of a file-based expansion are counted on disk,
        // whether loaded or not. Sample maps and MIDI files, and all rows of the other expansion
        // types, are counted through the pools.
        const bool fromFiles = fileBased && (type == FileHandlerBase::AdditionalSourceCode || type == FileHandlerBase::AudioFiles
                                             || type == FileHandlerBase::Images);

        if (fromFiles)
        {
            const auto folder = e->getSubDirectory (type);

            // The search includes sub-folders. A missing folder still gets its table row, with 0
            // items and 0.0 MB.
            if (folder.isDirectory())
                for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, FileHandlerBase::getWildcardForFiles (type)))
                {
                    ++count;
                    bytes += f.getSize();
                }
        }
        else if (auto* pool = e->getPoolCollection().getPoolBase (type))
        {
            count = pool->getNumLoadedFiles();

            if (auto* provider = pool->getDataProvider())
            {
                // Embedded items that haven't been loaded are missing from the pool's count, so
                // the larger number wins: 3 loaded and 12 embedded show as 12. The size comes from
                // the provider alone and stays 0 without one.
                count = juce::jmax (count, provider->getListOfAllEmbeddedReferences().size());
                bytes = (juce::int64) provider->getSizeOfEmbeddedReferences();
            }
        }

        // Sizes are in units of 1024 x 1024 bytes with one decimal, so 1572864 bytes read as 1.5
        // MB.
        text << "| **" << FileHandlerBase::getIdentifier (type).trimCharactersAtEnd ("/") << "** | " << count << " | `"
             << juce::String ((double) bytes / 1024.0 / 1024.0, 1) << " MB` |\n";
    }

    setMarkdown (text, 350, topHeight);
}

void ExpansionEditPopup::unlock()
{
    // The question runs the message loop: a change of the current expansion may close this
    // popup meanwhile, and then the answer belongs to a popup that is gone.
    juce::Component::SafePointer<ExpansionEditPopup> safeThis (this);

    if (! MessageWithIcon::showYesNoWindow ("Unlock this expansion",
                                            "Do you want to delete the intermediate / encrypted file and revert to a file-based expansion for editing?",
                                            MessageWithIcon::Question))
        return;

    if (safeThis == nullptr)
        return;

    // The expansion can disappear while the question is open even if the popup survives.
    auto* e = shownExpansion.get();
    auto* handler = getHandler();

    if (e == nullptr || handler == nullptr)
        return;

    const auto infoFile = Expansion::getExpansionInfoFile (e->getRootFolder(), expansionType);

    // An .xml info file is the editable description itself, so it is left alone and nothing is
    // reloaded.
    if (infoFile.getFileExtension() != ".xml")
    {
        // The file has to be gone before the handler reads the folders again, or the expansion
        // would be found in its old form. Nothing uses e after that call, since the expansion may
        // be replaced by it.
        infoFile.deleteFile();
        handler->reinitialiseExpansions();
    }
}

void ExpansionEditPopup::paint (juce::Graphics& g)
{
    ExpansionPopupBase::paint (g);

    const auto strip = getLocalBounds().removeFromTop (juce::jmin (topHeight, getHeight()));
    const auto label = getTypeLabel (expansionType);

    if (strip.isEmpty() || label.isEmpty())
        return;

    const auto colour = juce::Colours::white.withAlpha (0.8f);
    auto icon = factory.createPath (label);

    // The label is tried as the icon's name first, then the factory's id at the type's index.
    if (icon.isEmpty())
        icon = factory.createPath (ExpansionPathFactory::getIconIds()[expansionType]);

    // In a strip of 350 x 80 the icon covers x 160 to 190 and y 25 to 55.
    const auto iconArea = juce::Rectangle<float> (30.0f, 30.0f).withCentre (strip.getCentre().toFloat());
    icon.applyTransform (icon.getTransformToScaleToFit (iconArea, true));
    g.setColour (colour);
    g.fillPath (icon);

    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (label, strip, juce::Justification::centredBottom, true);
}

void ExpansionEditPopup::resized()
{
    ExpansionPopupBase::resized();

    auto strip = getLocalBounds().removeFromTop (juce::jmin (topHeight, getHeight()));

    // rebuild() sets the visibility before the size, so it already tells which control owns the
    // strip. In a strip of 350 x 80 the button lands at (260, 25).
    if (unlockButton.isVisible())
        unlockButton.setBounds (strip.getRight() - 10 - 80, strip.getCentreY() - 15, 80, 30);
    else
        propertyPanel.setBounds (strip);
}

//==============================================================================
ExpansionHandlerPopup::ExpansionHandlerPopup (MainController* mc)
    : ExpansionPopupBase (mc)
{
    addAndMakeVisible (resetButton);
    addAndMakeVisible (refreshButton);
    // The buttons are members of this class and the look and feel belongs to the base, so the
    // destructor resets the pointers before the base is destroyed.
    resetButton.setLookAndFeel (&buttonLookAndFeel);
    refreshButton.setLookAndFeel (&buttonLookAndFeel);
}

ExpansionHandlerPopup::~ExpansionHandlerPopup()
{
    resetButton.setLookAndFeel (nullptr);
    refreshButton.setLookAndFeel (nullptr);
}

void ExpansionHandlerPopup::rebuild()
{
    auto* handler = getHandler();

    if (handler == nullptr)
        return;

    juce::String text;
    text << "### Global Expansion Properties\n";
    text << "There are " << handler->getNumExpansions() << " expansions that have been initialised successfully.  \n";

    // May be null. The pointer is compared in the list below to print the current expansion in
    // bold.
    auto* current = handler->getCurrentExpansion();

    if (current != nullptr)
        text << "The current expansion is: " << current->getProperty (Expansion::nameId) << "\n";
    else
        text << "The current expansion has not been set\n";

    text << "#### Allowed expansion types\n";

    for (auto type : handler->getAllowedExpansionTypes())
        text << "- **" << Expansion::getExpansionTypeName (type) << "**\n";

    text << "#### Expansion list\n";
    text << "| Expansion | Type |\n";
    text << "| ==== | === |\n";

    for (int i = 0; i < handler->getNumExpansions(); ++i)
    {
        auto* e = handler->getExpansion (i);

        if (e == nullptr)
            continue;

        auto name = e->getProperty (Expansion::nameId);

        if (e == current)
            name = "**" + name + "**";

        text << "| " << name << " | ";

        switch (e->getExpansionType())
        {
            case Expansion::Intermediate: text << "Intermediate |\n"; break;
            case Expansion::Encrypted:    text << "Encrypted |\n"; break;
            default:                      text << "File-Based |\n"; break;
        }
    }

    text << "\n";

    const auto errors = handler->getInitialisationErrors();

    if (! errors.isEmpty())
    {
        text << "##### Initialisation error details\n";
        text << "| Expansion | Error |\n";
        text << "| === | ======== |\n";

        for (const auto& error : errors)
            text << "| " << error.name << " | " << error.message << " |\n";
    }

    // The key itself never appears: the popup may be on screen while someone watches.
    text << "##### EncryptionKey\n`";

    // The text so far ends with an opening backtick, and both branches close that code span with
    // their first string.
    if (handler->getEncryptionKey().isEmpty())
        text << "undefined`  \n"
             << "> Use `EncryptionHandler.setEncryptionKey()` in order to set a key that will be used to encrypt the expansion.\n";
    else
        text << "A key is set`  \n";

    // The strip height of 50 has to match the one resized() cuts off for the buttons.
    setMarkdown (text, 500, 50);
}

void ExpansionHandlerPopup::resized()
{
    ExpansionPopupBase::resized();

    auto strip = getLocalBounds().removeFromTop (juce::jmin (getHeight(), 50)).reduced (10);
    // At a width of 500 each button is 160 wide: one from x 10 to 170, the other from 330 to 490.
    const auto buttonWidth = juce::jmax (0, juce::jmin (getWidth(), 180) - 20);

    resetButton.setBounds (strip.removeFromLeft (juce::jmin (buttonWidth, strip.getWidth())));
    refreshButton.setBounds (strip.removeFromRight (juce::jmin (buttonWidth, strip.getWidth())));
}

} // namespace orvo
