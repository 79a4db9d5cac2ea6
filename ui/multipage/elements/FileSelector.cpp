#include "ui/multipage/elements/FileSelector.h"

#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/State.h"
#include "ui/multipage/elements/DisplayElements.h"
#include "ui/multipage/elements/TextInput.h"
#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"

namespace orvo::multipage::factory
{

using simple_css::ComponentStyleProperties;

BetterFileSelector::BetterFileSelector (const juce::String& title, const juce::File& initialFile, bool directory, bool save,
                                        const juce::String& wildcardToUse)
    : FlexboxComponent (simple_css::Selector (".fileselector")),
      currentFile (initialFile),
      wildcard (wildcardToUse),
      isDirectory (directory),
      saveFile (save)
{
    setName (title);
    addAndMakeVisible (editor);
    addAndMakeVisible (browseButton);
    ComponentStyleProperties::setInlineStyle (*this, "display: flex; gap: 10px; height: auto; flex-grow: 1;");
    ComponentStyleProperties::setInlineStyle (editor, "flex-grow: 1; height: 100%;");

    editor.setTextToShowWhenEmpty (isDirectory ? "No folder selected" : "No file selected", juce::Colours::black.withAlpha (0.3f));
    editor.setEscapeAndReturnKeysConsumed (true);
    editor.setSelectAllWhenFocused (true);
    editor.setTabKeyUsedAsCharacter (false);

    browseButton.onClick = [this] { browse(); };

    editor.onReturnKey = [this]
    {
        const auto text = editor.getText();

        if (juce::File::isAbsolutePath (text))
            setCurrentFile (juce::File (text), juce::sendNotificationAsync);
        else if (text.isEmpty())
            setCurrentFile (juce::File(), juce::sendNotificationAsync);

        focusDialog();
    };
}

BetterFileSelector::~BetterFileSelector() = default;

void BetterFileSelector::setCurrentFile (const juce::File& f, juce::NotificationType n)
{
    if (f == currentFile)
        return;

    currentFile = f;
    editor.setText (f.getFullPathName(), false);
    fileBroadcaster.sendMessage (n, f);
}

void BetterFileSelector::focusDialog()
{
    if (auto* d = findParentComponentOfClass<Dialog>(); d != nullptr && d->isShowing())
        d->grabKeyboardFocus();
}

void BetterFileSelector::browse()
{
    const auto patterns = wildcard.isEmpty() ? juce::String ("*") : wildcard;
    juce::WeakReference<BetterFileSelector> safeThis (this);

    if (isDirectory)
    {
        askForFolder();
        return;
    }

    chooser = std::make_unique<juce::FileChooser> (saveFile ? "Select file to save" : "Select file to open", currentFile, patterns, true);
    const auto chooserFlags = saveFile ? (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                   | juce::FileBrowserComponent::warnAboutOverwriting)
                                : (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);

    chooser->launchAsync (chooserFlags, [safeThis] (const juce::FileChooser& fc)
    {
        if (auto* s = safeThis.get())
        {
            if (fc.getResult() != juce::File())
                s->setCurrentFile (fc.getResult(), juce::sendNotificationAsync);

            s->focusDialog();
        }
    });
}

void BetterFileSelector::askForFolder()
{
    juce::WeakReference<BetterFileSelector> safeThis (this);
    chooser = std::make_unique<juce::FileChooser> ("Select directory", currentFile, wildcard.isEmpty() ? juce::String ("*") : wildcard, true);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [safeThis] (const juce::FileChooser& fc)
    {
        auto* s = safeThis.get();

        if (s == nullptr)
            return;

        const auto folder = fc.getResult();

        if (folder == juce::File())
        {
            s->focusDialog();
            return;
        }

        if (s->saveFile && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0)
        {
            juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Use existing directory",
                                                "The directory you've selected is not empty. Press OK to continue anyway or cancel to choose an empty directory",
                                                {}, {}, nullptr,
                                                juce::ModalCallbackFunction::create ([safeThis, folder] (int ok)
            {
                if (auto* fileSelector = safeThis.get())
                {
                    if (ok != 0)
                        fileSelector->acceptFolder (folder);
                    else
                        fileSelector->askForFolder();
                }
            }));

            return;
        }

        s->acceptFolder (folder);
    });
}

void BetterFileSelector::acceptFolder (const juce::File& folder)
{
    setCurrentFile (folder, juce::sendNotificationAsync);
    focusDialog();
}

//==============================================================================
BetterFileSelector* FileSelector::createSelector (const juce::var& description)
{
    const auto directory = (bool) description[PropertyId::Directory];
    auto title = description[PropertyId::Text].toString();

    if (title.isEmpty())
        title = directory ? "Directory" : "File";

    return new BetterFileSelector (title, {}, directory, (bool) description[PropertyId::SaveFile],
                                   description[PropertyId::Wildcard].toString());
}

juce::File FileSelector::getFileFromValue (const juce::var& value, State& state)
{
    if (value.isString())
    {
        const auto text = MarkdownText::resolveStateVariables (value.toString(), state);
        return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
    }

    if (value.isInt() || value.isInt64())
        return juce::File::getSpecialLocation ((juce::File::SpecialLocationType) (int) value);

    return {};
}

FileSelector::FileSelector (Dialog& d, int w, const juce::var& description)
    : LabelledComponent (d, w, description, createSelector (description))
{
    isDirectory = (bool) description[PropertyId::Directory];

    if (auto* cssRoot = dynamic_cast<simple_css::CSSRootComponent*> (&d))
        cssRoot->stateWatcher.registerComponent (&getSelector().getEditor());

    getSelector().fileBroadcaster.addListener (*this, [] (FileSelector& s, const juce::File& f)
    {
        s.writeState (f.getFullPathName());
        s.callOnValueChange ("submit");
    }, false);

    setSize (w, 32);
    resized();
}

FileSelector::~FileSelector()
{
    getSelector().fileBroadcaster.removeListener (this);
}

void FileSelector::postInit()
{
    LabelledComponent::postInit();

    auto& editor = getSelector().getEditor();
    editor.setFont (rootDialog.getStyleData().font);
    editor.setIndents (8, 8);

    if (auto* s = rootDialog.getState())
    {
        const auto f = getFileFromValue (stateObject.getProperty (id, {}), *s);

        if (f != getSelector().getCurrentFile())
            getSelector().setCurrentFile (f, juce::dontSendNotification);
    }
}

juce::Array<std::pair<juce::Identifier, juce::var>> FileSelector::getDefaultProperties() const
{
    juce::Array<std::pair<juce::Identifier, juce::var>> defaults;
    defaults.add ({ PropertyId::Directory, true });
    defaults.add ({ PropertyId::ID, "fileId" });
    defaults.add ({ PropertyId::Wildcard, "*.*" });
    defaults.add ({ PropertyId::SaveFile, true });
    return defaults;
}

juce::Result FileSelector::checkGlobalState (const juce::var&)
{
    auto f = getSelector().getCurrentFile();
    const auto text = getSelector().getEditor().getText();

    if (f == juce::File() && text.isNotEmpty() && juce::File::isAbsolutePath (text))
        f = juce::File (text);

    if (isDirectory && f != juce::File() && ! f.isDirectory())
        f.createDirectory();

    if (f != juce::File() && ! f.isRoot() && f.exists())
    {
        writeState (f.getFullPathName());
        return juce::Result::ok();
    }

    if (required)
    {
        if ((bool) infoObject[PropertyId::SaveFile] && f != juce::File())
            return juce::Result::ok();

        return juce::Result::fail (juce::String ("You need to select a ") + (isDirectory ? "directory" : "file"));
    }

    return juce::Result::ok();
}

//==============================================================================
ColourChooser::ColourChooser (Dialog& d, int w, const juce::var& description)
    : LabelledComponent (d, w, description, new juce::ColourSelector (juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showColourAtTop
                                                                     | juce::ColourSelector::showSliders | juce::ColourSelector::showColourspace, 2, 0)),
      laf (std::make_unique<juce::LookAndFeel_V4>())
{
    getSelector().setColour (juce::ColourSelector::backgroundColourId, juce::Colours::transparentBlack);
    getSelector().setLookAndFeel (laf.get());
    getSelector().addChangeListener (this);
    ComponentStyleProperties::appendInlineStyle (getSelector(), "height: 130px");
    setSize (w, 130);
}

ColourChooser::~ColourChooser()
{
    getSelector().removeChangeListener (this);
    getSelector().setLookAndFeel (nullptr);
    removeChildComponent (component.get());
    component.reset();
    laf.reset();
}

void ColourChooser::postInit()
{
    LabelledComponent::postInit();
    const auto value = (juce::int64) stateObject.getProperty (id, 0);
    getSelector().setCurrentColour (juce::Colour ((juce::uint32) (value & 0xffffffff)), juce::sendNotification);
}

void ColourChooser::resized()
{
    LabelledComponent::resized();
}

juce::Array<std::pair<juce::Identifier, juce::var>> ColourChooser::getDefaultProperties() const
{
    return { { PropertyId::ID, "colourId" } };
}

void ColourChooser::changeListenerCallback (juce::ChangeBroadcaster*)
{
    writeState ((juce::int64) getSelector().getCurrentColour().getARGB());
}

} // namespace orvo::multipage::factory
