#pragma once

#include "engine/foundation/ui/PathFactory.h"
#include "ui/code_editor/full/FullEditor.h"
#include "ui/code_editor/full/MarkdownPreviewSyncer.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"
#include "ui/data_editors/OrvoShapeButton.h"
#include "ui/floating_tiles/FloatingTileContent.h"

namespace orvo
{

/** A floating-tile panel that edits a markdown page of the documentation: a code editor with
    the markdown language, a tool bar for new, open and save, and a preview beside it that
    follows the edited text through a syncer. The preview is held weakly; the syncer belongs
    to the panel.
*/
class MarkdownEditorPanel  : public juce::Component,
                             public FloatingTileContent,
                             public juce::Button::Listener
{
public:
    ORVO_PANEL_TYPE_ID ("MarkdownEditorPanel")

    using FloatingTileContent::getTitle;
    using FloatingTileContent::setTitle;

    /** The tool bar's icons. */
    struct Factory  : public PathFactory
    {
        juce::String getId() const override   { return "Markdown Editor"; }
        juce::Path createPath (const juce::String& id) override;
    };

    explicit MarkdownEditorPanel (FloatingTile* parentTile);
    ~MarkdownEditorPanel() override;

    void buttonClicked (juce::Button* b) override;

    /** Edits the file's text; the title names the file. */
    void loadFile (const juce::File& file);

    /** Edits a text that has no file. */
    void loadText (const juce::String& text);

    /** A MarkdownPreview follows the editor from now on; null changes nothing. */
    void setPreview (juce::Component* newPreview);

    /** Connects to the controller's documentation preview unless a preview is set already. */
    bool connectToPreview();

    /** The documentation root of the project, where the file dialogs start. */
    virtual juce::File getRootDirectory() const;

    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    juce::File getCurrentFile() const                  { return currentFile; }
    juce::CodeDocument& getDocument() noexcept         { return document; }
    mcl::FullEditor& getEditor() noexcept              { return editor; }
    mcl::MarkdownPreviewSyncer* getSyncer() const      { return syncer.get(); }
    juce::Component* getPreview() const                { return preview.get(); }

    /** The buttons in tool-bar order. */
    juce::Array<OrvoShapeButton*> getButtons()         { return { &livePreviewButton, &newButton, &openButton, &saveButton,
                                                                  &linkButton, &imageButton, &tableButton, &settingsButton }; }

    static constexpr int barHeight = 46;
    static constexpr int buttonGap = 20;
    static constexpr int maxEditorWidth = 2000;

protected:
    /** The file picked in a native dialog; a non-existent file when cancelled. */
    virtual juce::File chooseFile (const juce::String& title, const juce::File& start, bool forSaving);

private:
    void refreshContainer();
    void writeCurrentFile();
    void createNewFile();
    void saveFile();
    void showSettings();

    Factory factory;
    OrvoShapeButton livePreviewButton { "Live Preview", this, factory },
                    newButton { "New File", this, factory },
                    openButton { "Open File", this, factory },
                    saveButton { "Save File", this, factory },
                    linkButton { "Create Link", this, factory },
                    imageButton { "Create image", this, factory },
                    tableButton { "Create Table", this, factory },
                    settingsButton { "Show Settings", this, factory };

    juce::File currentFile;
    GlobalOrvoLookAndFeel lookAndFeel;
    juce::CodeDocument document;
    mcl::TextDocument textDocument { document };
    mcl::FullEditor editor { textDocument };
    juce::WeakReference<juce::Component> preview;
    std::unique_ptr<mcl::MarkdownPreviewSyncer> syncer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkdownEditorPanel)
};

} // namespace orvo
