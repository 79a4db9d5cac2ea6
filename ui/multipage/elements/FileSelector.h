#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "ui/multipage/elements/LabelledComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace orvo::multipage::factory
{

/** A path field with a "Browse" button that opens the system's file or folder chooser. A
    folder chosen for writing that is not empty is only taken after the user agrees.
*/
class BetterFileSelector  : public simple_css::FlexboxComponent,
                            public juce::FileBrowserListener
{
public:
    BetterFileSelector (const juce::String& title, const juce::File& initialFile, bool isDirectory, bool saveFile,
                        const juce::String& wildcard);
    ~BetterFileSelector() override;

    /** Shows and stores a different file; listeners hear of it with a notification. */
    void setCurrentFile (const juce::File& f, juce::NotificationType n);

    /** Opens the chooser (and the question for a non-empty target folder). */
    void browse();

    const juce::File& getCurrentFile() const noexcept   { return currentFile; }
    juce::TextEditor& getEditor() noexcept   { return editor; }
    juce::TextButton& getBrowseButton() noexcept   { return browseButton; }

    void selectionChanged() override {}
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override {}
    void browserRootChanged (const juce::File&) override {}

    LambdaBroadcaster<juce::File> fileBroadcaster;

private:
    void askForFolder();
    void acceptFolder (const juce::File& folder);
    void focusDialog();

    juce::File currentFile;
    juce::TextEditor editor;
    juce::TextButton browseButton { "Browse" };
    std::unique_ptr<juce::FileChooser> chooser;

    const juce::String wildcard;
    const bool isDirectory, saveFile;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BetterFileSelector)
};

//==============================================================================
/** A labelled file or folder selector; installers use it for their target folder, which the
    check creates when it is missing.
*/
class FileSelector  : public LabelledComponent
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("FileSelector"); return id; }

    FileSelector (Dialog& rootDialog, int width, const juce::var& description);
    ~FileSelector() override;

    void postInit() override;
    juce::Array<std::pair<juce::Identifier, juce::var>> getDefaultProperties() const override;
    juce::Result checkGlobalState (const juce::var& globalState) override;

    static BetterFileSelector* createSelector (const juce::var& description);

    /** A text (with state variables resolved) names a file, an integer a special location. */
    static juce::File getFileFromValue (const juce::var& value, State& state);

    BetterFileSelector& getSelector() const noexcept   { return static_cast<BetterFileSelector&> (*component); }

private:
    bool isDirectory = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FileSelector)
};

//==============================================================================
/** A colour selector that stores its colour as the unsigned 32-bit ARGB number. */
class ColourChooser  : public LabelledComponent,
                       public juce::ChangeListener
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("ColourChooser"); return id; }

    ColourChooser (Dialog& rootDialog, int width, const juce::var& description);
    ~ColourChooser() override;

    juce::Result loadFromInfoObject (const juce::var&) override   { return juce::Result::ok(); }
    void postInit() override;
    void resized() override;
    juce::Array<std::pair<juce::Identifier, juce::var>> getDefaultProperties() const override;
    juce::Result checkGlobalState (const juce::var&) override   { return juce::Result::ok(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::ColourSelector& getSelector() const noexcept   { return static_cast<juce::ColourSelector&> (*component); }

private:
    std::unique_ptr<juce::LookAndFeel_V4> laf;
};

} // namespace orvo::multipage::factory
